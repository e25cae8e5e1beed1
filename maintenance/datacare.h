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

class Database;
class SideLock;

namespace datacare {

/// The keyed data files, each once (aliases share their file's), in registry order.
QList<FileId> keyedFiles();
/// The keyed file labelled \p label (case-insensitive); false when there is none.
bool keyedFile(const QString &label, FileId *id);

/// Checks \p files (all keyed files when empty) of \p database: store pages and keys of each,
/// and records whose parent is missing by the relation table. Every problem is appended to
/// \p problems as "Label: what and where"; true when none was found.
bool check(Database &database, const QList<FileId> &files, QStringList *problems);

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

/// The repair program's command line for the file whose name on disk is \p diskName.
QString repairCommand(const QString &diskName);
/// Where the repair program is: beside this program, else on the search path, else where it
/// was built; empty when it is nowhere.
QString repairProgram();

} // namespace datacare
