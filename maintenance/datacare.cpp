#include "datacare.h"

#include "database.h"
#include "registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSet>
#include <QStandardPaths>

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
