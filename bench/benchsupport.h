#pragma once

// What the benchmarks share: stopping with a message, a message sink that treats every message
// as a failure, a plain SQLite connection to compare the data layer against and to fill its
// stores with, fixture names, and timing of two sides in alternating rounds.

#include "context.h"
#include "database.h"
#include "filemanager.h"
#include "messages.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <initializer_list>
#include <map>
#include <string>
#include <vector>

namespace bench {

/// The name die() puts before its message; each benchmark sets its own first thing in main().
inline const char *programName = "bench";

/// Prints \p what after the program's name on the error output and exits with status 1.
[[noreturn]] inline void die(const std::string &what)
{
    std::fprintf(stderr, "%s: %s\n", programName, what.c_str());
    std::exit(1);
}

/// A sink for the data layer's messages: any message at all stops the benchmark with its number
/// and text, since a benchmark that drew one measured the wrong work.
class FailingSink final : public MessageSink
{
public:
    bool show(const Message &m) override
    {
        die("data layer message " + std::to_string(m.number) + ": " + m.text.toStdString());
    }
};

/// Stops the benchmark, naming \p what and the message text, when \p r is a failure.
inline void check(const Result &r, const char *what)
{
    if (!r)
        die(std::string(what) + " failed: " + r.text().toStdString());
}

/// A plain SQLite connection opened as the data layer's driver opens one (read-write, no mutex,
/// the same busy timeout). Any failure stops the benchmark with the SQL and SQLite's message.
class Plain final
{
public:
    explicit Plain(const QString &path)
    {
        const QByteArray p = path.toUtf8();
        if (sqlite3_open_v2(p.constData(), &m_db,
                            SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr) != SQLITE_OK)
            die("cannot open " + p.toStdString());
        sqlite3_busy_timeout(m_db, 10000);
    }
    /// Finalizes the statements still held, then closes the connection.
    ~Plain()
    {
        for (sqlite3_stmt *st : m_statements)
            sqlite3_finalize(st);
        sqlite3_close(m_db);
    }
    Plain(const Plain &) = delete;
    Plain &operator=(const Plain &) = delete;

    sqlite3 *db() const { return m_db; }

    void exec(const std::string &sql)
    {
        char *err = nullptr;
        if (sqlite3_exec(m_db, sql.c_str(), nullptr, nullptr, &err) != SQLITE_OK)
            die(sql + ": " + (err ? err : "?"));
    }

    /// Prepares \p sql for repeated use; the connection finalizes it at finalize() or when it
    /// closes.
    sqlite3_stmt *prepare(const std::string &sql)
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v3(m_db, sql.c_str(), -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr) !=
            SQLITE_OK)
            die(sql + ": " + sqlite3_errmsg(m_db));
        m_statements.push_back(st);
        return st;
    }

    /// Finalizes \p st, prepared by this connection, now rather than when the connection closes.
    void finalize(sqlite3_stmt *st)
    {
        m_statements.erase(std::remove(m_statements.begin(), m_statements.end(), st),
                           m_statements.end());
        sqlite3_finalize(st);
    }

    /// Runs \p st, which returns no rows, to its end and resets it for the next bindings; stops
    /// the benchmark with \p what and SQLite's message when it does not finish.
    void done(sqlite3_stmt *st, const char *what = "step")
    {
        if (sqlite3_step(st) != SQLITE_DONE)
            die(std::string(what) + ": " + sqlite3_errmsg(m_db));
        sqlite3_reset(st);
    }

private:
    sqlite3 *m_db = nullptr;
    std::vector<sqlite3_stmt *> m_statements;
};

using Clock = std::chrono::steady_clock;

inline double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// Runs the two sides \p rounds times, the first side turning round each time so that neither
// always finds the caches as the other left them; gives the best (or total) seconds of each.
struct Pair
{
    double layer = 1e300;
    double plain = 1e300;
};

inline Pair alternate(int rounds, bool best, const std::function<void(int)> &layer,
               const std::function<void(int)> &plain)
{
    Pair out;
    if (!best)
        out = {0, 0};
    for (int round = 0; round < rounds; ++round) {
        for (int j = 0; j < 2; ++j) {
            const bool layerSide = (round + j) % 2 == 0;
            const auto t = Clock::now();
            (layerSide ? layer : plain)(round);
            const double s = secondsSince(t);
            double &slot = layerSide ? out.layer : out.plain;
            slot = best ? std::min(slot, s) : slot + s;
        }
    }
    return out;
}

// Deterministic names, mixed in case so that the case-blind keys have work to do.
inline const char *const Surnames[] = {
    "Smith", "johnson", "Williams", "BROWN", "Jones", "garcia", "Miller", "Davis", "Rodriguez",
    "martinez", "Hernandez", "LOPEZ", "Gonzalez", "Wilson", "anderson", "Thomas", "Taylor",
    "MOORE", "Jackson", "martin", "Lee", "Perez", "thompson", "White", "HARRIS", "Sanchez",
    "clark", "Ramirez", "Lewis", "ROBINSON", "Walker", "young", "Allen", "King", "WRIGHT",
    "Scott", "torres", "Nguyen", "Hill", "FLORES", "Green", "adams", "Nelson", "Baker",
    "HALL", "Rivera", "campbell", "Mitchell", "Carter", "ROBERTS", "MacDonald", "o'Brien",
    "van Dyke"};
inline const char *const FirstNames[] = {
    "James", "mary", "Robert", "PATRICIA", "John", "jennifer", "Michael", "Linda", "DAVID",
    "Elizabeth", "william", "Barbara", "Richard", "SUSAN", "Joseph", "jessica", "Thomas",
    "Sarah", "CHARLES", "Karen", "christopher", "Lisa", "Daniel", "NANCY", "Matthew", "betty",
    "Anthony", "Margaret", "MARK", "Sandra", "donald"};
inline constexpr int SurnameCount = int(std::size(Surnames));
inline constexpr int FirstNameCount = int(std::size(FirstNames));

inline quint64 mix(quint64 x)
{
    x ^= x >> 33;
    x *= 0xff51afd7ed558ccdULL;
    x ^= x >> 33;
    x *= 0xc4ceb9fe1a85ec53ULL;
    return x ^ (x >> 33);
}

inline std::string lastNameOf(qint64 i)
{
    const quint64 h = mix(quint64(i));
    return std::string(Surnames[h % SurnameCount]) + std::to_string((h >> 16) % 20000);
}

inline std::string firstNameOf(qint64 i)
{
    return FirstNames[(mix(quint64(i)) >> 40) % FirstNameCount];
}

// Creates the stores of \p files in \p folder through the data layer, so that their tables and
// indexes are exactly the layer's own.
inline void createStores(const QString &folder, std::initializer_list<FileId> files)
{
    Database db(folder);
    FailingSink sink;
    Context ctx(db, sink);
    for (FileId id : files) {
        check(ctx.file(id).open(), "open");
        ctx.file(id).close();
    }
}

// Runs \p load over a store with its indexes dropped, in one transaction, then rebuilds them.
inline void bulkLoad(const QString &path, const std::function<void(Plain &)> &load)
{
    Plain p(path);
    p.exec("PRAGMA journal_mode=OFF");
    p.exec("PRAGMA synchronous=OFF");
    p.exec("PRAGMA cache_size=-262144");
    // The indexes are dropped for the load and built once after it, from their own SQL.
    std::vector<std::pair<std::string, std::string>> indexes;
    sqlite3_stmt *st = p.prepare("SELECT name, sql FROM sqlite_master WHERE type='index' AND sql NOT NULL");
    while (sqlite3_step(st) == SQLITE_ROW)
        indexes.emplace_back(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)),
                             reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
    sqlite3_reset(st);
    p.exec("BEGIN");
    for (const auto &ix : indexes)
        p.exec("DROP INDEX \"" + ix.first + "\"");
    load(p);
    for (const auto &ix : indexes)
        p.exec(ix.second);
    p.exec("COMMIT");
    // A committed write with full synchronous commits puts the whole load on the disk now,
    // instead of in the first timed commit that touches the file.
    p.exec("PRAGMA journal_mode=DELETE");
    p.exec("PRAGMA synchronous=FULL");
    p.exec("PRAGMA user_version=1");
}

// Inserts rows through a statement naming every column of the store, blank unless \p values
// gives one (by column name).
class Loader final
{
public:
    explicit Loader(Plain &p)
        : m_p(p)
    {
        sqlite3_stmt *info = p.prepare("PRAGMA table_info(records)");
        while (sqlite3_step(info) == SQLITE_ROW) {
            const std::string name = reinterpret_cast<const char *>(sqlite3_column_text(info, 1));
            const std::string type = reinterpret_cast<const char *>(sqlite3_column_text(info, 2));
            if (name == "rid")
                continue;
            m_columns.push_back(name);
            m_text.push_back(type.find("TEXT") != std::string::npos);
        }
        p.finalize(info);
        std::string sql = "INSERT INTO records(", marks;
        for (size_t i = 0; i < m_columns.size(); ++i) {
            sql += (i ? ",\"" : "\"") + m_columns[i] + '"';
            marks += i ? ",?" : "?";
        }
        m_insert = p.prepare(sql + ") VALUES(" + marks + ')');
    }

    void row(const std::map<std::string, std::string> &texts,
             const std::map<std::string, qint64> &numbers)
    {
        for (size_t i = 0; i < m_columns.size(); ++i) {
            const int param = int(i + 1);
            if (const auto t = texts.find(m_columns[i]); t != texts.end())
                sqlite3_bind_text(m_insert, param, t->second.data(), int(t->second.size()),
                                  SQLITE_TRANSIENT);
            else if (const auto n = numbers.find(m_columns[i]); n != numbers.end())
                sqlite3_bind_int64(m_insert, param, n->second);
            else if (m_columns[i] == "_ver")
                sqlite3_bind_int64(m_insert, param, 1);
            else if (m_text[i])
                sqlite3_bind_text(m_insert, param, "", 0, SQLITE_STATIC);
            else
                sqlite3_bind_int64(m_insert, param, 0);
        }
        m_p.done(m_insert, "insert");
    }

private:
    Plain &m_p;
    std::vector<std::string> m_columns;
    std::vector<bool> m_text;
    sqlite3_stmt *m_insert = nullptr;
};

} // namespace bench
