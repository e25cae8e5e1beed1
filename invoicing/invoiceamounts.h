#pragma once

// The money of an invoice: the amounts of one line, the sums of its lines and payments, and its
// total, balance and change due. Plain functions over exact decimals, with no widgets, so that
// the line form, the invoice form and the printout compute and store alike.
//
// The header keeps its charges in real fields; every one of them is taken to an exact decimal
// at 2 places before it is compared, summed or stored, so that the total, balance and change
// are exact cents and a stored total is always the exact sum of its stored parts.

#include "decimal.h"
#include "invoicefiles.h"
#include "masterfiles.h"
#include "storedamount.h"

#include <QStringView>

#include <optional>
#include <span>

/// The shop's two sales tax rates, as the company record holds them.
struct TaxRates
{
    Decimal rate1;
    Decimal rate2;
};

/// The rates of \p company.
TaxRates companyTaxRates(const Company &company);

/// An amount held in a real field as an exact decimal at 2 places (halves away from zero).
Decimal realAmount(double stored);
/// \p v at 2 places as a real field holds it; realAmount() gives back exactly those cents.
/// (A value, not a reference: the fields of a packed record may sit at any address.)
Real realFieldValue(const Decimal &v);

/// A line's extended price (price x quantity) and two taxes (price x quantity x rate, 0 when its
/// do-not-tax box is ticked), each exact and rounded once; refused, naming the field, when one
/// does not fit dec(7,2).
AmountResult<LineAmounts> computeInvoiceLineAmounts(const InvItem &line, const TaxRates &rates);

/// What happened to a line in its form, deciding which of its amounts are worked out anew.
enum class LineChange : quint8
{
    Opened,          ///< both taxes from their boxes; the extended price stays as stored
    QuantityOrPrice, ///< the extended price and both taxes
    Tax1Box,         ///< tax 1 alone: 0 when its box is ticked, else the formula
    Tax2Box,         ///< tax 2 alone
};

/// Replaces the amounts of \p line that \p change works out anew, dropping any tax typed over
/// them. Returns the refusal, with \p line untouched, when a replaced amount does not fit.
std::optional<AmountOverflow> applyLineChange(InvItem &line, LineChange change,
                                              const TaxRates &rates);

/// Everything an invoice's total is worked out from, each an exact decimal at 2 places.
struct InvoiceCharges
{
    Decimal subtotal;
    Decimal tax1;
    Decimal tax2;
    Decimal shopFees;
    Decimal environment;
    Decimal credit;
    Decimal paymentsRcvd;
};

/// The amounts worked out from the charges.
struct InvoiceTotals
{
    Decimal total;
    Decimal balance;
    Decimal change; ///< zero or negative: what is owed back to the customer
};

/// The sums of the lines: subtotal (extended prices), tax 1 and tax 2.
struct InvoiceLineSums
{
    Decimal subtotal;
    Decimal tax1;
    Decimal tax2;
};

/// Adds up \p lines exactly; refused when a sum does not fit its header field.
AmountResult<InvoiceLineSums> sumInvoiceLines(std::span<const InvItem> lines);
/// Adds up the amounts of \p payments exactly (an amount never entered counts 0.00); refused
/// when the sum does not fit `Inv:PaymentsRcvd`.
AmountResult<Decimal> sumPayments(std::span<const Payments> payments);
/// A payment amount as typed in the payment list: blank counts 0.00; nothing when the text is
/// not a number.
std::optional<Decimal> typedPaymentAmount(QStringView text);

/// Total = subtotal + both taxes + environment fee + shop fee - credit. Payments up to the total
/// leave a balance of total - payments and no change; payments past it leave no balance and a
/// change due of total - payments (negative). Refused, naming the field, when the total, balance
/// or change does not fit.
AmountResult<InvoiceTotals> computeInvoiceTotals(const InvoiceCharges &charges);

/// The charges as \p invoice holds them, each taken to 2 places.
InvoiceCharges storedCharges(const Invoice &invoice);

/// All of an invoice's worked-out amounts.
struct InvoiceAmounts
{
    InvoiceCharges charges;
    InvoiceTotals totals;
};

/// The amounts of \p invoice from its own fees and credit and from \p lines and \p payments;
/// refused, naming the field, when a sum or total does not fit.
AmountResult<InvoiceAmounts> computeInvoiceAmounts(const Invoice &invoice,
                                                   std::span<const InvItem> lines,
                                                   std::span<const Payments> payments);
/// The amounts of \p invoice from its stored sums, fees and credit, as after a fee is changed.
AmountResult<InvoiceAmounts> recomputeInvoiceTotals(const Invoice &invoice);
/// Stores the amounts into the invoice's sum, fee, total, payment, balance and change fields,
/// the fees and credit at their 2 places (every value fits by construction).
void storeInvoiceAmounts(Invoice &invoice, const InvoiceAmounts &amounts);

/// Makes every transaction that stores an invoice's line or payment store the invoice's sums,
/// total, balance and change with it, worked out from its stored lines and payments.
void declareInvoiceSums();
