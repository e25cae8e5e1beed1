/*
 * Computes the money amounts of purchase order lines and order headers as two-place decimals,
 * refusing any that would not fit a dec(7,2) field. A line's amounts come from computePurchaseLine
 * and go into the record through storePurchaseLine. PurchaseSumAccumulator adds stored lines into
 * the header's sums, storeOrderSums writes them, and computeOrderTotal adds shipping and other
 * charges. declarePurchaseSums registers this same path as the header's sums derived from its
 * lines, and tellPurchaseRefused shows a refusal to the user.
 */
#include "purchaseamounts.h"

#include "derivedsums.h"
#include "message.h"
#include "workorderamounts.h"

#include <mutex>

using namespace Qt::StringLiterals;

namespace {

constexpr int Places = 2;
// Every computed money field of a purchase order is dec(7,2).
constexpr int Digits = 7;
// 9999999 at two places is 99,999.99, the largest value a dec(7,2) field holds; refusal messages
// quote it.
const Decimal Largest(9999999, Places);

bool fits(const Decimal &v)
{
    return v.fits(Digits, Places);
}

// Only the overflow is set: the field's name, the caption used as the message title, and the value
// that did not fit.
template <typename T>
PurchaseResult<T> refused(const QString &name, const QString &caption, const Decimal &value)
{
    PurchaseResult<T> r;
    r.overflow = {name, caption, value};
    return r;
}

} // namespace

QString PurchaseOverflow::text() const
{
    return u"%1 would be %2, more than the field %3 holds (at most %4)."_s.arg(
        caption, moneyText(value), fieldName, moneyText(Largest));
}

Decimal unitCost(double price)
{
    return Decimal::fromDouble(price, Places);
}

// Example: quantity 3 at 12.35 gives an extended amount of 37.05; with rate1 0.0825 the exact
// 3.056625 rounds to a tax1 of 3.06.
PurchaseResult<PurchaseLineAmounts>
computePurchaseLine(const Decimal &quantity, const Decimal &unitCost, const Decimal &unitCore,
                    const Decimal &rate1, const Decimal &rate2, bool noTax1, bool noTax2)
{
    // Quantity x cost first, then x rate: each exact product is rounded once into its field.
    const Decimal extended = (quantity * unitCost).rounded(Places);
    PurchaseLineAmounts a;
    a.extended = extended;
    // A no-tax flag gives a zero with two places instead of the product.
    a.tax1 = noTax1 ? Decimal(0, Places) : (extended * rate1).rounded(Places);
    a.tax2 = noTax2 ? Decimal(0, Places) : (extended * rate2).rounded(Places);
    a.coreChargeTotal = (unitCore * quantity).rounded(Places);
    // Checked in the order tax1, tax2, core charge; the first that does not fit is the one
    // reported, and no amounts are returned for the line.
    if (!fits(a.tax1))
        return refused<PurchaseLineAmounts>(u"PIT:TAX1"_s, u"Tax1"_s, a.tax1);
    if (!fits(a.tax2))
        return refused<PurchaseLineAmounts>(u"PIT:TAX2"_s, u"Tax2"_s, a.tax2);
    if (!fits(a.coreChargeTotal))
        return refused<PurchaseLineAmounts>(u"PIT:CORECHARGETOTAL"_s, u"Core Charge"_s,
                                            a.coreChargeTotal);
    // The total adds four amounts that are already rounded, so it equals the sum of what the line
    // stores.
    a.total = a.extended + a.coreChargeTotal + a.tax1 + a.tax2;
    PurchaseResult<PurchaseLineAmounts> r;
    r.value = a;
    return r;
}

// Reads a stored line: its double price becomes a two-place cost, and any nonzero no-tax flag
// counts as set.
PurchaseResult<PurchaseLineAmounts> computePurchaseLine(const PurItems &line, const Decimal &rate1,
                                                        const Decimal &rate2)
{
    return computePurchaseLine(line.QTY.value(), unitCost(line.PRICE), line.CORECHARGE.value(),
                               rate1, rate2, line.DO_NOT_TAX_1 != 0, line.DO_NOT_TAX_2 != 0);
}

void storePurchaseLine(PurItems &line, const PurchaseLineAmounts &amounts)
{
    // EXTENDED and TOTAL are doubles; the other three are decimal fields set from the Decimal
    // values.
    line.EXTENDED = amounts.extended.toDouble();
    (void)line.TAX1.set(amounts.tax1);
    (void)line.TAX2.set(amounts.tax2);
    (void)line.CORECHARGETOTAL.set(amounts.coreChargeTotal);
    line.TOTAL = amounts.total.toDouble();
}

void PurchaseSumAccumulator::add(double extended, const Decimal &tax1, const Decimal &tax2,
                                 const Decimal &core)
{
    // The stored extended double is brought back to two places before it is added, so the subtotal
    // is a sum of two-place values.
    m_sums.subtotal += Decimal::fromDouble(extended, Places);
    m_sums.salesTax += tax1 + tax2;
    m_sums.coreCharges += core;
}

void PurchaseSumAccumulator::add(const PurItems &line)
{
    add(line.EXTENDED, line.TAX1.value(), line.TAX2.value(), line.CORECHARGETOTAL.value());
}

PurchaseResult<PurchaseOrderSums> PurchaseSumAccumulator::result() const
{
    // The sums are checked only here, after every line has been added, in the order subtotal,
    // sales tax, core charges.
    if (!fits(m_sums.subtotal))
        return refused<PurchaseOrderSums>(u"PUR:Subtotal"_s, u"Subtotal"_s, m_sums.subtotal);
    if (!fits(m_sums.salesTax))
        return refused<PurchaseOrderSums>(u"PUR:SalesTax"_s, u"Sales Tax"_s, m_sums.salesTax);
    if (!fits(m_sums.coreCharges))
        return refused<PurchaseOrderSums>(u"PUR:CoreCharges"_s, u"Core Charges"_s,
                                          m_sums.coreCharges);
    PurchaseResult<PurchaseOrderSums> r;
    r.value = m_sums;
    return r;
}

void storeOrderSums(PurHead &header, const PurchaseOrderSums &sums)
{
    (void)header.Subtotal.set(sums.subtotal);
    (void)header.SalesTax.set(sums.salesTax);
    (void)header.CoreCharges.set(sums.coreCharges);
}

Decimal computeOrderTotal(const PurchaseOrderSums &sums, const Decimal &shipHandle,
                          const Decimal &other)
{
    return sums.subtotal + sums.salesTax + shipHandle + other + sums.coreCharges;
}

// Reads the three stored sums together with the header's own shipping and other charges.
Decimal computeOrderTotal(const PurHead &header)
{
    return computeOrderTotal(
        {header.Subtotal.value(), header.SalesTax.value(), header.CoreCharges.value()},
        header.Ship_Handle.value(), header.Other.value());
}

void tellPurchaseRefused(MessageSink &messages, const PurchaseOverflow &overflow)
{
    Message m;
    m.title = overflow.caption;
    m.text = overflow.text();
    m.icon = MessageIcon::Exclamation;
    messages.show(m);
}

void declarePurchaseSums()
{
    // call_once makes sure repeated or concurrent calls register the derived sums only once.
    static std::once_flag once;
    std::call_once(once, [] {
        derivedsums::add({FileId::PurHead,
                          {FileId::PurItems},
                          [](unsigned char *record, const HeaderRows &rows) {
                              // The callback receives the header record as raw bytes;
                              // rows.value(0) holds the rows of its one dependent file, PurItems.
                              auto &header = *reinterpret_cast<PurHead *>(record);
                              PurchaseSumAccumulator sums;
                              for (const PurItems &line :
                                   derivedsums::recordsOf<PurItems>(rows.value(0)))
                                  sums.add(line);
                              const PurchaseResult<PurchaseOrderSums> result = sums.result();
                              // On overflow the header is left unchanged and the message text is
                              // returned; an empty string means the sums were stored.
                              if (!result)
                                  return result.overflow.text();
                              storeOrderSums(header, *result.value);
                              // Computed after storeOrderSums, so the total reads the new sums
                              // together with the stored shipping and other charges.
                              header.HEADERTOTAL = computeOrderTotal(header).toDouble();
                              return QString();
                          }});
    });
}
