// The maintenance window: its list and buttons, the action loop over the tagged files with its
// refusals, cancel and repair, the full-upgrade pass, and the bad-file question.

#include "context.h"
#include "database.h"
#include "datacare.h"
#include "datasource.h"
#include "errormanager.h"
#include "filemanager.h"
#include "filetransaction.h"
#include "fileupgrade.h"
#include "procedureservices.h"
#include "registry.h"
#include "runtimefilemanager.h"
#include "settingsfile.h"
#include "teststore.h"
#include "workorderfiles.h"

#include <QApplication>
#include <QDir>
#include <QFileDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>

#include <sqlite3.h>

namespace {

struct Fixture
{
    QTemporaryDir dir;
    Database db{dir.path()};
    FileUpgrade upgrade{db, dir.filePath(QStringLiteral("profile.ini"))};
    CapturingMessageSink sink{true};
    Context ctx{db, sink};
    ErrorManager errors;
    SettingsFile settings{dir.filePath(QStringLiteral("Ostrevan.INI"))};
    ProcedureServices services{&settings, &errors, nullptr, {}};

    Fixture() { declareDataFiles(upgrade); }

    RuntimeFilemanager *open()
    {
        auto *w = new RuntimeFilemanager(std::make_unique<Context>(db, sink), upgrade, services);
        w->show();
        w->open();
        return w;
    }

    void addWorkOrders(int count)
    {
        FileTransaction tx(ctx, {FileId::WorkOrderHeader, FileId::WorkOrderItem});
        QVERIFY(tx.begin());
        for (int i = 0; i < count; ++i) {
            QVERIFY(ctx.file<WorkOrderHeader>().prime());
            ctx.buffer<WorkOrderHeader>().CustomerID = i + 1;
            QVERIFY(ctx.file<WorkOrderHeader>().insert());
            QVERIFY(ctx.file<WorkOrderItem>().prime());
            ctx.buffer<WorkOrderItem>().WORKORDERNO = ctx.buffer<WorkOrderHeader>().WorkOrderNo;
            QVERIFY(ctx.file<WorkOrderItem>().insert());
        }
        QVERIFY(tx.commit());
    }
};

int rowOf(const RuntimeFilemanager &w, const QString &label)
{
    for (int i = 0; i < w.entries().size(); ++i)
        if (w.entries()[i].label == label)
            return i;
    return -1;
}

QPushButton *button(RuntimeFilemanager &w, const QString &name)
{
    return w.findChild<QPushButton *>(name);
}

void runAndWait(RuntimeFilemanager &w, const QString &action)
{
    QTest::mouseClick(button(w, action), Qt::LeftButton);
    QTRY_VERIFY_WITH_TIMEOUT(!w.running(), 30000);
}

QStringList titles(const CapturingMessageSink &sink)
{
    QStringList t;
    for (const Message &m : sink.messages())
        t.append(m.title);
    return t;
}

} // namespace

class TestRuntimeFilemanager : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Guards against a window that lists other files, starts with tags or counts, or lets an
    // action run with nothing tagged.
    void opensWithEveryFileUntagged()
    {
        Fixture f;
        RuntimeFilemanager *w = f.open();
        QCOMPARE(w->entries().size(), 29);
        QCOMPARE(w->entries().first().label, QStringLiteral("Company"));
        QCOMPARE(w->entries().last().label, QStringLiteral("WorkOrderItem"));
        for (const auto &e : w->entries()) {
            QVERIFY(!e.tagged);
            QCOMPARE(e.records, QStringLiteral("?"));
        }
        QVERIFY(!button(*w, QStringLiteral("Build"))->isEnabled());
        w->toggle(3);
        QVERIFY(button(*w, QStringLiteral("Build"))->isEnabled());
        QVERIFY(button(*w, QStringLiteral("Create"))->isEnabled());
        w->toggle(3);
        QVERIFY(!button(*w, QStringLiteral("Info"))->isEnabled());
        w->close();
    }

    void countAndCreate_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<QString>("records");
        QTest::addColumn<QString>("diskStart");
        QTest::newRow("Info on a missing file") << "Info"
                                                << "?"
                                                << "Error 2 : ";
        QTest::newRow("Create on a missing file") << "Create"
                                                  << "0"
                                                  << "";
        QTest::newRow("Freshen on a missing file") << "Freshen"
                                                   << "?"
                                                   << "Error 2 : ";
    }

    // Guards against a missing file being shown as empty by Info, not created by Create, or
    // created by anything else.
    void countAndCreate()
    {
        QFETCH(QString, action);
        QFETCH(QString, records);
        QFETCH(QString, diskStart);
        Fixture f;
        RuntimeFilemanager *w = f.open();
        const int row = rowOf(*w, QStringLiteral("Vendor"));
        w->toggle(row);
        runAndWait(*w, action);
        QCOMPARE(w->entries()[row].records, records);
        if (diskStart.isEmpty())
            QCOMPARE(w->entries()[row].diskName,
                     QDir::toNativeSeparators(f.db.storage().pathOf(
                         Registry::instance().file(FileId::Vendor).storageFileName())));
        else
            QVERIFY2(w->entries()[row].diskName.startsWith(diskStart),
                     qPrintable(w->entries()[row].diskName));
        QCOMPARE(f.db.storage().exists(Registry::instance().file(FileId::Vendor).storageFileName()),
                 action == QLatin1String("Create"));
        w->close();
    }

    // Guards against an action touching the text store or stopping at it.
    void textStoreIsPassedOver()
    {
        Fixture f;
        RuntimeFilemanager *w = f.open();
        w->toggle(rowOf(*w, QStringLiteral("RRIMPORTASCII")));
        w->toggle(rowOf(*w, QStringLiteral("Vendor")));
        runAndWait(*w, QStringLiteral("Create"));
        QCOMPARE(w->entries()[rowOf(*w, QStringLiteral("RRIMPORTASCII"))].records,
                 QStringLiteral("?"));
        QCOMPARE(w->entries()[rowOf(*w, QStringLiteral("Vendor"))].records, QStringLiteral("0"));
        w->close();
    }

    void refusedWhileOpenElsewhere_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("Build") << "Build";
        QTest::newRow("Pack") << "Pack";
        QTest::newRow("Release") << "Release";
        QTest::newRow("Freshen") << "Freshen";
        QTest::newRow("Fix") << "Fix";
    }

    // Guards against an action that rewrites a file going ahead while a list in another window
    // has it open, and against the refusal not saying so.
    void refusedWhileOpenElsewhere()
    {
        QFETCH(QString, action);
        Fixture f;
        f.addWorkOrders(20);
        Context list(f.db, f.sink);
        QVERIFY(list.file<WorkOrderHeader>().open());
        const QString path = f.db.storage().pathOf(QStringLiteral("WorkOrderHeader.tps"));
        QFile before(path);
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        RuntimeFilemanager *w = f.open();
        w->toggle(rowOf(*w, QStringLiteral("WorkOrderHeader")));
        runAndWait(*w, action);
        QCOMPARE(titles(f.sink), QStringList{QStringLiteral("File Access Error")});
        QVERIFY(f.sink.messages().first().text.contains(
            QStringLiteral("another window of this program")));
        QVERIFY(f.sink.messages().first().text.contains(QStringLiteral("WorkOrderHeader.tps")));
        QFile after(path);
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), bytes);
        list.file<WorkOrderHeader>().close();
        w->close();
    }

    // Guards against Cancel stopping more than the current file's build, or the next file being
    // closed in the middle of its own build by an event posted for the cancelled one.
    void cancelGoesOnWithTheNextFileOnce()
    {
        Fixture f;
        f.addWorkOrders(200);
        RuntimeFilemanager *w = f.open();
        const int header = rowOf(*w, QStringLiteral("WorkOrderHeader"));
        const int item = rowOf(*w, QStringLiteral("WorkOrderItem"));
        w->toggle(header);
        w->toggle(item);
        QTest::mouseClick(button(*w, QStringLiteral("Build")), Qt::LeftButton);
        QWidget *progress = w->findChild<QWidget *>(QStringLiteral("Progress"));
        QVERIFY(progress);
        // Cancel twice before the first build step: the second press must not skip a file.
        QPushButton *cancel = progress->findChild<QPushButton *>(QStringLiteral("Cancel"));
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTest::mouseClick(cancel, Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w->running(), 30000);
        QCOMPARE(w->entries()[header].records, QStringLiteral("200"));
        QCOMPARE(w->entries()[item].records, QStringLiteral("200"));
        QVERIFY(w->entries()[item].diskName.isEmpty()); // its build was not broken off
        // Both files are closed and whole.
        QStringList problems;
        QVERIFY(datacare::check(f.db, {FileId::WorkOrderHeader, FileId::WorkOrderItem}, &problems));
        StoreTable *table = nullptr;
        QVERIFY(f.db.storage()
                    .openExclusive(QStringLiteral("WorkOrderItem.tps"),
                                   f.db.codec(FileId::WorkOrderItem).layout(), false, &table)
                    .ok());
        f.db.storage().close(QStringLiteral("WorkOrderItem.tps"));
        w->close();
    }

    // Guards against the start-up pass leaving its window open, or a window opened later from
    // the menu running the pass again and closing under the user.
    void fullUpgradePassRunsOnce()
    {
        Fixture f;
        f.addWorkOrders(3);
        f.upgrade.doFullUpgrade(1, 0);
        RuntimeFilemanager *pass = f.open();
        QSignalSpy done(pass, &RuntimeFilemanager::finished);
        QTRY_COMPARE_WITH_TIMEOUT(done.size(), 1, 30000);
        RuntimeFilemanager *later = f.open();
        QTest::qWait(100);
        QVERIFY(later->isVisible());
        QVERIFY(std::none_of(later->entries().cbegin(), later->entries().cend(),
                             [](const RuntimeFilemanager::Entry &e) { return e.tagged; }));
        later->close();
    }

    // Guards against the crash question being asked on every start or not at all.
    void badFileQuestionOncePerCrash()
    {
        Fixture f;
        QSettings(f.dir.filePath(QStringLiteral("profile.ini")), QSettings::IniFormat)
            .setValue(f.upgrade.markerKey(), QStringLiteral("Customer.tps "));
        RuntimeFilemanager *w = f.open();
        QCOMPARE(titles(f.sink),
                 (QStringList{QStringLiteral("Warning"), QStringLiteral("Information")}));
        QVERIFY(f.sink.messages().first().text.contains(
            QStringLiteral("open the file Customer.tps. Do you")));
        QVERIFY(
            f.sink.messages()[1].text.startsWith(QStringLiteral("Select the Customer.tps file")));
        w->close();
        f.sink.clear();
        RuntimeFilemanager *again = f.open();
        QVERIFY(f.sink.messages().isEmpty());
        again->close();
    }

    // Guards against "Back Up Now" claiming a backup it did not verify, or the window not
    // saying where the last verified backup is.
    void backUpNowSaysWhereAndWhen()
    {
        Fixture f;
        f.addWorkOrders(30);
        QTemporaryDir target;
        RuntimeFilemanager *w = f.open();
        auto *last = w->findChild<QLabel *>(QStringLiteral("LastBackup"));
        QVERIFY(last->text().startsWith(QStringLiteral("No verified backup")));
        w->backUpInto(target.path());
        QVERIFY(w->running());
        QTRY_VERIFY_WITH_TIMEOUT(!w->running(), 30000);
        QCOMPARE(titles(f.sink), QStringList{QStringLiteral("Backup Verified")});
        QVERIFY(QFileInfo::exists(target.filePath(datacare::manifestName())));
        QVERIFY2(last->text().contains(QDir::toNativeSeparators(target.path())),
                 qPrintable(last->text()));
        QVERIFY(last->text().contains(QStringLiteral("just now")));
        w->close();
    }

    // Guards against "Back Up Now" refusing the name of a folder that does not exist yet
    // ("Directory not found") instead of making it, and against it going over a folder that
    // holds a shop's data.
    void backUpNowMakesANewFolderAndRefusesAShop()
    {
        Fixture f;
        f.addWorkOrders(3);
        QTemporaryDir parent;
        const QString fresh = parent.filePath(QStringLiteral("Monday"));
        RuntimeFilemanager *w = f.open();
        QTest::mouseClick(button(*w, QStringLiteral("Back Up Now")), Qt::LeftButton);
        auto *dialog = w->findChild<QFileDialog *>();
        QVERIFY(dialog);
        dialog->setDirectory(parent.path());
        dialog->selectFile(QStringLiteral("Monday"));
        // A warning box would wait for an answer: it is closed, and the test fails below.
        QTimer::singleShot(2000, [] {
            if (QWidget *box = QApplication::activeModalWidget();
                box && qobject_cast<QMessageBox *>(box))
                box->close();
        });
        static_cast<QDialog *>(dialog)->accept(); // as the dialog's "Choose" button does
        QTRY_VERIFY_WITH_TIMEOUT(!w->running(), 30000);
        QCOMPARE(titles(f.sink), QStringList{QStringLiteral("Backup Verified")});
        QVERIFY(QFileInfo::exists(QDir(fresh).filePath(datacare::manifestName())));
        QVERIFY(!QFileInfo::exists(datacare::stagingFolder(fresh)));

        // Another shop's folder is refused by name, and left as it was.
        QTemporaryDir shop;
        QFile data(shop.filePath(QStringLiteral("WorkOrderHeader.tps")));
        QVERIFY(data.open(QIODevice::WriteOnly));
        data.write("another shop's work orders");
        data.close();
        f.sink.clear();
        w->backUpInto(shop.path());
        QTRY_VERIFY_WITH_TIMEOUT(!w->running(), 30000);
        QCOMPARE(titles(f.sink), QStringList{QStringLiteral("Backup Failed")});
        QVERIFY2(f.sink.messages().first().text.contains(QDir::toNativeSeparators(shop.path())),
                 qPrintable(f.sink.messages().first().text));
        QCOMPARE(
            QDir(shop.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
            QStringList{QStringLiteral("WorkOrderHeader.tps")});
        QVERIFY(data.open(QIODevice::ReadOnly));
        QCOMPARE(data.readAll(), QByteArray("another shop's work orders"));
        w->close();
    }

    // Guards against Fix going on (and the next file opening) before the repair has ended, or
    // reporting a count for a repair that did not happen.
    void fixWaitsForTheRepair()
    {
        Fixture f;
        f.addWorkOrders(2000);
        const QString path = f.db.storage().pathOf(QStringLiteral("WorkOrderHeader.tps"));
        {
            // A page of records overwritten.
            sqlite3 *db = nullptr;
            sqlite3_open_v2(QFile::encodeName(path).constData(), &db, SQLITE_OPEN_READONLY,
                            nullptr);
            sqlite3_stmt *st = nullptr;
            int page = 0;
            if (sqlite3_prepare_v2(
                    db,
                    "SELECT pageno FROM dbstat WHERE name='records' AND pagetype='leaf' "
                    "ORDER BY pageno LIMIT 1 OFFSET 10",
                    -1, &st, nullptr) == SQLITE_OK &&
                sqlite3_step(st) == SQLITE_ROW)
                page = sqlite3_column_int(st, 0);
            sqlite3_finalize(st);
            sqlite3_close(db);
            QVERIFY(page > 0);
            QFile file(path);
            QVERIFY(file.open(QIODevice::ReadWrite));
            file.seek(qint64(page - 1) * 4096);
            file.write(QByteArray(4096, '\x33'));
        }
        RuntimeFilemanager *w = f.open();
        const int row = rowOf(*w, QStringLiteral("WorkOrderHeader"));
        w->toggle(row);
        runAndWait(*w, QStringLiteral("Fix"));
        QCOMPARE(titles(f.sink), QStringList{QStringLiteral("File Repaired, Records Lost")});
        QVERIFY(!QFileInfo::exists(f.db.storage().pathOf(QStringLiteral("WorkOrderHeader.tpe"))));
        QVERIFY2(f.sink.messages().first().text.contains(QStringLiteral("records recovered")),
                 qPrintable(f.sink.messages().first().text));
        const int records = w->entries()[row].records.toInt();
        QVERIFY2(records > 1900 && records < 2000, qPrintable(w->entries()[row].records));
        QVERIFY(QFileInfo::exists(path + QStringLiteral(".damaged")));
        w->close();
    }

    // Guards against the window offering, on a database server, the actions that work on whole
    // storage files (repair, backup) or failing there with a raw error, and against the actions
    // that go through the store (Create, Info, Build) not working on the server's tables.
    void onServerTheServersCareIsSaid()
    {
        if (qEnvironmentVariableIsEmpty("OSTREVAN_TEST_PG"))
            QSKIP("needs a database server: set OSTREVAN_TEST_PG (scripts/test.sh does)");
        QTemporaryDir dir;
        DataSource source;
        source.kind = DataSource::Kind::Server;
        source.server = testServerSource(dir.path());
        OpenedStore opened = openStore(dir.path(), source);
        QVERIFY2(opened.storage, qPrintable(opened.problem));
        Database db(std::move(opened.storage));
        FileUpgrade upgrade{db, dir.filePath(QStringLiteral("profile.ini"))};
        declareDataFiles(upgrade);
        CapturingMessageSink sink{true};
        ErrorManager errors;
        SettingsFile settings{dir.filePath(QStringLiteral("Ostrevan.INI"))};
        ProcedureServices services{&settings, &errors, nullptr, {}};
        auto *w = new RuntimeFilemanager(std::make_unique<Context>(db, sink), upgrade, services);
        w->show();
        w->open();

        QVERIFY(!button(*w, QStringLiteral("Back Up Now"))->isEnabled());
        QVERIFY(button(*w, QStringLiteral("Back Up Now"))
                    ->toolTip()
                    .contains(QStringLiteral("server")));
        QVERIFY(w->findChild<QLabel *>(QStringLiteral("LastBackup"))
                    ->text()
                    .contains(source.server.schema));
        const int row = rowOf(*w, QStringLiteral("Customer"));
        w->toggle(row);
        QVERIFY(button(*w, QStringLiteral("Build"))->isEnabled());
        QVERIFY(!button(*w, QStringLiteral("Fix"))->isEnabled());
        QVERIFY(button(*w, QStringLiteral("Fix"))->toolTip().contains(QStringLiteral("server")));
        runAndWait(*w, QStringLiteral("Create"));
        QCOMPARE(w->entries()[row].records, QStringLiteral("0"));
        QCOMPARE(w->entries()[row].diskName,
                 Registry::instance().file(FileId::Customer).storageFileName());
        runAndWait(*w, QStringLiteral("Build"));
        runAndWait(*w, QStringLiteral("Pack"));
        runAndWait(*w, QStringLiteral("Info"));
        QVERIFY2(!w->entries()[row].diskName.startsWith(QStringLiteral("Error")),
                 qPrintable(w->entries()[row].diskName));
        QVERIFY2(sink.messages().isEmpty(), qPrintable(titles(sink).join(u',')));
        w->close();
    }
};

QTEST_MAIN(TestRuntimeFilemanager)
#include "tst_runtimefilemanager.moc"
