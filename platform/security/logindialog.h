#pragma once

// The login window: login name, password, OK and Cancel. It checks nothing itself: OK hands the
// entries to whoever listens, which either accepts the dialog or shows why it refused them, so
// the window stays open for another try without a nested event loop.

#include <QDialog>

class QLabel;
class QLineEdit;

/// Asks for a login name and a password and hands them on through submitted().
class LoginDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit LoginDialog(QWidget *parent = nullptr);

    /// The login name as typed.
    QString loginName() const;
    /// Fills in \p loginName and puts the focus on the password.
    void setLoginName(const QString &loginName);
    /// Shows \p text as the reason the last entries were refused, clears the password entry
    /// and puts the focus there.
    void showRefusal(const QString &text);

Q_SIGNALS:
    /// The user pressed OK with a login name; the dialog stays open until accepted or rejected.
    void submitted(const QString &loginName, const QString &password);

private:
    void submit();

    QLineEdit *m_loginName;
    QLineEdit *m_password;
    QLabel *m_message;
};
