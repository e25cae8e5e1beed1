#pragma once

#include "procedurechain.h"

#include <QPointer>
#include <QSize>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>
#include <utility>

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

    /// The size, in dialog units, a window has before its placement was first saved; it then
    /// opens centred in its parent (or on the screen).
    void setDefaultSize(QSize units) { m_defaultSize = units; }
    /// Works out the size, in pixels, the window's content opens with before its placement
    /// was first saved, from the default size in pixels (invalid when none was given); the
    /// window then opens centred as with setDefaultSize().
    void setDefaultSizeRule(std::function<QSize(QSize designed)> rule)
    {
        m_sizeRule = std::move(rule);
    }

    /// Takes the opening steps for \p window, whose size is restored only when \p resizable;
    /// a second call does nothing. A window inside a child window of the frame is placed
    /// through that child window, and fitted into the frame's area when it would reach past
    /// it. Before that, the access keys of the window's controls are made unique
    /// (AccessKeys::resolve). Returns true when a saved placement was applied.
    bool opened(QWidget *window, bool resizable);
    /// The widget whose placement is kept for \p window: its child window of the frame when
    /// it has one, else itself.
    static QWidget *placed(QWidget *window);
    /// Takes the closing steps once the window has agreed to close; does nothing unless
    /// opened() ran and closing() has not.
    void closing();

    const QString &procedure() const { return m_procedure; }
    /// The request the procedure was called with, taken at opened().
    Request request() const { return m_request; }
    /// True from opened() until closing().
    bool isOpen() const { return m_open; }

    /// Binds \p call, a continuation through which another procedure or window answers this
    /// one, to this window: the returned callable runs \p call only while the window is open.
    /// Once closing() ran (the window closed, or its destructor began) an answer reaches
    /// nothing, so a dialog deleted with its parent never calls into a window being destroyed.
    template <typename F> auto whileOpen(F call) const
    {
        return [open = std::weak_ptr<const bool>(m_live), call = std::move(call)](auto &&...args) {
            if (const auto live = open.lock(); live && *live)
                call(std::forward<decltype(args)>(args)...);
        };
    }

private:
    void placeByDefault(QWidget *window) const;

    QString m_procedure;
    ProcedureChain &m_chain;
    SettingsFile &m_settings;
    ErrorManager &m_errors;
    QPointer<QWidget> m_window;
    bool m_resizable = false;
    QSize m_defaultSize;
    std::function<QSize(QSize)> m_sizeRule;
    bool m_open = false;
    /// What whileOpen() callables look at: true from opened() until closing().
    std::shared_ptr<bool> m_live = std::make_shared<bool>(false);
    Request m_request = Request::None;
};
