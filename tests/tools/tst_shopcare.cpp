// The data tool on a whole shop: a new shop made without the program, a shop filled the way the
// program's windows fill it checking clean, a record that really lost its parent found, and a
// shop's export of every file read back into an empty copy.

#include "datacare.h"
#include "invoicefixture.h"
#include "registry.h"
#include "sendtoinvoice.h"
#include "workorderfixture.h"

#include "purchasefiles.h"

#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

using namespace Qt::StringLiterals;

namespace {

struct ToolRun
{
    int status = -1;
    QString out;
    QString err;
};

ToolRun runTool(const QString &folder, const QStringList &args)
{
    QProcess tool;
    tool.start(QStringLiteral(OSTREVAN_DATA_TOOL), QStringList{u"--dir"_s, folder} + args);
    ToolRun run;
    if (!tool.waitForFinished(120000))
        return run;
    run.status = tool.exitStatus() == QProcess::NormalExit ? tool.exitCode() : -1;
    run.out = QString::fromUtf8(tool.readAllStandardOutput());
    run.err = QString::fromUtf8(tool.readAllStandardError());
    return run;
}

// A shop as the windows leave it: the first run's company record, an employee, customers with
// a vehicle, vendors numbered 1 and 2 (no product is ever made for them), a work order sent to
// an invoice (whose lines then say "TBD" for their product), a payment, and a purchase order
// with its lines.
void fillShop(ShopFolder &shop)
{
    QVERIFY(datacare::createCompany(shop.ctx, u"Harbor Auto Repair"_s));
    const Employee &emp = shop.add<Employee>([](Employee &e) {
        e.FNAME = u"Dana"_s;
        e.LNAME = u"Reyes"_s;
    });
    const qint32 empId = emp.EmpId;
    qint32 customer = 0;
    for (const QString &name : {u"Ames"_s, u"Bell"_s}) {
        customer = shop.add<Customer>([&](Customer &c) { c.LName = name; }).No;
        shop.add<Vehicle>([&](Vehicle &v) {
            v.NO = customer;
            v.PRIORITY = Short(customer); // a unique key of its own
            v.MAKE = u"Ford"_s;
        });
    }
    for (const QString &name : {u"Parts Plus"_s, u"Coastal Supply"_s})
        shop.add<Vendor>([&](Vendor &v) { v.VENDORNAME = name; });
    const qint32 wo = addWorkOrder(shop,
                                   [&](WorkOrderHeader &h) {
                                       h.CompanyNbr = 1;
                                       h.CustomerID = customer;
                                       h.EmpID = QString::number(empId);
                                       h.Customer_Name = u"Bell"_s;
                                   },
                                   {{PartsAndMaterials.toString(), u"Oil filter"_s, 1, u"8.95"_s},
                                    {ServiceAndLabor.toString(), u"Labour"_s, 2, u"45.00"_s}});
    shop.ctx.file<WorkOrderHeader>().close();
    shop.sink.queueAnswers(QList<bool>{true});
    const std::optional<qint32> invoice = sendWorkOrderToInvoice(shop.ctx, wo);
    QVERIFY(invoice);
    shop.add<Payments>([&](Payments &p) {
        p.InvoiceNbr = *invoice;
        p.METHOD = u"cash"_s;
    });
    const qint32 order = shop.add<PurHead>([](PurHead &h) {
                                 h.VendorId = u"2"_s;
                                 h.CompanyID = 1;
                             })
                             .OrderNO;
    for (const QString &product : {u"OF-12"_s, u"BP-7"_s})
        shop.add<PurItems>([&](PurItems &l) {
            l.OrdetNo = QString::number(order);
            l.PRODUCTNO = product;
        });
    for (int i = 0; i < FileCount; ++i)
        if (shop.ctx.file(FileId(i)).isOpen())
            shop.ctx.file(FileId(i)).close();
}

// The keyed files' labels, each file after the files its records name as parents.
QStringList parentsFirst()
{
    const Registry &reg = Registry::instance();
    QList<FileId> left = datacare::keyedFiles();
    QStringList order;
    while (!left.isEmpty()) {
        for (int i = 0; i < left.size(); ++i) {
            bool ready = true;
            for (const RelationDecl &r : reg.parentLinks(left[i]))
                ready = ready && (r.parent == left[i] || !left.contains(r.parent));
            if (ready) {
                order.append(reg.file(left.takeAt(i)).label);
                break;
            }
        }
    }
    return order;
}

} // namespace

class TestShopCare : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Guards against check failing a healthy shop: vendors reported for having no product of
    // their number, invoice lines for a typed product number ("TBD"), and an exit status that
    // then makes every scripted check fail.
    void checkPassesAShopTheProgramFilled()
    {
        QTemporaryDir fresh;
        QCOMPARE(runTool(fresh.path(), {u"create"_s}).status, 0);
        ToolRun run = runTool(fresh.path(), {u"check"_s});
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));

        ShopFolder shop;
        fillShop(shop);
        run = runTool(shop.dir.path(), {u"check"_s});
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
        QVERIFY2(run.out.contains(u"No problems found"_s), qPrintable(run.out));
    }

    void checkFindsARealOrphan_data()
    {
        QTest::addColumn<QString>("parent");
        QTest::addColumn<QString>("child");
        QTest::newRow("payment of no invoice") << u"Invoice"_s << u"Payments ("_s;
        QTest::newRow("invoice line of no invoice") << u"Invoice"_s << u"InvItem ("_s;
        QTest::newRow("order line of no order") << u"PurHead"_s << u"PurItems ("_s;
        QTest::newRow("vehicle of no customer") << u"Customer"_s << u"Vehicle ("_s;
        QTest::newRow("order of no vendor") << u"Vendor"_s << u"PurHead ("_s;
    }

    // Guards against check passing a record whose parent is gone where the program's rules
    // never leave one, and against a report that does not name the record.
    void checkFindsARealOrphan()
    {
        QFETCH(QString, parent);
        QFETCH(QString, child);
        ShopFolder shop;
        fillShop(shop);
        // The parents go behind the relations' back, straight from the stored file.
        const FileDecl *decl = Registry::instance().byLabel(parent);
        QVERIFY(decl);
        sqlite3 *db = nullptr;
        QCOMPARE(
            sqlite3_open(QFile::encodeName(shop.dir.filePath(decl->storageFileName())).constData(),
                         &db),
            SQLITE_OK);
        QCOMPARE(sqlite3_exec(db, "DELETE FROM records", nullptr, nullptr, nullptr), SQLITE_OK);
        sqlite3_close(db);
        const ToolRun run = runTool(shop.dir.path(), {u"check"_s});
        QCOMPARE(run.status, 1);
        const QStringList lines = run.out.split(u'\n').filter(child);
        QVERIFY2(!lines.isEmpty() && lines.first().contains(u": record "_s) &&
                     lines.first().contains(u"holds no record with"_s),
                 qPrintable(run.out));
    }

    // Guards against a shop being unable to read back its own export: rows refused for a
    // typed product number, or records that come back different.
    void exportOfEveryFileImportsIntoAnEmptyCopy()
    {
        ShopFolder shop;
        fillShop(shop);
        QTemporaryDir copy;
        QCOMPARE(runTool(copy.path(), {u"create"_s}).status, 0);
        for (const QString &label : parentsFirst()) {
            const ToolRun exported = runTool(shop.dir.path(), {u"export"_s, label});
            QVERIFY2(exported.status == 0, qPrintable(label + exported.err));
            const QString csv = copy.filePath(label + u".csv"_s);
            QFile file(csv);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(exported.out.toUtf8());
            file.close();
            const ToolRun imported = runTool(copy.path(), {u"import"_s, label, csv});
            QVERIFY2(imported.status == 0, qPrintable(label + u": "_s + imported.err));
            QFile::remove(csv);
            const ToolRun back = runTool(copy.path(), {u"export"_s, label});
            QCOMPARE(back.out, exported.out);
        }
        const ToolRun run = runTool(copy.path(), {u"check"_s});
        QVERIFY2(run.status == 0, qPrintable(run.out + run.err));
    }

    void createMakesANewShop_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("empty folder") << u"."_s << QStringList{u"create"_s};
        QTest::newRow("new folder, named company")
            << u"new/shop"_s << QStringList{u"create"_s, u"--company"_s, u"Harbor Auto"_s};
    }

    // Guards against a shop that cannot be started without the window: every command refusing
    // a folder without data, files missing, or the company name not becoming record 1.
    void createMakesANewShop()
    {
        QFETCH(QString, folder);
        QFETCH(QStringList, args);
        QTemporaryDir dir;
        const QString path = QDir(dir.path()).filePath(folder);
        const ToolRun run = runTool(path, args);
        QVERIFY2(run.status == 0, qPrintable(run.err));
        for (const FileId id : datacare::keyedFiles()) {
            const QString name = Registry::instance().file(id).storageFileName();
            QVERIFY2(QFileInfo::exists(QDir(path).filePath(name)), qPrintable(name));
        }
        const ToolRun company = runTool(path, {u"export"_s, u"Company"_s});
        QCOMPARE(company.status, 0);
        const QStringList lines = company.out.split(u'\n', Qt::SkipEmptyParts);
        if (args.contains(u"--company"_s)) {
            QCOMPARE(lines.size(), 2);
            QVERIFY2(lines[1].contains(u"Harbor Auto"_s), qPrintable(company.out));
        } else {
            QCOMPARE(lines.size(), 1);
        }
        QCOMPARE(runTool(path, {u"check"_s}).status, 0);
    }

    // Guards against create touching a folder that holds a shop already.
    void createRefusesAFolderWithData()
    {
        ShopFolder shop;
        fillShop(shop);
        const QString path =
            shop.dir.filePath(Registry::instance().file(FileId::Customer).storageFileName());
        QFile before(path);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        before.close();
        const ToolRun run = runTool(shop.dir.path(), {u"create"_s, u"--company"_s, u"Other"_s});
        QCOMPARE(run.status, 1);
        QVERIFY2(run.err.contains(u"holds Ostrevan data already"_s), qPrintable(run.err));
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), bytes);
    }
};

QTEST_GUILESS_MAIN(TestShopCare)
#include "tst_shopcare.moc"
