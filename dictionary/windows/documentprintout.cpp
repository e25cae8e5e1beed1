/*
 * Reads a document printout's records into their buffers and writes its report to a PDF file.
 * printDocumentToPdf() opens the header file, reads the document by its number and closes that
 * file again, then reads the further records and opens the lines' file. It then builds a
 * DocumentReport over a view limited to that number's lines, writes the PDF and closes the lines'
 * file. Each way of failing becomes a PrintoutOutcome with a sentence in why.
 */
#include "documentprintout.h"

#include "context.h"
#include "filemanager.h"
#include "groupedreportsource.h"
#include "recordcodec.h"
#include "recordreportsource.h"
#include "recordview.h"
#include "registry.h"
#include "reportpdf.h"
#include "reportvalues.h"

using namespace Qt::StringLiterals;

namespace {

// The field that holds the document's number: the first component of \p key.
int numberField(const FileManager &file, int key)
{
    return file.decl().keys.at(key).components.first();
}

} // namespace

DocumentRecord DocumentRecord::lookedUp(FileId file, int key, FileId header, QString headerField)
{
    // Everything is captured by value, because the reader runs later, once the header is in its
    // buffer.
    return {file, [=](Context &ctx) {
                FileManager &related = ctx.file(file);
                // Opens the related file only if it is closed, and closes only a file it opened
                // itself.
                const bool opened = !related.isOpen();
                if (opened && !related.open())
                    return;
                FileManager &from = ctx.file(header);
                const int source = from.decl().fieldIndex(headerField);
                Q_ASSERT_X(source >= 0, "DocumentRecord::lookedUp", "a field the header lacks");
                const StoreValue value = from.codec().value(from.record(), source);
                // Clearing the buffer first and again on any miss leaves it blank when the header
                // field is blank (empty text or 0), when it cannot be assigned to the key field,
                // or when no record has that key.
                related.codec().clear(related.record());
                const bool blank = value.type == ColumnType::Text ? value.text.trimmed().isEmpty()
                                                                  : value.integer == 0;
                const int field = numberField(related, key);
                if (blank || !related.codec().assign(related.record(), field, value) ||
                    !related.fetch(key))
                    related.codec().clear(related.record());
                if (opened)
                    related.close();
            }};
}

QString DocumentPrintout::named(qint32 number) const
{
    // Keeps the first letter and lowers the rest: "Work Order" and 1042 give "Work order 1042".
    return title.left(1) + title.mid(1).toLower() + u' ' + QString::number(number);
}

qint32 DocumentPrintout::heldNumber(Context &ctx) const
{
    const FileDecl &decl = ctx.file(header).decl();
    // For an alias the number is taken from the aliased file's buffer, through the key index
    // headerKey applied to that file.
    const FileManager &held = ctx.file(decl.isAlias ? decl.aliasOf : header);
    const StoreValue v = held.codec().value(held.record(), numberField(held, headerKey));
    // A text number is read after trimming, and text that is not a number gives 0.
    return qint32(v.type == ColumnType::Text ? v.text.trimmed().toLongLong() : v.integer);
}

Result DocumentPrintout::readHeader(Context &ctx, qint32 number) const
{
    FileManager &file = ctx.file(header);
    // The number goes into the key's first component, and the fetch by that key fills the rest of
    // the buffer.
    file.codec().assign(file.record(), numberField(file, headerKey), StoreValue::ofInteger(number));
    return file.fetch(headerKey);
}

void DocumentPrintout::readRecords(Context &ctx) const
{
    for (const DocumentRecord &r : records)
        r.read(ctx);
}

ReportLayout DocumentPrintout::layoutFor(Context &ctx, qint32 number,
                                         const QDateTime &printedAt) const
{
    ReportLayout l = layout(ctx, printedAt);
    // The layout's title keeps the title's own case: "Work Order 1042".
    l.title = title + u' ' + QString::number(number);
    return l;
}

DocumentReport::DocumentReport(Context &ctx, const DocumentPrintout &document, qint32 number)
    : m_view(std::make_unique<RecordView>(ctx, document.lines))
{
    m_view->setOrder(ListOrder::byKey(document.linesKey));
    // The range on the key's first component limits the view to this document's lines, in the
    // key's order.
    m_view->setRange(document.linesKey, QList<ListValue>{qint64(number)});
    m_lines = std::make_unique<RecordReportSource>(ctx, *m_view);
    m_lines->addFields(document.lines);
    // Adding the header's and the further records' buffers gives every line the fields of those
    // records as well.
    m_lines->addBuffer(document.header);
    for (const DocumentRecord &r : document.records)
        m_lines->addBuffer(r.file);
    if (!document.groupField.isEmpty())
        m_grouped = std::make_unique<GroupedReportSource>(
            *m_lines,
            [field = document.groupField](const ReportValues &r) {
                return r.value(field).toString().trimmed();
            },
            document.groupOrder);
}

DocumentReport::~DocumentReport() = default;

ReportSource &DocumentReport::source()
{
    // With a group field set, the report reads the grouped lines instead of the plain ones.
    if (m_grouped)
        return *m_grouped;
    return *m_lines;
}

PrintoutOutcome printDocumentToPdf(Context &ctx, const DocumentPrintout &document, qint32 number,
                                   const QString &path, QString *why, const QDateTime &printedAt)
{
    FileManager &header = ctx.file(document.header);
    FileManager &lines = ctx.file(document.lines);
    if (!header.open()) {
        *why = u"The %1 file could not be opened."_s.arg(document.title.toLower());
        return PrintoutOutcome::Failed;
    }
    const Result found = document.readHeader(ctx, number);
    // The header file is closed once the read is done; the bands print from its buffer.
    header.close();
    // A missing number is told apart from a read error, so the caller can report the document as
    // not existing.
    if (found.code() == Result::Code::NotFound) {
        *why = u"%1 does not exist."_s.arg(document.named(number));
        return PrintoutOutcome::NoSuchDocument;
    }
    if (!found) {
        *why = u"%1 could not be read."_s.arg(document.named(number));
        return PrintoutOutcome::Failed;
    }
    document.readRecords(ctx);
    if (!lines.open()) {
        *why = u"The %1 lines could not be opened."_s.arg(document.title.toLower());
        return PrintoutOutcome::Failed;
    }
    DocumentReport report(ctx, document, number);
    const ReportPdfOutcome written =
        writeReportPdf(report.source(), document.layoutFor(ctx, number, printedAt), path, why);
    // The lines' file is closed whatever the writing's outcome.
    lines.close();
    switch (written) {
    case ReportPdfOutcome::Written:
        return PrintoutOutcome::Written;
    case ReportPdfOutcome::ReadFailed:
        *why = u"The lines of %1 %2 could not be read."_s.arg(document.title.toLower()).arg(number);
        return PrintoutOutcome::Failed;
    case ReportPdfOutcome::NoRecords:
        *why = u"%1 has no lines to print."_s.arg(document.named(number));
        return PrintoutOutcome::NoLines;
    case ReportPdfOutcome::WriteFailed:
        break; // why names the file and says what went wrong
    }
    return PrintoutOutcome::Failed;
}
