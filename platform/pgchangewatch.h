#pragma once

// Other stations' commits to the tables of one schema on a database server, as the server
// announces them. Every commit that writes a table notifies the schema's channel with the
// table's name (delivered by the server only once the commit is done, and never for a rollback),
// and a connection that listens on the channel counts what it hears per table. While nothing
// changes nothing is sent or read: the count is what already arrived on the connection.

#include <QByteArray>
#include <QHash>
#include <QList>

struct pg_conn;

class PgChangeWatch final
{
public:
    /// Watches the tables of \p schema.
    explicit PgChangeWatch(const QByteArray &schema);
    ~PgChangeWatch();
    PgChangeWatch(const PgChangeWatch &) = delete;
    PgChangeWatch &operator=(const PgChangeWatch &) = delete;

    /// The schema's channel: a name that fits the server's 63 bytes however long the schema's
    /// own name is, and needs no quoting.
    const QByteArray &channel() const { return m_channel; }
    /// The statements that announce a commit's writes to \p tables, each ending in "; ", to
    /// run just before the commit in the same transaction; empty for no tables.
    QByteArray announcement(pg_conn *conn, const QList<QByteArray> &tables) const;

    /// A number for \p table that moves once for every commit of another session that wrote
    /// it, read from what already arrived on \p conn without asking the server. The first call
    /// on a session (\p session, which is new after every reconnection) listens first, which
    /// needs \p idle (no transaction under way); after a reconnection every number moves, since
    /// what was committed meanwhile was not heard. -1 when the connection cannot tell (lost,
    /// or not yet listening inside a transaction).
    qint64 counter(pg_conn *conn, int session, bool idle, const QByteArray &table);
    /// Counts the announcements \p conn has already read (with a statement's answer), so that
    /// they do not pile up in memory between two counter() calls.
    void take(pg_conn *conn);

private:
    QByteArray m_channel;
    QHash<QByteArray, qint64> m_counts;
    qint64 m_sessions = 0; ///< listening sessions so far
    int m_session = -1;    ///< the session that listens
};
