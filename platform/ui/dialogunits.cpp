/*
 * Converts between pixels and dialog units by the rule in the header: forFont measures a font once
 * and keeps its average width and height, and every conversion goes through scaled, which rounds
 * in whole numbers.
 */
#include "dialogunits.h"

#include <QFontMetrics>
#include <QGuiApplication>

#include <cstdlib>

namespace {

// n * mul / div rounded to nearest, halves away from zero, without floating point.
int scaled(int n, int mul, int div)
{
    const long long num = static_cast<long long>(n) * mul;
    // Doubling the magnitude and adding the divisor rounds halves up before the sign goes back:
    // n=5, mul=4, div=8 gives num 20 and (40+8)/16 = 3, so 2.5 units become 3 and -2.5 become -3.
    const long long q = (std::llabs(num) * 2 + div) / (2LL * div);
    return static_cast<int>(num < 0 ? -q : q);
}

} // namespace

DialogUnits::DialogUnits(int averageCharWidth, int charHeight)
    : m_width(qMax(1, averageCharWidth))
    , m_height(qMax(1, charHeight))
{
}

DialogUnits DialogUnits::forFont(const QFont &font)
{
    const QFontMetrics fm(font);
    const int letters = fm.horizontalAdvance(
        QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
    // The width of the 52 letters divided by 52, rounded half up: 338 pixels give (13+1)/2 = 7,
    // where 338/52 is 6.5.
    return DialogUnits((letters / 26 + 1) / 2, fm.height());
}

DialogUnits DialogUnits::application()
{
    return forFont(QGuiApplication::font());
}

int DialogUnits::toUnitsX(int px) const
{
    return scaled(px, 4, m_width);
}

int DialogUnits::toUnitsY(int px) const
{
    return scaled(px, 8, m_height);
}

int DialogUnits::toPixelsX(int units) const
{
    return scaled(units, m_width, 4);
}

int DialogUnits::toPixelsY(int units) const
{
    return scaled(units, m_height, 8);
}
