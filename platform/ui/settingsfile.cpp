#include "settingsfile.h"

#include <QDeadlineTimer>
#include <QDir>
#include <QFile>
#include <QLockFile>
#include <QRandomGenerator>
#include <QSaveFile>
#include <QThread>

#include <chrono>

using namespace std::chrono_literals;

namespace {

const QString indexSection = QStringLiteral("__Dont_Touch_Me__");
const QString indexCount = QStringLiteral("Sectors");
constexpr qsizetype indexTextLength = 100;

QString indexKey(qsizetype n)
{
    return QStringLiteral("Sectors_%1").arg(n);
}

// How long a station waits for another one to finish its change before giving up.
constexpr auto lockWait = 15s;
// A lock file older than this was left by a station that stopped while holding it.
constexpr auto staleLockAge = 10s;

} // namespace

SettingsFile::SettingsFile(const QString &filePath, Index index)
    : m_path(QDir::current().absoluteFilePath(filePath))
    , m_indexKept(index)
{
    if (m_indexKept == Index::Kept)
        readIndex(snapshot());
}

SettingsFile::~SettingsFile()
{
    close();
}

bool SettingsFile::takeFileLock(QLockFile &lock) const
{
    lock.setStaleLockTime(staleLockAge);
    // QLockFile's own waiting doubles its pause up to seconds, which starves a station behind
    // a busy one; short random pauses keep turns fair. tryLock(0) still takes over stale locks.
    QDeadlineTimer deadline(lockWait);
    while (!lock.tryLock(0ms)) {
        if (lock.error() != QLockFile::LockFailedError || deadline.hasExpired())
            return false;
        QThread::msleep(1 + QRandomGenerator::global()->bounded(8));
    }
    return true;
}

IniDocument SettingsFile::readUnlocked() const
{
    QFile f(m_path);
    if (!f.open(QIODevice::ReadOnly))
        return IniDocument();
    return IniDocument::parse(QString::fromUtf8(f.readAll()));
}

bool SettingsFile::writeUnlocked(const IniDocument &doc)
{
    QSaveFile f(m_path);
    if (!f.open(QIODevice::WriteOnly))
        return false;
    f.write(doc.toString().toUtf8());
    return f.commit();
}

IniDocument SettingsFile::snapshot() const
{
    QMutexLocker guard(&m_mutex);
    QLockFile lock(m_path + QStringLiteral(".lock"));
    // A file is only ever replaced whole, so reading goes ahead even if the lock cannot be had;
    // holding it keeps a replace on systems that refuse to replace a file being read.
    takeFileLock(lock);
    return readUnlocked();
}

bool SettingsFile::edit(const std::function<void(IniDocument &)> &change)
{
    QMutexLocker guard(&m_mutex);
    QLockFile lock(m_path + QStringLiteral(".lock"));
    if (!takeFileLock(lock)) {
        qWarning("Settings file %ls is locked by another station; change not written",
                 qUtf16Printable(m_path));
        return false;
    }
    IniDocument doc = readUnlocked();
    change(doc);
    if (!writeUnlocked(doc)) {
        qWarning("Settings file %ls could not be written", qUtf16Printable(m_path));
        return false;
    }
    return true;
}

QString SettingsFile::value(const QString &section, const QString &key, bool *present) const
{
    return snapshot().value(section, key, present);
}

bool SettingsFile::setValue(const QString &section, const QString &key, const QString &value)
{
    return edit([&](IniDocument &doc) { doc.setValue(section, key, value); });
}

bool SettingsFile::remove(const QString &section, const QString &key)
{
    return edit([&](IniDocument &doc) { doc.remove(section, key); });
}

void SettingsFile::readIndex(const IniDocument &doc)
{
    // A damaged count cannot name more entries than the section holds.
    const qsizetype n =
        qMin<qsizetype>(doc.value(indexSection, indexCount).toInt(), doc.keys(indexSection).size());
    for (qsizetype i = 1; i <= n; ++i) {
        const QString text = doc.value(indexSection, indexKey(i));
        // The third text takes everything after the second comma, so no text is lost.
        IndexEntry e;
        const qsizetype c1 = text.indexOf(u',');
        const qsizetype c2 = c1 < 0 ? -1 : text.indexOf(u',', c1 + 1);
        e[0] = c1 < 0 ? text : text.first(c1);
        e[1] = c1 < 0 ? QString() : text.mid(c1 + 1, c2 < 0 ? -1 : c2 - c1 - 1);
        e[2] = c2 < 0 ? QString() : text.sliced(c2 + 1);
        m_index.append(e);
    }
}

QList<SettingsFile::IndexEntry> SettingsFile::indexEntries() const
{
    QMutexLocker guard(&m_mutex);
    return m_index;
}

void SettingsFile::setIndexEntries(const QList<IndexEntry> &entries)
{
    QMutexLocker guard(&m_mutex);
    m_index = entries;
}

bool SettingsFile::close()
{
    QList<IndexEntry> index;
    {
        QMutexLocker guard(&m_mutex);
        if (m_closed)
            return true;
        m_closed = true;
        if (m_indexKept == Index::None)
            return true;
        index = m_index;
    }
    return edit([&index](IniDocument &doc) {
        doc.setValue(indexSection, indexCount, QString::number(index.size()));
        for (qsizetype i = 0; i < index.size(); ++i) {
            QStringList texts;
            for (const QString &t : index[i])
                texts.append(t.left(indexTextLength));
            doc.setValue(indexSection, indexKey(i + 1), texts.join(u','));
        }
        // Entries beyond the new count belong to an index that has shrunk.
        for (const QString &key : doc.keys(indexSection)) {
            if (!key.startsWith(QStringLiteral("Sectors_"), Qt::CaseInsensitive))
                continue;
            bool ok = false;
            const qsizetype n = key.sliced(8).toLongLong(&ok);
            if (ok && (n < 1 || n > index.size()))
                doc.remove(indexSection, key);
        }
    });
}
