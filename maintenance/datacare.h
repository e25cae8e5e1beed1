#pragma once

// Care of a working folder's data files as a whole: checking them, rebuilding and packing one
// file, and backing up and restoring the folder. The maintenance window and the data tool both
// work through these.

#include "backupfolder.h"
#include "filedecl.h"
#include "storage.h"

#include <QDateTime>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

class Context;
class Database;
class SideLock;
class FileUpgrade;
class QProcess;

namespace datacare {

/// The keyed data files, each once (aliases share their file's), in registry order.
QList<FileId> keyedFiles();
/// The keyed file labelled \p label (case-insensitive); false when there is none.
bool keyedFile(const QString &label, FileId *id);

/// Checks \p files (all keyed files when empty) of \p database: store pages and keys of each,
/// and records that name a parent record that is missing, by the links through which a child
/// must have its parent (Registry::parentLinks()). Every problem is appended to \p problems as
/// "Label (file): what and where"; true when none was found. A number kept as given that fell
/// behind the highest on file is no problem: it is raised to it, and told in \p mended.
bool check(Database &database, const QList<FileId> &files, QStringList *problems,
           QStringList *mended = nullptr);

/// Makes every keyed data file of \p database that is missing, each whole (table and keys) or
/// not at all, as the maintenance window's "Create" does; \p created receives the storage
/// names made. Failed with the file and the reason at the first that cannot be made.
StoreStatus createFiles(Database &database, QStringList *created);
/// Gives the shop its name: company record 1 is made with \p name, unless a record 1 is on
/// file already, which is the shop's own and keeps its name. False when the company file
/// cannot be written (the context has shown why).
bool createCompany(Context &ctx, const QString &name);

/// Rebuilds every key of \p id, holding the file alone; \p progress as StoreProgress.
StoreStatus build(Database &database, FileId id, const StoreProgress &progress = {});
/// Compacts \p id, holding the file alone.
StoreStatus pack(Database &database, FileId id);
/// Rewrites \p id in its declared layout with every record, holding the file alone.
StoreStatus freshen(Database &database, FileId id);

/// Why \p target cannot take a backup of \p workingFolder, naming it; empty when it can. A
/// backup goes into a new or empty folder, or the folder of an earlier backup (which it
/// replaces once verified); never into the working folder itself, nor into a folder that holds
/// a shop's data, a data-source file or a lock of its own, nor into any other folder in use.
QString refusedBackupTarget(const QString &workingFolder, const QString &target);

/// Called with the file being copied and its percent done; false stops the backup.
using BackupProgress = std::function<bool(const QString &fileName, int percent)>;

/// Copies every data file of \p database and the store of users and rights into \p target
/// (created when missing; refused as refusedBackupTarget() says) while other stations go on
/// working, children before their parents so that every copied line finds its parent. The copy
/// is made in a staging folder inside \p target, each file verified by opening it and comparing
/// its row counts, and takes the place of an earlier backup there only once whole. Lines of
/// \p report say what was copied. Failed with the reason otherwise, the earlier backup intact.
StoreStatus backup(Database &database, const QString &target, const BackupProgress &progress,
                   QStringList *report);

/// One backup, a file at a time, for a caller that shows its progress between files: start(),
/// copy() for each of files(), finish() (or abandon() after a failure); backup() is the same in
/// one call.
class BackupRun final
{
public:
    BackupRun(Database &database, QString target);
    ~BackupRun();
    /// Checks the target, makes it when missing, makes the staging folder inside it and lists
    /// the files to copy, children before their parents.
    StoreStatus start();
    const QStringList &files() const { return m_files; }
    /// Copies and verifies file \p file into the staging folder.
    StoreStatus copy(int file, const StoreProgress &progress = {});
    /// Writes the list of what the backup holds, which makes it a finished backup, and puts it
    /// in the place of the earlier backup of the target.
    StoreStatus finish();
    /// Drops the unfinished copy after a failure or a cancel; the earlier backup stays.
    void abandon();
    const QStringList &report() const { return m_report; }
    const QString &target() const { return m_target; }

private:
    QString staging() const;

    Database &m_database;
    QString m_target;
    std::unique_ptr<SideLock> m_lock;
    bool m_staged = false;
    QStringList m_files;
    QList<BackupEntry> m_entries;
    QStringList m_report;
};

/// The last verified backup of \p folder: where it is and when it was taken (invalid when
/// there is none).
struct LastBackup
{
    QString folder;
    QDateTime taken;
};
LastBackup lastBackup(const QString &folder);

/// Replaces the data files of \p folder by the backup in \p source: refused (Busy) while any
/// station has the folder open. Every file of the backup is checked against its list (size,
/// SHA-256, rows); a link, a file the list does not name, or a list altered by hand is refused.
/// The whole set of data files is replaced (those the backup lacks are removed), the replaced
/// files are kept until the restored ones are verified, and put back when they are not.
StoreStatus restore(const QString &folder, const QString &source, QStringList *report);
/// Finishes a restore that was stopped after its files were verified, or puts back the files
/// of one stopped before, leaving no staging copies; does nothing otherwise.
void finishInterruptedRestore(const QString &folder);

/// One run of the repair program on a data file, the same for the maintenance window's Fix
/// (which goes on with its events while it runs) and the data tool (which waits): the example
/// file is written before and removed after, and the program's answer has one meaning.
class RepairRun final
{
public:
    enum class Outcome
    {
        Repaired,         ///< rebuilt with every record
        RepairedWithLoss, ///< rebuilt, but records could not be read
        NotRepaired,      ///< the file was left as it was
    };

    RepairRun(Database &database, FileUpgrade &upgrade, FileId id);
    ~RepairRun();

    /// Writes the example file and finds the repair program; Failed with the words to show
    /// when either cannot be done (nothing is started then).
    StoreStatus prepare();
    /// Starts the prepared program; \p done is called with the outcome when it ends.
    void start(const std::function<void(Outcome)> &done);
    /// Runs the prepared program and waits for it.
    Outcome run();
    /// What the repair program said about the file (or why it could not be run).
    const QString &said() const { return m_said; }
    bool running() const;
    /// The heading of the outcome for a message box: "File Repaired", ...
    static QString title(Outcome outcome);

private:
    Outcome ended();

    Database &m_database;
    FileUpgrade &m_upgrade;
    FileId m_id;
    QString m_example;
    std::unique_ptr<QProcess> m_process;
    QString m_said;
};

/// The repair program's command line for the file whose name on disk is \p diskName.
QString repairCommand(const QString &diskName);
/// Where the repair program is: beside this program, else on the search path, else where it
/// was built; empty when it is nowhere.
QString repairProgram();

} // namespace datacare
