#pragma once

// Makes a data file's store refuse inserts once it holds a given number of rows, the way a
// full disk or a damaged file refuses them halfway through a piece of work.

#include "pgstore.h"

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QString>
#include <QTest>

#include <sqlite3.h>

/// A connection of the test's own, named \p name, to the server of \p src (not yet opened);
/// give it back with QSqlDatabase::removeDatabase(name).
inline QSqlDatabase serverConnection(const PgSource &src, const QString &name)
{
    QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), name);
    db.setHostName(src.host);
    db.setPort(src.port);
    db.setDatabaseName(src.database);
    db.setUserName(src.user);
    return db;
}

inline void refuseInsertsFrom(const QString &storePath, int rows, const QString &reason)
{
    sqlite3 *db = nullptr;
    if (sqlite3_open_v2(storePath.toUtf8().constData(), &db, SQLITE_OPEN_READWRITE, nullptr)
        != SQLITE_OK) {
        sqlite3_close(db);
        QFAIL(qPrintable(QStringLiteral("cannot open %1").arg(storePath)));
    }
    const QByteArray sql =
        QStringLiteral("CREATE TRIGGER refuse_inserts BEFORE INSERT ON records "
                       "WHEN (SELECT count(*) FROM records) >= %1 "
                       "BEGIN SELECT RAISE(ABORT, '%2'); END")
            .arg(rows)
            .arg(reason)
            .toUtf8();
    char *error = nullptr;
    const int rc = sqlite3_exec(db, sql.constData(), nullptr, nullptr, &error);
    const QString text = QString::fromUtf8(error ? error : "");
    sqlite3_free(error);
    sqlite3_close(db);
    QVERIFY2(rc == SQLITE_OK, qPrintable(text));
}

/// As refuseInsertsFrom(), for the store \p fileName of \p store whichever driver holds it: on a
/// database server a trigger raises \p reason.
inline void refuseInsertsIn(StorageFolder &store, const QString &fileName, int rows,
                            const QString &reason)
{
    auto *server = dynamic_cast<PgFolder *>(&store);
    if (!server) {
        refuseInsertsFrom(store.pathOf(fileName), rows, reason);
        return;
    }
    const PgSource &src = server->source();
    const QString connection = QStringLiteral("storefault");
    {
        QSqlDatabase db = serverConnection(src, connection);
        QVERIFY2(db.open(), qPrintable(db.lastError().text()));
        const QString table = QStringLiteral("\"%1\".\"%2\"").arg(src.schema, fileName);
        const QString function = QStringLiteral("\"%1\".refuse_inserts").arg(src.schema);
        QSqlQuery q(db);
        QVERIFY2(q.exec(QStringLiteral("CREATE FUNCTION %1() RETURNS trigger LANGUAGE plpgsql AS "
                                       "$f$ BEGIN IF (SELECT count(*) FROM %2) >= %3 THEN "
                                       "RAISE EXCEPTION '%4'; END IF; RETURN NEW; END $f$")
                            .arg(function, table).arg(rows).arg(reason)),
                 qPrintable(q.lastError().text()));
        QVERIFY2(q.exec(QStringLiteral("CREATE TRIGGER refuse_inserts BEFORE INSERT ON %1 FOR EACH "
                                       "ROW EXECUTE FUNCTION %2()").arg(table, function)),
                 qPrintable(q.lastError().text()));
    }
    QSqlDatabase::removeDatabase(connection);
}
