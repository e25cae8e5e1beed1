#pragma once

// The first window of a working folder that has no users yet: it asks for the shop's company
// name and the administrator's login name and password (twice). It checks the entries it can;
// whoever listens to submitted() creates the administrator and the company record, then accepts
// the dialog or shows why it refused.

#include <QDialog>

class QLabel;
class QLineEdit;

/// Asks for the company name and the first administrator, and hands them on through submitted().
class FirstRunDialog final : public QDialog
{
    Q_OBJECT
public:
    explicit FirstRunDialog(QWidget *parent = nullptr);

    /// Shows \p text as the reason the entries were refused and clears the password entries.
    void showRefusal(const QString &text);

Q_SIGNALS:
    /// OK was pressed with every entry filled in and matching passwords; the dialog stays open.
    void submitted(const QString &companyName, const QString &loginName, const QString &password);

private:
    void submit();

    QLineEdit *m_companyName;
    QLineEdit *m_loginName;
    QLineEdit *m_password;
    QLineEdit *m_repeatPassword;
    QLabel *m_message;
};
