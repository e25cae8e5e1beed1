#pragma once

// A data file's records as a spreadsheet workbook: one sheet named after the file, a frozen bold
// header of field names, each field in the spreadsheet's own type. Rows are written to disk as
// they come, so memory stays the same however many records there are; the workbook appears
// under its name only once it is complete.

#include <QList>
#include <QString>
#include <QStringList>

#include <memory>

class OutputFile;
struct FileDecl;

class XlsxExport final
{
public:
    /// Rows below the header that one sheet holds.
    static constexpr int MaxRecords = 1048575;

    /// A workbook of the columns \p decl exports (its fields, array elements one by one, groups
    /// left out, then its memos), to be written to \p path. \p zip64: with the zip container's
    /// 64-bit extension, which a sheet of more than 4 GB needs and some spreadsheets read less
    /// gladly, so it is asked for only when a workbook without it has failed (needsZip64()).
    XlsxExport(const FileDecl &decl, QString path, bool zip64 = false);
    /// Removes what an unfinished workbook left behind.
    ~XlsxExport();

    /// Starts the workbook with the header row \p header (one name per column) for about
    /// \p expectedRecords records; false with \p error saying why, such as more records or
    /// columns than a worksheet holds, or a file at the path that is not a workbook.
    bool begin(const QStringList &header, qint64 expectedRecords, QString *error);
    /// Adds the record \p record with its memos \p memos as the next row.
    bool addRecord(const unsigned char *record, const QStringList &memos, QString *error);
    /// Sets the column widths, writes the workbook and puts it in place under its name.
    bool finish(QString *error);

    int records() const { return m_row; }
    /// After finish() failed: the sheet was too large for a container without the extension.
    bool needsZip64() const { return m_needsZip64; }

private:
    struct Book;
    /// How a column's values go into cells.
    enum class Cell { Number, Decimal, Date, Time, Text, Memo };
    struct Column
    {
        int field = -1; ///< index into the file's fields, or -1 for a memo
        int element = 0;
        int memo = -1;
        Cell cell = Cell::Text;
        int width = 0; ///< characters of the widest value so far
    };

    bool failed(int code, QString *error);
    /// Writes column \p column of the current row; the library's error code, 0 when written.
    int writeCell(int column, Column &c, const unsigned char *record, const QStringList &memos);

    const FileDecl &m_decl;
    QString m_path;
    std::unique_ptr<OutputFile> m_output; ///< the workbook under its temporary name
    QList<Column> m_columns;
    std::unique_ptr<Book> m_book;
    QByteArray m_buffer; ///< a text cell's value, zero-terminated
    int m_row = 0; ///< records written
    bool m_zip64 = false;
    bool m_needsZip64 = false;
};
