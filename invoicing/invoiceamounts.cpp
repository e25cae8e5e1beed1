/*
 * Works out an invoice's money as exact decimals at 2 places: a line's extended price and taxes,
 * the sums of its lines and payments, and its total, balance and change. Each result goes through
 * firstOverflow before it is returned or stored, so an amount that does not fit comes back as an
 * AmountOverflow naming its field instead of a number. computeInvoiceAmounts chains the line sums,
 * the payment sum and the totals, and stops at the first refusal. storeInvoiceAmounts writes that
 * result back, reals through realFieldValue and dec fields through storeDec. declareInvoiceSums
 * registers this chain once with derivedsums, so an invoice header is worked out again from its
 * InvItem and Payments rows.
 */
#include "invoiceamounts.h"

#include "derivedsums.h"

#include <QString>

#include <mutex>

namespace {

constexpr int Places = 2;

// Callers check the fit with firstOverflow before storing, so a failed set is caught only by the
// assertion, which release builds leave out.
void storeDec(Dec<7, 2> &field, const Decimal &value)
{
    const bool stored = field.set(value);
    Q_ASSERT(stored);
    Q_UNUSED(stored);
}

} // namespace

TaxRates companyTaxRates(const Company &company)
{
    return {company.TAXRATE1.value(), company.TAXRATE2.value()};
}

Decimal realAmount(double stored)
{
    return Decimal::fromDouble(stored, Places);
}

Real realFieldValue(const Decimal &v)
{
    return v.rounded(Places).toDouble();
}

AmountResult<LineAmounts> computeInvoiceLineAmounts(const InvItem &line, const TaxRates &rates)
{
    const LineAmounts a =
        exactLineAmounts(line.PRICE.value(), line.QUANTITY, rates.rate1, rates.rate2,
                         line.DO_NOT_TAX_1 != 0, line.DO_NOT_TAX_2 != 0);
    if (auto r = firstOverflow({{AmountField::InvoiceLineExtended, a.total},
                                {AmountField::InvoiceLineTax1, a.tax1},
                                {AmountField::InvoiceLineTax2, a.tax2}}))
        return *r;
    return a;
}

std::optional<AmountOverflow> applyLineChange(InvItem &line, LineChange change,
                                              const TaxRates &rates)
{
    const LineAmounts a =
        exactLineAmounts(line.PRICE.value(), line.QUANTITY, rates.rate1, rates.rate2,
                         line.DO_NOT_TAX_1 != 0, line.DO_NOT_TAX_2 != 0);
    // Opened replaces both taxes but keeps the extended price; QuantityOrPrice replaces all three;
    // Tax1Box makes tax2 false and so replaces tax 1 alone, and Tax2Box does the same for tax 2.
    const bool extended = change == LineChange::QuantityOrPrice;
    const bool tax1 = change != LineChange::Tax2Box;
    const bool tax2 = change != LineChange::Tax1Box;
    // Every replaced amount is checked before any is stored, so a refusal leaves the line whole;
    // an amount that stays as it is counts as zero here.
    if (auto r = firstOverflow({{AmountField::InvoiceLineExtended, extended ? a.total : Decimal()},
                                {AmountField::InvoiceLineTax1, tax1 ? a.tax1 : Decimal()},
                                {AmountField::InvoiceLineTax2, tax2 ? a.tax2 : Decimal()}}))
        return r;
    if (extended)
        storeDec(line.Extended, a.total);
    if (tax1)
        storeDec(line.TAX1, a.tax1);
    if (tax2)
        storeDec(line.TAX2, a.tax2);
    return std::nullopt;
}

AmountResult<InvoiceLineSums> sumInvoiceLines(std::span<const InvItem> lines)
{
    // The sums start at 0.00, so an invoice with no lines sums to zero rather than being refused.
    InvoiceLineSums s{Decimal(0, Places), Decimal(0, Places), Decimal(0, Places)};
    for (const InvItem &line : lines) {
        s.subtotal += line.Extended.value();
        s.tax1 += line.TAX1.value();
        s.tax2 += line.TAX2.value();
    }
    if (auto r = firstOverflow({{AmountField::InvoiceSubtotal, s.subtotal},
                                {AmountField::InvoiceTax1, s.tax1},
                                {AmountField::InvoiceTax2, s.tax2}}))
        return *r;
    return s;
}

// Starts at 0.00 as well, so an invoice with no payments has nothing received.
AmountResult<Decimal> sumPayments(std::span<const Payments> payments)
{
    Decimal sum(0, Places);
    for (const Payments &p : payments)
        sum += p.AMOUNT.value();
    if (auto r = firstOverflow({{AmountField::InvoicePaymentsRcvd, sum}}))
        return *r;
    return sum;
}

std::optional<Decimal> typedPaymentAmount(QStringView text)
{
    // A dollar sign is removed wherever it appears, so " $12.5 " parses as 12.5 and comes back as
    // 12.50; text that is blank or only "$" counts as 0.00.
    QString plain = text.trimmed().toString();
    plain.remove(u'$');
    if (plain.trimmed().isEmpty())
        return Decimal(0, Places);
    const std::optional<Decimal> d = Decimal::parse(plain);
    if (!d)
        return std::nullopt;
    return d->rounded(Places);
}

AmountResult<InvoiceTotals> computeInvoiceTotals(const InvoiceCharges &c)
{
    InvoiceTotals t;
    t.total = c.subtotal + c.tax1 + c.tax2 + c.environment + c.shopFees - c.credit;
    const Decimal owed = t.total - c.paymentsRcvd;
    // owed splits into two amounts. A total of 100.00 with 120.00 paid gives change -20.00 and
    // balance 0.00. With 80.00 paid, it gives balance 20.00 and change 0.00. Exactly 100.00 paid
    // leaves both at zero.
    t.change = owed < Decimal() ? owed : Decimal(0, Places);
    t.balance = owed > Decimal() ? owed : Decimal(0, Places);
    if (auto r = firstOverflow({{AmountField::InvoiceTotal, t.total},
                                {AmountField::InvoiceBalance, t.balance},
                                {AmountField::InvoiceChange, t.change}}))
        return *r;
    return t;
}

InvoiceCharges storedCharges(const Invoice &inv)
{
    // PaymentsRcvd is a dec field and is read exactly; the six real fields are each taken through
    // realAmount.
    return {realAmount(inv.Subtotal), realAmount(inv.Tax1),        realAmount(inv.Tax2),
            realAmount(inv.ShopFees), realAmount(inv.Environment), realAmount(inv.Credit),
            inv.PaymentsRcvd.value()};
}

AmountResult<InvoiceAmounts> computeInvoiceAmounts(const Invoice &invoice,
                                                   std::span<const InvItem> lines,
                                                   std::span<const Payments> payments)
{
    const AmountResult<InvoiceLineSums> sums = sumInvoiceLines(lines);
    if (!sums)
        return sums.overflow();
    const AmountResult<Decimal> paid = sumPayments(payments);
    if (!paid)
        return paid.overflow();
    // The invoice's own fees and credit are kept as stored, while the sums and payments are
    // replaced by freshly computed ones.
    InvoiceCharges c = storedCharges(invoice);
    c.subtotal = sums->subtotal;
    c.tax1 = sums->tax1;
    c.tax2 = sums->tax2;
    c.paymentsRcvd = paid.value();
    const AmountResult<InvoiceTotals> totals = computeInvoiceTotals(c);
    if (!totals)
        return totals.overflow();
    return InvoiceAmounts{c, totals.value()};
}

// Does not re-sum the lines: the stored subtotal and taxes are trusted as they stand.
AmountResult<InvoiceAmounts> recomputeInvoiceTotals(const Invoice &invoice)
{
    const InvoiceCharges c = storedCharges(invoice);
    const AmountResult<InvoiceTotals> totals = computeInvoiceTotals(c);
    if (!totals)
        return totals.overflow();
    return InvoiceAmounts{c, totals.value()};
}

void storeInvoiceAmounts(Invoice &inv, const InvoiceAmounts &a)
{
    inv.Subtotal = realFieldValue(a.charges.subtotal);
    inv.Tax1 = realFieldValue(a.charges.tax1);
    inv.Tax2 = realFieldValue(a.charges.tax2);
    inv.ShopFees = realFieldValue(a.charges.shopFees);
    inv.Environment = realFieldValue(a.charges.environment);
    inv.Credit = realFieldValue(a.charges.credit);
    inv.Total = realFieldValue(a.totals.total);
    inv.Change = realFieldValue(a.totals.change);
    // PaymentsRcvd and Balance are dec fields; the values already passed firstOverflow in the sum
    // and total checks.
    storeDec(inv.PaymentsRcvd, a.charges.paymentsRcvd);
    storeDec(inv.Balance, a.totals.balance);
}

void declareInvoiceSums()
{
    // call_once makes repeated calls, even from several threads, register the rule a single time.
    static std::once_flag once;
    std::call_once(once, [] {
        derivedsums::add({FileId::Invoice,
                          {FileId::InvItem, FileId::Payments},
                          [](unsigned char *header, const HeaderRows &rows) {
                              Invoice &invoice = *reinterpret_cast<Invoice *>(header);
                              // rows.value(0) and rows.value(1) follow the order of the list given
                              // above: InvItem rows first, then Payments.
                              const auto lines = derivedsums::recordsOf<InvItem>(rows.value(0));
                              const auto paid = derivedsums::recordsOf<Payments>(rows.value(1));
                              const AmountResult<InvoiceAmounts> amounts =
                                  computeInvoiceAmounts(invoice, lines, paid);
                              // Returning the overflow's text refuses the store; an empty string
                              // is returned once the amounts are written into the header.
                              if (!amounts)
                                  return amounts.overflow().text();
                              storeInvoiceAmounts(invoice, amounts.value());
                              return QString();
                          }});
    });
}
