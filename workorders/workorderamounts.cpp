/*
 * Works out a work order's money in exact decimals: each line's extended amount and two taxes, the
 * six subtotals summed by line type, and the work order total. Each compute function checks its
 * results against the fields they will be stored in and returns an overflow naming the first field
 * that does not fit, instead of a value. The store functions expect values that passed that check
 * and assert that every set succeeds. declareWorkOrderSums registers, once per process, a
 * derived-sum rule that recomputes the header's subtotals and total from its item rows.
 */
#include "workorderamounts.h"

#include "derivedsums.h"

#include <mutex>

namespace {

bool isType(const WorkOrderItem &line, QStringView type)
{
    // Text::toString drops the trailing spaces that pad the field.
    return line.TYPE.toString() == type;
}

} // namespace

AmountResult<LineAmounts> computeLineAmounts(const Decimal &price, qint32 quantity,
                                             const Decimal &rate1, const Decimal &rate2,
                                             bool noTax1, bool noTax2)
{
    const LineAmounts a = exactLineAmounts(price, quantity, rate1, rate2, noTax1, noTax2);
    // The fields are checked in the order total, tax1, tax2, so only the first one that does not
    // fit is reported.
    if (auto r = firstOverflow({{AmountField::LineTotal, a.total},
                                {AmountField::LineTax1, a.tax1},
                                {AmountField::LineTax2, a.tax2}}))
        return *r;
    return a;
}

AmountResult<LineAmounts> computeLineAmounts(const WorkOrderItem &line, const Decimal &rate1,
                                             const Decimal &rate2)
{
    // Any nonzero USETAX flag counts as set.
    return computeLineAmounts(line.PRICE.value(), line.QTY, rate1, rate2, line.USETAX1 != 0,
                              line.USETAX2 != 0);
}

void storeLineAmounts(WorkOrderItem &line, const LineAmounts &amounts)
{
    // The amounts must come from a successful computeLineAmounts; the && chain stops at the first
    // set that fails.
    const bool stored =
        line.TOTAL.set(amounts.total) && line.TAX1.set(amounts.tax1) && line.TAX2.set(amounts.tax2);
    Q_ASSERT(stored);
    Q_UNUSED(stored);
}

void SubtotalAccumulator::add(const WorkOrderItem &line)
{
    // A line of any other type, blank included, adds to no subtotal.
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
    // Overflow is tested only here, so the running sums stay exact while lines are added. For
    // example, two lines that each fit their own field can still together exceed a subtotal field.
    if (auto r = firstOverflow({{AmountField::PmSubtotal, m_sums.pmSubtotal},
                                {AmountField::PmTax, m_sums.pmTax},
                                {AmountField::PmTax2, m_sums.pmTax2},
                                {AmountField::SlSubtotal, m_sums.slSubtotal},
                                {AmountField::SlTax, m_sums.slTax},
                                {AmountField::SlTax2, m_sums.slTax2}}))
        return *r;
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
    const bool stored = header.PM_Subtotal.set(sums.pmSubtotal) && header.PM_Tax.set(sums.pmTax) &&
                        header.PM_Tax_2.set(sums.pmTax2) &&
                        header.SL_Subtotal.set(sums.slSubtotal) && header.SL_Tax.set(sums.slTax) &&
                        header.SL_Tax2.set(sums.slTax2);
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
    // The credit is subtracted after everything else is added, so a credit larger than the charges
    // gives a negative total.
    const Decimal total = s.slSubtotal + s.pmSubtotal + s.pmTax + s.slTax + s.slTax2 + s.pmTax2 +
                          environmentFee + shopFee - credit;
    if (!fitsAmountField(AmountField::Total, total))
        return AmountOverflow{AmountField::Total, total};
    // Rounding happens only after the fit check on the exact sum.
    return total.rounded(2);
}

AmountResult<Decimal> computeTotal(const WorkOrderHeader &header)
{
    return computeTotal(storedSubtotals(header), header.Other.value(),
                        header.Environment_Fees.value(), header.Credit.value());
}

void declareWorkOrderSums()
{
    static std::once_flag once;
    std::call_once(once, [] {
        derivedsums::add({FileId::WorkOrderHeader,
                          {FileId::WorkOrderItem},
                          [](unsigned char *record, const HeaderRows &rows) {
                              // The rule receives the header as raw record bytes.
                              auto &header = *reinterpret_cast<WorkOrderHeader *>(record);
                              const AmountResult<WorkOrderSubtotals> sums = computeSubtotals(
                                  derivedsums::recordsOf<WorkOrderItem>(rows.value(0)));
                              // A non-empty text refuses the transaction with that message.
                              if (!sums)
                                  return sums.overflow().text();
                              // The work is done on a copy, so the header is unchanged when either
                              // the subtotals or the total do not fit; it is written back only at
                              // the end.
                              WorkOrderHeader worked = header;
                              storeSubtotals(worked, sums.value());
                              const AmountResult<Decimal> total = computeTotal(worked);
                              if (!total)
                                  return total.overflow().text();
                              (void)worked.Total.set(total.value());
                              header = worked;
                              // An empty string means the header was updated.
                              return QString();
                          }});
    });
}
