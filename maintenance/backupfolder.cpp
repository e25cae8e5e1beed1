/*
 * Writes and reads a backup folder's list of files, and moves a staged new backup into the folder.
 * digestOf and copyWithDigest give the byte count and SHA-256 of a file. BackupManifest::write
 * stores these for each file, together with a checksum over the whole list. BackupManifest::read
 * refuses a list whose names, sizes, digests or checksum disagree. settleBackupFolder reads the
 * list in the staging folder and acts only when that list reads whole: it deletes the target's own
 * list, moves every staged file over the old one, drops leftover store and .part files, and moves
 * the new list in last.
 */
#include "backupfolder.h"

#include "registry.h"
#include "securitystore.h"
#include "wholefile.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>

#include <algorithm>
#include <cstdio>

namespace datacare {

namespace {

// The layout of the list this version writes; a list without one was written before files
// carried their digests.
constexpr int ManifestFormat = 2;

// Copies are read and hashed 1,048,576 bytes (1 << 20) at a time, so memory use stays the same
// whatever the file's size.
constexpr qint64 ChunkBytes = 1 << 20;

// Paths in messages are given absolute and with the platform's own separators.
QString shown(const QString &path)
{
    return QDir::toNativeSeparators(QDir(path).absolutePath());
}

// The list's own checksum: over what it says of every file, so that a line changed or taken
// out by hand is found.
QByteArray checksum(const QString &taken, const QString &from, QList<BackupEntry> files)
{
    // Sorting by name makes the checksum independent of the order of the entries, so write and
    // read hash the same text whatever order QSettings hands the keys back in.
    std::sort(files.begin(), files.end(),
              [](const BackupEntry &a, const BackupEntry &b) { return a.name < b.name; });
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The taken and from text lead the hash, each ended by a newline; each file then adds its
    // name, rows, size and hex digest, separated by tabs.
    hash.addData(taken.toUtf8() + '\n' + from.toUtf8() + '\n');
    for (const BackupEntry &f : files)
        hash.addData(f.name.toUtf8() + '\t' + QByteArray::number(f.rows) + '\t' +
                     QByteArray::number(f.digest.size) + '\t' + f.digest.sha256 + '\n');
    // Gives 64 lower-case hex characters, the form stored under Backup/Check and compared byte for
    // byte by read.
    return hash.result().toHex();
}

// A name the list may give: a file of the backup folder itself, never a path elsewhere, a
// hidden file or the backup's own bookkeeping.
bool isBackupFileName(const QString &name)
{
    // Either slash is refused, so an entry cannot reach outside the folder. A leading dot is
    // refused, which also rules out . and .. entries. The staging name is taken from
    // stagingFolder(".") so that it follows that function.
    return !name.isEmpty() && !name.contains(u'/') && !name.contains(u'\\') &&
           !name.startsWith(u'.') && name != manifestName() && name != backupLockName() &&
           name != QFileInfo(stagingFolder(QStringLiteral("."))).fileName();
}

// The names a previous backup's files have in a backup folder.
bool isStoreName(const QString &name)
{
    // Settling deletes a leftover file of the previous backup only when this says yes: the
    // security store's file or the storage file of any registered file id.
    if (name == SecurityStore::fileName())
        return true;
    for (int i = 0; i < FileCount; ++i)
        if (Registry::instance().file(FileId(i)).storageFileName() == name)
            return true;
    return false;
}

// Removes the staging folder \p path: a link there is removed as a link, never followed.
void removeStaging(const QString &path)
{
    // isDir follows a link, so the link test comes first; a link or plain file is removed as one
    // entry, and only a real directory is emptied recursively.
    const QFileInfo info(path);
    if (info.isSymLink() || !info.isDir())
        QFile::remove(path);
    else
        QDir(path).removeRecursively();
}

} // namespace

bool moveOver(const QString &from, const QString &to)
{
    // Uses the C library's rename on the names in the local file-system encoding; success is its
    // zero return.
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

QString recordsText(qint64 records)
{
    // Only exactly 1 is singular; 0 gives "0 records".
    return records == 1 ? QStringLiteral("1 record") : QStringLiteral("%1 records").arg(records);
}

QString manifestName()
{
    return QStringLiteral("Ostrevan-backup.ini");
}

QString backupLockName()
{
    return QStringLiteral("Ostrevan-backup.lck");
}

QString stagingFolder(const QString &target)
{
    // Absolute, whatever the working directory: for a target /b it is /b/Ostrevan-backup.new.
    return QDir(target).absoluteFilePath(QStringLiteral("Ostrevan-backup.new"));
}

bool digestOf(const QString &path, FileDigest *digest, QString *error)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 cannot be read").arg(shown(path));
        return false;
    }
    QCryptographicHash hash(QCryptographicHash::Sha256);
    // The hash reads the open file to its end; false means a read error on the way.
    if (!hash.addData(&file)) {
        *error = QStringLiteral("%1 cannot be read").arg(shown(path));
        return false;
    }
    // The position after hashing is the count of bytes read, so size and digest describe the same
    // bytes.
    digest->size = file.pos();
    digest->sha256 = hash.result().toHex();
    return true;
}

bool copyWithDigest(const QString &from, const QString &to, FileDigest *digest, QString *error)
{
    QFile in(from);
    QFile out(to);
    if (!in.open(QIODevice::ReadOnly)) {
        *error = QStringLiteral("%1 cannot be read").arg(shown(from));
        return false;
    }
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        *error = QStringLiteral("%1 cannot be written").arg(shown(to));
        return false;
    }
    // Permissions are set as soon as the file exists, before any bytes go in.
    out.setPermissions(wholefile::SharedPermissions);
    QCryptographicHash hash(QCryptographicHash::Sha256);
    qint64 size = 0;
    for (;;) {
        const QByteArray chunk = in.read(ChunkBytes);
        // An empty read comes both at end of file and on a read error; atEnd tells the two apart.
        if (chunk.isEmpty()) {
            if (!in.atEnd()) {
                *error = QStringLiteral("%1 cannot be read").arg(shown(from));
                break;
            }
            // Flushing before reporting success catches a buffered write that fails only now, such
            // as one on a full disk.
            if (!out.flush()) {
                *error = QStringLiteral("%1 cannot be written (is the disk full?)").arg(shown(to));
                break;
            }
            out.close();
            // The digest is of the bytes read and written. Every write has matched its chunk's
            // length by this point, so the digest describes the copy too.
            digest->size = size;
            digest->sha256 = hash.result().toHex();
            return true;
        }
        hash.addData(chunk);
        size += chunk.size();
        // A short write stops the copy; the partial output is removed below.
        if (out.write(chunk) != chunk.size()) {
            *error = QStringLiteral("%1 cannot be written (is the disk full?)").arg(shown(to));
            break;
        }
    }
    // Every failure after both files are open ends here: the output is closed and deleted, so no
    // partial copy stays under the target name.
    out.close();
    QFile::remove(to);
    return false;
}

StoreStatus BackupManifest::write(const QString &folder) const
{
    const QString path = QDir(folder).absoluteFilePath(manifestName());
    // The list is written to a .part file beside it and renamed over the real name only once
    // complete, so a reader never finds half a list.
    const QString part = path + QStringLiteral(".part");
    const QString takenText = taken.toString(Qt::ISODate);
    {
        QSettings ini(part, QSettings::IniFormat);
        // Clearing drops whatever an earlier .part file held, so no entry of a previous attempt
        // survives into this list.
        ini.clear();
        ini.setValue(QStringLiteral("Backup/Format"), ManifestFormat);
        ini.setValue(QStringLiteral("Backup/Taken"), takenText);
        ini.setValue(QStringLiteral("Backup/From"), from);
        ini.setValue(QStringLiteral("Backup/Check"),
                     QString::fromLatin1(checksum(takenText, from, files)));
        for (const BackupEntry &f : files) {
            // Each file gets one key in each of the Files, Size and Sha256 groups, named by the
            // file; read takes the Files group as the list of names.
            ini.setValue(QStringLiteral("Files/") + f.name, f.rows);
            ini.setValue(QStringLiteral("Size/") + f.name, f.digest.size);
            ini.setValue(QStringLiteral("Sha256/") + f.name, QString::fromLatin1(f.digest.sha256));
        }
        // sync writes the file now and sets status; the enclosing block closes the QSettings
        // before the rename below.
        ini.sync();
        if (ini.status() != QSettings::NoError) {
            QFile::remove(part);
            return {StoreCode::Failed,
                    QStringLiteral("The backup's list of files cannot be written into %1.")
                        .arg(shown(folder))};
        }
    }
    // On a failed rename the .part file is removed and any list already under the real name is
    // left as it was.
    if (!moveOver(part, path)) {
        QFile::remove(part);
        return {StoreCode::Failed,
                QStringLiteral("The backup's list of files cannot be written into %1.")
                    .arg(shown(folder))};
    }
    return {};
}

StoreStatus BackupManifest::read(const QString &folder, BackupManifest *manifest)
{
    const QString path = QDir(folder).absoluteFilePath(manifestName());
    const QFileInfo info(path);
    // A dangling link fails the exists test but is still present, so it is reported as altered
    // rather than missing.
    if (!info.exists() && !info.isSymLink())
        return {StoreCode::Missing, QStringLiteral("%1 holds no finished backup (%2 is missing).")
                                        .arg(shown(folder), manifestName())};
    const auto altered = [&](const QString &what) {
        return StoreStatus{
            StoreCode::Failed,
            QStringLiteral("The list of the backup in %1 (%2) has been altered since "
                           "the backup was taken: %3.")
                .arg(shown(folder), manifestName(), what)};
    };
    // The list must be a regular file; a link is refused even when it points at a valid list.
    if (info.isSymLink() || !info.isFile())
        return altered(QStringLiteral("it is not a plain file"));
    QSettings ini(path, QSettings::IniFormat);
    if (ini.status() != QSettings::NoError)
        return altered(QStringLiteral("it cannot be read"));
    // A list without a Format key reads as format 1, the form without digests. A higher format
    // than this code writes is refused rather than read in part.
    const int format = ini.value(QStringLiteral("Backup/Format"), 1).toInt();
    if (format > ManifestFormat)
        return {StoreCode::Failed,
                QStringLiteral("The backup in %1 was taken by a later version of "
                               "the program.")
                    .arg(shown(folder))};
    // Only lists of the current format carry sizes, digests and a checksum; for older ones those
    // checks are skipped and each entry keeps the default size -1.
    manifest->withDigests = format >= ManifestFormat;
    // The taken time is hashed as its stored text, not re-formatted from the parsed date, so the
    // checksum compares the same characters that write hashed.
    const QString takenText = ini.value(QStringLiteral("Backup/Taken")).toString();
    manifest->taken = ini.value(QStringLiteral("Backup/Taken")).toDateTime();
    manifest->from = ini.value(QStringLiteral("Backup/From")).toString();
    manifest->files.clear();
    ini.beginGroup(QStringLiteral("Files"));
    const QStringList names = ini.childKeys();
    ini.endGroup();
    for (const QString &name : names) {
        if (!isBackupFileName(name))
            return altered(QStringLiteral("it names %1, which is no file of a backup").arg(name));
        BackupEntry entry;
        entry.name = name;
        bool ok = false;
        entry.rows = ini.value(QStringLiteral("Files/") + name).toLongLong(&ok);
        // Rows must parse as a whole number no less than zero.
        if (!ok || entry.rows < 0)
            return altered(QStringLiteral("the rows of %1 are not a number").arg(name));
        if (manifest->withDigests) {
            entry.digest.size = ini.value(QStringLiteral("Size/") + name).toLongLong(&ok);
            entry.digest.sha256 = ini.value(QStringLiteral("Sha256/") + name).toString().toLatin1();
            // A SHA-256 in hex is exactly 64 characters; any other length counts as missing.
            if (!ok || entry.digest.size < 0 || entry.digest.sha256.size() != 64)
                return altered(QStringLiteral("the size or checksum of %1 is missing").arg(name));
        }
        manifest->files.append(entry);
    }
    // A Size or Sha256 key with no Files key shows an entry deleted from the Files group alone.
    if (manifest->withDigests) {
        // Every file the list gives a size or checksum to is one of its files.
        for (const char *group : {"Size", "Sha256"}) {
            ini.beginGroup(QString::fromLatin1(group));
            const QStringList keys = ini.childKeys();
            ini.endGroup();
            for (const QString &k : keys)
                if (!names.contains(k))
                    return altered(QStringLiteral("%1 was taken out of its files").arg(k));
        }
        // Recomputed from the entries just read, so an edit to any name, row count, size, digest,
        // taken or from text changes it.
        if (ini.value(QStringLiteral("Backup/Check")).toString().toLatin1() !=
            checksum(takenText, manifest->from, manifest->files))
            return altered(QStringLiteral("its checksum does not match"));
    }
    // An empty Files group is refused even when every other check passes, so an empty list never
    // counts as a backup.
    if (manifest->files.isEmpty())
        return {StoreCode::Failed,
                QStringLiteral("The backup in %1 holds no files.").arg(shown(folder))};
    return {};
}

StoreStatus settleBackupFolder(const QString &target)
{
    const QString staging = stagingFolder(target);
    const QFileInfo info(staging);
    // Nothing is staged, so the folder holds at most its previous backup and needs no change.
    if (!info.exists() && !info.isSymLink())
        return {};
    // A file or link under the staging name cannot hold a backup and is simply removed.
    if (info.isSymLink() || !info.isDir()) {
        QFile::remove(staging);
        return {};
    }
    BackupManifest staged;
    // Missing means the staging folder has no list yet: the new backup stopped before its list was
    // written.
    const StoreStatus read = BackupManifest::read(staging, &staged);
    if (read.code == StoreCode::Missing) {
        // A new backup that never got as far as its list: the previous one is whole.
        removeStaging(staging);
        return {};
    }
    // Any other failure is returned with both the staging folder and the previous backup left
    // untouched.
    if (!read.ok())
        return read;
    // The new backup is whole and verified in the staging folder. From here on the folder
    // names no backup of its own until every new file has taken its place; a stop on the way
    // is finished by the next backup or restore of the folder.
    const QDir dir(target);
    const QString manifest = dir.absoluteFilePath(manifestName());
    // The old list goes first, so read reports the folder as Missing until the new list is in. If
    // a later step fails, the staged list is still there for the next settle.
    if (QFileInfo::exists(manifest) && !QFile::remove(manifest))
        return {StoreCode::Failed,
                QStringLiteral("The previous backup in %1 cannot be replaced.").arg(shown(target))};
    QSet<QString> names;
    for (const BackupEntry &f : staged.files) {
        names.insert(f.name);
        const QString from = QDir(staging).absoluteFilePath(f.name);
        const QString to = dir.absoluteFilePath(f.name);
        // Files an earlier, stopped settle already moved are gone from staging and are skipped, so
        // settling again picks up where it stopped.
        if (QFileInfo::exists(from) && !moveOver(from, to))
            return {StoreCode::Failed,
                    QStringLiteral("%1 cannot be put in place in %2.").arg(f.name, shown(target))};
    }
    // The previous backup's files that the new one does not hold.
    for (const QString &name : dir.entryList(QDir::Files | QDir::Hidden | QDir::System))
        if (!names.contains(name) && (isStoreName(name) || name.endsWith(QLatin1String(".part"))))
            QFile::remove(dir.absoluteFilePath(name));
    // The new list moves in last; only from then on does the target name the new backup.
    if (!moveOver(QDir(staging).absoluteFilePath(manifestName()), manifest))
        return {StoreCode::Failed,
                QStringLiteral("The backup's list of files cannot be put in place in %1.")
                    .arg(shown(target))};
    // The staging folder goes, together with anything still left in it.
    removeStaging(staging);
    return {};
}

} // namespace datacare
