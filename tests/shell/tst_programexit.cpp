// The program as a process: when start-up ends early it must end, with a failure status,
// rather than stay behind without a window.

#include "masterfiles.h"
#include "securitystore.h"
#include "shopfolder.h"
#include "sidelock.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

class TstProgramExit : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void dataWithoutUsableSecurityStore_data()
    {
        QTest::addColumn<bool>("emptyStore");
        QTest::newRow("store deleted") << false;
        QTest::newRow("store emptied to 0 bytes") << true;
    }
    // Guards against the process living on without a window (and so without a way to end it)
    // after start-up refused a folder, and against it ending with status 0.
    void dataWithoutUsableSecurityStore()
    {
        QFETCH(bool, emptyStore);
        ShopFolder shop;
        shop.add<Company>([](Company &c) { c.NAME = QStringLiteral("Real Shop"); });
        shop.ctx.file<Company>().close();
        const QTemporaryDir &dir = shop.dir;
        if (emptyStore) {
            QFile f(dir.filePath(SecurityStore::fileName()));
            QVERIFY(f.open(QIODevice::WriteOnly));
        }

        QProcess program;
        program.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        program.setProcessEnvironment(env);
        QElapsedTimer clock;
        clock.start();
        program.start(QStringLiteral(OSTREVAN_PROGRAM), {});
        QVERIFY(program.waitForStarted());
        const bool ended = program.waitForFinished(10000);
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        QVERIFY2(ended, "the program was still running after 10 seconds");
        QVERIFY(clock.elapsed() < 10000);
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const QString err = QString::fromUtf8(program.readAllStandardError());
        QVERIFY2(err.contains(QStringLiteral("ostrevan-data reset-admin LOGIN")), qPrintable(err));
    }

    void dataSourceUnusable_data()
    {
        QTest::addColumn<QString>("url"); // written into the data-source file
        QTest::addColumn<QStringList>("said");
        QTest::newRow("malformed data source")
            << QStringLiteral("db.example:5432") << QStringList{QStringLiteral("Ostrevan.dsn")};
        // Port 1 of the loopback answers nobody.
        QTest::newRow("unreachable server")
            << QStringLiteral("postgresql://shop@127.0.0.1:1/ostrevan")
            << QStringList{QStringLiteral("127.0.0.1:1"), QStringLiteral("Ostrevan.dsn")};
        const QString server = qEnvironmentVariable("OSTREVAN_TEST_PG");
        if (!server.isEmpty()) {
            // A login the server knows only by password, with nobody to type it.
            QString url = server;
            url.replace(QStringLiteral("//ostrevan@"), QStringLiteral("//no_such_clerk@"));
            QTest::newRow("password wanted, no window")
                << url << QStringList{QStringLiteral("~/.pgpass"), QStringLiteral("no_such_clerk")};
        }
    }
    // Guards against a program that takes a broken or unreachable data source for a new shop
    // (creating files and the first-run window), waits for a password nobody can type, or ends
    // with status 0.
    void dataSourceUnusable()
    {
        QFETCH(QString, url);
        QFETCH(QStringList, said);
        QTemporaryDir dir;
        QFile dsn(dir.filePath(QStringLiteral("Ostrevan.dsn")));
        QVERIFY(dsn.open(QIODevice::WriteOnly));
        dsn.write("[Server]\nURL=" + url.toUtf8() + '\n');
        dsn.close();

        QProcess program;
        program.setWorkingDirectory(dir.path());
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
        env.insert(QStringLiteral("PGPASSFILE"), dir.filePath(QStringLiteral("no-such-file")));
        env.remove(QStringLiteral("OSTREVAN_DATABASE"));
        program.setProcessEnvironment(env);
        program.start(QStringLiteral(OSTREVAN_PROGRAM), {});
        QVERIFY(program.waitForStarted());
        const bool ended = program.waitForFinished(20000);
        if (!ended) {
            program.kill();
            program.waitForFinished();
        }
        QVERIFY2(ended, "the program was still running after 20 seconds");
        QCOMPARE(program.exitStatus(), QProcess::NormalExit);
        QCOMPARE(program.exitCode(), 1);
        const QString err = QString::fromUtf8(program.readAllStandardError());
        for (const QString &word : std::as_const(said))
            QVERIFY2(err.contains(word), qPrintable(err));
        QCOMPARE(QDir(dir.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{QStringLiteral("Ostrevan.dsn")});
    }

    // Guards against a store of users merely held by another process being called lost or
    // damaged, with advice to restore it or reset the administrator: the program says who
    // holds it and, with nobody to answer whether to wait again, ends with status 1.
    void busySecurityStoreIsNamed()
    {
        ShopFolder shop;
        shop.add<Company>([](Company &c) { c.NAME = QStringLiteral("Real Shop"); });
        shop.ctx.file<Company>().close();
        const QString storePath = shop.dir.filePath(SecurityStore::fileName());
        {
            SecurityStore store(storePath, PasswordHasher::Cost::TestOnlyMinimum);
            QVERIFY(store.open().ok());
            QVERIFY(store
                        .createFirstAdministrator(QStringLiteral("boss"),
                                                  QStringLiteral("secret-enough"))
                        .ok());
        }
        // Another station has the store open and holds it.
        SecurityStore holder(storePath, PasswordHasher::Cost::TestOnlyMinimum);
        QVERIFY(holder.open().ok());
        {
            QSqlDatabase raw =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
            raw.setDatabaseName(storePath);
            QVERIFY(raw.open());
            QVERIFY(QSqlQuery(raw).exec(QStringLiteral("BEGIN EXCLUSIVE")));

            QProcess program;
            program.setWorkingDirectory(shop.dir.path());
            QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
            env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
            program.setProcessEnvironment(env);
            program.start(QStringLiteral(OSTREVAN_PROGRAM), {});
            QVERIFY(program.waitForStarted());
            const bool ended = program.waitForFinished(60000);
            if (!ended) {
                program.kill();
                program.waitForFinished();
            }
            QSqlQuery(raw).exec(QStringLiteral("ROLLBACK"));
            raw.close();
            QVERIFY2(ended, "the program was still running after 60 seconds");
            QCOMPARE(program.exitCode(), 1);
            const QString err = QString::fromUtf8(program.readAllStandardError());
            QVERIFY2(err.contains(QStringLiteral("in use by ") + QString::fromUtf8(holderName())),
                     qPrintable(err));
            QVERIFY2(!err.contains(QStringLiteral("reset-admin")), qPrintable(err));
            QVERIFY2(!err.contains(QStringLiteral("from a backup")), qPrintable(err));
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    }
};

QTEST_GUILESS_MAIN(TstProgramExit)
#include "tst_programexit.moc"
