#include "securitystore.h"
#include "sidelock.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

#include <sys/stat.h>

namespace {

const QString AdminName = QStringLiteral("Admin");
const QString AdminPassword = QStringLiteral("admin-secret");
const QString ClerkName = QStringLiteral("Clerk");
const QString ClerkPassword = QStringLiteral("clerk-secret");

// One workstation: its own connection to the store and its own clock.
struct Station
{
    explicit Station(const QString &path)
        : store(path, PasswordHasher::Cost::TestOnlyMinimum)
    {
        store.setClock([this] { return now; });
    }

    qint64 now = 1'700'000'000'000;
    SecurityStore store;
};

// Captures everything written through qDebug, qWarning and their kin.
QStringList g_logged;
void captureLog(QtMsgType, const QMessageLogContext &, const QString &text)
{
    g_logged.append(text);
}

} // namespace

class TstSecurityStore : public QObject
{
    Q_OBJECT

    QTemporaryDir m_templateDir;
    std::unique_ptr<QTemporaryDir> m_dir;
    qint64 m_admin = 0;
    qint64 m_clerk = 0;

    QString templatePath() const { return m_templateDir.filePath(QStringLiteral("Ostrevan.sec")); }
    QString path() const { return m_dir->filePath(QStringLiteral("Ostrevan.sec")); }

    // A station on this test's store; the first one copies in the store that holds an
    // administrator and a clerk made by that administrator, unless \p withUsers is false.
    std::unique_ptr<Station> station(bool withUsers = true)
    {
        if (withUsers && !QFile::exists(path()))
            QFile::copy(templatePath(), path());
        auto s = std::make_unique<Station>(path());
        if (!s->store.open().ok())
            qFatal("cannot open the store");
        return s;
    }

    static void fail(Station &s, const QString &name, int times)
    {
        for (int i = 0; i < times; ++i)
            s.store.authenticate(name, QStringLiteral("wrong-password"));
    }

private Q_SLOTS:
    void initTestCase()
    {
        // Writing the users once and copying the file keeps each test to the writes it makes.
        SecurityStore store(templatePath(), PasswordHasher::Cost::TestOnlyMinimum);
        QVERIFY(store.open().ok());
        m_admin = store.createFirstAdministrator(AdminName, AdminPassword).userId;
        m_clerk = store.addUser(m_admin, ClerkName, ClerkPassword, false).userId;
        QVERIFY(m_admin > 0 && m_clerk > 0);
    }

    void init()
    {
        m_dir = std::make_unique<QTemporaryDir>();
        QVERIFY(m_dir->isValid());
    }

    // Guards against a store merely held by another process being reported as unusable (the
    // program then advised restoring it from a backup): the refusal says who holds it, and the
    // store works again once it is let go.
    void busyStoreSaysWhoHoldsIt()
    {
        auto holder = station();
        {
            QSqlDatabase raw =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("raw"));
            raw.setDatabaseName(path());
            QVERIFY(raw.open());
            QVERIFY(QSqlQuery(raw).exec(QStringLiteral("BEGIN EXCLUSIVE")));

            Station other(path());
            other.store.setLockWait(200);
            SecurityStatus s = other.store.open();
            QCOMPARE(int(s.code), int(SecurityCode::StoreBusy));
            QVERIFY2(
                s.text.contains(QStringLiteral("in use by ") + QString::fromUtf8(holderName())),
                qPrintable(s.text));
            QVERIFY2(!s.text.contains(QStringLiteral("database is locked")), qPrintable(s.text));

            holder->store.setLockWait(200);
            s = holder->store.authenticate(ClerkName, ClerkPassword);
            QVERIFY2(s.code == SecurityCode::StoreBusy, qPrintable(s.text));

            QVERIFY(QSqlQuery(raw).exec(QStringLiteral("ROLLBACK")));
            QVERIFY(other.store.open().ok());
            QVERIFY(other.store.authenticate(ClerkName, ClerkPassword).ok());
            raw.close();
        }
        QSqlDatabase::removeDatabase(QStringLiteral("raw"));
    }

    void login_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("code");
        QTest::addColumn<bool>("asAdmin");
        const int ok = int(SecurityCode::Ok);
        const int wrong = int(SecurityCode::WrongLogin);
        QTest::newRow("admin, right password") << AdminName << AdminPassword << ok << true;
        QTest::newRow("clerk, right password") << ClerkName << ClerkPassword << ok << false;
        QTest::newRow("name in other case")
            << QStringLiteral("cLERK") << ClerkPassword << ok << false;
        QTest::newRow("name with spaces around")
            << QStringLiteral(" Clerk ") << ClerkPassword << ok << false;
        QTest::newRow("wrong password")
            << ClerkName << QStringLiteral("clerk-secreT") << wrong << false;
        QTest::newRow("another user's password") << ClerkName << AdminPassword << wrong << false;
        QTest::newRow("empty password") << ClerkName << QString() << wrong << false;
        QTest::newRow("unknown user")
            << QStringLiteral("Nobody") << ClerkPassword << wrong << false;
        QTest::newRow("empty name") << QString() << ClerkPassword << wrong << false;
    }
    // Guards against logging in the wrong user, case-sensitive login names, and answers that
    // tell an unknown login name apart from a wrong password.
    void login()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(int, code);
        QFETCH(bool, asAdmin);
        auto s = station();
        const SecurityStatus status = s->store.authenticate(name, password);
        QCOMPARE(int(status.code), code);
        if (status.ok()) {
            QCOMPARE(status.userId, asAdmin ? m_admin : m_clerk);
        } else {
            QCOMPARE(status.userId, 0);
            QCOMPARE(status.text, QStringLiteral("The login name or the password is not correct."));
        }
    }

    void waitSeconds_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<int>("seconds");
        QTest::newRow("none") << 0 << 0;
        QTest::newRow("first") << 1 << 0;
        QTest::newRow("second") << 2 << 0;
        QTest::newRow("third starts the waits") << 3 << 2;
        QTest::newRow("fourth doubles") << 4 << 4;
        QTest::newRow("fifth") << 5 << 8;
        QTest::newRow("sixth") << 6 << 16;
        QTest::newRow("seventh is capped") << 7 << 30;
        QTest::newRow("many") << 1000 << 30;
        QTest::newRow("overflowing shift") << std::numeric_limits<int>::max() << 30;
    }
    // Guards against waits that start too early, do not double, exceed the cap or overflow.
    void waitSeconds()
    {
        QFETCH(int, failures);
        QFETCH(int, seconds);
        QCOMPARE(SecurityStore::waitSeconds(failures), seconds);
    }

    // Guards against a wait that the right password gets around, a wait that never ends, and a
    // success that does not reset the count.
    void wrongPasswordsSlowDownLogin()
    {
        auto s = station();
        fail(*s, ClerkName, 2);
        SecurityStatus third = s->store.authenticate(ClerkName, QStringLiteral("nope-nope"));
        QCOMPARE(third.code, SecurityCode::WrongLogin);
        QCOMPARE(third.waitSeconds, 2);
        QVERIFY(third.text.contains(QStringLiteral("wait 2 seconds")));

        SecurityStatus early = s->store.authenticate(ClerkName, ClerkPassword);
        QCOMPARE(early.code, SecurityCode::Throttled);
        QCOMPARE(early.waitSeconds, 2);
        s->now += 1999;
        QCOMPARE(s->store.authenticate(ClerkName, ClerkPassword).waitSeconds, 1);
        s->now += 1;
        QCOMPARE(s->store.authenticate(ClerkName, ClerkPassword).code, SecurityCode::Ok);

        // Counting starts again after a success.
        fail(*s, ClerkName, 2);
        QCOMPARE(s->store.authenticate(ClerkName, ClerkPassword).code, SecurityCode::Ok);
    }

    // Guards against waits that do not double after each further failure or do not stop at 30
    // seconds.
    void waitsDouble()
    {
        auto s = station();
        fail(*s, ClerkName, 2);
        QList<int> waits;
        for (int i = 0; i < 6; ++i) {
            const SecurityStatus st = s->store.authenticate(ClerkName, QStringLiteral("nope-nope"));
            QCOMPARE(st.code, SecurityCode::WrongLogin);
            waits.append(st.waitSeconds);
            s->now += qint64(st.waitSeconds) * 1000;
        }
        QCOMPARE(waits, QList<int>({2, 4, 8, 16, 30, 30}));
    }

    void waitsAreShared_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::newRow("after a restart") << true;
        QTest::newRow("on another workstation") << false;
    }
    // Guards against keeping the failure count in memory, where a restart or a second
    // workstation gets around it.
    void waitsAreShared()
    {
        QFETCH(bool, restart);
        auto first = station();
        fail(*first, ClerkName, 3);
        if (restart)
            first.reset();
        auto second = station(); // its clock reads the same time as the first one's
        const SecurityStatus st = second->store.authenticate(ClerkName, ClerkPassword);
        QCOMPARE(st.code, SecurityCode::Throttled);
        QCOMPARE(st.waitSeconds, 2);
    }

    // Guards against a wait that locks out other users, and against unknown or differently
    // cased names escaping the count.
    void waitsFollowTheLoginName()
    {
        auto s = station();
        fail(*s, QStringLiteral("CLERK"), 3);
        QCOMPARE(s->store.authenticate(QStringLiteral("clerk"), ClerkPassword).code,
                 SecurityCode::Throttled);
        QCOMPARE(s->store.authenticate(AdminName, AdminPassword).code, SecurityCode::Ok);

        fail(*s, QStringLiteral("Nobody"), 3);
        const SecurityStatus unknown =
            s->store.authenticate(QStringLiteral("nobody"), QStringLiteral("anything"));
        QCOMPARE(unknown.code, SecurityCode::Throttled);
    }

    // Guards against a reset password that still has to wait out the failures before it.
    void resetPasswordEndsTheWait()
    {
        auto s = station();
        fail(*s, ClerkName, 5);
        QVERIFY(s->store.resetPassword(m_admin, m_clerk, QStringLiteral("fresh-start")).ok());
        QCOMPARE(s->store.authenticate(ClerkName, QStringLiteral("fresh-start")).code,
                 SecurityCode::Ok);
        QCOMPARE(s->store.authenticate(ClerkName, ClerkPassword).code, SecurityCode::WrongLogin);
    }

    // Guards against changing a password without the old one, and against a wrong old password
    // escaping the failure count.
    void changeOwnPassword()
    {
        auto s = station();
        const QString next = QStringLiteral("next-secret");
        SecurityStatus st = s->store.changePassword(m_clerk, QStringLiteral("guess-1"), next);
        QCOMPARE(st.code, SecurityCode::WrongLogin);
        QCOMPARE(s->store.authenticate(ClerkName, next).code, SecurityCode::WrongLogin);
        QCOMPARE(s->store.authenticate(ClerkName, ClerkPassword).code, SecurityCode::Ok);

        QCOMPARE(s->store.changePassword(m_clerk, ClerkPassword, QStringLiteral("short")).code,
                 SecurityCode::PasswordTooShort);
        QVERIFY(s->store.changePassword(m_clerk, ClerkPassword, next).ok());
        QCOMPARE(s->store.authenticate(ClerkName, ClerkPassword).code, SecurityCode::WrongLogin);
        QCOMPARE(s->store.authenticate(ClerkName, next).code, SecurityCode::Ok);

        fail(*s, ClerkName, 2);
        QCOMPARE(s->store.changePassword(m_clerk, QStringLiteral("guess-2"), next).waitSeconds, 2);
        QCOMPARE(s->store.changePassword(m_clerk, next, QStringLiteral("third-one")).code,
                 SecurityCode::Throttled);
    }

    // Guards against an administrator without every right, and a new clerk who cannot open the
    // program or holds more than "Access" on it.
    void startingMasks()
    {
        auto s = station();
        QCOMPARE(s->store.rights(m_admin, QStringLiteral("Main")), 0xFFFFFFFFu);
        QCOMPARE(s->store.rights(m_admin, QStringLiteral("BrowseInvoice")), 0xFFFFFFFFu);
        QCOMPARE(s->store.rights(m_clerk, QStringLiteral("Main")), 1u);
        QCOMPARE(s->store.rights(m_clerk, QStringLiteral("BrowseInvoice")), 0u);
        QCOMPARE(s->store.rights(m_clerk + 1000, QStringLiteral("Main")), 0u);

        // A second administrator and a clerk made later start the same way.
        const qint64 admin2 =
            s->store.addUser(m_admin, QStringLiteral("Boss"), QStringLiteral("boss-secret"), true)
                .userId;
        QCOMPARE(s->store.rights(admin2, QStringLiteral("Main")), 0xFFFFFFFFu);
        // Taking the flag away leaves a clerk who can still open the program.
        QVERIFY(s->store.setAdministrator(m_admin, admin2, false).ok());
        QCOMPARE(s->store.rights(admin2, QStringLiteral("Main")), 1u);
    }

    void editedMasks_data()
    {
        QTest::addColumn<quint32>("mask");
        QTest::newRow("none") << 0u;
        QTest::newRow("access only") << 1u;
        QTest::newRow("even: no access") << 2u;
        QTest::newRow("odd") << 3u;
        QTest::newRow("top bit only") << 0x80000000u;
        QTest::newRow("all but access") << 0xFFFFFFFEu;
        QTest::newRow("all") << 0xFFFFFFFFu;
    }
    // Guards against masks losing their top bit or sign on the way through the store.
    void editedMasks()
    {
        QFETCH(quint32, mask);
        auto s = station();
        QVERIFY(s->store.setRights(m_admin, m_clerk, QStringLiteral("Main"), mask).ok());
        s.reset();
        auto again = station();
        QCOMPARE(again->store.rights(m_clerk, QStringLiteral("Main")), mask);
        QCOMPARE(again->store.rights(m_admin, QStringLiteral("Main")), 0xFFFFFFFFu);
    }

    void onlyAdministratorsChangeUsersAndRights_data()
    {
        QTest::addColumn<int>("operation");
        QTest::newRow("add a user") << 0;
        QTest::newRow("remove a user") << 1;
        QTest::newRow("make an administrator") << 2;
        QTest::newRow("reset a password") << 3;
        QTest::newRow("set rights") << 4;
    }
    // Guards against a clerk changing users or rights, their own included.
    void onlyAdministratorsChangeUsersAndRights()
    {
        QFETCH(int, operation);
        auto s = station();
        SecurityStore &st = s->store;
        const qint64 other =
            st.addUser(m_admin, QStringLiteral("Other"), QStringLiteral("other-secret"), false)
                .userId;
        SecurityStatus status;
        switch (operation) {
        case 0:
            status = st.addUser(m_clerk, QStringLiteral("Friend"), QStringLiteral("secret"), true);
            break;
        case 1:
            status = st.removeUser(m_clerk, other);
            break;
        case 2:
            status = st.setAdministrator(m_clerk, m_clerk, true);
            break;
        case 3:
            status = st.resetPassword(m_clerk, other, QStringLiteral("taken-over"));
            break;
        case 4:
            status = st.setRights(m_clerk, m_clerk, QStringLiteral("Main"), 0xFFFFFFFFu);
            break;
        }
        QCOMPARE(status.code, SecurityCode::NotAllowed);
        QCOMPARE(st.users().size(), 3);
        QVERIFY(!st.user(m_clerk)->administrator);
        QCOMPARE(st.rights(m_clerk, QStringLiteral("Main")), 1u);
        QCOMPARE(st.authenticate(QStringLiteral("Other"), QStringLiteral("other-secret")).code,
                 SecurityCode::Ok);
    }

    // Guards against a folder left without an administrator: nobody removes or demotes
    // themselves, so the last administrator always stays.
    void administratorsStay()
    {
        auto s = station();
        QCOMPARE(s->store.removeUser(m_admin, m_admin).code, SecurityCode::OwnAccount);
        QCOMPARE(s->store.setAdministrator(m_admin, m_admin, false).code, SecurityCode::OwnAccount);
        QVERIFY(s->store.user(m_admin)->administrator);

        const qint64 boss =
            s->store.addUser(m_admin, QStringLiteral("Boss"), QStringLiteral("boss-secret"), true)
                .userId;
        QVERIFY(s->store.removeUser(boss, m_admin).ok());
        QVERIFY(!s->store.user(m_admin));
        QCOMPARE(s->store.removeUser(boss, boss).code, SecurityCode::OwnAccount);
        QCOMPARE(s->store.removeUser(m_admin, boss).code, SecurityCode::NotAllowed);
        QCOMPARE(s->store.users().size(), 2);
    }

    // Guards against two administrators on two workstations removing each other at once and
    // leaving the folder without one.
    void administratorsCannotRemoveEachOtherFromTwoWorkstations()
    {
        auto one = station();
        const qint64 boss =
            one->store.addUser(m_admin, QStringLiteral("Boss"), QStringLiteral("boss-secret"), true)
                .userId;
        auto two = station();
        QVERIFY(one->store.removeUser(m_admin, boss).ok());
        QCOMPARE(two->store.removeUser(boss, m_admin).code, SecurityCode::NotAllowed);
        QVERIFY(two->store.user(m_admin)->administrator);
    }

    // Guards against a removed user's rights passing to a new user of the same name.
    void removedUsersTakeTheirRights()
    {
        auto s = station();
        QVERIFY(s->store.setRights(m_admin, m_clerk, QStringLiteral("Main"), 0xFFu).ok());
        QVERIFY(s->store.removeUser(m_admin, m_clerk).ok());
        QCOMPARE(s->store.authenticate(ClerkName, ClerkPassword).code, SecurityCode::WrongLogin);
        const qint64 again =
            s->store.addUser(m_admin, ClerkName, QStringLiteral("new-clerk"), false).userId;
        QVERIFY(again != m_clerk);
        QCOMPARE(s->store.rights(again, QStringLiteral("Main")), 1u);
    }

    void duplicateNames_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("same") << QStringLiteral("Maria") << QStringLiteral("Maria");
        QTest::newRow("ascii case") << QStringLiteral("Maria") << QStringLiteral("MARIA");
        QTest::newRow("spaces around") << QStringLiteral("Maria") << QStringLiteral("  maria ");
        QTest::newRow("non-ascii case") << QStringLiteral("Ärger") << QStringLiteral("äRGER");
        QTest::newRow("decomposed accent")
            << QStringLiteral("Jos\u00e9") << QStringLiteral("jose\u0301");
    }
    // Guards against two users whose names differ only in letter case or in how an accent is
    // encoded: the login could not tell them apart.
    void duplicateNames()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        auto s = station();
        QVERIFY(s->store.addUser(m_admin, first, QStringLiteral("secret-1"), false).ok());
        QCOMPARE(s->store.addUser(m_admin, second, QStringLiteral("secret-2"), false).code,
                 SecurityCode::Duplicate);
        QCOMPARE(s->store.authenticate(second, QStringLiteral("secret-1")).code, SecurityCode::Ok);
    }

    void invalidEntries_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<int>("code");
        const QString good = QStringLiteral("secret");
        QTest::newRow("empty name") << QString() << good << int(SecurityCode::InvalidLoginName);
        QTest::newRow("blank name")
            << QStringLiteral("   ") << good << int(SecurityCode::InvalidLoginName);
        QTest::newRow("name too long")
            << QString(65, u'a') << good << int(SecurityCode::InvalidLoginName);
        QTest::newRow("name of the longest length")
            << QString(64, u'a') << good << int(SecurityCode::Ok);
        QTest::newRow("separator in name")
            << QStringLiteral("a|b") << good << int(SecurityCode::InvalidLoginName);
        QTest::newRow("control character in name")
            << QStringLiteral("a\tb") << good << int(SecurityCode::InvalidLoginName);
        QTest::newRow("password of 5") << QStringLiteral("Five") << QStringLiteral("12345")
                                       << int(SecurityCode::PasswordTooShort);
        QTest::newRow("password of 6")
            << QStringLiteral("Six") << QStringLiteral("123456") << int(SecurityCode::Ok);
        QTest::newRow("6 cyrillic letters")
            << QStringLiteral("Ivan") << QStringLiteral("пароль") << int(SecurityCode::Ok);
        // Five characters, ten UTF-16 units.
        QTest::newRow("5 emoji") << QStringLiteral("Emoji") << QStringLiteral("🔧🔧🔧🔧🔧")
                                 << int(SecurityCode::PasswordTooShort);
    }
    // Guards against unusable login names and against counting a password's length in UTF-16
    // units instead of characters.
    void invalidEntries()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(int, code);
        auto s = station();
        QCOMPARE(int(s->store.addUser(m_admin, name, password, false).code), code);
        QCOMPARE(s->store.users().size(), code == int(SecurityCode::Ok) ? 3 : 2);
    }

    // Guards against a second first run creating another administrator in a folder that has
    // users, and against a first administrator without every right.
    void firstRun()
    {
        auto s = station(false);
        QVERIFY(!s->store.hasUsers());
        const SecurityStatus created = s->store.createFirstAdministrator(AdminName, AdminPassword);
        QVERIFY(created.ok());
        QVERIFY(s->store.hasUsers());
        QVERIFY(s->store.user(created.userId)->administrator);
        QCOMPARE(s->store.rights(created.userId, QStringLiteral("Main")), 0xFFFFFFFFu);

        auto other = station(false);
        QCOMPARE(other->store
                     .createFirstAdministrator(QStringLiteral("Intruder"),
                                               QStringLiteral("intruder-secret"))
                     .code,
                 SecurityCode::AlreadySetUp);
        QCOMPARE(other->store.users().size(), 1);
    }

    // Guards against a store cached per connection: two workstations on the same file see each
    // other's users, passwords and rights at once.
    void twoWorkstations()
    {
        auto one = station();
        auto two = station();
        const qint64 maria =
            one->store
                .addUser(m_admin, QStringLiteral("Maria"), QStringLiteral("maria-secret"), false)
                .userId;
        QCOMPARE(two->store.users().size(), 3);
        QCOMPARE(
            two->store.authenticate(QStringLiteral("maria"), QStringLiteral("maria-secret")).userId,
            maria);
        QVERIFY(
            two->store
                .changePassword(maria, QStringLiteral("maria-secret"), QStringLiteral("maria-next"))
                .ok());
        QVERIFY(two->store.setRights(m_admin, maria, QStringLiteral("Main"), 5u).ok());
        QCOMPARE(
            one->store.authenticate(QStringLiteral("Maria"), QStringLiteral("maria-next")).code,
            SecurityCode::Ok);
        QCOMPARE(one->store.rights(maria, QStringLiteral("Main")), 5u);
        QCOMPARE(
            one->store.addUser(m_admin, QStringLiteral("MARIA"), QStringLiteral("secret"), false)
                .code,
            SecurityCode::Duplicate);
    }

    // Guards against a password reaching the file, a status text or the log.
    void passwordsStaySecret()
    {
        g_logged.clear();
        const QtMessageHandler previous = qInstallMessageHandler(captureLog);
        const QString secret = QStringLiteral("Ultra-Secret-42");
        {
            auto s = station();
            QStringList texts;
            texts << s->store.addUser(m_admin, QStringLiteral("Maria"), secret, false).text;
            texts << s->store.authenticate(QStringLiteral("Maria"), secret + u'!').text;
            texts << s->store.changePassword(m_admin, secret, secret).text;
            texts << s->store.resetPassword(m_clerk, m_admin, secret).text;
            texts << s->store.addUser(m_admin, QStringLiteral("Maria"), secret, false).text;
            s->store.close();
            texts << s->store.authenticate(QStringLiteral("Maria"), secret).text;
            for (const QString &t : texts)
                QVERIFY2(!t.contains(secret), qPrintable(t));
        }
        qInstallMessageHandler(previous);
        for (const QString &line : g_logged)
            QVERIFY2(!line.contains(secret), qPrintable(line));

        QFile file(path());
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        QVERIFY(!bytes.contains(secret.toUtf8()));
        QVERIFY(!bytes.contains(AdminPassword.toUtf8()));
        QVERIFY(bytes.contains("$argon2id$"));
    }

    void unusableFiles_data()
    {
        QTest::addColumn<QByteArray>("contents");
        QTest::addColumn<bool>("newer");
        QTest::addColumn<SecurityCode>("code");
        QTest::newRow("not a store") << QByteArray(4096, 'x') << false << SecurityCode::StoreDamaged;
        QTest::newRow("emptied (0 bytes)") << QByteArray() << false << SecurityCode::StoreDamaged;
        QTest::newRow("made by a newer version") << QByteArray() << true << SecurityCode::StoreFailed;
    }
    // Guards against writing over a file that is not a store, that lost its contents (and
    // would otherwise open as a new store without users) or that a newer version made.
    void unusableFiles()
    {
        QFETCH(QByteArray, contents);
        QFETCH(bool, newer);
        QFETCH(SecurityCode, code);
        if (newer) {
            QSqlDatabase db =
                QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("newer"));
            db.setDatabaseName(path());
            QVERIFY(db.open());
            QVERIFY(QSqlQuery(db).exec(QStringLiteral("PRAGMA user_version = 99")));
            db.close();
            db = QSqlDatabase();
            QSqlDatabase::removeDatabase(QStringLiteral("newer"));
        } else {
            QFile file(path());
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(contents);
        }
        QFile before(path());
        QVERIFY(before.open(QIODevice::ReadOnly));
        const QByteArray bytes = before.readAll();
        before.close();

        SecurityStore store(path(), PasswordHasher::Cost::TestOnlyMinimum);
        const SecurityStatus st = store.open();
        QCOMPARE(st.code, code);
        QVERIFY(st.text.contains(QStringLiteral("Ostrevan.sec")));
        QVERIFY(!store.isOpen());
        QCOMPARE(store.authenticate(AdminName, AdminPassword).code, SecurityCode::StoreFailed);

        QFile after(path());
        QVERIFY(after.open(QIODevice::ReadOnly));
        QCOMPARE(after.readAll(), bytes);
    }

    // Guards against a store that is to be opened only being created (empty, without users)
    // when it is missing, and against a new store readable by every user of the machine.
    void creation()
    {
        SecurityStore existing(path(), PasswordHasher::Cost::TestOnlyMinimum);
        QCOMPARE(existing.open(false).code, SecurityCode::StoreMissing);
        QVERIFY(!QFile::exists(path()));

        const mode_t saved = umask(0);
        SecurityStore created(path(), PasswordHasher::Cost::TestOnlyMinimum);
        const SecurityStatus st = created.open();
        umask(saved);
        QVERIFY(st.ok());
        QVERIFY(!created.hasUsers());
        QCOMPARE(QFileInfo(path()).permissions() &
                     (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner | QFile::ReadGroup |
                      QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther | QFile::WriteOther |
                      QFile::ExeOther),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
        // Beside it only the side file through which stations see each other using it.
        QCOMPARE(QDir(m_dir->path()).entryList(QDir::Files | QDir::Hidden),
                 (QStringList{QStringLiteral(".Ostrevan.sec.lck"), QStringLiteral("Ostrevan.sec")}));
    }

    // Guards against the reset from the command line dropping other users or their rights,
    // leaving the reset user without the administrator flag or still waiting after failures.
    void resetAdministrator_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<bool>("created");
        QTest::newRow("the clerk, who becomes administrator") << ClerkName << false;
        QTest::newRow("the administrator, other letter case") << QStringLiteral("ADMIN") << false;
        QTest::newRow("a new login") << QStringLiteral("owner") << true;
    }
    void resetAdministrator()
    {
        QFETCH(QString, name);
        QFETCH(bool, created);
        auto s = station();
        QVERIFY(s->store.setRights(m_admin, m_clerk, QStringLiteral("Other"), 6).ok());
        fail(*s, name, 5);
        bool wasCreated = !created;
        const SecurityStatus st =
            s->store.resetAdministrator(name, QStringLiteral("fresh-start"), &wasCreated);
        QVERIFY2(st.ok(), qPrintable(st.text));
        QCOMPARE(wasCreated, created);
        const SecurityStatus login = s->store.authenticate(name, QStringLiteral("fresh-start"));
        QVERIFY2(login.ok(), qPrintable(login.text));
        QCOMPARE(login.userId, st.userId);
        QVERIFY(s->store.user(st.userId)->administrator);
        QCOMPARE(s->store.users().size(), created ? 3 : 2);
        QCOMPARE(s->store.rights(m_clerk, QStringLiteral("Other")),
                 name == ClerkName ? SecurityStore::AllRights : 6u);
        if (name != ClerkName)
            QVERIFY(s->store.authenticate(ClerkName, ClerkPassword).ok());
        QCOMPARE(s->store.resetAdministrator(name, QStringLiteral("short"), &wasCreated).code,
                 SecurityCode::PasswordTooShort);
    }

    // Guards against the access list of a procedure being lost or mixed with another's.
    void accessLists()
    {
        auto s = station();
        const QString main = QStringLiteral("Access") + QString(31, u'|');
        QVERIFY(s->store.setAccessList(QStringLiteral("Main"), main).ok());
        QVERIFY(s->store.setAccessList(QStringLiteral("Other"), QStringLiteral("A|B")).ok());
        auto again = station();
        QCOMPARE(again->store.accessList(QStringLiteral("Main")), main);
        QCOMPARE(again->store.accessList(QStringLiteral("Other")), QStringLiteral("A|B"));
        QCOMPARE(again->store.accessList(QStringLiteral("Unknown")), QString());
    }
};

QTEST_GUILESS_MAIN(TstSecurityStore)
#include "tst_securitystore.moc"
