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

// Brings a wide value at a scale into a Decimal, rounding off places until it fits 64 bits.
Decimal narrow(Wide v, int scale)
{
    while (scale > Decimal::MaxScale || (!fitsInt64(v) && scale > 0)) {
        v = divRound(v, 1);
        --scale;
    }
    Q_ASSERT(fitsInt64(v));
    return Decimal(static_cast<qint64>(v), scale);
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
    for (; i < text.size(); ++i) {
        const QChar c = text[i];
        if (c == u'.' && !point) {
            point = true;
        } else if (c == u',' && !point) {
            continue;
        } else if (c.isDigit() && c.unicode() < 128) {
            units = units * 10 + (c.unicode() - u'0');
            if (units != 0 || point)
                ++digits;
            if (point)
                ++scale;
            if (digits > 18)
                return std::nullopt;
        } else {
            return std::nullopt;
        }
    }
    if (digits == 0 && units == 0 && !text.contains(u'0'))
        return std::nullopt;
    return Decimal(static_cast<qint64>(negative ? -units : units), scale);
}

Decimal Decimal::fromDouble(double value, int places)
{
    if (!std::isfinite(value) || value == 0.0)
        return Decimal(0, std::max(0, places));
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
    int scale = 14 - exponent;
    if (scale < 0) {
        if (-scale > 20)
            return Decimal();
        mantissa *= wpow10(-scale);
        scale = 0;
    }
    if (negative)
        mantissa = -mantissa;
    if (scale > places) {
        mantissa = divRound(mantissa, scale - places);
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
    return narrow(Wide(m_units) * wpow10(scale - m_scale), scale);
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
