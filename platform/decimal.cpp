#include "decimal.h"

#include <QLocale>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <limits>

namespace {

using Wide = __int128;

constexpr qint64 pow10(int n)
{
    qint64 r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

Wide wpow10(int n)
{
    Wide r = 1;
    for (int i = 0; i < n; ++i)
        r *= 10;
    return r;
}

// Divides by 10^n, halves away from zero.
Wide divRound(Wide v, int n)
{
    if (n <= 0)
        return v;
    const Wide d = wpow10(n);
    Wide q = v / d;
    Wide r = v % d;
    if (r < 0)
        r = -r;
    if (r * 2 >= d)
        q += (v < 0) ? -1 : 1;
    return q;
}

bool fitsInt64(Wide v)
{
    return v >= std::numeric_limits<qint64>::min() && v <= std::numeric_limits<qint64>::max();
}

// The stand-in for a value beyond 64 bits: the extreme of its sign. It has 19 digits, so no
// field accepts it, where a wrapped value could look like a small amount. Both signs use the
// same magnitude so that negating it keeps it extreme.
qint64 saturated(bool negative)
{
    constexpr qint64 top = std::numeric_limits<qint64>::max();
    return negative ? -top : top;
}

// Brings a wide value at a scale into a Decimal, rounding off as few places as make it fit 64
// bits. The places come off in one rounding: 1.49 cut by two places in two steps would become
// 1.5 and then 2.
Decimal narrow(Wide v, int scale)
{
    for (int drop = std::max(0, scale - Decimal::MaxScale); drop <= std::max(0, scale); ++drop) {
        const Wide r = divRound(v, drop);
        if (fitsInt64(r))
            return Decimal(static_cast<qint64>(r), scale - drop);
    }
    return Decimal(saturated(v < 0), 0);
}

} // namespace

std::optional<Decimal> Decimal::parse(QStringView text)
{
    text = text.trimmed();
    if (text.isEmpty())
        return std::nullopt;
    bool negative = false;
    qsizetype i = 0;
    if (text[0] == u'-' || text[0] == u'+') {
        negative = text[0] == u'-';
        ++i;
    }
    Wide units = 0;
    int scale = 0;
    int digits = 0;
    bool point = false;
    // Thousands commas stand before groups of exactly three digits, so that "12,50" typed for
    // 12.50 is refused instead of being read as 1250.
    int groupDigits = 0;
    bool grouped = false;
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.' && !point) {
            if (grouped && groupDigits != 3)
                return std::nullopt;
            point = true;
        } else if (c == u',' && !point) {
            if (groupDigits == 0 || groupDigits > 3 || (grouped && groupDigits != 3))
                return std::nullopt;
            grouped = true;
            groupDigits = 0;
        } else if (c.isDigit() && c.unicode() < 128) {
            units = units * 10 + (c.unicode() - u'0');
            if (units != 0 || point)
                ++digits;
            if (point)
                ++scale;
            else
                ++groupDigits;
            if (digits > 18)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (!point && grouped && groupDigits != 3)
        return std::nullopt;
    if (digits == 0 && units == 0 && !text.contains(u'0'))
        return std::nullopt;
    return Decimal(static_cast<qint64>(negative ? -units : units), scale);
}

Decimal Decimal::fromDouble(double value, int places)
{
    if (std::isnan(value) || value == 0.0)
        return Decimal(0, std::max(0, places));
    if (std::isinf(value))
        return Decimal(saturated(value < 0), 0);
    // 15 significant digits: the precision a double holds for certain.
    char buf[64];
    std::snprintf(buf, sizeof buf, "%.14e", value);
    Wide mantissa = 0;
    const char *p = buf;
    const bool negative = *p == '-';
    if (negative)
        ++p;
    for (; *p && *p != 'e'; ++p)
        if (*p >= '0' && *p <= '9')
            mantissa = mantissa * 10 + (*p - '0');
    const int exponent = *p == 'e' ? std::atoi(p + 1) : 0;
    // From 10^19 on no value fits 64 bits at any scale.
    if (exponent > 18)
        return Decimal(saturated(negative), 0);
    int scale = 14 - exponent;
    if (scale < 0) {
        mantissa *= wpow10(-scale);
        scale = 0;
    }
    if (negative)
        mantissa = -mantissa;
    if (scale > places) {
        // The mantissa has 15 digits: cutting more than 16 places always leaves 0, and 10^n
        // beyond 38 would not fit the wide type.
        const int cut = scale - places;
        mantissa = cut > 16 ? 0 : divRound(mantissa, cut);
        scale = places;
    }
    return narrow(mantissa, scale);
}

Decimal Decimal::rounded(int places) const
{
    if (places >= m_scale)
        return *this;
    return Decimal(static_cast<qint64>(divRound(m_units, m_scale - places)), places);
}

Decimal Decimal::rescaled(int scale) const
{
    if (scale <= m_scale)
        return *this;
    // Beyond 64 bits the units saturate rather than move to a smaller scale, so that unitsAt()
    // never answers in units of another scale than the one asked for.
    const Wide u = Wide(m_units) * wpow10(scale - m_scale);
    return Decimal(fitsInt64(u) ? static_cast<qint64>(u) : saturated(u < 0), scale);
}

bool Decimal::fits(int digits, int places) const
{
    const Decimal r = rounded(places);
    Wide u = Wide(r.m_units) * wpow10(std::max(0, places - r.m_scale));
    if (u < 0)
        u = -u;
    return u < wpow10(digits);
}

double Decimal::toDouble() const
{
    return static_cast<double>(m_units) / static_cast<double>(pow10(m_scale));
}

QString Decimal::toString(int places) const
{
    const Decimal v = places < 0 ? *this : rounded(places);
    const int scale = places < 0 ? m_scale : places;
    Wide u = Wide(v.m_units) * wpow10(std::max(0, scale - v.m_scale));
    const bool negative = u < 0;
    if (negative)
        u = -u;
    QString digits;
    do {
        digits.prepend(QChar(u'0' + int(u % 10)));
        u /= 10;
    } while (u > 0);
    while (digits.size() <= scale)
        digits.prepend(u'0');
    if (scale > 0)
        digits.insert(digits.size() - scale, u'.');
    if (negative)
        digits.prepend(u'-');
    return digits;
}

Decimal operator+(const Decimal &a, const Decimal &b)
{
    const int s = std::max(a.m_scale, b.m_scale);
    return narrow(Wide(a.m_units) * wpow10(s - a.m_scale) + Wide(b.m_units) * wpow10(s - b.m_scale),
                  s);
}

Decimal operator-(const Decimal &a, const Decimal &b)
{
    return a + (-b);
}

Decimal operator*(const Decimal &a, const Decimal &b)
{
    return narrow(Wide(a.m_units) * Wide(b.m_units), a.m_scale + b.m_scale);
}

int Decimal::compare(const Decimal &a, const Decimal &b)
{
    const int s = std::max(a.m_scale, b.m_scale);
    const Wide x = Wide(a.m_units) * wpow10(s - a.m_scale);
    const Wide y = Wide(b.m_units) * wpow10(s - b.m_scale);
    return x < y ? -1 : (x > y ? 1 : 0);
}
