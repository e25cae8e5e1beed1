#pragma once

#include "decimal.h"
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
    /// One payment as the invoice lists it.
    struct Payment
    {
        QString method;
        Decimal amount;
    };

    explicit InvoiceReport(Context &ctx);
    ~InvoiceReport();

    RecordReportSource &source() { return *m_source; }
    /// The layout; the totals list \p payments under "Payments Received" and, when
    /// \p withChange, the change given.
    static ReportLayout layout(const QList<Payment> &payments = {}, bool withChange = false);
    /// The payments of invoice \p invoiceNo in the order they were taken, opening the payments'
    /// file for the read; nothing when it cannot be read.
    static QList<Payment> paymentsOf(Context &ctx, qint32 invoiceNo);
    /// The layout for the invoice in the context's Invoice_Alias buffer: its payments and, when
    /// it gave any, its change.
    static ReportLayout layoutFor(Context &ctx);

private:
    std::unique_ptr<RecordView> m_view;
    std::unique_ptr<RecordReportSource> m_source;
};

/// How printing an invoice without a window ended.
enum class InvoicePdfOutcome : quint8
{
    Written,
    NoSuchInvoice,
    NoLines,
    Failed
};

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
