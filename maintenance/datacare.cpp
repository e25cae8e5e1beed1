#include "datacare.h"

#include "database.h"
#include "registry.h"
#include "securitystore.h"
#include "sidelock.h"
#include "sqlitestore.h"

#include <QCoreApplication>
#include <QDir>
#include <QStandardPaths>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QSettings>

#include <cstdio>

namespace datacare {

namespace {

const Registry &registry()
{
    return Registry::instance();
}

QString storageName(FileId id)
{
    return registry().file(id).storageFileName();
}

// A stored value as a set member: numbers by their digits, text as stored (folded when the key
// compares without regard to case).
QByteArray valueKey(const RowReader &row, int column, ColumnType type, bool noCase)
{
    switch (type) {
    case ColumnType::Integer:
        return QByteArray::number(row.integer(column));
    case ColumnType::Real:
        return QByteArray::number(row.real(column), 'g', 17);
    default: {
        QByteArray t = row.text(column).toByteArray().trimmed();
        return noCase ? t.toLower() : t;
    }
    }
}

bool isEmptyLink(const QByteArray &v)
{
    return v.isEmpty() || v == "0";
}

// Files in an order in which every file comes before the files it is a child of.
QList<FileId> childrenFirst()
{
    QList<FileId> left = keyedFiles();
    QList<FileId> order;
    while (!left.isEmpty()) {
        bool moved = false;
        for (int i = 0; i < left.size(); ++i) {
            const FileId f = left[i];
            bool ready = true;
            for (const RelationDecl &r : registry().relations())
                if (registry().storageFile(r.parent).id == f && r.child != r.parent &&
                    left.contains(registry().storageFile(r.child).id))
                    ready = false;
            if (ready) {
                order.append(f);
                left.removeAt(i);
                moved = true;
                break;
            }
        }
        if (!moved) { // a cycle: the rest in registry order
            order += left;
            break;
        }
    }
    return order;
}

QString lastBackupFile(const QString &folder)
{
    return QDir(folder).absoluteFilePath(QStringLiteral("Ostrevan-lastbackup.ini"));
}

QString journalName()
{
    return QStringLiteral("Ostrevan.restore");
}

bool renameOver(const QString &from, const QString &to)
{
    return std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0;
}

} // namespace

QList<FileId> keyedFiles()
{
    QList<FileId> files;
    for (int i = 0; i < FileCount; ++i) {
        const FileDecl &d = registry().file(FileId(i));
        if (d.kind == StoreKind::Keyed && !d.isAlias)
            files.append(d.id);
    }
    return files;
}

bool keyedFile(const QString &label, FileId *id)
{
    const FileDecl *d = registry().byLabel(label);
    if (!d || d->kind != StoreKind::Keyed)
        return false;
    *id = registry().storageFile(d->id).id;
    return true;
}

bool check(Database &database, const QList<FileId> &files, QStringList *problems)
{
    const QList<FileId> chosen = files.isEmpty() ? keyedFiles() : files;
    StorageFolder &storage = database.storage();
    const int before = int(problems->size());
    QSet<FileId> readable;
    for (const FileId id : chosen) {
        const FileDecl &decl = registry().file(id);
        const QString name = decl.storageFileName();
        if (!storage.exists(name))
            continue;
        QStringList found;
        const StoreStatus s = storefile::check(storage.pathOf(name), &found);
        if (!s.ok()) {
            problems->append(QStringLiteral("%1 (%2): %3").arg(decl.label, name, s.text));
            continue;
        }
        for (const QString &f : found)
            problems->append(QStringLiteral("%1 (%2): %3").arg(decl.label, name, f));
        StoreTable *table = nullptr;
        const StoreStatus opened = storage.open(name, database.codec(id).layout(), false, &table);
        if (!opened.ok() && opened.code != StoreCode::ReadOnly) {
            problems->append(QStringLiteral("%1 (%2): %3").arg(decl.label, name, opened.text));
            continue;
        }
        storage.close(name);
        if (found.isEmpty())
            readable.insert(id);
    }

    // Records whose parent is missing, for every relation with a checked child.
    for (const RelationDecl &r : registry().relations()) {
        const FileId parent = registry().storageFile(r.parent).id;
        const FileId child = registry().storageFile(r.child).id;
        if (!chosen.contains(child) || !readable.contains(child) ||
            !storage.exists(storageName(parent)) || parent == child)
            continue;
        const RecordCodec &pc = database.codec(parent);
        const RecordCodec &cc = database.codec(child);
        const int pcol = pc.column(r.parentField);
        const int ccol = cc.column(r.childField);
        if (pcol < 0 || ccol < 0)
            continue;
        const KeyDecl &key = registry().file(r.child).keys.value(r.childKey);
        const bool noCase = key.noCase();
        QSet<QByteArray> parents;
        StoreTable *pt = nullptr;
        const QString pname = storageName(parent);
        const StoreStatus po = storage.open(pname, pc.layout(), false, &pt);
        if (!po.ok() && po.code != StoreCode::ReadOnly)
            continue;
        const ColumnType ptype = pc.layout().columns[pcol].type;
        pt->scan(-1, {}, false, 0, true, true, 0, [&](const RowReader &row, qint64, qint64) {
            parents.insert(valueKey(row, pcol, ptype, noCase));
            return true;
        });
        storage.close(pname);
        StoreTable *ct = nullptr;
        const QString cname = storageName(child);
        const StoreStatus co = storage.open(cname, cc.layout(), false, &ct);
        if (!co.ok() && co.code != StoreCode::ReadOnly)
            continue;
        const ColumnType ctype = cc.layout().columns[ccol].type;
        const FileDecl &cdecl = registry().file(child);
        const FileDecl &pdecl = registry().file(parent);
        ct->scan(-1, {}, false, 0, true, true, 0, [&](const RowReader &row, qint64 rowId, qint64) {
            const QByteArray v = valueKey(row, ccol, ctype, noCase);
            if (!isEmptyLink(v) && !parents.contains(v))
                problems->append(QStringLiteral("%1 (%2): record %3 has %4 %5, but %6 holds no "
                                                "record with %7 %5")
                                     .arg(cdecl.label, cname)
                                     .arg(rowId)
                                     .arg(cdecl.fieldName(r.childField), QString::fromUtf8(v),
                                          pdecl.label, pdecl.fieldName(r.parentField)));
            return true;
        });
        storage.close(cname);
    }
    return problems->size() == before;
}

StoreStatus build(Database &database, FileId id, const StoreProgress &progress)
{
    StorageFolder &storage = database.storage();
    const QString name = storageName(id);
    StoreTable *table = nullptr;
    StoreStatus s = storage.openExclusive(name, database.codec(id).layout(), false, &table);
    if (s.code == StoreCode::KeysDamaged) {
        // The keys are what is being rebuilt: the file is opened without them.
        if (s = storage.rebuildKeys(name, database.codec(id).layout()); !s.ok())
            return s;
        s = storage.openExclusive(name, database.codec(id).layout(), false, &table);
    }
    if (!s.ok())
        return s;
    const int keys = int(database.codec(id).layout().indexes.size());
    for (int k = 0; k < keys && s.ok(); ++k)
        s = storage.rebuildKey(name, k, [&](int) { return !progress || progress(k * 100 / std::max(keys, 1)); });
    storage.close(name);
    return s;
}

StoreStatus pack(Database &database, FileId id)
{
    StorageFolder &storage = database.storage();
    const QString name = storageName(id);
    StoreTable *table = nullptr;
    StoreStatus s = storage.openExclusive(name, database.codec(id).layout(), false, &table);
    if (!s.ok())
        return s;
    s = storage.pack(name);
    storage.close(name);
    return s;
}

StoreStatus freshen(Database &database, FileId id)
{
    StorageFolder &storage = database.storage();
    const QString name = storageName(id);
    StoreTable *table = nullptr;
    StoreStatus s = storage.openExclusive(name, database.codec(id).layout(), false, &table);
    if (!s.ok())
        return s;
    s = storage.freshen(name);
    storage.close(name);
    return s;
}

QString manifestName()
{
    return QStringLiteral("Ostrevan-backup.ini");
}

BackupRun::BackupRun(Database &database, QString target)
    : m_database(database), m_target(QDir(target).absolutePath())
{
}

StoreStatus BackupRun::start()
{
    QDir dir(m_target);
    if (!dir.exists() && !QDir().mkpath(m_target))
        return {StoreCode::Failed, QStringLiteral("The folder %1 cannot be made.").arg(m_target)};
    if (QFileInfo(m_target).canonicalFilePath() == QFileInfo(m_database.folder()).canonicalFilePath())
        return {StoreCode::Failed, QStringLiteral("A backup cannot go into the working folder itself.")};
    StorageFolder &storage = m_database.storage();
    QStringList names;
    for (const FileId id : childrenFirst())
        names.append(storageName(id));
    names.append(SecurityStore::fileName());
    m_files.clear();
    for (const QString &name : names)
        if (storage.exists(name))
            m_files.append(name);
    QFile::remove(dir.absoluteFilePath(manifestName())); // a half-made backup names nothing
    return {};
}

StoreStatus BackupRun::copy(int file, const StoreProgress &progress)
{
    const QString &name = m_files.at(file);
    qint64 rows = 0;
    const StoreStatus s = storefile::backup(m_database.storage().pathOf(name),
                                            QDir(m_target).absoluteFilePath(name), &rows, progress);
    if (!s.ok())
        return {s.code, QStringLiteral("%1: %2").arg(name, s.text)};
    m_copied.append({name, rows});
    m_report.append(QStringLiteral("%1: %2 rows copied and verified").arg(name).arg(rows));
    return {};
}

StoreStatus BackupRun::finish()
{
    const QString manifestPath = QDir(m_target).absoluteFilePath(manifestName());
    {
        QSettings manifest(manifestPath + QStringLiteral(".part"), QSettings::IniFormat);
        manifest.clear();
        manifest.setValue(QStringLiteral("Backup/Taken"), QDateTime::currentDateTimeUtc());
        manifest.setValue(QStringLiteral("Backup/From"), m_database.folder());
        for (const auto &[name, rows] : m_copied)
            manifest.setValue(QStringLiteral("Files/") + name, rows);
        manifest.sync();
        if (manifest.status() != QSettings::NoError)
            return {StoreCode::Failed, QStringLiteral("The backup's list of files cannot be written.")};
    }
    if (!renameOver(manifestPath + QStringLiteral(".part"), manifestPath))
        return {StoreCode::Failed, QStringLiteral("The backup's list of files cannot be written.")};
    QSettings last(lastBackupFile(m_database.folder()), QSettings::IniFormat);
    last.setValue(QStringLiteral("LastBackup/Folder"), m_target);
    last.setValue(QStringLiteral("LastBackup/Taken"), QDateTime::currentDateTimeUtc());
    return {};
}

StoreStatus backup(Database &database, const QString &target, const BackupProgress &progress,
                   QStringList *report)
{
    BackupRun run(database, target);
    StoreStatus s = run.start();
    for (int i = 0; s.ok() && i < run.files().size(); ++i)
        s = run.copy(i, [&](int percent) { return !progress || progress(run.files()[i], percent); });
    if (s.ok())
        s = run.finish();
    if (report)
        *report += run.report();
    return s;
}

LastBackup lastBackup(const QString &folder)
{
    QSettings last(lastBackupFile(folder), QSettings::IniFormat);
    return {last.value(QStringLiteral("LastBackup/Folder")).toString(),
            last.value(QStringLiteral("LastBackup/Taken")).toDateTime()};
}

namespace {

// Reads a backup's list of files and checks each file: whole and with the rows it was taken
// with.
StoreStatus verifiedBackup(const QString &source, QList<std::pair<QString, qint64>> *files)
{
    const QString manifestPath = QDir(source).absoluteFilePath(manifestName());
    if (!QFileInfo::exists(manifestPath))
        return {StoreCode::Missing, QStringLiteral("%1 holds no finished backup (%2 is missing).")
                                        .arg(source, manifestName())};
    QSettings manifest(manifestPath, QSettings::IniFormat);
    manifest.beginGroup(QStringLiteral("Files"));
    for (const QString &name : manifest.childKeys()) {
        // Names from the backup are files of the folder, never paths elsewhere.
        if (name.contains(u'/') || name.contains(u'\\') || name.startsWith(u'.'))
            return {StoreCode::Failed, QStringLiteral("The backup names a file outside its folder: %1").arg(name)};
        const qint64 rows = manifest.value(name).toLongLong();
        const QString path = QDir(source).absoluteFilePath(name);
        QStringList problems;
        StoreStatus s = storefile::check(path, &problems);
        if (s.ok() && !problems.isEmpty())
            s = {StoreCode::NotADatabase, problems.first()};
        qint64 counted = -1;
        if (s.ok())
            s = storefile::countRows(path, &counted);
        if (s.ok() && counted != rows)
            s = {StoreCode::Failed, QStringLiteral("it holds %1 rows instead of %2").arg(counted).arg(rows)};
        if (!s.ok())
            return {s.code, QStringLiteral("The backup's %1 is not usable: %2").arg(name, s.text)};
        files->append({name, rows});
    }
    if (files->isEmpty())
        return {StoreCode::Failed, QStringLiteral("The backup in %1 holds no files.").arg(source)};
    return {};
}

QString replacedName(const QString &name)
{
    return name + QStringLiteral(".replaced");
}

QString stagedName(const QString &name)
{
    return name + QStringLiteral(".restoring");
}

// Puts every replaced file back and drops what the restore brought in.
void rollBack(const QDir &dir, const QStringList &names)
{
    for (const QString &name : names) {
        const QString replaced = dir.absoluteFilePath(replacedName(name));
        if (QFileInfo::exists(replaced))
            renameOver(replaced, dir.absoluteFilePath(name));
        QFile::remove(dir.absoluteFilePath(stagedName(name)));
    }
}

// Puts back what the journal of a stopped restore names; the caller holds the folder alone.
void rollBackJournal(const QString &folder)
{
    QDir dir(folder);
    QFile journal(dir.absoluteFilePath(journalName()));
    if (!journal.open(QIODevice::ReadOnly))
        return;
    const QStringList names = QString::fromUtf8(journal.readAll()).split(u'\n', Qt::SkipEmptyParts);
    journal.close();
    rollBack(dir, names);
    journal.remove();
}

} // namespace

void finishInterruptedRestore(const QString &folder)
{
    const QDir dir(folder);
    if (!QFileInfo::exists(dir.absoluteFilePath(journalName())))
        return;
    // Only while nobody uses the folder: a restore under way holds it.
    SideLock lock(dir.absoluteFilePath(SqliteFolder::folderLockName()));
    if (lock.lockExclusive())
        rollBackJournal(folder);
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
                    .arg(who.isEmpty() ? QString() : QStringLiteral(" by ") + who.join(QStringLiteral(", ")))};
    }
    rollBackJournal(folder);
    QList<std::pair<QString, qint64>> files;
    if (StoreStatus s = verifiedBackup(source, &files); !s.ok())
        return s;
    QStringList names;
    for (const auto &f : files)
        names.append(f.first);

    // The backup is copied in beside the files first; until the journal names the files, a
    // crash leaves the folder as it was.
    for (const auto &[name, rows] : files) {
        qint64 copied = 0;
        const QString staged = dir.absoluteFilePath(stagedName(name));
        StoreStatus s = storefile::backup(QDir(source).absoluteFilePath(name), staged, &copied);
        if (s.ok() && copied != rows)
            s = {StoreCode::Failed, QStringLiteral("the copy holds %1 rows instead of %2").arg(copied).arg(rows)};
        if (!s.ok()) {
            rollBack(dir, names);
            return {s.code, QStringLiteral("%1 could not be copied in: %2").arg(name, s.text)};
        }
    }
    {
        QFile journal(dir.absoluteFilePath(journalName()));
        if (!journal.open(QIODevice::WriteOnly | QIODevice::Truncate) ||
            journal.write(names.join(u'\n').toUtf8() + '\n') < 0 || !journal.flush()) {
            rollBack(dir, names);
            return {StoreCode::Failed, QStringLiteral("The restore's journal cannot be written.")};
        }
    }
    // Each file is swapped for its restored copy; the one it replaces stays beside it.
    StoreStatus s;
    for (const QString &name : names) {
        const QString path = dir.absoluteFilePath(name);
        if (QFileInfo::exists(path) && !renameOver(path, dir.absoluteFilePath(replacedName(name)))) {
            s = {StoreCode::Failed, QStringLiteral("%1 cannot be replaced.").arg(name)};
            break;
        }
        QFile::remove(path + QStringLiteral("-journal"));
        if (!renameOver(dir.absoluteFilePath(stagedName(name)), path)) {
            s = {StoreCode::Failed, QStringLiteral("%1 cannot be put in place.").arg(name)};
            break;
        }
    }
    // The restored files must hold what the backup holds before the replaced ones go.
    for (const auto &[name, rows] : files) {
        if (!s.ok())
            break;
        qint64 counted = -1;
        s = storefile::countRows(dir.absoluteFilePath(name), &counted);
        if (s.ok() && counted != rows)
            s = {StoreCode::Failed, QStringLiteral("%1 holds %2 rows instead of %3 after the restore")
                                        .arg(name).arg(counted).arg(rows)};
    }
    if (!s.ok()) {
        rollBack(dir, names);
        QFile::remove(dir.absoluteFilePath(journalName()));
        return s;
    }
    for (const auto &[name, rows] : files) {
        QFile::remove(dir.absoluteFilePath(replacedName(name)));
        if (report)
            report->append(QStringLiteral("%1: %2 rows restored").arg(name).arg(rows));
    }
    QFile::remove(dir.absoluteFilePath(journalName()));
    return {};
}

QString repairCommand(const QString &diskName)
{
    const QString n = diskName.trimmed();
    QString data;
    QString example;
    const int dot = int(n.lastIndexOf(u'.'));
    if (dot >= 0) {
        data = n;
        example = n.left(dot) + QStringLiteral(".tpe");
    } else {
        data = n + QStringLiteral(".tps");
        example = n + QStringLiteral(".tpe");
    }
    if (n.contains(u' ')) {
        data = u'"' + data + u'"';
        example = u'"' + example + u'"';
    }
    return QStringLiteral("tpsfix ") + data + QStringLiteral("  /E:") + example + QStringLiteral(" /K /A  ");
}

QString repairProgram()
{
    const QString beside = QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("tpsfix"));
    if (QFileInfo(beside).isExecutable())
        return beside;
    if (const QString found = QStandardPaths::findExecutable(QStringLiteral("tpsfix")); !found.isEmpty())
        return found;
    const QString built = QStringLiteral(OSTREVAN_BUILT_TPSFIX);
    return QFileInfo(built).isExecutable() ? built : QString();
}

} // namespace datacare
