#pragma once

// The administrator's window for the users of the working folder: the list of users; for the
// selected one the administrator flag, a password reset and removal; and a new user with an
// initial password. Every change is written at once through the store, which refuses what it
// must (the last administrator, the administrator's own account, a name already taken); the
// refusal is shown in the window.

#include <QDialog>

class MessageSink;
class QCheckBox;
class QLabel;
class QLineEdit;
class QListWidget;
class QPushButton;
class SecurityStore;

/// Lists, adds and removes users, resets passwords and sets the administrator flag.
class UsersDialog final : public QDialog
{
    Q_OBJECT
public:
    /// Edits the users of \p store on behalf of administrator \p actorId; removals are confirmed
    /// through \p messages. The store and the sink must outlive the dialog.
    UsersDialog(SecurityStore &store, qint64 actorId, MessageSink &messages,
                QWidget *parent = nullptr);

private:
    qint64 selectedUser() const;
    void reload(qint64 select);
    void showSelected();
    void showText(const QString &text);
    void addUser();
    void removeUser();
    void resetPassword();
    void setAdministrator(bool administrator);

    SecurityStore &m_store;
    qint64 m_actorId;
    MessageSink &m_messages;
    QListWidget *m_users;
    QCheckBox *m_administrator;
    QLineEdit *m_resetPassword;
    QPushButton *m_resetButton;
    QPushButton *m_removeButton;
    QLineEdit *m_newLoginName;
    QLineEdit *m_newPassword;
    QCheckBox *m_newAdministrator;
    QLabel *m_message;
};
