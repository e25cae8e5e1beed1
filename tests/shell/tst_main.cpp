// The frame: first run, login, the access check, the rights editor, the translations message
// and the settings file it leaves behind.

#include "browsecustomer.h"
#include "browselist.h"
#include "browsevendors.h"
#include "browsewindow.h"
#include "context.h"
#include "filemanager.h"
#include "fileupgrade.h"
#include "firstrundialog.h"
#include "formfield.h"
#include "framewindows.h"
#include "listmodel.h"
#include "logindialog.h"
#include "main.h"
#include "masterfiles.h"
#include "program.h"
#include "registry.h"
#include "rightseditor.h"
#include "rightsmodel.h"
#include "runtimefilemanager.h"
#include "securitystore.h"
#include "shopfolder.h"
#include "updatecustomer.h"
#include "updatevendor.h"

#include <QAction>
#include <QApplication>
#include <QDialogButtonBox>
#include <QFile>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPointer>
#include <QPushButton>
#include <QSettings>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

namespace {

QLineEdit *entryOf(FormWindow *form, const char *field)
{
    FormField *f = form->field(QString::fromLatin1(field));
    return f ? qobject_cast<QLineEdit *>(f->widget()) : nullptr;
}

void fill(QWidget *dialog, const char *name, const QString &text)
{
    auto *e = dialog->findChild<QLineEdit *>(QLatin1StringView(name));
    QVERIFY2(e, name);
    e->setText(text);
}

void press(QWidget *dialog, const char *button)
{
    auto *b = dialog->findChild<QPushButton *>(QLatin1StringView(button));
    QVERIFY2(b, button);
    b->click();
}

QByteArray rawBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

QString readFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    return QString::fromUtf8(f.readAll());
}

// A working folder whose security store already holds an administrator and a clerk.
struct Folder
{
    QTemporaryDir dir;
    qint64 clerk = 0;

    explicit Folder(quint32 clerkMask = 1)
    {
        SecurityStore store(dir.filePath(Security::storeFileName()),
                            PasswordHasher::Cost::TestOnlyMinimum);
        store.open();
        const qint64 admin =
            store.createFirstAdministrator(QStringLiteral("boss"), QStringLiteral("secret1"))
                .userId;
        clerk =
            store.addUser(admin, QStringLiteral("clerk"), QStringLiteral("counter1"), false).userId;
        store.setRights(admin, clerk, QStringLiteral("Main"), clerkMask);
    }
};

// One run of the program over a folder, with its messages captured.
struct Run
{
    CapturingMessageSink sink{true};
    Program program;
    Main *frame = nullptr;

    explicit Run(const QString &folder)
        : program(folder, sink, PasswordHasher::Cost::TestOnlyMinimum)
    {
        frame = program.startUp();
    }

    // Completes the first-run window: the shop "Main Street Motors", its owner "owner".
    void firstRun()
    {
        auto *first = openDialog<FirstRunDialog>();
        QVERIFY(first);
        fill(first, "companyName", QStringLiteral("Main Street Motors"));
        fill(first, "loginName", QStringLiteral("owner"));
        fill(first, "password", QStringLiteral("wrench42"));
        fill(first, "repeatPassword", QStringLiteral("wrench42"));
        press(first, "ok");
    }

    void login(const QString &name, const QString &password)
    {
        auto *d = openDialog<LoginDialog>();
        QVERIFY(d);
        fill(d, "loginName", name);
        fill(d, "password", password);
        press(d, "ok");
    }
};

} // namespace

class TstMain : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // A fresh folder must lead from the first-run window to the frame without an error box
    // (its translations file is created empty), create the shop's company record 1, and leave
    // a settings file with the frame's (maximised) placement and the settings manager's index.
    void firstRun()
    {
        QTemporaryDir dir;
        {
            Run run(dir.path());
            QVERIFY(openDialog<FirstRunDialog>());
            QCOMPARE(run.sink.numbers(), QList<int>{});
            QVERIFY(QFile::exists(dir.filePath(QStringLiteral("Ostrevan.btl"))));
            run.firstRun();
            QTRY_VERIFY(run.program.loginHandle != 0);
            QVERIFY(run.frame->isVisible());
            QCOMPARE(run.frame->windowTitle(), QStringLiteral("Ostrevan 8.05.41"));

            Context &ctx = run.program.mainContext();
            QVERIFY(ctx.file<Company>().open());
            ctx.buffer<Company>().RECID = 1;
            QVERIFY(ctx.file<Company>().fetch(0));
            QCOMPARE(ctx.buffer<Company>().NAME.toString(), QStringLiteral("Main Street Motors"));
            ctx.file<Company>().close();

            QSignalSpy finished(run.frame, &Main::finished);
            run.frame->close();
            QCOMPARE(finished.count(), 1);
            QCOMPARE(run.program.loginHandle, 0);
            QCOMPARE(run.program.exitStatus(), 0);
            run.program.shutDown();
            QCOMPARE(run.sink.numbers(), QList<int>{});
        }
        const QStringList lines = readFile(dir.filePath(QStringLiteral("Ostrevan.INI")))
                                      .split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
        QStringList keys;
        for (const QString &l : lines)
            keys << l.section(u'=', 0, 0);
        // The first start opens the frame maximised, so it is kept without edges.
        QCOMPARE(keys,
                 QStringList({QStringLiteral("[Main]"), QStringLiteral("Maximize"),
                              QStringLiteral("Minimize"), QStringLiteral("[__Dont_Touch_Me__]"),
                              QStringLiteral("Sectors")}));
        QCOMPARE(lines[1], QStringLiteral("Maximize=Yes"));
        QCOMPARE(lines.last(), QStringLiteral("Sectors=0"));

        // The next start finds the company and asks for a login, not a first run.
        Run again(dir.path());
        QVERIFY(openDialog<LoginDialog>());
        QVERIFY(!openDialog<FirstRunDialog>());
        QCOMPARE(again.program.defaultCompanyNbr, 1);
        again.frame->close();
    }

    // Cancelling the login ends the program without a message of its own, and with an exit
    // status that says it did not run.
    // Guards against the start going on behind the maintenance window after a crash: the
    // full-upgrade pass opening every file (the suspect one too) before the user could fix it,
    // and the frame covering the window.
    void startWaitsForTheMaintenanceWindow()
    {
        Folder folder;
        {
            Database db(folder.dir.path());
            const QString name = Registry::instance().file(FileId::Customer).storageFileName();
            StoreTable *table = nullptr;
            QVERIFY(
                db.storage().open(name, db.codec(FileId::Customer).layout(), true, &table).ok());
            db.storage().close(name);
            // The last run stopped while it was opening the customers.
            FileUpgrade upgrade(db);
            QSettings(QSettings::IniFormat, QSettings::UserScope, QStringLiteral("Ostrevan"),
                      QStringLiteral("Profile"))
                .setValue(upgrade.markerKey(), name);
        }
        CapturingMessageSink sink(true);
        Program program(folder.dir.path(), sink, PasswordHasher::Cost::TestOnlyMinimum);
        bool started = false;
        program.startUp([&](Main *) { started = true; });
        QVERIFY(!started);
        RuntimeFilemanager *window = nullptr;
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<RuntimeFilemanager *>(w); m && m->isVisible())
                window = m;
        QVERIFY(window);
        QTRY_COMPARE(QApplication::activeWindow(), window);
        // Nobody has logged in: the window names the file, but changes nothing.
        window->toggle(0);
        for (const char *name : {"Build", "Fix", "Pack", "Back Up Now"})
            QVERIFY2(!window->findChild<QPushButton *>(QLatin1StringView(name))->isEnabled(), name);
        QStringList opened;
        program.database().storage().setOpenObserver([&](const QString &file, bool begins) {
            if (begins)
                opened.append(file);
        });
        QTest::qWait(100);
        QVERIFY(!started);
        QVERIFY2(opened.isEmpty(), qPrintable(opened.join(u' ')));
        QVERIFY(!program.frame());
        window->close();
        QTRY_VERIFY(started);
        QVERIFY(!opened.isEmpty()); // the full-upgrade pass, after the window
        QVERIFY(openDialog<LoginDialog>());
        program.shutDown();
    }

    void loginCancelled()
    {
        Folder folder;
        Run run(folder.dir.path());
        QSignalSpy finished(run.frame, &Main::finished);
        QSignalSpy ended(&run.program, &Program::ended);
        auto *d = openDialog<LoginDialog>();
        QVERIFY(d);
        press(d, "cancel");
        QTRY_COMPARE(finished.count(), 1);
        QCOMPARE(run.sink.numbers(), QList<int>{26});
        QCOMPARE(run.program.loginHandle, 0);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.first().first().toInt(), 1);
        QCOMPARE(run.program.exitStatus(), 1);
    }

    void dataWithoutUsableSecurityStore_data()
    {
        QTest::addColumn<QByteArray>("store");
        QTest::addColumn<bool>("withUsers");
        QTest::addColumn<QString>("problem");
        QTest::newRow("deleted") << QByteArray() << false << QStringLiteral("is missing");
        QTest::newRow("emptied to 0 bytes")
            << QByteArray("") << false << QStringLiteral("is damaged");
        QTest::newRow("overwritten")
            << QByteArray(2048, 'x') << false << QStringLiteral("is damaged");
        QTest::newRow("its users removed")
            << QByteArray() << true << QStringLiteral("holds no users");
    }
    // Guards against a folder that holds a shop's data being handed to whoever answers the
    // first-run window when its store of users and rights is lost: the program must say what
    // is wrong and what to do, end without a frame, keep the company record and the store file
    // as they are, and end with a failure status.
    void dataWithoutUsableSecurityStore()
    {
        QFETCH(QByteArray, store);
        QFETCH(bool, withUsers);
        QFETCH(QString, problem);
        ShopFolder shop;
        shop.add<Company>([](Company &c) { c.NAME = QStringLiteral("Real Shop"); });
        shop.ctx.file<Company>().close();
        const QTemporaryDir &dir = shop.dir;
        const QString storePath = dir.filePath(Security::storeFileName());
        if (withUsers) {
            SecurityStore emptied(storePath, PasswordHasher::Cost::TestOnlyMinimum);
            QVERIFY(emptied.open().ok());
        } else if (!store.isNull()) {
            QFile f(storePath);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(store);
        }
        const QByteArray before = rawBytes(storePath);

        CapturingMessageSink sink(true);
        Program program(dir.path(), sink, PasswordHasher::Cost::TestOnlyMinimum);
        QCOMPARE(program.startUp(), nullptr);
        QVERIFY(!openDialog<FirstRunDialog>());
        QVERIFY(!openDialog<LoginDialog>());
        QCOMPARE(sink.messages().size(), 1);
        const Message &m = sink.messages().first();
        QCOMPARE(m.title, QStringLiteral("Users and Rights Unavailable"));
        QVERIFY2(m.text.contains(problem), qPrintable(m.text));
        QVERIFY2(m.text.contains(QStringLiteral("ostrevan-data reset-admin LOGIN")),
                 qPrintable(m.text));
        QVERIFY2(m.text.contains(QStringLiteral("backup")), qPrintable(m.text));
        QCOMPARE(program.exitStatus(), 1);
        program.shutDown();

        QCOMPARE(QFile::exists(storePath), !store.isNull() || withUsers);
        QCOMPARE(rawBytes(storePath), before);
        const QList<Company> companies = shop.all<Company>();
        QCOMPARE(companies.size(), 1);
        QCOMPARE(companies.first().NAME.toString(), QStringLiteral("Real Shop"));
    }

    // Only bit 0 of the mask on Main lets a user in; any other mask shows the restriction
    // and closes the frame with the user logged out.
    void accessMask_data()
    {
        QTest::addColumn<quint32>("mask");
        QTest::addColumn<bool>("admitted");
        QTest::newRow("1") << 1u << true;
        QTest::newRow("odd") << 0x8001u << true;
        QTest::newRow("0") << 0u << false;
        QTest::newRow("even") << 0xFFFEu << false;
    }
    void accessMask()
    {
        QFETCH(quint32, mask);
        QFETCH(bool, admitted);
        Folder folder(mask);
        Run run(folder.dir.path());
        QSignalSpy finished(run.frame, &Main::finished);
        run.login(QStringLiteral("clerk"), QStringLiteral("counter1"));
        if (admitted) {
            QTRY_VERIFY(run.program.loginHandle != 0);
            QCOMPARE(finished.count(), 0);
            QCOMPARE(run.sink.numbers(), QList<int>{26});
            run.frame->close();
            QCOMPARE(run.program.exitStatus(), 0);
        } else {
            QTRY_COMPARE(finished.count(), 1);
            QCOMPARE(run.sink.messages().last().title, QStringLiteral("Access Restricted"));
            QCOMPARE(run.program.loginHandle, 0);
            QVERIFY(run.program.loginStack.isEmpty());
            QCOMPARE(run.program.exitStatus(), 1);
        }
    }

    void maintenanceNeedsItsRight_data()
    {
        QTest::addColumn<QString>("login");
        QTest::addColumn<quint32>("mask");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("clerk with access only") << "clerk" << quint32(1) << false;
        QTest::newRow("clerk given maintenance") << "clerk" << quint32(3) << true;
        QTest::newRow("administrator") << "boss" << quint32(1) << true;
    }

    // Guards against the maintenance window (whose Back Up Now copies every data file and the
    // users and rights anywhere) opening for a user without the right to it, and against the
    // start-up's crash window letting anyone change files before a login.
    void maintenanceNeedsItsRight()
    {
        QFETCH(QString, login);
        QFETCH(quint32, mask);
        QFETCH(bool, allowed);
        Folder folder(mask);
        Run run(folder.dir.path());
        run.login(login, login == QLatin1String("boss") ? QStringLiteral("secret1")
                                                        : QStringLiteral("counter1"));
        QTRY_VERIFY(run.program.loginHandle != 0);
        auto *action = run.frame->findChild<QAction *>(QStringLiteral("RuntimeFilemanager"));
        QVERIFY(action);
        QCOMPARE(action->isEnabled(), allowed);
        const int before = int(run.sink.messages().size());
        run.frame->startProcedure(QStringLiteral("RuntimeFilemanager"));
        QCOMPARE(bool(run.frame->findChild<RuntimeFilemanager *>()), allowed);
        if (!allowed)
            QCOMPARE(run.sink.messages().value(before).title, QStringLiteral("Access Restricted"));
        run.frame->close();
    }

    // Guards against "Tag All" and "Build" refusing the translations file as held by another
    // user when only the frame itself keeps it open, and against the frame not holding it again
    // once the maintenance window has closed.
    void maintenanceHasTheFramesOwnFileAlone()
    {
        QTemporaryDir dir;
        Run run(dir.path());
        run.firstRun(); // which makes the translations file, and logs its administrator in
        QTRY_VERIFY(run.program.loginHandle != 0);
        Database &db = run.program.database();
        const QString name = Registry::instance().file(FileId::Translations).storageFileName();
        const auto holdAlone = [&db, &name] {
            StoreTable *table = nullptr;
            const StoreStatus s = db.storage().openExclusive(
                name, db.codec(FileId::Translations).layout(), false, &table);
            if (s.ok())
                db.storage().close(name);
            return s.code;
        };
        QCOMPARE(holdAlone(), StoreCode::Busy); // the frame keeps it open

        run.frame->startProcedure(QStringLiteral("RuntimeFilemanager"));
        auto *w = run.frame->findChild<RuntimeFilemanager *>();
        QVERIFY(w);
        const qsizetype before = run.sink.messages().size();
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("Tag All")), Qt::LeftButton);
        QTest::mouseClick(w->findChild<QPushButton *>(QStringLiteral("Build")), Qt::LeftButton);
        QTRY_VERIFY_WITH_TIMEOUT(!w->running(), 30000);
        for (qsizetype i = before; i < run.sink.messages().size(); ++i)
            QVERIFY2(run.sink.messages().at(i).title != QStringLiteral("File Access Error"),
                     qPrintable(run.sink.messages().at(i).text));
        w->close();
        QCOMPARE(holdAlone(), StoreCode::Busy); // the frame has taken it again
        run.frame->close();
    }

    // Each Ctrl+F8 opens the rights editor again, with exactly the named rights "Access" and
    // "Database Maintenance".
    void rightsEditorOnCtrlF8()
    {
        Folder folder;
        Run run(folder.dir.path());
        run.login(QStringLiteral("boss"), QStringLiteral("secret1"));
        QTRY_VERIFY(run.program.loginHandle != 0);
        run.frame->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(run.frame));
        for (int press = 1; press <= 2; ++press) {
            QTest::keyClick(run.frame, Qt::Key_F8, Qt::ControlModifier);
            QTRY_VERIFY(openDialog<RightsEditor>());
            RightsEditor *editor = openDialog<RightsEditor>();
            QCOMPARE(editor->model()->columnCount(), 2);
            QCOMPARE(editor->model()->headerData(0, Qt::Horizontal).toString(),
                     QStringLiteral("Access"));
            QCOMPARE(editor->model()->headerData(1, Qt::Horizontal).toString(),
                     QStringLiteral("Database Maintenance"));
            editor->close();
            QTRY_VERIFY(!openDialog<RightsEditor>());
        }
        QVERIFY(run.frame->isVisible());
        run.frame->close();
    }

    // Buttons of lists that exist start them; the others stay switched off, and the frame
    // still opens without a company record.
    void toolbarButtons()
    {
        Folder folder;
        Run run(folder.dir.path());
        const QStringList built{QStringLiteral("BrowseEmployee"),  QStringLiteral("BrowseCompany"),
                                QStringLiteral("BrowseVendors"),   QStringLiteral("BrowseCustomer"),
                                QStringLiteral("BrowseWorkOrder"), QStringLiteral("BrowseInvoice"),
                                QStringLiteral("BrowsePurchOrds")};
        for (const char *p :
             {"BrowseWorkOrder", "BrowseInvoice", "BrowsePurchOrds", "BrowseCustomer",
              "BrowseEmployee", "BrowseVendors", "BrowseCompany"}) {
            QToolButton *b = run.frame->toolbarButton(QString::fromLatin1(p));
            QVERIFY2(b, p);
            QCOMPARE(b->isEnabled(), built.contains(QString::fromLatin1(p)));
        }
        QCOMPARE(run.program.defaultCompanyNbr, 1);
        run.frame->close();
    }

    // Two lists of one kind open at once, each in a chain of its own inside the frame; one
    // closing leaves the other, and the frame closes what is left before it logs out.
    void twoListsOfOneKind()
    {
        Folder folder;
        Run run(folder.dir.path());
        run.login(QStringLiteral("clerk"), QStringLiteral("counter1"));
        QTRY_VERIFY(run.program.loginHandle != 0);
        QToolButton *employees = run.frame->toolbarButton(QStringLiteral("BrowseEmployee"));
        employees->click();
        employees->click();
        const QList<QMdiSubWindow *> open = run.frame->area()->subWindowList();
        QCOMPARE(open.size(), 2);
        auto *first = qobject_cast<BrowseWindow *>(open[0]->widget());
        auto *second = qobject_cast<BrowseWindow *>(open[1]->widget());
        QVERIFY(first && second);
        QCOMPARE(first->windowTitle(), QStringLiteral("Browse the Employee File"));
        QVERIFY(&first->context() != &second->context());

        first->list()->closeList();
        QTRY_COMPARE(run.frame->area()->subWindowList().size(), 1);
        QVERIFY(second->isVisible());

        QSignalSpy finished(run.frame, &Main::finished);
        run.frame->close();
        QCOMPARE(finished.count(), 1);
        QCOMPARE(run.program.loginHandle, 0);
        const QString ini = readFile(folder.dir.filePath(QStringLiteral("Ostrevan.INI")));
        QVERIFY(ini.contains(QStringLiteral("[BrowseEmployee]")));
    }

    // Guards against the login's answer calling into the frame while the frame is being
    // destroyed: the login window goes with its parent and answers from its own destruction.
    void frameDeletedWithItsLoginOpen()
    {
        Folder folder;
        Run run(folder.dir.path());
        const QPointer<LoginDialog> login = openDialog<LoginDialog>();
        QVERIFY(login);
        delete run.frame;
        QVERIFY(!login);
        QCOMPARE(run.program.loginHandle, 0);
        QCOMPARE(run.sink.numbers(), QList<int>{26});
    }

    // Guards against the frame reading its child windows as child windows while they are
    // being destroyed with it, their lists still open inside them.
    void frameDeletedWithListsOpen()
    {
        Folder folder;
        Run run(folder.dir.path());
        run.login(QStringLiteral("clerk"), QStringLiteral("counter1"));
        QTRY_VERIFY(run.program.loginHandle != 0);
        QList<QPointer<BrowseWindow>> lists;
        for (const char *procedure : {"BrowseEmployee", "BrowseVendors"}) {
            run.frame->toolbarButton(QString::fromLatin1(procedure))->click();
            lists.append(child<BrowseWindow>(run.frame));
            QVERIFY2(lists.last(), procedure);
        }
        delete run.frame;
        QVERIFY(!lists[0] && !lists[1]);
        QCOMPARE(run.sink.numbers(), QList<int>{26});
    }

    // What a new shop does first: after the first run it adds an account and a vendor, finds
    // them again by typing in their lists, and finds them still there after a restart. Guards
    // against windows that lose a record between the form, the list and the files.
    void accountAndVendorKeptAcrossRuns()
    {
        QTemporaryDir dir;
        {
            Run run(dir.path());
            run.firstRun();
            QTRY_VERIFY(run.program.loginHandle != 0);

            run.frame->toolbarButton(QStringLiteral("BrowseCustomer"))->click();
            auto *accounts = child<BrowseCustomer>(run.frame);
            QVERIFY(accounts);
            accounts->list()->insertRecord();
            auto *account = child<UpdateCustomer>(run.frame);
            QVERIFY(account);
            for (auto [field, text] :
                 {std::pair{"FName", "Ada"}, {"LName", "Smith"}, {"City", "Oban"}})
                entryOf(account, field)->setText(QString::fromLatin1(text));
            QTest::mouseClick(account->saveButton(), Qt::LeftButton);
            QTRY_VERIFY(!child<UpdateCustomer>(run.frame));
            accounts->sortTabs()->setCurrentIndex(1); // "Last Name"
            QLineEdit *lastName = accounts->locatorEntry(1);
            lastName->setText(QStringLiteral("smi"));
            QTest::keyClick(lastName, Qt::Key_Return);
            QCOMPARE(accounts->list()->model()->rowCount(), 1);
            QCOMPARE(accounts->list()->currentRow(), 0);

            run.frame->toolbarButton(QStringLiteral("BrowseVendors"))->click();
            auto *vendors = child<BrowseVendors>(run.frame);
            QVERIFY(vendors);
            vendors->list()->insertRecord();
            auto *vendor = child<UpdateVendor>(run.frame);
            QVERIFY(vendor);
            QCOMPARE(entryOf(vendor, "VENDORID")->text().trimmed(), QStringLiteral("1"));
            entryOf(vendor, "VENDORNAME")->setText(QStringLiteral("Acme Parts"));
            QTest::mouseClick(vendor->saveButton(), Qt::LeftButton);
            QTRY_VERIFY(!child<UpdateVendor>(run.frame));
            QCOMPARE(vendors->list()->model()->rowCount(), 1);

            run.frame->close();
            run.program.shutDown();
        }
        Run again(dir.path());
        again.login(QStringLiteral("owner"), QStringLiteral("wrench42"));
        QTRY_VERIFY(again.program.loginHandle != 0);
        again.frame->toolbarButton(QStringLiteral("BrowseCustomer"))->click();
        auto *accounts = child<BrowseCustomer>(again.frame);
        QVERIFY(accounts);
        ListModel *rows = accounts->list()->model();
        QCOMPARE(rows->rowCount(), 1);
        bool smith = false;
        for (int c = 0; c < rows->columnCount(); ++c)
            smith = smith ||
                    rows->data(rows->index(0, c)).toString().trimmed() == QStringLiteral("Smith");
        QVERIFY(smith);
        again.frame->toolbarButton(QStringLiteral("BrowseVendors"))->click();
        auto *vendors = child<BrowseVendors>(again.frame);
        QVERIFY(vendors);
        QCOMPARE(vendors->list()->model()->rowCount(), 1);
        again.frame->close();
    }
};

QTEST_MAIN(TstMain)
#include "tst_main.moc"
