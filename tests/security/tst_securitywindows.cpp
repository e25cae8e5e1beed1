/*
 * Drives the security component's windows (login, first run, change of login, password change,
 * users and rights editor) the way a user would, by filling line edits and clicking buttons found
 * by object name, and checks what reaches the store and the handles the windows answer. Each test
 * calls start(), which opens a Security on the fresh temporary folder made by init(), pins the
 * store's clock to m_now and, unless told otherwise, writes an administrator and a clerk. Every
 * login-type window answers through the callback from recorder(), which appends the handle to
 * m_answers, so a test can count answers and tell a login (positive handle) from a cancel (0).
 * Message boxes go through CapturingMessageSink, so tests read their titles and queue Yes/No
 * answers without showing a real box. cleanup() destroys the component before the folder it works
 * in.
 */
#include "changepassworddialog.h"
#include "firstrundialog.h"
#include "logindialog.h"
#include "message.h"
#include "rightseditor.h"
#include "rightsmodel.h"
#include "security.h"
#include "securitystore.h"
#include "usersdialog.h"

#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPointer>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

namespace {

// The same credentials start() writes; tests log in with them and compare login names against
// them.
const QString AdminName = QStringLiteral("Admin");
const QString AdminPassword = QStringLiteral("admin-secret");
const QString ClerkName = QStringLiteral("Clerk");
const QString ClerkPassword = QStringLiteral("clerk-secret");

// Looks up a QLineEdit by object name; a failed QVERIFY2 returns only from this helper, so the
// failure is recorded but the calling test keeps running.
void fill(QWidget *window, const QString &entry, const QString &text)
{
    auto *e = window->findChild<QLineEdit *>(entry);
    QVERIFY2(e, qPrintable(entry));
    e->setText(text);
}

// Also requires the button to be enabled, because a click on a disabled button would do nothing
// and the test would go on as if it had been pressed.
void press(QWidget *window, const QString &button)
{
    auto *b = window->findChild<QPushButton *>(button);
    QVERIFY2(b, qPrintable(button));
    QVERIFY(b->isEnabled());
    QTest::mouseClick(b, Qt::LeftButton);
}

// An absent or hidden "message" label yields an empty string, so tests read an empty result as "no
// message shown".
QString shownText(QWidget *window)
{
    auto *label = window->findChild<QLabel *>(QStringLiteral("message"));
    return label && !label->isHidden() ? label->text() : QString();
}

// Fills in a login window and presses OK.
void submitLogin(QDialog *dialog, const QString &name, const QString &password)
{
    fill(dialog, QStringLiteral("loginName"), name);
    fill(dialog, QStringLiteral("password"), password);
    press(dialog, QStringLiteral("ok"));
}

} // namespace

class TstSecurityWindows : public QObject
{
    Q_OBJECT

    std::unique_ptr<QTemporaryDir> m_dir;
    // Owned here and reset in cleanup(); store() dereferences its store pointer, which is null
    // once closeTables() has run, so store() is only usable between creSec() and closeTables().
    std::unique_ptr<Security> m_security;
    // Milliseconds; tests move it forward (for example by 2000 for a 2-second wait) instead of
    // sleeping.
    qint64 m_now = 1'700'000'000'000;
    // Every handle the windows answered, in order; 0 marks a cancel or a window closed without a
    // login.
    QList<qint32> m_answers; // every handle a login window answered, in order

    SecurityStore &store() { return *m_security->store(); }

    // Opens the component on a fresh folder, with an administrator and a clerk unless empty.
    void start(bool withUsers = true)
    {
        m_security = std::make_unique<Security>(PasswordHasher::Cost::TestOnlyMinimum);
        m_security->setPath(m_dir->path());
        QString error;
        // The store exists only after creSec() succeeds, so the clock and the users can be set
        // only after this line.
        QVERIFY2(m_security->creSec(&error), qPrintable(error));
        // The lambda captures this, so the store reads m_now afresh on every call and sees each
        // later change a test makes.
        store().setClock([this] { return m_now; });
        if (withUsers) {
            // The administrator comes first because addUser takes the id of an administrator
            // acting on the store.
            const qint64 admin = store().createFirstAdministrator(AdminName, AdminPassword).userId;
            QVERIFY(store().addUser(admin, ClerkName, ClerkPassword, false).ok());
        }
    }

    Security::LoginDone recorder()
    {
        // A new callback per window; all of them append to the same list, which is how logIn() and
        // the tests see answers from several windows.
        return [this](qint32 handle) { m_answers.append(handle); };
    }

    // Logs \p name in through the login window and returns the handle.
    qint32 logIn(const QString &name, const QString &password)
    {
        // logIn() returns a handle only if exactly one answer arrived during the submit; a refused
        // login leaves the window open and the count unchanged, giving -1.
        const qsizetype before = m_answers.size();
        QDialog *dialog = m_security->login(nullptr, QStringLiteral("Ostrevan | Main"), recorder());
        if (!dialog)
            return -1;
        submitLogin(dialog, name, password);
        return m_answers.size() == before + 1 ? m_answers.last() : -1;
    }

private Q_SLOTS:
    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
        // Answers and the clock start over in each test, so handles and waits from one test never
        // leak into the next.
        m_answers.clear();
        m_now = 1'700'000'000'000;
    }

    void cleanup()
    {
        // The component goes first so that it lets go of the store before the temporary folder
        // holding the file is removed.
        m_security.reset();
        m_dir.reset();
    }

    void loginWindow_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<bool>("tryFirst"); // press OK, and see the refusal, before cancelling
        QTest::addColumn<bool>("cancel");
        QTest::addColumn<bool>("loggedIn");
        QTest::newRow("right password") << ClerkName << ClerkPassword << false << false << true;
        QTest::newRow("name in other case")
            << QStringLiteral("clerk") << ClerkPassword << false << false << true;
        QTest::newRow("cancel with the right password typed")
            << ClerkName << ClerkPassword << false << true << false;
        QTest::newRow("wrong password, then cancel")
            << ClerkName << QStringLiteral("wrong-one") << true << true << false;
        QTest::newRow("unknown user, then cancel")
            << QStringLiteral("Nobody") << ClerkPassword << true << true << false;
        QTest::newRow("no login name, then cancel")
            << QString() << ClerkPassword << true << true << false;
    }
    // Guards against a login window that answers a handle for wrong entries, closes on a
    // refusal instead of letting the user try again, or answers more or less than once.
    void loginWindow()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(bool, tryFirst);
        QFETCH(bool, cancel);
        QFETCH(bool, loggedIn);
        start();
        // QPointer turns null when the dialog is deleted, which lets the test check later that the
        // window deleted itself.
        QPointer<QDialog> dialog =
            m_security->login(nullptr, QStringLiteral("Ostrevan | Main"), recorder());
        QVERIFY(qobject_cast<LoginDialog *>(dialog));
        QCOMPARE(dialog->windowTitle(), QStringLiteral("Ostrevan | Main"));
        QVERIFY(dialog->isVisible());

        if (cancel) {
            fill(dialog, QStringLiteral("loginName"), name);
            fill(dialog, QStringLiteral("password"), password);
            if (tryFirst) {
                press(dialog, QStringLiteral("ok"));
                // A refusal answers nothing and leaves the window open for another try.
                QVERIFY(m_answers.isEmpty());
                QVERIFY(dialog->isVisible());
                QVERIFY(!shownText(dialog).isEmpty());
                // A refused password is cleared; with no name there was nothing to refuse.
                QCOMPARE(
                    dialog->findChild<QLineEdit *>(QStringLiteral("password"))->text().isEmpty(),
                    !name.isEmpty());
            }
            press(dialog, QStringLiteral("cancel"));
        } else {
            submitLogin(dialog, name, password);
        }
        // Exactly one answer, whether the user logged in or cancelled.
        QCOMPARE(m_answers.size(), 1);
        if (loggedIn) {
            QVERIFY(m_answers.first() > 0);
            QCOMPARE(m_security->user(m_answers.first())->loginName, ClerkName);
        } else {
            QCOMPARE(m_answers.first(), 0);
        }
        // QTRY_VERIFY keeps running the event loop until the deletion has happened or the timeout
        // passes.
        QTRY_VERIFY(!dialog); // the window deletes itself
        // Checked again after the deletion, so closing the window did not answer a second time.
        QCOMPARE(m_answers.size(), 1);
    }

    // Guards against a refused login that closes the window or blocks the GUI while the user
    // waits: the window stays usable, says how long to wait, and takes the login afterwards.
    void throttledLoginSaysHowLongToWait()
    {
        start();
        QPointer<QDialog> dialog =
            m_security->login(nullptr, QStringLiteral("Ostrevan | Main"), recorder());
        // The third failure starts a 2-second wait.
        for (int i = 0; i < 3; ++i)
            submitLogin(dialog, ClerkName, QStringLiteral("wrong-one"));
        QVERIFY(shownText(dialog).contains(QStringLiteral("wait 2 seconds")));
        // m_now has not moved, so the right password is still refused and the message still names
        // 2 seconds.
        submitLogin(dialog, ClerkName, ClerkPassword);
        QVERIFY(m_answers.isEmpty());
        QVERIFY(shownText(dialog).contains(QStringLiteral("wait 2 seconds")));
        // Adding exactly 2000 ms ends the 2-second wait; the next submit logs in.
        m_now += 2000;
        submitLogin(dialog, ClerkName, ClerkPassword);
        QCOMPARE(m_answers.size(), 1);
        QVERIFY(m_answers.first() > 0);
    }

    // Guards against a login window that cuts a long refusal at top and bottom and squeezes
    // the password entry instead of growing to show them.
    void refusalGrowsTheWindow()
    {
        start();
        QPointer<QDialog> dialog =
            m_security->login(nullptr, QStringLiteral("Ostrevan | Main"), recorder());
        // Waits until the window is shown, so its layout has real geometry before the sizes are
        // measured.
        QVERIFY(QTest::qWaitForWindowExposed(dialog));
        // Three wrong passwords, then one more try while the login waits.
        for (int i = 0; i < 4; ++i)
            submitLogin(dialog, ClerkName, QStringLiteral("wrong-one"));
        QVERIFY(shownText(dialog).contains(QStringLiteral("too many failed attempts")));
        auto *message = dialog->findChild<QLabel *>(QStringLiteral("message"));
        auto *password = dialog->findChild<QLineEdit *>(QStringLiteral("password"));
        // The label must be at least as tall as its wrapped text needs at its current width, the
        // password entry at least its size hint, and the label must lie wholly inside the window.
        QVERIFY(message->height() >= message->heightForWidth(message->width()));
        QVERIFY(password->height() >= password->sizeHint().height());
        QVERIFY(dialog->rect().contains(message->geometry()));
        // Closes the window; this test checks no answer.
        dialog->reject();
    }

    // Guards against handles that repeat, are not positive, or outlive their logout.
    void handlesAreUniqueWhileLoggedIn()
    {
        start();
        const qint32 first = logIn(ClerkName, ClerkPassword);
        const qint32 second = logIn(ClerkName, ClerkPassword);
        const qint32 third = logIn(AdminName, AdminPassword);
        QVERIFY(first > 0 && second > 0 && third > 0);
        // A set of the three handles has three members only if no two are equal.
        QCOMPARE(QSet<qint32>({first, second, third}).size(), 3);
        // logout() succeeds once for a handle; the second call on the same handle reports false.
        QVERIFY(m_security->logout(second));
        QVERIFY(!m_security->logout(second));
        // A logged-out handle gets mask 0, while the clerk's other handle keeps the "Access" bit,
        // 1.
        QCOMPARE(m_security->allowed(second, QStringLiteral("Main")), 0u);
        QCOMPARE(m_security->allowed(first, QStringLiteral("Main")), 1u);
        const qint32 fourth = logIn(ClerkName, ClerkPassword);
        // The new handle must differ from the ones still logged in; reusing the logged-out one is
        // not ruled out.
        QVERIFY(fourth > 0 && fourth != first && fourth != third);
    }

    void allowed_data()
    {
        QTest::addColumn<bool>("asAdmin");
        QTest::addColumn<qint64>("storedMask"); // -1: as created
        QTest::addColumn<quint32>("mask");
        QTest::newRow("administrator") << true << qint64(-1) << 0xFFFFFFFFu;
        QTest::newRow("new clerk") << false << qint64(-1) << 1u;
        QTest::newRow("clerk with an even mask") << false << qint64(6) << 6u;
        QTest::newRow("clerk with an odd mask") << false << qint64(7) << 7u;
        QTest::newRow("clerk with the top bit") << false << qint64(0x80000001) << 0x80000001u;
    }
    // Guards against the frame seeing another mask than the store holds for the user logged in.
    void allowed()
    {
        QFETCH(bool, asAdmin);
        QFETCH(qint64, storedMask);
        QFETCH(quint32, mask);
        start();
        const qint32 admin = logIn(AdminName, AdminPassword);
        const qint32 clerk = logIn(ClerkName, ClerkPassword);
        // -1 keeps the starting masks: every bit for the administrator and 1 for the clerk.
        if (storedMask >= 0)
            QVERIFY(store()
                        .setRights(m_security->user(admin)->id, m_security->user(clerk)->id,
                                   QStringLiteral("Main"), quint32(storedMask))
                        .ok());
        QCOMPARE(m_security->allowed(asAdmin ? admin : clerk, QStringLiteral("Main")), mask);
        // clerk + admin + 1 is larger than both positive handles, so it is neither of the two
        // logins and must get mask 0.
        QCOMPARE(m_security->allowed(clerk + admin + 1, QStringLiteral("Main")), 0u);
    }

    void messages_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("text");
        QTest::newRow("access restricted")
            << QStringLiteral("AccessRestricted") << QStringLiteral("Access Restricted")
            << QStringLiteral("You do not have the right to use this program.|Ask your "
                              "administrator for access.");
        QTest::newRow("administrators only")
            << QStringLiteral("AdministratorsOnly") << QStringLiteral("Administrators Only")
            << QStringLiteral("Only an administrator can manage users.|Ask your administrator "
                              "for help.");
        // An unknown key shows nothing, and secwinMessage() returns false.
        QTest::newRow("unknown key") << QStringLiteral("NoSuchKey") << QString() << QString();
    }
    // Guards against the access message going missing, showing as a question, or an unknown key
    // showing something empty.
    void messages()
    {
        QFETCH(QString, key);
        QFETCH(QString, title);
        QFETCH(QString, text);
        CapturingMessageSink sink;
        // The return value must match whether a message was expected at all.
        QCOMPARE(Security::secwinMessage(key, sink), !title.isEmpty());
        if (title.isEmpty()) {
            QVERIFY(sink.messages().isEmpty());
            return;
        }
        QCOMPARE(sink.messages().size(), 1);
        const Message &m = sink.messages().first();
        QCOMPARE(m.title, title);
        QCOMPARE(m.text, text);
        QCOMPARE(m.icon, MessageIcon::Exclamation);
        QCOMPARE(m.buttons, MessageButtons::Ok);
    }

    // Guards against a fresh folder asking for a login nobody can give, and against the first
    // run creating anything but one administrator, logged in, with the company name handed on.
    void firstRunCreatesTheAdministrator()
    {
        start(false);
        QVERIFY(m_security->isFirstRun());
        QSignalSpy completed(m_security.get(), &Security::firstRunCompleted);
        // -1 until the signal fires; the lambda records how many handles had been answered at that
        // moment.
        int answersWhenCompleted = -1;
        connect(m_security.get(), &Security::firstRunCompleted, this,
                [&] { answersWhenCompleted = int(m_answers.size()); });
        QPointer<QDialog> dialog =
            m_security->login(nullptr, QStringLiteral("Ostrevan | Main"), recorder());
        QVERIFY(qobject_cast<FirstRunDialog *>(dialog));

        // The spaces around the name are expected to be trimmed before firstRunCompleted carries
        // it.
        fill(dialog, QStringLiteral("companyName"), QStringLiteral("  Main Street Auto "));
        fill(dialog, QStringLiteral("loginName"), QStringLiteral("Owner"));
        fill(dialog, QStringLiteral("password"), QStringLiteral("owner-secret"));
        // The repeat differs only in the case of its last letter; the window must stay open and
        // write no user.
        fill(dialog, QStringLiteral("repeatPassword"), QStringLiteral("owner-secreT"));
        press(dialog, QStringLiteral("ok"));
        QVERIFY(dialog->isVisible());
        QVERIFY(shownText(dialog).contains(QStringLiteral("do not match")));
        QVERIFY(!store().hasUsers());

        fill(dialog, QStringLiteral("password"), QStringLiteral("owner-secret"));
        fill(dialog, QStringLiteral("repeatPassword"), QStringLiteral("owner-secret"));
        press(dialog, QStringLiteral("ok"));
        // The signal fires once, with the trimmed company name.
        QCOMPARE(completed.size(), 1);
        QCOMPARE(completed.first().first().toString(), QStringLiteral("Main Street Auto"));
        // No handle had been answered when the signal fired, so firstRunCompleted comes before the
        // login's answer.
        QCOMPARE(answersWhenCompleted, 0);
        QCOMPARE(m_answers.size(), 1);
        const auto owner = m_security->user(m_answers.first());
        QVERIFY(owner && owner->administrator);
        QCOMPARE(owner->loginName, QStringLiteral("Owner"));
        QCOMPARE(store().users().size(), 1);
        QVERIFY(!m_security->isFirstRun());
        // The owner created by the first run holds every right.
        QCOMPARE(m_security->allowed(m_answers.first(), QStringLiteral("Main")), 0xFFFFFFFFu);
    }

    // Guards against a cancelled first run leaving a user behind or answering a handle.
    void cancelledFirstRunCreatesNothing()
    {
        start(false);
        QSignalSpy completed(m_security.get(), &Security::firstRunCompleted);
        QDialog *dialog = m_security->login(nullptr, QStringLiteral("Ostrevan | Main"), recorder());
        fill(dialog, QStringLiteral("companyName"), QStringLiteral("Main Street Auto"));
        // A cancelled first run answers 0, fires no signal and leaves the folder still in its
        // first run.
        press(dialog, QStringLiteral("cancel"));
        QCOMPARE(m_answers, QList<qint32>({0}));
        QCOMPARE(completed.size(), 0);
        QVERIFY(m_security->isFirstRun());
    }

    // Guards against two workstations both running the first run: the later one is sent to the
    // login window instead of creating a second administrator.
    void firstRunOnTwoWorkstations()
    {
        start(false);
        QPointer<QDialog> first =
            m_security->login(nullptr, QStringLiteral("Ostrevan | Main"), recorder());
        // A second SecurityStore on the same file acts as another workstation that finishes its
        // own first run while this window is open.
        SecurityStore other(store().filePath(), PasswordHasher::Cost::TestOnlyMinimum);
        QVERIFY(other.open().ok());
        QVERIFY(other.createFirstAdministrator(AdminName, AdminPassword).ok());

        fill(first, QStringLiteral("companyName"), QStringLiteral("Main Street Auto"));
        fill(first, QStringLiteral("loginName"), QStringLiteral("Owner"));
        fill(first, QStringLiteral("password"), QStringLiteral("owner-secret"));
        fill(first, QStringLiteral("repeatPassword"), QStringLiteral("owner-secret"));
        // The folder now has users, so pressing OK answers nothing, closes the first-run window
        // and leaves a login window in its place.
        press(first, QStringLiteral("ok"));
        QVERIFY(m_answers.isEmpty());
        QTRY_VERIFY(!first);
        LoginDialog *login = nullptr;
        // login() returned only the first-run window, so the login window that replaced it is
        // found among the visible top-level widgets.
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *l = qobject_cast<LoginDialog *>(w); l && l->isVisible())
                login = l;
        QVERIFY(login);
        QCOMPARE(login->windowTitle(), QStringLiteral("Ostrevan | Main"));
        submitLogin(login, AdminName, AdminPassword);
        QCOMPARE(m_answers.size(), 1);
        QVERIFY(m_answers.first() > 0);
        // Only the other workstation's administrator exists; this window created no second one.
        QCOMPARE(store().users().size(), 1);
    }

    void changeLogin_data()
    {
        QTest::addColumn<bool>("cancel");
        QTest::newRow("another user logs in") << false;
        QTest::newRow("cancelled") << true;
    }
    // Guards against a change of login that keeps both users logged in, or that loses the
    // current user when cancelled.
    void changeLogin()
    {
        QFETCH(bool, cancel);
        start();
        const qint32 clerk = logIn(ClerkName, ClerkPassword);
        // Cleared so that the change-login window's answer is the only one in the list.
        m_answers.clear();
        QDialog *dialog = m_security->changeLogin(nullptr, clerk, recorder());
        QVERIFY(qobject_cast<LoginDialog *>(dialog));
        if (cancel)
            press(dialog, QStringLiteral("cancel"));
        else
            submitLogin(dialog, AdminName, AdminPassword);
        QCOMPARE(m_answers.size(), 1);
        const qint32 now = m_answers.first();
        if (cancel) {
            // A cancel answers the old handle, which still works.
            QCOMPARE(now, clerk);
            QCOMPARE(m_security->allowed(clerk, QStringLiteral("Main")), 1u);
        } else {
            QVERIFY(now > 0 && now != clerk);
            QCOMPARE(m_security->user(now)->loginName, AdminName);
            // After another user logs in, the old handle no longer names a user.
            QVERIFY(!m_security->user(clerk));
        }
    }

    // Guards against a password change that skips the old password or keeps the old one valid.
    void changePassword()
    {
        start();
        const qint32 clerk = logIn(ClerkName, ClerkPassword);
        // The password window is not a login window and takes no answer callback.
        QPointer<QDialog> dialog = m_security->changePassword(nullptr, clerk);
        QVERIFY(qobject_cast<ChangePasswordDialog *>(dialog));
        const QString next = QStringLiteral("clerk-next");
        fill(dialog, QStringLiteral("oldPassword"), QStringLiteral("not-the-old-one"));
        fill(dialog, QStringLiteral("newPassword"), next);
        fill(dialog, QStringLiteral("repeatPassword"), next);
        press(dialog, QStringLiteral("ok"));
        // A wrong old password keeps the window open and names the old password in its message.
        QVERIFY(dialog->isVisible());
        QVERIFY(shownText(dialog).contains(QStringLiteral("old password")));

        fill(dialog, QStringLiteral("oldPassword"), ClerkPassword);
        fill(dialog, QStringLiteral("newPassword"), QStringLiteral("short"));
        fill(dialog, QStringLiteral("repeatPassword"), QStringLiteral("short"));
        press(dialog, QStringLiteral("ok"));
        // Five characters are refused; the message names the minimum of 6.
        QVERIFY(shownText(dialog).contains(QStringLiteral("at least 6")));

        // All three fields are filled again, whatever the window cleared after the last refusal.
        fill(dialog, QStringLiteral("oldPassword"), ClerkPassword);
        fill(dialog, QStringLiteral("newPassword"), next);
        fill(dialog, QStringLiteral("repeatPassword"), next);
        press(dialog, QStringLiteral("ok"));
        // A successful change closes the window and deletes it.
        QTRY_VERIFY(!dialog);
        QCOMPARE(store().authenticate(ClerkName, ClerkPassword).code, SecurityCode::WrongLogin);
        QCOMPARE(store().authenticate(ClerkName, next).code, SecurityCode::Ok);
    }

    // Guards against a clerk reaching the users window.
    void usersWindowIsForAdministrators()
    {
        start();
        const qint32 clerk = logIn(ClerkName, ClerkPassword);
        CapturingMessageSink sink;
        QVERIFY(!m_security->manageUsers(nullptr, clerk, sink));
        QCOMPARE(sink.messages().size(), 1);
        QCOMPARE(sink.messages().first().title, QStringLiteral("Administrators Only"));
        // Handle 0 is not a login and is refused as well.
        QVERIFY(!m_security->manageUsers(nullptr, 0, sink));
    }

    // Guards against the users window creating a user who cannot open the program, removing
    // without asking, or letting the administrator remove their own account.
    void usersWindowAddsAndRemoves()
    {
        start();
        const qint32 admin = logIn(AdminName, AdminPassword);
        CapturingMessageSink sink;
        QDialog *dialog = m_security->manageUsers(nullptr, admin, sink);
        QVERIFY(qobject_cast<UsersDialog *>(dialog));
        auto *list = dialog->findChild<QListWidget *>(QStringLiteral("users"));
        // Admin and clerk; the administrator's own entry is selected first, so removing is
        // disabled for it.
        QCOMPARE(list->count(), 2);
        QCOMPARE(list->currentItem()->data(Qt::UserRole).toLongLong(), m_security->user(admin)->id);
        QVERIFY(!dialog->findChild<QPushButton *>(QStringLiteral("removeButton"))->isEnabled());

        fill(dialog, QStringLiteral("newLoginName"), QStringLiteral("Maria"));
        fill(dialog, QStringLiteral("newPassword"), QStringLiteral("maria-secret"));
        // The added user is selected afterwards, which is checked below through its stored id.
        press(dialog, QStringLiteral("addButton"));
        QCOMPARE(list->count(), 3);
        const SecurityStatus maria =
            store().authenticate(QStringLiteral("Maria"), QStringLiteral("maria-secret"));
        QVERIFY(maria.ok());
        QCOMPARE(store().rights(maria.userId, QStringLiteral("Main")), 1u);
        QVERIFY(!store().user(maria.userId)->administrator);
        QCOMPARE(list->currentItem()->data(Qt::UserRole).toLongLong(), maria.userId);

        // The queued false answers "No" to the confirmation, so the user must remain.
        sink.queueAnswers(QList<bool>{false});
        press(dialog, QStringLiteral("removeButton"));
        QCOMPARE(sink.messages().size(), 1);
        QCOMPARE(sink.messages().first().buttons, MessageButtons::YesNo);
        QVERIFY(store().user(maria.userId));

        // A "Yes" answer this time removes the user and the list shrinks back to two.
        sink.queueAnswers(QList<bool>{true});
        press(dialog, QStringLiteral("removeButton"));
        QVERIFY(!store().user(maria.userId));
        QCOMPARE(list->count(), 2);
    }

    // Guards against the administrator taking their own flag away from the users window.
    void usersWindowKeepsTheAdministrator()
    {
        start();
        const qint32 admin = logIn(AdminName, AdminPassword);
        CapturingMessageSink sink;
        QDialog *dialog = m_security->manageUsers(nullptr, admin, sink);
        auto *flag = dialog->findChild<QCheckBox *>(QStringLiteral("administrator"));
        QVERIFY(flag->isChecked());
        // Clicking the administrator's own flag is undone at once and explained in the message,
        // and the store keeps the flag.
        flag->click();
        QVERIFY(flag->isChecked());
        QVERIFY(!shownText(dialog).isEmpty());
        QVERIFY(store().user(m_security->user(admin)->id)->administrator);
    }

    // Guards against the frame's rights editor showing other rights than "Access", or letting a
    // clerk edit.
    void rightsEditorFromTheFrame()
    {
        start();
        // Splitting at '|' gives 32 fields with only the first, "Access", non-empty; the editor is
        // expected to show just that one column.
        const QString list = QStringLiteral("Access") + QString(31, u'|');
        const qint32 admin = logIn(AdminName, AdminPassword);
        const qint32 clerk = logIn(ClerkName, ClerkPassword);
        for (qint32 handle : {admin, clerk}) {
            auto *editor = qobject_cast<RightsEditor *>(
                m_security->setAccess(nullptr, handle, QStringLiteral("Main"), list));
            QVERIFY(editor);
            QCOMPARE(editor->model()->columnCount(), 1);
            QCOMPARE(editor->model()->headerData(0, Qt::Horizontal).toString(),
                     QStringLiteral("Access"));
            // Only the administrator's editor can be edited.
            QCOMPARE(editor->model()->isEditable(), handle == admin);
            editor->reject();
        }
        // Opening the editor from either handle leaves the store holding the list exactly as the
        // frame passed it.
        QCOMPARE(store().accessList(QStringLiteral("Main")), list);
        // Handle 0 gets no editor.
        QVERIFY(!m_security->setAccess(nullptr, 0, QStringLiteral("Main"), list));
    }

    // Guards against a login that never answers when the program closes the store under it or
    // the window's parent goes away.
    void openLoginsAnswerWhenClosed()
    {
        start();
        QPointer<QDialog> dialog =
            m_security->login(nullptr, QStringLiteral("Ostrevan | Main"), recorder());
        // A second window logs in while the first stays open and unanswered.
        const qint32 clerk = logIn(ClerkName, ClerkPassword);
        QCOMPARE(m_answers.size(), 1);
        // closeTables() must delete the open window at once (checked without waiting), answer it 0
        // and drop the store, after which the old handle gets mask 0.
        m_security->closeTables();
        QVERIFY(!dialog);
        QCOMPARE(m_answers, QList<qint32>({clerk, 0}));
        QVERIFY(!m_security->store());
        QCOMPARE(m_security->allowed(clerk, QStringLiteral("Main")), 0u);

        // Reopens the store for the second half of the test.
        QVERIFY(m_security->creSec());
        auto *parent = new QWidget;
        m_security->login(parent, QStringLiteral("Ostrevan | Main"), recorder());
        // Deleting the parent deletes the dialog with it, and the dialog must still answer 0.
        delete parent;
        QCOMPARE(m_answers, QList<qint32>({clerk, 0, 0}));
    }

    // Guards against security windows that ignore the font the program sets for them.
    void windowsUseTheDefaultFont()
    {
        start();
        // The test expects weight 400 to read back as QFont::Normal.
        m_security->setDefaultFont(QStringLiteral("Ms Sans Serif"), 8, 400);
        QDialog *dialog = m_security->login(nullptr, QStringLiteral("Ostrevan | Main"), recorder());
        QCOMPARE(dialog->font().family(), QStringLiteral("Ms Sans Serif"));
        QCOMPARE(dialog->font().pointSize(), 8);
        QCOMPARE(dialog->font().weight(), QFont::Normal);
    }
};

// QTEST_MAIN rather than the GUI-less form, because the tests create and show real widgets.
QTEST_MAIN(TstSecurityWindows)
#include "tst_securitywindows.moc"
