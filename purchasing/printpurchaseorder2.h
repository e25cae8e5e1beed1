#pragma once

#include "recordprintout.h"
#include "reportlayout.h"

class Context;
class QWidget;

/// The purchase order printout's bands.
ReportLayout purchaseOrderLayout();

/// The purchase order printout: the lines of an order in the order they were stored, with the
/// order as stored (read into the PurHeadAlias buffer), its vendor (blank when the order names
/// none on file) and the shop's fields from the first company record.
const DocumentPrintout &purchaseOrderPrintout();

/// `PrintPurchaseOrder2`: prints the purchase order whose number is in its caller's PurHead
/// buffer, as stored, with a progress window, into the print preview, from which the user
/// prints or saves a PDF. Called on its caller's chain; it answers finished() once, completed
/// when the preview is closed and cancelled when the run is cancelled, the order is not on
/// file (saying so) or it has no lines ("No Records").
class PrintPurchaseOrder2 final : public RecordPrintout
{
    Q_OBJECT

public:
    PrintPurchaseOrder2(Context &caller, const ProcedureServices &services,
                        QWidget *parent = nullptr);
};
