#pragma once

#include <QString>

/// The fuzzy-search mode flag of each list kind ("BrowseWorkOrder"), shared by every open list
/// of that kind on every thread and kept while the program runs, and the rule by which such a
/// list chooses its sort order whenever it is about to be refreshed.
class FuzzyMode final
{
public:
    /// What made the list choose its order.
    enum class Event
    {
        Refresh, ///< anything but the two search buttons (a tab change, a form's return)
        Search,  ///< "&Search" was pressed
        Clear,   ///< "&Clear" was pressed
    };

    static bool isOn(const QString &kind);
    static void setOn(const QString &kind, bool on);

    /// The number of the sort order to apply: "&Search" with a non-blank \p query turns the
    /// flag on and chooses \p fuzzyOrder; "&Clear" turns it off and blanks \p query; while the
    /// flag is on the \p current order stays (\p fuzzyOrder when nothing was applied yet, 0);
    /// otherwise \p tabOrder, the order of the selected tab.
    static int choose(const QString &kind, Event event, QString &query, int current, int fuzzyOrder,
                      int tabOrder);
};
