#pragma once

#include "procedurechain.h"

#include <QPointer>
#include <QString>
#include <QWidget>

class ErrorManager;
class SettingsFile;

/// The opening and closing steps every procedure window takes, for a window to own and call:
/// at opening it puts the procedure's name on the error manager, takes the chain's request
/// and clears the chain's request and response, and places the window as it was last closed
/// (brought back into view if that is off the desktop); at closing, only if it was opened, it
/// saves the window's placement and takes the name off the error manager.
class ProcedureWindow final
{
public:
    /// \p procedure is the procedure's name: its settings section and error manager entry.
    ProcedureWindow(QString procedure, ProcedureChain &chain, SettingsFile &settings,
                    ErrorManager &errors);
    /// Runs closing() when the window was opened and not yet closed.
    ~ProcedureWindow();
    ProcedureWindow(const ProcedureWindow &) = delete;
    ProcedureWindow &operator=(const ProcedureWindow &) = delete;

    /// Takes the opening steps for \p window, whose size is restored only when \p resizable;
    /// a second call does nothing.
    void opened(QWidget *window, bool resizable);
    /// Takes the closing steps once the window has agreed to close; does nothing unless
    /// opened() ran and closing() has not.
    void closing();

    const QString &procedure() const { return m_procedure; }
    /// The request the procedure was called with, taken at opened().
    Request request() const { return m_request; }
    /// True from opened() until closing().
    bool isOpen() const { return m_open; }

private:
    QString m_procedure;
    ProcedureChain &m_chain;
    SettingsFile &m_settings;
    ErrorManager &m_errors;
    QPointer<QWidget> m_window;
    bool m_resizable = false;
    bool m_open = false;
    Request m_request = Request::None;
};
