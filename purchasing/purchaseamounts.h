#pragma once

// The money of a purchase order: the amounts of one line, the order's sums from its lines and
// the order total. Plain functions over exact decimals, with no widgets, so that the line form,
// the order form and the printout compute alike.

#include "decimal.h"
#include "purchasefiles.h"

#include <QString>

#include <optional>

/// A computed amount that does not fit the dec(7,2) field it is stored in; nothing is clipped.
struct PurchaseOverflow
{
    QString fieldName; ///< the record name, e.g. "PIT:TAX1"
    QString caption;   ///< the field as the user sees it, e.g. "Tax1"
    Decimal value;

    /// A sentence for a message box naming the field, the value and the field's limit.
    QString text() const;
};

/// The outcome of a purchase computation: the values, or the first field that does not fit.
template <typename T> struct PurchaseResult
{
    std::optional<T> value;
    PurchaseOverflow overflow;

    explicit operator bool() const { return value.has_value(); }
    const T *operator->() const { return &*value; }
};

/// What one line of a purchase order works out to, each amount at 2 places.
struct PurchaseLineAmounts
{
    Decimal extended; ///< quantity x unit cost
    Decimal tax1;     ///< extended x rate 1, or 0 when that rate is off
    Decimal tax2;
    Decimal coreChargeTotal; ///< unit core charge x quantity
    Decimal total;           ///< extended + core charge + both taxes
};

/// The unit cost kept as a real, taken at its 2 places once (by the system's rounding rule),
/// so that 2.675 is 2.68 and never 2.67499999.
Decimal unitCost(double price);

/// Works out a line's amounts exactly from \p quantity, \p unitCost, \p unitCore and the two
/// rates, each product rounded once. Refused, naming the field, when a tax or the core charge
/// does not fit dec(7,2).
PurchaseResult<PurchaseLineAmounts>
computePurchaseLine(const Decimal &quantity, const Decimal &unitCost, const Decimal &unitCore,
                    const Decimal &rate1, const Decimal &rate2, bool noTax1, bool noTax2);
/// As above with the quantity, unit cost, core charge and flags of \p line.
PurchaseResult<PurchaseLineAmounts> computePurchaseLine(const PurItems &line, const Decimal &rate1,
                                                        const Decimal &rate2);
/// Stores computed amounts into the line's fields (they fit by construction).
void storePurchaseLine(PurItems &line, const PurchaseLineAmounts &amounts);

/// The order's three sums from its lines.
struct PurchaseOrderSums
{
    Decimal subtotal;    ///< the lines' extended amounts
    Decimal salesTax;    ///< the lines' two taxes
    Decimal coreCharges; ///< the lines' core charges
};

/// Adds lines up one at a time into an order's sums, exactly.
class PurchaseSumAccumulator final
{
public:
    /// Adds a line as stored: its extended amount (a real) at 2 places, its taxes and core.
    void add(double extended, const Decimal &tax1, const Decimal &tax2, const Decimal &core);
    void add(const PurItems &line);
    /// The sums, or the first that does not fit its dec(7,2) header field.
    PurchaseResult<PurchaseOrderSums> result() const;

private:
    PurchaseOrderSums m_sums;
};

/// Stores the sums into the header's fields (they fit by construction).
void storeOrderSums(PurHead &header, const PurchaseOrderSums &sums);

/// The order total: subtotal, sales tax, shipping and handling, other and core charges.
Decimal computeOrderTotal(const PurchaseOrderSums &sums, const Decimal &shipHandle,
                          const Decimal &other);
/// The total of \p header from its own stored sums and charges.
Decimal computeOrderTotal(const PurHead &header);

class MessageSink;

/// Tells the user that a computed amount does not fit its field, naming the field, the value
/// and the field's limit.
void tellPurchaseRefused(MessageSink &messages, const PurchaseOverflow &overflow);

/// Makes every transaction that stores a purchase order's line store the order's sums and
/// total with it, worked out from its stored lines.
void declarePurchaseSums();
