// Backing up a working folder: where a backup may go, and one backup run, made beside the
// previous backup and put in its place only once verified.

#include "datacare.h"

#include "database.h"
#include "datasource.h"
#include "registry.h"
#include "securitystore.h"
#include "sidelock.h"
#include "sqlitestore.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSettings>

#include <algorithm>

namespace datacare {

namespace {

// Gives a path as messages show it: absolute, with the platform's separators.
QString shown(const QString &path)
{
    return QDir::toNativeSeparators(QDir(path).absolutePath());
}

// Files in an order in which every file comes before the files it is a child of.
QList<FileId> childrenFirst()
{
    // Each round takes the first remaining file that has no child still remaining, so children
    // come before their parents. Relations of a file to itself are ignored. For example, with
    // parent A and child B in registry order A, B, the first round skips A (B remains) and takes
    // B; the second takes A.
    const Registry &registry = Registry::instance();
    QList<FileId> left = keyedFiles();
    QList<FileId> order;
    while (!left.isEmpty()) {
        bool moved = false;
        for (int i = 0; i < left.size(); ++i) {
            const FileId f = left[i];
            bool ready = true;
            for (const RelationDecl &r : registry.relations())
                if (registry.storageFile(r.parent).id == f && r.child != r.parent &&
                    left.contains(registry.storageFile(r.child).id))
                    ready = false;
            if (ready) {
                order.append(f);
                left.removeAt(i);
                moved = true;
                break;
            }
        }
        // No remaining file is ready, so the relations form a loop. The rest keep their current
        // order rather than looping forever.
        if (!moved) { // a cycle: the rest in registry order
            order += left;
            break;
        }
    }
    return order;
}

// The record of the last backup lives in the working folder, not in the backup folder.
QString lastBackupFile(const QString &folder)
{
    return QDir(folder).absoluteFilePath(QStringLiteral("Ostrevan-lastbackup.ini"));
}

// True when every file the backup in \p folder lists is still the file it took: a backup
// that was opened and looked at since, but not changed.
bool backupUnchanged(const QString &folder)
{
    // A manifest taken without digests cannot show the files are unchanged, so the folder counts
    // as changed.
    BackupManifest manifest;
    if (!BackupManifest::read(folder, &manifest).ok() || !manifest.withDigests)
        return false;
    for (const BackupEntry &f : manifest.files) {
        FileDigest digest;
        QString error;
        const QString path = QDir(folder).absoluteFilePath(f.name);
        // A file replaced by a symbolic link counts as changed, like one that cannot be read or
        // whose digest differs.
        if (QFileInfo(path).isSymLink() || !digestOf(path, &digest, &error) ||
            !(digest == f.digest))
            return false;
    }
    return true;
}

// A data file or the store of users and rights in \p entries.
QString dataMark(const QStringList &entries)
{
    // The users-and-rights store is named first when present. Otherwise the first data file in
    // keyed-file order is named, or an empty string when the folder holds none.
    if (entries.contains(SecurityStore::fileName()))
        return SecurityStore::fileName();
    for (const FileId id : keyedFiles())
        if (const QString name = Registry::instance().file(id).storageFileName();
            entries.contains(name))
            return name;
    return {};
}

} // namespace

QString refusedBackupTarget(const QString &workingFolder, const QString &target)
{
    // An empty result accepts the target. The checks run in this order: no name, a file, the
    // working folder itself, a missing folder, an empty folder, a shop's data source, an earlier
    // backup, a lock, data files, and anything else.
    if (target.trimmed().isEmpty())
        return QStringLiteral("No folder was named for the backup.");
    const QFileInfo info(target);
    const QString where = shown(target);
    if (info.exists() && !info.isDir())
        return QStringLiteral("%1 is a file, not a folder: a backup goes into a folder of its own.")
            .arg(where);
    // Canonical paths resolve links and relative forms, so another path to the working folder is
    // still caught. The target's existence is checked first because a missing path has no
    // canonical form.
    if (info.exists() && info.canonicalFilePath() == QFileInfo(workingFolder).canonicalFilePath())
        return QStringLiteral("%1 is the working folder itself: a backup goes into a folder of "
                              "its own.")
            .arg(where);
    // A folder that does not exist yet is accepted; start makes it.
    if (!info.exists())
        return {};
    const QStringList entries = QDir(target).entryList(QDir::AllEntries | QDir::Hidden |
                                                       QDir::System | QDir::NoDotAndDotDot);
    if (entries.isEmpty())
        return {};
    if (entries.contains(DataSource::fileName()))
        return QStringLiteral("%1 is the working folder of a shop (it holds %2): a backup never "
                              "goes over a working folder.")
            .arg(where, DataSource::fileName());
    // The first lock-named entry found is the one named in the messages below.
    const auto lock = std::find_if(entries.cbegin(), entries.cend(), SqliteFolder::isLockName);
    if (entries.contains(manifestName())) {
        // An earlier backup, replaced once the new one is verified; one that has been opened as
        // a working folder only while its files are still the ones it took.
        if (lock == entries.cend() || backupUnchanged(target))
            return {};
        return QStringLiteral("%1 holds a backup that has been used as a working folder since it "
                              "was taken (it holds %2 and its files have changed): a backup never "
                              "goes over a working folder.")
            .arg(where, *lock);
    }
    if (lock != entries.cend())
        return QStringLiteral("%1 is the working folder of a shop (it holds %2): a backup never "
                              "goes over a working folder.")
            .arg(where, *lock);
    if (const QString mark = dataMark(entries); !mark.isEmpty())
        return QStringLiteral("%1 holds the data of a shop (%2) and no backup: a backup never "
                              "goes over a working folder.")
            .arg(where, mark);
    return QStringLiteral("%1 is not empty and holds no backup: a backup goes into an empty or "
                          "new folder, or the folder of an earlier backup.")
        .arg(where);
}

// A blank target is kept empty, and start then refuses it through refusedBackupTarget.
BackupRun::BackupRun(Database &database, QString target)
    : m_database(database)
    , m_target(target.trimmed().isEmpty() ? QString() : QDir(target).absolutePath())
{
}

QString BackupRun::staging() const
{
    return stagingFolder(m_target);
}

BackupRun::~BackupRun() = default;

// The order is: refuse a bad target, make a missing folder, take the backup lock, settle any
// stopped backup, make the staging folder, then list the files. The names list children first and
// the users-and-rights store last, keeping only files the storage holds.
StoreStatus BackupRun::start()
{
    if (const QString refused = refusedBackupTarget(m_database.folder(), m_target);
        !refused.isEmpty())
        return {StoreCode::Failed, refused};
    if (!QFileInfo::exists(m_target)) {
        if (!QDir().mkpath(m_target))
            return {StoreCode::Failed,
                    QStringLiteral("The folder %1 cannot be made.").arg(shown(m_target))};
        QFile::setPermissions(m_target,
                              wholefile::SharedPermissions | QFile::ExeOwner | QFile::ExeGroup);
    }
    // The lock stays held through every copy and is released only by finish or abandon. When it is
    // refused, its holders are named in the Busy message.
    m_lock = std::make_unique<SideLock>(QDir(m_target).absoluteFilePath(backupLockName()));
    if (!m_lock->lockExclusive()) {
        const QStringList who = m_lock->holders();
        return {StoreCode::Busy,
                QStringLiteral("%1 is in use by another backup or restore%2.")
                    .arg(shown(m_target),
                         who.isEmpty()
                             ? QString()
                             : QStringLiteral(" (") + who.join(QStringLiteral(", ")) + u')')};
    }
    // A new backup stopped while it was being put in place is finished first, and one stopped
    // before it was whole is dropped: the previous backup stays until this one is verified.
    if (const StoreStatus s = settleBackupFolder(m_target); !s.ok())
        return s;
    // Making the folder fails if it already exists, so staging always starts empty after settling.
    if (!QDir().mkdir(staging()))
        return {StoreCode::Failed,
                QStringLiteral("The folder %1 cannot be made.").arg(shown(staging()))};
    // Marks the staging folder as this run's own, so abandon removes only a folder this run made.
    m_staged = true;
    QFile::setPermissions(staging(),
                          wholefile::SharedPermissions | QFile::ExeOwner | QFile::ExeGroup);
    StorageFolder &storage = m_database.storage();
    QStringList names;
    for (const FileId id : childrenFirst())
        names.append(Registry::instance().file(id).storageFileName());
    names.append(SecurityStore::fileName());
    m_files.clear();
    m_entries.clear();
    for (const QString &name : names)
        if (storage.exists(name))
            m_files.append(name);
    return {};
}

// The file is copied into staging and its copy digested. Records are counted only for data files.
// The manifest entry and report line are added only when every step succeeded. A failure message
// says the earlier backup is untouched, since only staging was written.
StoreStatus BackupRun::copy(int file, const StoreProgress &progress)
{
    const QString &name = m_files.at(file);
    const QString copy = QDir(staging()).absoluteFilePath(name);
    BackupEntry entry;
    entry.name = name;
    StoreStatus s =
        storefile::backup(m_database.storage().pathOf(name), copy, &entry.rows, progress);
    QString error;
    if (s.ok() && !digestOf(copy, &entry.digest, &error))
        s = {StoreCode::Failed, error};
    // Stays -1 for the users-and-rights store, whose records are never counted.
    qint64 records = -1;
    const bool dataFile = name != SecurityStore::fileName();
    if (s.ok() && dataFile)
        s = storefile::countRecords(copy, &records);
    if (!s.ok())
        return {s.code, QStringLiteral("%1 could not be copied into %2 (%3); an earlier backup "
                                       "there is as it was.")
                            .arg(name, shown(m_target), s.text)};
    m_entries.append(entry);
    if (dataFile)
        m_report.append(
            QStringLiteral("%1: %2 copied and verified").arg(name, recordsText(records)));
    else
        m_report.append(QStringLiteral("%1: users and rights copied and verified").arg(name));
    return {};
}

StoreStatus BackupRun::finish()
{
    BackupManifest manifest;
    manifest.taken = QDateTime::currentDateTime();
    // Holds the same instant at a fixed UTC offset instead of as local time. The manifest and the
    // last-backup record then keep the offset the backup was taken at.
    manifest.taken = manifest.taken.toOffsetFromUtc(manifest.taken.offsetFromUtc());
    manifest.from = m_database.folder();
    manifest.files = m_entries;
    StoreStatus s = manifest.write(staging());
    // The new backup is whole and verified: it takes the previous one's place.
    if (s.ok())
        s = settleBackupFolder(m_target);
    if (!s.ok())
        return s;
    // The lock is released, and the last-backup record written, only once the new backup is in
    // place. A failure above returns with the lock still held, for abandon to release.
    m_lock.reset();
    QSettings last(lastBackupFile(m_database.folder()), QSettings::IniFormat);
    last.setValue(QStringLiteral("LastBackup/Folder"), m_target);
    last.setValue(QStringLiteral("LastBackup/Taken"), manifest.taken.toString(Qt::ISODate));
    return {};
}

void BackupRun::abandon()
{
    // Staging is removed only if this run made it, it is not a link, and it has no manifest. A
    // staging folder with a manifest is whole, and the next start settles it into place.
    if (m_staged && !QFileInfo(staging()).isSymLink() &&
        !QFileInfo::exists(QDir(staging()).absoluteFilePath(manifestName())))
        QDir(staging()).removeRecursively();
    m_lock.reset();
}

StoreStatus backup(Database &database, const QString &target, const BackupProgress &progress,
                   QStringList *report)
{
    // The files are copied in start's order and stop at the first failure, which abandons the run.
    // Without a progress callback, each progress step answers true. The report is appended even
    // after a failure, so it lists the files verified before it.
    BackupRun run(database, target);
    StoreStatus s = run.start();
    for (int i = 0; s.ok() && i < run.files().size(); ++i)
        s = run.copy(i,
                     [&](int percent) { return !progress || progress(run.files()[i], percent); });
    if (s.ok())
        s = run.finish();
    else
        run.abandon();
    if (report)
        *report += run.report();
    return s;
}

LastBackup lastBackup(const QString &folder)
{
    // A missing record or key yields an empty folder and an invalid date.
    QSettings last(lastBackupFile(folder), QSettings::IniFormat);
    return {last.value(QStringLiteral("LastBackup/Folder")).toString(),
            last.value(QStringLiteral("LastBackup/Taken")).toDateTime()};
}

} // namespace datacare
