#include "changepassworddialog.h"

#include "securitystore.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit *passwordEntry(const QString &name, QWidget *parent)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setEchoMode(QLineEdit::Password);
    return e;
}

} // namespace

ChangePasswordDialog::ChangePasswordDialog(const QString &loginName, QWidget *parent)
    : QDialog(parent)
    , m_oldPassword(passwordEntry(QStringLiteral("oldPassword"), this))
    , m_newPassword(passwordEntry(QStringLiteral("newPassword"), this))
    , m_repeatPassword(passwordEntry(QStringLiteral("repeatPassword"), this))
    , m_message(new QLabel(this))
{
    setWindowTitle(QStringLiteral("Change Password"));
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    m_message->hide();

    auto *intro = new QLabel(QStringLiteral("Change the password of \"%1\".").arg(loginName), this);
    intro->setTextFormat(Qt::PlainText);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Old password:"), m_oldPassword);
    form->addRow(QStringLiteral("&New password:"), m_newPassword);
    form->addRow(QStringLiteral("&Repeat new password:"), m_repeatPassword);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &ChangePasswordDialog::submit);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(m_message);
    layout->addWidget(buttons);
}

void ChangePasswordDialog::showRefusal(const QString &text)
{
    m_message->setText(text);
    m_message->show();
    m_oldPassword->clear();
    m_newPassword->clear();
    m_repeatPassword->clear();
    m_oldPassword->setFocus();
}

void ChangePasswordDialog::submit()
{
    if (m_newPassword->text() != m_repeatPassword->text()) {
        showRefusal(QStringLiteral("The two new passwords do not match."));
        return;
    }
    if (!SecurityStore::isLongEnough(m_newPassword->text())) {
        showRefusal(QStringLiteral("The new password must have at least %1 characters.")
                        .arg(SecurityStore::MinimumPasswordLength));
        return;
    }
    Q_EMIT submitted(m_oldPassword->text(), m_newPassword->text());
}
