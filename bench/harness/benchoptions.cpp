/*
 * Builds a benchmark's command-line reader. Each declaring method wraps its target variable in a
 * setter that parses the text and returns whether it read. Named options go into m_options and
 * positional arguments into m_arguments, both in the order they are declared. parse() matches each
 * word against the named options, passes an unmatched word to the next positional argument, and
 * exits through usage() on any failure. Setters hold their targets by reference, so the targets
 * must outlive every later parse().
 */
#include "benchoptions.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <utility>

namespace bench {

const char *programName = "bench";

void die(const std::string &what)
{
    std::fflush(stdout);
    std::fprintf(stderr, "%s: %s\n", programName, what.c_str());
    std::exit(1);
}

namespace {

// Reads \p text as a whole number into \p into; false when it is not one, whole.
bool readNumber(const char *text, qint64 &into)
{
    char *end = nullptr;
    const long long v = std::strtoll(text, &end, 10);
    // Fails on empty text and on anything left after the digits, so "12x" does not read; strtoll
    // itself skips leading whitespace and accepts a sign.
    if (!*text || *end)
        return false;
    into = v;
    return true;
}

} // namespace

Options::Options(const char *program)
{
    // Only the pointer is kept, so the text must stay alive for die() and record(), which print
    // it.
    programName = program;
}

Options &Options::add(const char *name, const char *value, const char *help,
                      std::function<bool(const char *)> set)
{
    m_options.push_back({name, value, help, std::move(set)});
    return *this;
}

Options &Options::number(const char *name, qint64 &into, const char *help)
{
    return add(name, "N", help, [&into](const char *v) { return readNumber(v, into); });
}

Options &Options::number(const char *name, int &into, const char *help)
{
    return add(name, "N", help, [&into](const char *v) {
        qint64 n = 0;
        // Round-tripping through int rejects values outside int's range: 3000000000 reads as a
        // qint64, but int(n) differs from it, so the option fails.
        if (!readNumber(v, n) || n != qint64(int(n)))
            return false;
        into = int(n);
        return true;
    });
}

Options &Options::numbers(const char *name, QList<int> &into, const char *help)
{
    return add(name, "LIST", help, [&into](const char *v) {
        QList<int> read;
        // Every trimmed part must read as an int, so an empty part as in "1,,2" fails; the target
        // is replaced only after every part reads, and a bad list leaves its earlier value.
        for (const QString &part : QString::fromUtf8(v).split(QLatin1Char(','))) {
            bool ok = false;
            read.append(part.trimmed().toInt(&ok));
            if (!ok)
                return false;
        }
        into = read;
        return true;
    });
}

Options &Options::text(const char *name, QString &into, const char *help)
{
    return add(name, "TEXT", help, [&into](const char *v) {
        into = QString::fromLocal8Bit(v);
        return true;
    });
}

Options &Options::flag(const char *name, bool &into, const char *help)
{
    // The empty value marks a flag: parse() calls this with nullptr and takes no following word.
    return add(name, "", help, [&into](const char *) {
        into = true;
        return true;
    });
}

Options &Options::argument(const char *name, int &into, const char *help)
{
    // The name is also the value, so usage() shows it; the same int range check as number()
    // applies.
    Option a{name, name, help, [&into](const char *v) {
                 qint64 n = 0;
                 if (!readNumber(v, n) || n != qint64(int(n)))
                     return false;
                 into = int(n);
                 return true;
             }};
    m_arguments.push_back(std::move(a));
    return *this;
}

std::string Options::usage() const
{
    std::string line = std::string("usage: ") + programName;
    std::string help;
    for (const Option &o : m_options) {
        // A flag shows its name alone; other options show the name and then the kind of value.
        const std::string form = o.value.empty() ? o.name : o.name + ' ' + o.value;
        line += " [" + form + ']';
        // Pads the form to a column of 18, or to one space when the form is 18 or longer, so the
        // help texts line up.
        help +=
            "  " + form + std::string(form.size() < 18 ? 18 - form.size() : 1, ' ') + o.help + '\n';
    }
    for (const Option &a : m_arguments) {
        line += " [" + a.name + ']';
        help += "  " + a.name + std::string(a.name.size() < 18 ? 18 - a.name.size() : 1, ' ') +
                a.help + '\n';
    }
    return line + '\n' + help;
}

void Options::parse(int argc, char **argv) const
{
    // Usage errors exit with 2, --help with 0 and die() with 1.
    const auto wrong = [this](const std::string &why) {
        std::fprintf(stderr, "%s: %s\n%s", programName, why.c_str(), usage().c_str());
        std::exit(2);
    };
    size_t nextArgument = 0;
    for (int i = 1; i < argc; ++i) {
        const char *a = argv[i];
        // Checked before the lookup, so help wins even over a declared option of that name.
        if (!std::strcmp(a, "--help") || !std::strcmp(a, "-h")) {
            std::printf("%s", usage().c_str());
            std::exit(0);
        }
        const Option *option = nullptr;
        // There is no break, so a name declared twice uses its last declaration.
        for (const Option &o : m_options)
            if (o.name == a)
                option = &o;
        if (!option) {
            // A word starting with '-' never becomes a positional argument, so negative values
            // cannot be given that way; words beyond the declared arguments are reported as
            // unknown too.
            if (a[0] == '-' || nextArgument == m_arguments.size())
                wrong(std::string("unknown option ") + a);
            const Option &arg = m_arguments[nextArgument++];
            if (!arg.set(a))
                wrong(arg.name + " must be a whole number, not " + a);
            continue;
        }
        if (option->value.empty()) {
            option->set(nullptr);
            continue;
        }
        // A value-taking option given as the last word has nothing to read.
        if (i + 1 >= argc)
            wrong(option->name + " needs " + option->value);
        // Takes the next word as the value even when it starts with '-'.
        if (!option->set(argv[++i]))
            wrong(option->name + " does not take " + argv[i]);
    }
}

} // namespace bench
