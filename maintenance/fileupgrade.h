#pragma once

// The layout-upgrade component: the program declares each data file with the layout version
// it expects and the other names under which earlier versions stored some fields; a file on disk
// that is older is brought to the declared layout, every record kept, when it is first opened.
// While a file is opened or converted its name stands in the bad-file marker that the user's
// profile keeps for the working folder, so that a start in that folder after a crash there can
// offer to repair it.

#include "filedecl.h"

#include <QString>

class Database;

class FileUpgrade final
{
public:
    /// Works on the files of \p database. The marker is kept in the INI file \p profilePath (empty:
    /// the user's own profile of this program).
    explicit FileUpgrade(Database &database, QString profilePath = {});
    ~FileUpgrade();

    void passHandleForUpgrading() {}
    /// "BadFile" 1: keep the bad-file marker while files open; "SPCreate": accepted.
    void setOption(const QString &option, int value);
    void addDriver(const QString &shortName) { m_driver = shortName; }
    void ignoreDriver(const QString &, int) {}
    /// \p formerName is a name under which field or memo \p label may stand in an older file.
    void alternateFieldName(const QString &label, const QString &formerName);
    /// Declares file \p id with \p prefix and the layout \p version it is expected to have.
    void usingFileEx(const QString &prefix, FileId id, int version);
    /// The section of the profile that holds the bad-file marker.
    QString appName() const { return QStringLiteral("Ostrevan"); }
    /// (1, 0) asks for the full-upgrade pass; (0, 1) and (0, 0) ask whether it is under way, and
    /// (0, 0) ends it.
    int doFullUpgrade(int start, int keepGoing);
    /// The file's name in the working folder's bad-file marker (empty: none).
    QString badFile() const;
    /// The profile entry that holds the working folder's bad-file marker.
    QString markerKey() const;
    void clearBadFile();

    /// How many files were declared, in order (for the start-up's once-only guard).
    int declaredFiles() const { return m_declared; }
    /// The alternate names passed, in order, each "label=former".
    const QStringList &alternates() const { return m_alternates; }
    const QList<FileId> &declarationOrder() const { return m_order; }

    /// The example file of \p id for the repair program, named like its storage file with the
    /// extension ".tpe"; returns "1" when it cannot be made, "2" when \p id is no keyed store,
    /// "3" with \p error when writing failed, and "0" when it was written.
    QString makeTPE(FileId id, QString *error = nullptr);

private:
    void mark(const QString &fileName);

    Database &m_database;
    QString m_profilePath;
    QString m_driver;
    bool m_markBadFiles = false;
    bool m_fullUpgrade = false;
    int m_declared = 0;
    QStringList m_alternates;
    QList<FileId> m_order;
};

/// Makes the program's declarations to \p upgrade, in their fixed order; \p markBadFiles
/// keeps the bad-file marker while files open.
void declareDataFiles(FileUpgrade &upgrade, bool markBadFiles = true);
