#pragma once

// The maintenance window: every data file in a list, tagged by the user, and the actions that
// rebuild, pack, release, repair, rewrite, count and create the tagged files one after the
// other, driven by events posted to the window so that it stays responsive throughout, with a
// progress window; and a backup of the whole folder into a folder the user picks.

#include "filedecl.h"
#include "procedureservices.h"
#include "procedurewindow.h"
#include "storage.h"

#include <QPointer>
#include <QWidget>

#include <memory>

namespace datacare {
class BackupRun;
class RepairRun;
} // namespace datacare

class Context;
class FileUpgrade;
class QLabel;
class QProcess;
class QProgressBar;
class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;

class RuntimeFilemanager final : public QWidget
{
    Q_OBJECT

public:
    /// Started from the menu, in the chain \p chain of its own.
    RuntimeFilemanager(std::unique_ptr<Context> chain, FileUpgrade &upgrade,
                       const ProcedureServices &services, QWidget *parent = nullptr);
    ~RuntimeFilemanager() override;

    /// Opening steps: the list, the bad-file question, and the full-upgrade pass when one is
    /// under way.
    void open();
    /// Whether the user may change the files: without the maintenance right (or before anyone
    /// has logged in) the window only lists them, every action and Back Up Now disabled.
    void setMaintenanceAllowed(bool allowed);

    /// One entry of the file list.
    struct Entry
    {
        bool tagged = false;
        QString label;
        QString records = QStringLiteral("?");
        QString diskName;
    };
    const QList<Entry> &entries() const { return m_entries; }
    /// Flips the tag of entry \p row, as accepting its row does.
    void toggle(int row);
    /// True while an action runs over the tagged files, or a backup.
    bool running() const { return m_running; }
    /// Backs the folder up into \p folder with progress, as "Back Up Now" does once a folder
    /// is picked.
    void backUpInto(const QString &folder);

    /// "Error <code> : <text>" for \p status.
    static QString errorText(const StoreStatus &status);
    /// The error code the storage layer gives \p code.
    static int errorCode(StoreCode code);

Q_SIGNALS:
    void finished();

protected:
    void closeEvent(QCloseEvent *event) override;

private:
    enum class Action
    {
        Build,
        Pack,
        Release,
        Fix,
        Freshen,
        Info,
        Create
    };

    void buildWindow();
    void refreshRow(int row);
    void setButtonStates();
    void tagAll();
    void untagAll();
    void runAction(Action action);
    /// Moves to the next tagged file (the next-file step); \p token names the file the event
    /// was posted for, so that an event posted for a file already left does nothing.
    void nextFile(int token);
    void postNextFile();
    void startOn(int row);
    void buildKey(int token, int key);
    void count(int row, bool create);
    void fix(int row);
    bool exclusive(int row, bool acceptDamagedKeys);
    /// Says that the file stored as \p name could not be had alone, and why.
    void refuse(const QString &name, const StoreStatus &status);
    void closeHeld();
    void backUpNow();
    void backupStep(int token, int file);
    void backupEnded(const StoreStatus &status);
    void openProgress();
    void showLastBackup();
    /// True when the data is on a database server, whose own tools check, back up and repair it.
    bool onServer() const;
    void setProgress(int percent);

    std::unique_ptr<Context> m_chain;
    Context &m_ctx;
    FileUpgrade &m_upgrade;
    ProcedureServices m_services;
    ProcedureWindow m_procedure;

    QList<Entry> m_entries;
    QTreeWidget *m_list = nullptr;
    QList<QPushButton *> m_actionButtons;
    QPushButton *m_tagAll = nullptr;
    QPushButton *m_info = nullptr;
    QPushButton *m_fix = nullptr;
    QPushButton *m_backUp = nullptr;
    QPushButton *m_done = nullptr;
    QLabel *m_lastBackup = nullptr;

    // The progress window and the state of one run.
    QPointer<QWidget> m_progress;
    QLabel *m_currentFile = nullptr;
    QLabel *m_actionText = nullptr;
    QProgressBar *m_bar = nullptr;
    QLabel *m_filesLeftText = nullptr;
    Action m_action = Action::Info;
    bool m_running = false;
    int m_filesLeft = 0;
    int m_index = -1;
    int m_token = 0; ///< changes with every file the loop moves to
    QString m_held;  ///< storage name of the file an action holds open
    StoreTable *m_heldTable = nullptr;
    bool m_cancelRequested = false;
    int m_progressValue = 0;
    std::unique_ptr<datacare::RepairRun> m_repair;
    bool m_allowed = true;
    std::unique_ptr<datacare::BackupRun> m_backup;
};
