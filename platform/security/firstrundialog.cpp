/*
 * Builds the first-run window and checks its entries in a fixed order: a company name, then an
 * administrator login name, then the password typed twice. The first failing check stops submit()
 * with a message. Only when every check passes does submitted() carry the entries on, and the
 * listener's refusal comes back through showRefusal().
 */
#include "firstrundialog.h"

#include "dialogparts.h"
#include "securitystore.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

using namespace DialogParts;

FirstRunDialog::FirstRunDialog(QWidget *parent)
    : QDialog(parent)
    , m_companyName(entry(QStringLiteral("companyName"), this))
    , m_loginName(entry(QStringLiteral("loginName"), this))
    , m_password(entry(QStringLiteral("password"), this, true))
    , m_repeatPassword(entry(QStringLiteral("repeatPassword"), this, true))
    , m_message(messageLabel(this))
{
    setWindowTitle(QStringLiteral("First Run"));
    // The entry cannot take a login name longer than the store allows.
    m_loginName->setMaxLength(SecurityStore::MaximumLoginNameLength);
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
    arrangeEntryWindow(this, intro, form, m_message, [this] { submit(); });
}

void FirstRunDialog::showRefusal(const QString &text)
{
    DialogParts::showRefusal(m_message, text, {m_password, m_repeatPassword});
}

void FirstRunDialog::submit()
{
    // Blank names are judged by their trimmed text and move the focus to the blank entry. These
    // messages leave the passwords as typed, unlike a password refusal, which clears both.
    if (m_companyName->text().trimmed().isEmpty()) {
        showMessage(m_message, QStringLiteral("Enter the name of your shop."), m_companyName);
        return;
    }
    if (m_loginName->text().trimmed().isEmpty()) {
        showMessage(m_message, QStringLiteral("Enter the administrator's login name."),
                    m_loginName);
        return;
    }
    const QString problem =
        choiceProblem(m_password->text(), m_repeatPassword->text(), QStringLiteral("password"));
    if (!problem.isEmpty()) {
        showRefusal(problem);
        return;
    }
    // The company name goes on trimmed, while the login name goes on exactly as typed, spaces
    // included.
    Q_EMIT submitted(m_companyName->text().trimmed(), m_loginName->text(), m_password->text());
}
