#include "program.h"

#include "context.h"
#include "filemanager.h"
#include "main.h"
#include "masterfiles.h"
#include "procedures.h"
#include "programfont.h"
#include "programicons.h"
#include "registry.h"
#include "relationmanager.h"

#include <QApplication>
#include <QDir>

Program::Program(const QString &folder, MessageSink &messages, PasswordHasher::Cost cost)
    : m_folder(QDir(folder).absolutePath()), m_messages(messages), m_security(cost)
{
}

Program::~Program()
{
    shutDown();
}

Main *Program::startUp()
{
    ProgramFont::install();
    // The main chain's instance of every data file, and the file declarations.
    Registry::instance();
    m_database = std::make_unique<Database>(m_folder);
    m_mainContext = std::make_unique<Context>(*m_database, m_messages);
    m_settings = std::make_unique<SettingsFile>(QDir(m_folder).absoluteFilePath(QStringLiteral("Ostrevan.INI")));
    m_listFormats = std::make_unique<SettingsFile>(
        QDir(m_folder).absoluteFilePath(QStringLiteral("ListFormats.INI")), SettingsFile::Index::None);
    QApplication::setWindowIcon(ProgramIcons::application());

    // The data-file check and the upgrade pass of the maintenance window run here, before
    // anyone logs in.

    // Nothing in the program cancels the session manager's commitDataRequest, so the
    // operating system may always end the session.

    m_security.setPath(m_folder);
    if (QString error; !m_security.creSec(&error)) {
        Message m;
        m.title = QStringLiteral("Security Store Error");
        m.text = QStringLiteral("The store of users and rights could not be opened.|%1").arg(error);
        m_messages.show(m);
    }
    securityAppName = QStringLiteral("Ostrevan");
    m_security.setDefaultFont(QStringLiteral("MS Sans Serif"), 8, 400);
    connect(&m_security, &Security::firstRunCompleted, this, &Program::createCompany);

    registerProcedures();
    m_frame = new Main(*this);
    m_frame->setAttribute(Qt::WA_DeleteOnClose);
    m_frame->open();
    return m_frame;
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
    Context &ctx = *m_mainContext;
    FileManager &company = ctx.file<Company>();
    if (!company.open())
        return;
    ctx.buffer<Company>().RECID = 1;
    if (company.fetch(0)) {
        ctx.buffer<Company>().NAME = name;
        ctx.relations<Company>().update();
    } else {
        company.prime();
        if (ctx.buffer<Company>().RECID != 1) {
            // Other companies are on file already: record 1 is still the shop's.
            company.cancelInsert();
            ctx.buffer<Company>().RECID = 1;
        }
        ctx.buffer<Company>().NAME = name;
        company.insert();
    }
    company.close();
}
