#pragma once

#include <QList>
#include <QString>

/// A column layout of a list: its columns in the order shown, each with its width in dialog
/// units and whether it is hidden.
struct ListLayout
{
    struct Column
    {
        int column = 0; ///< the column's number in the list's declaration
        int width = 0;  ///< dialog units
        bool hidden = false;
        friend bool operator==(const Column &, const Column &) = default;
    };
    QList<Column> columns;

    /// "column:width:hidden" per column, comma-separated.
    QString toText() const;
    /// Reads toText()'s form; entries that are not three whole numbers are skipped.
    static ListLayout fromText(QStringView text);
    friend bool operator==(const ListLayout &, const ListLayout &) = default;
};
