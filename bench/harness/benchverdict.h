#pragma once

// How every benchmark reports a measure: a line for the reader, with PASS or FAIL against its
// goal, and a line for programs, so that runs can be compared:
//
//     BENCH {"bench":"bench_list","name":"a. open + first page","ours":2.1e-05,"plain":1.9e-05,
//            "ratio":1.105,"goal":2,"judge":"ratio","unit":"s","ops":1200,"met":true}
//
// one JSON object on one line after "BENCH " (`grep '^BENCH ' | cut -c7-`). "ours" and "plain"
// are the figures of one operation, "ratio" is ours / plain; "judge" says what the goal limits:
// "ratio" (ours / plain at most goal), "above" (ours - plain at most goal, for memory) or "most"
// (ours at most goal, where nothing plain compares); a measure without a goal has "goal":null
// and "met":null, one without a plain side "plain":0 and "ratio":null.

#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace bench {

/// What a measure's goal limits.
enum class Judge
{
    Ratio, ///< ours / plain
    Above, ///< ours - plain
    Most,  ///< ours alone (plain is 0: nothing to compare with, e.g. a longest wait)
};

/// One measure of a benchmark: the program's side (ours) against the plain side doing the same
/// work, or the large case against the small one.
struct Measure
{
    std::string name;
    double ours = 0;  ///< all operations of our side, in unit
    double plain = 0; ///< all operations of the plain side, in unit
    double ops = 1;   ///< operations each side ran: the lines show the figures of one
    std::optional<double> goal = {}; ///< the most judge's figure may be; none: not judged
    Judge judge = Judge::Ratio;
    std::string unit = "s"; ///< "s" (shown as s, ms or us) or another unit shown as it is
    /// Further figures of the same work (e.g. another store's time), in unit, all operations.
    std::vector<std::pair<std::string, double>> more = {};

    double ratio() const { return ours / plain; }
    /// Whether the goal is met; true when there is none.
    bool met() const;
};

/// Prints \p m for the reader (name, ours and plain of one operation, ratio, goal, PASS or
/// FAIL) and then its machine line; returns met().
bool verdict(const Measure &m);

/// Prints only the machine line of \p m, for a benchmark that shows its figures its own way.
void record(const Measure &m);

/// \p m's ours, plain or another figure of one operation as the reader's line shows it.
std::string shown(const Measure &m, double amount);

} // namespace bench
