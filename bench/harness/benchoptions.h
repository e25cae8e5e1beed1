#pragma once

// How every benchmark reads its command line and stops on a failure: the options are declared
// with what they set and a line of help, read in one way, and a wrong one prints the usage.

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <string>
#include <vector>

namespace bench {

/// The benchmark's name, before die()'s messages and in every measure it records; Options sets it.
extern const char *programName;

/// Prints \p what after the program's name on the error output and exits with status 1.
[[noreturn]] void die(const std::string &what);

/// The options of one benchmark. Each is declared with the variable it sets (which keeps its value
/// when the option is not given) and a line of help; parse() reads them.
class Options final
{
public:
    /// Options of the benchmark \p program, which becomes programName.
    explicit Options(const char *program);

    /// `NAME N`: a whole number.
    Options &number(const char *name, qint64 &into, const char *help);
    Options &number(const char *name, int &into, const char *help);
    /// `NAME A,B,C`: a list of whole numbers.
    Options &numbers(const char *name, QList<int> &into, const char *help);
    /// `NAME TEXT`: any text.
    Options &text(const char *name, QString &into, const char *help);
    /// `NAME` alone: sets \p into.
    Options &flag(const char *name, bool &into, const char *help);
    /// An optional whole number given without a name, after the options (`[ROUNDS]`).
    Options &argument(const char *name, int &into, const char *help);

    /// Reads \p argv. `--help` prints the usage and exits 0; an option not declared, a missing
    /// value or a number that does not read prints the usage on the error output and exits 2.
    void parse(int argc, char **argv) const;

private:
    struct Option
    {
        std::string name;
        std::string value; ///< what the option takes, e.g. "N"; empty for a flag
        std::string help;
        std::function<bool(const char *)> set;
    };

    Options &add(const char *name, const char *value, const char *help,
                 std::function<bool(const char *)> set);
    std::string usage() const;

    std::vector<Option> m_options;
    std::vector<Option> m_arguments;
};

} // namespace bench
