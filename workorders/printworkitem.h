#pragma once

#include "groupedreportsource.h"
#include "recordprintout.h"
#include "reportlayout.h"

#include <QDateTime>

#include <memory>

class Context;
class RecordReportSource;
class RecordView;
class QWidget;

/// The authorisation text printed above the signature lines of a work order.
extern const QString WorkOrderAuthorizationNote;

/// The work order printout's records and bands: the lines of the work order whose header is in
/// the context's WorkOrderHeader buffer, grouped by type (parts and materials, service and
/// labour, then others), each type's in the order they were stored, with that header's fields. The
/// caller opens WorkOrderItem for as long as the source is read.
class WorkOrderReport final
{
public:
    explicit WorkOrderReport(Context &ctx);
    ~WorkOrderReport();

    ReportSource &source() { return *m_grouped; }
    /// The layout, with the page footer's date and time stamps taken from \p printedAt.
    static ReportLayout layout(const QDateTime &printedAt);

private:
    std::unique_ptr<RecordView> m_view;
    std::unique_ptr<RecordReportSource> m_source;
    std::unique_ptr<GroupedReportSource> m_grouped;
};

/// How printing a work order without a window ended.
enum class WorkOrderPdfOutcome : quint8
{
    Written,
    NoSuchWorkOrder,
    NoLines,
    Failed
};

/// Writes the printout of work order \p workOrderNo to the PDF file \p path, as the preview
/// would show it, without any window; the header is read into the context's WorkOrderHeader
/// buffer. \p why receives a sentence for the user unless the outcome is Written.
WorkOrderPdfOutcome printWorkOrderToPdf(Context &ctx, qint32 workOrderNo, const QString &path,
                                        const QDateTime &printedAt, QString *why);

/// `PrintWorkItem`: prints the work order held in its caller's WorkOrderHeader buffer, with a
/// progress window, into the print preview, from which the user prints or saves a PDF. Called
/// on its caller's chain; it answers finished() once, completed when the preview is closed and
/// cancelled when the run is cancelled or the work order has no lines ("No Records").
class PrintWorkItem final : public RecordPrintout
{
    Q_OBJECT

public:
    PrintWorkItem(Context &caller, const ProcedureServices &services, QWidget *parent = nullptr);

    /// Opens the lines and starts the run; answers cancelled at once when the lines' file
    /// cannot be opened (after its message).
    void start();
};
