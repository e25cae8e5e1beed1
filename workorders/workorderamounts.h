#pragma once

// The money of a work order: the amounts of one line, the six subtotals by line type and the
// work order total. Plain functions over exact decimals, with no widgets, so that the line form,
// the work order form, the printout and the conversion into an invoice all compute alike.

#include "decimal.h"
#include "storedamount.h"
#include "workorderfiles.h"

#include <QList>
#include <QString>

#include <optional>
#include <span>

/// Works out a line's extended amount (price x quantity) and its two taxes (price x quantity x
/// rate, or 0 when that rate's do-not-tax flag is set), each exact and rounded once.
/// Refused, naming the field, when a value does not fit dec(9,2) or dec(7,2).
AmountResult<LineAmounts> computeLineAmounts(const Decimal &price, qint32 quantity,
                                             const Decimal &rate1, const Decimal &rate2,
                                             bool noTax1, bool noTax2);
/// As above with the price, quantity and flags of \p line.
AmountResult<LineAmounts> computeLineAmounts(const WorkOrderItem &line, const Decimal &rate1,
                                             const Decimal &rate2);
/// Stores computed amounts into the line's TOTAL, TAX1 and TAX2 (they fit by construction).
void storeLineAmounts(WorkOrderItem &line, const LineAmounts &amounts);

/// The two line kinds that count in the subtotals.
inline constexpr QStringView PartsAndMaterials = u"Parts and Materials";
inline constexpr QStringView ServiceAndLabor = u"Service and Labor";

/// The six sums of a work order's lines by type.
struct WorkOrderSubtotals
{
    Decimal pmSubtotal;
    Decimal pmTax;
    Decimal pmTax2;
    Decimal slSubtotal;
    Decimal slTax;
    Decimal slTax2;
};

/// Adds lines up one at a time into the six subtotals: a line of type exactly "Parts and
/// Materials" or "Service and Labor" (trailing spaces ignored) adds its TOTAL, TAX1 and TAX2;
/// a line of any other type, blank included, adds nothing.
class SubtotalAccumulator final
{
public:
    void add(const WorkOrderItem &line);
    /// The sums, or the first one that does not fit its header field.
    AmountResult<WorkOrderSubtotals> result() const;

private:
    WorkOrderSubtotals m_sums;
};

/// The six subtotals of \p lines; refused when a sum does not fit its header field.
AmountResult<WorkOrderSubtotals> computeSubtotals(std::span<const WorkOrderItem> lines);
/// Stores the six subtotals into the header's sum fields (they fit by construction).
void storeSubtotals(WorkOrderHeader &header, const WorkOrderSubtotals &sums);
/// The six subtotals as the header holds them.
WorkOrderSubtotals storedSubtotals(const WorkOrderHeader &header);

/// The work order total: both subtotals, all four taxes, the environment fee and the shop fee,
/// less the credit; exact, and refused when it does not fit dec(9,2). A credit larger than the
/// charges gives a negative total.
AmountResult<Decimal> computeTotal(const WorkOrderSubtotals &sums, const Decimal &shopFee,
                                   const Decimal &environmentFee, const Decimal &credit);
/// The total of \p header from its own stored sums and fees.
AmountResult<Decimal> computeTotal(const WorkOrderHeader &header);

/// Makes every transaction that stores a work order's line store the work order's six
/// subtotals and total with it, worked out from its stored lines.
void declareWorkOrderSums();
