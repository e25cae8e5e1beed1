/*
 * Converts a layout to and from a compact text form for storage, e.g. column 2 (width 40, shown)
 * then column 0 (width 30, hidden) become "2:40:0,0:30:1".
 */
#include "listlayout.h"

#include <QStringList>

QString ListLayout::toText() const
{
    QStringList parts;
    for (const Column &c : columns)
        parts.append(QStringLiteral("%1:%2:%3").arg(c.column).arg(c.width).arg(c.hidden ? 1 : 0));
    return parts.join(u',');
}

ListLayout ListLayout::fromText(QStringView text)
{
    ListLayout layout;
    for (QStringView part : text.split(u',', Qt::SkipEmptyParts)) {
        const QList<QStringView> f = part.split(u':');
        if (f.size() != 3)
            continue;
        bool ok[3] = {};
        const int column = f[0].trimmed().toInt(&ok[0]);
        const int width = f[1].trimmed().toInt(&ok[1]);
        const int hidden = f[2].trimmed().toInt(&ok[2]);
        // A negative number or an unparsable field drops only that entry; any nonzero hidden value
        // counts as hidden.
        if (ok[0] && ok[1] && ok[2] && column >= 0 && width >= 0)
            layout.columns.append({column, width, hidden != 0});
    }
    return layout;
}
