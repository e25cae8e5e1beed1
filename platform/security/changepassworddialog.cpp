/*
 * Builds the password-change window from the shared dialog parts. Its only checks are that the two
 * new entries match and are long enough. OK runs submit(), which either shows the reason through
 * showRefusal() or emits submitted(), leaving the old-password check and the closing to the
 * listener.
 */
#include "changepassworddialog.h"

#include "dialogparts.h"

#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>

using namespace DialogParts;

ChangePasswordDialog::ChangePasswordDialog(const QString &loginName, QWidget *parent)
    : QDialog(parent)
    , m_oldPassword(entry(QStringLiteral("oldPassword"), this, true))
    , m_newPassword(entry(QStringLiteral("newPassword"), this, true))
    , m_repeatPassword(entry(QStringLiteral("repeatPassword"), this, true))
    , m_message(messageLabel(this))
{
    setWindowTitle(QStringLiteral("Change Password"));
    m_message->hide();

    // Plain text makes a login name containing markup characters show literally instead of being
    // read as rich text.
    auto *intro = new QLabel(QStringLiteral("Change the password of \"%1\".").arg(loginName), this);
    intro->setTextFormat(Qt::PlainText);
    auto *form = new QFormLayout;
    form->addRow(QStringLiteral("&Old password:"), m_oldPassword);
    form->addRow(QStringLiteral("&New password:"), m_newPassword);
    form->addRow(QStringLiteral("&Repeat new password:"), m_repeatPassword);
    arrangeEntryWindow(this, intro, form, m_message, [this] { submit(); });
}

void ChangePasswordDialog::showRefusal(const QString &text)
{
    // The old password is listed first, so after all three entries are cleared the focus goes back
    // there.
    DialogParts::showRefusal(m_message, text, {m_oldPassword, m_newPassword, m_repeatPassword});
}

void ChangePasswordDialog::submit()
{
    const QString problem = choiceProblem(m_newPassword->text(), m_repeatPassword->text(),
                                          QStringLiteral("new password"));
    if (!problem.isEmpty()) {
        showRefusal(problem);
        return;
    }
    Q_EMIT submitted(m_oldPassword->text(), m_newPassword->text());
}
