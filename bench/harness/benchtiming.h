#pragma once

// How the benchmarks time their work: a clock, the best of several rounds, the sides of a
// comparison run in alternating rounds, and the figures taken from the rounds' times.

#include <chrono>
#include <functional>
#include <string>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

/// The seconds from \p start to now.
double secondsSince(Clock::time_point start);

/// The seconds that one run of \p work takes.
double secondsOf(const std::function<void()> &work);

/// Runs \p work \p rounds times (at least once), giving the round's number from 0, and gives the
/// seconds of the fastest round: the work itself, with as little of a busy machine as can be had.
double bestOf(int rounds, const std::function<void(int)> &work);

/// Runs every side \p rounds times, the side that goes first turning round each time so that
/// none always finds the caches as another left them; gives each side's seconds of each round.
std::vector<std::vector<double>> timeRounds(int rounds,
                                            const std::vector<std::function<void(int)>> &sides);

/// As timeRounds(), for sides that time their own work and leave their set-up out: each side
/// gives the seconds that count.
std::vector<std::vector<double>>
timeOwnRounds(int rounds, const std::vector<std::function<double(int)>> &sides);

/// As timeRounds(), giving the best (or total) seconds of each side.
std::vector<double> alternateSides(int rounds, bool best,
                                   const std::vector<std::function<void(int)>> &sides);

/// The seconds of the two sides of a comparison: ours (the data layer, the program) and plain.
struct Pair
{
    double layer = 1e300;
    double plain = 1e300;
};

/// The two-sided form of alternateSides(): ours and the plain library.
Pair alternate(int rounds, bool best, const std::function<void(int)> &layer,
               const std::function<void(int)> &plain);

/// The middle value of \p values (the mean of the two middle ones for an even count); 0 when
/// there are none.
double median(std::vector<double> values);

/// The least of \p values; 0 when there are none.
double minimum(const std::vector<double> &values);

/// The median of \p times (one a round) times their number: the total of typical rounds, which
/// a stall of a busy machine in a few rounds does not move.
double typicalTotal(const std::vector<double> &times);

/// \p seconds for \p ops operations as the time of one, in s, ms or us.
std::string perOp(double seconds, double ops);

} // namespace bench
