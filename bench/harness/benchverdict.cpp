/*
 * Reports a benchmark Measure twice. verdict() prints a padded line for the reader with the goal's
 * outcome, and record() then writes the same figures as one JSON object after "BENCH " on standard
 * output. Measure::met() decides PASS or FAIL according to the judge, and both lines divide the
 * totals by ops to give per-operation figures. jsonText() and jsonNumber() build the JSON by hand,
 * escaping strings and turning non-finite numbers into null.
 */
#include "benchverdict.h"

#include "benchoptions.h"
#include "benchtiming.h"

#include <cmath>
#include <cstdio>

namespace bench {

namespace {

std::string jsonText(const std::string &s)
{
    std::string out = "\"";
    for (const char c : s) {
        if (c == '"' || c == '\\') {
            out += '\\';
            out += c;
        } else if (static_cast<unsigned char>(c) < 0x20) {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\u%04x", unsigned(c));
            out += buf;
        } else {
            out += c;
        }
    }
    return out + '"';
}

std::string jsonNumber(double v)
{
    if (!std::isfinite(v))
        return "null";
    char buf[32];
    std::snprintf(buf, sizeof buf, "%.6g", v);
    return buf;
}

const char *judgeName(Judge j)
{
    switch (j) {
    case Judge::Ratio:
        // The text is returned already quoted, for insertion as it is.
        return "\"ratio\"";
    case Judge::Above:
        return "\"above\"";
    case Judge::Most:
        break;
    }
    // The return after the switch also covers any value outside the enumerators.
    return "\"most\"";
}

} // namespace

bool Measure::met() const
{
    if (!goal)
        return true;
    switch (judge) {
    case Judge::Ratio:
        // Ours 2.1 against plain 1.9 gives 1.105, which meets a goal of 2.
        return ratio() <= *goal;
    case Judge::Above:
        // Ours 120 against plain 100 exceeds it by 20, which meets a goal of 25.
        return ours - plain <= *goal;
    case Judge::Most:
        break;
    }
    return ours <= *goal;
}

std::string shown(const Measure &m, double amount)
{
    // Seconds are scaled by perOp(); other units are divided by ops and shown with one decimal.
    if (m.unit == "s")
        return perOp(amount, m.ops);
    char buf[48];
    std::snprintf(buf, sizeof buf, "%.1f %s", amount / m.ops, m.unit.c_str());
    return buf;
}

bool verdict(const Measure &m)
{
    std::string goal;
    if (m.goal) {
        char buf[64];
        const char *outcome = m.met() ? "PASS" : "FAIL";
        if (m.judge == Judge::Ratio)
            std::snprintf(buf, sizeof buf, "(goal %gx) %s", *m.goal, outcome);
        else if (m.judge == Judge::Above)
            std::snprintf(buf, sizeof buf, "(goal %g %s more) %s", *m.goal, m.unit.c_str(),
                          outcome);
        else
            std::snprintf(buf, sizeof buf, "(goal at most %g %s) %s", *m.goal, m.unit.c_str(),
                          outcome);
        goal = buf;
    }
    // Most has no plain side, so the line shows ours alone.
    if (m.judge == Judge::Most)
        std::printf("  %-58s ours %10s  %s\n", m.name.c_str(), shown(m, m.ours).c_str(),
                    goal.c_str());
    else
        std::printf("  %-58s ours %10s  plain %10s  ratio %5.2f  %s\n", m.name.c_str(),
                    shown(m, m.ours).c_str(), shown(m, m.plain).c_str(), m.ratio(), goal.c_str());
    record(m);
    return m.met();
}

void record(const Measure &m)
{
    // ratio is null under Most, because its plain side is 0.
    std::string line = "BENCH {\"bench\":" + jsonText(programName) +
                       ",\"name\":" + jsonText(m.name) + ",\"ours\":" + jsonNumber(m.ours / m.ops) +
                       ",\"plain\":" + jsonNumber(m.plain / m.ops) +
                       ",\"ratio\":" + (m.judge == Judge::Most ? "null" : jsonNumber(m.ratio())) +
                       ",\"goal\":" + (m.goal ? jsonNumber(*m.goal) : "null") +
                       ",\"judge\":" + judgeName(m.judge) + ",\"unit\":" + jsonText(m.unit) +
                       ",\"ops\":" + jsonNumber(m.ops);
    // Further figures follow the fixed keys, per operation; their names are not checked against
    // those keys.
    for (const auto &[name, amount] : m.more)
        line += ',' + jsonText(name) + ':' + jsonNumber(amount / m.ops);
    // Without a goal this writes null, while met() itself returns true.
    line += std::string(",\"met\":") + (m.goal ? (m.met() ? "true" : "false") : "null") + "}\n";
    std::fputs(line.c_str(), stdout);
    // Flushing each line keeps it in the output even if the program exits abruptly later.
    std::fflush(stdout);
}

} // namespace bench
