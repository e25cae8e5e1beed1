#include "main.h"

#include "abandonedrecords.h"
#include "context.h"
#include "dialogunits.h"
#include "filemanager.h"
#include "masterfiles.h"
#include "printersetupdialog.h"
#include "program.h"
#include "programicons.h"
#include "relationmanager.h"
#include "stationname.h"

#include <QAction>
#include <QCloseEvent>
#include <QHBoxLayout>
#include <QLabel>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QMenuBar>
#include <QProxyStyle>
#include <QPushButton>
#include <QShortcut>
#include <QStatusBar>
#include <QToolBar>
#include <QToolButton>
#include <QVBoxLayout>

#include <map>

namespace {

std::map<QString, Main::Starter> &starters()
{
    static std::map<QString, Main::Starter> s;
    return s;
}

// A message sink that shows nothing: the frame reads its company record without messages.
class SilentSink final : public MessageSink
{
public:
    bool show(const Message &) override { return false; }
};

struct ToolbarEntry
{
    const char *caption;
    const char *procedure;
    QIcon (*icon)();
};

const ToolbarEntry toolbarEntries[] = {
    {"Work Order", "BrowseWorkOrder", &ProgramIcons::workOrder},
    {"Invoice", "BrowseInvoice", &ProgramIcons::invoice},
    {"PO", "BrowsePurchOrds", &ProgramIcons::purchaseOrder},
    {"Accounts", "BrowseCustomer", &ProgramIcons::accounts},
    {"Employee", "BrowseEmployee", &ProgramIcons::employee},
    {"Vendor", "BrowseVendors", &ProgramIcons::vendor},
    {"Company", "BrowseCompany", &ProgramIcons::company},
};

// The program's style, but with the menu bar reached by Alt pressed and let go alone, whatever
// the style's own habit.
class AltKeyMenuStyle final : public QProxyStyle
{
public:
    int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
                  QStyleHintReturn *answer) const override
    {
        if (hint == SH_MenuBar_AltKeyNavigation)
            return 1;
        return QProxyStyle::styleHint(hint, option, widget, answer);
    }
};

} // namespace

QString Main::notBuiltYet(const QString &caption)
{
    return QStringLiteral("%1: not built yet").arg(caption);
}

QString Main::accessList()
{
    return QStringLiteral("Access|Database Maintenance") + QString(30, u'|');
}

bool Main::mayMaintain() const
{
    return m_program.loginHandle != 0 &&
           (m_program.security().allowed(m_program.loginHandle, QStringLiteral("Main")) &
            MaintenanceRight);
}

void Main::registerProcedure(const QString &procedure, Starter start)
{
    starters()[procedure] = std::move(start);
}

Main::Main(Program &program)
    : m_program(program)
    , m_window(QStringLiteral("Main"), program.mainContext(), program.settings(), program.errors())
{
    setObjectName(QStringLiteral("Main"));
    setWindowTitle(caption());
    setWindowIcon(ProgramIcons::application());
    m_area = new QMdiArea(this);
    m_area->setBackground(QBrush(ProgramIcons::wallpaper()));
    m_area->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    m_area->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    // A maximised child window (a print preview opens so) keeps its state to itself: the
    // windows opened or brought forward after it open at their own placement.
    m_area->setOption(QMdiArea::DontMaximizeSubWindowOnActivation);
    setCentralWidget(m_area);
    buildMenu();
    buildToolbar();
    m_loginLabel = new QLabel(this);
    m_loginLabel->setObjectName(QStringLiteral("loggedIn"));
    statusBar()->addPermanentWidget(m_loginLabel);
    resize(DialogUnits::application().toPixels(QSize(640, 400)));
}

Main::~Main()
{
    m_window.closing();
    // Child windows go newest first, closed ones still waiting to be deleted too: a window
    // called from another runs on its caller's chain, whose files go with the caller.
    for (auto it = m_opened.crbegin(); it != m_opened.crend(); ++it)
        delete it->data();
}

void Main::buildMenu()
{
    // A menu bar shows a title's icon instead of its word, so the title has no icon: the
    // clerk reads "Start". It has no access key: Alt+S belongs to the forms' "&Save". F10, or
    // Alt pressed and let go alone, reaches the menu bar as in every desktop program.
    QMenu *start = menuBar()->addMenu(QStringLiteral("Start"));
    start->setObjectName(QStringLiteral("Start"));
    auto *altKeys = new AltKeyMenuStyle;
    altKeys->setParent(menuBar());
    menuBar()->setStyle(altKeys);
    auto *f10 = new QShortcut(QKeySequence(Qt::Key_F10), this);
    connect(f10, &QShortcut::activated, this,
            [this, start] { menuBar()->setActiveAction(start->menuAction()); });
    QAction *printerSetup = start->addAction(QStringLiteral("&Printer Setup"), this, [this] {
        auto *dialog = new PrinterSetupDialog(this);
        dialog->setAttribute(Qt::WA_DeleteOnClose);
        dialog->open();
    });
    printerSetup->setObjectName(QStringLiteral("PrinterSetup"));
    start->addSeparator();
    QAction *maintenance = start->addAction(QStringLiteral("&Database Maintenance"), this, [this] {
        startProcedure(QStringLiteral("RuntimeFilemanager"));
    });
    maintenance->setObjectName(QStringLiteral("RuntimeFilemanager"));
    maintenance->setEnabled(starters().count(QStringLiteral("RuntimeFilemanager")) > 0);
    start->addSeparator();
    start->addAction(QStringLiteral("E&xit"), this, &QWidget::close);
}

void Main::buildToolbar()
{
    QToolBar *bar = addToolBar(QStringLiteral("Procedures"));
    bar->setObjectName(QStringLiteral("toolbar"));
    bar->setMovable(false);
    const QSize buttonSize = DialogUnits::application().toPixels(QSize(26, 22));
    auto group = [bar](const QString &caption, QWidget *content) {
        auto *box = new QWidget;
        auto *layout = new QVBoxLayout(box);
        layout->setContentsMargins(6, 2, 6, 2);
        layout->setSpacing(1);
        layout->addWidget(content, 0, Qt::AlignHCenter);
        auto *label = new QLabel(caption);
        label->setAlignment(Qt::AlignHCenter);
        layout->addWidget(label);
        bar->addWidget(box);
        bar->addSeparator();
    };
    for (const ToolbarEntry &e : toolbarEntries) {
        auto *button = new QToolButton;
        const QString procedure = QString::fromLatin1(e.procedure);
        button->setObjectName(procedure);
        const QString caption = QString::fromLatin1(e.caption);
        // Every group alike: one picture button, its word once below it.
        button->setIcon(e.icon());
        button->setText(caption);
        button->setToolButtonStyle(Qt::ToolButtonIconOnly);
        button->setAutoRaise(true);
        button->setMinimumSize(buttonSize);
        button->setIconSize(buttonSize - QSize(4, 4));
        // A list not yet part of the program leaves its button switched off, and says so.
        const bool built = starters().count(procedure) > 0;
        button->setEnabled(built);
        button->setToolTip(built ? caption : notBuiltYet(caption));
        connect(button, &QToolButton::clicked, this,
                [this, procedure] { startProcedure(procedure); });
        group(QString::fromLatin1(e.caption), button);
    }
    auto *security = new QWidget;
    auto *column = new QVBoxLayout(security);
    column->setContentsMargins(0, 0, 0, 0);
    column->setSpacing(0);
    const int rowHeight = DialogUnits::application().toPixels(QSize(81, 8)).height() + 4;
    for (const char *text : {"Change Login", "Change Password", "Users"}) {
        auto *b = new QPushButton(QString::fromLatin1(text));
        b->setObjectName(QString::fromLatin1(text));
        b->setFixedHeight(rowHeight);
        column->addWidget(b);
        if (qstrcmp(text, "Change Login") == 0)
            connect(b, &QPushButton::clicked, this, &Main::changeLogin);
        else if (qstrcmp(text, "Change Password") == 0)
            connect(b, &QPushButton::clicked, this,
                    [this] { m_program.security().changePassword(this, m_program.loginHandle); });
        else
            connect(b, &QPushButton::clicked, this, [this] {
                m_program.security().manageUsers(this, m_program.loginHandle, m_program.messages());
            });
    }
    group(QStringLiteral("Security"), security);
}

QToolButton *Main::toolbarButton(const QString &procedure) const
{
    return findChild<QToolButton *>(procedure);
}

void Main::open()
{
    Context &ctx = m_program.mainContext();

    // The shop's own company: read without messages; a missing record changes nothing.
    SilentSink silent;
    MessageSink &shown = ctx.messages();
    ctx.setMessages(silent);
    FileManager &company = ctx.file<Company>();
    company.open();
    ctx.buffer<Company>().RECID = 1;
    company.fetch(0);
    m_program.defaultCompanyNbr = ctx.buffer<Company>().RECID;
    company.close();
    ctx.setMessages(shown);

    // The translations file stays open while the frame is; a missing file is reported once.
    m_translationsOpen = ctx.relations(FileId::Translations).open().isOk();

    show();
    // The first start, with no placement saved yet, gives the shop the whole screen.
    if (!m_window.opened(this, true))
        showMaximized();

    auto *rights = new QShortcut(QKeySequence(Qt::CTRL | Qt::Key_F8), this);
    rights->setContext(Qt::ApplicationShortcut);
    connect(rights, &QShortcut::activated, this, &Main::editRights);

    m_program.security().login(this,
                               m_program.securityAppName.trimmed() + QStringLiteral(" | Main"),
                               m_window.whileOpen([this](qint32 handle) { loggedIn(handle); }));
}

void Main::loggedIn(qint32 handle)
{
    if (handle == 0) {
        m_program.loginHandle = m_program.loginStack.isEmpty() ? 0 : m_program.loginStack.first();
        close();
        return;
    }
    m_program.loginHandle = handle;
    m_program.loginStack.append(handle);
    showLogin();
    checkAccess();
}

void Main::showLogin()
{
    const std::optional<SecurityUser> user = m_program.security().user(m_program.loginHandle);
    m_loginLabel->setText(user ? QStringLiteral("Logged in: %1").arg(user->loginName) : QString());
    // Other stations see the files this one holds as held by the user logged in here.
    setStationLogin(user ? user->loginName : QString());
}

void Main::checkAccess()
{
    m_accessMask = m_program.security().allowed(m_program.loginHandle, QStringLiteral("Main"));
    if (!(m_accessMask & 1)) {
        Security::secwinMessage(QStringLiteral("AccessRestricted"), m_program.messages());
        close();
        return;
    }
    m_program.admitted = true;
    // The documents this workstation was adding when it last stopped are offered to the first
    // user to log in here.
    if (!m_abandonedSettled) {
        m_abandonedSettled = true;
        for (FileId file : abandonedrecords::trackedFiles())
            abandonedrecords::settle(m_program.mainContext(), file, true);
    }
    if (auto *maintenance = findChild<QAction *>(QStringLiteral("RuntimeFilemanager")))
        maintenance->setEnabled(starters().count(QStringLiteral("RuntimeFilemanager")) > 0 &&
                                mayMaintain());
}

void Main::editRights()
{
    if (m_program.loginHandle != 0)
        m_program.security().setAccess(this, m_program.loginHandle, QStringLiteral("Main"),
                                       accessList());
}

void Main::changeLogin()
{
    const qint32 current = m_program.loginHandle;
    m_program.security().changeLogin(this, current,
                                     m_window.whileOpen([this, current](qint32 handle) {
                                         if (handle == current || handle == 0)
                                             return;
                                         m_program.loginStack.removeAll(current);
                                         m_program.loginStack.append(handle);
                                         m_program.loginHandle = handle;
                                         showLogin();
                                         checkAccess();
                                     }));
}

void Main::logout()
{
    if (m_program.loginHandle == 0)
        return;
    m_program.security().logout(m_program.loginHandle);
    m_program.loginStack.removeAll(m_program.loginHandle);
    m_program.loginHandle = m_program.loginStack.isEmpty() ? 0 : m_program.loginStack.first();
    showLogin();
}

void Main::holdTranslations(bool hold)
{
    Context &ctx = m_program.mainContext();
    if (!hold && m_translationsOpen) {
        ctx.relations(FileId::Translations).close();
        m_translationsOpen = false;
        m_translationsLent = true;
    } else if (hold && m_translationsLent && !m_closing) {
        m_translationsLent = false;
        m_translationsOpen = ctx.relations(FileId::Translations).open().isOk();
    }
}

void Main::startProcedure(const QString &procedure)
{
    const auto it = starters().find(procedure);
    if (it == starters().end())
        return;
    // Maintenance rewrites and copies every data file: only for a user given that right.
    if (procedure == QLatin1StringView("RuntimeFilemanager") && !mayMaintain()) {
        Security::secwinMessage(QStringLiteral("AccessRestricted"), m_program.messages());
        return;
    }
    it->second(*this);
}

ProcedureServices Main::services()
{
    ProcedureServices s;
    s.settings = &m_program.settings();
    s.errors = &m_program.errors();
    s.listFormats = &m_program.listFormats();
    s.defaultCompanyNbr = m_program.defaultCompanyNbr;
    s.show = [frame = QPointer<Main>(this)](QWidget *window) {
        window->setAttribute(Qt::WA_DeleteOnClose);
        if (!frame) {
            window->show();
            return;
        }
        QMdiArea *area = frame->m_area;
        QMdiSubWindow *sub = area->addSubWindow(window);
        frame->m_opened.removeAll(nullptr);
        frame->m_opened.append(sub);
        sub->setAttribute(Qt::WA_DeleteOnClose);
        if (!window->windowIcon().isNull())
            sub->setWindowIcon(window->windowIcon());
        // The child window goes with its content: a procedure that closes itself closes it.
        // When the content is going because the child window is being destroyed, that window
        // is no longer a QMdiSubWindow: it is held as a plain QWidget, and the queued close is
        // dropped with the window's other posted events.
        QObject::connect(window, &QObject::destroyed, area, [frame = QPointer<QWidget>(sub)] {
            if (frame)
                QMetaObject::invokeMethod(frame, &QWidget::close, Qt::QueuedConnection);
        });
        sub->show();
    };
    return s;
}

void Main::closeEvent(QCloseEvent *event)
{
    if (m_closing) {
        event->accept();
        return;
    }
    // Child windows close first: one that refuses keeps the frame, and its user, in place.
    m_area->closeAllSubWindows();
    if (!m_area->subWindowList().isEmpty()) {
        event->ignore();
        return;
    }
    m_closing = true;
    logout();
    if (m_translationsOpen) {
        m_program.mainContext().relations(FileId::Translations).close();
        m_translationsOpen = false;
    }
    m_window.closing();
    event->accept();
    Q_EMIT finished();
}
