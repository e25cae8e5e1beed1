#pragma once

#include "decimal.h"

#include <QVariant>

/// A running sum and count of values. Decimal values add up exactly; whole numbers stay whole
/// numbers until a Decimal joins them; a double anywhere makes the sum a double. Text that
/// reads as a number ("12", "3.50") counts as a Decimal; blank and other values add nothing.
class ReportTotal final
{
public:
    void add(const QVariant &value);
    /// Counts one record without adding to the sum.
    void count() { ++m_count; }
    void reset() { *this = ReportTotal(); }

    /// The sum so far: a Decimal, a qint64 (also when nothing was added) or a double.
    QVariant sum() const;
    qint64 records() const { return m_count; }

private:
    enum class Mode : quint8
    {
        Integer,
        Decimal,
        Double
    };

    Mode m_mode = Mode::Integer;
    qint64 m_integer = 0;
    ::Decimal m_decimal;
    double m_double = 0;
    qint64 m_count = 0;
};
