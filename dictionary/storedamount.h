#pragma once

// Computed amounts and the stored fields they go into: each field knows its record name, its
// caption and how many digits it holds, so that a value that does not fit is refused by name
// instead of being clipped. Shared by the work order and the invoice money.

#include "decimal.h"

#include <QString>

#include <initializer_list>
#include <optional>
#include <utility>

/// \p v at 2 places with thousands commas, as a message names an amount: "-12,345.60".
QString moneyText(const Decimal &v);

/// The stored fields an amount computation fills; each names itself in a refusal.
enum class AmountField : quint8 {
    // A work order line and header.
    LineTotal,
    LineTax1,
    LineTax2,
    PmSubtotal,
    PmTax,
    PmTax2,
    SlSubtotal,
    SlTax,
    SlTax2,
    Total,
    // An invoice line and header.
    InvoiceLineExtended,
    InvoiceLineTax1,
    InvoiceLineTax2,
    InvoiceSubtotal,
    InvoiceTax1,
    InvoiceTax2,
    InvoiceTotal,
    InvoiceChange,
    InvoicePaymentsRcvd,
    InvoiceBalance,
};

/// True when \p v, at 2 places, fits the digits of \p field.
bool fitsAmountField(AmountField field, const Decimal &v);

/// A computed value that does not fit the field it is stored in; nothing is clipped.
struct AmountOverflow
{
    AmountField field = AmountField::Total;
    Decimal value;

    /// The field's record name, e.g. "WOR:TOTAL".
    QString fieldName() const;
    /// The field as the user sees it on the form, e.g. "Extended".
    QString caption() const;
    /// The largest value the field holds, e.g. 9999999.99 for dec(9,2).
    Decimal largest() const;
    /// A sentence for a message box naming the field, the value and the field's limit.
    QString text() const;
};

/// The outcome of an amount computation: the values, or the first field whose value does not fit.
template <typename T> class AmountResult final
{
public:
    AmountResult(T value) : m_value(std::move(value)) {}
    AmountResult(AmountOverflow overflow) : m_overflow(overflow) {}

    bool isOk() const { return m_value.has_value(); }
    explicit operator bool() const { return isOk(); }
    const T &value() const { return *m_value; }
    const T *operator->() const { return &*m_value; }
    /// Meaningful only when the computation was refused.
    const AmountOverflow &overflow() const { return m_overflow; }

private:
    std::optional<T> m_value;
    AmountOverflow m_overflow;
};

/// The first of \p checks whose value does not fit its field, or nothing when all fit.
std::optional<AmountOverflow>
firstOverflow(std::initializer_list<std::pair<AmountField, Decimal>> checks);

/// The three computed amounts of a line, each already rounded to its field's 2 places.
struct LineAmounts
{
    Decimal total;
    Decimal tax1;
    Decimal tax2;
};

/// A line's extended amount (price x quantity) and its two taxes (price x quantity x rate, or 0
/// when that rate is switched off), each exact and rounded once to 2 places; not yet checked
/// against any field.
LineAmounts exactLineAmounts(const Decimal &price, qint32 quantity, const Decimal &rate1,
                             const Decimal &rate2, bool noTax1, bool noTax2);
