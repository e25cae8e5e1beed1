#pragma once

#include <QFont>
#include <QPoint>
#include <QSize>

/// Converts between pixels and the window system's dialog units, the unit in which window
/// placements are stored.
///
/// The rule: one horizontal dialog unit is a quarter of the dialog font's average character
/// width, one vertical unit an eighth of its character height, so
///     horizontal units = px * 4 / averageWidth,  vertical units = px * 8 / height,
///     px = units * averageWidth / 4,             px = units * height / 8,
/// each rounded to the nearest whole number (halves away from zero). The average width is
/// that of the 52 letters "A".."Z", "a".."z" rounded to whole pixels, the height is the font's
/// line height; both are at least 1.
class DialogUnits final
{
public:
    /// Uses the given base sizes in pixels (each at least 1).
    DialogUnits(int averageCharWidth, int charHeight);
    /// Uses the base sizes of \p font.
    static DialogUnits forFont(const QFont &font);
    /// Uses the base sizes of the application's font, the font of dialogs.
    static DialogUnits application();

    int averageCharWidth() const { return m_width; }
    int charHeight() const { return m_height; }

    /// Horizontal pixels to dialog units.
    int toUnitsX(int px) const;
    /// Vertical pixels to dialog units.
    int toUnitsY(int px) const;
    /// Horizontal dialog units to pixels.
    int toPixelsX(int units) const;
    /// Vertical dialog units to pixels.
    int toPixelsY(int units) const;

    QPoint toUnits(QPoint px) const { return {toUnitsX(px.x()), toUnitsY(px.y())}; }
    QSize toUnits(QSize px) const { return {toUnitsX(px.width()), toUnitsY(px.height())}; }
    QPoint toPixels(QPoint units) const { return {toPixelsX(units.x()), toPixelsY(units.y())}; }
    QSize toPixels(QSize units) const
    {
        return {toPixelsX(units.width()), toPixelsY(units.height())};
    }

private:
    int m_width;
    int m_height;
};
