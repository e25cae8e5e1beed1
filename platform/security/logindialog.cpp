/*
 * Builds the login window. Its only check is that the login name is not blank; the password, even
 * an empty one, goes on through submitted(). The listener then accepts the dialog or calls
 * showRefusal().
 */
#include "logindialog.h"

#include "dialogparts.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

using namespace DialogParts;

LoginDialog::LoginDialog(QWidget *parent)
    : QDialog(parent)
    , m_loginName(entry(QStringLiteral("loginName"), this))
    , m_password(entry(QStringLiteral("password"), this, true))
    , m_message(messageLabel(this))
{
    setWindowTitle(QStringLiteral("Login"));
    m_message->hide();

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Login name:"), m_loginName);
    form->addRow(QStringLiteral("&Password:"), m_password);
    arrangeEntryWindow(this, nullptr, form, m_message, [this] { submit(); });
}

QString LoginDialog::loginName() const
{
    return m_loginName->text();
}

void LoginDialog::setLoginName(const QString &loginName)
{
    m_loginName->setText(loginName);
    // A caller that already knows the user lets them type the password at once.
    m_password->setFocus();
}

void LoginDialog::showRefusal(const QString &text)
{
    // Only the password is cleared, so the login name stays for the next try.
    DialogParts::showRefusal(m_message, text, {m_password});
}

void LoginDialog::submit()
{
    if (m_loginName->text().trimmed().isEmpty()) {
        showMessage(m_message, QStringLiteral("Enter your login name."), m_loginName);
        return;
    }
    Q_EMIT submitted(m_loginName->text(), m_password->text());
}
