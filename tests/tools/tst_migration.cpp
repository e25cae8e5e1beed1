// Moving a shop between the files of its working folder and a database server with the data
// tool: every record of every file arrives, in its order, and nothing is overwritten.

#include "context.h"
#include "database.h"
#include "datacare.h"
#include "datasource.h"
#include "filemanager.h"
#include "invoicefiles.h"
#include "masterfiles.h"
#include "migration.h"
#include "purchasefiles.h"
#include "registry.h"
#include "sqlitestore.h"
#include "storefault.h"
#include "teststore.h"
#include "toolshop.h"
#include "workorderfiles.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

using Run = ToolRun;

Run runTool(const QString &folder, QStringList args)
{
    return runDataTool(folder, QStringList{u"--dir"_s, folder} + args);
}

class Silent final : public MessageSink
{
public:
    bool show(const Message &) override { return false; }
};

template <typename R, typename Fill> void add(Context &ctx, Fill fill)
{
    FileManager &f = ctx.file<R>();
    QVERIFY(f.open());
    QVERIFY(f.prime());
    fill(ctx.buffer<R>());
    QVERIFY(f.insert());
    f.close();
}

// Adds a record of R and deletes it again: its number is given and must never come back.
template <typename R> void addAndDelete(Context &ctx)
{
    FileManager &f = ctx.file<R>();
    QVERIFY(f.open());
    QVERIFY(f.prime());
    QVERIFY(f.insert());
    QVERIFY(
        ctx.database()
            .storage()
            .writeTransaction(f.storageFileName(), [&] { return f.table()->remove(f.position()); })
            .ok());
    f.close();
}

// A small shop: accounts (two whose names differ only in case, and a gap left by a deleted
// one), work orders with lines, an invoice with lines and payments, a purchase order with lines.
void seedShop(const QString &folder)
{
    Database db(folder);
    Silent sink;
    Context ctx(db, sink);
    add<Company>(ctx, [](Company &c) {
        c.RECID = 1;
        c.NAME = u"Garage Ørsted & Søn"_s;
    });
    for (const QString &name : {u"Smith"_s, u"Gone"_s, u"smith"_s, u"Álvarez"_s}) {
        if (name == u"Gone") {
            // A record reserved and given up leaves a gap in the storage order.
            FileManager &customers = ctx.file<Customer>();
            QVERIFY(customers.open());
            QVERIFY(customers.prime());
            QVERIFY(customers.cancelInsert());
            customers.close();
            continue;
        }
        add<Customer>(ctx, [&](Customer &c) {
            c.LName = name;
            c.City = u"Lakeland"_s;
        });
    }
    for (int w = 0; w < 2; ++w) {
        qint32 number = 0;
        add<WorkOrderHeader>(ctx, [&](WorkOrderHeader &h) {
            h.CustomerID = w + 1;
            h.Make = u"Volvo"_s;
            QVERIFY(h.Total.set(Decimal(123456 + w, 2)));
            number = h.WorkOrderNo;
        });
        for (int l = 0; l < 2; ++l)
            add<WorkOrderItem>(ctx, [&](WorkOrderItem &i) {
                i.WORKORDERNO = number;
                i.DESCRIPTION = u"Brake pads, line %1"_s.arg(l + 1);
                i.QTY = l + 1;
                QVERIFY(i.PRICE.set(Decimal(4999, 2)));
            });
    }
    qint32 invoice = 0;
    add<Invoice>(ctx, [&](Invoice &i) {
        i.CstNo = 1;
        i.Name = u"Smith"_s;
        i.Total = 101.35;
        invoice = i.No;
    });
    for (int l = 0; l < 2; ++l)
        add<InvItem>(ctx, [&](InvItem &i) {
            i.InvNo = QString::number(invoice);
            i.ROW = l + 1;
            i.DESCRIPTION = u"Oil change"_s;
            QVERIFY(i.PRICE.set(Decimal(2995, 2)));
        });
    for (const qint64 cents : {5000, 5135})
        add<Payments>(ctx, [&](Payments &p) {
            p.InvoiceNbr = invoice;
            p.METHOD = u"Cash"_s;
            QVERIFY(p.AMOUNT.set(Decimal(cents, 2)));
        });
    add<Vendor>(ctx, [](Vendor &v) {
        v.VENDORID = u"ACME"_s;
        v.VENDORNAME = u"Acme Parts"_s;
    });
    qint32 order = 0;
    add<PurHead>(ctx, [&](PurHead &p) {
        p.VendorId = u"ACME"_s;
        order = p.OrderNO;
    });
    for (int l = 0; l < 2; ++l)
        add<PurItems>(ctx, [&](PurItems &i) {
            i.OrdetNo = QString::number(order);
            i.DESCRIPTION = u"Filter"_s;
            i.PRICE = 3.5 + l;
        });
    addAndDelete<WorkOrderHeader>(ctx);
    addAndDelete<Invoice>(ctx);
    addAndDelete<PurHead>(ctx);
}

using Rows = QList<QVariantList>;

// Every row of every keyed file that exists, in storage order, column by column, read with the
// program's declarations.
QMap<QString, Rows> contents(std::unique_ptr<StorageFolder> storage)
{
    if (!storage)
        return {{u"not opened"_s, {}}};
    Database db(std::move(storage));
    migration::declareFiles(db);
    QMap<QString, Rows> all;
    for (const FileId id : datacare::keyedFiles()) {
        const QString name = Registry::instance().file(id).storageFileName();
        if (!db.storage().exists(name))
            continue;
        const TableLayout &layout = db.codec(id).layout();
        StoreTable *table = nullptr;
        const StoreStatus s = db.storage().open(name, layout, false, &table);
        if (!s.ok()) {
            all[name] = {{s.text}};
            continue;
        }
        Rows rows;
        table->scan(-1, {}, false, 0, true, true, 0, [&](const RowReader &row, qint64, qint64) {
            QVariantList values;
            for (int c = 0; c < layout.columns.size(); ++c) {
                switch (layout.columns[c].type) {
                case ColumnType::Integer:
                    values.append(row.integer(c));
                    break;
                case ColumnType::Real:
                    values.append(row.real(c));
                    break;
                case ColumnType::Text:
                    values.append(row.text(c).toByteArray());
                    break;
                case ColumnType::Blob:
                    values.append(row.blob(c).toByteArray());
                    break;
                }
            }
            rows.append(values);
            return true;
        });
        // The numbers the file has given go along with its records.
        Rows kept;
        table->keptNumbers([&](const KeptNumber &n) {
            kept.append({n.column, n.group, n.highest});
            return true;
        });
        db.storage().close(name);
        all[name] = rows;
        all[name + u" kept numbers"_s] = kept;
    }
    return all;
}

QMap<QString, Rows> folderContents(const QString &folder)
{
    return contents(std::make_unique<SqliteFolder>(folder));
}

QMap<QString, Rows> serverContents(const QString &folder, const PgSource &server)
{
    DataSource source;
    source.kind = DataSource::Kind::Server;
    source.server = server;
    return contents(openStore(folder, source).storage);
}

} // namespace

class TestMigration : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void copiesEveryRecordBetweenFolders();
    void roundTripThroughTheServer();
    void refusesToOverwrite();
    void refusedRecordWritesNothing();
};

// The copy must keep every record, every column and the storage order of each file (records
// with equal keys in the order they were stored), and put nothing in place unless all arrived.
void TestMigration::copiesEveryRecordBetweenFolders()
{
    QTemporaryDir from;
    QTemporaryDir to;
    seedShop(from.path());
    const QString staging = QDir(to.path()).absoluteFilePath(u"staging"_s);
    QVERIFY(QDir().mkpath(staging));
    QList<migration::CopiedFile> copied;
    {
        Database source(from.path());
        Database target(staging);
        const StoreStatus s = migration::copyAll(source, target, {}, &copied);
        QVERIFY2(s.ok(), qPrintable(s.text));
    }
    const StoreStatus placed = migration::putInPlace(staging, to.path(), copied);
    QVERIFY2(placed.ok(), qPrintable(placed.text));
    const QMap<QString, Rows> before = folderContents(from.path());
    QCOMPARE(folderContents(to.path()), before);
    QCOMPARE(before.value(Registry::instance().file(FileId::Customer).storageFileName()).size(), 3);
    QCOMPARE(
        before.value(Registry::instance().file(FileId::WorkOrderItem).storageFileName()).size(), 4);
    // Invoice 2 was deleted: the file keeps it as given.
    const Rows keptInvoices = before.value(
        Registry::instance().file(FileId::Invoice).storageFileName() + u" kept numbers"_s);
    QCOMPARE(keptInvoices.size(), 1);
    QCOMPARE(keptInvoices.first().last().toLongLong(), 2);
}

// A shop's folder must reach the server and come back with every record kept, and the tools
// must then run against the server named in the folder's data-source file.
void TestMigration::roundTripThroughTheServer()
{
    if (qEnvironmentVariableIsEmpty("OSTREVAN_TEST_PG"))
        QSKIP("needs a database server: set OSTREVAN_TEST_PG (scripts/test.sh does)");
    QTemporaryDir shop;
    QTemporaryDir back;
    QTemporaryDir station;
    seedShop(shop.path());
    const PgSource server = testServerSource(shop.path());
    const QMap<QString, Rows> before = folderContents(shop.path());

    const Run to = runTool(shop.path(), {u"migrate"_s, u"--to"_s, server.url()});
    QVERIFY2(to.status == 0, qPrintable(to.err));
    QVERIFY2(to.out.contains(QRegularExpression(u"Customer\\s+\\S+\\s+3\\n"_s)),
             qPrintable(to.out));
    QVERIFY2(to.out.contains(u"Total: 19 records in 10 files"_s), qPrintable(to.out));
    QCOMPARE(serverContents(shop.path(), server), before);

    // Another station's folder names the server; the tool works there unchanged.
    QFile dsn(QDir(station.path()).absoluteFilePath(u"Ostrevan.dsn"_s));
    QVERIFY(dsn.open(QIODevice::WriteOnly));
    dsn.write("[Server]\nURL=" + server.url().toUtf8() + '\n');
    dsn.close();
    const Run files = runTool(station.path(), {u"files"_s});
    QVERIFY2(files.status == 0, qPrintable(files.err));
    QVERIFY2(files.out.contains(QRegularExpression(u"\\nPayments\\s+\\S+\\s+2\\n"_s)),
             qPrintable(files.out));

    const Run from = runTool(back.path(), {u"migrate"_s, u"--from"_s, server.url()});
    QVERIFY2(from.status == 0, qPrintable(from.err));
    QCOMPARE(folderContents(back.path()), before);
    QVERIFY(!QFileInfo::exists(QDir(back.path()).absoluteFilePath(u"Ostrevan.migrating"_s)));
    // The files come back in the program's layout version.
    Database returned(back.path());
    migration::declareFiles(returned);
    for (const FileId id : datacare::keyedFiles()) {
        const QString name = Registry::instance().file(id).storageFileName();
        if (returned.storage().exists(name))
            QCOMPARE(returned.storage().layoutVersion(name), returned.codec(id).layout().version);
    }
}

// A schema that holds records, or a folder that holds data files, must never be overwritten:
// the refusal leaves both sides as they were.
void TestMigration::refusesToOverwrite()
{
    if (qEnvironmentVariableIsEmpty("OSTREVAN_TEST_PG"))
        QSKIP("needs a database server: set OSTREVAN_TEST_PG (scripts/test.sh does)");
    QTemporaryDir shop;
    QTemporaryDir other;
    seedShop(shop.path());
    const PgSource server = testServerSource(shop.path());
    QCOMPARE(runTool(shop.path(), {u"migrate"_s, u"--to"_s, server.url()}).status, 0);
    const QMap<QString, Rows> onServer = serverContents(shop.path(), server);

    seedShop(other.path());
    const QMap<QString, Rows> otherFiles = folderContents(other.path());
    const Run into = runTool(other.path(), {u"migrate"_s, u"--to"_s, server.url()});
    QCOMPARE(into.status, 2);
    QVERIFY2(into.err.contains(u"already holds records"_s), qPrintable(into.err));
    QCOMPARE(serverContents(shop.path(), server), onServer);

    const Run back = runTool(other.path(), {u"migrate"_s, u"--from"_s, server.url()});
    QCOMPARE(back.status, 2);
    QVERIFY2(back.err.contains(u"already holds data files"_s), qPrintable(back.err));
    QCOMPARE(folderContents(other.path()), otherFiles);
}

// One file refused halfway (a full disk) must leave the server without a single record of any
// file, the ones copied before it included, so that the copy can simply be run again.
void TestMigration::refusedRecordWritesNothing()
{
    if (qEnvironmentVariableIsEmpty("OSTREVAN_TEST_PG"))
        QSKIP("needs a database server: set OSTREVAN_TEST_PG (scripts/test.sh does)");
    QTemporaryDir shop;
    seedShop(shop.path());
    const PgSource server = testServerSource(shop.path());
    const QString lines = Registry::instance().file(FileId::WorkOrderItem).storageFileName();
    {
        DataSource source;
        source.kind = DataSource::Kind::Server;
        source.server = server;
        OpenedStore opened = openStore(shop.path(), source);
        QVERIFY2(opened.storage, qPrintable(opened.problem));
        Database db(std::move(opened.storage));
        migration::declareFiles(db);
        StoreTable *table = nullptr;
        QVERIFY(
            db.storage().open(lines, db.codec(FileId::WorkOrderItem).layout(), true, &table).ok());
        db.storage().close(lines);
        refuseInsertsIn(db.storage(), lines, 2, u"the disk is full"_s);
    }
    const Run r = runTool(shop.path(), {u"migrate"_s, u"--to"_s, server.url()});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(u"nothing was written"_s) && r.err.contains(u"WorkOrderItem"_s),
             qPrintable(r.err));
    const QMap<QString, Rows> left = serverContents(shop.path(), server);
    QVERIFY(left.contains(Registry::instance().file(FileId::Customer).storageFileName()));
    for (auto it = left.cbegin(); it != left.cend(); ++it)
        QVERIFY2(it.value().isEmpty(), qPrintable(it.key()));
}

QTEST_GUILESS_MAIN(TestMigration)
#include "tst_migration.moc"
