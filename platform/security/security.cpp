/*
 * Ties the security store to the windows the program opens. It opens the store in a working
 * folder, hands out login handles mapped to user ids, and opens the login, first-run, password,
 * rights and users windows. Results come back through continuations that run at most once, whether
 * the window finishes or is destroyed. Every window goes through prepare(), so closeTables() can
 * close them all before dropping the logins and the store; both setPath() and the destructor rely
 * on this.
 */
#include "security.h"

#include "changepassworddialog.h"
#include "firstrundialog.h"
#include "logindialog.h"
#include "message.h"
#include "rightseditor.h"
#include "securitystore.h"
#include "usersdialog.h"

#include <QDir>

#include <algorithm>
#include <limits>
#include <utility>

namespace {

// Wraps a continuation so that it runs at most once, whichever of a window's endings comes
// first (finished, or destroyed with its parent).
Security::LoginDone once(Security::LoginDone done)
{
    auto pending = std::make_shared<Security::LoginDone>(std::move(done));
    // The shared slot is emptied before the call, so a call made from inside the continuation, or
    // any later one, finds it empty and returns.
    return [pending](qint32 handle) {
        if (!*pending)
            return;
        Security::LoginDone call = std::exchange(*pending, nullptr);
        call(handle);
    };
}

struct SecurityMessage
{
    const char16_t *key;
    const char16_t *title;
    const char16_t *text;
};

// secwinMessage() looks up its key in this table, and a key not listed here shows nothing.
constexpr SecurityMessage Messages[] = {
    {u"AccessRestricted", u"Access Restricted",
     u"You do not have the right to use this program.|Ask your administrator for access."},
    {u"AdministratorsOnly", u"Administrators Only",
     u"Only an administrator can manage users.|Ask your administrator for help."},
};

} // namespace

Security::Security(PasswordHasher::Cost cost, QObject *parent)
    : QObject(parent)
    , m_cost(cost)
{
}

Security::~Security()
{
    closeTables();
}

void Security::setPath(const QString &folder)
{
    // Setting the same folder again keeps the store and the logins. A new folder closes both, so
    // handles issued before no longer name a user.
    if (folder == m_folder)
        return;
    closeTables();
    m_folder = folder;
}

bool Security::creSec(QString *error)
{
    const SecurityStatus s = openStore(true);
    if (!s.ok() && error)
        *error = s.text;
    return s.ok();
}

SecurityStatus Security::openStore(bool createWhenMissing)
{
    if (m_store && m_store->isOpen())
        return {};
    const QDir folder(m_folder.isEmpty() ? QDir::currentPath() : m_folder);
    m_store = std::make_unique<SecurityStore>(folder.filePath(storeFileName()), m_cost);
    const SecurityStatus s = m_store->open(createWhenMissing);
    // On failure the store is dropped, so a non-null m_store is one that opened.
    if (!s.ok())
        m_store.reset();
    return s;
}

void Security::setDefaultFont(const QString &face, int pointSize, int weight)
{
    // The weight is capped at 1000, the top of QFont's range, so a weight of 1200 becomes 1000.
    m_font = QFont(face, pointSize);
    // A weight of 0 means "don't care" to the callers that pass one.
    m_font.setWeight(weight <= 0 ? QFont::Normal : QFont::Weight(std::min(weight, 1000)));
    m_fontSet = true;
}

bool Security::isFirstRun() const
{
    // Returns false when no store is open, so a folder that failed to open is not taken for an
    // empty one.
    return m_store && m_store->isOpen() && !m_store->hasUsers();
}

qint32 Security::addLogin(qint64 userId)
{
    do {
        // Handles count up, wrap from the largest qint32 back to 1, and skip any still in use, so
        // an open login's handle is never issued twice.
        m_lastHandle = m_lastHandle == std::numeric_limits<qint32>::max() ? 1 : m_lastHandle + 1;
    } while (m_logins.contains(m_lastHandle));
    m_logins.insert(m_lastHandle, userId);
    return m_lastHandle;
}

qint64 Security::userId(qint32 handle) const
{
    // An unknown or logged-out handle maps to 0, which every caller here treats as no user.
    return m_logins.value(handle, 0);
}

std::optional<SecurityUser> Security::user(qint32 handle) const
{
    const qint64 id = userId(handle);
    if (id == 0 || !m_store)
        return std::nullopt;
    return m_store->user(id);
}

void Security::prepare(QDialog *dialog)
{
    // Each window deletes itself when closed. Entries whose window is already gone are pruned
    // before the new one is added.
    dialog->setAttribute(Qt::WA_DeleteOnClose);
    if (m_fontSet)
        dialog->setFont(m_font);
    m_windows.removeAll(nullptr);
    m_windows.append(dialog);
}

QDialog *Security::login(QWidget *parent, const QString &title, LoginDone done)
{
    LoginDone answer = once(std::move(done));
    if (!m_store || !m_store->isOpen()) {
        // With no open store, the answer 0 comes at once and no window opens. The same happens for
        // a folder without users when first run is not allowed.
        answer(0);
        return nullptr;
    }
    if (!m_store->hasUsers()) {
        if (!m_firstRunAllowed) {
            answer(0);
            return nullptr;
        }
        return openFirstRun(parent, title, std::move(answer));
    }
    return openLogin(parent, title, std::move(answer));
}

QDialog *Security::openLogin(QWidget *parent, const QString &title,
                             std::function<void(qint32 handle)> answer)
{
    auto *dialog = new LoginDialog(parent);
    prepare(dialog);
    dialog->setWindowTitle(title);
    // The handle is shared so that the finished handler can answer with the handle the submitted
    // handler registered.
    auto handle = std::make_shared<qint32>(0);
    connect(dialog, &LoginDialog::submitted, this,
            [this, dialog, handle](const QString &loginName, const QString &password) {
                if (!m_store)
                    return;
                const SecurityStatus s = m_store->authenticate(loginName, password);
                if (!s.ok()) {
                    dialog->showRefusal(s.text);
                    return;
                }
                *handle = addLogin(s.userId);
                dialog->accept();
            });
    connect(dialog, &QDialog::finished, this,
            [answer, handle](int result) { answer(result == QDialog::Accepted ? *handle : 0); });
    // A window destroyed without finishing, for example along with its parent, answers 0. After
    // finished has answered, this answer no longer reaches the caller.
    connect(dialog, &QObject::destroyed, this, [answer] { answer(0); });
    dialog->open();
    return dialog;
}

QDialog *Security::openFirstRun(QWidget *parent, const QString &title, LoginDone answer)
{
    auto *dialog = new FirstRunDialog(parent);
    prepare(dialog);
    struct State
    {
        qint32 handle = 0;
        bool toLogin = false; // another workstation set the folder up meanwhile
    };
    auto state = std::make_shared<State>();
    connect(dialog, &FirstRunDialog::submitted, this,
            [this, dialog, state](const QString &companyName, const QString &loginName,
                                  const QString &password) {
                if (!m_store)
                    return;
                const SecurityStatus s = m_store->createFirstAdministrator(loginName, password);
                // This status closes the window without an answer. The finished handler then opens
                // a login window that answers through the same continuation.
                if (s.code == SecurityCode::AlreadySetUp) {
                    state->toLogin = true;
                    dialog->reject();
                    return;
                }
                if (!s.ok()) {
                    dialog->showRefusal(s.text);
                    return;
                }
                state->handle = addLogin(s.userId);
                Q_EMIT firstRunCompleted(companyName);
                dialog->accept();
            });
    // The parent may be gone by the time finished runs; the guarded pointer then gives the login
    // window a null parent.
    const QPointer<QWidget> guardedParent(parent);
    connect(dialog, &QDialog::finished, this,
            [this, answer, state, guardedParent, title](int result) {
                if (state->toLogin)
                    openLogin(guardedParent, title, answer);
                else
                    answer(result == QDialog::Accepted ? state->handle : 0);
            });
    connect(dialog, &QObject::destroyed, this, [answer, state] {
        // Once the login window has taken over, its own endings answer, so this one stays silent.
        if (!state->toLogin)
            answer(0);
    });
    dialog->open();
    return dialog;
}

quint32 Security::allowed(qint32 handle, const QString &procedure) const
{
    const qint64 id = userId(handle);
    // An unknown handle or a closed store yields mask 0, meaning no rights.
    if (id == 0 || !m_store)
        return 0;
    return m_store->rights(id, procedure);
}

bool Security::secwinMessage(const QString &key, MessageSink &messages)
{
    for (const SecurityMessage &m : Messages) {
        if (key != QStringView(m.key))
            continue;
        Message shown;
        shown.title = QString::fromUtf16(m.title);
        shown.text = QString::fromUtf16(m.text);
        shown.icon = MessageIcon::Exclamation;
        shown.buttons = MessageButtons::Ok;
        messages.show(shown);
        return true;
    }
    return false;
}

QDialog *Security::setAccess(QWidget *parent, qint32 handle, const QString &procedure,
                             const QString &accessList)
{
    const auto actor = user(handle);
    // Only a logged-in user can open the editor. user() also returns nothing when there is no
    // store, so m_store is set past this check.
    if (!actor)
        return nullptr;
    // Keep the names the program declares, so the store says what each bit means.
    if (m_store->accessList(procedure) != accessList)
        m_store->setAccessList(procedure, accessList);
    auto *dialog = new RightsEditor(*m_store, actor->id, procedure, accessList, parent);
    prepare(dialog);
    dialog->open();
    return dialog;
}

QDialog *Security::changeLogin(QWidget *parent, qint32 currentHandle, LoginDone done)
{
    LoginDone answer = once(std::move(done));
    if (!m_store || !m_store->isOpen()) {
        // Without an open store the current login stays, and the answer comes at once.
        answer(currentHandle);
        return nullptr;
    }
    return openLogin(parent, QStringLiteral("Change Login"),
                     [this, currentHandle, answer](qint32 handle) {
                         // A cancelled or refused change keeps the current handle; only a
                         // successful new login logs the old one out.
                         if (handle == 0) {
                             answer(currentHandle);
                             return;
                         }
                         logout(currentHandle);
                         answer(handle);
                     });
}

QDialog *Security::changePassword(QWidget *parent, qint32 handle)
{
    const auto u = user(handle);
    if (!u)
        return nullptr;
    auto *dialog = new ChangePasswordDialog(u->loginName, parent);
    prepare(dialog);
    // The user id is fixed when the window opens, and the store checks the old password against
    // that user.
    const qint64 id = u->id;
    connect(dialog, &ChangePasswordDialog::submitted, this,
            [this, dialog, id](const QString &oldPassword, const QString &newPassword) {
                if (!m_store)
                    return;
                const SecurityStatus s = m_store->changePassword(id, oldPassword, newPassword);
                if (!s.ok()) {
                    dialog->showRefusal(s.text);
                    return;
                }
                dialog->accept();
            });
    dialog->open();
    return dialog;
}

QDialog *Security::manageUsers(QWidget *parent, qint32 handle, MessageSink &messages)
{
    const auto u = user(handle);
    // An unknown handle and a non-administrator both get the administrators-only message and no
    // window.
    if (!u || !u->administrator) {
        secwinMessage(QStringLiteral("AdministratorsOnly"), messages);
        return nullptr;
    }
    auto *dialog = new UsersDialog(*m_store, u->id, messages, parent);
    prepare(dialog);
    dialog->open();
    return dialog;
}

bool Security::logout(qint32 handle)
{
    return m_logins.remove(handle) > 0;
}

void Security::closeTables()
{
    // Close the windows first: they use the store, and an open login must still answer.
    while (!m_windows.isEmpty()) {
        // Rejecting emits finished, so a pending login answers 0 before its window is deleted.
        // Entries whose window is already gone are skipped.
        const QPointer<QDialog> window = m_windows.takeLast();
        if (!window)
            continue;
        window->reject();
        delete window.data();
    }
    // Logins are cleared before the store is dropped, so no handle outlives the store it was
    // issued against.
    m_logins.clear();
    m_store.reset();
}
