#pragma once

#include "inidocument.h"

#include <QMutex>

#include <array>
#include <functional>

/// The program's settings file ("Ostrevan.INI" of the working folder), shared by every window
/// of every thread and by other workstations using the same folder.
///
/// Every call takes the object's own lock. Every change is a read-modify-write of the whole
/// file under a lock file next to it ("<file>.lock", taken over when older than 10 seconds or
/// left by a process that has ended) and is written to a temporary file that then replaces
/// the settings file, so that two stations writing at once lose none of each other's keys and
/// a reader never sees half a file. A missing file reads as empty and is created by the
/// first change.
class SettingsFile final
{
public:
    /// One entry of the index section "__Dont_Touch_Me__": three texts of up to 100 characters.
    using IndexEntry = std::array<QString, 3>;

    /// Whether the file carries the index section written at close().
    enum class Index : quint8 { Kept, None };

    /// Binds to \p filePath (relative to the working folder at construction) and reads the
    /// index section, unless \p index is None (a file of other settings, without one).
    explicit SettingsFile(const QString &filePath = QStringLiteral("Ostrevan.INI"),
                          Index index = Index::Kept);
    /// Writes the index section back unless close() already did.
    ~SettingsFile();
    SettingsFile(const SettingsFile &) = delete;
    SettingsFile &operator=(const SettingsFile &) = delete;

    /// The absolute path of the settings file.
    QString filePath() const { return m_path; }

    /// The value of \p key in \p section; empty, with \p present set to false, when missing.
    QString value(const QString &section, const QString &key, bool *present = nullptr) const;
    /// Writes \p key of \p section; returns false when the file could not be locked or written.
    bool setValue(const QString &section, const QString &key, const QString &value);
    /// Removes \p key from \p section; returns false when the file could not be locked or
    /// written (a key that is already missing is no failure).
    bool remove(const QString &section, const QString &key);

    /// The whole file as it is now, read once (for reading several keys together).
    IniDocument snapshot() const;
    /// Applies \p change to the file as it is now and writes the result, as one step that no
    /// other station's change can interleave; returns false when the file could not be locked
    /// or written, in which case nothing was written.
    bool edit(const std::function<void(IniDocument &)> &change);

    /// The index entries read at construction, with any changes made since.
    QList<IndexEntry> indexEntries() const;
    /// Replaces the index entries written back at close().
    void setIndexEntries(const QList<IndexEntry> &entries);

    /// Writes the index section ("Sectors" = n and "Sectors_1".."Sectors_n"); later calls do
    /// nothing. Returns false when the file could not be locked or written.
    bool close();

private:
    IniDocument readUnlocked() const;
    bool writeUnlocked(const IniDocument &doc);
    bool takeFileLock(class QLockFile &lock) const;
    void readIndex(const IniDocument &doc);

    QString m_path;
    mutable QMutex m_mutex;
    QList<IndexEntry> m_index;
    bool m_closed = false;
    Index m_indexKept = Index::Kept;
};
