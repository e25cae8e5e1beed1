/*
 * Turns the records of one declared data file into a single worksheet through libxlsxwriter. The
 * constructor maps the declaration's fields and memos to columns. begin() refuses oversized files,
 * opens the workbook under a temporary name, creates the cell formats and writes the header row.
 * Each addRecord() call writes the next row through writeCell(), which also grows each column's
 * width. finish() sets the column widths, closes the workbook and commits it under its name. The
 * calls must come in that order; the destructor discards a workbook that finish() never took.
 */
#include "xlsxexport.h"

#include "decimal.h"
#include "filedecl.h"
#include "outputfile.h"

#include <QDate>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <xlsxwriter.h>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Columns are never made wider than this many characters; longer values (memos) wrap.
constexpr int WidestColumn = 60;

// Copies the bytes rather than casting the pointer, so a field at any offset in the record can be
// read. The value is taken in the machine's byte order.
template <typename T> T load(const unsigned char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

// A text as a cell holds it: line ends as line feeds, which is how spreadsheets break lines.
QByteArray cellText(QString text)
{
    // CR LF pairs are replaced first and lone CRs after, so "a\r\nb" gets one line break, not two.
    if (text.contains(u'\r')) {
        text.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        text.replace(u'\r', u'\n');
    }
    return text.toUtf8();
}

// Characters of the longest line of \p text.
int longestLine(QStringView text)
{
    int longest = 0;
    // Length is counted in UTF-16 units, the same unit the other width counts use.
    for (QStringView line : text.tokenize(u'\n'))
        longest = std::max(longest, int(line.size()));
    return longest;
}

} // namespace

// Holds the library's handles for one workbook; the formats are created through the workbook and
// are not freed one by one here.
struct XlsxExport::Book
{
    QByteArray tmpdir;
    lxw_workbook *workbook = nullptr;
    lxw_worksheet *sheet = nullptr;
    lxw_format *header = nullptr;
    lxw_format *text = nullptr;
    lxw_format *memo = nullptr;
    lxw_format *date = nullptr;
    lxw_format *time = nullptr;
    QList<lxw_format *> decimals; ///< by places

    // Formats are created on demand for every place count up to \p places, each index n getting
    // "0." and n zeros, or "0" for n = 0. Example: a first call decimal(2) creates "0", "0.0" and
    // "0.00" and returns the third.
    lxw_format *decimal(int places)
    {
        // Each new format's pattern is built from decimals.size() before the append, which is
        // exactly the index it will have.
        while (decimals.size() <= places) {
            lxw_format *f = workbook_add_format(workbook);
            const QByteArray pattern =
                decimals.isEmpty() ? QByteArray("0") : "0." + QByteArray(decimals.size(), '0');
            format_set_num_format(f, pattern.constData());
            decimals.append(f);
        }
        return decimals[places];
    }
};

XlsxExport::XlsxExport(const FileDecl &decl, QString path, bool zip64)
    : m_decl(decl)
    , m_path(std::move(path))
    , m_zip64(zip64)
{
    // Each field gives one column per element, so an array field of count 3 gives three columns;
    // groups give none. Memo columns all follow the fields.
    for (int i = 0; i < decl.fields.size(); ++i) {
        const FieldDecl &f = decl.fields[i];
        Cell cell = Cell::Number;
        switch (f.kind) {
        case FieldKind::Group:
            continue;
        case FieldKind::Byte:
        case FieldKind::Short:
        case FieldKind::Long:
        case FieldKind::Date:
        case FieldKind::Real:
            cell = Cell::Number;
            break;
        case FieldKind::Dec:
            cell = Cell::Decimal;
            break;
        case FieldKind::Text:
        case FieldKind::CText:
            cell = Cell::Text;
            break;
        }
        // What a field holds overrides its kind, so a text field holding a date also becomes a
        // Date column; writeCell() handles that case.
        if (f.holds == FieldHolds::Date)
            cell = Cell::Date;
        else if (f.holds == FieldHolds::Time)
            cell = Cell::Time;
        for (int e = 0; e < f.count; ++e)
            m_columns.append(Column{i, e, -1, cell, 0});
    }
    for (int m = 0; m < decl.memos.size(); ++m)
        m_columns.append(Column{-1, 0, m, Cell::Memo, 0});
}

XlsxExport::~XlsxExport()
{
    // The workbook pointer is cleared by finish() before closing, so only a book that was never
    // finished is freed here, and it is not written.
    if (m_book && m_book->workbook)
        lxw_workbook_free(m_book->workbook); // an unfinished book: nothing more is written
}

// Always returns false, so callers can return its result directly.
bool XlsxExport::failed(int code, QString *error)
{
    *error = QStringLiteral("cannot write the workbook %1: %2")
                 .arg(m_path, QString::fromUtf8(lxw_strerror(lxw_error(code))));
    return false;
}

bool XlsxExport::begin(const QStringList &header, qint64 expectedRecords, QString *error)
{
    Q_ASSERT(header.size() == m_columns.size());
    // Both limits are checked before any file is created.
    if (expectedRecords > MaxRecords) {
        *error = QStringLiteral("%1 has %2 records, more than the %3 a worksheet holds; export it "
                                "as CSV instead")
                     .arg(m_decl.label)
                     .arg(expectedRecords)
                     .arg(MaxRecords);
        return false;
    }
    if (m_columns.size() > LXW_COL_MAX) {
        *error = QStringLiteral("%1 has %2 columns, more than a worksheet holds; export it as CSV "
                                "instead")
                     .arg(m_decl.label)
                     .arg(m_columns.size());
        return false;
    }
    // Written beside its final name and named only once it is complete, so a failed export
    // never leaves a broken workbook or replaces a good one; an existing file that is not a
    // workbook is refused.
    m_output = std::make_unique<OutputFile>(m_path, OutputFile::Kind::Workbook);
    if (!m_output->begin(error))
        return false;
    const QFileInfo target(m_output->temporaryPath());

    m_book = std::make_unique<Book>();
    // The library's rows wait in temporary files until the book is assembled; they are kept on
    // the disk that will hold the workbook, not in a temporary folder that may live in memory.
    m_book->tmpdir = QFile::encodeName(target.absolutePath());
    // In constant-memory mode the library writes rows in order and a row cannot be revisited once
    // a later one is begun, so addRecord() must only move forward.
    lxw_workbook_options options{};
    options.constant_memory = LXW_TRUE;
    options.tmpdir = m_book->tmpdir.data();
    options.use_zip64 = m_zip64 ? LXW_TRUE : LXW_FALSE;
    m_book->workbook =
        workbook_new_opt(QFile::encodeName(m_output->temporaryPath()).constData(), &options);
    if (!m_book->workbook)
        return failed(LXW_ERROR_CREATING_XLSX_FILE, error);
    lxw_workbook *wb = m_book->workbook;
    // The sheet name is cut to the library's maximum length. The UTF-8 temporary lives until the
    // end of this statement, which covers the call.
    m_book->sheet = workbook_add_worksheet(wb, m_decl.label.left(LXW_SHEETNAME_MAX).toUtf8().constData());
    if (!m_book->sheet)
        return failed(LXW_ERROR_SHEETNAME_ALREADY_USED, error);
    m_book->header = workbook_add_format(wb);
    format_set_bold(m_book->header);
    // Text columns carry the text format, so that a value typed into them in the spreadsheet
    // stays text; the cells are text cells whatever their format.
    m_book->text = workbook_add_format(wb);
    format_set_num_format(m_book->text, "@");
    m_book->memo = workbook_add_format(wb);
    format_set_num_format(m_book->memo, "@");
    format_set_text_wrap(m_book->memo);
    format_set_align(m_book->memo, LXW_ALIGN_VERTICAL_TOP);
    m_book->date = workbook_add_format(wb);
    format_set_num_format(m_book->date, "yyyy-mm-dd");
    m_book->time = workbook_add_format(wb);
    format_set_num_format(m_book->time, "hh:mm:ss");

    // Freezes the first row, so the header stays in view while scrolling.
    worksheet_freeze_panes(m_book->sheet, 1, 0);
    for (int c = 0; c < m_columns.size(); ++c) {
        // A column starts as wide as its header name, so a short value never narrows the header.
        m_columns[c].width = int(header[c].size());
        if (const lxw_error e = worksheet_write_string(m_book->sheet, 0, lxw_col_t(c),
                                                       header[c].toUtf8().constData(), m_book->header))
            return failed(e, error);
    }
    return true;
}

bool XlsxExport::addRecord(const unsigned char *record, const QStringList &memos, QString *error)
{
    // Row 0 is the header, so record n lands on row n. The limit is checked before the increment.
    if (m_row >= MaxRecords) {
        *error = QStringLiteral("%1 has more than the %2 records a worksheet holds; export it as "
                                "CSV instead")
                     .arg(m_decl.label)
                     .arg(MaxRecords);
        return false;
    }
    ++m_row;
    for (int c = 0; c < m_columns.size(); ++c)
        if (const int e = writeCell(c, m_columns[c], record, memos))
            return failed(e, error);
    return true;
}

int XlsxExport::writeCell(int column, Column &c, const unsigned char *record, const QStringList &memos)
{
    lxw_worksheet *sheet = m_book->sheet;
    const lxw_row_t row = lxw_row_t(m_row);
    const lxw_col_t col = lxw_col_t(column);
    // Width comes from the caller when known, otherwise from the longest line of the converted
    // text.
    const auto text = [&](const QString &value, lxw_format *format, int width) {
        const QByteArray utf8 = cellText(value);
        c.width = std::max(c.width, width > 0 ? width : longestLine(QString::fromUtf8(utf8)));
        return worksheet_write_string(sheet, row, col, utf8.constData(), format);
    };
    // An empty memo leaves its cell blank instead of writing an empty string.
    if (c.memo >= 0) {
        const QString &memo = memos.value(c.memo);
        return memo.isEmpty() ? 0 : text(memo, m_book->memo, 0);
    }
    const FieldDecl &f = m_decl.fields[c.field];
    // Each element takes size / count bytes. Example: a field of size 12 and count 3 has its
    // element 2 at offset + 8.
    const unsigned char *p = record + f.offset + c.element * (f.size / f.count);
    qint64 whole = 0;
    switch (f.kind) {
    case FieldKind::Byte:
        whole = *p;
        break;
    case FieldKind::Short:
        whole = load<qint16>(p);
        break;
    case FieldKind::Long:
    case FieldKind::Date:
        whole = load<qint32>(p);
        break;
    // A non-finite value is written as its text, such as "inf", with that text's length as its
    // width.
    case FieldKind::Real: {
        const double v = load<double>(p);
        const QString shown = QString::number(v, 'g', QLocale::FloatingPointShortest);
        if (!std::isfinite(v))
            return text(shown, nullptr, int(shown.size()));
        c.width = std::max(c.width, int(shown.size()));
        return worksheet_write_number(sheet, row, col, v, nullptr);
    }
    case FieldKind::Dec: {
        // The stored digits are decoded with the declared places. The width is taken from the
        // formatted text, and the cell gets the number format with that many places.
        const Decimal v(fieldcodec::decodeDec(p, f.length), f.places);
        c.width = std::max(c.width, int(v.toString(f.places).size()));
        return worksheet_write_number(sheet, row, col, v.toDouble(), m_book->decimal(f.places));
    }
    case FieldKind::Text:
    case FieldKind::CText: {
        const auto *s = reinterpret_cast<const char *>(p);
        // The length comes from fieldcodec by kind. A length of 0 leaves the cell blank.
        const int n = f.kind == FieldKind::Text ? fieldcodec::trimmedLength(s, f.length)
                                                : fieldcodec::ctextLength(s, f.length);
        if (n == 0)
            return 0;
        const QByteArrayView bytes(s, n);
        // A date stored as text of at most 9 digits is parsed as a day number. It then leaves the
        // switch and is handled by the date code below.
        if (c.cell == Cell::Date && n <= 9 &&
            std::all_of(bytes.begin(), bytes.end(), [](char ch) { return ch >= '0' && ch <= '9'; })) {
            whole = bytes.toLongLong();
            break;
        }
        // Most text goes to the cell as it is stored, UTF-8 on one line; the rest through
        // cellText().
        if (bytes.contains('\n') || bytes.contains('\r') || !QUtf8StringView(bytes).isValidUtf8())
            return text(QString::fromUtf8(bytes), nullptr, 0);
        // QByteArray keeps its data zero-terminated, which the C library's string call needs.
        m_buffer.truncate(0); // keeps its capacity for the next cell
        m_buffer.append(bytes);
        int characters = 0;
        // Counts every byte that is not a UTF-8 continuation byte (10xxxxxx). Example: "é" is C3
        // A9, and only C3 counts, giving 1.
        for (char ch : bytes)
            characters += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
        c.width = std::max(c.width, characters);
        return worksheet_write_string(sheet, row, col, m_buffer.constData(), nullptr);
    }
    case FieldKind::Group:
        return 0;
    }

    // A date is held as a Julian day number. For example, 2451545 is 2000-01-01.
    if (c.cell == Cell::Date) {
        if (whole == 0)
            return 0; // no date
        const QDate d = QDate::fromJulianDay(whole);
        // The spreadsheet's dates start in 1900; an earlier date is written as text.
        if (d.isValid() && d.year() >= 1900 && d.year() <= 9999) {
            lxw_datetime dt{d.year(), d.month(), d.day(), 0, 0, 0};
            c.width = std::max(c.width, 10);
            return worksheet_write_datetime(sheet, row, col, &dt, m_book->date);
        }
        // Years from 1 to 1899, and after 9999, are written as ISO text. An invalid date falls
        // through and is written as a plain number.
        if (d.isValid() && d.year() >= 1)
            return text(d.toString(Qt::ISODate), nullptr, 10);
    } else if (c.cell == Cell::Time) {
        if (whole == 0)
            return 0; // no time
        // A time is stored in hundredths of a second plus one, with 0 meaning no time. Example:
        // 360001 gives 360000 hundredths, which is 01:00:00. 4510 gives 4509 hundredths, which is
        // 0 h 0 min 45.09 s.
        constexpr qint64 PerDay = 24 * 60 * 60 * 100;
        if (whole >= 1 && whole <= PerDay) {
            const qint64 hundredths = whole - 1;
            lxw_datetime dt{0, 0, 0, int(hundredths / 360000), int(hundredths / 6000 % 60),
                            double(hundredths % 6000) / 100.0};
            c.width = std::max(c.width, 8);
            return worksheet_write_datetime(sheet, row, col, &dt, m_book->time);
        }
    }
    // Plain numbers land here, along with dates and times outside the ranges handled above.
    c.width = std::max(c.width, int(QString::number(whole).size()));
    return worksheet_write_number(sheet, row, col, double(whole), nullptr);
}

bool XlsxExport::finish(QString *error)
{
    for (int c = 0; c < m_columns.size(); ++c) {
        // A little room beside the widest value; the bold header needs it most.
        const double width = std::min(m_columns[c].width + 2, WidestColumn);
        const Cell cell = m_columns[c].cell;
        lxw_format *format = cell == Cell::Text || cell == Cell::Memo ? m_book->text : nullptr;
        if (const lxw_error e = worksheet_set_column(m_book->sheet, lxw_col_t(c), lxw_col_t(c), width, format))
            return failed(e, error);
    }
    lxw_workbook *wb = m_book->workbook;
    // Cleared before closing, because workbook_close() frees the workbook whether or not it
    // succeeds. The destructor must not free it again.
    m_book->workbook = nullptr;
    if (const lxw_error e = workbook_close(wb)) {
        // Set only for a zip error on a book without the extension, so a caller can try again with
        // zip64.
        m_needsZip64 = e == LXW_ERROR_ZIP_BAD_ZIP_FILE && !m_zip64;
        return failed(e, error);
    }
    // Only a fully closed workbook is committed to its final name.
    return m_output->commit(error);
}
