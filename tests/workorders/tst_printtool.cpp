// ostrevan-print run as a process, the way a shop's script runs it: exit statuses, messages,
// and the PDF it writes.

#include "invoicefixture.h"
#include "pdftext.h"
#include "workorderfixture.h"

#include <QProcess>
#include <QtTest>

#include <csignal>
#include <sys/resource.h>

using namespace Qt::StringLiterals;

namespace {

struct Run
{
    int status = -1;
    QString err;
};

Run runTool(const QString &workingFolder, const QStringList &args, qint64 largestFile = 0)
{
    QProcess p;
    if (largestFile > 0)
        // A disk that fills up: no file of the tool's may grow past largestFile bytes, and a
        // write beyond fails as on a full disk instead of ending the process.
        p.setChildProcessModifier([largestFile] {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{rlim_t(largestFile), rlim_t(largestFile)};
            ::setrlimit(RLIMIT_FSIZE, &limit);
        });
    p.setWorkingDirectory(workingFolder);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // The tool must not need a display.
    env.remove(u"QT_QPA_PLATFORM"_s);
    env.remove(u"DISPLAY"_s);
    env.remove(u"WAYLAND_DISPLAY"_s);
    p.setProcessEnvironment(env);
    p.start(QStringLiteral(OSTREVAN_PRINT_TOOL), args);
    if (!p.waitForFinished(60000))
        return {};
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError())};
}

// In a run on the database server, the shop's folder names its schema in the data-source file,
// as a shop's folder does: the tool must print from there unchanged.
void nameTheStore(const ShopFolder &shop)
{
    if (!testsOnServer())
        return;
    QFile dsn(shop.dir.filePath(u"Ostrevan.dsn"_s));
    QVERIFY(dsn.open(QIODevice::WriteOnly));
    dsn.write("[Server]\nURL=" + testServerSource(shop.dir.path()).url().toUtf8() + '\n');
}

/// Stands for a link to the full device in a table of files to write over.
constexpr char DeviceLink[] = "link to /dev/full";

} // namespace

class TestPrintTool : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void usageErrors_data();
    void usageErrors();
    void writesTheWorkOrder();
    void writesTheInvoice();
    void refusesWhatCannotBePrinted();
    void folderWithoutDataFilesIsLeftAlone();
    void outputOverExistingFiles_data();
    void outputOverExistingFiles();
    void fullDiskKeepsTheOldPdf();
};

// Guards against a malformed command line printing something, or failing with the status of a
// missing record.
void TestPrintTool::usageErrors_data()
{
    QTest::addColumn<QStringList>("args");
    QTest::addColumn<QString>("says");

    QTest::newRow("nothing") << QStringList() << u"no kind of printout"_s;
    QTest::newRow("unknown kind") << QStringList{u"estimate"_s, u"1"_s, u"--pdf"_s, u"a.pdf"_s}
                                  << u"unknown kind"_s;
    QTest::newRow("no number") << QStringList{u"workorder"_s, u"--pdf"_s, u"a.pdf"_s}
                               << u"takes one NUMBER"_s;
    QTest::newRow("not a number") << QStringList{u"workorder"_s, u"12a"_s, u"--pdf"_s, u"a.pdf"_s}
                                  << u"not a record number"_s;
    QTest::newRow("no --pdf") << QStringList{u"workorder"_s, u"1"_s} << u"--pdf FILE is required"_s;
    QTest::newRow("--pdf without file") << QStringList{u"workorder"_s, u"1"_s, u"--pdf"_s}
                                        << u"--pdf needs a value"_s;
    QTest::newRow("unknown option")
        << QStringList{u"workorder"_s, u"1"_s, u"--pdf"_s, u"a.pdf"_s, u"--landscape"_s}
        << u"unknown option"_s;
    QTest::newRow("missing folder")
        << QStringList{u"workorder"_s, u"1"_s, u"--pdf"_s, u"a.pdf"_s, u"--dir"_s, u"/no/such/dir"_s}
        << u"is not a folder"_s;
}

void TestPrintTool::usageErrors()
{
    QFETCH(QStringList, args);
    QFETCH(QString, says);
    QTemporaryDir dir;
    const Run r = runTool(dir.path(), args);
    QCOMPARE(r.status, 2);
    QVERIFY2(r.err.contains(says), qPrintable(r.err));
    QVERIFY2(r.err.contains(u"Usage: ostrevan-print"_s), qPrintable(r.err));
    QVERIFY(!QFile::exists(dir.filePath(u"a.pdf"_s)));
}

// Guards against the tool writing a different printout from the preview's, or none.
void TestPrintTool::writesTheWorkOrder()
{
    ShopFolder shop;
    const qint32 wo = addWorkOrder(shop, [](WorkOrderHeader &h) { h.Customer_Name = u"Maria Lopez"_s; },
                                   {{PartsAndMaterials.toString(), u"Oil filter"_s, 1, u"8.95"_s}});
    nameTheStore(shop);
    QTemporaryDir out;
    const QString pdf = out.filePath(u"estimate.pdf"_s);
    const Run r = runTool(out.path(), {u"workorder"_s, QString::number(wo), u"--pdf"_s, pdf,
                                       u"--dir"_s, shop.dir.path()});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY(QFile::exists(pdf));
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        return;
    const QString text = pdfLayoutText(pdf);
    QVERIFY2(text.contains(u"Maria Lopez"_s), qPrintable(text));
    QVERIFY2(text.contains(u"Oil filter  1  $8.95  $8.95  $0.63  $0.09  $9.67"_s), qPrintable(text));
}

// Guards against the invoice kind missing from the tool, printing the wrong invoice, or exit 0
// for an invoice that is not on file.
void TestPrintTool::writesTheInvoice()
{
    ShopFolder shop;
    addShop(shop);
    const qint32 invoice =
        addInvoice(shop, [](Invoice &inv) { inv.Name = u"Maria Lopez"_s; },
                   {{u"CPN"_s, u"Coupon"_s, -1, u"25.00"_s}, {u"OF-1"_s, u"Oil filter"_s, 1, u"8.95"_s}});
    shop.ctx.file<Invoice>().close();
    shop.ctx.file<InvItem>().close();
    nameTheStore(shop);
    QTemporaryDir out;
    const QString pdf = out.filePath(u"invoice.pdf"_s);
    Run r = runTool(out.path(), {u"invoice"_s, QString::number(invoice), u"--pdf"_s, pdf,
                                 u"--dir"_s, shop.dir.path()});
    QVERIFY2(r.status == 0, qPrintable(r.err));
    QVERIFY(QFile::exists(pdf));
    r = runTool(out.path(), {u"invoice"_s, u"4711"_s, u"--pdf"_s, out.filePath(u"x.pdf"_s),
                             u"--dir"_s, shop.dir.path()});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(u"Invoice 4711 does not exist"_s), qPrintable(r.err));
    QVERIFY(!QFile::exists(out.filePath(u"x.pdf"_s)));
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        return;
    const QString text = pdfLayoutText(pdf);
    QVERIFY2(text.contains(u"Maria Lopez"_s), qPrintable(text));
    QVERIFY2(text.contains(u"CPN  Coupon  -1  $25.00  -$1.75  -$0.25  -$25.00"_s), qPrintable(text));
}

// Guards against an empty PDF or exit 0 for a work order that is missing or has no lines.
void TestPrintTool::refusesWhatCannotBePrinted()
{
    ShopFolder shop;
    const qint32 empty = addWorkOrder(shop, [](WorkOrderHeader &) {}, {});
    nameTheStore(shop);
    const QString pdf = shop.dir.filePath(u"x.pdf"_s);
    Run r = runTool(shop.dir.path(), {u"workorder"_s, QString::number(empty), u"--pdf"_s, pdf});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(u"has no lines"_s), qPrintable(r.err));
    r = runTool(shop.dir.path(), {u"workorder"_s, u"4711"_s, u"--pdf"_s, pdf});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(u"Work order 4711 does not exist"_s), qPrintable(r.err));
    QVERIFY(!QFile::exists(pdf));
}

// Guards against printing from the wrong folder creating empty data files there.
void TestPrintTool::folderWithoutDataFilesIsLeftAlone()
{
    QTemporaryDir dir;
    const Run r = runTool(dir.path(), {u"workorder"_s, u"1"_s, u"--pdf"_s, u"a.pdf"_s});
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(u"holds no WorkOrderHeader.tps"_s), qPrintable(r.err));
    QCOMPARE(QDir(dir.path()).entryList(QDir::Files), QStringList());
}

// What --pdf may write over: a mistyped name must never replace a shop's file.
void TestPrintTool::outputOverExistingFiles_data()
{
    QTest::addColumn<QString>("name");    // in the working folder
    QTest::addColumn<QByteArray>("held"); // what the file holds before the run
    QTest::addColumn<bool>("replaced");

    const QByteArray store = QByteArray("SQLite format 3\0", 16) + QByteArray(4080, '\1');
    QTest::newRow("data file") << u"Invoice.tps"_s << store << false;
    QTest::newRow("security store") << u"Ostrevan.sec"_s << store << false;
    QTest::newRow("settings file")
        << u"Ostrevan.INI"_s << QByteArray("[Main]\nMaximized=1\n") << false;
    QTest::newRow("list formats") << u"ListFormats.INI"_s << QByteArray("[BrowseCustomer]\n")
                                  << false;
    QTest::newRow("folder lock") << u".Ostrevan.lck"_s << QByteArray(640, '\0') << false;
    QTest::newRow("text file named .pdf")
        << u"notes.pdf"_s << QByteArray("call Maria back\n") << false;
    QTest::newRow("empty file") << u"empty.pdf"_s << QByteArray() << false;
    // A link to the device, so that a tool that wrongly replaces it replaces the link alone.
    QTest::newRow("device") << u"full.pdf"_s << QByteArray(DeviceLink) << false;
    QTest::newRow("earlier PDF") << u"estimate.pdf"_s
                                 << QByteArray("%PDF-1.4\n% an older estimate\n") << true;
}

void TestPrintTool::outputOverExistingFiles()
{
    QFETCH(QString, name);
    QFETCH(QByteArray, held);
    QFETCH(bool, replaced);
    ShopFolder shop;
    const qint32 wo = addWorkOrder(shop, [](WorkOrderHeader &) {},
                                   {{PartsAndMaterials.toString(), u"Oil filter"_s, 1, u"8.95"_s}});
    nameTheStore(shop);
    QTemporaryDir out;
    const bool device = held == DeviceLink;
    const QString target = out.filePath(name);
    if (device) {
        QVERIFY(QFile::link(u"/dev/full"_s, target));
    } else {
        QFile f(target);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(held);
    }
    const QStringList before = QDir(out.path()).entryList(QDir::Files | QDir::Hidden);

    const Run r = runTool(out.path(), {u"workorder"_s, QString::number(wo), u"--pdf"_s, name,
                                       u"--dir"_s, shop.dir.path()});
    if (replaced) {
        QVERIFY2(r.status == 0, qPrintable(r.err));
        QFile f(target);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray now = f.readAll();
        QVERIFY(now.startsWith("%PDF-"));
        QVERIFY(now != held);
    } else {
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains(name), qPrintable(r.err));
        if (device) {
            QVERIFY(QFileInfo(target).isSymLink());
        } else {
            QFile f(target);
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), held);
        }
    }
    // Nothing written under a temporary name is left behind.
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden), before);
}

// Guards against exit 0 after a PDF cut short by a full disk, and against losing the earlier
// PDF of that name on the way.
void TestPrintTool::fullDiskKeepsTheOldPdf()
{
    ShopFolder shop;
    const qint32 wo = addWorkOrder(shop, [](WorkOrderHeader &) {},
                                   {{PartsAndMaterials.toString(), u"Oil filter"_s, 1, u"8.95"_s}});
    nameTheStore(shop);
    QTemporaryDir out;
    const QString pdf = out.filePath(u"estimate.pdf"_s);
    const QByteArray old("%PDF-1.4\n% an older estimate\n");
    {
        QFile f(pdf);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(old);
    }
    const Run r = runTool(
        out.path(),
        {u"workorder"_s, QString::number(wo), u"--pdf"_s, pdf, u"--dir"_s, shop.dir.path()}, 2048);
    QCOMPARE(r.status, 1);
    QVERIFY2(r.err.contains(u"could not be written"_s), qPrintable(r.err));
    QFile f(pdf);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QCOMPARE(f.readAll(), old);
    QCOMPARE(QDir(out.path()).entryList(QDir::Files | QDir::Hidden),
             QStringList{u"estimate.pdf"_s});
}

QTEST_GUILESS_MAIN(TestPrintTool)
#include "tst_printtool.moc"
