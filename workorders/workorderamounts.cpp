#include "workorderamounts.h"

#include <QLocale>

using namespace Qt::StringLiterals;

namespace {

struct FieldInfo
{
    QStringView name;
    QStringView caption;
    int digits;
};

FieldInfo info(AmountField f)
{
    switch (f) {
    case AmountField::LineTotal: return {u"WOR:TOTAL", u"Extended", 9};
    case AmountField::LineTax1: return {u"WOR:TAX1", u"Tax 1", 7};
    case AmountField::LineTax2: return {u"WOR:TAX2", u"Tax 2", 7};
    case AmountField::PmSubtotal: return {u"WOH:PM_Subtotal", u"Parts\\Materials Subtotal", 9};
    case AmountField::PmTax: return {u"WOH:PM_Tax", u"Parts\\Materials Tax", 7};
    case AmountField::PmTax2: return {u"WOH:PM_Tax_2", u"Parts\\Materials Tax 2", 7};
    case AmountField::SlSubtotal: return {u"WOH:SL_Subtotal", u"Service\\Labor Subtotal", 9};
    case AmountField::SlTax: return {u"WOH:SL_Tax", u"Service\\Labor Tax", 7};
    case AmountField::SlTax2: return {u"WOH:SL_Tax2", u"Service\\Labor Tax 2", 7};
    case AmountField::Total: return {u"WOH:Total", u"Total", 9};
    }
    return {u"", u"", 9};
}

constexpr int Places = 2;

bool fitsField(AmountField f, const Decimal &v) { return v.fits(info(f).digits, Places); }

bool isType(const WorkOrderItem &line, QStringView type)
{
    // Text::toString drops the trailing spaces that pad the field.
    return line.TYPE.toString() == type;
}

} // namespace

QString moneyText(const Decimal &v)
{
    const qint64 units = v.unitsAt(Places);
    const quint64 magnitude = units < 0 ? quint64(0) - quint64(units) : quint64(units);
    const QString whole = QLocale(QLocale::English).toString(magnitude / 100);
    const QString cents = QString::number(magnitude % 100).rightJustified(2, u'0');
    return (units < 0 ? u"-"_s : QString()) + whole + u'.' + cents;
}

QString AmountOverflow::fieldName() const { return info(field).name.toString(); }

QString AmountOverflow::caption() const { return info(field).caption.toString(); }

Decimal AmountOverflow::largest() const
{
    qint64 units = 0;
    for (int i = 0; i < info(field).digits; ++i)
        units = units * 10 + 9;
    return Decimal(units, Places);
}

QString AmountOverflow::text() const
{
    return u"%1 would be %2, more than the field %3 holds (at most %4)."_s.arg(
        caption(), moneyText(value), fieldName(), moneyText(largest()));
}

AmountResult<LineAmounts> computeLineAmounts(const Decimal &price, qint32 quantity,
                                             const Decimal &rate1, const Decimal &rate2,
                                             bool noTax1, bool noTax2)
{
    // Price x quantity first, then x rate: the exact product is rounded once into its field.
    const Decimal extended = price * Decimal::fromInt(quantity);
    LineAmounts a;
    a.total = extended.rounded(Places);
    a.tax1 = noTax1 ? Decimal(0, Places) : (extended * rate1).rounded(Places);
    a.tax2 = noTax2 ? Decimal(0, Places) : (extended * rate2).rounded(Places);
    if (!fitsField(AmountField::LineTotal, extended))
        return AmountOverflow{AmountField::LineTotal, extended};
    if (!fitsField(AmountField::LineTax1, a.tax1))
        return AmountOverflow{AmountField::LineTax1, a.tax1};
    if (!fitsField(AmountField::LineTax2, a.tax2))
        return AmountOverflow{AmountField::LineTax2, a.tax2};
    return a;
}

AmountResult<LineAmounts> computeLineAmounts(const WorkOrderItem &line, const Decimal &rate1,
                                             const Decimal &rate2)
{
    return computeLineAmounts(line.PRICE.value(), line.QTY, rate1, rate2, line.USETAX1 != 0,
                              line.USETAX2 != 0);
}

void storeLineAmounts(WorkOrderItem &line, const LineAmounts &amounts)
{
    const bool stored = line.TOTAL.set(amounts.total) && line.TAX1.set(amounts.tax1)
                        && line.TAX2.set(amounts.tax2);
    Q_ASSERT(stored);
    Q_UNUSED(stored);
}

void SubtotalAccumulator::add(const WorkOrderItem &line)
{
    if (isType(line, PartsAndMaterials)) {
        m_sums.pmSubtotal += line.TOTAL.value();
        m_sums.pmTax += line.TAX1.value();
        m_sums.pmTax2 += line.TAX2.value();
    } else if (isType(line, ServiceAndLabor)) {
        m_sums.slSubtotal += line.TOTAL.value();
        m_sums.slTax += line.TAX1.value();
        m_sums.slTax2 += line.TAX2.value();
    }
}

AmountResult<WorkOrderSubtotals> SubtotalAccumulator::result() const
{
    const std::pair<AmountField, const Decimal *> checks[] = {
        {AmountField::PmSubtotal, &m_sums.pmSubtotal}, {AmountField::PmTax, &m_sums.pmTax},
        {AmountField::PmTax2, &m_sums.pmTax2},         {AmountField::SlSubtotal, &m_sums.slSubtotal},
        {AmountField::SlTax, &m_sums.slTax},           {AmountField::SlTax2, &m_sums.slTax2},
    };
    for (const auto &[field, value] : checks) {
        if (!fitsField(field, *value))
            return AmountOverflow{field, *value};
    }
    return m_sums;
}

AmountResult<WorkOrderSubtotals> computeSubtotals(std::span<const WorkOrderItem> lines)
{
    SubtotalAccumulator acc;
    for (const WorkOrderItem &line : lines)
        acc.add(line);
    return acc.result();
}

void storeSubtotals(WorkOrderHeader &header, const WorkOrderSubtotals &sums)
{
    const bool stored = header.PM_Subtotal.set(sums.pmSubtotal) && header.PM_Tax.set(sums.pmTax)
                        && header.PM_Tax_2.set(sums.pmTax2)
                        && header.SL_Subtotal.set(sums.slSubtotal) && header.SL_Tax.set(sums.slTax)
                        && header.SL_Tax2.set(sums.slTax2);
    Q_ASSERT(stored);
    Q_UNUSED(stored);
}

WorkOrderSubtotals storedSubtotals(const WorkOrderHeader &header)
{
    return {header.PM_Subtotal.value(), header.PM_Tax.value(), header.PM_Tax_2.value(),
            header.SL_Subtotal.value(), header.SL_Tax.value(), header.SL_Tax2.value()};
}

AmountResult<Decimal> computeTotal(const WorkOrderSubtotals &s, const Decimal &shopFee,
                                   const Decimal &environmentFee, const Decimal &credit)
{
    const Decimal total = s.slSubtotal + s.pmSubtotal + s.pmTax + s.slTax + s.slTax2 + s.pmTax2
                          + environmentFee + shopFee - credit;
    if (!fitsField(AmountField::Total, total))
        return AmountOverflow{AmountField::Total, total};
    return total.rounded(Places);
}

AmountResult<Decimal> computeTotal(const WorkOrderHeader &header)
{
    return computeTotal(storedSubtotals(header), header.Other.value(),
                        header.Environment_Fees.value(), header.Credit.value());
}
