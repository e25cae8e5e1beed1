// Who may read what the program and its tools write: started with a file-creation mask that
// gives everything to everyone, every file and folder they make must still give nothing to
// users outside the owner's group (the employee file holds social security numbers).

#include "filemodes.h"
#include "securitystore.h"
#include "settingsfile.h"
#include "workorderfixture.h"

#include <QDirIterator>
#include <QProcess>
#include <QtTest>

#include <sys/stat.h>

using namespace Qt::StringLiterals;

namespace {

// A child process started with a file-creation mask of 000.
void maskNothing()
{
    ::umask(0);
}

struct Run
{
    int status = -1;
    QString err;
};

Run runProcess(const QString &program, const QStringList &args, const QString &folder,
               const QByteArray &input = {})
{
    QProcess p;
    p.setChildProcessModifier(maskNothing);
    p.setWorkingDirectory(folder);
    p.start(program, args);
    if (!p.waitForStarted())
        return {};
    p.write(input);
    p.closeWriteChannel();
    if (!p.waitForFinished(60000))
        p.kill();
    return {p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1,
            QString::fromUtf8(p.readAllStandardError())};
}

// Every file and folder below \p folder, hidden ones too, by path.
QMap<QString, QFileDevice::Permissions> entries(const QString &folder)
{
    QMap<QString, QFileDevice::Permissions> found;
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        found.insert(it.filePath(), it.fileInfo().permissions());
    }
    return found;
}

constexpr QFileDevice::Permissions Others =
    QFileDevice::ReadOther | QFileDevice::WriteOther | QFileDevice::ExeOther;

} // namespace

class TstFileModes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void toolsKeepTheirFilesWithinTheGroup_data();
    void toolsKeepTheirFilesWithinTheGroup();
    void programKeepsItsFilesWithinTheGroup();
    void settingsFilesStayWithinTheGroup();
};

void TstFileModes::toolsKeepTheirFilesWithinTheGroup_data()
{
    QTest::addColumn<QString>("tool");
    QTest::addColumn<QStringList>("args"); // SHOP: the working folder; OUT: a folder beside it
    QTest::addColumn<QByteArray>("input");
    QTest::addColumn<QStringList>("made"); // what the run must have made, at least

    const QString data = QStringLiteral(OSTREVAN_DATA_TOOL);
    QTest::newRow("data file and its lock")
        << data << QStringList{u"--dir"_s, u"SHOP"_s, u"import"_s, u"Customer"_s, u"ROWS"_s}
        << QByteArray("Cst:LName\nAdams\n")
        << QStringList{u"SHOP/Customer.tps"_s, u"SHOP/.Customer.tps.lck"_s};
    QTest::newRow("workbook") << data << QStringList{u"--dir"_s,  u"SHOP"_s,
                                                     u"export"_s, u"WorkOrderHeader"_s,
                                                     u"--xlsx"_s, u"OUT/orders.xlsx"_s}
                              << QByteArray() << QStringList{u"OUT/orders.xlsx"_s};
    QTest::newRow("backup folder and its files")
        << data << QStringList{u"--dir"_s, u"SHOP"_s, u"backup"_s, u"OUT/backup"_s} << QByteArray()
        << QStringList{u"OUT/backup"_s, u"OUT/backup/WorkOrderHeader.tps"_s};
    QTest::newRow("security store")
        << data << QStringList{u"--dir"_s, u"SHOP"_s, u"reset-admin"_s, u"boss"_s}
        << QByteArray("secret-enough\n") << QStringList{u"SHOP/Ostrevan.sec"_s};
    QTest::newRow("PDF") << QStringLiteral(OSTREVAN_PRINT_TOOL)
                         << QStringList{u"workorder"_s, u"1"_s,     u"--pdf"_s,
                                        u"OUT/1.pdf"_s, u"--dir"_s, u"SHOP"_s}
                         << QByteArray() << QStringList{u"OUT/1.pdf"_s};
}

// Guards against exports, PDFs, backups, data files, locks and the security store that anyone
// on the machine may read, because the process was started with a permissive mask.
void TstFileModes::toolsKeepTheirFilesWithinTheGroup()
{
    QFETCH(QString, tool);
    QFETCH(QStringList, args);
    QFETCH(QByteArray, input);
    QFETCH(QStringList, made);
    QTemporaryDir out;
    QMap<QString, QFileDevice::Permissions> before;
    QString shopPath;
    {
        ShopFolder shop;
        shop.dir.setAutoRemove(false);
        shopPath = shop.dir.path();
        const qint32 wo =
            addWorkOrder(shop, [](WorkOrderHeader &) {},
                         {{PartsAndMaterials.toString(), u"Oil filter"_s, 1, u"8.95"_s}});
        QCOMPARE(wo, 1);
    }
    const auto cleanUp = qScopeGuard([&] { QDir(shopPath).removeRecursively(); });
    before = entries(shopPath);
    for (QString &a : args) {
        a.replace(u"SHOP"_s, shopPath);
        a.replace(u"OUT"_s, out.path());
    }
    if (args.contains(u"ROWS"_s)) {
        // Rows to import come from a file.
        args.replace(args.indexOf(u"ROWS"_s), out.filePath(u"rows.csv"_s));
        QFile rows(out.filePath(u"rows.csv"_s));
        QVERIFY(rows.open(QIODevice::WriteOnly));
        rows.write(input);
        input.clear();
    }
    const auto beforeOut = entries(out.path());

    const Run r = runProcess(tool, args, out.path(), input);
    QVERIFY2(r.status == 0, qPrintable(r.err));

    for (QString name : made) {
        name.replace(u"SHOP"_s, shopPath);
        name.replace(u"OUT"_s, out.path());
        QVERIFY2(QFileInfo::exists(name), qPrintable(name));
    }
    QMap<QString, QFileDevice::Permissions> now = entries(shopPath);
    now.insert(entries(out.path()));
    for (auto it = now.cbegin(); it != now.cend(); ++it) {
        if (before.contains(it.key()) || beforeOut.contains(it.key()))
            continue;
        QVERIFY2(!(it.value() & Others), qPrintable(u"%1 is open to others: %2"_s.arg(it.key()).arg(
                                             int(it.value()), 0, 16)));
    }
}

// Guards against the program's own start in a new folder (the store of users and rights, the
// translations file, the locks) following a permissive mask.
void TstFileModes::programKeepsItsFilesWithinTheGroup()
{
    QTemporaryDir folder;
    QProcess program;
    program.setChildProcessModifier(maskNothing);
    program.setWorkingDirectory(folder.path());
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(u"QT_QPA_PLATFORM"_s, u"offscreen"_s);
    program.setProcessEnvironment(env);
    program.start(QStringLiteral(OSTREVAN_PROGRAM), {});
    QVERIFY(program.waitForStarted());
    // The first-run window waits for the shop's name once the folder is set up.
    const QString translations = folder.filePath(u"Ostrevan.btl"_s);
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(translations), 30000);
    program.kill();
    program.waitForFinished();
    const auto made = entries(folder.path());
    QVERIFY(made.contains(folder.filePath(SecurityStore::fileName())));
    for (auto it = made.cbegin(); it != made.cend(); ++it)
        QVERIFY2(!(it.value() & Others), qPrintable(u"%1 is open to others: %2"_s.arg(it.key()).arg(
                                             int(it.value()), 0, 16)));
}

// Guards against the settings and list-format files following a permissive mask: they are
// written by the program's settings component after keepWithinGroup() ran at its start.
void TstFileModes::settingsFilesStayWithinTheGroup()
{
    const mode_t started = ::umask(0);
    const auto restore = qScopeGuard([started] { ::umask(started); });
    filemodes::keepWithinGroup();
    QTemporaryDir folder;
    for (const QString &name : {u"Ostrevan.INI"_s, u"ListFormats.INI"_s}) {
        const QString path = folder.filePath(name);
        {
            SettingsFile settings(path);
            settings.setValue(u"Main"_s, u"Maximized"_s, u"1"_s);
            settings.close();
        }
        QVERIFY2(QFileInfo::exists(path), qPrintable(path));
    }
    const auto made = entries(folder.path());
    for (auto it = made.cbegin(); it != made.cend(); ++it)
        QVERIFY2(!(it.value() & Others), qPrintable(u"%1 is open to others: %2"_s.arg(it.key()).arg(
                                             int(it.value()), 0, 16)));
}

QTEST_GUILESS_MAIN(TstFileModes)
#include "tst_filemodes.moc"
