#pragma once

// Comma-separated values as RFC 4180 defines them: a value holding a comma, a double quote, a
// line break or leading or trailing spaces is put in double quotes, with its double quotes
// doubled.

#include <QList>
#include <QString>
#include <QStringDecoder>
#include <QStringList>
#include <QStringView>

class QIODevice;

namespace csv {

/// One row of values, without its line end.
QString formatRow(const QStringList &values);

/// \p value as a spreadsheet should show it: a leading apostrophe before a value that a
/// spreadsheet would otherwise run as a formula (one starting with =, +, -, @, a tab or a
/// carriage return); any other value as it is.
QString spreadsheetText(const QString &value);

/// A row read from a text, with the number a spreadsheet shows for it (the first row is 1).
struct Row
{
    int number = 0;
    QStringList values;
};

/// Reads the rows of UTF-8 text one at a time, with or without a byte-order mark, its lines
/// ended by CRLF, LF or CR alike; a line with no characters at all is no row (it still counts
/// for the numbers of the rows after it). Only the row being read is held in memory.
class Reader final
{
public:
    /// Reads \p device in chunks; a row of more than \p longestRow characters is refused as
    /// longer than any row of \p rowsOf could be.
    Reader(QIODevice &device, qsizetype longestRow, const QString &rowsOf);
    /// Reads \p text.
    explicit Reader(QStringView text);

    /// The next row into \p row; false at the end of the text or when it cannot be read on,
    /// with error() saying why: a quoted value never closed or followed by other text, a row
    /// too long, bytes that are not UTF-8, a device that cannot be read.
    bool next(Row *row);
    /// Why the last next() gave false before the end; empty at the end.
    const QString &error() const { return m_error; }

private:
    /// The next character without taking it; -1 at the end.
    int peek();
    /// Takes the next character, counting it against the row's length.
    void take();
    bool fill();
    /// Takes a line end (CRLF, LF or CR) when one is next; false when none is.
    bool takeLineEnd();

    QIODevice *m_device = nullptr;
    QStringDecoder m_decoder{QStringDecoder::Utf8};
    QString m_buffer;
    qsizetype m_pos = 0;
    qsizetype m_longest = -1;
    qsizetype m_rowLength = 0;
    QString m_rowsOf;
    int m_number = 0;
    bool m_started = false;
    bool m_failed = false;
    QString m_error;
};

/// Every row of \p text as Reader reads them; false with \p error naming the row when one
/// cannot be read.
bool parse(QStringView text, QList<Row> *rows, QString *error);

} // namespace csv
