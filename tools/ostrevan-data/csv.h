#pragma once

// Comma-separated values as RFC 4180 defines them: a value holding a comma, a double quote, a
// line break or leading or trailing spaces is put in double quotes, with its double quotes
// doubled.

#include <QList>
#include <QString>
#include <QStringList>
#include <QStringView>

namespace csv {

/// One row of values, without its line end.
QString formatRow(const QStringList &values);

/// A row read from a text, with the number a spreadsheet shows for it (the first row is 1).
struct Row
{
    int number = 0;
    QStringList values;
};

/// The rows of \p text, which ends its lines with CRLF or LF; a line with no characters at all
/// is no row (it still counts for the numbers of the rows after it). Returns false with
/// \p error naming the row when a quoted value is never closed or is followed by other text.
bool parse(QStringView text, QList<Row> *rows, QString *error);

} // namespace csv
