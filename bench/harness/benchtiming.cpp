/*
 * Times benchmark work with the steady clock. The round-based helpers all reach timeOwnRounds(),
 * which rotates the side that starts each round. timeRounds() wraps untimed work in a clock read,
 * and alternateSides() reduces each side's rounds to their minimum or sum; alternate() and
 * bestOf() are its two-sided and one-sided forms. median(), minimum() and typicalTotal() summarize
 * one side's times, and perOp() formats them.
 */
#include "benchtiming.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace bench {

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

double secondsOf(const std::function<void()> &work)
{
    const auto start = Clock::now();
    work();
    return secondsSince(start);
}

double bestOf(int rounds, const std::function<void(int)> &work)
{
    // max keeps at least one round, so the minimum is a real time and not the 0 of an empty list.
    return alternateSides(std::max(1, rounds), true, {work}).front();
}

std::vector<std::vector<double>> timeOwnRounds(int rounds,
                                               const std::vector<std::function<double(int)>> &sides)
{
    const size_t n = sides.size();
    std::vector<std::vector<double>> out(n);
    for (int round = 0; round < rounds; ++round) {
        for (size_t j = 0; j < n; ++j) {
            // Round r starts with side r mod n, so with three sides round 1 runs sides 1, 2, 0;
            // each time still goes to its own side's list, in round order.
            const size_t side = (size_t(round) + j) % n;
            out[side].push_back(sides[side](round));
        }
    }
    return out;
}

std::vector<std::vector<double>> timeRounds(int rounds,
                                            const std::vector<std::function<void(int)>> &sides)
{
    std::vector<std::function<double(int)>> timed;
    for (const std::function<void(int)> &side : sides)
        timed.push_back([&side](int round) {
            const auto t = Clock::now();
            side(round);
            return secondsSince(t);
        });
    return timeOwnRounds(rounds, timed);
}

std::vector<double> alternateSides(int rounds, bool best,
                                   const std::vector<std::function<void(int)>> &sides)
{
    std::vector<double> out;
    for (const std::vector<double> &t : timeRounds(rounds, sides))
        out.push_back(best ? minimum(t) : std::accumulate(t.begin(), t.end(), 0.0));
    return out;
}

Pair alternate(int rounds, bool best, const std::function<void(int)> &layer,
               const std::function<void(int)> &plain)
{
    const std::vector<double> t = alternateSides(rounds, best, {layer, plain});
    return {t[0], t[1]};
}

double median(std::vector<double> values)
{
    if (values.empty())
        return 0;
    std::sort(values.begin(), values.end());
    const size_t n = values.size();
    // Sorting the copy leaves the caller's order intact; {3,1,2,4} sorts to 1,2,3,4 and gives
    // (2+3)/2 = 2.5.
    return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double minimum(const std::vector<double> &values)
{
    return values.empty() ? 0 : *std::min_element(values.begin(), values.end());
}

double typicalTotal(const std::vector<double> &times)
{
    // Rounds of 1, 1 and 9 give a median of 1, times 3 = 3, where their sum would be 11.
    return median(times) * double(times.size());
}

std::string perOp(double seconds, double ops)
{
    char buf[32];
    const double v = seconds / ops;
    // 0.0025 s per operation shows as 2.500 ms, and 4e-6 s as 4.0 us.
    if (v >= 1)
        std::snprintf(buf, sizeof buf, "%.3f s", v);
    else if (v >= 1e-3)
        std::snprintf(buf, sizeof buf, "%.3f ms", v * 1e3);
    else
        std::snprintf(buf, sizeof buf, "%.1f us", v * 1e6);
    return buf;
}

} // namespace bench
