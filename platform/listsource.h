#pragma once

// The records a list shows, seen from the list component: rows of a record view in a chosen
// order, read a page at a time from a position, never all at once. The data layer implements
// it over a primary file and the files joined to it; tests implement it in memory.

#include "decimal.h"
#include "shownvalue.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <variant>
#include <vector>

/// The value of one row field: nothing (a blank joined field), a whole number (also day
/// numbers and times), a real, an exact decimal or text.
using ListValue = ShownValue;

/// Where a row stands in the current order: the values of the order's components and the
/// row's storage position, which together name exactly one place, so reading can go on
/// after (or before) it even when other stations add or remove rows meanwhile.
struct ListPosition
{
    QList<ListValue> keyValues;
    qint64 rowId = 0;

    bool isNull() const { return rowId == 0; }
    friend bool operator==(const ListPosition &, const ListPosition &) = default;
};

struct ListRow
{
    /// One value per row field, in the view's field order.
    std::vector<ListValue> values;
    ListPosition position;
};

/// An order of the rows: a declared key of the primary file, storage order, or (for the
/// column-header sort) row fields in turn, each ascending or descending.
struct ListOrder
{
    enum class Kind
    {
        Storage,
        Key,
        Fields
    };
    struct Term
    {
        int field = 0; ///< row field index
        bool descending = false;
        friend bool operator==(const Term &, const Term &) = default;
    };

    Kind kind = Kind::Storage;
    int key = -1;      ///< Key: the key's number in the primary file's declaration
    QList<Term> terms; ///< Fields: the terms, first one most significant

    static ListOrder storage() { return {}; }
    static ListOrder byKey(int key) { return {Kind::Key, key, {}}; }
    static ListOrder byFields(QList<Term> terms) { return {Kind::Fields, -1, std::move(terms)}; }
    friend bool operator==(const ListOrder &, const ListOrder &) = default;
};

/// A page read: the rows and whether the order ends after the last of them.
struct ListPage
{
    std::vector<ListRow> rows;
    bool atEnd = false;
};

class ListSource
{
public:
    virtual ~ListSource() = default;

    /// The row fields, by their record names (`EMP:LNAME`), in the view's order.
    virtual QStringList fieldNames() const = 0;

    /// Sets the order the following reads use; the position of a row in another order is
    /// no use in this one. An order the source cannot follow (canOrderBy() false) is taken as
    /// near as it can, and order() tells which.
    virtual void setOrder(const ListOrder &order) = 0;
    /// Whether the source can read its rows in \p order (a column-header sort may offer only
    /// the columns for which it can).
    virtual bool canOrderBy(const ListOrder &order) const
    {
        Q_UNUSED(order);
        return true;
    }
    virtual ListOrder order() const = 0;

    /// Reads up to \p rows rows forward (or backward) from \p from: after (before) it, or at
    /// it too when \p inclusive; a null position starts at the first (last) row. Backward
    /// pages come nearest first. Returns false after a read error the source has shown.
    virtual bool read(const ListPosition &from, bool forward, bool inclusive, int rows,
                      ListPage &page) = 0;

    /// The position of the first row at or after the value \p typed of the current order's
    /// first component (letters compared without regard to case; a number read from the
    /// text); the last row's position, inclusive, when no row is after it; null when empty.
    virtual ListPosition locate(const QString &typed) = 0;

    /// Visits every row of the view in the current order, for a scan that must see them all
    /// (the relevance order of a fuzzy search); \p visit returns false to stop. Returns false
    /// after a read error the source has shown.
    virtual bool scan(const std::function<bool(const ListRow &row)> &visit) = 0;

    /// A number that moves when another station changed the records the source lists, read
    /// cheaply (no rows), so that an open list can show their changes; -1 when unknown.
    virtual qint64 changeCounter() { return -1; }
    /// How many rows the view holds, for a progress bar; -1 when unknown.
    virtual qint64 countHint() { return -1; }
    /// Reads the rows at \p at, in that order, leaving out rows that are gone; for an order
    /// the list keeps itself (the relevance order). Returns false after a shown read error.
    virtual bool readAt(const QList<ListPosition> &at, std::vector<ListRow> &rows) = 0;

    /// The text a fuzzy search scores a row by: its fields in their plain stored form joined
    /// by single spaces (numbers as plain digits, dates as day numbers).
    virtual QString searchText(const ListRow &row) const = 0;

    /// The row standing in the file's buffer (after the form saved or a picker chose), for
    /// highlighting it; null when the buffer holds no stored record.
    virtual ListPosition currentPosition() = 0;
    /// Prepares a new record in the file's buffer for an insert form (cleared, insert
    /// defaults, number reserved); false (message shown) when it cannot.
    virtual bool prime() = 0;
    /// Reads the row at \p at into the file's buffer, as a form or a caller of a select list
    /// expects; false (message shown) when it is gone.
    virtual bool load(const ListPosition &at) = 0;
    /// Deletes the row at \p at with the referential rules; false (message shown) when refused
    /// or failed.
    virtual bool remove(const ListPosition &at) = 0;
};
