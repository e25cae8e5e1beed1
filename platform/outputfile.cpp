/*
 * Writes a user-named output through a temporary file beside its target. begin() follows a link,
 * checks that the target is missing or already a file of the same kind, and makes the temporary
 * file; the caller writes to it; commit() forces it to disk, checks the target again and renames
 * it over the target. The kind check reads a PDF's leading bytes, or looks in a zip's central
 * directory for a workbook's two parts. On a failure, and when the object is destroyed before
 * commit(), the temporary file is removed.
 */
#include "outputfile.h"

#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryFile>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace {

QString shown(const QString &path)
{
    return QDir::toNativeSeparators(path);
}

QString kindName(OutputFile::Kind kind)
{
    switch (kind) {
    case OutputFile::Kind::Pdf:
        return QStringLiteral("a PDF file");
    case OutputFile::Kind::Workbook:
        return QStringLiteral("a spreadsheet workbook");
    }
    return {};
}

// Reads four bytes at \p at, least significant first: bytes 01 02 03 04 give 0x04030201. The
// caller must keep at + 3 within \p b.
quint32 le32(const QByteArray &b, qsizetype at)
{
    quint32 v = 0;
    for (int i = 3; i >= 0; --i)
        v = (v << 8) | quint8(b.at(at + i));
    return v;
}

// The low word comes first, as zip stores its 64-bit fields.
quint64 le64(const QByteArray &b, qsizetype at)
{
    return quint64(le32(b, at)) | (quint64(le32(b, at + 4)) << 32);
}

quint16 le16(const QByteArray &b, qsizetype at)
{
    return quint16(quint8(b.at(at)) | (quint8(b.at(at + 1)) << 8));
}

// The names a zip file's central directory lists; empty when \p file is not a zip file.
QList<QByteArray> zipEntries(QFile &file)
{
    constexpr qint64 EndRecord = 22; // without its comment
    constexpr qint64 LongestComment = 65535;
    constexpr qint64 LargestDirectory = 1 << 20; // a workbook lists a few dozen parts
    const qint64 size = file.size();
    if (size < EndRecord)
        return {};
    // The end record sits in the last 22 bytes plus a comment of up to 65535 bytes, so a 1000-byte
    // file is read from offset 0 and a larger one from its size minus 65557.
    const qint64 tailStart = std::max<qint64>(0, size - EndRecord - LongestComment);
    if (!file.seek(tailStart))
        return {};
    const QByteArray tail = file.read(size - tailStart);
    // The last signature found wins, and a record cut short by the end of the file is refused.
    const qsizetype end = tail.lastIndexOf(QByteArrayView("PK\x05\x06", 4));
    if (end < 0 || end + EndRecord > tail.size())
        return {};
    quint64 entries = le16(tail, end + 10);
    quint64 directorySize = le32(tail, end + 12);
    quint64 directoryStart = le32(tail, end + 16);
    // These all-ones values mean the real count and offset are held in the 64-bit record.
    if (directoryStart == 0xFFFFFFFFu || entries == 0xFFFF) {
        // The 64-bit extension: its locator sits just before the end record.
        if (end < 20 || tail.mid(end - 20, 4) != QByteArrayView("PK\x06\x07", 4))
            return {};
        const quint64 recordAt = le64(tail, end - 20 + 8);
        if (!file.seek(qint64(recordAt)))
            return {};
        const QByteArray record = file.read(56);
        if (record.size() < 56 || !record.startsWith(QByteArrayView("PK\x06\x06", 4)))
            return {};
        entries = le64(record, 32);
        directorySize = le64(record, 40);
        directoryStart = le64(record, 48);
    }
    // A directory larger than 1 MiB, or one starting past the end of the file, is taken as not a
    // workbook and is not read.
    if (directorySize > quint64(LargestDirectory) || directoryStart >= quint64(size) ||
        !file.seek(qint64(directoryStart)))
        return {};
    const QByteArray directory = file.read(qint64(directorySize));
    QList<QByteArray> names;
    qsizetype at = 0;
    // Each directory entry is 46 fixed bytes followed by its name, extra field and comment, whose
    // lengths the fixed part gives; a bad signature or a name running past the directory gives an
    // empty list.
    for (quint64 i = 0; i < entries; ++i) {
        if (at + 46 > directory.size() || !directory.mid(at, 4).startsWith("PK\x01\x02"))
            return {};
        const qsizetype nameLength = le16(directory, at + 28);
        const qsizetype extra = le16(directory, at + 30);
        const qsizetype comment = le16(directory, at + 32);
        if (at + 46 + nameLength > directory.size())
            return {};
        names.append(directory.mid(at + 46, nameLength));
        at += 46 + nameLength + extra + comment;
    }
    return names;
}

} // namespace

OutputFile::OutputFile(const QString &path, Kind kind)
    : m_path(path)
    , m_target(path)
    , m_kind(kind)
{
}

OutputFile::~OutputFile()
{
    removeTemporary();
}

bool OutputFile::holds(const QString &path, Kind kind)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    switch (kind) {
    case Kind::Pdf:
        return file.read(5) == "%PDF-";
    case Kind::Workbook: {
        // A workbook must both start as a zip file and list both parts in its directory.
        if (file.read(4) != QByteArrayView("PK\x03\x04", 4))
            return false;
        const QList<QByteArray> names = zipEntries(file);
        return names.contains("[Content_Types].xml") && names.contains("xl/workbook.xml");
    }
    }
    return false;
}

bool OutputFile::checkTarget(QString *error) const
{
    const QFileInfo target(m_target);
    if (!target.dir().exists()) {
        *error = QStringLiteral("the folder %1 of %2 does not exist")
                     .arg(shown(target.absolutePath()), shown(m_path));
        return false;
    }
    // A target that does not exist yet passes; \p error is written only when false is returned.
    if (!target.exists())
        return true;
    if (!target.isFile()) {
        *error = QStringLiteral("%1 is not a plain file and is left as it is").arg(shown(m_path));
        return false;
    }
    if (!holds(m_target, m_kind)) {
        *error = QStringLiteral("%1 is not %2 and is left as it is; name a new file or %2")
                     .arg(shown(m_path), kindName(m_kind));
        return false;
    }
    return true;
}

bool OutputFile::begin(QString *error)
{
    removeTemporary();
    m_target = m_path;
    const QFileInfo given(m_path);
    if (given.isSymLink()) {
        // Replacing the file a link points at keeps the link; a link to nothing is refused
        // rather than guessed at.
        m_target = given.canonicalFilePath();
        if (m_target.isEmpty()) {
            *error =
                QStringLiteral("%1 is a link to a file that does not exist").arg(shown(m_path));
            return false;
        }
    }
    if (!checkTarget(error))
        return false;
    const QFileInfo target(m_target);
    // The temporary file is hidden in the target's own folder, so the final rename stays on one
    // file system and replaces the target in one step.
    QTemporaryFile temporary(
        target.absoluteDir().filePath(QStringLiteral(".%1.XXXXXX").arg(target.fileName())));
    // The file must outlive this local object; removing it is left to removeTemporary().
    temporary.setAutoRemove(false);
    if (!temporary.open() || !temporary.setPermissions(wholefile::SharedPermissions)) {
        *error = QStringLiteral("the file %1 could not be written: %2")
                     .arg(shown(m_path), temporary.errorString());
        temporary.remove();
        return false;
    }
    m_temporary = temporary.fileName();
    return true;
}

bool OutputFile::commit(QString *error)
{
    Q_ASSERT(!m_temporary.isEmpty());
    const auto failed = [&](const QString &reason) {
        *error = QStringLiteral("the file %1 could not be written: %2").arg(shown(m_path), reason);
        removeTemporary();
        return false;
    };
    // A write the system kept back (a full disk, a file server gone) shows here, before the
    // old file is given up.
    const QByteArray native = QFile::encodeName(m_temporary);
    // fsync needs an open descriptor, so the written file is opened again read-only by its encoded
    // name.
    const int fd = ::open(native.constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0 || ::fsync(fd) != 0) {
        const QString reason = QString::fromLocal8Bit(std::strerror(errno));
        if (fd >= 0)
            ::close(fd);
        return failed(reason);
    }
    ::close(fd);
    // Another program may have put a file of its own there meanwhile.
    if (!checkTarget(error)) {
        removeTemporary();
        return false;
    }
    if (std::rename(native.constData(), QFile::encodeName(m_target).constData()) != 0)
        return failed(QString::fromLocal8Bit(std::strerror(errno)));
    // Cleared so that the destructor does not delete the file now standing under the target's
    // name.
    m_temporary.clear();
    return true;
}

void OutputFile::removeTemporary()
{
    if (!m_temporary.isEmpty())
        QFile::remove(m_temporary);
    m_temporary.clear();
}
