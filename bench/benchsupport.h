#pragma once

// What the benchmarks share: stopping with a message, a message sink that treats every message
// as a failure, and a plain SQLite connection to compare the data layer against and to fill its
// stores with.

#include "messages.h"

#include <QByteArray>
#include <QString>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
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

} // namespace bench
