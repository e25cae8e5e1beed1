#pragma once

// The store a test's working folder keeps its data in. A test registered with STORES runs twice:
// on the SQLite files of its folder, and (OSTREVAN_TEST_STORE=postgres) on the tables of a schema
// of the server named by OSTREVAN_TEST_PG. The schema is named from the folder's absolute path,
// so every process given the same folder reaches the same tables, and no two folders share one.

#include "pgsource.h"
#include "pgstore.h"
#include "sqlitestore.h"

#include <QCryptographicHash>
#include <QDir>
#include <QTest>

#include <memory>

/// True when this run keeps the data on a database server.
inline bool testsOnServer()
{
    return qgetenv("OSTREVAN_TEST_STORE") == "postgres";
}

/// Why this run cannot go on (a server run without a server named); empty when it can.
inline QString testStoreUnavailable()
{
    if (!testsOnServer())
        return {};
    if (qEnvironmentVariableIsEmpty("OSTREVAN_TEST_PG"))
        return QStringLiteral("a server run needs OSTREVAN_TEST_PG (postgresql://LOGIN@HOST:PORT/DATABASE)");
    QString error;
    if (!PgSource::fromUrl(qEnvironmentVariable("OSTREVAN_TEST_PG"), &error))
        return QStringLiteral("OSTREVAN_TEST_PG cannot be read: ") + error;
    return {};
}

/// Skips the calling test function when the store this run asks for is not there.
#define SKIP_WITHOUT_TEST_STORE()                                                                  \
    do {                                                                                           \
        if (const QString why_ = testStoreUnavailable(); !why_.isEmpty())                          \
            QSKIP(qPrintable(why_));                                                               \
    } while (false)

/// The server and schema that keep the stores of \p folder in a server run.
inline PgSource testServerSource(const QString &folder)
{
    PgSource s = PgSource::fromUrl(qEnvironmentVariable("OSTREVAN_TEST_PG"), nullptr).value_or(PgSource{});
    const QByteArray path = QDir(folder).absolutePath().toUtf8();
    s.schema = QStringLiteral("t_") + QString::fromLatin1(
        QCryptographicHash::hash(path, QCryptographicHash::Sha256).toHex().left(16));
    return s;
}

/// The stores of \p folder for this run: its SQLite files, or its schema on the test server.
inline std::unique_ptr<StorageFolder> testStorage(const QString &folder)
{
    if (!testsOnServer())
        return std::make_unique<SqliteFolder>(folder);
    return std::make_unique<PgFolder>(folder, testServerSource(folder));
}
