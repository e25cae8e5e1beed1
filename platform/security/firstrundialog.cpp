#include "firstrundialog.h"

#include "securitystore.h"

#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

QLineEdit *entry(const QString &name, QWidget *parent, bool password = false)
{
    auto *e = new QLineEdit(parent);
    e->setObjectName(name);
    if (password)
        e->setEchoMode(QLineEdit::Password);
    return e;
}

} // namespace

FirstRunDialog::FirstRunDialog(QWidget *parent)
    : QDialog(parent)
    , m_companyName(entry(QStringLiteral("companyName"), this))
    , m_loginName(entry(QStringLiteral("loginName"), this))
    , m_password(entry(QStringLiteral("password"), this, true))
    , m_repeatPassword(entry(QStringLiteral("repeatPassword"), this, true))
    , m_message(new QLabel(this))
{
    setWindowTitle(QStringLiteral("First Run"));
    m_loginName->setMaxLength(SecurityStore::MaximumLoginNameLength);
    m_message->setObjectName(QStringLiteral("message"));
    m_message->setWordWrap(true);
    m_message->hide();

    auto *intro = new QLabel(QStringLiteral("This working folder has no users yet. Enter the name "
                                            "of your shop and choose the login name and password "
                                            "of its administrator, who can then add the other "
                                            "users."),
                             this);
    intro->setWordWrap(true);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Company name:"), m_companyName);
    form->addRow(QStringLiteral("Administrator &login name:"), m_loginName);
    form->addRow(QStringLiteral("&Password:"), m_password);
    form->addRow(QStringLiteral("&Repeat password:"), m_repeatPassword);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("ok"));
    buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("cancel"));
    connect(buttons, &QDialogButtonBox::accepted, this, &FirstRunDialog::submit);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(intro);
    layout->addLayout(form);
    layout->addWidget(m_message);
    layout->addWidget(buttons);
}

void FirstRunDialog::showRefusal(const QString &text)
{
    m_message->setText(text);
    m_message->show();
    m_password->clear();
    m_repeatPassword->clear();
    m_password->setFocus();
}

void FirstRunDialog::submit()
{
    if (m_companyName->text().trimmed().isEmpty()) {
        m_message->setText(QStringLiteral("Enter the name of your shop."));
        m_message->show();
        m_companyName->setFocus();
        return;
    }
    if (m_loginName->text().trimmed().isEmpty()) {
        m_message->setText(QStringLiteral("Enter the administrator's login name."));
        m_message->show();
        m_loginName->setFocus();
        return;
    }
    if (m_password->text() != m_repeatPassword->text()) {
        showRefusal(QStringLiteral("The two passwords do not match."));
        return;
    }
    if (!SecurityStore::isLongEnough(m_password->text())) {
        showRefusal(QStringLiteral("The password must have at least %1 characters.")
                        .arg(SecurityStore::MinimumPasswordLength));
        return;
    }
    Q_EMIT submitted(m_companyName->text().trimmed(), m_loginName->text(), m_password->text());
}
