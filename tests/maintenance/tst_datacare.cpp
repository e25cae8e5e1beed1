// The care of the data files: layout upgrades, exclusive access between contexts and processes,
// rebuilding, packing and rewriting a file, checking, backup and restore, repair of a damaged
// file, and what a process killed in the middle of each leaves behind.

#include "context.h"
#include "database.h"
#include "datacare.h"
#include "filemanager.h"
#include "filetransaction.h"
#include "fileupgrade.h"
#include "masterfiles.h"
#include "registry.h"
#include "relationmanager.h"
#include "sidefiles.h"
#include "workorderfiles.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QMap>
#include <QProcess>
#include <QRegularExpression>
#include <QSettings>
#include <QSysInfo>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <csignal>
#include <sys/resource.h>

#include <sqlite3.h>

namespace {

QString scratchFolder()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString root = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    return root + QStringLiteral("/ostrevan-care-XXXXXX");
}

class QuietSink final : public MessageSink
{
public:
    bool show(const Message &m) override
    {
        shown.append(m.text);
        return false;
    }
    QStringList shown;
};

// A working folder with the program's declarations and one context over it.
struct Shop
{
    explicit Shop(const QString &folder)
        : db(folder)
        , upgrade(db, folder + QStringLiteral("/profile.ini"))
    {
        declareDataFiles(upgrade);
    }
    Database db;
    FileUpgrade upgrade;
    QuietSink sink;
    Context ctx{db, sink};
};

// Stores \p count work orders with two lines each, all in one transaction.
void addWorkOrders(Context &ctx, int count)
{
    FileTransaction tx(ctx, {FileId::WorkOrderHeader, FileId::WorkOrderItem});
    QVERIFY(tx.begin());
    for (int i = 0; i < count; ++i) {
        QVERIFY(ctx.file<WorkOrderHeader>().prime());
        ctx.buffer<WorkOrderHeader>().CustomerID = i + 1;
        QVERIFY(ctx.file<WorkOrderHeader>().insert());
        for (int l = 0; l < 2; ++l) {
            QVERIFY(ctx.file<WorkOrderItem>().prime());
            ctx.buffer<WorkOrderItem>().WORKORDERNO = ctx.buffer<WorkOrderHeader>().WorkOrderNo;
            ctx.buffer<WorkOrderItem>().QTY = l + 1;
            QVERIFY(ctx.file<WorkOrderItem>().insert());
        }
    }
    QVERIFY(tx.commit());
}

// Deletes work order \p no with the delete rules.
void deleteWorkOrder(Context &ctx, int no)
{
    RelationManager &rel = ctx.relations<WorkOrderHeader>();
    QVERIFY(rel.open());
    ctx.buffer<WorkOrderHeader>().WorkOrderNo = no;
    QVERIFY(ctx.file<WorkOrderHeader>().fetch(ctx.file<WorkOrderHeader>().decl().primaryKey()));
    QVERIFY(rel.remove());
    rel.close();
}

// The number a new work order of the shop in \p folder takes (its reservation is dropped).
int nextWorkOrderNo(const QString &folder)
{
    Shop shop(folder);
    FileManager &h = shop.ctx.file<WorkOrderHeader>();
    if (!h.open() || !h.prime())
        return -1;
    const int no = shop.ctx.buffer<WorkOrderHeader>().WorkOrderNo;
    h.cancelInsert();
    h.close();
    return no;
}

qint64 rowsOf(const QString &folder, FileId id)
{
    Database db(folder);
    const QString name = Registry::instance().file(id).storageFileName();
    StoreTable *table = nullptr;
    if (!db.storage().open(name, db.codec(id).layout(), false, &table).ok())
        return -1;
    qint64 rows = -1;
    table->count(&rows);
    db.storage().close(name);
    return rows;
}

// The store's pages that hold records (not keys), in file order.
QList<int> recordPages(const QString &path)
{
    QList<int> pages;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db,
                           "SELECT pageno FROM dbstat WHERE name='records' AND pagetype='leaf' "
                           "ORDER BY pageno",
                           -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW)
            pages.append(sqlite3_column_int(st, 0));
    sqlite3_finalize(st);
    sqlite3_close(db);
    return pages;
}

void copyFolder(const QString &from, const QString &to)
{
    for (const QString &f : QDir(from).entryList(QDir::Files))
        QVERIFY(QFile::copy(QDir(from).absoluteFilePath(f), QDir(to).absoluteFilePath(f)));
}

QString pathOf(const QString &folder, FileId id)
{
    return QDir(folder).absoluteFilePath(Registry::instance().file(id).storageFileName());
}

std::unique_ptr<QProcess> start(const QString &program, const QStringList &args)
{
    auto p = std::make_unique<QProcess>();
    p->start(program, args);
    return p;
}

bool waitForLine(QProcess &p, QByteArrayView prefix, int timeoutMs = 30000)
{
    QElapsedTimer timer;
    timer.start();
    for (;;) {
        while (p.canReadLine())
            if (p.readLine().trimmed().startsWith(prefix))
                return true;
        if (p.state() == QProcess::NotRunning || timer.hasExpired(timeoutMs))
            return false;
        p.waitForReadyRead(50);
    }
}

// One row of the store's dbstat table per page of \p table: its number, type ("leaf",
// "internal", "overflow") and cells.
struct PageStat
{
    int page = 0;
    QByteArray type;
    int cells = 0;
};

QList<PageStat> pageStats(const QString &path, const char *table = "records")
{
    QList<PageStat> pages;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(
            db, "SELECT pageno, pagetype, ncell FROM dbstat WHERE name=? ORDER BY pageno", -1, &st,
            nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, table, -1, SQLITE_STATIC);
        while (sqlite3_step(st) == SQLITE_ROW)
            pages.append({sqlite3_column_int(st, 0),
                          reinterpret_cast<const char *>(sqlite3_column_text(st, 1)),
                          sqlite3_column_int(st, 2)});
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return pages;
}

// Every record of the store \p path, each as the text of all its columns, by record number.
QMap<qint64, QByteArray> storedRecords(const QString &path)
{
    QMap<qint64, QByteArray> rows;
    sqlite3 *db = nullptr;
    sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt *st = nullptr;
    if (sqlite3_prepare_v2(db, "SELECT * FROM records", -1, &st, nullptr) == SQLITE_OK)
        while (sqlite3_step(st) == SQLITE_ROW) {
            QByteArray row;
            for (int c = 0; c < sqlite3_column_count(st); ++c)
                row += QByteArray(reinterpret_cast<const char *>(sqlite3_column_blob(st, c)),
                                  sqlite3_column_bytes(st, c)) +
                       '|';
            rows.insert(sqlite3_column_int64(st, 0), row);
        }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return rows;
}

QStringList checkFolder(const QString &folder)
{
    Shop shop(folder);
    QStringList problems;
    datacare::check(shop.db, {}, &problems);
    return problems;
}

// Overwrites page \p page (counted from 1) of the store \p path with garbage.
void damagePage(const QString &path, int page)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::ReadWrite));
    QVERIFY(f.seek(qint64(page - 1) * 4096));
    QVERIFY(f.write(QByteArray(4096, '\x5a')) == 4096);
}

} // namespace

class TestDataCare : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Guards against an older file losing records or the contents of renamed fields and memos
    // when it is brought to the declared layout, or starting its numbering again.
    void olderLayoutIsUpgradedOnOpen()
    {
        QTemporaryDir dir(scratchFolder());
        const QString name = Registry::instance().file(FileId::RRDEFNBAND).storageFileName();
        {
            // The file as an earlier version wrote it: the condition under its former name,
            // no column count, and no layout version.
            Database old(dir.path());
            TableLayout layout = old.codec(FileId::RRDEFNBAND).layout();
            QVERIFY(layout.columns[4].name == "BandCondition");
            layout.columns[4].name = "Condition";
            layout.columns.removeLast();
            layout.indexes.clear();
            StoreTable *table = nullptr;
            QVERIFY(old.storage().open(name, layout, true, &table).ok());
            for (int i = 1; i <= 3; ++i)
                QVERIFY(table
                            ->insert(
                                [&](RowWriter &w) {
                                    w.integer(0, i);
                                    w.integer(1, 100 * i);
                                    w.integer(2, 0);
                                    w.integer(3, 0);
                                    w.text(4, QByteArray("Page > ") + QByteArray::number(i));
                                },
                                nullptr)
                            .ok());
            QVERIFY(table->remove(3).ok()); // the numbering has reached 3
            old.storage().close(name);
            QCOMPARE(old.storage().layoutVersion(name), 0);
        }
        Shop shop(dir.path());
        FileManager &f = shop.ctx.file<RRDEFNBAND>();
        QVERIFY(f.open());
        QStringList conditions;
        QList<int> widths;
        f.setStart(-1);
        while (f.next()) {
            conditions.append(shop.ctx.buffer<RRDEFNBAND>().BandCondition.toString());
            widths.append(shop.ctx.buffer<RRDEFNBAND>().WIDTH);
        }
        QCOMPARE(conditions, (QStringList{QStringLiteral("Page > 1"), QStringLiteral("Page > 2")}));
        QCOMPARE(widths, (QList<int>{100, 200}));
        QCOMPARE(shop.db.storage().layoutVersion(name), 1);
        // A new record goes on after the highest number the file ever gave.
        QVERIFY(f.prime());
        QVERIFY(f.insert());
        QCOMPARE(f.position(), 4);
        f.close();
        QVERIFY(shop.upgrade.badFile().isEmpty());
    }

    // Guards against the bad-file marker staying behind after a good open (the warning would
    // come on every start), against a marker left by a crash not being read or not cleared, and
    // against a crash in one working folder asking for a repair in the next folder opened.
    void badFileMarker()
    {
        QTemporaryDir dir(scratchFolder());
        Shop shop(dir.path());
        QVERIFY(shop.ctx.file(FileId::Vendor).open());
        shop.ctx.file(FileId::Vendor).close();
        QVERIFY(shop.upgrade.badFile().isEmpty());
        QVERIFY(QFile(dir.filePath(QStringLiteral("profile.ini"))).exists()); // it was written
        {
            QSettings crashed(dir.filePath(QStringLiteral("profile.ini")), QSettings::IniFormat);
            crashed.setValue(shop.upgrade.markerKey(), QStringLiteral("Vendor.tps  "));
        }
        QCOMPARE(shop.upgrade.badFile(), QStringLiteral("Vendor.tps"));
        // Another shop's folder opened by the same user knows nothing of that crash.
        QTemporaryDir other(scratchFolder());
        Database otherDb(other.path());
        FileUpgrade otherUpgrade(otherDb, dir.filePath(QStringLiteral("profile.ini")));
        QVERIFY(otherUpgrade.badFile().isEmpty());
        otherUpgrade.clearBadFile();
        QCOMPARE(shop.upgrade.badFile(), QStringLiteral("Vendor.tps"));
        shop.upgrade.clearBadFile();
        QVERIFY(shop.upgrade.badFile().isEmpty());
    }

    void exclusiveAccess_data()
    {
        QTest::addColumn<QString>("holder"); // none, context, process, killed
        QTest::addColumn<bool>("granted");
        QTest::addColumn<QString>("named");
        QTest::newRow("nobody else") << "none" << true << "";
        QTest::newRow("a list in another context")
            << "context" << false << "another window of this program";
        QTest::newRow("another workstation") << "process" << false << QSysInfo::machineHostName();
        QTest::newRow("a workstation that crashed") << "killed" << true << "";
    }

    // Guards against Build, Pack and Release rewriting a file that another window or another
    // workstation has open, against a refusal that does not say who holds the file, and against
    // a crashed workstation leaving the file marked in use.
    void exclusiveAccess()
    {
        QFETCH(QString, holder);
        QFETCH(bool, granted);
        QFETCH(QString, named);
        QTemporaryDir dir(scratchFolder());
        Shop shop(dir.path());
        addWorkOrders(shop.ctx, 3);
        Context other(shop.db, shop.sink);
        std::unique_ptr<QProcess> worker;
        if (holder == QLatin1String("context"))
            QVERIFY(other.file<WorkOrderHeader>().open());
        if (holder == QLatin1String("process") || holder == QLatin1String("killed")) {
            worker = start(QStringLiteral(OSTREVAN_CAREWORKER),
                           {QStringLiteral("hold"), dir.path(), QStringLiteral("WorkOrderHeader")});
            QVERIFY(waitForLine(*worker, "holding"));
            if (holder == QLatin1String("killed")) {
                worker->kill();
                QVERIFY(worker->waitForFinished());
            }
        }
        const QByteArray before = [&] {
            QFile f(pathOf(dir.path(), FileId::WorkOrderHeader));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        }();
        const StoreStatus s = datacare::build(shop.db, FileId::WorkOrderHeader);
        QCOMPARE(s.ok(), granted);
        if (!granted) {
            QCOMPARE(s.code, StoreCode::Busy);
            QVERIFY2(s.text.contains(named), qPrintable(s.text));
            QFile f(pathOf(dir.path(), FileId::WorkOrderHeader));
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), before); // refused: nothing changed
        }
        if (worker && worker->state() != QProcess::NotRunning) {
            worker->closeWriteChannel();
            worker->waitForFinished();
        }
    }

    // Guards against a file held alone for maintenance still being opened (and written) by
    // another context or another workstation meanwhile.
    void exclusiveHoldKeepsOthersOut()
    {
        QTemporaryDir dir(scratchFolder());
        Shop shop(dir.path());
        addWorkOrders(shop.ctx, 1);
        const FileDecl &decl = Registry::instance().file(FileId::Vendor);
        StoreTable *table = nullptr;
        QVERIFY(shop.db.storage()
                    .openExclusive(decl.storageFileName(), shop.db.codec(FileId::Vendor).layout(),
                                   true, &table)
                    .ok());
        Context other(shop.db, shop.sink);
        QVERIFY(!other.file(FileId::Vendor).open());
        auto worker = start(QStringLiteral(OSTREVAN_CAREWORKER),
                            {QStringLiteral("hold"), dir.path(), QStringLiteral("Vendor")});
        QVERIFY(worker->waitForFinished());
        QCOMPARE(worker->exitCode(), 1);
        shop.db.storage().close(decl.storageFileName());
        QVERIFY(other.file(FileId::Vendor).open());
        other.file(FileId::Vendor).close();
    }

    void maintenanceKeepsEveryRecord_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("build") << "build";
        QTest::newRow("pack") << "pack";
        QTest::newRow("freshen") << "freshen";
    }

    // Guards against an action losing or changing records, leaving keys unusable, or letting
    // storage positions of deleted records be given again.
    void maintenanceKeepsEveryRecord()
    {
        QFETCH(QString, action);
        QTemporaryDir dir(scratchFolder());
        Shop shop(dir.path());
        addWorkOrders(shop.ctx, 400);
        FileManager &h = shop.ctx.file<WorkOrderHeader>();
        QVERIFY(h.open());
        // The last 200 go: the file has free space, and the numbering is above what is left.
        for (int no = 201; no <= 400; ++no) {
            shop.ctx.buffer<WorkOrderHeader>().WorkOrderNo = no;
            QVERIFY(h.fetch(h.decl().primaryKey()));
            QVERIFY(shop.db.storage()
                        .writeTransaction(h.storageFileName(),
                                          [&] { return h.table()->remove(h.position()); })
                        .ok());
        }
        h.close();
        const QString path = pathOf(dir.path(), FileId::WorkOrderHeader);
        const qint64 sizeBefore = QFileInfo(path).size();
        StoreStatus s;
        if (action == QLatin1String("build"))
            s = datacare::build(shop.db, FileId::WorkOrderHeader);
        else if (action == QLatin1String("pack"))
            s = datacare::pack(shop.db, FileId::WorkOrderHeader);
        else
            s = datacare::freshen(shop.db, FileId::WorkOrderHeader);
        QVERIFY2(s.ok(), qPrintable(s.text));
        if (action == QLatin1String("pack"))
            QVERIFY(QFileInfo(path).size() < sizeBefore);
        QCOMPARE(rowsOf(dir.path(), FileId::WorkOrderHeader), 200);
        QStringList problems;
        QVERIFY(datacare::check(shop.db, {FileId::WorkOrderHeader}, &problems));
        QVERIFY(h.open());
        shop.ctx.buffer<WorkOrderHeader>().WorkOrderNo = 150;
        QVERIFY(h.fetch(h.decl().primaryKey()));
        QCOMPARE(shop.ctx.buffer<WorkOrderHeader>().CustomerID, 150);
        // Storage positions and numbers are never given twice, so a new record comes after
        // all 400.
        QVERIFY(h.prime());
        QVERIFY(h.position() > 400);
        QCOMPARE(int(shop.ctx.buffer<WorkOrderHeader>().WorkOrderNo), 401);
        h.cancelInsert();
        h.close();
    }

    void checkFindsProblems_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("expected");
        QTest::newRow("nothing wrong") << "none"
                                       << "";
        QTest::newRow("a line whose work order is gone") << "orphan"
                                                         << "WorkOrderItem";
        QTest::newRow("an overwritten page") << "page"
                                             << "WorkOrderHeader";
    }

    // Guards against check passing a folder with damaged pages or with records whose parent is
    // missing, or failing a sound one.
    void checkFindsProblems()
    {
        QFETCH(QString, damage);
        QFETCH(QString, expected);
        QTemporaryDir dir(scratchFolder());
        {
            Shop shop(dir.path());
            addWorkOrders(shop.ctx, 300);
            if (damage == QLatin1String("orphan")) {
                FileManager &item = shop.ctx.file<WorkOrderItem>();
                QVERIFY(item.open());
                QVERIFY(item.prime());
                shop.ctx.buffer<WorkOrderItem>().WORKORDERNO = 9999;
                QVERIFY(item.insert());
                item.close();
            }
        }
        if (damage == QLatin1String("page"))
            damagePage(pathOf(dir.path(), FileId::WorkOrderHeader), 3);
        const QStringList problems = checkFolder(dir.path());
        if (expected.isEmpty()) {
            QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        } else {
            QVERIFY(!problems.isEmpty());
            QVERIFY2(problems.first().startsWith(expected), qPrintable(problems.join(u'\n')));
        }
        // The tool says the same and fails.
        QProcess tool;
        tool.start(QStringLiteral(OSTREVAN_DATA_TOOL),
                   {QStringLiteral("--dir"), dir.path(), QStringLiteral("check")});
        QVERIFY(tool.waitForFinished());
        QCOMPARE(tool.exitCode(), expected.isEmpty() ? 0 : 1);
    }

    // Guards against a restored folder giving again the number of a work order deleted before
    // the backup was taken.
    void numbersGivenSurviveBackupAndRestore()
    {
        QTemporaryDir dir(scratchFolder());
        QTemporaryDir target(scratchFolder());
        QTemporaryDir restored(scratchFolder());
        {
            Shop shop(dir.path());
            addWorkOrders(shop.ctx, 5);
            deleteWorkOrder(shop.ctx, 5);
            QVERIFY(datacare::backup(shop.db, target.path(), {}, nullptr).ok());
        }
        const StoreStatus s = datacare::restore(restored.path(), target.path(), nullptr);
        QVERIFY2(s.ok(), qPrintable(s.text));
        QCOMPARE(nextWorkOrderNo(restored.path()), 6);
    }

    // Guards against a file written before numbers were kept failing to open, or numbering
    // from anything but its highest number stored.
    void fileFromBeforeNumbersWereKept()
    {
        QTemporaryDir dir(scratchFolder());
        {
            Shop shop(dir.path());
            addWorkOrders(shop.ctx, 3);
        }
        sqlite3 *db = nullptr;
        QCOMPARE(sqlite3_open(QFile::encodeName(pathOf(dir.path(), FileId::WorkOrderHeader)), &db),
                 SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "DROP TABLE numbers", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        QCOMPARE(nextWorkOrderNo(dir.path()), 4);
        QVERIFY(checkFolder(dir.path()).isEmpty());
    }

    // Guards against check failing a folder whose kept number fell behind one stored by hand,
    // or leaving it behind, so that deleting that record would give its number again.
    void checkRaisesANumberKeptBelowTheStored()
    {
        QTemporaryDir dir(scratchFolder());
        {
            Shop shop(dir.path());
            addWorkOrders(shop.ctx, 3);
            FileManager &h = shop.ctx.file<WorkOrderHeader>();
            QVERIFY(h.open());
            h.codec().clear(h.record());
            shop.ctx.buffer<WorkOrderHeader>().WorkOrderNo = 10;
            shop.ctx.buffer<WorkOrderHeader>().CustomerID = 1;
            QVERIFY(h.insert());
            h.close();
        }
        QProcess tool;
        tool.start(QStringLiteral(OSTREVAN_DATA_TOOL),
                   {QStringLiteral("--dir"), dir.path(), QStringLiteral("check")});
        QVERIFY(tool.waitForFinished());
        const QString out = QString::fromUtf8(tool.readAllStandardOutput());
        QCOMPARE(tool.exitCode(), 0);
        QVERIFY2(out.contains(QStringLiteral("WorkOrderHeader (WorkOrderHeader.tps): the highest "
                                             "WOH:WorkOrderNo given was kept as 3, below 10 on "
                                             "file; it is now kept as 10")) &&
                     out.contains(QStringLiteral("No problems found")),
                 qPrintable(out));
        {
            Shop shop(dir.path());
            QStringList problems;
            QStringList mended;
            QVERIFY(datacare::check(shop.db, {}, &problems, &mended));
            QVERIFY2(mended.isEmpty(), qPrintable(mended.join(u'\n')));
            deleteWorkOrder(shop.ctx, 10);
        }
        QCOMPARE(nextWorkOrderNo(dir.path()), 11);
    }

    // Guards against a backup taken while another station inserts holding lines without their
    // work order, a copy that was not verified, or a restore that loses or mixes files.
    void backupWhileAnotherStationInserts()
    {
        QTemporaryDir dir(scratchFolder());
        QTemporaryDir target(scratchFolder());
        QTemporaryDir restored(scratchFolder());
        {
            Shop shop(dir.path());
            addWorkOrders(shop.ctx, 50);
        }
        auto worker = start(QStringLiteral(OSTREVAN_CAREWORKER),
                            {QStringLiteral("insert"), dir.path(), QStringLiteral("1000")});
        QVERIFY(waitForLine(*worker, "inserting"));
        QTest::qWait(50);
        {
            Shop shop(dir.path());
            QStringList report;
            const StoreStatus s = datacare::backup(shop.db, target.path(), {}, &report);
            QVERIFY2(s.ok(), qPrintable(s.text));
        }
        QVERIFY(waitForLine(*worker, "done", 120000));
        QVERIFY(worker->waitForFinished());
        const qint64 headers = rowsOf(target.path(), FileId::WorkOrderHeader);
        QVERIFY(headers >= 50);
        // Restored into a folder of its own, every line finds its work order.
        QStringList report;
        const StoreStatus s = datacare::restore(restored.path(), target.path(), &report);
        QVERIFY2(s.ok(), qPrintable(s.text));
        QCOMPARE(rowsOf(restored.path(), FileId::WorkOrderHeader), headers);
        const QStringList problems = checkFolder(restored.path());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        QVERIFY(QFileInfo::exists(restored.filePath(QStringLiteral("Ostrevan.sec"))) ==
                QFileInfo::exists(dir.filePath(QStringLiteral("Ostrevan.sec"))));
    }

    // Guards against a restore replacing files under a workstation that has the folder open.
    void restoreRefusedWhileTheFolderIsInUse()
    {
        QTemporaryDir dir(scratchFolder());
        QTemporaryDir target(scratchFolder());
        {
            Shop shop(dir.path());
            addWorkOrders(shop.ctx, 5);
            QVERIFY(datacare::backup(shop.db, target.path(), {}, nullptr).ok());
        }
        auto worker = start(QStringLiteral(OSTREVAN_CAREWORKER),
                            {QStringLiteral("hold"), dir.path(), QStringLiteral("Vendor")});
        QVERIFY(waitForLine(*worker, "holding"));
        const StoreStatus refused = datacare::restore(dir.path(), target.path(), nullptr);
        QCOMPARE(refused.code, StoreCode::Busy);
        QVERIFY2(refused.text.contains(QSysInfo::machineHostName()), qPrintable(refused.text));
        worker->closeWriteChannel();
        QVERIFY(worker->waitForFinished());
        QVERIFY(datacare::restore(dir.path(), target.path(), nullptr).ok());
    }

    // Guards against a restore from a damaged backup replacing good files.
    void restoreKeepsTheFilesWhenTheBackupIsDamaged()
    {
        QTemporaryDir dir(scratchFolder());
        QTemporaryDir target(scratchFolder());
        {
            Shop shop(dir.path());
            addWorkOrders(shop.ctx, 300);
            QVERIFY(datacare::backup(shop.db, target.path(), {}, nullptr).ok());
            addWorkOrders(shop.ctx, 1);
        }
        damagePage(pathOf(target.path(), FileId::WorkOrderItem), 4);
        const StoreStatus s = datacare::restore(dir.path(), target.path(), nullptr);
        QVERIFY(!s.ok());
        QCOMPARE(rowsOf(dir.path(), FileId::WorkOrderHeader), 301);
        QVERIFY(checkFolder(dir.path()).isEmpty());
    }

    // Guards against a restore that keeps data files the backup does not hold (records pointing
    // at customers the restore removed), leaves the replaced files or its copies behind, does
    // not say what it removed, or removes a users store the backup lacks.
    void restoreMakesTheFolderExactlyTheBackup()
    {
        QTemporaryDir dir(scratchFolder());
        QTemporaryDir target(scratchFolder());
        {
            Shop shop(dir.path());
            addWorkOrders(shop.ctx, 5);
            QVERIFY(datacare::backup(shop.db, target.path(), {}, nullptr).ok());
            addWorkOrders(shop.ctx, 3);
            FileManager &vendor = shop.ctx.file<Vendor>();
            QVERIFY(vendor.open());
            QVERIFY(vendor.prime());
            QVERIFY(vendor.insert());
            vendor.close();
        }
        const QString vendorFile = pathOf(dir.path(), FileId::Vendor);
        QVERIFY(QFileInfo::exists(vendorFile));
        // A users store the backup does not hold is kept: nobody is locked out.
        QFile users(dir.filePath(QStringLiteral("Ostrevan.sec")));
        QVERIFY(users.open(QIODevice::WriteOnly));
        users.write("the users");
        users.close();
        QVERIFY(!QFileInfo::exists(pathOf(target.path(), FileId::Vendor)));
        QStringList report;
        const StoreStatus s = datacare::restore(dir.path(), target.path(), &report);
        QVERIFY2(s.ok(), qPrintable(s.text));
        QCOMPARE(rowsOf(dir.path(), FileId::WorkOrderHeader), 5);
        QVERIFY(!QFileInfo::exists(vendorFile));
        QVERIFY2(report.contains(QFileInfo(vendorFile).fileName() +
                                 QStringLiteral(": not in the backup, removed")),
                 qPrintable(report.join(u'\n')));
        QVERIFY2(report.contains(QFileInfo(pathOf(dir.path(), FileId::WorkOrderHeader)).fileName() +
                                 QStringLiteral(": 5 records restored")),
                 qPrintable(report.join(u'\n')));
        QStringList data = QDir(dir.path()).entryList(QDir::Files);
        data.removeAll(QStringLiteral("profile.ini"));
        data.removeAll(QStringLiteral("Ostrevan-lastbackup.ini"));
        QVERIFY(data.removeAll(QStringLiteral("Ostrevan.sec")) == 1);
        QStringList backedUp = QDir(target.path()).entryList(QDir::Files);
        backedUp.removeAll(datacare::manifestName());
        backedUp.removeAll(datacare::backupLockName());
        QCOMPARE(data, backedUp);
    }

    // Guards against a second backup, or a restore, taking the staging folder of a backup under
    // way for one that was stopped and dropping it from under that backup.
    void backupUnderWayIsLeftAlone()
    {
        QTemporaryDir dir(scratchFolder());
        QTemporaryDir target(scratchFolder());
        Shop shop(dir.path());
        addWorkOrders(shop.ctx, 5);
        QVERIFY(datacare::backup(shop.db, target.path(), {}, nullptr).ok());
        datacare::BackupRun run(shop.db, target.path());
        QVERIFY(run.start().ok());
        QVERIFY(run.copy(0).ok());
        QTemporaryDir restored(scratchFolder());
        QCOMPARE(datacare::backup(shop.db, target.path(), {}, nullptr).code, StoreCode::Busy);
        QCOMPARE(datacare::restore(restored.path(), target.path(), nullptr).code, StoreCode::Busy);
        for (int i = 1; i < run.files().size(); ++i)
            QVERIFY(run.copy(i).ok());
        QVERIFY(run.finish().ok());
        QVERIFY(datacare::restore(restored.path(), target.path(), nullptr).ok());
        QCOMPARE(rowsOf(restored.path(), FileId::WorkOrderHeader), 5);
    }

    void interruptedRestoreIsSettled_data()
    {
        // The state a restore leaves when stopped at each step: its journal (named the first
        // time it is written, renamed once the restored files are verified), and each file of
        // the backup copied in beside the folder's or already in its place.
        QTest::addColumn<QString>("journal");
        QTest::addColumn<bool>("swapped");
        QTest::addColumn<bool>("restored"); // false: the folder as it was; true: the backup
        QTest::newRow("stopped while copying in, before the journal")
            << QString() << false << false;
        QTest::newRow("stopped while copying in")
            << QStringLiteral("Ostrevan.restore") << false << false;
        QTest::newRow("stopped while swapping")
            << QStringLiteral("Ostrevan.restore") << true << false;
        QTest::newRow("stopped once verified")
            << QStringLiteral("Ostrevan.restored") << true << true;
    }

    // Guards against a restore stopped halfway leaving its copies ("*.restoring") or the
    // replaced files behind, a file the backup brought in (one the folder did not hold) kept
    // when the restore is undone, or a verified restore undone into a mixture.
    void interruptedRestoreIsSettled()
    {
        QFETCH(QString, journal);
        QFETCH(bool, swapped);
        QFETCH(bool, restored);
        QTemporaryDir backup(scratchFolder());
        QTemporaryDir dir(scratchFolder());
        {
            Shop shop(backup.path());
            addWorkOrders(shop.ctx, 2);
            FileManager &vendor = shop.ctx.file<Vendor>();
            QVERIFY(vendor.open());
            vendor.close();
        }
        {
            Shop shop(dir.path());
            addWorkOrders(shop.ctx, 5);
        }
        QByteArray text;
        for (const FileId id : {FileId::WorkOrderHeader, FileId::WorkOrderItem, FileId::Vendor}) {
            const QString path = pathOf(dir.path(), id);
            const bool held = QFileInfo::exists(path);
            text += (held ? "" : "+") + QFileInfo(path).fileName().toUtf8() + '\n';
            if (swapped && held)
                QVERIFY(QFile::rename(path, path + QStringLiteral(".replaced")));
            QVERIFY(QFile::copy(pathOf(backup.path(), id),
                                swapped ? path : path + QStringLiteral(".restoring")));
        }
        if (!journal.isEmpty()) {
            QFile j(dir.filePath(journal));
            QVERIFY(j.open(QIODevice::WriteOnly));
            j.write(text);
        }
        datacare::finishInterruptedRestore(dir.path());
        QCOMPARE(rowsOf(dir.path(), FileId::WorkOrderHeader), restored ? 2 : 5);
        QCOMPARE(rowsOf(dir.path(), FileId::WorkOrderItem), restored ? 4 : 10);
        QCOMPARE(QFileInfo::exists(pathOf(dir.path(), FileId::Vendor)), restored);
        const QStringList left =
            QDir(dir.path())
                .entryList({QStringLiteral("*.restoring"), QStringLiteral("*.replaced"),
                            QStringLiteral("Ostrevan.restore*")},
                           QDir::Files | QDir::Hidden);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
        const QStringList problems = checkFolder(dir.path());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
    }

    // Guards against a repair that loses records it could still read, overwrites the damaged
    // original, or takes a file that is not a data file for one.
    void repairRecoversEveryReadableRecord()
    {
        QTemporaryDir dir(scratchFolder());
        {
            Shop shop(dir.path());
            addWorkOrders(shop.ctx, 2000);
        }
        const QString path = pathOf(dir.path(), FileId::WorkOrderHeader);
        const QList<int> pages = recordPages(path);
        QVERIFY(pages.size() > 10);
        damagePage(path, pages[pages.size() / 2]);
        QVERIFY(!checkFolder(dir.path()).isEmpty());
        QProcess tool;
        tool.start(QStringLiteral(OSTREVAN_DATA_TOOL),
                   {QStringLiteral("--dir"), dir.path(), QStringLiteral("repair"),
                    QStringLiteral("WorkOrderHeader")});
        QVERIFY(tool.waitForFinished(60000));
        const QString said =
            QString::fromLocal8Bit(tool.readAllStandardOutput() + tool.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("records recovered")), qPrintable(said));
        QVERIFY(QFileInfo::exists(path + QStringLiteral(".damaged")));
        QCOMPARE(tool.exitCode(), 1); // records were lost
        const qint64 left = rowsOf(dir.path(), FileId::WorkOrderHeader);
        // One page of records at most is lost.
        QVERIFY2(left < 2000 && left > 2000 - 100, qPrintable(QString::number(left)));
        QVERIFY(checkFolder(dir.path()).filter(QStringLiteral("WorkOrderHeader (")).isEmpty());
        // Every record kept is the one stored.
        Shop shop(dir.path());
        FileManager &h = shop.ctx.file<WorkOrderHeader>();
        QVERIFY(h.open());
        h.setStart(-1);
        int seen = 0;
        while (h.next()) {
            ++seen;
            QCOMPARE(shop.ctx.buffer<WorkOrderHeader>().CustomerID,
                     shop.ctx.buffer<WorkOrderHeader>().WorkOrderNo);
        }
        QCOMPARE(seen, int(left));
        h.close();

        QFile other(dir.filePath(QStringLiteral("notes.tps")));
        QVERIFY(other.open(QIODevice::WriteOnly));
        other.write("not a data file\n");
        other.close();
        QProcess fix;
        fix.setWorkingDirectory(dir.path());
        fix.start(QStringLiteral(OSTREVAN_TPSFIX),
                  {QStringLiteral("notes.tps"), QStringLiteral("/E:notes.tpe")});
        QVERIFY(fix.waitForFinished());
        QCOMPARE(fix.exitCode(), 2);
        QVERIFY(fix.readAllStandardError().contains("Not a keyed-store file."));
    }

    void repairKeepsEveryIntactRecord_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("a leaf in the middle") << "leaf";
        QTest::newRow("the interior page") << "interior";
        QTest::newRow("the first page") << "first page";
        QTest::newRow("the header") << "header";
        QTest::newRow("the list of free pages") << "freelist";
        QTest::newRow("the end cut off") << "truncated";
    }

    // Guards against a repair that reads only what the damaged key tree still reaches (losing
    // whole records on pages below a damaged interior page, or every record when the header or
    // catalogue is damaged), that brings deleted records back from free pages, that calls a
    // file busy that nobody holds, or that understates what was lost.
    void repairKeepsEveryIntactRecord()
    {
        QFETCH(QString, damage);
        QTemporaryDir dir(scratchFolder());
        const QString path = pathOf(dir.path(), FileId::WorkOrderHeader);
        {
            Shop shop(dir.path());
            addWorkOrders(shop.ctx, 3000);
        }
        if (damage == QLatin1String("freelist")) {
            // Records deleted long ago leave their pages on the list of free pages.
            sqlite3 *db = nullptr;
            sqlite3_open(QFile::encodeName(path).constData(), &db);
            QCOMPARE(sqlite3_exec(db, "DELETE FROM records WHERE rid BETWEEN 1001 AND 1600",
                                  nullptr, nullptr, nullptr),
                     SQLITE_OK);
            sqlite3_close(db);
        }
        const QMap<qint64, QByteArray> before = storedRecords(path);
        const QList<PageStat> pages = pageStats(path);
        QList<PageStat> leaves;
        for (const PageStat &p : pages)
            if (p.type == "leaf")
                leaves.append(p);
        QVERIFY(leaves.size() > 10);
        // The records expected back: all of them, but those on a leaf that is overwritten.
        qint64 lost = 0;
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadWrite));
        if (damage == QLatin1String("leaf")) {
            const PageStat &leaf = leaves[leaves.size() / 2];
            damagePage(path, leaf.page);
            lost = leaf.cells;
        } else if (damage == QLatin1String("interior")) {
            const auto interior = std::find_if(pages.cbegin(), pages.cend(), [](const PageStat &p) {
                return p.type == "internal";
            });
            QVERIFY(interior != pages.cend());
            damagePage(path, interior->page);
        } else if (damage == QLatin1String("first page")) {
            damagePage(path, 1);
        } else if (damage == QLatin1String("header")) {
            QVERIFY(file.seek(0));
            QVERIFY(file.write(QByteArray(100, '\x5a')) == 100);
        } else if (damage == QLatin1String("freelist")) {
            QVERIFY(file.seek(32));
            const QByteArray trunk = file.read(4);
            const int page = (uchar(trunk[0]) << 24) | (uchar(trunk[1]) << 16) |
                             (uchar(trunk[2]) << 8) | uchar(trunk[3]);
            QVERIFY(page > 1);
            damagePage(path, page);
        } else if (damage == QLatin1String("truncated")) {
            const int keep = leaves[leaves.size() / 2].page;
            for (const PageStat &p : leaves)
                if (p.page > keep)
                    lost += p.cells;
            QVERIFY(file.resize(qint64(keep) * 4096));
        }
        file.close();

        QProcess tool;
        tool.start(QStringLiteral(OSTREVAN_DATA_TOOL),
                   {QStringLiteral("--dir"), dir.path(), QStringLiteral("repair"),
                    QStringLiteral("WorkOrderHeader")});
        QVERIFY(tool.waitForFinished(120000));
        const QString said =
            QString::fromLocal8Bit(tool.readAllStandardOutput() + tool.readAllStandardError());
        QVERIFY2(said.contains(QStringLiteral("records recovered")), qPrintable(said));
        QVERIFY2(!said.contains(QStringLiteral("exclusive")) &&
                     !said.contains(QStringLiteral("in use")),
                 qPrintable(said));
        const QMap<qint64, QByteArray> after = storedRecords(path);
        // Every record back is the one stored, and every record whose bytes were intact is back.
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            QVERIFY2(before.value(it.key()) == it.value(), qPrintable(QString::number(it.key())));
        QCOMPARE(after.size(), before.size() - lost);
        // The count of what was lost is what the file lost, or brackets it.
        const QRegularExpressionMatch exact =
            QRegularExpression(QStringLiteral(" (\\d+) could not be read")).match(said);
        const QRegularExpressionMatch bounds =
            QRegularExpression(
                QStringLiteral(
                    "at least (\\d+) could not be read \\(the damaged pages held up to (\\d+)\\)"))
                .match(said);
        if (lost == 0) {
            QCOMPARE(tool.exitCode(), 0);
            QVERIFY2(!said.contains(QStringLiteral("could not be read")), qPrintable(said));
        } else {
            QCOMPARE(tool.exitCode(), 1);
            if (bounds.hasMatch()) {
                QVERIFY2(bounds.captured(1).toLongLong() <= lost &&
                             lost <= bounds.captured(2).toLongLong(),
                         qPrintable(said));
                QVERIFY(bounds.captured(1).toLongLong() > 0);
            } else {
                QVERIFY2(exact.hasMatch() && exact.captured(1).toLongLong() == lost,
                         qPrintable(said));
            }
        }
        QVERIFY(QFileInfo::exists(path + QStringLiteral(".damaged")));
        QVERIFY(checkFolder(dir.path()).filter(QStringLiteral("WorkOrderHeader (")).isEmpty());
    }

    void killedMidwayLeavesFilesUsable_data()
    {
        QTest::addColumn<QString>("command");
        QTest::addColumn<int>("afterMs");
        for (const char *c : {"pack", "build", "backup", "restore", "freshen"})
            for (int ms : {40, 120, 300})
                QTest::newRow(qPrintable(
                    QStringLiteral("%1 killed after %2 ms").arg(QLatin1String(c)).arg(ms)))
                    << QString::fromLatin1(c) << ms;
    }

    // Guards against a process killed in the middle of Pack, Build, Freshen, backup or restore
    // leaving a data file damaged, incomplete or half replaced.
    void killedMidwayLeavesFilesUsable()
    {
        QFETCH(QString, command);
        QFETCH(int, afterMs);
        makeBigFolder();
        QTemporaryDir dir(scratchFolder());
        copyFolder(m_big->path(), dir.path());
        const qint64 headers = rowsOf(dir.path(), FileId::WorkOrderHeader);
        const qint64 lines = rowsOf(dir.path(), FileId::WorkOrderItem);
        std::unique_ptr<QProcess> tool;
        if (command == QLatin1String("freshen")) {
            tool = start(QStringLiteral(OSTREVAN_CAREWORKER),
                         {QStringLiteral("freshen"), dir.path(), QStringLiteral("WorkOrderItem")});
        } else {
            QStringList args{QStringLiteral("--dir"), dir.path(), command};
            if (command == QLatin1String("backup"))
                args.append(dir.path() + QStringLiteral("-copy"));
            if (command == QLatin1String("restore"))
                args.append(m_bigBackup->path());
            tool = start(QStringLiteral(OSTREVAN_DATA_TOOL), args);
        }
        QVERIFY(tool->waitForStarted());
        QTest::qWait(afterMs);
        tool->kill();
        tool->waitForFinished();
        QCOMPARE(tool->state(), QProcess::NotRunning);
        QDir(dir.path() + QStringLiteral("-copy")).removeRecursively();
        datacare::finishInterruptedRestore(dir.path());
        const QStringList left =
            QDir(dir.path())
                .entryList({QStringLiteral("*.restoring"), QStringLiteral("*.replaced")},
                           QDir::Files | QDir::Hidden);
        QVERIFY2(left.isEmpty(), qPrintable(left.join(u' ')));
        const QStringList problems = checkFolder(dir.path());
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join(u'\n')));
        const qint64 headersAfter = rowsOf(dir.path(), FileId::WorkOrderHeader);
        const qint64 linesAfter = rowsOf(dir.path(), FileId::WorkOrderItem);
        if (command == QLatin1String("restore")) {
            // Wholly the folder as it was, or wholly the backup.
            const bool original = headersAfter == headers && linesAfter == lines;
            const bool restoredWhole = headersAfter == headers - 10 && linesAfter == lines - 20;
            QVERIFY2(original || restoredWhole,
                     qPrintable(QStringLiteral("%1 %2").arg(headersAfter).arg(linesAfter)));
        } else {
            QCOMPARE(headersAfter, headers);
            QCOMPARE(linesAfter, lines);
        }
    }

    void stoppedBackupKeepsThePreviousOne_data()
    {
        QTest::addColumn<int>("afterMs"); // killed after this long; 0: the disk fills up
        for (int ms : {10, 40, 80, 160})
            QTest::newRow(qPrintable(QStringLiteral("killed after %1 ms").arg(ms))) << ms;
        QTest::newRow("a full disk") << 0;
    }

    // Guards against a new backup into the folder of the previous one destroying the previous
    // one before the new one is whole and verified: a backup stopped by a kill or a full disk
    // must leave one complete backup there, which a restore takes back.
    void stoppedBackupKeepsThePreviousOne()
    {
        QFETCH(int, afterMs);
        makeBigFolder();
        QTemporaryDir target(scratchFolder());
        copyFolder(m_bigBackup->path(), target.path());
        auto tool = std::make_unique<QProcess>();
        if (afterMs == 0)
            tool->setChildProcessModifier([] {
                // Writing past the limit fails as a full disk does, without the signal that would
                // end the process.
                signal(SIGXFSZ, SIG_IGN);
                const rlimit rl{256 * 1024, 256 * 1024};
                setrlimit(RLIMIT_FSIZE, &rl);
            });
        tool->start(QStringLiteral(OSTREVAN_DATA_TOOL), {QStringLiteral("--dir"), m_big->path(),
                                                         QStringLiteral("backup"), target.path()});
        QVERIFY(tool->waitForStarted());
        if (afterMs > 0) {
            QTest::qWait(afterMs);
            tool->kill();
        }
        tool->waitForFinished(120000);
        QCOMPARE(tool->state(), QProcess::NotRunning);
        if (afterMs == 0) {
            QCOMPARE(tool->exitCode(), 1);
            QVERIFY(!QFileInfo::exists(datacare::stagingFolder(target.path())));
        }
        // What is there restores whole: the previous backup, or the new one when it finished.
        QTemporaryDir restored(scratchFolder());
        const StoreStatus s = datacare::restore(restored.path(), target.path(), nullptr);
        QVERIFY2(s.ok(), qPrintable(s.text));
        const qint64 headers = rowsOf(restored.path(), FileId::WorkOrderHeader);
        QVERIFY2(headers == 20000 || (afterMs > 0 && headers == 20010),
                 qPrintable(QString::number(headers)));
        QCOMPARE(rowsOf(restored.path(), FileId::WorkOrderItem), headers * 2);
        QVERIFY(checkFolder(restored.path()).isEmpty());
        QVERIFY(!QFileInfo::exists(datacare::stagingFolder(target.path())));
    }

private:
    // A folder large enough for each command to take a while, and a backup of it taken before
    // ten more work orders were added.
    void makeBigFolder()
    {
        if (m_big)
            return;
        m_big = std::make_unique<QTemporaryDir>(scratchFolder());
        m_bigBackup = std::make_unique<QTemporaryDir>(scratchFolder());
        Shop shop(m_big->path());
        addWorkOrders(shop.ctx, 20000);
        QVERIFY(datacare::backup(shop.db, m_bigBackup->path(), {}, nullptr).ok());
        addWorkOrders(shop.ctx, 10);
    }

    std::unique_ptr<QTemporaryDir> m_big;
    std::unique_ptr<QTemporaryDir> m_bigBackup;
};

QTEST_GUILESS_MAIN(TestDataCare)
#include "tst_datacare.moc"
