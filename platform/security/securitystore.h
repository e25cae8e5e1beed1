#pragma once

// The store of users, password hashes and rights: one SQLite file beside the data files, shared
// by every workstation that uses the working folder. Every write that depends on what is stored
// (the last administrator, failed attempts) runs in a transaction that holds the write lock, so
// two workstations cannot both pass a check that only one of them may pass.
//
// Rights: each user holds a 32-bit mask per procedure; bit n-1 is right n of the procedure's
// access list. An administrator holds every right on every procedure and may change users and
// rights. Every new user starts with the right "Access" (bit 0) on "Main", so that an
// administrator creates a working clerk in one step; administrators keep that row too, so that
// taking away the administrator flag leaves a working clerk.
//
// Failed attempts: from the third failed password for a login name on, the next attempt for
// that name is refused for a wait that doubles (2, 4, 8, 16 seconds) up to 30 seconds. The count
// and the end of the wait are stored, so another workstation or a restart does not reset them;
// a successful login or a password reset does. Unknown login names count the same way, so the
// answers do not tell which names exist.
//
// A store object is used on the thread that opened it (Qt SQL connections are per thread).

#include "passwordhasher.h"
#include "securitystatus.h"
#include "securityuser.h"

#include <QList>
#include <QSqlDatabase>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class QSqlError;
class QVariant;
class SideLock;

class SecurityStore final
{
public:
    /// The mask of an administrator on every procedure.
    static constexpr quint32 AllRights = 0xFFFFFFFFu;
    /// The mask a new user starts with on the starter procedure: the right "Access".
    static constexpr quint32 StarterRights = 1;
    /// Characters (not UTF-16 units) a password needs at least.
    static constexpr int MinimumPasswordLength = 6;
    /// Characters a login name may have at most.
    static constexpr int MaximumLoginNameLength = 64;
    /// Failed attempts in a row for one login name after which each further one waits.
    static constexpr int FailuresBeforeWait = 3;
    /// The longest wait between attempts, however many failed.
    static constexpr int MaximumWaitSeconds = 30;
    /// The name of the store file in its working folder.
    static QString fileName() { return QStringLiteral("Ostrevan.sec"); }
    /// The procedure on which every new user gets StarterRights.
    static QString starterProcedure() { return QStringLiteral("Main"); }

    /// Milliseconds since the epoch; replaceable so that tests control the waits.
    using Clock = std::function<qint64()>;

    /// Prepares a store for the file \p filePath; nothing is opened until open().
    explicit SecurityStore(const QString &filePath,
                           PasswordHasher::Cost cost = PasswordHasher::Cost::Interactive);
    ~SecurityStore();
    SecurityStore(const SecurityStore &) = delete;
    SecurityStore &operator=(const SecurityStore &) = delete;

    /// Opens the file; a missing file is created with its tables, whole or not at all and
    /// readable and writable by owner and group only, when \p createWhenMissing (StoreMissing
    /// otherwise). StoreDamaged when the file is empty or not a store; StoreFailed with the
    /// reason when it cannot be opened or was made by a newer version.
    SecurityStatus open(bool createWhenMissing = true);
    /// Closes the file; does nothing when it is not open.
    void close();
    /// Returns true between a successful open() and close().
    bool isOpen() const;
    /// The store file this object opens.
    const QString &filePath() const { return m_path; }
    /// Replaces the clock that times the waits after failed attempts.
    void setClock(Clock clock);
    /// How long an operation waits for another process to let go of the file before it is
    /// refused with StoreBusy (10 seconds unless set before open()).
    void setLockWait(int milliseconds);

    /// Returns true when \p password has at least MinimumPasswordLength characters.
    static bool isLongEnough(const QString &password);
    /// The wait in seconds after \p failures failed attempts in a row (0: no wait).
    static int waitSeconds(int failures);

    /// Returns true when at least one user exists; false also when the store cannot be read.
    bool hasUsers();
    /// Every user ordered by login name; empty when the store cannot be read.
    QList<SecurityUser> users();
    /// The user with id \p userId; nothing when there is none or the store cannot be read.
    std::optional<SecurityUser> user(qint64 userId);

    /// Checks \p password for \p loginName (letter case of the name ignored); Ok with the user
    /// id, WrongLogin (with a wait when this failure started one), Throttled or StoreFailed.
    SecurityStatus authenticate(const QString &loginName, const QString &password);
    /// Creates the first administrator of an empty store; AlreadySetUp when users exist.
    SecurityStatus createFirstAdministrator(const QString &loginName, const QString &password);

    /// Adds a user with StarterRights on the starter procedure; \p actorId must be an
    /// administrator. Ok with the new user's id, or the reason of the refusal.
    SecurityStatus addUser(qint64 actorId, const QString &loginName, const QString &password,
                           bool administrator);
    /// Removes a user and their rights; never the actor nor the last administrator.
    SecurityStatus removeUser(qint64 actorId, qint64 userId);
    /// Sets or clears the administrator flag; never clears the actor's own nor the last one.
    SecurityStatus setAdministrator(qint64 actorId, qint64 userId, bool administrator);
    /// Gives the user \p loginName (created when there is none) the password \p password and
    /// the administrator flag, and ends their waits, without asking for an administrator: for
    /// someone with access to the folder whose shop has lost its administrator's password.
    /// Every other user and right stays. Ok with the user's id; \p created tells whether the
    /// user is new.
    SecurityStatus resetAdministrator(const QString &loginName, const QString &password,
                                      bool *created);
    /// Gives a user a new password without the old one and ends their waits; admins only.
    SecurityStatus resetPassword(qint64 actorId, qint64 userId, const QString &password);
    /// Changes a user's own password after checking the old one (failures count as for login).
    SecurityStatus changePassword(qint64 userId, const QString &oldPassword,
                                  const QString &newPassword);

    /// The user's mask on \p procedure: AllRights for an administrator, 0 for an unknown user.
    quint32 rights(qint64 userId, const QString &procedure);
    /// Stores a user's mask on \p procedure; \p actorId must be an administrator.
    SecurityStatus setRights(qint64 actorId, qint64 userId, const QString &procedure, quint32 mask);

    /// The access list last declared for \p procedure; empty when none was.
    QString accessList(const QString &procedure);
    /// Records the names of the rights \p procedure knows.
    SecurityStatus setAccessList(const QString &procedure, const QString &accessList);

private:
    struct StoredUser;

    SecurityStatus failed(const QString &what) const;
    SecurityStatus failed(const QSqlError &error) const;
    SecurityStatus busy() const;
    QString lockPath() const;
    SecurityStatus notOpen() const;
    SecurityStatus damaged() const;
    std::optional<StoredUser> findUser(const QString &key);
    std::optional<StoredUser> findUser(qint64 userId);
    std::optional<StoredUser> findUserWhere(const QString &column, const QVariant &value);
    SecurityStatus checkAdministrator(qint64 actorId);
    SecurityStatus writeLocked(const std::function<SecurityStatus()> &work);
    SecurityStatus administer(qint64 actorId, const std::function<SecurityStatus()> &work);
    SecurityStatus keepAnAdministrator(const QString &refusalText);
    SecurityStatus hashNewPassword(const QString &password, QByteArray &hash);
    SecurityStatus storeHash(qint64 userId, const QByteArray &hash);
    SecurityStatus storeRights(qint64 userId, const QString &procedure, quint32 mask);
    SecurityStatus checkLock(const QString &key);
    SecurityStatus recordFailure(const QString &key, SecurityStatus refusal);
    bool clearFailures(const QString &key);
    SecurityStatus checkPassword(const StoredUser &user, const QString &password,
                                 SecurityStatus refusal);
    SecurityStatus checkNewLogin(const QString &loginName, const QString &password, QString *name,
                                 QByteArray *hash);
    SecurityStatus storeNewUser(const QString &name, const QByteArray &hash, bool administrator);
    SecurityStatus insertUser(const QString &loginName, const QString &password, bool administrator,
                              bool firstRun, qint64 actorId);
    int administratorCount(bool *ok);
    const QByteArray &unusedHash();

    QString m_path;
    QString m_connectionName;
    QSqlDatabase m_db;
    PasswordHasher m_hasher;
    Clock m_clock;
    QByteArray m_unusedHash;
    int m_lockWaitMs = 10000;
    std::unique_ptr<SideLock> m_lock; ///< a shared hold of the store's side file while open
};
