#include "program.h"

#include "context.h"
#include "datacare.h"
#include "filemanager.h"
#include "main.h"
#include "masterfiles.h"
#include "procedures.h"
#include "programfont.h"
#include "programicons.h"
#include "registry.h"
#include "relationmanager.h"
#include "runtimefilemanager.h"

#include <QApplication>
#include <QDir>

Program::Program(const QString &folder, MessageSink &messages, PasswordHasher::Cost cost)
    : m_folder(QDir(folder).absolutePath())
    , m_messages(messages)
    , m_security(cost)
{
}

Program::~Program()
{
    shutDown();
}

Main *Program::startUp()
{
    Main *frame = nullptr;
    startUp([&frame](Main *started) { frame = started; });
    return frame;
}

void Program::startUp(const std::function<void(Main *)> &started)
{
    ProgramFont::install();
    // The main chain's instance of every data file, and the file declarations.
    Registry::instance();
    m_database = m_storage ? std::make_unique<Database>(std::move(m_storage))
                           : std::make_unique<Database>(m_folder);
    m_mainContext = std::make_unique<Context>(*m_database, m_messages);
    m_settings = std::make_unique<SettingsFile>(
        QDir(m_folder).absoluteFilePath(QStringLiteral("Ostrevan.INI")));
    m_listFormats = std::make_unique<SettingsFile>(
        QDir(m_folder).absoluteFilePath(QStringLiteral("ListFormats.INI")),
        SettingsFile::Index::None);
    QApplication::setWindowIcon(ProgramIcons::application());

    checkDataFiles([this, started] { started(openFrame()); });
}

// The start-up steps after the data files have been checked: the users and rights, then the
// frame.
Main *Program::openFrame()
{
    // Nothing in the program cancels the session manager's commitDataRequest, so the
    // operating system may always end the session.

    m_security.setPath(m_folder);
    if (!prepareSecurity())
        return nullptr;
    securityAppName = QStringLiteral("Ostrevan");
    m_security.setDefaultFont(QStringLiteral("MS Sans Serif"), 8, 400);
    connect(&m_security, &Security::firstRunCompleted, this, &Program::createCompany);

    registerProcedures();
    m_frame = new Main(*this);
    m_frame->setAttribute(Qt::WA_DeleteOnClose);
    connect(m_frame, &Main::finished, this, [this] { Q_EMIT ended(exitStatus()); });
    m_frame->open();
    return m_frame;
}

// The data files are declared to the layout-upgrade component once per run; a crash while a
// file was being opened brings up the maintenance window with its offer to repair that file,
// and the start waits until that window is closed, so that no data file (the suspect one
// least of all) is opened before; then every file is opened once, which brings a file of an
// older layout to the declared one before anyone logs in, and \p next goes on.
void Program::checkDataFiles(const std::function<void()> &next)
{
    // A restore stopped halfway puts the replaced files back before anything reads them.
    if (!m_database->storage().onServer())
        datacare::finishInterruptedRestore(m_folder);
    m_upgrade = std::make_unique<FileUpgrade>(*m_database);
    m_upgrade->passHandleForUpgrading();
    // The declarations belong to this program's database, made once, before any file opens.
    declareDataFiles(*m_upgrade);
    const auto upgradeAll = [this, next] {
        m_upgrade->doFullUpgrade(1, 0);
        fullUpgradePass();
        next();
    };
    if (m_upgrade->badFile().isEmpty())
        return upgradeAll();
    ProcedureServices services;
    services.settings = m_settings.get();
    services.errors = &m_errors;
    auto *window = new RuntimeFilemanager(std::make_unique<Context>(*m_database, m_messages),
                                          *m_upgrade, services);
    window->setAttribute(Qt::WA_DeleteOnClose);
    // Nobody has logged in yet: the window names the file to fix, and the fix itself waits for
    // a user with the maintenance right, in the frame.
    window->setMaintenanceAllowed(false);
    connect(window, &RuntimeFilemanager::finished, this, upgradeAll, Qt::QueuedConnection);
    window->show();
    window->raise();
    window->activateWindow();
    window->open();
}

void Program::fullUpgradePass()
{
    StorageFolder &storage = m_database->storage();
    for (const FileId id : datacare::keyedFiles()) {
        const QString name = Registry::instance().file(id).storageFileName();
        if (!storage.exists(name))
            continue;
        StoreTable *table = nullptr;
        const StoreStatus s = storage.open(name, m_database->codec(id).layout(), false, &table);
        if (s.ok() || s.code == StoreCode::ReadOnly)
            storage.close(name);
    }
    m_upgrade->doFullUpgrade(0, 0);
}

int Program::exitStatus() const
{
    return admitted ? 0 : 1;
}

// Opens the security store. A working folder that holds no shop data yet is set up on this
// start: its store is created, the first-run window will name the shop and its administrator,
// and an empty translations file is made. A folder with data must have a store with users:
// without one, whoever answered the first-run window would take over the shop, so the program
// says what is wrong and ends.
bool Program::prepareSecurity()
{
    const bool newFolder = !m_database->holdsRecords();
    SecurityStatus opened = m_security.openStore(newFolder);
    // A store another process holds is healthy: say who holds it and offer to wait again.
    while (opened.code == SecurityCode::StoreBusy) {
        Message m;
        m.title = QStringLiteral("Users and Rights in Use");
        m.text = opened.text + QStringLiteral("||Wait for it again? (No closes Ostrevan.)");
        m.icon = MessageIcon::Question;
        m.buttons = MessageButtons::YesNo;
        m.defaultButton = MessageAnswer::Yes;
        if (!m_messages.show(m))
            return false;
        opened = m_security.openStore(newFolder);
    }
    QString problem;
    switch (opened.code) {
    case SecurityCode::Ok:
        if (!newFolder && m_security.isFirstRun())
            problem = QStringLiteral("The store of users and rights (%1) holds no users, but this "
                                     "working folder holds the shop's data.");
        break;
    case SecurityCode::StoreMissing:
        problem = QStringLiteral("The store of users and rights (%1) is missing, but this working "
                                 "folder holds the shop's data.");
        break;
    case SecurityCode::StoreDamaged:
        problem = QStringLiteral("The store of users and rights (%1) is damaged: it is empty or "
                                 "not such a store.");
        break;
    default:
        problem = QStringLiteral("The store of users and rights (%1) could not be opened. Check "
                                 "that this user may read and write the files of the working "
                                 "folder.");
        break;
    }
    if (!problem.isEmpty()) {
        const QString store =
            QDir::toNativeSeparators(QDir(m_folder).absoluteFilePath(Security::storeFileName()));
        Message m;
        m.title = QStringLiteral("Users and Rights Unavailable");
        m.text = problem.arg(store) +
                 QStringLiteral("||Restore %1 from a backup, or have someone with access to "
                                "the working folder set an administrator's password there "
                                "with:|    ostrevan-data reset-admin LOGIN||Ostrevan will now "
                                "close.")
                     .arg(Security::storeFileName());
        m.icon = MessageIcon::Exclamation;
        m_messages.show(m);
        return false;
    }
    m_security.setFirstRunAllowed(newFolder);
    if (newFolder && m_security.isFirstRun())
        createTranslations();
    return true;
}

// A new working folder gets an empty translations file, so that a missing one keeps meaning
// that a file was lost.
void Program::createTranslations()
{
    const FileDecl &decl = Registry::instance().file(FileId::Translations);
    StorageFolder &storage = m_database->storage();
    const QString name = decl.storageFileName();
    if (storage.exists(name))
        return;
    StoreTable *table = nullptr;
    // Created here or not at all: a failure shows when the frame opens the file.
    if (storage.open(name, m_database->codec(decl.id).layout(), true, &table).ok())
        storage.close(name);
}

void Program::shutDown()
{
    if (m_shutDown || !m_database)
        return;
    m_shutDown = true;
    if (m_frame)
        delete m_frame.data();
    m_security.closeTables();
    if (m_settings)
        m_settings->close();
    m_settings.reset();
    m_listFormats.reset();
    m_mainContext.reset();
}

// The first run names the shop: its company record is record 1.
void Program::createCompany(const QString &name)
{
    datacare::createCompany(*m_mainContext, name);
}
