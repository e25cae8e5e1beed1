/*
 * Writes and reads comma-separated text. Writing quotes only values that need it and doubles
 * quotes inside them; spreadsheetText marks values a spreadsheet would take for formulas. Reader
 * draws characters through peek and take, either from a fixed string or from a device decoded as
 * UTF-8 in 64 KiB chunks, counting row numbers and row length as it goes. The first error sets
 * m_failed, stops all further reading and is kept for error(); parse reads every row of a string
 * this way.
 */
#include "csv.h"

#include <QIODevice>

#include <algorithm>

namespace csv {

namespace {

// An empty value is never quoted, so it is written as nothing between commas.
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

// Bytes read from the device at a time.
constexpr qint64 Chunk = 64 * 1024;

} // namespace

// Example: {"a", "b,c", "say \"hi\""} gives a,"b,c","say ""hi""". An empty list gives an empty
// string.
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

// Example: "=SUM(A1)" becomes "'=SUM(A1)". A negative number such as "-5" also becomes "'-5".
QString spreadsheetText(const QString &value)
{
    if (value.isEmpty())
        return value;
    switch (value.front().unicode()) {
    case u'=':
    case u'+':
    case u'-':
    case u'@':
    case u'\t':
    case u'\r':
        return u'\'' + value;
    default:
        return value;
    }
}

// A negative longestRow means no row length limit; rowsOf names the kind of row in the too-long
// message.
Reader::Reader(QIODevice &device, qsizetype longestRow, const QString &rowsOf)
    : m_device(&device)
    , m_longest(longestRow)
    , m_rowsOf(rowsOf)
{
}

Reader::Reader(QStringView text)
    : m_buffer(text.toString())
{
}

// Replaces the buffer with the next decoded chunk, reading again while the decoded text is empty.
// End of device drops the device, so later calls return false at once; a read error or bad UTF-8
// also sets m_failed.
bool Reader::fill()
{
    m_buffer.clear();
    m_pos = 0;
    while (m_device && m_buffer.isEmpty() && !m_failed) {
        QByteArray bytes(Chunk, Qt::Uninitialized);
        const qint64 got = m_device->read(bytes.data(), Chunk);
        if (got <= 0) {
            if (got < 0) {
                m_error = QStringLiteral("the file could not be read after row %1 (%2)")
                              .arg(m_number)
                              .arg(m_device->errorString());
                m_failed = true;
            }
            m_device = nullptr;
            break;
        }
        bytes.truncate(got);
        m_buffer = m_decoder(bytes);
        if (m_decoder.hasError()) {
            // An error before any row has been counted is reported as row 1.
            m_error =
                QStringLiteral("row %1: the file is not UTF-8 text").arg(std::max(m_number, 1));
            m_failed = true;
            m_buffer.clear();
        }
    }
    return m_pos < m_buffer.size();
}

int Reader::peek()
{
    if (m_pos >= m_buffer.size() && !fill())
        return -1;
    // A byte order mark is skipped once, only at the very start; when it is the buffer's last
    // character the buffer is refilled.
    if (!m_started) {
        m_started = true;
        if (m_buffer[m_pos] == QChar(0xFEFF) && ++m_pos >= m_buffer.size() && !fill())
            return -1;
    }
    return m_buffer[m_pos].unicode();
}

void Reader::take()
{
    ++m_pos;
    // Counts the current row's characters. The !m_failed test keeps the first error message
    // instead of overwriting it.
    if (++m_rowLength > m_longest && m_longest >= 0 && !m_failed) {
        m_error = QStringLiteral("row %1 is longer than any row of %2 could be (%3 characters)")
                      .arg(m_number)
                      .arg(m_rowsOf)
                      .arg(m_longest);
        m_failed = true;
    }
}

bool Reader::takeLineEnd()
{
    const int c = peek();
    if (c != u'\n' && c != u'\r')
        return false;
    take();
    // CR LF counts as one line end; a lone CR or LF also ends a line.
    if (c == u'\r' && peek() == u'\n')
        take();
    return true;
}

bool Reader::next(Row *row)
{
    row->values.clear();
    if (m_failed)
        return false;
    // Skips blank lines, counting each, so a row's number is its line number as long as no quoted
    // value spans lines.
    for (;;) {
        int c = peek();
        if (c < 0)
            return false;
        ++m_number;
        m_rowLength = 0;
        // A line with nothing on it (a blank line, or the end after a last line end).
        if (!takeLineEnd())
            break;
    }
    row->number = m_number;
    for (;;) {
        QString value;
        int c = peek();
        if (c == u'"') {
            take();
            for (;;) {
                c = peek();
                if (m_failed)
                    return false;
                if (c < 0) {
                    m_error =
                        QStringLiteral("row %1: a quoted value is never closed").arg(m_number);
                    m_failed = true;
                    return false;
                }
                take();
                // A doubled quote inside a quoted value gives one quote; a single quote closes the
                // value.
                if (c == u'"') {
                    if (peek() != u'"')
                        break;
                    take();
                }
                value += QChar(char16_t(c));
            }
            c = peek();
            // After the closing quote only a comma, a line end or the end of text may follow.
            if (c >= 0 && c != u',' && c != u'\n' && c != u'\r') {
                m_error = QStringLiteral("row %1: text follows the closing quote of value %2")
                              .arg(m_number)
                              .arg(row->values.size() + 1);
                m_failed = true;
                return false;
            }
        } else {
            // An unquoted value keeps its characters as they are, spaces included.
            while (c >= 0 && c != u',' && c != u'\n' && c != u'\r' && !m_failed) {
                take();
                value += QChar(char16_t(c));
                c = peek();
            }
        }
        if (m_failed)
            return false;
        row->values.append(value);
        if (c == u',') {
            take();
            continue;
        }
        // The last value of the row; a final row may end without a line end.
        takeLineEnd();
        return !m_failed;
    }
}

// Rows read before an error are kept in rows; error is written only on failure.
bool parse(QStringView text, QList<Row> *rows, QString *error)
{
    rows->clear();
    Reader reader(text);
    Row row;
    while (reader.next(&row))
        rows->append(row);
    if (reader.error().isEmpty())
        return true;
    *error = reader.error();
    return false;
}

} // namespace csv
