#pragma once

#include "listsource.h"

class QLineEdit;

/// A sort order a list window declares: the order of the rows and the locator that finds a
/// row by the first component of that order, or the relevance order of a fuzzy search.
struct ListSortOrder
{
    enum class Locator
    {
        None,
        Step,        ///< each character typed in the list finds the row at or after it alone
        Entry,       ///< the entry's value, once accepted, finds the row at or after it
        Incremental, ///< each character typed adds to a search text that finds the row at once
    };

    ListOrder order;
    Locator locator = Locator::None;
    /// The window's entry of an entry or incremental locator; the list shows one of its own
    /// when none is given.
    QLineEdit *entry = nullptr;
    /// The rows by the likeness of their search text to the list's query, best first.
    bool relevance = false;
    /// False: the list shows no entry of its own for this order's locator; an incremental
    /// locator then keeps its search text unseen.
    bool entryShown = true;
};
