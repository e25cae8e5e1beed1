/*
 * Maps each stored amount field to its record name, its caption and its digit count, and uses the
 * digits to test computed decimals against those fields before anything is stored. info() is the
 * single table that every other function reads. moneyText formats amounts for the refusal
 * sentence, and exactLineAmounts gives line values that callers then check with firstOverflow.
 */
#include "storedamount.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

// digits counts every digit of the field, the 2 decimal places included.
struct FieldInfo
{
    QStringView name;
    QStringView caption;
    int digits;
};

// The invoice header keeps its charges in real fields. They are held to the 9 digits of the
// work order total they may come from: a double keeps every cent of such a value exact.
constexpr int RealDigits = 9;

// The empty names with 9 digits are returned only for a value outside the enumeration.
FieldInfo info(AmountField f)
{
    switch (f) {
    case AmountField::LineTotal:
        return {u"WOR:TOTAL", u"Extended", 9};
    case AmountField::LineTax1:
        return {u"WOR:TAX1", u"Tax 1", 7};
    case AmountField::LineTax2:
        return {u"WOR:TAX2", u"Tax 2", 7};
    case AmountField::PmSubtotal:
        return {u"WOH:PM_Subtotal", u"Parts\\Materials Subtotal", 9};
    case AmountField::PmTax:
        return {u"WOH:PM_Tax", u"Parts\\Materials Tax", 7};
    case AmountField::PmTax2:
        return {u"WOH:PM_Tax_2", u"Parts\\Materials Tax 2", 7};
    case AmountField::SlSubtotal:
        return {u"WOH:SL_Subtotal", u"Service\\Labor Subtotal", 9};
    case AmountField::SlTax:
        return {u"WOH:SL_Tax", u"Service\\Labor Tax", 7};
    case AmountField::SlTax2:
        return {u"WOH:SL_Tax2", u"Service\\Labor Tax 2", 7};
    case AmountField::Total:
        return {u"WOH:Total", u"Total", 9};
    case AmountField::InvoiceLineExtended:
        return {u"Itm:Extended", u"Extended", 7};
    case AmountField::InvoiceLineTax1:
        return {u"ITM:TAX1", u"Tax1", 7};
    case AmountField::InvoiceLineTax2:
        return {u"ITM:TAX2", u"Tax2", 7};
    case AmountField::InvoiceSubtotal:
        return {u"Inv:Subtotal", u"Subtotal", RealDigits};
    case AmountField::InvoiceTax1:
        return {u"Inv:Tax1", u"Tax 1", RealDigits};
    case AmountField::InvoiceTax2:
        return {u"Inv:Tax2", u"Tax 2", RealDigits};
    case AmountField::InvoiceTotal:
        return {u"Inv:Total", u"Total", RealDigits};
    case AmountField::InvoiceChange:
        return {u"Inv:Change", u"Change Due", RealDigits};
    case AmountField::InvoicePaymentsRcvd:
        return {u"Inv:PaymentsRcvd", u"Payments Rcvd", 7};
    case AmountField::InvoiceBalance:
        return {u"Inv:Balance", u"Balance", 7};
    }
    return {u"", u"", 9};
}

constexpr int Places = 2;

} // namespace

QString moneyText(const Decimal &v)
{
    // Works in whole hundredths. Example: -12345.6 gives units -1234560 and magnitude 1234560, so
    // whole is "12,345", cents is "60" and the text is "-12,345.60". The unsigned subtraction also
    // negates the smallest qint64 without overflow.
    const qint64 units = v.unitsAt(Places);
    const quint64 magnitude = units < 0 ? quint64(0) - quint64(units) : quint64(units);
    const QString whole = QLocale(QLocale::English).toString(magnitude / 100);
    const QString cents = QString::number(magnitude % 100).rightJustified(2, u'0');
    return (units < 0 ? u"-"_s : QString()) + whole + u'.' + cents;
}

bool fitsAmountField(AmountField field, const Decimal &v)
{
    return v.fits(info(field).digits, Places);
}

std::optional<AmountOverflow>
firstOverflow(std::initializer_list<std::pair<AmountField, Decimal>> checks)
{
    // The checks run in the order given, so a refusal names the earliest listed field that does
    // not fit.
    for (const auto &[field, value] : checks) {
        if (!fitsAmountField(field, value))
            return AmountOverflow{field, value};
    }
    return std::nullopt;
}

QString AmountOverflow::fieldName() const
{
    return info(field).name.toString();
}

QString AmountOverflow::caption() const
{
    return info(field).caption.toString();
}

Decimal AmountOverflow::largest() const
{
    qint64 units = 0;
    // Builds as many nines as the field has digits, counted in hundredths: 9 digits give 999999999
    // units, which at 2 places is 9999999.99.
    for (int i = 0; i < info(field).digits; ++i)
        units = units * 10 + 9;
    return Decimal(units, Places);
}

QString AmountOverflow::text() const
{
    // The field's prompt names it; its name in the file ("WOR:TOTAL") means nothing to a clerk.
    return u"%1 would be %2, more than it holds (at most %3)."_s.arg(caption(), moneyText(value),
                                                                     moneyText(largest()));
}

LineAmounts exactLineAmounts(const Decimal &price, qint32 quantity, const Decimal &rate1,
                             const Decimal &rate2, bool noTax1, bool noTax2)
{
    // Price x quantity first, then x rate: the exact product is rounded once into its field.
    const Decimal extended = price * Decimal::fromInt(quantity);
    LineAmounts a;
    a.total = extended.rounded(Places);
    // A switched-off tax is still a zero at 2 places, so all three amounts come back at the same
    // scale.
    a.tax1 = noTax1 ? Decimal(0, Places) : (extended * rate1).rounded(Places);
    a.tax2 = noTax2 ? Decimal(0, Places) : (extended * rate2).rounded(Places);
    return a;
}
