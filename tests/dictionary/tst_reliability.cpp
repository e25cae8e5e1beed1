// The data layer under stress: several stations numbering into one file at once, a station
// killed in the middle of a cascading delete, two stations changing the same record, and
// storage files that are damaged or have lost a key. The other stations are separate processes
// (storeworker) wherever locks between processes matter. Run with its data on a database server
// (teststore.h), the same stations meet on the server's tables; what is about the files of a
// folder as files (their journals, their pages) is skipped there.

#include "context.h"
#include "database.h"
#include "filemanager.h"
#include "masterfiles.h"
#include "recordcodec.h"
#include "relationmanager.h"
#include "teststore.h"
#include "workerlines.h"
#include "workorderfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QProcess>
#include <QSet>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <memory>
#include <vector>

namespace {

const QString WorkerPath = QStringLiteral(OSTREVAN_STOREWORKER);

constexpr int LinesPerWorkOrder = 500;

int keyIndex(const FileDecl &decl, const char *name)
{
    for (int k = 0; k < decl.keys.size(); ++k)
        if (decl.keys[k].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return k;
    qFatal("no key %s in %s", name, qPrintable(decl.label));
}

std::unique_ptr<QProcess> startWorker(const QStringList &args)
{
    auto p = std::make_unique<QProcess>();
    p->setProcessChannelMode(QProcess::SeparateChannels);
    p->start(WorkerPath, args);
    return p;
}

void drainLines(QProcess &p, QByteArrayList &lines)
{
    while (p.canReadLine())
        lines.append(p.readLine().trimmed());
    const QByteArray rest = p.readAll().trimmed();
    if (!rest.isEmpty())
        lines.append(rest);
}

QByteArrayList messagesIn(const QByteArrayList &lines)
{
    QByteArrayList m;
    for (const QByteArray &l : lines)
        if (l.startsWith("message "))
            m.append(l);
    return m;
}

/// Lines of work order \p no, counted through the lines' work order key.
int linesOf(Context &ctx, int no, Result *last = nullptr)
{
    FileManager &items = ctx.file<WorkOrderItem>();
    ctx.buffer<WorkOrderItem>().WORKORDERNO = no;
    items.setPosition(keyIndex(items.decl(), "Wor:FK_WorkOrder"));
    int n = 0;
    Result r;
    while ((r = items.next()) && ctx.buffer<WorkOrderItem>().WORKORDERNO == no)
        ++n;
    if (last)
        *last = r;
    return n;
}

bool headerExists(Context &ctx, int no)
{
    FileManager &f = ctx.file<WorkOrderHeader>();
    ctx.buffer<WorkOrderHeader>().WorkOrderNo = no;
    return f.fetch(f.decl().primaryKey()).isOk();
}

/// Writes \p workOrders headers numbered from 1 with LinesPerWorkOrder lines each, all in one
/// transaction, so that the fixture costs one commit instead of thousands; returns an error text.
QString writeWorkOrders(const QString &folder, int workOrders)
{
    Database db(testStorage(folder));
    CapturingMessageSink sink;
    Context ctx(db, sink);
    FileManager &headers = ctx.file<WorkOrderHeader>();
    FileManager &items = ctx.file<WorkOrderItem>();
    if (!headers.open() || !items.open())
        return QStringLiteral("cannot open the work order files");
    StorageFolder &storage = db.storage();
    const QString h = headers.storageFileName();
    const QString i = items.storageFileName();
    if (StoreStatus s = storage.begin({h, i}, 2000); !s.ok())
        return s.text;
    qint64 lineId = 0;
    for (int no = 1; no <= workOrders; ++no) {
        headers.codec().clear(headers.record());
        WorkOrderHeader &woh = ctx.buffer<WorkOrderHeader>();
        woh.WorkOrderNo = no;
        woh.Customer_Name = QStringLiteral("Work order %1").arg(no);
        StoreStatus s = storage.table(h)->insert(
            [&](RowWriter &w) { headers.codec().encode(headers.record(), headers.memos(), w); },
            nullptr);
        for (int line = 0; s.ok() && line < LinesPerWorkOrder; ++line) {
            items.codec().clear(items.record());
            WorkOrderItem &item = ctx.buffer<WorkOrderItem>();
            item.WOLINEID = qint32(++lineId);
            item.WORKORDERNO = no;
            item.DESCRIPTION = QStringLiteral("Line %1 of %2").arg(line).arg(no);
            s = storage.table(i)->insert(
                [&](RowWriter &w) { items.codec().encode(items.record(), items.memos(), w); },
                nullptr);
        }
        if (!s.ok()) {
            storage.rollback();
            return s.text;
        }
    }
    if (StoreStatus s = storage.commit(); !s.ok())
        return s.text;
    return {};
}

bool copyFolder(const QString &from, const QString &to)
{
    const QDir src(from);
    for (const QString &name : src.entryList(QDir::Files))
        if (!QFile::copy(src.filePath(name), QDir(to).filePath(name)))
            return false;
    return true;
}

// Working folders go to a memory file system where there is one: these tests write thousands
// of records, each flushed to disk on commit, and what they check (numbering, locks, what a
// killed process leaves behind) does not depend on the flush reaching the disk.
QString scratchFolder()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString root = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    return root + QStringLiteral("/ostrevan-test-XXXXXX");
}

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QStringList journalsIn(const QString &folder)
{
    return QDir(folder).entryList({QStringLiteral("*-journal"), QStringLiteral("*-mj*")},
                                  QDir::Files);
}

// The indexes of one store seen from outside the program, as a damaged store or a careless
// hand would leave them: inside the storage file of a folder, or on the test server, where each
// key's index is named after the key.
class StoreIndexes final
{
public:
    StoreIndexes(const QString &folder, const QString &fileName)
        : m_folder(folder)
        , m_fileName(fileName)
    {
        if (!testsOnServer())
            return;
        m_connection = QStringLiteral("reliability-indexes");
        const PgSource source = testServerSource(folder);
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QPSQL"), m_connection);
        db.setHostName(source.host);
        db.setPort(source.port);
        db.setDatabaseName(source.database);
        db.setUserName(source.user);
        db.open();
        m_schema = source.schema;
    }
    ~StoreIndexes()
    {
        if (m_connection.isEmpty())
            return;
        QSqlDatabase::database(m_connection, false).close();
        QSqlDatabase::removeDatabase(m_connection);
    }

    /// The index of key \p key as the store names it; empty when it has none.
    QString nameOf(const char *key) const
    {
        if (testsOnServer()) {
            QSqlQuery q(QSqlDatabase::database(m_connection, false));
            q.prepare(QStringLiteral("SELECT indexname FROM pg_indexes WHERE schemaname = ? AND "
                                     "tablename = ? AND starts_with(indexname, ?)"));
            q.addBindValue(m_schema);
            q.addBindValue(m_fileName);
            q.addBindValue(QLatin1String(key) + QLatin1Char('_'));
            return q.exec() && q.next() ? q.value(0).toString() : QString();
        }
        const QByteArray path = QFile::encodeName(QDir(m_folder).filePath(m_fileName));
        sqlite3 *db = nullptr;
        sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READONLY, nullptr);
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(db, "SELECT name FROM sqlite_master WHERE type='index' AND name=?", -1,
                           &st, nullptr);
        sqlite3_bind_text(st, 1, key, -1, SQLITE_STATIC);
        const QString found =
            sqlite3_step(st) == SQLITE_ROW
                ? QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)))
                : QString();
        sqlite3_finalize(st);
        sqlite3_close(db);
        return found;
    }
    bool exists(const char *key) const { return !nameOf(key).isEmpty(); }

    /// Drops the index of key \p key; false when it cannot.
    bool drop(const char *key)
    {
        const QString name = nameOf(key);
        if (name.isEmpty())
            return false;
        const auto quoted = [](QString id) {
            return QLatin1Char('"') + id.replace(QLatin1Char('"'), QLatin1String("\"\"")) +
                   QLatin1Char('"');
        };
        if (testsOnServer()) {
            QSqlQuery q(QSqlDatabase::database(m_connection, false));
            return q.exec(QStringLiteral("DROP INDEX ") + quoted(m_schema) + QLatin1Char('.') +
                          quoted(name));
        }
        const QByteArray path = QFile::encodeName(QDir(m_folder).filePath(m_fileName));
        sqlite3 *db = nullptr;
        if (sqlite3_open_v2(path.constData(), &db, SQLITE_OPEN_READWRITE, nullptr) != SQLITE_OK)
            return false;
        const QByteArray sql = (QStringLiteral("DROP INDEX ") + quoted(name)).toUtf8();
        const bool dropped =
            sqlite3_exec(db, sql.constData(), nullptr, nullptr, nullptr) == SQLITE_OK;
        sqlite3_close(db);
        return dropped;
    }

private:
    QString m_folder;
    QString m_fileName;
    QString m_connection;
    QString m_schema;
};

} // namespace

class TstReliability : public QObject
{
    Q_OBJECT

    QTemporaryDir m_workOrders{
        scratchFolder()}; // six work orders with their lines, copied for each kill
    static constexpr int WorkOrders = 6;

    /// Checks that every work order in \p folder is whole or entirely gone, that the store
    /// opened and read without a message, and that no line is left without its header.
    void verifyWholeOrGone(const QString &folder, int *remaining)
    {
        Database db(testStorage(folder));
        CapturingMessageSink sink;
        Context ctx(db, sink);
        QVERIFY(ctx.relations<WorkOrderHeader>().open());
        *remaining = 0;
        for (int no = 1; no <= WorkOrders; ++no) {
            const bool header = headerExists(ctx, no);
            Result last;
            const int lines = linesOf(ctx, no, &last);
            QVERIFY2(last.code() == Result::Code::EndOfFile || last.isOk(),
                     qPrintable(last.text()));
            QVERIFY2(
                header ? lines == LinesPerWorkOrder : lines == 0,
                qPrintable(QStringLiteral("work order %1: header %2, %3 lines")
                               .arg(no)
                               .arg(header ? QStringLiteral("present") : QStringLiteral("gone"))
                               .arg(lines)));
            *remaining += header ? 1 : 0;
        }
        qint64 allLines = 0;
        QVERIFY(ctx.file<WorkOrderItem>().table()->count(&allLines).ok());
        QCOMPARE(allLines, qint64(*remaining) * LinesPerWorkOrder);
        QVERIFY2(sink.messages().isEmpty(), qPrintable(sink.messages().value(0).text));
        ctx.relations<WorkOrderHeader>().close();
    }

    /// After a station was killed while deleting work order 1 of \p folder: every work order is
    /// whole or gone, work order 1 is gone when \p deleted and whole otherwise, and another
    /// station deletes the first work order left (the killed station's own when it is still
    /// there) at once, with its lines and nothing else.
    void verifyAfterKilledDelete(const QString &folder, bool deleted)
    {
        int remaining = 0;
        verifyWholeOrGone(folder, &remaining);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(remaining, deleted ? WorkOrders - 1 : WorkOrders);

        Database db(testStorage(folder));
        CapturingMessageSink sink;
        Context ctx(db, sink);
        QVERIFY(ctx.relations<WorkOrderHeader>().open());
        QCOMPARE(headerExists(ctx, 1), !deleted);
        const int next = deleted ? 2 : 1;
        QVERIFY(headerExists(ctx, next));
        QVERIFY(ctx.relations<WorkOrderHeader>().remove());
        QVERIFY(!headerExists(ctx, next));
        QCOMPARE(linesOf(ctx, next), 0);
        QCOMPARE(linesOf(ctx, 3), LinesPerWorkOrder);
        QVERIFY2(sink.messages().isEmpty(), qPrintable(sink.messages().value(0).text));
        ctx.relations<WorkOrderHeader>().close();
    }

    /// Gives \p folder the six work orders with their lines: a copy of the files written once,
    /// or on a server, written afresh into the folder's own schema.
    void fillWorkOrders(const QString &folder)
    {
        if (testsOnServer()) {
            const QString error = writeWorkOrders(folder, WorkOrders);
            QVERIFY2(error.isEmpty(), qPrintable(error));
            return;
        }
        QVERIFY(copyFolder(m_workOrders.path(), folder));
    }

private Q_SLOTS:
    void initTestCase()
    {
        SKIP_WITHOUT_TEST_STORE();
        QVERIFY2(QFileInfo(WorkerPath).isExecutable(), qPrintable(WorkerPath));
        QVERIFY(m_workOrders.isValid());
        if (testsOnServer())
            return;
        const QString error = writeWorkOrders(m_workOrders.path(), WorkOrders);
        QVERIFY2(error.isEmpty(), qPrintable(error));
    }

    // Guards against two stations taking the same number, or one station's reserved record
    // being stored over another's, when several number into one file at the same moment.
    void concurrentNumberingGivesDistinctNumbers()
    {
        constexpr int Stations = 4;
        constexpr int Each = 500;
        QTemporaryDir dir(scratchFolder());
        std::vector<std::unique_ptr<QProcess>> workers;
        for (int i = 0; i < Stations; ++i)
            workers.push_back(
                startWorker({QStringLiteral("insert"), dir.path(), QString::number(Each)}));
        QByteArrayList lines;
        for (auto &w : workers)
            QVERIFY2(waitForLine(*w, "ready", lines), w->readAllStandardError().constData());
        // Every station has its file open; let them all go at once.
        for (auto &w : workers)
            w->write("go\n");
        for (auto &w : workers) {
            QVERIFY(w->waitForFinished(120000));
            drainLines(*w, lines);
            QCOMPARE(w->exitStatus(), QProcess::NormalExit);
            QVERIFY2(w->exitCode() == 0, w->readAllStandardError().constData());
        }
        const QByteArrayList shown = messagesIn(lines);
        QVERIFY2(shown.isEmpty(), shown.join('\n').constData());

        Database db(testStorage(dir.path()));
        CapturingMessageSink sink;
        Context ctx(db, sink);
        FileManager &cst = ctx.file<Customer>();
        QVERIFY(cst.open());
        cst.setStart(cst.decl().primaryKey());
        QSet<int> numbers;
        QHash<QString, int> perStation;
        int records = 0;
        int highest = 0;
        Result r;
        while ((r = cst.next())) {
            ++records;
            numbers.insert(ctx.buffer<Customer>().No);
            highest = std::max(highest, int(ctx.buffer<Customer>().No));
            ++perStation[ctx.buffer<Customer>().LName.toString()];
        }
        QCOMPARE(r.code(), Result::Code::EndOfFile);
        QCOMPARE(records, Stations * Each);
        QCOMPARE(numbers.size(), Stations * Each);
        QCOMPARE(highest, Stations * Each);
        QCOMPARE(perStation.size(), Stations);
        for (auto it = perStation.cbegin(); it != perStation.cend(); ++it)
            QVERIFY2(it.value() == Each, qPrintable(it.key()));
        QVERIFY(sink.messages().isEmpty());
    }

    void killAtCommitStep_data()
    {
        QTest::addColumn<QString>("pause");
        QTest::addColumn<QString>("namePart");
        QTest::addColumn<bool>("deleted");
        QTest::addColumn<QStringList>("journalsLeft");
        // The commit over both files: write both journals and a journal naming them, write
        // both files, delete that journal (the commit is final from here on), delete the two.
        QTest::newRow("both files written, commit not final")
            << QStringLiteral("pause-before") << QStringLiteral("-mj") << false
            << QStringList{QStringLiteral("WorkOrderHeader.tps-journal"),
                           QStringLiteral("WorkOrderItem.tps-journal")};
        QTest::newRow("commit final, journals not yet removed")
            << QStringLiteral("pause-after") << QStringLiteral("-mj") << true
            << QStringList{QStringLiteral("WorkOrderHeader.tps-journal"),
                           QStringLiteral("WorkOrderItem.tps-journal")};
        QTest::newRow("commit final, one journal removed")
            << QStringLiteral("pause-after") << QStringLiteral("WorkOrderHeader.tps-journal")
            << true << QStringList{QStringLiteral("WorkOrderItem.tps-journal")};
    }

    // Guards against a delete over two files that is not atomic on disk (files committed one by
    // one, or a journal mode that cannot commit several files as one): a station killed at
    // each step of the commit leaves the work order whole or entirely gone, and the next
    // open recovers from the journals left behind without a message.
    void killAtCommitStep()
    {
        QFETCH(QString, pause);
        QFETCH(QString, namePart);
        QFETCH(bool, deleted);
        QFETCH(QStringList, journalsLeft);
        if (testsOnServer())
            QSKIP("the steps of a commit over several files are the files' own; the server "
                  "commits a transaction in one step, which killDuringCascadingDelete covers");
        QTemporaryDir dir(scratchFolder());
        QVERIFY(copyFolder(m_workOrders.path(), dir.path()));
        auto worker = startWorker({QStringLiteral("delete"), dir.path(), QStringLiteral("1"),
                                   QStringLiteral("1"), pause, namePart});
        QByteArrayList lines;
        const bool paused = waitForLine(*worker, "pausing at ", lines);
        worker->kill();
        worker->waitForFinished();
        drainLines(*worker, lines);
        QVERIFY2(paused, lines.join('\n').constData());
        QVERIFY2(messagesIn(lines).isEmpty(), lines.join('\n').constData());
        QStringList journals = journalsIn(dir.path());
        if (!deleted) {
            QCOMPARE(journals.filter(QStringLiteral("-mj")).size(), 1);
            journals.removeIf([](const QString &j) { return j.contains(QStringLiteral("-mj")); });
        }
        QCOMPARE(journals, journalsLeft);
        // Both files were written before the kill, so the open below has work to do.
        for (const char *name : {"WorkOrderHeader.tps", "WorkOrderItem.tps"})
            QVERIFY2(fileBytes(dir.filePath(QLatin1String(name))) !=
                         fileBytes(QDir(m_workOrders.path()).filePath(QLatin1String(name))),
                     name);

        verifyAfterKilledDelete(dir.path(), deleted);
        if (QTest::currentTestFailed())
            return;
        // The recovery took the journals with it.
        QVERIFY2(journalsIn(dir.path()).isEmpty(), qPrintable(journalsIn(dir.path()).join(u' ')));
    }

    void killAroundCommit_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<bool>("deleted");
        QTest::newRow("every part written, not committed") << QStringLiteral("before") << false;
        QTest::newRow("committed, the station not yet told") << QStringLiteral("after") << true;
    }

    // Guards against a cascading delete whose parts are final before its commit (a statement
    // committed alone, a transaction the store finishes for a client that is gone) and against
    // a killed station's locks outliving it: killed just before its commit, the work order is
    // whole; just after it, gone; and either way another station deletes one at once.
    void killAroundCommit()
    {
        QFETCH(QString, when);
        QFETCH(bool, deleted);
        QTemporaryDir dir(scratchFolder());
        fillWorkOrders(dir.path());
        if (QTest::currentTestFailed())
            return;
        auto worker = startWorker({QStringLiteral("delete"), dir.path(), QStringLiteral("1"),
                                   QStringLiteral("1"), QStringLiteral("commit-pause"), when});
        QByteArrayList lines;
        const bool paused = waitForLine(*worker, "pausing at commit", lines);
        worker->kill();
        worker->waitForFinished();
        drainLines(*worker, lines);
        QVERIFY2(paused, lines.join('\n').constData());
        QVERIFY2(messagesIn(lines).isEmpty(), lines.join('\n').constData());

        verifyAfterKilledDelete(dir.path(), deleted);
    }

    void killDuringCascadingDelete_data()
    {
        QTest::addColumn<int>("afterDeleting"); // the test kills when the worker says so
        QTest::addColumn<int>("dieAfterUs");    // or the worker kills itself (-1: it does not)
        QTest::newRow("killed as the second begins") << 2 << -1;
        QTest::newRow("killed as the fourth begins") << 4 << -1;
        // A delete takes about a millisecond: these moments fall all over the first few.
        for (int us = 0; us <= 3000; us += 250)
            QTest::addRow("dies %d us into the first", us) << 0 << us;
    }

    // Guards against a station killed at an arbitrary moment of a cascading delete leaving a
    // header without its lines, lines without their header, or a store that no longer opens.
    void killDuringCascadingDelete()
    {
        QFETCH(int, afterDeleting);
        QFETCH(int, dieAfterUs);
        QTemporaryDir dir(scratchFolder());
        fillWorkOrders(dir.path());
        if (QTest::currentTestFailed())
            return;
        QStringList args{QStringLiteral("delete"), dir.path(), QStringLiteral("1"),
                         QString::number(WorkOrders)};
        if (dieAfterUs >= 0)
            args << QStringLiteral("die-after") << QString::number(dieAfterUs);
        auto worker = startWorker(args);
        QByteArrayList lines;
        if (afterDeleting > 0) {
            QVERIFY2(waitForLine(*worker, "deleting " + QByteArray::number(afterDeleting), lines),
                     lines.join('\n').constData());
            worker->kill();
        }
        QVERIFY(worker->waitForFinished(30000));
        drainLines(*worker, lines);
        QVERIFY2(messagesIn(lines).isEmpty(), lines.join('\n').constData());
        const bool finished = worker->exitStatus() == QProcess::NormalExit;
        if (finished)
            QCOMPARE(worker->exitCode(), 0);
        const QStringList journals = journalsIn(dir.path());

        int remaining = 0;
        verifyWholeOrGone(dir.path(), &remaining);
        if (QTest::currentTestFailed())
            return;
        if (finished)
            QCOMPARE(remaining, 0);
        qInfo("%s: %d of %d work orders left; journals after the kill: %s",
              finished ? "finished" : "killed", remaining, WorkOrders,
              journals.isEmpty() ? "none" : qPrintable(journals.join(u' ')));
        if (remaining == 0)
            return;

        // The killed station's locks went with it: another station deletes the first work order
        // left, the one the killed station was deleting when it died, without waiting for it.
        Database db(testStorage(dir.path()));
        CapturingMessageSink sink;
        Context ctx(db, sink);
        QVERIFY(ctx.relations<WorkOrderHeader>().open());
        int first = 1;
        while (!headerExists(ctx, first))
            ++first;
        QVERIFY(ctx.relations<WorkOrderHeader>().remove());
        QVERIFY(!headerExists(ctx, first));
        QCOMPARE(linesOf(ctx, first), 0);
        QVERIFY2(sink.messages().isEmpty(), qPrintable(sink.messages().value(0).text));
        ctx.relations<WorkOrderHeader>().close();
    }

    void changedByAnotherContext_data()
    {
        QTest::addColumn<bool>("showOtherVersion");
        QTest::addColumn<int>("message");
        QTest::newRow("plain update") << false << 7;
        QTest::newRow("show the other version") << true << 8;
    }

    // Guards against a lost update: the second of two contexts that read the same record must
    // not store its change over the first one's, and ends up holding the stored version.
    void changedByAnotherContext()
    {
        QFETCH(bool, showOtherVersion);
        QFETCH(int, message);
        QTemporaryDir dir(scratchFolder());
        Database db(testStorage(dir.path()));
        CapturingMessageSink firstSink, secondSink;
        Context first(db, firstSink), second(db, secondSink);
        QVERIFY(first.relations<Customer>().open());
        QVERIFY(second.relations<Customer>().open());
        FileManager &f1 = first.file<Customer>();
        FileManager &f2 = second.file<Customer>();
        QVERIFY(f1.prime());
        first.buffer<Customer>().LName = QStringLiteral("Original");
        QVERIFY(f1.insert());
        second.buffer<Customer>().No = first.buffer<Customer>().No;
        QVERIFY(f2.fetch(f2.decl().primaryKey()));

        first.buffer<Customer>().LName = QStringLiteral("First change");
        QVERIFY(first.relations<Customer>().update());
        second.buffer<Customer>().LName = QStringLiteral("Second change");
        second.buffer<Customer>().City = QStringLiteral("Tampa");
        const Result r = second.relations<Customer>().update(showOtherVersion);
        QCOMPARE(r.message(), message);
        QCOMPARE(secondSink.numbers(), QList<int>{message});
        QVERIFY(firstSink.messages().isEmpty());

        // The stored record holds the first change, and so does the second buffer now.
        QCOMPARE(second.buffer<Customer>().LName.toString(), QStringLiteral("First change"));
        QCOMPARE(second.buffer<Customer>().City.toString(), QString());
        CapturingMessageSink thirdSink;
        Context third(db, thirdSink);
        QVERIFY(third.file<Customer>().open());
        third.buffer<Customer>().No = first.buffer<Customer>().No;
        QVERIFY(third.file<Customer>().fetch(0));
        QCOMPARE(third.buffer<Customer>().LName.toString(), QStringLiteral("First change"));

        // Having been shown the other version, the second context can store its change on it.
        second.buffer<Customer>().City = QStringLiteral("Tampa");
        QVERIFY(second.relations<Customer>().update());
        QVERIFY(third.file<Customer>().fetch(0));
        QCOMPARE(third.buffer<Customer>().LName.toString(), QStringLiteral("First change"));
        QCOMPARE(third.buffer<Customer>().City.toString(), QStringLiteral("Tampa"));
        // And the first context, which now holds a stale version, is refused in turn.
        first.buffer<Customer>().Zip = QStringLiteral("33801");
        QCOMPARE(first.relations<Customer>().update().message(), 7);
    }

    // Guards against lost-update detection that only works between contexts of one process:
    // a station in another process that read the record before it changed is refused.
    void changedByAnotherProcess()
    {
        QTemporaryDir dir(scratchFolder());
        {
            Database db(testStorage(dir.path()));
            CapturingMessageSink sink;
            Context ctx(db, sink);
            QVERIFY(ctx.file<Customer>().open());
            QVERIFY(ctx.file<Customer>().prime());
            ctx.buffer<Customer>().LName = QStringLiteral("Original");
            QVERIFY(ctx.file<Customer>().insert());
        }
        auto worker = startWorker({QStringLiteral("update"), dir.path(), QStringLiteral("1"),
                                   QStringLiteral("Other station")});
        QByteArrayList lines;
        QVERIFY2(waitForLine(*worker, "read", lines), worker->readAllStandardError().constData());

        Database db(testStorage(dir.path()));
        CapturingMessageSink sink;
        Context ctx(db, sink);
        QVERIFY(ctx.relations<Customer>().open());
        ctx.buffer<Customer>().No = 1;
        QVERIFY(ctx.file<Customer>().fetch(0));
        ctx.buffer<Customer>().LName = QStringLiteral("This station");
        QVERIFY(ctx.relations<Customer>().update());

        worker->write("go\n");
        QVERIFY(worker->waitForFinished(30000));
        drainLines(*worker, lines);
        QCOMPARE(worker->exitCode(), 0);
        const QByteArrayList shown = messagesIn(lines);
        QCOMPARE(shown.size(), 1);
        QVERIFY2(shown.first().startsWith("message 7 "), shown.first().constData());
        QVERIFY(ctx.file<Customer>().fetch(0));
        QCOMPARE(ctx.buffer<Customer>().LName.toString(), QStringLiteral("This station"));
        QVERIFY(sink.messages().isEmpty());
    }

    void damagedFile_data()
    {
        QTest::addColumn<bool>("header");
        QTest::newRow("first 100 bytes overwritten") << true;
        QTest::newRow("a page in the middle overwritten") << false;
    }

    // Guards against a damaged storage file being read as if it were whole (records silently
    // missing) or crashing the program: the damage is reported on open or on the first read
    // that meets it.
    void damagedFile()
    {
        QFETCH(bool, header);
        if (testsOnServer())
            QSKIP("damaged pages of a storage file are the server's own care, not this program's");
        QTemporaryDir dir(scratchFolder());
        const QString path = dir.filePath(QStringLiteral("PRODUCT.tps"));
        constexpr int Products = 300;
        {
            Database db(dir.path());
            CapturingMessageSink sink;
            Context ctx(db, sink);
            FileManager &prd = ctx.file<Product>();
            QVERIFY(prd.open());
            // One transaction for the fixture; plain inserts leave no free pages, so every
            // page of the records table belongs to it.
            QVERIFY(db.storage()
                        .writeTransaction(
                            prd.storageFileName(),
                            [&] {
                                StoreStatus s;
                                for (int i = 0; i < Products && s.ok(); ++i) {
                                    if (!prd.prime())
                                        return StoreStatus{StoreCode::Failed,
                                                           QStringLiteral("prime failed")};
                                    Product &p = ctx.buffer<Product>();
                                    p.NO = QStringLiteral("P%1").arg(i, 5, 10, QLatin1Char('0'));
                                    p.NAME = QStringLiteral("Product number %1").arg(Products - i);
                                    p.VENDORID = QStringLiteral("V%1").arg(i % 7);
                                    s = prd.table()->insert(
                                        [&](RowWriter &w) {
                                            prd.codec().encode(prd.record(), prd.memos(), w);
                                        },
                                        nullptr);
                                }
                                return s;
                            })
                        .ok());
        }
        {
            // The middle one of the pages that hold records (the file keeps its numbers given
            // on a page of their own, which no read of the records meets).
            QList<qint64> recordPages;
            sqlite3 *db = nullptr;
            sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY,
                            nullptr);
            sqlite3_stmt *st = nullptr;
            if (sqlite3_prepare_v2(db,
                                   "SELECT pageno FROM dbstat WHERE name='records' ORDER BY "
                                   "pageno",
                                   -1, &st, nullptr) == SQLITE_OK)
                while (sqlite3_step(st) == SQLITE_ROW)
                    recordPages.append(sqlite3_column_int64(st, 0));
            sqlite3_finalize(st);
            sqlite3_close(db);
            QVERIFY2(recordPages.size() >= 4, "the fixture is too small to damage a middle page");
            QFile f(path);
            QVERIFY(f.open(QIODevice::ReadWrite));
            const qint64 pageSize = 4096;
            const qint64 offset = header ? 0 : pageSize * (recordPages[recordPages.size() / 2] - 1);
            const qint64 length = header ? 100 : pageSize;
            QVERIFY(f.seek(offset));
            QCOMPARE(f.write(QByteArray(length, char(0xA5))), length);
        }

        Database db(dir.path());
        CapturingMessageSink sink;
        Context ctx(db, sink);
        FileManager &prd = ctx.file<Product>();
        const Result opened = prd.open();
        if (header) {
            QCOMPARE(opened.message(), 26);
            QCOMPARE(sink.numbers(), QList<int>{26});
            QVERIFY(!prd.isOpen());
            return;
        }
        if (!opened) {
            QCOMPARE(sink.numbers(), QList<int>{26});
            return;
        }
        // Read every order: the storage order reads every page of the records.
        bool failed = false;
        for (int key = -1; key < prd.decl().keys.size(); ++key) {
            prd.setStart(key);
            Result r;
            while ((r = prd.next())) {
            }
            if (r.code() == Result::Code::Error) {
                QCOMPARE(r.message(), 1);
                failed = true;
            }
        }
        QVERIFY2(failed, "no read reported the damaged page");
        QVERIFY(!sink.messages().isEmpty());
        for (int n : sink.numbers())
            QCOMPARE(n, 1);
        prd.close();
    }

    void missingKey_data()
    {
        QTest::addColumn<bool>("allowRepair");
        QTest::newRow("repair allowed") << true;
        QTest::newRow("repair not allowed") << false;
    }

    // Guards against a store whose index was lost being used without it (reads in that key's
    // order would come back empty or unordered): the open reports message 30 and rebuilds it.
    void missingKey()
    {
        QFETCH(bool, allowRepair);
        QTemporaryDir dir(scratchFolder());
        const QStringList names{QStringLiteral("Young"), QStringLiteral("Adams"),
                                QStringLiteral("Moss")};
        {
            Database db(testStorage(dir.path()));
            CapturingMessageSink sink;
            Context ctx(db, sink);
            QVERIFY(ctx.file<Customer>().open());
            for (const QString &n : names) {
                QVERIFY(ctx.file<Customer>().prime());
                ctx.buffer<Customer>().LName = n;
                QVERIFY(ctx.file<Customer>().insert());
            }
        }
        StoreIndexes indexes(dir.path(), QStringLiteral("Customer.tps"));
        QVERIFY(indexes.exists("Cst:LastNameKey"));
        QVERIFY(indexes.drop("Cst:LastNameKey"));
        QVERIFY(!indexes.exists("Cst:LastNameKey"));

        Database db(testStorage(dir.path()));
        CapturingMessageSink sink;
        Context ctx(db, sink);
        FileManager &cst = ctx.file<Customer>();
        const Result opened = cst.open(allowRepair);
        QCOMPARE(sink.numbers(), QList<int>{30});
        QVERIFY(sink.messages().first().text.contains(QStringLiteral("Customer")));
        if (!allowRepair) {
            QCOMPARE(opened.message(), 30);
            QVERIFY(!cst.isOpen());
            QVERIFY(!indexes.exists("Cst:LastNameKey"));
            return;
        }
        QVERIFY(opened);
        QVERIFY(indexes.exists("Cst:LastNameKey"));
        cst.setStart(keyIndex(cst.decl(), "Cst:LastNameKey"));
        QStringList order;
        while (cst.next())
            order << ctx.buffer<Customer>().LName.toString();
        QCOMPARE(order, (QStringList{QStringLiteral("Adams"), QStringLiteral("Moss"),
                                     QStringLiteral("Young")}));
        cst.close();
        sink.clear();
        QVERIFY(cst.open());
        QVERIFY(sink.messages().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstReliability)
#include "tst_reliability.moc"
