#pragma once

#include <QIcon>
#include <QString>
#include <Qt>

#include "listsource.h"

#include <functional>
#include <vector>

/// One column of a list: its heading, the row field it shows, its width in dialog units, the
/// display picture of the field and how text sits in the cell and in the heading.
struct ListColumn
{
    enum class Align
    {
        Left,  ///< left, \c indent dialog units from the left edge
        Right, ///< right, \c indent dialog units from the right edge
        Center,
        Decimal, ///< right, with the decimal point \c indent dialog units from the right edge
    };

    QString heading;
    int field = 0;   ///< row field index in the source's field order
    int width = 40;  ///< dialog units
    QString picture; ///< display picture (`s20`, `n$-10.2`, `d2`); empty shows the plain value
    Align align = Align::Left;
    int indent = 0; ///< dialog units
    Align headingAlign = Align::Left;
    int headingIndent = 0;
    QString group; ///< heading over this and the neighbouring columns of the same group
    bool rightBorder = true;
    bool resizable = true;
    /// A value worked out from the row's fields (a line's two taxes added up) instead of the
    /// row field \c field; such a column does not order the rows.
    std::function<ListValue(const std::vector<ListValue> &row)> compute;
    /// The icon shown before the cell's text, worked out from the row's fields (a check mark
    /// for a row with something filled in); a null icon shows none.
    std::function<QIcon(const std::vector<ListValue> &row)> icon;

    /// A column with the given heading, field, width and picture and the other settings at
    /// their defaults.
    static ListColumn make(QString heading, int field, int width, QString picture = {})
    {
        ListColumn c;
        c.heading = std::move(heading);
        c.field = field;
        c.width = width;
        c.picture = std::move(picture);
        return c;
    }
};
