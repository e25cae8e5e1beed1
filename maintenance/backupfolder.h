#pragma once

// A backup folder as a backup writes it and a restore reads it: the list of what it holds (its
// manifest, with the size and SHA-256 of every file), and the staging folder inside it in which
// a new backup is made beside the previous one until it is verified.

#include "storage.h"

#include <QByteArray>
#include <QDateTime>
#include <QList>
#include <QString>

namespace datacare {

/// The size of a file and the SHA-256 of its bytes.
struct FileDigest
{
    qint64 size = -1;
    QByteArray sha256; ///< lower-case hex
    bool operator==(const FileDigest &) const = default;
};

/// Reads \p path through and gives its digest; false with the reason in \p error when it
/// cannot be read.
bool digestOf(const QString &path, FileDigest *digest, QString *error);
/// Copies the bytes of \p from into a new file \p to, giving the digest of what was read;
/// false with the reason in \p error (and no \p to left) when it cannot.
bool copyWithDigest(const QString &from, const QString &to, FileDigest *digest, QString *error);

/// Gives \p from the name \p to in one step, replacing a file of that name; false when it
/// cannot.
bool moveOver(const QString &from, const QString &to);
/// "1 record", "12 records".
QString recordsText(qint64 records);

/// One file of a backup.
struct BackupEntry
{
    QString name;
    qint64 rows = 0;   ///< rows of every table of the store, as the copy was taken
    FileDigest digest; ///< size -1 in a backup written by an earlier version
};

/// The list of what a backup holds.
struct BackupManifest
{
    QDateTime taken;
    QString from;
    QList<BackupEntry> files;
    bool withDigests = true; ///< false for a backup written by an earlier version (rows only)

    /// Writes the list into \p folder, under a temporary name that takes the list's name once
    /// complete; Failed naming the folder otherwise.
    StoreStatus write(const QString &folder) const;
    /// Reads the list of \p folder: Missing when there is none; Failed, naming what is wrong,
    /// when it has been altered since it was written or names a file outside the folder.
    static StoreStatus read(const QString &folder, BackupManifest *manifest);
};

/// The name of the list a finished backup holds ("Ostrevan-backup.ini").
QString manifestName();
/// The side file inside a backup folder that a backup into it, or a restore from it, holds, so
/// that neither settles the staging folder of a backup under way.
QString backupLockName();
/// The staging folder inside \p target in which a new backup is written.
QString stagingFolder(const QString &target);
/// Puts a finished new backup of \p target's staging folder in place of the previous one when
/// that was stopped halfway (and is what a backup does once the new one is verified), or drops
/// a new backup that was never finished, leaving the previous one as it was.
StoreStatus settleBackupFolder(const QString &target);

} // namespace datacare
