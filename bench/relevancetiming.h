#pragma once

// Timing a list's relevance order as its window runs it, for the list benchmarks.

#include "browselist.h"
#include "listmodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>

namespace bench {

/// What a relevance run through the list component took.
struct RelevanceRun
{
    double seconds = 0;     ///< from applying the order to its first rows shown
    double longestWait = 0; ///< the longest the list's window waited for a turn meanwhile
    qint64 firstRow = 0;    ///< the first row field (a number) of the best row
};

/// Applies sort order \p order (a relevance order) to \p list and runs events until its first
/// rows are shown.
inline RelevanceRun timeRelevance(BrowseList &list, int order)
{
    RelevanceRun run;
    QElapsedTimer clock, gap;
    bool ready = false;
    const QMetaObject::Connection done =
        QObject::connect(&list, &BrowseList::relevanceReady, [&] { ready = true; });
    // A timer that fires whenever the window gets a turn measures how long it waited.
    QTimer probe;
    probe.setInterval(0);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        run.longestWait = std::max(run.longestWait, gap.nsecsElapsed() / 1e9);
        gap.restart();
    });
    clock.start();
    gap.start();
    probe.start();
    list.applySortOrder(order, true);
    while (!ready)
        QCoreApplication::processEvents(QEventLoop::AllEvents);
    run.seconds = clock.nsecsElapsed() / 1e9;
    probe.stop();
    QObject::disconnect(done);
    run.firstRow = std::get<qint64>(list.model()->row(0).values[0]);
    return run;
}

} // namespace bench
