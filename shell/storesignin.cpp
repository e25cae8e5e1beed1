/*
 * Opens the working folder's store at start-up and asks for a server password in a window when one
 * is needed. start reads the data source and tries openStore. An opened store goes to finish. A
 * refusal that is not a password request goes to fail, which shows a message and then finishes
 * with nullptr. Otherwise askPassword builds a modal window: Connect or Return retry through
 * tryPassword, and Cancel or closing the window answers nullptr. The window and the finishing
 * calls all take m_done out before calling it, so the continuation runs at most once.
 */
#include "storesignin.h"

#include "message.h"
#include "programfont.h"

#include <QCloseEvent>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

namespace {

// The password window: closing it is the same as Cancel.
class PasswordWindow final : public QWidget
{
public:
    // askPassword sets this so that closing the window answers the caller. It is cleared before
    // any close the code makes itself, so a success or destruction does not also answer nullptr.
    std::function<void()> closed;

protected:
    void closeEvent(QCloseEvent *event) override
    {
        event->accept();
        if (closed)
            closed();
    }
};

} // namespace

StoreSignIn::StoreSignIn(QString folder, MessageSink &messages, bool canAsk)
    : m_folder(std::move(folder)), m_messages(messages), m_canAsk(canAsk)
{
}

StoreSignIn::~StoreSignIn()
{
    if (m_window) {
        // Clearing the callback first keeps the delete from calling back into an object that is
        // being destroyed.
        static_cast<PasswordWindow *>(m_window.data())->closed = nullptr;
        delete m_window.data();
    }
}

void StoreSignIn::start(Done done)
{
    m_done = std::move(done);
    QString problem;
    const std::optional<DataSource> source = DataSource::of(m_folder, &problem);
    if (!source)
        return fail(problem);
    // Kept without a password, so that tryPassword can add the typed one to a copy on each
    // attempt.
    m_source = *source;
    OpenedStore opened = openStore(m_folder, m_source);
    if (opened.storage)
        return finish(std::move(opened.storage));
    if (!opened.needsPassword)
        return fail(opened.problem);
    if (!m_canAsk)
        return fail(opened.problem + QStringLiteral("||Put the password in the server's password "
                                                    "file (~/.pgpass) to start without a window."));
    askPassword();
}

void StoreSignIn::fail(const QString &text)
{
    Message m;
    m.title = QStringLiteral("Data Unavailable");
    m.text = text + QStringLiteral("||Ostrevan will now close.");
    m.icon = MessageIcon::Exclamation;
    m_messages.show(m);
    finish(nullptr);
}

void StoreSignIn::finish(std::unique_ptr<StorageFolder> storage)
{
    if (m_window) {
        static_cast<PasswordWindow *>(m_window.data())->closed = nullptr;
        // deleteLater, because finish can run inside the Connect button's clicked signal, and
        // deleting the window there would destroy the sender during its own signal.
        m_window->close();
        m_window->deleteLater();
    }
    // Emptying m_done before the call means a later close or finish finds nothing left to call.
    if (Done done = std::exchange(m_done, nullptr))
        done(std::move(storage));
}

void StoreSignIn::askPassword()
{
    // The window comes before the frame: it takes the program's one font as every window does.
    ProgramFont::install();
    auto *window = new PasswordWindow;
    window->setObjectName(QStringLiteral("ServerPassword"));
    window->setWindowTitle(QStringLiteral("Database Server Password"));
    window->setWindowModality(Qt::ApplicationModal);
    const PgSource &server = m_source.server;
    auto *intro = new QLabel(
        QStringLiteral("The database server asks for the password of %1.\nData: %2\n(named in %3)")
            .arg(server.user.isEmpty() ? QStringLiteral("your login") : server.user,
                 server.describe(), m_source.origin),
        window);
    intro->setWordWrap(true);
    // The text wraps at about 60 average characters, for example 60 × 7 px = 420 px.
    intro->setMinimumWidth(intro->fontMetrics().averageCharWidth() * 60);
    m_password = new QLineEdit(window);
    m_password->setObjectName(QStringLiteral("Password"));
    m_password->setEchoMode(QLineEdit::Password);
    m_password->setMinimumWidth(m_password->fontMetrics().averageCharWidth() * 32);
    m_refusal = new QLabel(window);
    m_refusal->setObjectName(QStringLiteral("Refusal"));
    m_refusal->setWordWrap(true);
    m_refusal->setMinimumWidth(intro->minimumWidth());
    m_refusal->setStyleSheet(QStringLiteral("color: #a00000"));
    m_refusal->hide();
    auto *fields = new QFormLayout;
    fields->setFieldGrowthPolicy(QFormLayout::FieldsStayAtSizeHint);
    auto *label = new QLabel(QStringLiteral("&Password:"), window);
    label->setBuddy(m_password);
    fields->addRow(label, m_password);
    auto *buttons = new QDialogButtonBox(window);
    QPushButton *connectButton = buttons->addButton(QStringLiteral("C&onnect"), QDialogButtonBox::AcceptRole);
    connectButton->setObjectName(QStringLiteral("Connect"));
    connectButton->setDefault(true);
    connectButton->setAutoDefault(true);
    QPushButton *cancel = buttons->addButton(QStringLiteral("Cancel"), QDialogButtonBox::RejectRole);
    cancel->setObjectName(QStringLiteral("Cancel"));
    cancel->setShortcut(QKeySequence(Qt::Key_Escape));
    auto *layout = new QVBoxLayout(window);
    layout->addWidget(intro);
    layout->addLayout(fields);
    layout->addWidget(m_refusal);
    layout->addWidget(buttons);
    // A fixed size constraint makes the window resize to fit its contents, so showing m_refusal
    // later enlarges it.
    layout->setSizeConstraint(QLayout::SetFixedSize);
    connect(m_password, &QLineEdit::returnPressed, this, &StoreSignIn::tryPassword);
    connect(connectButton, &QPushButton::clicked, this, &StoreSignIn::tryPassword);
    connect(cancel, &QPushButton::clicked, window, &QWidget::close);
    // Runs on Cancel, Escape or the title-bar close. Clearing m_window makes tryPassword ignore
    // any later Return.
    window->closed = [this] {
        m_window = nullptr;
        if (Done done = std::exchange(m_done, nullptr))
            done(nullptr);
    };
    m_window = window;
    window->show();
    m_password->setFocus();
}

// A refused password (or a server gone meanwhile) leaves the window open with the reason, to try
// again or cancel.
void StoreSignIn::tryPassword()
{
    if (!m_window)
        return;
    // A local copy, so the password only lasts for this attempt.
    DataSource source = m_source;
    source.server.password = m_password->text();
    OpenedStore opened = openStore(m_folder, source);
    if (opened.storage)
        return finish(std::move(opened.storage));
    // After a refusal the field is emptied and m_refusal shows the server's reason; the window
    // stays open.
    m_password->clear();
    m_refusal->setText(opened.problem);
    m_refusal->show();
    m_password->setFocus();
}
