#include "logindialog.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

LoginDialog::LoginDialog(QWidget *parent)
    : QDialog(parent)
    , m_loginName(new QLineEdit(this))
    , m_password(new QLineEdit(this))
    , m_message(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Login"));
    m_loginName->setObjectName(QStringLiteral("loginName"));
    m_password->setObjectName(QStringLiteral("password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    m_message->hide();

    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Login name:"), m_loginName);
    form->addRow(QStringLiteral("&Password:"), m_password);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &LoginDialog::submit);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_message);
    layout->addWidget(buttons);
}

QString LoginDialog::loginName() const
{
    return m_loginName->text();
}

void LoginDialog::setLoginName(const QString &loginName)
{
    m_loginName->setText(loginName);
    m_password->setFocus();
}

void LoginDialog::showRefusal(const QString &text)
{
    m_message->setText(text);
    m_message->show();
    m_password->clear();
    m_password->setFocus();
}

void LoginDialog::submit()
{
    if (m_loginName->text().trimmed().isEmpty()) {
        m_message->setText(QStringLiteral("Enter your login name."));
        m_message->show();
        m_loginName->setFocus();
        return;
    }
    Q_EMIT submitted(m_loginName->text(), m_password->text());
}
