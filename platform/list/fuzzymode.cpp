/*
 * Keeps one fuzzy-search flag per list kind in a process-wide hash guarded by one mutex. choose()
 * turns the search and clear buttons into the sort order a list refreshes with. It writes the flag
 * through setOn() before reading it through isOn(), and each call takes the lock on its own.
 */
#include "fuzzymode.h"

#include <QHash>
#include <QMutex>

namespace {

QMutex &flagsLock()
{
    static QMutex lock;
    return lock;
}

QHash<QString, bool> &flags()
{
    static QHash<QString, bool> byKind;
    return byKind;
}

} // namespace

bool FuzzyMode::isOn(const QString &kind)
{
    QMutexLocker guard(&flagsLock());
    return flags().value(kind, false);
}

void FuzzyMode::setOn(const QString &kind, bool on)
{
    QMutexLocker guard(&flagsLock());
    flags().insert(kind, on);
}

int FuzzyMode::choose(const QString &kind, Event event, QString &query, int current, int fuzzyOrder,
                      int tabOrder)
{
    // A Search with a blank query changes no flag and falls through like a Refresh.
    if (event == Event::Search && !query.trimmed().isEmpty()) {
        setOn(kind, true);
        return fuzzyOrder;
    }
    if (event == Event::Clear) {
        setOn(kind, false);
        query.clear();
    }
    if (isOn(kind))
        return current > 0 ? current : fuzzyOrder;
    return tabOrder;
}
