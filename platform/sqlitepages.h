#pragma once

// Reading the records of a damaged SQLite store straight from its pages, for the salvage of a
// file that the store itself can no longer read whole: every table leaf cell whose record
// decodes against the table's columns, whether or not the file's tree still reaches it, with
// what the file itself says about how many records there were.

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QString>

namespace sqlitepages {

/// One stored value of a record.
struct Value
{
    enum class Kind : quint8
    {
        Null,
        Integer,
        Real,
        Text,
        Blob
    };
    Kind kind = Kind::Null;
    qint64 integer = 0;
    double real = 0;
    QByteArray bytes; ///< text (UTF-8) or blob
};

/// The kind of value a column takes, as its declared type says.
enum class ColumnKind : quint8
{
    Integer,
    Real,
    Text,
    Blob
};

/// A table's columns as the pages are decoded against them.
struct Column
{
    QByteArray name;
    ColumnKind kind = ColumnKind::Blob;
};

/// What reading the pages found.
struct Scan
{
    int pageSize = 0;
    bool headerWhole = false; ///< the file's header could be read
    QList<Column> columns;    ///< the table's columns, from the file's catalogue when readable
    /// The records by row id: each decoded record (of two copies, the later version).
    QHash<qint64, QList<Value>> records;
    /// Records known to be lost: cells that do not decode, and at least one for every leaf page
    /// of the table that cannot be read.
    qint64 lostAtLeast = 0;
    /// At most this many records are lost: the row ids, up to the highest given, that the
    /// damaged pages covered and that did not come back (some may have been deleted before).
    qint64 lostAtMost = 0;
    qint64 highestRowId = 0; ///< the highest row id the file ever gave (or found), 0 when none
};

/// Reads table \p table of the SQLite file \p path page by page. Its columns come from the
/// file's own catalogue, else \p fallback (the table's declared layout). The first column must
/// be the row id's alias and the second an integer version, by which of two copies of a record
/// the later is kept. False when no page of the file can be read.
bool read(const QString &path, const QByteArray &table, const QList<Column> &fallback, Scan *scan);

/// The columns of a CREATE TABLE statement \p sql, with the kinds of their declared types.
QList<Column> columnsOf(const QByteArray &sql);

} // namespace sqlitepages
