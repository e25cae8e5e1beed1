#pragma once

// A document printout: a header record with its lines (a work order, an invoice, a purchase
// order) described once and printed two ways, into the print preview by RecordPrintout and
// to a PDF file without a window by printDocumentToPdf(). A printout file states its bands and
// a DocumentPrintout; reading the records, the messages and the outcome live here.

#include "filedecl.h"
#include "messages.h"
#include "reportlayout.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Context;
class GroupedReportSource;
class RecordReportSource;
class RecordView;
class ReportSource;

/// A record printed beside the document's own, read into its file's buffer after the header
/// (the shop's company record, the vendor of a purchase order).
struct DocumentRecord
{
    FileId file = FileId::Company;
    /// Reads the record into the buffer of \p file, leaving the buffer blank when there is
    /// none; opens the file for the read when it is closed.
    std::function<void(Context &)> read;

    /// The record of \p file whose key \p key (its first component) equals the header's field
    /// \p headerField; blank when that field is blank or no record matches.
    static DocumentRecord lookedUp(FileId file, int key, FileId header, QString headerField);
};

/// What a document printout reads and how it is named: everything but its bands' contents.
///
/// A new printout fills one of these in its own file, next to its layout function, and adds a
/// procedure class deriving from RecordPrintout for its form to call:
///
///     const DocumentPrintout &workOrderPrintout()
///     {
///         static const DocumentPrintout d{
///             .procedure = u"PrintWorkItem"_s, .title = u"Work Order"_s,
///             .header = FileId::WorkOrderHeader,
///             .headerKey = WorkOrderKeys::headerByNumber(), .lines = FileId::WorkOrderItem,
///             .linesKey = WorkOrderKeys::linesByWorkOrder(),
///             .records = {{FileId::Company, readFirstCompany}},
///             .layout = [](Context &, const QDateTime &at) { return workOrderLayout(at); }};
///         return d;
///     }
struct DocumentPrintout
{
    /// The procedure's name, the settings section of its progress window and preview.
    QString procedure{};
    /// The document's title ("Work Order"); the preview and the PDF are titled with the
    /// document's number after it ("Work Order 1042"), and the messages name it in lower case
    /// ("Work order 1042 does not exist.").
    QString title{};
    /// The title of the progress window.
    QString progressTitle = QStringLiteral("Progress...");

    /// The file whose record buffer the bands print the document's header from, and its unique
    /// key whose first component is the document's number. When the file is an alias the
    /// preview reads the document as stored through it, by the number the calling form holds
    /// in the aliased file's buffer; otherwise it prints the form's buffer as it stands (the
    /// form stores it just before it prints).
    FileId header = FileId::Company;
    int headerKey = 0;
    /// The lines' file and its key whose first component is the document's number; the lines
    /// print in that key's order.
    FileId lines = FileId::Company;
    int linesKey = 0;
    /// When set, the lines come together by the trimmed text of this field so that each group
    /// prints once: those of groupOrder first, in that order, then the others as first met.
    QString groupField{};
    QStringList groupOrder{};
    /// Further records the bands print, read after the header in this order.
    QList<DocumentRecord> records{};

    /// The bands for the document in the buffers; \p printedAt is the moment stamped on the
    /// pages. Called once the header, the further records and the lines' file are open.
    std::function<ReportLayout(Context &ctx, const QDateTime &printedAt)> layout{};

    /// "Work order 1042": the title as a sentence names it, and \p number.
    QString named(qint32 number) const;
    /// The number of the document the calling form holds: in the header's buffer, or in the
    /// aliased file's buffer when the header is an alias.
    qint32 heldNumber(Context &ctx) const;
    /// Reads document \p number into the header's buffer, its file open: ok, not found, or
    /// the storage layer's error.
    Result readHeader(Context &ctx, qint32 number) const;
    /// Reads the further records into their buffers.
    void readRecords(Context &ctx) const;
    /// The layout for document \p number, titled after it.
    ReportLayout layoutFor(Context &ctx, qint32 number, const QDateTime &printedAt) const;
};

/// The records a document printout reads: the lines of document \p number in their key's
/// order (or grouped, when the document says so), each with the fields of the header's buffer
/// and of the further records' buffers. The caller opens the lines' file for as long as the
/// source is read.
class DocumentReport final
{
public:
    DocumentReport(Context &ctx, const DocumentPrintout &document, qint32 number);
    ~DocumentReport();

    ReportSource &source();

private:
    std::unique_ptr<RecordView> m_view;
    std::unique_ptr<RecordReportSource> m_lines;
    std::unique_ptr<GroupedReportSource> m_grouped;
};

/// How printing a document without a window ended.
enum class PrintoutOutcome : quint8
{
    Written,
    NoSuchDocument, ///< no header on file has the number
    NoLines,        ///< the document has no lines to print
    Failed          ///< a file could not be opened or read, or the PDF could not be written
};

/// Writes the printout of document \p number to the PDF file \p path, as the preview would show
/// it, without any window: the header is read into its file's buffer, then the further
/// records, then the lines. \p why receives a sentence for the user naming the document unless
/// the outcome is Written; nothing is written then.
PrintoutOutcome printDocumentToPdf(Context &ctx, const DocumentPrintout &document, qint32 number,
                                   const QString &path, QString *why,
                                   const QDateTime &printedAt = QDateTime::currentDateTime());
