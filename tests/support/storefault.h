#pragma once

// Makes a data file's store refuse inserts once it holds a given number of rows, the way a
// full disk or a damaged file refuses them halfway through a piece of work.

#include <QString>
#include <QTest>

#include <sqlite3.h>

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
