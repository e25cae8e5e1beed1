/*
 * Builds the administrator's users window and wires its controls to the store. Each handler calls
 * one SecurityStore method with the actor id, shows the refusal text or a confirmation, and
 * usually calls reload. Reload rebuilds the list from the store, selects the wanted user and
 * enables the controls through showSelected. No copy of the users is kept between calls: each
 * handler reads the selected id from the list and fetches that user again.
 */
#include "usersdialog.h"

#include "dialogparts.h"
#include "message.h"
#include "securitystore.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QVBoxLayout>

using DialogParts::entry;

namespace {

// Turning off auto-default keeps Enter, typed in a line edit, from pressing one of these buttons.
QPushButton *button(const QString &name, const QString &text, QWidget *parent)
{
    auto *b = new QPushButton(text, parent);
    b->setObjectName(name);
    b->setAutoDefault(false);
    return b;
}

} // namespace

// Ends with reload(actorId), so the administrator's own row is selected first and its Remove
// button starts disabled.
UsersDialog::UsersDialog(SecurityStore &store, qint64 actorId, MessageSink &messages,
                         QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_actorId(actorId)
    , m_messages(messages)
    , m_users(new QListWidget(this))
    , m_administrator(new QCheckBox(QStringLiteral("&Administrator"), this))
    , m_resetPassword(entry(QStringLiteral("resetPassword"), this, true))
    , m_resetButton(button(QStringLiteral("resetButton"), QStringLiteral("Re&set Password"), this))
    , m_removeButton(button(QStringLiteral("removeButton"), QStringLiteral("&Remove User"), this))
    , m_newLoginName(entry(QStringLiteral("newLoginName"), this))
    , m_newPassword(entry(QStringLiteral("newPassword"), this, true))
    , m_newAdministrator(new QCheckBox(QStringLiteral("A&dministrator"), this))
    , m_message(DialogParts::messageLabel(this))
{
    setWindowTitle(QStringLiteral("Users"));
    m_users->setObjectName(QStringLiteral("users"));
    m_administrator->setObjectName(QStringLiteral("administrator"));
    m_newAdministrator->setObjectName(QStringLiteral("newAdministrator"));
    // An over-long name is stopped while typing instead of being refused on Add.
    m_newLoginName->setMaxLength(SecurityStore::MaximumLoginNameLength);
    m_message->setTextFormat(Qt::PlainText);

    auto *selected = new QGroupBox(QStringLiteral("Selected user"), this);
    auto *selectedForm = new QFormLayout(selected);
    selectedForm->addRow(m_administrator);
    auto *reset = new QHBoxLayout;
    reset->addWidget(m_resetPassword);
    reset->addWidget(m_resetButton);
    selectedForm->addRow(QStringLiteral("New password:"), reset);
    selectedForm->addRow(m_removeButton);

    auto *added = new QGroupBox(QStringLiteral("New user"), this);
    auto *addedForm = new QFormLayout(added);
    addedForm->addRow(QStringLiteral("&Login name:"), m_newLoginName);
    addedForm->addRow(QStringLiteral("&Password:"), m_newPassword);
    addedForm->addRow(m_newAdministrator);
    auto *addButton = button(QStringLiteral("addButton"), QStringLiteral("Add &User"), this);
    addedForm->addRow(addButton);
    addedForm->addRow(new QLabel(QStringLiteral("A new user may open the program (the right "
                                                "\"Access\" on \"Main\")."),
                                 added));

    auto *side = new QVBoxLayout;
    side->addWidget(selected);
    side->addWidget(added);
    side->addStretch();
    auto *top = new QHBoxLayout;
    top->addWidget(m_users);
    top->addLayout(side);

    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Close, this);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    auto *layout = new QVBoxLayout(this);
    layout->addLayout(top);
    layout->addWidget(m_message);
    layout->addWidget(buttons);

    connect(m_users, &QListWidget::currentRowChanged, this, &UsersDialog::showSelected);
    // clicked, unlike toggled, fires only on a user's click, so the setChecked calls in
    // showSelected never write to the store.
    connect(m_administrator, &QCheckBox::clicked, this, &UsersDialog::setAdministrator);
    connect(m_resetButton, &QPushButton::clicked, this, &UsersDialog::resetPassword);
    connect(m_removeButton, &QPushButton::clicked, this, &UsersDialog::removeUser);
    connect(addButton, &QPushButton::clicked, this, &UsersDialog::addUser);
    reload(actorId);
}

// Each item keeps its user id in its UserRole data; 0 comes back when no row is current.
qint64 UsersDialog::selectedUser() const
{
    const QListWidgetItem *item = m_users->currentItem();
    return item ? item->data(Qt::UserRole).toLongLong() : 0;
}

// The blocker stops clear and setCurrentItem from calling showSelected once per change; it runs
// once at the end instead. When no listed user has the id select, no row is made current.
void UsersDialog::reload(qint64 select)
{
    const QSignalBlocker blocker(m_users);
    m_users->clear();
    for (const SecurityUser &u : m_store.users()) {
        auto *item = new QListWidgetItem(
            u.administrator ? QStringLiteral("%1 (Administrator)").arg(u.loginName) : u.loginName,
            m_users);
        item->setData(Qt::UserRole, u.id);
        if (u.id == select)
            m_users->setCurrentItem(item);
    }
    showSelected();
}

// The user is fetched again rather than taken from the list, so one removed meanwhile shows as
// none and every control is disabled. Remove stays off for the actor's own row, which the store
// refuses anyway.
void UsersDialog::showSelected()
{
    const auto user = m_store.user(selectedUser());
    m_administrator->setEnabled(bool(user));
    m_resetPassword->setEnabled(bool(user));
    m_resetButton->setEnabled(bool(user));
    m_removeButton->setEnabled(user && user->id != m_actorId);
    m_administrator->setChecked(user && user->administrator);
}

void UsersDialog::showText(const QString &text)
{
    m_message->setText(text);
}

// On a refusal the fields keep their text so it can be corrected; on success they are emptied and
// reload selects the new user by the id in the status.
void UsersDialog::addUser()
{
    const SecurityStatus s = m_store.addUser(
        m_actorId, m_newLoginName->text(), m_newPassword->text(), m_newAdministrator->isChecked());
    if (!s.ok()) {
        showText(s.text);
        return;
    }
    showText(QStringLiteral("The user \"%1\" was added.").arg(m_newLoginName->text().trimmed()));
    m_newLoginName->clear();
    m_newPassword->clear();
    m_newAdministrator->setChecked(false);
    reload(s.userId);
}

// Nothing is removed unless the sink's show returns true; No is the default. After a removal the
// actor's own row is selected, since the removed id is gone; after a refusal the same user stays
// selected.
void UsersDialog::removeUser()
{
    const auto user = m_store.user(selectedUser());
    if (!user)
        return;
    Message question;
    question.title = QStringLiteral("Remove User");
    question.text = QStringLiteral("Do you want to remove the user \"%1\"?|The user's rights are "
                                   "removed as well.")
                        .arg(user->loginName);
    question.icon = MessageIcon::Question;
    question.buttons = MessageButtons::YesNo;
    question.defaultButton = MessageAnswer::No;
    if (!m_messages.show(question))
        return;
    const SecurityStatus s = m_store.removeUser(m_actorId, user->id);
    showText(s.ok() ? QStringLiteral("The user \"%1\" was removed.").arg(user->loginName) : s.text);
    reload(s.ok() ? m_actorId : user->id);
}

// The password field is cleared whether the store accepted or refused, so a typed password never
// stays in the window; the list is unchanged, so no reload follows.
void UsersDialog::resetPassword()
{
    const auto user = m_store.user(selectedUser());
    if (!user)
        return;
    const SecurityStatus s = m_store.resetPassword(m_actorId, user->id, m_resetPassword->text());
    m_resetPassword->clear();
    showText(s.ok() ? QStringLiteral("The password of \"%1\" was reset.").arg(user->loginName)
                    : s.text);
}

// Reloading puts the checkbox back to the stored flag: clearing the last administrator's flag is
// refused and the box is ticked again. On success the row's "(Administrator)" suffix follows the
// new flag.
void UsersDialog::setAdministrator(bool administrator)
{
    const qint64 id = selectedUser();
    const SecurityStatus s = m_store.setAdministrator(m_actorId, id, administrator);
    showText(s.ok() ? QString() : s.text);
    reload(id);
}
