/*
 * Accumulates values in one of three modes, promoting integer to Decimal to double as wider types
 * arrive; every call counts a record.
 */
#include "reporttotal.h"

void ReportTotal::add(const QVariant &value)
{
    ++m_count;
    // Invalid and null values are counted but add nothing.
    if (!value.isValid() || value.isNull())
        return;
    const int type = value.typeId();
    if (value.metaType() == QMetaType::fromType<::Decimal>()
        || type == QMetaType::QString) {
        std::optional<::Decimal> d;
        if (type == QMetaType::QString) {
            d = ::Decimal::parse(value.toString());
            // Text that does not parse as a Decimal is counted and skipped.
            if (!d)
                return;
        } else {
            d = value.value<::Decimal>();
        }
        switch (m_mode) {
        case Mode::Integer:
            // The integer sum so far carries over: 7 followed by Decimal 2.5 gives Decimal 9.5.
            m_decimal = ::Decimal::fromInt(m_integer) + *d;
            m_mode = Mode::Decimal;
            break;
        case Mode::Decimal:
            m_decimal += *d;
            break;
        case Mode::Double:
            // Once in double mode, Decimals are added as doubles and lose exactness.
            m_double += d->toDouble();
            break;
        }
        return;
    }
    switch (type) {
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Short:
    case QMetaType::UShort:
    case QMetaType::Char:
    case QMetaType::SChar:
    case QMetaType::UChar:
    case QMetaType::Long:
    case QMetaType::ULong:
        switch (m_mode) {
        case Mode::Integer:
            m_integer += value.toLongLong();
            break;
        case Mode::Decimal:
            m_decimal += ::Decimal::fromInt(value.toLongLong());
            break;
        case Mode::Double:
            m_double += value.toDouble();
            break;
        }
        return;
    case QMetaType::Double:
    case QMetaType::Float:
        // The earlier sum is converted once, and from then on the mode stays double.
        if (m_mode == Mode::Integer)
            m_double = double(m_integer);
        else if (m_mode == Mode::Decimal)
            m_double = m_decimal.toDouble();
        m_mode = Mode::Double;
        m_double += value.toDouble();
        return;
    default:
        // Other types, such as dates or booleans, are only counted.
        return;
    }
}

QVariant ReportTotal::sum() const
{
    switch (m_mode) {
    case Mode::Integer:
        return QVariant::fromValue(m_integer);
    case Mode::Decimal:
        return QVariant::fromValue(m_decimal);
    case Mode::Double:
        return m_double;
    }
    return {};
}
