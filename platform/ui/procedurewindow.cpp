#include "procedurewindow.h"

#include "errormanager.h"
#include "settingsfile.h"
#include "windowplacement.h"

// The operating system's end-of-session question is always answered yes: procedure windows
// never connect to QGuiApplication::commitDataRequest nor cancel its QSessionManager.

ProcedureWindow::ProcedureWindow(QString procedure, ProcedureChain &chain, SettingsFile &settings,
                                 ErrorManager &errors)
    : m_procedure(std::move(procedure))
    , m_chain(chain)
    , m_settings(settings)
    , m_errors(errors)
{
}

ProcedureWindow::~ProcedureWindow()
{
    closing();
}

void ProcedureWindow::opened(QWidget *window, bool resizable)
{
    if (m_open)
        return;
    m_open = true;
    m_window = window;
    m_resizable = resizable;
    m_errors.push(m_procedure);
    m_request = m_chain.request;
    m_chain.request = Request::None;
    m_chain.response = Response::None;
    if (window) {
        WindowPlacement::restore(m_settings, m_procedure, window, resizable);
        WindowPlacement::ensureVisibleOnDesktop(window);
    }
}

void ProcedureWindow::closing()
{
    if (!m_open)
        return;
    m_open = false;
    // A window deleted without being closed (its frame went first) has nothing left to save.
    if (m_window)
        WindowPlacement::save(m_settings, m_procedure, m_window, m_resizable);
    m_errors.pop(m_procedure);
}
