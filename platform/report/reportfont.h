#pragma once

#include <QFont>
#include <QString>

/// The font of a printed control: family, size in points, bold and italic. A family the system
/// lacks is replaced by the closest one it has.
struct ReportFont
{
    QString family;
    qreal pointSize = 8;
    bool bold = false;
    bool italic = false;

    /// The same font in bold.
    ReportFont bolded() const
    {
        ReportFont f = *this;
        f.bold = true;
        return f;
    }

    QFont toFont() const
    {
        QFont f(family);
        f.setPointSizeF(pointSize);
        f.setBold(bold);
        f.setItalic(italic);
        return f;
    }

    friend bool operator==(const ReportFont &, const ReportFont &) = default;
};
