#include "csv.h"

namespace csv {

namespace {

bool needsQuotes(const QString &v)
{
    if (v.isEmpty())
        return false;
    for (QChar c : v)
        if (c == u',' || c == u'"' || c == u'\n' || c == u'\r')
            return true;
    // Readers that trim unquoted values would otherwise lose these spaces.
    return v.front().isSpace() || v.back().isSpace();
}

} // namespace

QString formatRow(const QStringList &values)
{
    // A row of one empty value would be an empty line, which readers take for no row at all.
    if (values.size() == 1 && values[0].isEmpty())
        return QStringLiteral("\"\"");
    QString line;
    for (qsizetype i = 0; i < values.size(); ++i) {
        if (i > 0)
            line += u',';
        const QString &v = values[i];
        if (!needsQuotes(v)) {
            line += v;
            continue;
        }
        line += u'"';
        for (QChar c : v) {
            if (c == u'"')
                line += u'"';
            line += c;
        }
        line += u'"';
    }
    return line;
}

bool parse(QStringView text, QList<Row> *rows, QString *error)
{
    rows->clear();
    if (text.startsWith(QChar(0xFEFF)))
        text = text.mid(1);
    const qsizetype n = text.size();
    qsizetype i = 0;
    int number = 0;
    while (i < n) {
        ++number;
        // A line with nothing on it (a blank line, or the end after a last line end).
        if (text[i] == u'\n') {
            ++i;
            continue;
        }
        if (text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n') {
            i += 2;
            continue;
        }
        Row row;
        row.number = number;
        for (;;) {
            QString value;
            if (i < n && text[i] == u'"') {
                ++i;
                for (;;) {
                    if (i >= n) {
                        *error = QStringLiteral("row %1: a quoted value is never closed").arg(number);
                        return false;
                    }
                    if (text[i] == u'"') {
                        if (i + 1 < n && text[i + 1] == u'"') {
                            value += u'"';
                            i += 2;
                            continue;
                        }
                        ++i;
                        break;
                    }
                    value += text[i++];
                }
                if (i < n && text[i] != u',' && text[i] != u'\n' &&
                    !(text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n')) {
                    *error = QStringLiteral("row %1: text follows the closing quote of value %2")
                                 .arg(number)
                                 .arg(row.values.size() + 1);
                    return false;
                }
            } else {
                while (i < n && text[i] != u',' && text[i] != u'\n' &&
                       !(text[i] == u'\r' && i + 1 < n && text[i + 1] == u'\n'))
                    value += text[i++];
            }
            row.values.append(value);
            if (i < n && text[i] == u',') {
                ++i;
                continue;
            }
            if (i < n)
                i += text[i] == u'\r' ? 2 : 1;
            break;
        }
        rows->append(row);
    }
    return true;
}

} // namespace csv
