// Restoring a backup over a working folder: every file checked against the backup's list, the
// whole set of data files replaced under a journal, and a restore stopped halfway finished by
// the next command that opens the folder.

#include "datacare.h"

#include "registry.h"
#include "securitystore.h"
#include "sidelock.h"
#include "sqlitestore.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace datacare {

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(QDir(path).absolutePath());
}

// Names the files of a restore under way; gone once the restore is finished or undone.
QString journalName()
{
    return QStringLiteral("Ostrevan.restore");
}

// The journal takes this name once the restored files are verified: from then on a stopped
// restore is finished rather than undone.
QString committedName()
{
    return QStringLiteral("Ostrevan.restored");
}

QString replacedName(const QString &name)
{
    return name + QStringLiteral(".replaced");
}

QString stagedName(const QString &name)
{
    return name + QStringLiteral(".restoring");
}

// A file of the restore: \p added when the folder held no such file before it.
struct JournalEntry
{
    QString name;
    bool added = false;
};

QList<JournalEntry> readJournal(const QString &path)
{
    QFile journal(path);
    if (!journal.open(QIODevice::ReadOnly))
        return {};
    QList<JournalEntry> entries;
    for (const QString &line :
         QString::fromUtf8(journal.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        const bool added = line.startsWith(u'+');
        const QString name = added ? line.mid(1) : line;
        // Names in the journal are files of the folder, never paths elsewhere.
        if (!name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') &&
            !name.startsWith(u'.'))
            entries.append({name, added});
    }
    return entries;
}

bool writeJournal(const QString &path, const QList<JournalEntry> &entries)
{
    QByteArray text;
    for (const JournalEntry &e : entries)
        text += (e.added ? "+" : "") + e.name.toUtf8() + '\n';
    QFile journal(path);
    if (!journal.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    journal.setPermissions(wholefile::SharedPermissions);
    return journal.write(text) == text.size() && journal.flush();
}

// Puts every replaced file back and drops what the restore brought in.
void rollBack(const QDir &dir, const QList<JournalEntry> &entries)
{
    for (const JournalEntry &e : entries) {
        const QString path = dir.absoluteFilePath(e.name);
        const QString replaced = dir.absoluteFilePath(replacedName(e.name));
        if (QFileInfo::exists(replaced))
            moveOver(replaced, path);
        else if (e.added)
            QFile::remove(path);
        QFile::remove(dir.absoluteFilePath(stagedName(e.name)));
    }
}

// Drops the files a verified restore replaced.
void rollForward(const QDir &dir, const QList<JournalEntry> &entries)
{
    for (const JournalEntry &e : entries) {
        QFile::remove(dir.absoluteFilePath(replacedName(e.name)));
        QFile::remove(dir.absoluteFilePath(stagedName(e.name)));
    }
}

// Finishes or undoes a restore that was stopped; the caller holds the folder alone.
void settleRestore(const QString &folder)
{
    const QDir dir(folder);
    if (const QString done = dir.absoluteFilePath(committedName()); QFileInfo::exists(done)) {
        rollForward(dir, readJournal(done));
        QFile::remove(done);
    }
    if (const QString journal = dir.absoluteFilePath(journalName()); QFileInfo::exists(journal)) {
        rollBack(dir, readJournal(journal));
        QFile::remove(journal);
    }
    // Copies a restore had not yet named in its journal.
    for (const QString &staged :
         dir.entryList({QStringLiteral("*.restoring")}, QDir::Files | QDir::Hidden))
        QFile::remove(dir.absoluteFilePath(staged));
}

bool restoreUnderWay(const QString &folder)
{
    const QDir dir(folder);
    return QFileInfo::exists(dir.absoluteFilePath(journalName())) ||
           QFileInfo::exists(dir.absoluteFilePath(committedName())) ||
           !dir.entryList({QStringLiteral("*.restoring")}, QDir::Files | QDir::Hidden).isEmpty();
}

// The data files that \p folder holds. The store of users and rights is not among them: it is
// replaced when the backup holds one, and otherwise kept, so that nobody is locked out.
QStringList dataFiles(const QDir &folder)
{
    QStringList names;
    for (const FileId id : keyedFiles())
        if (const QString name = Registry::instance().file(id).storageFileName();
            QFileInfo::exists(folder.absoluteFilePath(name)))
            names.append(name);
    return names;
}

// The backup folder holds the files its list names, as plain files, and nothing else.
StoreStatus checkBackupFolder(const QString &source, const BackupManifest &manifest)
{
    const QDir dir(source);
    QStringList names;
    for (const BackupEntry &f : manifest.files) {
        names.append(f.name);
        const QFileInfo info(dir.absoluteFilePath(f.name));
        if (info.isSymLink())
            return {StoreCode::Failed,
                    QStringLiteral("The backup's %1 in %2 is a link, not a file: a "
                                   "restore takes only the backup's own files.")
                        .arg(f.name, shown(source))};
        if (!info.isFile())
            return {StoreCode::Missing,
                    QStringLiteral("The backup in %1 is not whole: %2 is missing.")
                        .arg(shown(source), f.name)};
    }
    for (const QString &entry :
         dir.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot))
        if (entry != manifestName() && entry != backupLockName() && !names.contains(entry) &&
            !SqliteFolder::isLockName(entry))
            return {StoreCode::Failed,
                    QStringLiteral("The backup in %1 holds %2, which its list does "
                                   "not name: a restore takes exactly the files "
                                   "of a backup.")
                        .arg(shown(source), entry)};
    return {};
}

// Copies the backup's file in beside the folder's one and checks the copy: the bytes the
// backup took, a whole store, the rows it was taken with.
StoreStatus stage(const QString &source, const BackupEntry &f, bool withDigests,
                  const QString &staged)
{
    FileDigest digest;
    QString error;
    if (!copyWithDigest(QDir(source).absoluteFilePath(f.name), staged, &digest, &error))
        return {StoreCode::Failed, error};
    if (withDigests && !(digest == f.digest))
        return {StoreCode::Failed, QStringLiteral("it is not the file the backup took (its size or "
                                                  "checksum differs from the backup's list)")};
    QStringList problems;
    StoreStatus s = storefile::check(staged, &problems);
    if (s.ok() && !problems.isEmpty())
        s = {StoreCode::NotADatabase, problems.first()};
    qint64 counted = -1;
    if (s.ok())
        s = storefile::countRows(staged, &counted);
    if (s.ok() && counted != f.rows)
        s = {StoreCode::Failed,
             QStringLiteral("it holds %1 rows instead of %2").arg(counted).arg(f.rows)};
    return s;
}

} // namespace

void finishInterruptedRestore(const QString &folder)
{
    if (!restoreUnderWay(folder))
        return;
    // Only while nobody uses the folder: a restore under way holds it.
    SideLock lock(QDir(folder).absoluteFilePath(SqliteFolder::folderLockName()));
    if (lock.lockExclusive())
        settleRestore(folder);
}

StoreStatus restore(const QString &folder, const QString &source, QStringList *report)
{
    QDir dir(folder);
    SideLock lock(dir.absoluteFilePath(SqliteFolder::folderLockName()));
    if (!lock.lockExclusive()) {
        const QStringList who = lock.holders();
        return {StoreCode::Busy,
                QStringLiteral("The working folder is in use%1. Everyone must leave the program "
                               "before a backup is restored.")
                    .arg(who.isEmpty() ? QString()
                                       : QStringLiteral(" by ") + who.join(QStringLiteral(", ")))};
    }
    settleRestore(folder);
    // A backup into the source folder under way is waited for; a backup stopped while it was
    // put in place is finished. A folder that cannot be written (a read-only copy) is read as
    // it is.
    SideLock backupLock(QDir(source).absoluteFilePath(backupLockName()));
    if (backupLock.lockExclusive()) {
        if (StoreStatus s = settleBackupFolder(source); !s.ok())
            return s;
    } else if (backupLock.error().startsWith(QStringLiteral("the file is in use"))) {
        return {StoreCode::Busy,
                QStringLiteral("A backup into %1 is under way: restore once it has "
                               "finished.")
                    .arg(shown(source))};
    }
    BackupManifest manifest;
    if (StoreStatus s = BackupManifest::read(source, &manifest); !s.ok())
        return s;
    if (StoreStatus s = checkBackupFolder(source, manifest); !s.ok())
        return s;

    // Every data file of the folder is replaced: by the backup's copy, or, when the backup has
    // none, moved aside with the others, so that the restored folder holds exactly the backup.
    QList<JournalEntry> entries;
    QStringList aside = dataFiles(dir);
    for (const BackupEntry &f : manifest.files) {
        entries.append({f.name, !QFileInfo::exists(dir.absoluteFilePath(f.name))});
        aside.removeAll(f.name);
    }
    for (const QString &name : std::as_const(aside))
        entries.append({name, false});
    const QString journal = dir.absoluteFilePath(journalName());
    // The journal comes first: a crash from here on is undone by the next command.
    if (!writeJournal(journal, entries)) {
        QFile::remove(journal);
        return {
            StoreCode::Failed,
            QStringLiteral("The restore's journal cannot be written in %1.").arg(shown(folder))};
    }
    const auto undo = [&](const StoreStatus &s) {
        rollBack(dir, entries);
        QFile::remove(journal);
        return s;
    };
    for (const BackupEntry &f : manifest.files)
        if (StoreStatus s =
                stage(source, f, manifest.withDigests, dir.absoluteFilePath(stagedName(f.name)));
            !s.ok())
            return undo({s.code, QStringLiteral("The backup's %1 in %2 is not usable: %3")
                                     .arg(f.name, shown(source), s.text)});

    // Each file is swapped for its restored copy; the one it replaces stays beside it.
    for (const JournalEntry &e : std::as_const(entries)) {
        const QString path = dir.absoluteFilePath(e.name);
        if (QFileInfo::exists(path) && !moveOver(path, dir.absoluteFilePath(replacedName(e.name))))
            return undo({StoreCode::Failed, QStringLiteral("%1 cannot be replaced.").arg(e.name)});
        QFile::remove(path + QStringLiteral("-journal"));
        if (!aside.contains(e.name) && !moveOver(dir.absoluteFilePath(stagedName(e.name)), path))
            return undo(
                {StoreCode::Failed, QStringLiteral("%1 cannot be put in place.").arg(e.name)});
    }
    // The restored files must hold what the backup holds before the replaced ones go.
    for (const BackupEntry &f : manifest.files) {
        qint64 counted = -1;
        StoreStatus s = storefile::countRows(dir.absoluteFilePath(f.name), &counted);
        if (s.ok() && counted != f.rows)
            s = {StoreCode::Failed,
                 QStringLiteral("%1 holds %2 rows instead of %3 after the restore")
                     .arg(f.name)
                     .arg(counted)
                     .arg(f.rows)};
        if (!s.ok())
            return undo(s);
    }
    const QString done = dir.absoluteFilePath(committedName());
    if (!moveOver(journal, done))
        return undo(
            {StoreCode::Failed,
             QStringLiteral("The restore's journal cannot be written in %1.").arg(shown(folder))});
    rollForward(dir, entries);
    QFile::remove(done);

    if (!report)
        return {};
    if (!manifest.withDigests)
        report->append(QStringLiteral("The backup was taken by an earlier version: its files were "
                                      "checked by their rows, not by checksums."));
    for (const BackupEntry &f : manifest.files) {
        qint64 records = -1;
        if (f.name == SecurityStore::fileName())
            report->append(QStringLiteral("%1: users and rights restored").arg(f.name));
        else if (storefile::countRecords(dir.absoluteFilePath(f.name), &records).ok())
            report->append(QStringLiteral("%1: %2 restored").arg(f.name, recordsText(records)));
    }
    for (const QString &name : std::as_const(aside))
        report->append(QStringLiteral("%1: not in the backup, removed").arg(name));
    return {};
}

} // namespace datacare
