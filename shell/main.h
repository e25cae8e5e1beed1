#pragma once

// The program's frame: the Start menu, the toolbar that starts each list in a procedure chain
// of its own, the child-window area, and the login and access check when it opens.

#include "procedureservices.h"
#include "procedurewindow.h"

#include <QMainWindow>
#include <QPointer>

#include <functional>

class Program;
class QLabel;
class QMdiArea;
class QMdiSubWindow;
class QToolButton;

class Main final : public QMainWindow
{
    Q_OBJECT

public:
    /// The frame's caption: the product name and version.
    static QString caption() { return QStringLiteral("Ostrevan 8.05.41"); }
    /// The rights the frame knows: "Access", "Database Maintenance" and 30 unnamed ones.
    static QString accessList();
    /// The right on Main's access list (its second name) that opens the maintenance window.
    static constexpr quint32 MaintenanceRight = 2;
    /// Whether the user logged in holds the maintenance right.
    bool mayMaintain() const;
    /// The tooltip of a toolbar button whose list is not part of the program yet.
    static QString notBuiltYet(const QString &caption);

    explicit Main(Program &program);
    ~Main() override;

    /// Takes the opening steps: the shop's company number, the translations file, the window
    /// and its placement, then the login and the access check. A refused login or access
    /// closes the frame.
    void open();

    QMdiArea *area() const { return m_area; }
    /// Starts \p procedure's window as a child of the frame in a new procedure chain.
    void startProcedure(const QString &procedure);
    Program &program() const { return m_program; }
    /// Lets go of the translations file the frame keeps open (\p hold false), so that the
    /// maintenance window may have it alone, and takes it again (true) once that window is
    /// closed; a file the frame did not hold is not opened again.
    void holdTranslations(bool hold);
    /// What the frame gives procedure windows: the settings file, the error manager, and its
    /// child-window area to show their windows in.
    ProcedureServices services();
    /// The toolbar button that starts \p procedure, or nullptr.
    QToolButton *toolbarButton(const QString &procedure) const;

    /// What starts a list: it gets the frame, builds its window in a chain of its own, shows
    /// it with the frame's services() and opens it.
    using Starter = std::function<void(Main &frame)>;
    /// Wires \p procedure's toolbar button to \p start (procedures register as they are built).
    static void registerProcedure(const QString &procedure, Starter start);

Q_SIGNALS:
    /// The frame has closed; the program's shut-down follows.
    void finished();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    void buildMenu();
    void buildToolbar();
    void loggedIn(qint32 handle);
    /// Shows who is logged in on the status bar.
    void showLogin();
    void checkAccess();
    void editRights();
    void changeLogin();
    void logout();

    Program &m_program;
    ProcedureWindow m_window;
    QMdiArea *m_area = nullptr;
    /// The child windows in the order they were opened, closed ones waiting to be deleted too.
    QList<QPointer<QMdiSubWindow>> m_opened;
    QLabel *m_loginLabel = nullptr;
    bool m_translationsOpen = false;
    bool m_abandonedSettled = false; ///< the first login settled this workstation's
    bool m_translationsLent = false; ///< let go of for the maintenance window
    bool m_closing = false;
    quint32 m_accessMask = 0;
};
