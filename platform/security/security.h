#pragma once

// The security component as the program entry and the frame call it: where its store lives,
// the login and the first run, the rights check, its messages, the rights editor, the three
// operations of the frame's security buttons, logout and closing.
//
// A working folder whose store holds no users starts with the first-run window instead of the
// login window: it creates the administrator, emits firstRunCompleted() with the shop's company
// name (the company record is the caller's to create) and answers with the administrator
// logged in. Windows are opened with QDialog::open() and answer through continuations, so no
// call here runs an event loop of its own. Every call runs on the main thread.

#include "passwordhasher.h"
#include "securitystatus.h"
#include "securitystore.h"
#include "securityuser.h"

#include <QFont>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

#include <functional>
#include <memory>
#include <optional>

class MessageSink;
class QDialog;
class QWidget;

/// Logs users in and out, answers their rights and opens the security windows.
class Security final : public QObject
{
    Q_OBJECT
public:
    /// Called once with the login handle when a login window closes (0: cancelled).
    using LoginDone = std::function<void(qint32 handle)>;

    /// The name of the store file in its folder.
    static QString storeFileName() { return SecurityStore::fileName(); }

    /// Prepares the component; \p cost is the hashing cost of new passwords (the minimum is for
    /// tests only).
    explicit Security(PasswordHasher::Cost cost = PasswordHasher::Cost::Interactive,
                      QObject *parent = nullptr);
    ~Security() override;

    /// Sets the folder of the store file (empty: the working folder); closes an open store.
    void setPath(const QString &folder);
    /// Opens the store, creating it when missing; false with the reason in \p error.
    bool creSec(QString *error = nullptr);
    /// Opens the store; a missing one is created only when \p createWhenMissing. The answer
    /// tells a missing store (StoreMissing) and a damaged one (StoreDamaged) from other
    /// failures.
    SecurityStatus openStore(bool createWhenMissing);
    /// Whether a store without users shows the first-run window (the default) or answers a
    /// login with 0: a folder that already holds a shop's data must not be handed to whoever
    /// answers the first-run window.
    void setFirstRunAllowed(bool allowed) { m_firstRunAllowed = allowed; }
    /// Sets the font of the security windows (\p weight as QFont::Weight, 400 normal).
    void setDefaultFont(const QString &face, int pointSize, int weight);
    /// The font of the security windows, as last set.
    QFont defaultFont() const { return m_font; }

    /// The open store, or nullptr before creSec() and after closeTables().
    SecurityStore *store() const { return m_store.get(); }
    /// Returns true when the open store has no users yet, so login() shows the first-run window.
    bool isFirstRun() const;

    /// Opens the login window titled \p title (the first-run window in a folder without users)
    /// and calls \p done once with the new login handle, or 0 when cancelled or when the store
    /// is not open. Returns the window, which deletes itself when closed, or nullptr.
    QDialog *login(QWidget *parent, const QString &title, LoginDone done);
    /// The rights mask of the user of \p handle on \p procedure; 0 for an unknown handle.
    quint32 allowed(qint32 handle, const QString &procedure) const;
    /// The user logged in under \p handle, if any.
    std::optional<SecurityUser> user(qint32 handle) const;
    /// Shows the message for \p key ("AccessRestricted", "AdministratorsOnly") through
    /// \p messages; false, showing nothing, for an unknown key.
    static bool secwinMessage(const QString &key, MessageSink &messages);
    /// Opens the rights editor for \p procedure, showing the named rights of \p accessList,
    /// editable for administrators only; nullptr for an unknown handle.
    QDialog *setAccess(QWidget *parent, qint32 handle, const QString &procedure,
                       const QString &accessList);
    /// Shows the login window titled "Change Login"; on success the new login replaces
    /// \p currentHandle (which is logged out) and \p done gets the new handle; on cancel
    /// \p done gets \p currentHandle back. The caller checks the new user's rights.
    QDialog *changeLogin(QWidget *parent, qint32 currentHandle, LoginDone done);
    /// Opens the window in which the user of \p handle changes their password.
    QDialog *changePassword(QWidget *parent, qint32 handle);
    /// Opens the users window for an administrator; for anyone else shows "AdministratorsOnly"
    /// through \p messages and returns nullptr. \p messages must outlive the window.
    QDialog *manageUsers(QWidget *parent, qint32 handle, MessageSink &messages);
    /// Ends the login \p handle; false when it was not logged in.
    bool logout(qint32 handle);
    /// Closes every open security window (an open login answers 0), ends every login and
    /// closes the store.
    void closeTables();

Q_SIGNALS:
    /// The first-run window created the administrator for the shop \p companyName; emitted
    /// before the login answers.
    void firstRunCompleted(const QString &companyName);

private:
    qint32 addLogin(qint64 userId);
    qint64 userId(qint32 handle) const;
    void prepare(QDialog *dialog);
    QDialog *openLogin(QWidget *parent, const QString &title,
                       std::function<void(qint32 handle)> answer);
    QDialog *openFirstRun(QWidget *parent, const QString &title, LoginDone done);

    PasswordHasher::Cost m_cost;
    QString m_folder;
    std::unique_ptr<SecurityStore> m_store;
    QFont m_font;
    bool m_fontSet = false;
    bool m_firstRunAllowed = true;
    QHash<qint32, qint64> m_logins;
    qint32 m_lastHandle = 0;
    QList<QPointer<QDialog>> m_windows;
};
