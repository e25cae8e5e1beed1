/*
 * Keeps the users, their password hashes, per-procedure rights masks, access lists and
 * failed-login counters in one SQLite file, reached through a Qt SQL connection whose name is
 * unique to each store. open() creates or upgrades the file and takes a shared side lock so that
 * busy refusals can name the other holders; most other calls answer a refusal or an empty result
 * while the store is closed. Changes that must be all or nothing run through writeLocked(), which
 * holds an immediate write transaction and commits only on Ok; administer() adds the administrator
 * check inside that same transaction. Login names are matched by a case-folded key, and each
 * failed password check on a key lengthens the wait recorded in the attempts table.
 */
#include "securitystore.h"

#include "sidelock.h"
#include "wholefile.h"

#include <QAtomicInt>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

#include <algorithm>

namespace {

constexpr int SchemaVersion = 1;

// Login names are compared in their canonical form without regard to letter case.
QString canonicalName(const QString &loginName)
{
    // NFC first, so that a precomposed and a decomposed accent give the same name; then leading
    // and trailing blanks are dropped.
    return loginName.normalized(QString::NormalizationForm_C).trimmed();
}

// The key in login_key and attempts: "Admin", " admin" and "ADMIN" all give one key, so they count
// as one name for duplicates and for throttling.
QString keyOf(const QString &loginName)
{
    return canonicalName(loginName).toCaseFolded();
}

// size() counts UTF-16 units, so a name of characters outside the BMP reaches the maximum in half
// as many characters.
bool validName(const QString &name)
{
    if (name.isEmpty() || name.size() > SecurityStore::MaximumLoginNameLength)
        return false;
    return std::none_of(name.cbegin(), name.cend(),
                        [](QChar c) { return c.category() == QChar::Other_Control || c == u'|'; });
}

// Leaves userId and waitSeconds at 0; callers that need a wait set it afterwards.
SecurityStatus refusal(SecurityCode code, const QString &text)
{
    return {code, text, 0, 0};
}

SecurityStatus wrongLogin()
{
    return refusal(SecurityCode::WrongLogin,
                   QStringLiteral("The login name or the password is not correct."));
}

SecurityStatus wrongOldPassword()
{
    return refusal(SecurityCode::WrongLogin, QStringLiteral("The old password is not correct."));
}

SecurityStatus invalidName()
{
    return refusal(SecurityCode::InvalidLoginName,
                   QStringLiteral("Enter a login name of 1 to %1 characters without '|'.")
                       .arg(SecurityStore::MaximumLoginNameLength));
}

SecurityStatus notFound()
{
    return refusal(SecurityCode::NotFound, QStringLiteral("This user no longer exists."));
}

SecurityStatus tooShort()
{
    return refusal(SecurityCode::PasswordTooShort,
                   QStringLiteral("The password must have at least %1 characters.")
                       .arg(SecurityStore::MinimumPasswordLength));
}

// Singular only for exactly 1 second; any other count goes through the plural text.
QString waitText(int seconds)
{
    return seconds == 1
               ? QStringLiteral("Please wait 1 second before trying again.")
               : QStringLiteral("Please wait %1 seconds before trying again.").arg(seconds);
}

// A write transaction that takes the write lock at once and rolls back unless committed.
class WriteTransaction final
{
public:
    // BEGIN IMMEDIATE takes SQLite's write lock at the start rather than at the first write, so a
    // busy store is refused here, before any work is done.
    explicit WriteTransaction(QSqlDatabase &db)
        : m_db(db)
    {
        QSqlQuery q(m_db);
        m_open = q.exec(QStringLiteral("BEGIN IMMEDIATE"));
        if (!m_open)
            m_error = q.lastError();
    }
    // Any transaction not committed is rolled back, including one whose COMMIT failed, because
    // commit() leaves m_open set then.
    ~WriteTransaction()
    {
        if (m_open)
            QSqlQuery(m_db).exec(QStringLiteral("ROLLBACK"));
    }
    WriteTransaction(const WriteTransaction &) = delete;
    WriteTransaction &operator=(const WriteTransaction &) = delete;

    bool isOpen() const { return m_open; }
    const QSqlError &error() const { return m_error; }
    bool commit()
    {
        QSqlQuery q(m_db);
        if (!q.exec(QStringLiteral("COMMIT"))) {
            m_error = q.lastError();
            return false;
        }
        m_open = false;
        return true;
    }

private:
    QSqlDatabase &m_db;
    bool m_open = false;
    QSqlError m_error;
};

const char *const CreateStatements[] = {
    "CREATE TABLE IF NOT EXISTS users ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " login TEXT NOT NULL,"
    " login_key TEXT NOT NULL UNIQUE,"
    " hash TEXT NOT NULL,"
    " admin INTEGER NOT NULL DEFAULT 0)",
    "CREATE TABLE IF NOT EXISTS rights ("
    " user_id INTEGER NOT NULL,"
    " procedure TEXT NOT NULL,"
    " mask INTEGER NOT NULL,"
    " PRIMARY KEY (user_id, procedure))",
    "CREATE TABLE IF NOT EXISTS access_lists ("
    " procedure TEXT PRIMARY KEY,"
    " list TEXT NOT NULL)",
    "CREATE TABLE IF NOT EXISTS attempts ("
    " login_key TEXT PRIMARY KEY,"
    " failures INTEGER NOT NULL,"
    " locked_until INTEGER NOT NULL)",
};

// Creates the tables of a store in one transaction and marks it with the schema version.
bool writeTables(QSqlDatabase &db, QString *error)
{
    // The error starts as the text of a failed BEGIN, or as empty when it opened; the loop and
    // every later step run only while it stays empty.
    WriteTransaction tx(db);
    *error = tx.error().text();
    // IF NOT EXISTS lets this run on an older store and add only the missing tables.
    for (const char *sql : CreateStatements) {
        if (!error->isEmpty())
            break;
        QSqlQuery q(db);
        if (!q.exec(QString::fromLatin1(sql)))
            *error = q.lastError().text();
    }
    if (error->isEmpty()) {
        QSqlQuery q(db);
        if (!q.exec(QStringLiteral("PRAGMA user_version = %1").arg(SchemaVersion)))
            *error = q.lastError().text();
    }
    if (error->isEmpty() && !tx.commit())
        *error = tx.error().text();
    return error->isEmpty();
}

// Writes the tables of a new store into the file \p path through a connection of its own.
bool createTables(const QString &path, QString *error)
{
    // A counter gives each new file its own connection name, so creating a store never reuses the
    // name of a connection that is still registered.
    static QAtomicInt serial;
    const QString name =
        QStringLiteral("ostrevan-security-new-%1").arg(serial.fetchAndAddRelaxed(1));
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        db.setDatabaseName(path);
        if (!db.open())
            *error = db.lastError().text();
        else
            ok = writeTables(db, error);
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
    return ok;
}

} // namespace

// The full row, hash included, for checks inside this file; SecurityUser is the form handed out.
struct SecurityStore::StoredUser
{
    qint64 id = 0;
    QString loginName;
    QString key;
    // Kept in the database as Latin-1 text and turned back into bytes on reading.
    QByteArray hash;
    bool administrator = false;
};

// The clock gives milliseconds since the epoch; setClock() can replace it, and it alone decides
// throttling times.
SecurityStore::SecurityStore(const QString &filePath, PasswordHasher::Cost cost)
    : m_path(filePath)
    , m_hasher(cost)
    , m_clock([] { return QDateTime::currentMSecsSinceEpoch(); })
{
    // A per-instance connection name, so that several stores can be open at once without sharing a
    // connection.
    static QAtomicInt serial;
    m_connectionName = QStringLiteral("ostrevan-security-%1").arg(serial.fetchAndAddRelaxed(1));
}

SecurityStore::~SecurityStore()
{
    close();
}

bool SecurityStore::isOpen() const
{
    return m_db.isOpen();
}

void SecurityStore::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

// For example, "é" written as e plus a combining accent is two UTF-16 units but one character
// after NFC, and an emoji is two units but one UCS-4 value.
bool SecurityStore::isLongEnough(const QString &password)
{
    // Count characters as the user sees them, not UTF-16 units.
    return password.normalized(QString::NormalizationForm_C).toUcs4().size() >=
           MinimumPasswordLength;
}

// With failures equal to FailuresBeforeWait the wait is 2^1 = 2 seconds, one more gives 4, then 8
// and 16, each capped at MaximumWaitSeconds; below FailuresBeforeWait there is no wait.
int SecurityStore::waitSeconds(int failures)
{
    if (failures < FailuresBeforeWait)
        return 0;
    const int doublings = failures - FailuresBeforeWait + 1;
    if (doublings >= 5) // 2^5 is already past the longest wait
        return MaximumWaitSeconds;
    return std::min(MaximumWaitSeconds, 1 << doublings);
}

SecurityStatus SecurityStore::failed(const QString &what) const
{
    return refusal(SecurityCode::StoreFailed,
                   QStringLiteral("The security store \"%1\" could not be used: %2")
                       .arg(QDir::toNativeSeparators(m_path), what));
}

// Turns a driver error into StoreBusy when the file is held, and into StoreFailed with the
// driver's text otherwise.
SecurityStatus SecurityStore::failed(const QSqlError &error) const
{
    // SQLite's "busy" and "locked": another process holds the file, which is healthy.
    const auto isBusy = [](const QSqlError &e) {
        const QString code = e.nativeErrorCode();
        return code == QLatin1StringView("5") || code == QLatin1StringView("6");
    };
    if (isBusy(error))
        return busy();
    // The probe drops the busy timeout to 0 so the check answers at once, then sets it back to
    // m_lockWaitMs, so later statements wait as before.
    if (isOpen() && error.nativeErrorCode().isEmpty()) {
        // A statement that could not be prepared reports the driver's words, not the store's:
        // look again, without waiting, whether the file is held.
        QSqlQuery probe(m_db);
        probe.exec(QStringLiteral("PRAGMA busy_timeout = 0"));
        const bool held = !probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master")) &&
                          isBusy(probe.lastError());
        probe.exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(m_lockWaitMs));
        if (held)
            return busy();
    }
    return failed(error.text());
}

SecurityStatus SecurityStore::busy() const
{
    // Uses this store's own side lock when it holds one, otherwise a fresh one on the same lock
    // path, to read who holds the file.
    const QStringList who = m_lock ? m_lock->holders() : SideLock(lockPath()).holders();
    return refusal(
        SecurityCode::StoreBusy,
        QStringLiteral("The security store \"%1\" is in use by %2; it was still held "
                       "after a wait of %3 seconds. Try again in a moment.")
            .arg(QDir::toNativeSeparators(m_path),
                 who.isEmpty() ? QStringLiteral("another program") : who.join(QStringLiteral(", ")))
            .arg(m_lockWaitMs / 1000));
}

QString SecurityStore::lockPath() const
{
    const QFileInfo info(m_path);
    // A hidden sibling of the store: a store at /shop/security.db gives /shop/.security.db.lck.
    return info.dir().absoluteFilePath(u'.' + info.fileName() + QStringLiteral(".lck"));
}

void SecurityStore::setLockWait(int milliseconds)
{
    m_lockWaitMs = milliseconds;
    if (isOpen())
        QSqlQuery(m_db).exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(milliseconds));
}

SecurityStatus SecurityStore::damaged() const
{
    return refusal(SecurityCode::StoreDamaged,
                   QStringLiteral("The security store \"%1\" is damaged: it is empty or not a "
                                  "store of users and rights.")
                       .arg(QDir::toNativeSeparators(m_path)));
}

SecurityStatus SecurityStore::notOpen() const
{
    return failed(QStringLiteral("it is not open."));
}

// Opening an open store answers Ok without touching it.
SecurityStatus SecurityStore::open(bool createWhenMissing)
{
    if (isOpen())
        return {};
    const QFileInfo info(m_path);
    if (!info.exists()) {
        if (!createWhenMissing)
            return refusal(SecurityCode::StoreMissing,
                           QStringLiteral("The security store \"%1\" does not exist.")
                               .arg(QDir::toNativeSeparators(m_path)));
        QString error;
        // The tables are written into the temporary path that wholefile::create names, through a
        // connection separate from m_db.
        if (!wholefile::create(m_path, [](const QString &temporary, QString *why) {
                return createTables(temporary, why);
            }, &error))
            return failed(error);
    } else if (info.size() == 0) {
        return damaged();
    }
    // Other stations see this one using the store, and a refusal for a busy store names them.
    auto lock = std::make_unique<SideLock>(lockPath());
    if (lock->lockShared())
        m_lock = std::move(lock);
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connectionName);
    m_db.setDatabaseName(m_path);
    // SQLite then waits up to m_lockWaitMs for another process's lock before it reports busy.
    m_db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(m_lockWaitMs));
    if (!m_db.open()) {
        const SecurityStatus s = failed(m_db.lastError());
        close();
        return s;
    }
    QSqlQuery version(m_db);
    // Reading user_version is the first access to the file's contents, so a file that is not a
    // database fails here.
    if (!version.exec(QStringLiteral("PRAGMA user_version")) || !version.next()) {
        const QSqlError error = version.lastError();
        // These two native codes are taken as "not a store" and answered as StoreDamaged; any
        // other error stays StoreFailed.
        const bool notAStore = error.nativeErrorCode() == QLatin1StringView("26") ||
                               error.nativeErrorCode() == QLatin1StringView("11");
        const SecurityStatus s = notAStore ? damaged() : failed(error);
        // The query is dropped before close(), so the connection has no active statement when it
        // is removed.
        version = QSqlQuery();
        close();
        return s;
    }
    const int stored = version.value(0).toInt();
    version = QSqlQuery();
    if (stored > SchemaVersion) {
        close();
        return failed(QStringLiteral("it was made by a newer version of the program."));
    }
    // A store of an older schema, or an SQLite file with user_version 0, gets the missing tables
    // and the current version before use.
    if (stored < SchemaVersion) {
        QString error;
        if (!writeTables(m_db, &error)) {
            const SecurityStatus s = failed(error);
            close();
            return s;
        }
    }
    return {};
}

// Safe to call repeatedly: it does nothing when there is no connection. The handle is reset before
// removeDatabase(), and the side lock is released last.
void SecurityStore::close()
{
    if (!m_db.isValid())
        return;
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_connectionName);
    m_lock.reset();
}

// False both when the store is closed and when the query fails, as well as when the table is
// empty.
bool SecurityStore::hasUsers()
{
    if (!isOpen())
        return false;
    QSqlQuery q(m_db);
    return q.exec(QStringLiteral("SELECT EXISTS (SELECT 1 FROM users)")) && q.next() &&
           q.value(0).toBool();
}

QList<SecurityUser> SecurityStore::users()
{
    QList<SecurityUser> list;
    if (!isOpen())
        return list;
    QSqlQuery q(m_db);
    // Ordered by the case-folded key, so the list is alphabetical without regard to case; an empty
    // list also stands for a failed query.
    if (!q.exec(QStringLiteral("SELECT id, login, admin FROM users ORDER BY login_key")))
        return list;
    while (q.next())
        list.append({q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toBool()});
    return list;
}

std::optional<SecurityUser> SecurityStore::user(qint64 userId)
{
    const auto found = findUser(userId);
    if (!found)
        return std::nullopt;
    return SecurityUser{found->id, found->loginName, found->administrator};
}

std::optional<SecurityStore::StoredUser> SecurityStore::findUser(const QString &key)
{
    return findUserWhere(QStringLiteral("login_key"), key);
}

std::optional<SecurityStore::StoredUser> SecurityStore::findUser(qint64 userId)
{
    return findUserWhere(QStringLiteral("id"), userId);
}

// The column is placed into the SQL text; in this file it is only "login_key" or "id", and the
// value itself is bound.
std::optional<SecurityStore::StoredUser> SecurityStore::findUserWhere(const QString &column,
                                                                      const QVariant &value)
{
    if (!isOpen())
        return std::nullopt;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT id, login, login_key, hash, admin FROM users WHERE %1 = ?")
                  .arg(column));
    q.addBindValue(value);
    if (!q.exec() || !q.next())
        return std::nullopt;
    return StoredUser{q.value(0).toLongLong(), q.value(1).toString(), q.value(2).toString(),
                      q.value(3).toString().toLatin1(), q.value(4).toBool()};
}

// A missing actor and a non-administrator get the same NotAllowed refusal.
SecurityStatus SecurityStore::checkAdministrator(qint64 actorId)
{
    const auto actor = findUser(actorId);
    if (!actor || !actor->administrator)
        return refusal(SecurityCode::NotAllowed,
                       QStringLiteral("Only an administrator may change users and rights."));
    return {};
}

// Runs the work holding the write lock and commits only when it answers Ok, so that a refusal
// or a failure halfway leaves the store as it was.
SecurityStatus SecurityStore::writeLocked(const std::function<SecurityStatus()> &work)
{
    // A busy store refuses here, before the work runs.
    WriteTransaction tx(m_db);
    if (!tx.isOpen())
        return failed(tx.error());
    SecurityStatus s = work();
    // Returning without a commit lets the transaction's destructor roll back every write the work
    // made.
    if (!s.ok())
        return s;
    if (!tx.commit())
        return failed(tx.error());
    return s;
}

// Checks inside the transaction that the actor is (still) an administrator, so that a demotion
// on another workstation cannot slip between the check and the change.
SecurityStatus SecurityStore::administer(qint64 actorId,
                                         const std::function<SecurityStatus()> &work)
{
    return writeLocked([&]() -> SecurityStatus {
        if (SecurityStatus s = checkAdministrator(actorId); !s.ok())
            return s;
        return work();
    });
}

// The count is 0 both when there are no administrators and when the query fails; \p ok tells the
// two apart.
int SecurityStore::administratorCount(bool *ok)
{
    QSqlQuery q(m_db);
    *ok = q.exec(QStringLiteral("SELECT COUNT(*) FROM users WHERE admin <> 0")) && q.next();
    return *ok ? q.value(0).toInt() : 0;
}

// The count includes the target, so two administrators give 2 and let one go, while a single one
// gives 1 and is refused.
SecurityStatus SecurityStore::keepAnAdministrator(const QString &refusalText)
{
    bool ok = false;
    const int admins = administratorCount(&ok);
    if (!ok)
        return failed(m_db.lastError());
    if (admins <= 1)
        return refusal(SecurityCode::LastAdministrator, refusalText);
    return {};
}

SecurityStatus SecurityStore::hashNewPassword(const QString &password, QByteArray &hash)
{
    if (!isLongEnough(password))
        return tooShort();
    hash = m_hasher.hash(password);
    // An empty hash from the hasher is taken as a lack of memory.
    if (hash.isEmpty())
        return failed(QStringLiteral("not enough memory to hash the password."));
    return {};
}

SecurityStatus SecurityStore::storeHash(qint64 userId, const QByteArray &hash)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("UPDATE users SET hash = ? WHERE id = ?"));
    // The hash bytes are stored as Latin-1 text, the form findUserWhere() reads back with
    // toLatin1().
    q.addBindValue(QString::fromLatin1(hash));
    q.addBindValue(userId);
    if (!q.exec())
        return failed(q.lastError());
    return {};
}

SecurityStatus SecurityStore::storeRights(qint64 userId, const QString &procedure, quint32 mask)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("INSERT OR REPLACE INTO rights (user_id, procedure, mask)"
                             " VALUES (?, ?, ?)"));
    q.addBindValue(userId);
    q.addBindValue(procedure);
    // Widened to qint64 so that masks with the top bit set are stored as positive numbers:
    // 0xFFFFFFFF is stored as 4294967295 and read back as the same quint32.
    q.addBindValue(qint64(mask));
    if (!q.exec())
        return failed(q.lastError());
    return {};
}

// Computed at most once per store, on the first unknown name, and then reused.
const QByteArray &SecurityStore::unusedHash()
{
    if (m_unusedHash.isEmpty())
        m_unusedHash = m_hasher.hash(QStringLiteral("no user has this password"));
    return m_unusedHash;
}

SecurityStatus SecurityStore::checkLock(const QString &key)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT locked_until FROM attempts WHERE login_key = ?"));
    q.addBindValue(key);
    if (!q.exec())
        return failed(q.lastError());
    // A key with no row has never failed, or was cleared.
    if (!q.next())
        return {};
    const qint64 remainingMs = q.value(0).toLongLong() - m_clock();
    if (remainingMs <= 0)
        return {};
    // Rounded up, so a lock with 1500 ms left reports 2 seconds and one with 1 ms left reports 1.
    const int seconds = int((remainingMs + 999) / 1000);
    SecurityStatus s = refusal(SecurityCode::Throttled,
                               QStringLiteral("There were too many failed attempts for this login "
                                              "name. %1")
                                   .arg(waitText(seconds)));
    s.waitSeconds = seconds;
    return s;
}

// Adds one failure for \p key in its own write transaction, sets the lock time once the count
// earns a wait, and answers \p refused with any wait appended.
SecurityStatus SecurityStore::recordFailure(const QString &key, SecurityStatus refused)
{
    const SecurityStatus s = writeLocked([&]() -> SecurityStatus {
        int failures = 0;
        {
            QSqlQuery q(m_db);
            // The upsert both increments and returns the new count inside the transaction: the
            // first failure inserts 1 with no lock, and later ones add 1 to the stored count.
            q.prepare(QStringLiteral("INSERT INTO attempts (login_key, failures, locked_until)"
                                     " VALUES (?, 1, 0) ON CONFLICT (login_key)"
                                     " DO UPDATE SET failures = failures + 1"
                                     " RETURNING failures"));
            q.addBindValue(key);
            if (!q.exec() || !q.next())
                return failed(q.lastError());
            failures = q.value(0).toInt();
        }
        const int wait = waitSeconds(failures);
        // For example a wait of 4 sets locked_until to now plus 4000 ms and adds "Please wait 4
        // seconds before trying again." to the refusal.
        if (wait > 0) {
            QSqlQuery q(m_db);
            q.prepare(QStringLiteral("UPDATE attempts SET locked_until = ? WHERE login_key = ?"));
            q.addBindValue(m_clock() + qint64(wait) * 1000);
            q.addBindValue(key);
            if (!q.exec())
                return failed(q.lastError());
            refused.waitSeconds = wait;
            refused.text += u' ' + waitText(wait);
        }
        // Answers Ok so that writeLocked() commits; the refusal meant for the caller is the
        // captured \p refused.
        return {};
    });
    return s.ok() ? refused : s;
}

bool SecurityStore::clearFailures(const QString &key)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("DELETE FROM attempts WHERE login_key = ?"));
    q.addBindValue(key);
    return q.exec();
}

// The lock is checked before the hash, so while a name is throttled even the right password is
// refused without being verified.
SecurityStatus SecurityStore::checkPassword(const StoredUser &user, const QString &password,
                                            SecurityStatus refused)
{
    if (SecurityStatus s = checkLock(user.key); !s.ok())
        return s;
    if (!m_hasher.verify(user.hash, password))
        return recordFailure(user.key, refused);
    // A correct password wipes the failure count, so the next wrong one starts again from 1.
    clearFailures(user.key);
    SecurityStatus s;
    s.userId = user.id;
    return s;
}

// Every wrong name or password gets the same WrongLogin text, so the answer does not tell which of
// the two was wrong.
SecurityStatus SecurityStore::authenticate(const QString &loginName, const QString &password)
{
    if (!isOpen())
        return notOpen();
    const QString key = keyOf(loginName);
    // A name that could never be stored is refused at once and is not counted in attempts.
    if (!validName(canonicalName(loginName)))
        return wrongLogin();
    const auto user = findUser(key);
    // An unknown but valid name is throttled and counted under its own key, so guessing names is
    // slowed down just as guessing passwords is.
    if (!user) {
        if (SecurityStatus s = checkLock(key); !s.ok())
            return s;
        // Spend the time a real check takes, so that the answer's delay does not tell that
        // the name is unknown.
        m_hasher.verify(unusedHash(), password);
        return recordFailure(key, wrongLogin());
    }
    SecurityStatus s = checkPassword(*user, password, wrongLogin());
    // Rehashing happens only after a successful check, while the plain password is still at hand.
    if (s.ok() && m_hasher.needsRehash(user->hash)) {
        // Bring an older or cheaper hash up to the present cost while the password is at hand.
        const QByteArray fresh = m_hasher.hash(password);
        if (!fresh.isEmpty())
            storeHash(user->id, fresh);
    }
    return s;
}

// Checks a login name and password for a new or reset user and hashes the password, before
// the write lock is taken: hashing takes a noticeable moment.
SecurityStatus SecurityStore::checkNewLogin(const QString &loginName, const QString &password,
                                            QString *name, QByteArray *hash)
{
    if (!isOpen())
        return notOpen();
    *name = canonicalName(loginName);
    if (!validName(*name))
        return invalidName();
    return hashNewPassword(password, *hash);
}

// Hashing happens before the write lock; the existence checks happen inside it, so two stations
// cannot both pass them.
SecurityStatus SecurityStore::insertUser(const QString &loginName, const QString &password,
                                         bool administrator, bool firstRun, qint64 actorId)
{
    QString name;
    QByteArray hash;
    if (SecurityStatus s = checkNewLogin(loginName, password, &name, &hash); !s.ok())
        return s;
    return writeLocked([&]() -> SecurityStatus {
        // The first run needs no actor, but refuses once any user exists, even one added by
        // another station a moment earlier.
        if (firstRun) {
            if (hasUsers())
                return refusal(SecurityCode::AlreadySetUp,
                               QStringLiteral("This working folder already has users; log in "
                                              "instead."));
        } else if (SecurityStatus s = checkAdministrator(actorId); !s.ok()) {
            return s;
        }
        // Duplicates are found by key, so "Admin" is refused when "ADMIN" exists.
        if (findUser(name.toCaseFolded()))
            return refusal(
                SecurityCode::Duplicate,
                QStringLiteral("A user with the login name \"%1\" already exists.").arg(name));
        return storeNewUser(name, hash, administrator);
    });
}

// Writes a new user with StarterRights on the starter procedure; runs inside writeLocked().
SecurityStatus SecurityStore::storeNewUser(const QString &name, const QByteArray &hash,
                                           bool administrator)
{
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("INSERT INTO users (login, login_key, hash, admin)"
                             " VALUES (?, ?, ?, ?)"));
    q.addBindValue(name);
    q.addBindValue(name.toCaseFolded());
    q.addBindValue(QString::fromLatin1(hash));
    q.addBindValue(administrator ? 1 : 0);
    if (!q.exec())
        return failed(q.lastError());
    // The new row's id, used for the starter rights and handed back in the status.
    const qint64 id = q.lastInsertId().toLongLong();
    if (SecurityStatus s = storeRights(id, starterProcedure(), StarterRights); !s.ok())
        return s;
    // A name that failed before it existed starts with a clean slate.
    clearFailures(name.toCaseFolded());
    SecurityStatus s;
    s.userId = id;
    return s;
}

// The actor id 0 is not used, because firstRun skips the administrator check.
SecurityStatus SecurityStore::createFirstAdministrator(const QString &loginName,
                                                       const QString &password)
{
    return insertUser(loginName, password, true, true, 0);
}

SecurityStatus SecurityStore::addUser(qint64 actorId, const QString &loginName,
                                      const QString &password, bool administrator)
{
    return insertUser(loginName, password, administrator, false, actorId);
}

SecurityStatus SecurityStore::removeUser(qint64 actorId, qint64 userId)
{
    if (!isOpen())
        return notOpen();
    return administer(actorId, [&]() -> SecurityStatus {
        // Checked before the target lookup, so removing oneself is refused as OwnAccount even
        // though the actor exists.
        if (userId == actorId)
            return refusal(SecurityCode::OwnAccount,
                           QStringLiteral("You cannot remove your own account."));
        const auto target = findUser(userId);
        if (!target)
            return notFound();
        if (target->administrator) {
            if (SecurityStatus s = keepAnAdministrator(
                    QStringLiteral("The last administrator cannot be removed."));
                !s.ok())
                return s;
        }
        // The rights rows go first and the user row last, both inside the same transaction, so a
        // failure leaves neither removed.
        for (const QString &sql : {QStringLiteral("DELETE FROM rights WHERE user_id = ?"),
                                   QStringLiteral("DELETE FROM users WHERE id = ?")}) {
            QSqlQuery q(m_db);
            q.prepare(sql);
            q.addBindValue(userId);
            if (!q.exec())
                return failed(q.lastError());
        }
        return {};
    });
}

SecurityStatus SecurityStore::setAdministrator(qint64 actorId, qint64 userId, bool administrator)
{
    if (!isOpen())
        return notOpen();
    return administer(actorId, [&]() -> SecurityStatus {
        const auto target = findUser(userId);
        if (!target)
            return notFound();
        // Setting the flag a user already has answers Ok without writing.
        if (target->administrator == administrator)
            return {};
        // Only a demotion is guarded; promoting needs no more than an administrator as the actor.
        if (!administrator) {
            if (userId == actorId)
                return refusal(
                    SecurityCode::OwnAccount,
                    QStringLiteral("You cannot take away your own administrator right."));
            if (SecurityStatus s = keepAnAdministrator(
                    QStringLiteral("The last administrator must keep the administrator right."));
                !s.ok())
                return s;
        }
        QSqlQuery q(m_db);
        q.prepare(QStringLiteral("UPDATE users SET admin = ? WHERE id = ?"));
        q.addBindValue(administrator ? 1 : 0);
        q.addBindValue(userId);
        if (!q.exec())
            return failed(q.lastError());
        return {};
    });
}

// Needs no actor: it makes \p loginName an administrator with \p password, creating the user when
// the name is unknown, and tells which case it was through \p created, which must not be null.
SecurityStatus SecurityStore::resetAdministrator(const QString &loginName,
                                                 const QString &password, bool *created)
{
    QString name;
    QByteArray hash;
    if (SecurityStatus s = checkNewLogin(loginName, password, &name, &hash); !s.ok())
        return s;
    return writeLocked([&]() -> SecurityStatus {
        const QString key = name.toCaseFolded();
        // An existing user keeps its id and rights but gets the new hash, the administrator flag
        // and a cleared failure count.
        if (const auto existing = findUser(key)) {
            *created = false;
            if (SecurityStatus s = storeHash(existing->id, hash); !s.ok())
                return s;
            QSqlQuery q(m_db);
            q.prepare(QStringLiteral("UPDATE users SET admin = 1 WHERE id = ?"));
            q.addBindValue(existing->id);
            if (!q.exec())
                return failed(q.lastError());
            if (!clearFailures(key))
                return failed(m_db.lastError());
            SecurityStatus s;
            s.userId = existing->id;
            return s;
        }
        *created = true;
        return storeNewUser(name, hash, true);
    });
}

// Hashed before the transaction, like checkNewLogin(); the target's failure count is cleared so
// that it can log in at once.
SecurityStatus SecurityStore::resetPassword(qint64 actorId, qint64 userId, const QString &password)
{
    if (!isOpen())
        return notOpen();
    QByteArray hash;
    if (SecurityStatus s = hashNewPassword(password, hash); !s.ok())
        return s;
    return administer(actorId, [&]() -> SecurityStatus {
        const auto target = findUser(userId);
        if (!target)
            return notFound();
        if (SecurityStatus s = storeHash(userId, hash); !s.ok())
            return s;
        if (!clearFailures(target->key))
            return failed(m_db.lastError());
        return {};
    });
}

SecurityStatus SecurityStore::changePassword(qint64 userId, const QString &oldPassword,
                                             const QString &newPassword)
{
    if (!isOpen())
        return notOpen();
    const auto user = findUser(userId);
    if (!user)
        return notFound();
    // The old password goes through the same throttle and failure count as a login on this name,
    // with its own refusal text.
    if (SecurityStatus s = checkPassword(*user, oldPassword, wrongOldPassword()); !s.ok())
        return s;
    QByteArray hash;
    if (SecurityStatus s = hashNewPassword(newPassword, hash); !s.ok())
        return s;
    return storeHash(userId, hash);
}

// An administrator gets AllRights whatever the rights table holds; any other user gets 0 for a
// missing row, a missing user or a failed query.
quint32 SecurityStore::rights(qint64 userId, const QString &procedure)
{
    const auto user = findUser(userId);
    if (!user)
        return 0;
    if (user->administrator)
        return AllRights;
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT mask FROM rights WHERE user_id = ? AND procedure = ?"));
    q.addBindValue(userId);
    q.addBindValue(procedure);
    if (!q.exec() || !q.next())
        return 0;
    return quint32(q.value(0).toLongLong());
}

SecurityStatus SecurityStore::setRights(qint64 actorId, qint64 userId, const QString &procedure,
                                        quint32 mask)
{
    if (!isOpen())
        return notOpen();
    // Only an administrator actor may write rights, and only for a user that still exists; the
    // mask replaces any earlier one for that procedure.
    return administer(actorId, [&]() -> SecurityStatus {
        if (!findUser(userId))
            return notFound();
        return storeRights(userId, procedure, mask);
    });
}

// An empty list stands for a closed store, a failed query and a procedure with no list alike.
QString SecurityStore::accessList(const QString &procedure)
{
    if (!isOpen())
        return {};
    QSqlQuery q(m_db);
    q.prepare(QStringLiteral("SELECT list FROM access_lists WHERE procedure = ?"));
    q.addBindValue(procedure);
    if (!q.exec() || !q.next())
        return {};
    return q.value(0).toString();
}

SecurityStatus SecurityStore::setAccessList(const QString &procedure, const QString &accessList)
{
    if (!isOpen())
        return notOpen();
    QSqlQuery q(m_db);
    // Replaces any earlier list for the procedure; no actor is checked here.
    q.prepare(
        QStringLiteral("INSERT OR REPLACE INTO access_lists (procedure, list) VALUES (?, ?)"));
    q.addBindValue(procedure);
    q.addBindValue(accessList);
    if (!q.exec())
        return failed(q.lastError());
    return {};
}
