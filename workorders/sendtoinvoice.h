#pragma once

#include <QtGlobal>

#include <optional>

class Context;

/// "Send to Invoice": after the question "Do you want to send this work order to an
/// Invoice?", turns work order \p workOrderNo into a new invoice with one line for each of its
/// lines, in one transaction: either the invoice and all its lines are stored, or nothing is.
/// The work order is read through WorkOrderHeaderAlias (the caller's WorkOrderHeader buffer is
/// left alone) and is not changed; sending it again makes a further invoice. The invoice's
/// subtotal, taxes and total are added up from the work order's own lines. Lines whose
/// quantity or amounts do not fit the invoice line's fields, and a total that does not fit the
/// invoice's balance, are found before anything is written and refuse the conversion with a
/// message naming the line. A work order sent before (an invoice's notes name it) asks first,
/// naming the earlier invoices; texts the invoice's shorter fields would cut are listed and
/// asked about first (No under Enter). A made invoice is told by its number. Messages go
/// through the chain's sink.
/// Returns the new invoice's number, or nothing when the user said no or it was refused or
/// failed (after its message).
std::optional<qint32> sendWorkOrderToInvoice(Context &ctx, qint32 workOrderNo);
