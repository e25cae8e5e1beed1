#pragma once

#include "recordprintout.h"
#include "reportlayout.h"

#include <QDateTime>

class Context;
class QWidget;

/// The authorisation text printed above the signature lines of a work order.
extern const QString WorkOrderAuthorizationNote;

/// The work order printout's bands, with the page footer's date and time stamps taken from
/// \p printedAt.
ReportLayout workOrderLayout(const QDateTime &printedAt);

/// The work order printout: the lines of the work order whose header is in the
/// WorkOrderHeader buffer (the form's own), grouped by type (parts and materials, service and
/// labour, then others), each type's in the order they were stored, with the header's fields
/// and the shop's from the first company record.
const DocumentPrintout &workOrderPrintout();

/// `PrintWorkItem`: prints the work order held in its caller's WorkOrderHeader buffer, with a
/// progress window, into the print preview, from which the user prints or saves a PDF. Called
/// on its caller's chain; it answers finished() once, completed when the preview is closed and
/// cancelled when the run is cancelled or the work order has no lines ("No Records").
class PrintWorkItem final : public RecordPrintout
{
    Q_OBJECT

public:
    PrintWorkItem(Context &caller, const ProcedureServices &services, QWidget *parent = nullptr);
};
