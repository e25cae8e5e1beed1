/*
 * Keeps the working folder's bad-file marker in an INI profile while storage reports files
 * opening, and hands each declared file's layout version and each field's former names to the
 * database's declared codecs. Setting "BadFile" on installs an open observer that writes the
 * marker through mark(); setting it off, or destroying the object after it was on, removes that
 * observer. The other options and drivers are only stored or ignored. makeTPE() writes an empty
 * store in a file's declared layout for the repair program.
 */
#include "fileupgrade.h"

#include "database.h"
#include "registry.h"

#include <QDir>
#include <QSettings>
#include <QUrl>

#include <memory>

FileUpgrade::FileUpgrade(Database &database, QString profilePath)
    : m_database(database)
    , m_profilePath(std::move(profilePath))
{
}

FileUpgrade::~FileUpgrade()
{
    // The observer's lambda captures this, so it must be removed before the object goes; it is
    // installed only while m_markBadFiles is set.
    if (m_markBadFiles)
        m_database.storage().setOpenObserver({});
}

namespace {

std::unique_ptr<QSettings> profile(const QString &path)
{
    // A given path is an INI file of its own; an empty one falls back to the user-scope INI
    // profile.
    if (!path.isEmpty())
        return std::make_unique<QSettings>(path, QSettings::IniFormat);
    return std::make_unique<QSettings>(QSettings::IniFormat, QSettings::UserScope,
                                       QStringLiteral("Ostrevan"), QStringLiteral("Profile"));
}

} // namespace

void FileUpgrade::setOption(const QString &option, int value)
{
    if (option.compare(QLatin1String("BadFile"), Qt::CaseInsensitive) != 0)
        return;
    m_markBadFiles = value != 0;
    if (!m_markBadFiles) {
        m_database.storage().setOpenObserver({});
        return;
    }
    // When a file begins to open, its name is written; when the open ends, an empty name clears
    // the marker, so only a crash mid-open leaves a name behind.
    m_database.storage().setOpenObserver(
        [this](const QString &fileName, bool begins) { mark(begins ? fileName : QString()); });
}

void FileUpgrade::mark(const QString &fileName)
{
    auto settings = profile(m_profilePath);
    settings->setValue(markerKey(), fileName);
    // On disk before the open goes on: the marker is read after the process has died.
    settings->sync();
}

QString FileUpgrade::badFile() const
{
    return profile(m_profilePath)->value(markerKey()).toString().trimmed();
}

QString FileUpgrade::markerKey() const
{
    // One marker per working folder: a crash in one shop's folder asks nothing in another's.
    return appName() + QStringLiteral("/BadFile_") +
           QString::fromLatin1(QUrl::toPercentEncoding(m_database.folder()));
}

void FileUpgrade::clearBadFile()
{
    mark(QString());
}

void FileUpgrade::alternateFieldName(const QString &label, const QString &formerName)
{
    m_alternates.append(label + u'=' + formerName);
    // The label's prefix names its file (an alias's own prefix names the alias).
    const QString prefix = label.section(u':', 0, 0);
    const Registry &r = Registry::instance();
    // Every registered file whose prefix matches, case-insensitively, gets the former name on its
    // declared codec.
    for (int i = 0; i < FileCount; ++i)
        if (r.file(FileId(i)).prefix.compare(prefix, Qt::CaseInsensitive) == 0)
            m_database.declaredCodec(FileId(i)).addFormerName(label, formerName);
}

void FileUpgrade::usingFileEx(const QString &, FileId id, int version)
{
    ++m_declared;
    m_order.append(id);
    m_database.declaredCodec(id).setVersion(version);
}

int FileUpgrade::doFullUpgrade(int start, int keepGoing)
{
    // (1, x) switches the pass on and answers 1; (0, 1) answers whether it is on; (0, 0) answers
    // the same and then switches it off.
    if (start) {
        m_fullUpgrade = true;
        return 1;
    }
    const int answer = m_fullUpgrade ? 1 : 0;
    if (!keepGoing)
        m_fullUpgrade = false;
    return answer;
}

QString FileUpgrade::makeTPE(FileId id, QString *error)
{
    const FileDecl &decl = Registry::instance().file(id);
    // Non-keyed files get "2" and nothing is written.
    if (decl.kind != StoreKind::Keyed)
        return QStringLiteral("2");
    const QString name = decl.storageFileName();
    const int dot = name.lastIndexOf(u'.');
    // Only the last extension is replaced: "a.b.c" gives "a.b.tpe", and a name without a dot just
    // gets ".tpe" appended.
    const QString example = (dot < 0 ? name : name.left(dot)) + QStringLiteral(".tpe");
    const QString path = m_database.storage().pathOf(example);
    const StoreStatus s = storefile::writeEmpty(path, m_database.codec(id).layout());
    if (!s.ok()) {
        if (error)
            *error = s.text;
        return QStringLiteral("3");
    }
    return QStringLiteral("0");
}
