#include "pgchangewatch.h"

#include <QCryptographicHash>

#include <libpq-fe.h>

PgChangeWatch::PgChangeWatch(const QByteArray &schema)
    // A schema's name may be as long as a channel's may be, and hold anything: its hash stands
    // in for it, in lower-case letters and digits that read the same quoted or not.
    : m_channel(
          "ostrevan_" +
          QCryptographicHash::hash("changes " + schema, QCryptographicHash::Sha1).toHex().left(24))
{
}

PgChangeWatch::~PgChangeWatch() = default;

QByteArray PgChangeWatch::announcement(pg_conn *conn, const QList<QByteArray> &tables) const
{
    QByteArray sql;
    for (const QByteArray &table : tables) {
        char *literal = PQescapeLiteral(conn, table.constData(), size_t(table.size()));
        if (!literal)
            continue;
        sql += "NOTIFY " + m_channel + ", " + literal + "; ";
        PQfreemem(literal);
    }
    return sql;
}

qint64 PgChangeWatch::counter(pg_conn *conn, int session, bool idle, const QByteArray &table)
{
    if (!conn || PQstatus(conn) != CONNECTION_OK)
        return -1;
    if (m_session != session) {
        // LISTEN inside a transaction would start only at its commit, and not at all if it
        // were rolled back.
        if (!idle)
            return -1;
        PGresult *r = PQexec(conn, ("LISTEN " + m_channel).constData());
        const bool listening = PQresultStatus(r) == PGRES_COMMAND_OK;
        PQclear(r);
        if (!listening)
            return -1;
        m_session = session;
        ++m_sessions;
    }
    if (!PQconsumeInput(conn))
        return -1;
    take(conn);
    return m_sessions + m_counts.value(table);
}

void PgChangeWatch::take(pg_conn *conn)
{
    const int self = PQbackendPID(conn);
    while (PGnotify *n = PQnotifies(conn)) {
        // The session's own commits are not another station's changes.
        if (n->be_pid != self && m_channel == n->relname)
            ++m_counts[QByteArray(n->extra)];
        PQfreemem(n);
    }
}
