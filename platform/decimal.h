#pragma once

#include <QString>
#include <QStringView>

#include <compare>
#include <optional>

/// An exact decimal number: an integer count of units of 10^-scale.
/// Every amount and rate of the system is computed with it; no double is involved unless a
/// caller converts one explicitly with fromDouble().
class Decimal final
{
public:
    static constexpr int MaxScale = 18;

    constexpr Decimal() = default;
    constexpr Decimal(qint64 units, int scale) : m_units(units), m_scale(scale) {}
    static constexpr Decimal fromInt(qint64 v) { return Decimal(v, 0); }

    /// Parses "-123.45", "+7", ".5", with optional surrounding spaces and thousands commas.
    /// Returns nothing for any other text or for a value that does not fit 18 digits.
    static std::optional<Decimal> parse(QStringView text);

    /// Converts a double by way of its 15 significant digits, so that 2.675 stays 2.675 and
    /// is then rounded to \p places by the system's rounding rule. NaN gives 0; a value beyond
    /// 64-bit units (infinity included) gives the extreme of its sign, which fits no field.
    static Decimal fromDouble(double value, int places);

    qint64 units() const { return m_units; }
    int scale() const { return m_scale; }
    bool isZero() const { return m_units == 0; }
    bool isNegative() const { return m_units < 0; }

    /// Rounds to \p places, halves away from zero: the one rounding rule of the system.
    Decimal rounded(int places) const;
    /// The units of this value at \p places after rounding (for example 12.345 at 2 is 1235).
    qint64 unitsAt(int places) const { return rounded(places).rescaled(places).m_units; }
    /// True when the value, rounded to \p places, has at most \p digits digits in all.
    bool fits(int digits, int places) const;

    double toDouble() const;
    /// Plain text with exactly \p places decimals ("-1234.50"); -1 keeps the value's own scale.
    QString toString(int places = -1) const;

    Decimal operator-() const { return Decimal(-m_units, m_scale); }
    friend Decimal operator+(const Decimal &a, const Decimal &b);
    friend Decimal operator-(const Decimal &a, const Decimal &b);
    /// Exact product; when it needs more than 18 places or 64 bits the excess places are rounded
    /// off (once). Sums and products beyond 64 bits give the extreme of their sign.
    friend Decimal operator*(const Decimal &a, const Decimal &b);
    Decimal &operator+=(const Decimal &o) { return *this = *this + o; }
    Decimal &operator-=(const Decimal &o) { return *this = *this - o; }
    friend bool operator==(const Decimal &a, const Decimal &b) { return compare(a, b) == 0; }
    friend std::strong_ordering operator<=>(const Decimal &a, const Decimal &b)
    {
        return compare(a, b) <=> 0;
    }

private:
    static int compare(const Decimal &a, const Decimal &b);
    /// Same value at a larger or equal scale (no rounding involved); saturates beyond 64 bits.
    Decimal rescaled(int scale) const;

    qint64 m_units = 0;
    int m_scale = 0;
};
