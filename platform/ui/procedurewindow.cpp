/*
 * Keeps one procedure window's open state and runs its opening and closing steps against the
 * shared chain, settings file and error manager. opened() and closing() bracket each other through
 * m_open, so each opening gets one push and one pop on the error manager, and m_live is flipped
 * with it so that whileOpen() callables stop running at closing. Sizing and moving go through
 * placed(), so a window inside a child window of the frame is handled through that child window.
 * placeByDefault() runs before WindowPlacement::restore(), so a saved placement is applied after
 * the default one.
 */
#include "procedurewindow.h"

#include "accesskeys.h"
#include "dialogunits.h"
#include "errormanager.h"
#include "settingsfile.h"
#include "windowplacement.h"

#include <QGuiApplication>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QScreen>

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
    // closing() checks m_open itself, so a window already closed is not saved or popped a second
    // time here.
    closing();
}

bool ProcedureWindow::opened(QWidget *window, bool resizable)
{
    if (m_open)
        return false;
    m_open = true;
    AccessKeys::resolve(window);
    *m_live = true;
    window = placed(window);
    m_window = window;
    m_resizable = resizable;
    m_errors.push(m_procedure);
    // The request is copied before the chain is cleared, so a procedure called next from this
    // window starts with None in both request and response.
    m_request = m_chain.request;
    m_chain.request = Request::None;
    m_chain.response = Response::None;
    bool restored = false;
    if (window) {
        // Default placement runs only when a size was given, in units or by rule; with neither,
        // the window keeps the size it already has.
        if (m_defaultSize.isValid() || m_sizeRule)
            placeByDefault(window);
        restored = WindowPlacement::restore(m_settings, m_procedure, window, resizable);
        WindowPlacement::ensureVisibleOnDesktop(window);
    }
    return restored;
}

QWidget *ProcedureWindow::placed(QWidget *window)
{
    if (window && !window->isWindow())
        if (auto *sub = qobject_cast<QMdiSubWindow *>(window->parentWidget()))
            return sub;
    return window;
}

void ProcedureWindow::placeByDefault(QWidget *window) const
{
    QSize content =
        m_defaultSize.isValid() ? DialogUnits::application().toPixels(m_defaultSize) : QSize();
    if (m_sizeRule)
        content = m_sizeRule(content);
    if (auto *sub = qobject_cast<QMdiSubWindow *>(window)) {
        // The content gets the size; the child window adds its own frame around it.
        if (QWidget *inner = sub->widget())
            inner->resize(content);
        sub->adjustSize();
        sub->resize(sub->size().expandedTo(content));
    } else {
        window->resize(content);
    }
    QRect area;
    QPoint centre;
    if (window->parentWidget()) {
        area = window->parentWidget()->rect();
        centre = area.center();
        // A window called from another child window opens over its caller, the child window
        // that was active before it.
        if (auto *sub = qobject_cast<QMdiSubWindow *>(window); sub && sub->mdiArea()) {
            const QList<QMdiSubWindow *> order =
                sub->mdiArea()->subWindowList(QMdiArea::ActivationHistoryOrder);
            // Walks the activation history from its most recent end, skipping this window and
            // hidden ones; a maximised caller ends the search but leaves the centre at the area's
            // middle.
            for (auto it = order.crbegin(); it != order.crend(); ++it) {
                if (*it != sub && (*it)->isVisible()) {
                    if (!(*it)->isMaximized())
                        centre = (*it)->geometry().center();
                    break;
                }
            }
        }
    } else if (const QScreen *screen = QGuiApplication::primaryScreen()) {
        area = screen->availableGeometry();
        centre = area.center();
    }
    if (area.isValid()) {
        QRect r(QPoint(), window->size());
        r.moveCenter(centre);
        // Pulls the window back inside the area: with the area 800 wide, a 300-wide window centred
        // at x 700 gets left 551 from moveCenter, the right limit 800 - 300 gives 500, so x is
        // 500; a window wider than the area ends at area.left() through the next line.
        r.moveTopLeft(QPoint(qMin(r.left(), area.right() + 1 - r.width()),
                             qMin(r.top(), area.bottom() + 1 - r.height())));
        window->move(r.topLeft().x() < area.left() ? area.left() : r.left(),
                     r.top() < area.top() ? area.top() : r.top());
    }
}

void ProcedureWindow::closing()
{
    if (!m_open)
        return;
    m_open = false;
    *m_live = false;
    // A window deleted without being closed (its frame went first) has nothing left to save.
    if (m_window)
        WindowPlacement::save(m_settings, m_procedure, m_window, m_resizable);
    m_errors.pop(m_procedure);
}
