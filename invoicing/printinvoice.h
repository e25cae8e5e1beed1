#pragma once

#include "recordprintout.h"
#include "reportlayout.h"


#include <memory>

class Context;
class RecordReportSource;
class RecordView;
class QWidget;

/// The invoice printout's records and bands: the lines of the invoice held in the context's
/// Invoice_Alias buffer, in the order they were stored, with that invoice's fields and the
/// shop's from the Company buffer. The caller opens InvItem for as long as the source is read.
class InvoiceReport final
{
public:
    explicit InvoiceReport(Context &ctx);
    ~InvoiceReport();

    RecordReportSource &source() { return *m_source; }
    static ReportLayout layout();

private:
    std::unique_ptr<RecordView> m_view;
    std::unique_ptr<RecordReportSource> m_source;
};

/// How printing an invoice without a window ended.
enum class InvoicePdfOutcome : quint8 { Written, NoSuchInvoice, NoLines, Failed };

/// Writes the printout of invoice \p invoiceNo to the PDF file \p path, as the preview would
/// show it, without any window; the invoice is read into the context's Invoice_Alias buffer and
/// the first stored company into its Company buffer. \p why receives a sentence for the user
/// unless the outcome is Written.
InvoicePdfOutcome printInvoiceToPdf(Context &ctx, qint32 invoiceNo, const QString &path,
                                    QString *why);

/// `PrintInvoice2`: prints the invoice whose number is in its caller's Invoice buffer, as
/// stored, with a progress window, into the print preview, from which the user prints or saves
/// a PDF. Called on its caller's chain; it answers finished() once, completed when the preview
/// is closed and cancelled when the run is cancelled, the invoice is not on file or it has no
/// lines ("No Records").
class PrintInvoice2 final : public RecordPrintout
{
    Q_OBJECT

public:
    PrintInvoice2(Context &caller, const ProcedureServices &services, QWidget *parent = nullptr);

    /// Reads the stored invoice and the shop, opens the lines and starts the run; answers
    /// cancelled at once when a file cannot be opened or the invoice cannot be read (after the
    /// storage layer's message).
    void start();
};
