#pragma once

// The window in which a user changes their own password: the old one once, the new one twice.
// It checks that the two new entries match and are long enough; the old password is checked by
// whoever listens to submitted(), which accepts the dialog or shows why it refused.

#include <QDialog>

class QLabel;
class QLineEdit;

/// Asks for the old password and a new one typed twice, and hands them on through submitted().
class ChangePasswordDialog final : public QDialog
{
    Q_OBJECT
public:
    /// Shows a window for changing the password of \p loginName.
    explicit ChangePasswordDialog(const QString &loginName, QWidget *parent = nullptr);

    /// Shows \p text as the reason the entries were refused and clears every password entry.
    void showRefusal(const QString &text);

Q_SIGNALS:
    /// OK was pressed with matching new passwords of the minimum length; the dialog stays open.
    void submitted(const QString &oldPassword, const QString &newPassword);

private:
    void submit();

    QLineEdit *m_oldPassword;
    QLineEdit *m_newPassword;
    QLineEdit *m_repeatPassword;
    QLabel *m_message;
};
