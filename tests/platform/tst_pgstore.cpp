// What only a store on a database server can meet: a connection lost in the middle of a
// transaction, a login that may only read, a server that cannot be reached or refuses the login,
// a database that keeps text in another encoding, and other stations' commits announced by the
// server.

#include "pgstore.h"
#include "stationname.h"
#include "teststore.h"

#include <QScopeGuard>
#include <QUuid>

#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

namespace {

TableLayout nameLayout()
{
    TableLayout l;
    l.columns = {{"Name", ColumnType::Text}, {"No", ColumnType::Integer}};
    l.indexes = {{"ByNo", {1}, true, false}};
    l.version = 1;
    return l;
}

RowSource rowOf(const QByteArray &name, qint64 no)
{
    return [=](RowWriter &w) {
        w.text(0, name);
        w.integer(1, no);
    };
}

qint64 rowsOf(StoreTable *t)
{
    qint64 n = -1;
    t->count(&n);
    return n;
}

// A connection of the test's own beside the store's, as \p login (empty: the test server's).
class SideConnection
{
public:
    explicit SideConnection(const PgSource &source, const QString &login = {},
                            const QString &database = {})
    {
        static int serial = 0;
        m_name = QStringLiteral("side-%1").arg(++serial);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_name);
        db.setHostName(source.host);
        db.setPort(source.port);
        db.setDatabaseName(database.isEmpty() ? source.database : database);
        db.setUserName(login.isEmpty() ? source.user : login);
        m_open = db.open();
        m_error = db.lastError().text();
    }
    ~SideConnection() { QSqlDatabase::removeDatabase(m_name); }

    bool open() const { return m_open; }
    const QString &error() const { return m_error; }
    /// Runs \p sql (the test's own statements); false with error() set when it fails.
    bool exec(const QString &sql, const QVariantList &values = {})
    {
        QSqlQuery q(QSqlDatabase::database(m_name));
        bool done = false;
        if (values.isEmpty()) {
            done = q.exec(sql); // statements such as CREATE ROLE take no parameters
        } else {
            q.prepare(sql);
            for (const QVariant &v : values)
                q.addBindValue(v);
            done = q.exec();
        }
        if (!done) {
            m_error = q.lastError().text();
            return false;
        }
        return true;
    }

private:
    QString m_name;
    bool m_open = false;
    QString m_error;
};

} // namespace

class TstPgStore : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        if (!testsOnServer())
            QSKIP("the cases of a store on a database server");
        SKIP_WITHOUT_TEST_STORE();
    }

    // Guards against a transaction whose connection dies being reported as stored, or leaving
    // part of its rows behind; and against the store staying unusable afterwards.
    void connectionLostMidTransactionKeepsNothing()
    {
        QTemporaryDir dir;
        const PgSource source = testServerSource(dir.path());
        PgFolder store(dir.path(), source);
        StoreTable *a = nullptr;
        StoreTable *b = nullptr;
        QVERIFY(store.open(QStringLiteral("A"), nameLayout(), true, &a).ok());
        QVERIFY(store.open(QStringLiteral("B"), nameLayout(), true, &b).ok());
        QVERIFY(store.begin({QStringLiteral("A"), QStringLiteral("B")}, 2000).ok());
        qint64 id = 0;
        QVERIFY(store.table(QStringLiteral("A"))->insert(rowOf("a", 1), &id).ok());

        SideConnection side(source);
        QVERIFY2(side.open(), qPrintable(side.error()));
        // The session that wrote into the table is the store's.
        QVERIFY2(side.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM pg_locks WHERE "
                                          "relation=to_regclass(?) AND mode='RowExclusiveLock'"),
                           {QStringLiteral("\"%1\".\"A\"").arg(source.schema)}),
                 qPrintable(side.error()));

        const StoreStatus second = store.table(QStringLiteral("B"))->insert(rowOf("b", 1), &id);
        const StoreStatus committed = second.ok() ? store.commit() : second;
        if (!second.ok())
            store.rollback();
        QCOMPARE(committed.code, StoreCode::Failed);
        QVERIFY2(committed.text.contains(QStringLiteral("connection")), qPrintable(committed.text));
        QVERIFY(!store.inTransaction());

        // The next statement connects again, and finds nothing of the lost transaction.
        QCOMPARE(rowsOf(a), 0);
        QCOMPARE(rowsOf(b), 0);
        QVERIFY(a->insert(rowOf("after", 2), &id).ok());
        QCOMPARE(rowsOf(a), 1);
    }

    // Guards against a login that may only read failing to open the files, or writing them:
    // they open read-only, reads work and every write is refused.
    void loginThatMayOnlyReadOpensReadOnly()
    {
        QTemporaryDir dir;
        const PgSource source = testServerSource(dir.path());
        {
            PgFolder owner(dir.path(), source);
            StoreTable *t = nullptr;
            QVERIFY(owner.open(QStringLiteral("A"), nameLayout(), true, &t).ok());
            qint64 id = 0;
            QVERIFY(t->insert(rowOf("kept", 1), &id).ok());
        }
        const QString reader = source.schema + QStringLiteral("_reader");
        SideConnection side(source);
        QVERIFY2(side.open(), qPrintable(side.error()));
        const QString schema = QLatin1Char('"') + source.schema + QLatin1Char('"');
        QVERIFY2(
            side.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'only-reads'").arg(reader)),
            qPrintable(side.error()));
        QVERIFY(side.exec(QStringLiteral("GRANT USAGE ON SCHEMA %1 TO %2").arg(schema, reader)));
        QVERIFY(side.exec(
            QStringLiteral("GRANT SELECT ON ALL TABLES IN SCHEMA %1 TO %2").arg(schema, reader)));
        {
            PgSource asReader = source;
            asReader.user = reader;
            asReader.password = QStringLiteral("only-reads");
            PgFolder store(dir.path(), asReader);
            QVERIFY2(store.connect().ok(), qPrintable(store.connect().text));
            StoreTable *t = nullptr;
            const StoreStatus opened = store.open(QStringLiteral("A"), nameLayout(), true, &t);
            QCOMPARE(opened.code, StoreCode::ReadOnly);
            QVERIFY(t);
            QCOMPARE(rowsOf(t), 1);
            qint64 id = 0;
            QCOMPARE(t->insert(rowOf("refused", 2), &id).code, StoreCode::ReadOnly);
            QCOMPARE(rowsOf(t), 1);
            // A file that is not there cannot be made by this login either.
            QVERIFY(!store.open(QStringLiteral("New"), nameLayout(), true, &t).ok());
            QVERIFY(!store.exists(QStringLiteral("New")));
        }
        side.exec(QStringLiteral("DROP OWNED BY %1").arg(reader));
        side.exec(QStringLiteral("DROP ROLE %1").arg(reader));
    }

    // Guards against a list missing some of a burst of another station's commits, counting
    // one that was rolled back, or refreshing for its own station's writes or another file's:
    // the watching station's counter moves once for each commit that wrote the file, all of
    // them within the once-a-second poll of an open list.
    void everyCommitOfABurstIsCounted()
    {
        constexpr int PollMs = 1000;
        const QString names = QStringLiteral("Names"), others = QStringLiteral("Other");
        QTemporaryDir dir;
        const PgSource source = testServerSource(dir.path());
        PgFolder writer(dir.path(), source), watcher(dir.path(), source);
        StoreTable *w = nullptr, *t = nullptr, *wOther = nullptr;
        QVERIFY(writer.open(names, nameLayout(), true, &w).ok());
        QVERIFY(writer.open(others, nameLayout(), true, &wOther).ok());
        QVERIFY(watcher.open(names, nameLayout(), false, &t).ok());
        QVERIFY(watcher.open(others, nameLayout(), false, &t).ok());
        const qint64 before = watcher.changeCounter(names);
        const qint64 otherBefore = watcher.changeCounter(others);
        const qint64 ownBefore = writer.changeCounter(names);
        QVERIFY(before >= 0 && otherBefore >= 0 && ownBefore >= 0);

        constexpr int OnTheirOwn = 30, InTransactions = 10;
        qint64 id = 0;
        for (int i = 0; i < OnTheirOwn; ++i)
            QVERIFY(w->insert(rowOf("own", i), &id).ok());
        const StoreStatus undone = writer.writeTransaction(names, [&] {
            w->insert(rowOf("undone", 1000), &id);
            return StoreStatus{StoreCode::Failed, QStringLiteral("stop")};
        });
        QCOMPARE(undone.code, StoreCode::Failed);
        for (int i = 0; i < InTransactions; ++i) {
            // Three rows in one commit are one change.
            const StoreStatus s = writer.writeTransaction(names, [&] {
                StoreStatus r;
                for (int k = 0; k < 3 && r.ok(); ++k)
                    r = w->insert(rowOf("tx", 100 + 3 * i + k), &id);
                return r;
            });
            QVERIFY2(s.ok(), qPrintable(s.text));
        }
        const qint64 expected = before + OnTheirOwn + InTransactions;
        QTRY_VERIFY_WITH_TIMEOUT(watcher.changeCounter(names) >= expected, PollMs);
        QCOMPARE(watcher.changeCounter(names), expected);
        QCOMPARE(watcher.changeCounter(others), otherBefore);
        QCOMPARE(writer.changeCounter(names), ownBefore);
    }

    // Guards against a schema or file whose name needs quoting, or a schema name as long as
    // the server allows, breaking the announcements: the channel must fit the server's
    // 63-byte names and the table's name travel as it is.
    void oddNamesAreAnnounced()
    {
        QTemporaryDir dir;
        PgSource source = testServerSource(dir.path());
        QByteArray schema = "Shop \"North\" 's " + source.schema.toUtf8() + ' ';
        schema += QByteArray(63 - schema.size(), 'x');
        source.schema = QString::fromUtf8(schema);
        SideConnection side(source);
        QVERIFY2(side.open(), qPrintable(side.error()));
        const auto dropped = qScopeGuard([&] {
            QString q = source.schema;
            side.exec(QStringLiteral("SET client_min_messages TO warning"));
            side.exec(QStringLiteral("DROP SCHEMA IF EXISTS \"%1\" CASCADE")
                          .arg(q.replace(u'"', QStringLiteral("\"\""))));
        });
        const QString file = QStringLiteral("it's \"odd\" \u00e9.tps");
        PgFolder writer(dir.path(), source), watcher(dir.path(), source);
        StoreTable *w = nullptr, *t = nullptr;
        const StoreStatus opened = writer.open(file, nameLayout(), true, &w);
        QVERIFY2(opened.ok(), qPrintable(opened.text));
        QVERIFY(watcher.open(file, nameLayout(), false, &t).ok());
        const qint64 before = watcher.changeCounter(file);
        QVERIFY(before >= 0);
        qint64 id = 0;
        QVERIFY(w->insert(rowOf("a", 1), &id).ok());
        QVERIFY(writer.writeTransaction(file, [&] { return w->insert(rowOf("b", 2), &id); }).ok());
        QTRY_COMPARE_WITH_TIMEOUT(watcher.changeCounter(file), before + 2, 1000);
    }

    // Guards against a station whose connection was lost and made again missing what was
    // committed meanwhile: it heard no announcement then, so every counter moves.
    void lostConnectionMovesTheCounter()
    {
        QTemporaryDir dir;
        const PgSource source = testServerSource(dir.path());
        // The watching station's login names its session, so that only it is ended.
        const QString login = QUuid::createUuid().toString(QUuid::Id128);
        const auto loggedOut = qScopeGuard([] { setStationLogin(QString()); });
        setStationLogin(login);
        PgFolder watcher(dir.path(), source);
        StoreTable *t = nullptr;
        QVERIFY(watcher.open(QStringLiteral("Names"), nameLayout(), true, &t).ok());
        const qint64 before = watcher.changeCounter(QStringLiteral("Names"));
        QVERIFY(before >= 0);
        SideConnection side(source);
        QVERIFY2(side.open(), qPrintable(side.error()));
        QVERIFY2(side.exec(QStringLiteral("SELECT pg_terminate_backend(pid) FROM "
                                          "pg_stat_activity WHERE application_name LIKE ?"),
                           {QStringLiteral("%(") + login + u')'}),
                 qPrintable(side.error()));
        setStationLogin(QString());
        {
            PgFolder writer(dir.path(), source);
            StoreTable *w = nullptr;
            QVERIFY(writer.open(QStringLiteral("Names"), nameLayout(), false, &w).ok());
            qint64 id = 0;
            QVERIFY(w->insert(rowOf("while away", 1), &id).ok());
        }
        QTRY_VERIFY_WITH_TIMEOUT(watcher.changeCounter(QStringLiteral("Names")) > before, 1000);
    }

    // Guards against a server that cannot be reached, or refuses the login, answering with the
    // server's raw words or as if all were well.
    void unreachableOrRefused_data()
    {
        QTest::addColumn<int>("port");
        QTest::addColumn<QString>("user");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("words");
        QTest::newRow("nothing listens")
            << 1 << QString() << QString() << QStringLiteral("cannot be reached");
        QTest::newRow("wrong password")
            << 0 << QStringLiteral("nobody_here") << QStringLiteral("wrong")
            << QStringLiteral("refused the login");
    }
    void unreachableOrRefused()
    {
        QFETCH(int, port);
        QFETCH(QString, user);
        QFETCH(QString, password);
        QFETCH(QString, words);
        QTemporaryDir dir;
        PgSource source = testServerSource(dir.path());
        if (port)
            source.port = port;
        if (!user.isEmpty())
            source.user = user;
        source.password = password;
        PgFolder store(dir.path(), source);
        const StoreStatus s = store.connect();
        QCOMPARE(s.code, StoreCode::Failed);
        QVERIFY2(s.text.contains(words), qPrintable(s.text));
        StoreTable *t = nullptr;
        QCOMPARE(store.open(QStringLiteral("A"), nameLayout(), true, &t).code, StoreCode::Failed);
        QVERIFY(!store.exists(QStringLiteral("A")));
    }

    // Guards against a database that keeps text in another encoding than UTF-8 being used: the
    // stored names would come back as other characters.
    void otherEncodingIsRefused()
    {
        QTemporaryDir dir;
        const PgSource source = testServerSource(dir.path());
        const QString database = source.schema + QStringLiteral("_ascii");
        const QString login = source.schema + QStringLiteral("_ascii");
        SideConnection admin(source, QStringLiteral("postgres"), QStringLiteral("postgres"));
        if (!admin.open())
            QSKIP("needs the server's superuser to create a database");
        QVERIFY2(admin.exec(QStringLiteral("CREATE ROLE %1 LOGIN PASSWORD 'ascii'").arg(login)),
                 qPrintable(admin.error()));
        QVERIFY2(admin.exec(QStringLiteral("CREATE DATABASE %1 ENCODING 'SQL_ASCII' LC_COLLATE 'C' "
                                           "LC_CTYPE 'C' TEMPLATE template0 OWNER %2")
                                .arg(database, login)),
                 qPrintable(admin.error()));
        {
            PgSource other = source;
            other.database = database;
            other.user = login;
            other.password = QStringLiteral("ascii");
            PgFolder store(dir.path(), other);
            const StoreStatus s = store.connect();
            QCOMPARE(s.code, StoreCode::Failed);
            QVERIFY2(s.text.contains(QStringLiteral("UTF8")), qPrintable(s.text));
        }
        admin.exec(QStringLiteral("DROP DATABASE %1").arg(database));
        admin.exec(QStringLiteral("DROP ROLE %1").arg(login));
    }
};

QTEST_GUILESS_MAIN(TstPgStore)
#include "tst_pgstore.moc"
