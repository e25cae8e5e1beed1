#pragma once

// The relevance order of a fuzzy search timed two ways, for the list benchmarks: through the
// list component as a window runs it (with the longest time the window waits between two
// events), and as a plain scan of the same rows scored and sorted alike.

#include "browselist.h"
#include "fuzzyquery.h"
#include "listmodel.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTimer>

#include <algorithm>
#include <functional>
#include <vector>

namespace bench {

struct RelevanceRun
{
    double seconds = 0;
    double longestWait = 0; ///< seconds the list's window waited at most between two events
    qint64 firstRow = 0;    ///< row field 0 of the best row
};

/// Applies relevance order \p order of \p list and runs the event loop until it is shown.
inline RelevanceRun timeListRelevance(BrowseList &list, int order)
{
    RelevanceRun run;
    QElapsedTimer clock, gap;
    bool ready = false;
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
    run.firstRow = std::get<qint64>(list.model()->row(0).values[0]);
    return run;
}

/// Scores every row that \p slice hands over (a slice of rows after a row id, calling its
/// visitor with each row's number, row id and search text; none when done) against \p query
/// and sorts them best first, as the relevance order does.
inline RelevanceRun timePlainRelevance(
    const QString &query,
    const std::function<void(qint64 after,
                             const std::function<void(qint64 no, qint64 rid, const QString &)> &)>
        &slice)
{
    RelevanceRun run;
    const FuzzyQuery scoring(query);
    QElapsedTimer clock;
    clock.start();
    struct Scored
    {
        int score;
        qint64 no;
    };
    std::vector<Scored> scored;
    qint64 lastRid = 0;
    for (;;) {
        qint64 rid = lastRid;
        slice(lastRid, [&](qint64 no, qint64 rowId, const QString &text) {
            scored.push_back({scoring.score(text), no});
            rid = rowId;
        });
        if (rid == lastRid)
            break;
        lastRid = rid;
    }
    std::stable_sort(scored.begin(), scored.end(),
                     [](const Scored &a, const Scored &b) { return a.score > b.score; });
    run.seconds = clock.nsecsElapsed() / 1e9;
    run.firstRow = scored.empty() ? 0 : scored.front().no;
    return run;
}

} // namespace bench
