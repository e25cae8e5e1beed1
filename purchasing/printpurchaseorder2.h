#pragma once

#include "recordprintout.h"
#include "reportlayout.h"


#include <memory>

class Context;
class RecordReportSource;
class RecordView;
class QWidget;

/// The purchase order printout's records and bands: the lines of the order whose number is in
/// the context's PurHead buffer, in the order they were stored, with the order as stored (read
/// into the PurHeadAlias buffer), its vendor and the shop's company record. The caller opens
/// PurItems for as long as the source is read.
class PurchaseOrderReport final
{
public:
    explicit PurchaseOrderReport(Context &ctx);
    ~PurchaseOrderReport();

    RecordReportSource &source() { return *m_source; }
    static ReportLayout layout();

    /// Reads order \p number as stored into the PurHeadAlias buffer and its vendor into the
    /// Vendor buffer; a missing order or vendor leaves its buffer blank (the number kept).
    /// False when the order does not exist.
    static bool readOrder(Context &ctx, qint32 number);

private:
    std::unique_ptr<RecordView> m_view;
    std::unique_ptr<RecordReportSource> m_source;
};

/// How printing a purchase order without a window ended.
enum class PurchaseOrderPdfOutcome : quint8 { Written, NoSuchOrder, NoLines, Failed };

/// Writes the printout of purchase order \p orderNo to the PDF file \p path, as the preview
/// would show it, without any window; the shop is the first stored company record. \p why
/// receives a sentence for the user unless the outcome is Written.
PurchaseOrderPdfOutcome printPurchaseOrderToPdf(Context &ctx, qint32 orderNo, const QString &path,
                                                QString *why);

/// `PrintPurchaseOrder2`: prints the purchase order whose number is in its caller's PurHead
/// buffer, as stored, with a progress window, into the print preview, from which the user
/// prints or saves a PDF. Called on its caller's chain; it answers finished() once, completed
/// when the preview is closed and cancelled when the run is cancelled or the order has no
/// lines ("No Records").
class PrintPurchaseOrder2 final : public RecordPrintout
{
    Q_OBJECT

public:
    PrintPurchaseOrder2(Context &caller, const ProcedureServices &services, QWidget *parent = nullptr);

    /// Opens the files and starts the run; answers cancelled at once when they cannot be
    /// opened (after their message).
    void start();
};
