#pragma once

#include "decimal.h"
#include "recordprintout.h"
#include "reportlayout.h"

class Context;
class QWidget;

/// One payment as the invoice lists it.
struct InvoicePayment
{
    QString method;
    Decimal amount;
};

/// The invoice printout's bands; the totals list \p payments under "Payments Received" and,
/// when \p withChange, the change given.
ReportLayout invoiceLayout(const QList<InvoicePayment> &payments = {}, bool withChange = false);

/// The invoice printout: the lines of an invoice in the order they were stored, with the
/// invoice as stored (read into the Invoice_Alias buffer), its payments in the order taken and
/// the shop's fields from the first company record.
const DocumentPrintout &invoicePrintout();

/// `PrintInvoice2`: prints the invoice whose number is in its caller's Invoice buffer, as
/// stored, with a progress window, into the print preview, from which the user prints or saves
/// a PDF. Called on its caller's chain; it answers finished() once, completed when the preview
/// is closed and cancelled when the run is cancelled, the invoice is not on file (saying so)
/// or it has no lines ("No Records").
class PrintInvoice2 final : public RecordPrintout
{
    Q_OBJECT

public:
    PrintInvoice2(Context &caller, const ProcedureServices &services, QWidget *parent = nullptr);
};
