// The store drivers seen through the store interface alone: the same answers from the files of a
// folder and from a database server's tables (run once per store, see teststore.h).

#include "sidelock.h"
#include "storage.h"
#include "teststore.h"

#include <QElapsedTimer>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

namespace {

// Two text columns and a number: a case-insensitive key on the name, a unique key on the number.
TableLayout nameLayout(int version = 1)
{
    TableLayout l;
    l.columns = {
        {"Name", ColumnType::Text}, {"No", ColumnType::Integer}, {"Note", ColumnType::Text}};
    l.indexes = {{"ByName", {0}, false, true}, {"ByNo", {1}, true, false}};
    l.version = version;
    return l;
}

struct Row
{
    QByteArray name;
    qint64 no = 0;
};

RowSource rowOf(const QByteArray &name, qint64 no)
{
    return [=](RowWriter &w) {
        w.text(0, name);
        w.integer(1, no);
        w.text(2, QByteArrayView());
    };
}

QList<Row> readAll(StoreTable *t, int index, bool forward = true)
{
    QList<Row> rows;
    const StoreStatus s =
        t->scan(index, {}, false, 0, forward, true, 0, [&](const RowReader &r, qint64, qint64) {
            rows.append({r.text(0).toByteArray(), r.integer(1)});
            return true;
        });
    if (!s.ok())
        qWarning("scan: %s", qPrintable(s.text));
    return rows;
}

QByteArrayList namesOf(const QList<Row> &rows)
{
    QByteArrayList names;
    for (const Row &r : rows)
        names.append(r.name);
    return names;
}

// A folder with its store, the file "Names" open in it.
struct Fixture
{
    QTemporaryDir dir;
    std::unique_ptr<StorageFolder> store = testStorage(dir.path());
    StoreTable *table = nullptr;
    StoreStatus opened = store->open(QStringLiteral("Names"), nameLayout(), true, &table);

    void add(const QByteArray &name, qint64 no)
    {
        qint64 id = 0;
        const StoreStatus s = table->insert(rowOf(name, no), &id);
        QVERIFY2(s.ok(), qPrintable(s.text));
    }
};

} // namespace

class TstStoreDriver : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { SKIP_WITHOUT_TEST_STORE(); }

    // Guards against a key that ignores letter case ordering differently on the two stores:
    // only ASCII letters fold, everything else orders by its bytes.
    void caseInsensitiveOrder_data()
    {
        QTest::addColumn<QByteArrayList>("stored");
        QTest::addColumn<QByteArrayList>("ordered");
        QTest::newRow("ascii letters fold")
            << QByteArrayList{"c", "B", "a"} << QByteArrayList{"a", "B", "c"};
        QTest::newRow("equal names keep storage order")
            << QByteArrayList{"smith", "SMITH", "Smith"}
            << QByteArrayList{"smith", "SMITH", "Smith"};
        QTest::newRow("accented letters do not fold")
            << QByteArrayList{"\xc3\xa9", "\xc3\x89", "z"}
            << QByteArrayList{"z", "\xc3\x89", "\xc3\xa9"};
        QTest::newRow("underscore sorts between the cases")
            << QByteArrayList{"_", "a", "Z"} << QByteArrayList{"_", "a", "Z"};
        QTest::newRow("digits and space before letters")
            << QByteArrayList{"b", " a", "1"} << QByteArrayList{" a", "1", "b"};
    }
    void caseInsensitiveOrder()
    {
        QFETCH(QByteArrayList, stored);
        QFETCH(QByteArrayList, ordered);
        Fixture f;
        QVERIFY2(f.opened.ok(), qPrintable(f.opened.text));
        qint64 no = 0;
        for (const QByteArray &n : stored)
            f.add(n, ++no);
        QCOMPARE(namesOf(readAll(f.table, 0)), ordered);
        QByteArrayList backward = ordered;
        std::reverse(backward.begin(), backward.end());
        QCOMPARE(namesOf(readAll(f.table, 0, false)), backward);
    }

    // Guards against a lookup on a key that ignores letter case folding its value otherwise
    // than the stored names (a server whose own collation folds accented letters).
    void caseInsensitiveLookup_data()
    {
        QTest::addColumn<QByteArray>("sought");
        QTest::addColumn<QByteArrayList>("found");
        QTest::newRow("ascii letters") << QByteArray("smith") << QByteArrayList{"Smith", "SMITH"};
        QTest::newRow("capital e acute") << QByteArray("\xc3\x89") << QByteArrayList{"\xc3\x89"};
        QTest::newRow("small e acute") << QByteArray("\xc3\xa9") << QByteArrayList{"\xc3\xa9"};
        QTest::newRow("capital e acute after a letter")
            << QByteArray("R\xc3\x89") << QByteArrayList{"r\xc3\x89"};
    }
    void caseInsensitiveLookup()
    {
        QFETCH(QByteArray, sought);
        QFETCH(QByteArrayList, found);
        Fixture f;
        QVERIFY2(f.opened.ok(), qPrintable(f.opened.text));
        const QByteArrayList names{"Smith",     "\xc3\x89",  "SMITH", "\xc3\xa9",
                                   "r\xc3\x89", "r\xc3\xa9", "Smyth"};
        for (int i = 0; i < names.size(); ++i)
            f.add(names[i], i + 1);
        QByteArrayList got;
        const StoreStatus s = f.table->findEqual(0, {StoreValue::ofText(sought)}, 0, 0,
                                                 [&](const RowReader &r, qint64, qint64) {
                                                     got.append(r.text(0).toByteArray());
                                                     return true;
                                                 });
        QVERIFY2(s.ok(), qPrintable(s.text));
        QCOMPARE(got, found);
        // A position on the same key starts at the same rows.
        QByteArrayList from;
        f.table->scan(0, {StoreValue::ofText(sought)}, false, 0, true, true, int(found.size()),
                      [&](const RowReader &r, qint64, qint64) {
                          from.append(r.text(0).toByteArray());
                          return true;
                      });
        QCOMPARE(from, found);
    }

    // Guards against a position among equal keys losing or repeating rows: paging through a
    // key with a row id position must give every row once, in both directions.
    void pagingAmongEqualKeys()
    {
        Fixture f;
        QVERIFY2(f.opened.ok(), qPrintable(f.opened.text));
        const QByteArrayList names{"b", "A", "a", "B", "a", "c", "A"};
        for (int i = 0; i < names.size(); ++i)
            f.add(names[i], i + 1);
        for (bool forward : {true, false}) {
            QList<qint64> seen;
            QList<StoreValue> from;
            qint64 fromRow = 0;
            bool useRowId = false;
            for (;;) {
                int got = 0;
                const StoreStatus s =
                    f.table->scan(0, from, useRowId, fromRow, forward, false, 2,
                                  [&](const RowReader &r, qint64 id, qint64) {
                                      seen.append(r.integer(1));
                                      from = {StoreValue::ofText(r.text(0).toByteArray())};
                                      fromRow = id;
                                      useRowId = true;
                                      ++got;
                                      return true;
                                  });
                QVERIFY2(s.ok(), qPrintable(s.text));
                if (got == 0)
                    break;
            }
            QList<qint64> expected{2, 3, 5, 7, 1, 4, 6};
            if (!forward)
                std::reverse(expected.begin(), expected.end());
            QCOMPARE(seen, expected);
        }
    }

    // Guards against a duplicate key inside a transaction ending the transaction: the numbering
    // above the store tries the next number in the same transaction.
    void duplicateInsideTransactionLeavesItUsable()
    {
        Fixture f;
        QVERIFY2(f.opened.ok(), qPrintable(f.opened.text));
        f.add("first", 1);
        QVERIFY(f.store->begin({QStringLiteral("Names")}, 2000).ok());
        StoreTable *t = f.store->table(QStringLiteral("Names"));
        QVERIFY(t);
        qint64 id = 0;
        QCOMPARE(t->insert(rowOf("again", 1), &id).code, StoreCode::Duplicate);
        const StoreStatus next = t->insert(rowOf("second", 2), &id);
        QVERIFY2(next.ok(), qPrintable(next.text));
        const StoreStatus c = f.store->commit();
        QVERIFY2(c.ok(), qPrintable(c.text));
        QCOMPARE(namesOf(readAll(f.table, 1)), (QByteArrayList{"first", "second"}));
    }

    // Guards against a rolled-back transaction leaving rows behind, and a committed one losing
    // them.
    void transactionIsAllOrNothing()
    {
        Fixture f;
        QVERIFY2(f.opened.ok(), qPrintable(f.opened.text));
        QVERIFY(f.store->begin({QStringLiteral("Names")}, 2000).ok());
        qint64 id = 0;
        QVERIFY(f.store->table(QStringLiteral("Names"))->insert(rowOf("gone", 1), &id).ok());
        f.store->rollback();
        QVERIFY(!f.store->inTransaction());
        QCOMPARE(readAll(f.table, 1).size(), 0);
        const StoreStatus w = f.store->writeTransaction(
            QStringLiteral("Names"), [&] { return f.table->insert(rowOf("kept", 2), &id); });
        QVERIFY2(w.ok(), qPrintable(w.text));
        const StoreStatus failed = f.store->writeTransaction(QStringLiteral("Names"), [&] {
            f.table->insert(rowOf("undone", 3), &id);
            return StoreStatus{StoreCode::Failed, QStringLiteral("stop")};
        });
        QCOMPARE(failed.code, StoreCode::Failed);
        QCOMPARE(namesOf(readAll(f.table, 1)), QByteArrayList{"kept"});
    }

    // Guards against a write transaction inside a read transaction (an import storing rows
    // while it reads their parents) being refused, or its failure undoing the reads' work.
    void writeInsideReadTransaction()
    {
        Fixture f;
        QVERIFY2(f.opened.ok(), qPrintable(f.opened.text));
        StoreTable *other = nullptr;
        QVERIFY(f.store->open(QStringLiteral("Other"), nameLayout(), true, &other).ok());
        f.add("parent", 1);
        qint64 id = 0;
        const StoreStatus s = f.store->readTransaction(QStringLiteral("Names"), [&] {
            if (readAll(f.table, 1).size() != 1)
                return StoreStatus{StoreCode::Failed, QStringLiteral("parent not read")};
            const StoreStatus kept = f.store->writeTransaction(
                QStringLiteral("Other"), [&] { return other->insert(rowOf("child", 1), &id); });
            if (!kept.ok())
                return kept;
            const StoreStatus undone = f.store->writeTransaction(QStringLiteral("Other"), [&] {
                other->insert(rowOf("undone", 2), &id);
                return StoreStatus{StoreCode::Failed, QStringLiteral("refused")};
            });
            return undone.code == StoreCode::Failed ? StoreStatus{} : undone;
        });
        QVERIFY2(s.ok(), qPrintable(s.text));
        QCOMPARE(namesOf(readAll(other, 1)), QByteArrayList{"child"});
        f.store->close(QStringLiteral("Other"));
    }

    // Guards against a lost update: a row changed since it was read is refused, a deleted one
    // is reported gone.
    void changedRowIsRefused()
    {
        Fixture f;
        QVERIFY2(f.opened.ok(), qPrintable(f.opened.text));
        qint64 id = 0;
        QVERIFY(f.table->insert(rowOf("a", 1), &id).ok());
        qint64 v = 0;
        QVERIFY(f.table->update(id, 1, rowOf("b", 1), &v).ok());
        QCOMPARE(v, 2);
        QCOMPARE(f.table->update(id, 1, rowOf("c", 1), &v).code, StoreCode::Conflict);
        QVERIFY(f.table->remove(id).ok());
        QCOMPARE(f.table->update(id, 2, rowOf("c", 1), &v).code, StoreCode::NotFound);
        QCOMPARE(f.table->remove(id).code, StoreCode::NotFound);
    }

    // Guards against a second station's wait for a file never ending, or ending as a failure
    // the caller cannot tell from damage.
    void lockWaitRunsOutAsBusy()
    {
        Fixture f;
        QVERIFY2(f.opened.ok(), qPrintable(f.opened.text));
        f.add("a", 1);
        auto other = testStorage(f.dir.path());
        StoreTable *t2 = nullptr;
        QVERIFY(other->open(QStringLiteral("Names"), nameLayout(), false, &t2).ok());
        QVERIFY(f.store->begin({QStringLiteral("Names")}, 2000).ok());
        qint64 id = 0;
        QVERIFY(f.store->table(QStringLiteral("Names"))->insert(rowOf("b", 2), &id).ok());
        QElapsedTimer timer;
        timer.start();
        const StoreStatus s = other->begin({QStringLiteral("Names")}, 300);
        QCOMPARE(s.code, StoreCode::Busy);
        QVERIFY(timer.elapsed() < 5000);
        f.store->rollback();
        QVERIFY(other->begin({QStringLiteral("Names")}, 300).ok());
        other->rollback();
        other->close(QStringLiteral("Names"));
    }

    void holdersAreNamedByTheirLogin_data()
    {
        QTest::addColumn<QString>("login");
        QTest::newRow("plain") << QStringLiteral("clerk");
        QTest::newRow("letters beyond ASCII") << QStringLiteral("Zoë Brontë");
    }
    // Guards against "in use by" naming the machine's account instead of the program's login,
    // a hold taken before the login keeping the old name, and the server garbling a name.
    void holdersAreNamedByTheirLogin()
    {
        QFETCH(QString, login);
        QTemporaryDir dir;
        auto one = testStorage(dir.path());
        auto two = testStorage(dir.path());
        StoreTable *t = nullptr;
        QVERIFY(one->open(QStringLiteral("Names"), nameLayout(), true, &t).ok());
        const auto loggedOut = qScopeGuard([] { setStationLogin(QString()); });
        setStationLogin(login);
        const QString station = QSysInfo::machineHostName() + QStringLiteral(" (") + login + u')';
        QCOMPARE(QString::fromUtf8(holderName()), station);
        const StoreStatus refused =
            two->openExclusive(QStringLiteral("Names"), nameLayout(), false, &t);
        QCOMPARE(refused.code, StoreCode::Busy);
        QVERIFY2(refused.text.contains(QStringLiteral("in use by ") + station),
                 qPrintable(refused.text));
        one->close(QStringLiteral("Names"));
    }

    // Guards against an exclusive open that another station's open does not keep out (or the
    // reverse), and a refusal that does not say who holds the file.
    void exclusiveOpenKeepsOthersOut()
    {
        QTemporaryDir dir;
        auto one = testStorage(dir.path());
        auto two = testStorage(dir.path());
        StoreTable *t = nullptr;
        QVERIFY(one->open(QStringLiteral("Names"), nameLayout(), true, &t).ok());
        const StoreStatus refused =
            two->openExclusive(QStringLiteral("Names"), nameLayout(), false, &t);
        QCOMPARE(refused.code, StoreCode::Busy);
        QVERIFY2(refused.text.contains(QString::fromUtf8(holderName())), qPrintable(refused.text));
        one->close(QStringLiteral("Names"));
        QVERIFY(two->openExclusive(QStringLiteral("Names"), nameLayout(), false, &t).ok());
        QVERIFY(two->isExclusive(QStringLiteral("Names")));
        QCOMPARE(one->open(QStringLiteral("Names"), nameLayout(), false, &t).code, StoreCode::Busy);
        two->close(QStringLiteral("Names"));
        QVERIFY(one->open(QStringLiteral("Names"), nameLayout(), false, &t).ok());
        one->close(QStringLiteral("Names"));
    }

    // Guards against a file that is not there being made by an open that must not create it.
    void missingFileIsNotCreated()
    {
        QTemporaryDir dir;
        auto store = testStorage(dir.path());
        StoreTable *t = nullptr;
        QCOMPARE(store->open(QStringLiteral("Absent"), nameLayout(), false, &t).code,
                 StoreCode::Missing);
        QVERIFY(!store->exists(QStringLiteral("Absent")));
    }

    // Guards against a layout change losing rows, row ids or the numbering: a renamed column
    // keeps its values, an added one is empty, and the next row id goes on past the old ones.
    void layoutUpgradeKeepsRowsAndNumbering()
    {
        QTemporaryDir dir;
        qint64 lastId = 0;
        {
            auto store = testStorage(dir.path());
            StoreTable *t = nullptr;
            QVERIFY(store->open(QStringLiteral("Names"), nameLayout(1), true, &t).ok());
            for (int i = 1; i <= 3; ++i)
                QVERIFY(t->insert(rowOf("n" + QByteArray::number(i), i), &lastId).ok());
            QVERIFY(t->remove(lastId).ok()); // the highest row id is gone, its number is not
            store->close(QStringLiteral("Names"));
        }
        TableLayout next = nameLayout(2);
        next.columns[0].name = "FullName";
        next.formerNames = {{"Name"}};
        next.columns.append({"Added", ColumnType::Integer});
        auto store = testStorage(dir.path());
        QCOMPARE(store->layoutVersion(QStringLiteral("Names")), 1);
        StoreTable *t = nullptr;
        const StoreStatus s = store->open(QStringLiteral("Names"), next, false, &t);
        QVERIFY2(s.ok(), qPrintable(s.text));
        QCOMPARE(store->layoutVersion(QStringLiteral("Names")), 2);
        QCOMPARE(namesOf(readAll(t, 1)), (QByteArrayList{"n1", "n2"}));
        qint64 id = 0;
        QVERIFY(t->insert(
                     [](RowWriter &w) {
                         w.text(0, "n4");
                         w.integer(1, 4);
                         w.text(2, "");
                         w.integer(3, 7);
                     },
                     &id)
                    .ok());
        QVERIFY2(id > lastId, qPrintable(QStringLiteral("%1 after %2").arg(id).arg(lastId)));
        qint64 highest = 0;
        QVERIFY(t->highestNumber(1, {}, {}, &highest).ok());
        QCOMPARE(highest, 4);
    }

    // Guards against a list at one station missing what another station stored: every kind of
    // committed write moves the watching station's change counter of the file, each one within
    // the once-a-second poll of an open list, however quickly they follow one another.
    void changeCounterMovesForEveryCommit_data()
    {
        QTest::addColumn<QString>("write");
        for (const char *w :
             {"insert", "update", "delete", "write transaction", "transaction over two files",
              "delete by value", "change by value", "bulk insert"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }
    void changeCounterMovesForEveryCommit()
    {
        QFETCH(QString, write);
        constexpr int Burst = 5;
        constexpr int PollMs = 1000;
        const QString names = QStringLiteral("Names"), others = QStringLiteral("Other");
        Fixture f;
        QVERIFY2(f.opened.ok(), qPrintable(f.opened.text));
        if (write == u"bulk insert" && !f.store->bulkInserts())
            QSKIP("this store writes rows one at a time");
        StoreTable *other = nullptr;
        QVERIFY(f.store->open(others, nameLayout(), true, &other).ok());
        QList<qint64> ids;
        for (int i = 0; i < Burst; ++i) {
            qint64 id = 0;
            QVERIFY(f.table->insert(rowOf("r" + QByteArray::number(i), i), &id).ok());
            ids.append(id);
        }
        qint64 version = 1;
        const auto commit = [&](int i) -> StoreStatus {
            const QByteArray name = "w" + QByteArray::number(i);
            const qint64 no = 100 + i;
            qint64 id = 0;
            if (write == u"insert")
                return f.table->insert(rowOf(name, no), &id);
            if (write == u"update")
                return f.table->update(ids[0], version, rowOf(name, 0), &version);
            if (write == u"delete")
                return f.table->remove(ids[i]);
            if (write == u"write transaction")
                return f.store->writeTransaction(
                    names, [&] { return f.table->insert(rowOf(name, no), &id); });
            if (write == u"transaction over two files") {
                if (StoreStatus s = f.store->begin({names, others}, 2000); !s.ok())
                    return s;
                StoreStatus s = f.store->table(names)->insert(rowOf(name, no), &id);
                if (s.ok())
                    s = f.store->table(others)->insert(rowOf(name, no), &id);
                if (!s.ok()) {
                    f.store->rollback();
                    return s;
                }
                return f.store->commit();
            }
            if (write == u"delete by value")
                return f.table->removeEqual(1, StoreValue::ofInteger(i), false, nullptr);
            if (write == u"change by value")
                return f.table->updateEqual(0, StoreValue::ofText("r" + QByteArray::number(i)),
                                            StoreValue::ofText(name), false);
            QList<BulkDuplicate> duplicates;
            return f.store->bulkInsert(
                names, -1, {},
                [&](const BulkRowSink &sink, bool *keep) {
                    *keep = true;
                    return sink(rowOf(name, no));
                },
                &duplicates);
        };

        auto watcher = testStorage(f.dir.path());
        StoreTable *t = nullptr;
        QVERIFY(watcher->open(names, nameLayout(), false, &t).ok());
        QVERIFY(watcher->open(others, nameLayout(), false, &t).ok());
        qint64 seen = watcher->changeCounter(names);
        qint64 seenOther = watcher->changeCounter(others);
        QVERIFY(seen >= 0 && seenOther >= 0);
        for (int i = 0; i < Burst; ++i) {
            const StoreStatus s = commit(i);
            QVERIFY2(s.ok(), qPrintable(s.text));
            QTRY_VERIFY_WITH_TIMEOUT(watcher->changeCounter(names) != seen, PollMs);
            seen = watcher->changeCounter(names);
            if (write == u"transaction over two files") {
                QTRY_VERIFY_WITH_TIMEOUT(watcher->changeCounter(others) != seenOther, PollMs);
                seenOther = watcher->changeCounter(others);
            }
        }
        watcher->close(others);
        watcher->close(names);
        f.store->close(others);
    }

    // Guards against the numbering of a text column reading numbers the other store would not.
    void textNumbering_data()
    {
        QTest::addColumn<QByteArrayList>("values");
        QTest::addColumn<qint64>("highest");
        QTest::newRow("empty file") << QByteArrayList{} << qint64(0);
        QTest::newRow("digits") << QByteArrayList{"9", "10", "007"} << qint64(10);
        QTest::newRow("leading space is no number") << QByteArrayList{"5", " 99"} << qint64(5);
        QTest::newRow("letters and signs are no number")
            << QByteArrayList{"3", "12a", "-40", "+41", ""} << qint64(3);
        QTest::newRow("too large for a number")
            << QByteArrayList{"99999999999999999999999"} << qint64(9223372036854775807LL);
    }
    void textNumbering()
    {
        QFETCH(QByteArrayList, values);
        QFETCH(qint64, highest);
        QTemporaryDir dir;
        auto store = testStorage(dir.path());
        TableLayout l;
        l.columns = {{"Code", ColumnType::Text}};
        l.version = 1;
        StoreTable *t = nullptr;
        QVERIFY(store->open(QStringLiteral("Codes"), l, true, &t).ok());
        for (const QByteArray &v : values) {
            qint64 id = 0;
            QVERIFY(t->insert([&](RowWriter &w) { w.text(0, v); }, &id).ok());
        }
        qint64 found = -1;
        QVERIFY(t->highestNumber(0, {}, {}, &found).ok());
        QCOMPARE(found, highest);
    }
};

QTEST_GUILESS_MAIN(TstStoreDriver)
#include "tst_storedriver.moc"
