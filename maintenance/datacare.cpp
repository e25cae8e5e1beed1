/*
 * Runs maintenance on a database's keyed store files: it checks pages, keys and parent links,
 * creates files not yet made, rebuilds keys, packs and freshens, and repairs a file with the
 * external tpsfix program. check first runs the page and key check on the chosen files, raising
 * auto numbers that fell behind on the way. Only the files found whole then get the parent-link
 * check. build, pack and freshen each open one file exclusively, do their one job and close it.
 * RepairRun wraps one tpsfix run: prepare makes the example file and sets up the process, start or
 * run launches it, and ended turns its exit into an Outcome and deletes the example file.
 */
#include "datacare.h"

#include "context.h"
#include "database.h"
#include "filemanager.h"
#include "fileupgrade.h"
#include "masterfiles.h"
#include "registry.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QProcess>
#include <QSet>
#include <QSettings>
#include <QStandardPaths>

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
        // Seventeen significant digits are enough to tell any two different doubles apart, so
        // distinct reals never share a key.
        return QByteArray::number(row.real(column), 'g', 17);
    default: {
        // Text is trimmed, so values differing only in surrounding blanks compare equal; with
        // noCase the bytes are also folded by QByteArray::toLower.
        QByteArray t = row.text(column).toByteArray().trimmed();
        return noCase ? t.toLower() : t;
    }
    }
}

bool isEmptyLink(const QByteArray &v)
{
    // An empty value or "0" counts as no link, so a child with no parent set is not reported.
    return v.isEmpty() || v == "0";
}

} // namespace

QList<FileId> keyedFiles()
{
    QList<FileId> files;
    for (int i = 0; i < FileCount; ++i) {
        const FileDecl &d = registry().file(FileId(i));
        // Aliases are left out, so each stored file is visited once, under its own declaration.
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

namespace {

// Raises the numbers \p table (of \p id, open) keeps as given where they fell behind the
// highest stored, each raised one told in \p mended. A number kept below one on file (one
// typed or imported by hand) is harmless, as the numbering goes past both; raising it keeps it
// past that number once the record is deleted.
void mendNumbers(Database &database, FileId id, StoreTable *table, QStringList *mended)
{
    const FileDecl &decl = registry().file(id);
    const int k = decl.autoNumberKey();
    // A negative index means the file has no numbered key, so there is nothing to mend.
    if (k < 0)
        return;
    const KeyDecl &key = decl.keys[k];
    const RecordCodec &codec = database.codec(id);
    QList<int> groupColumns;
    QStringList groupNames;
    // The components before the numbered one form the group inside which numbers run. With
    // autoNumber 3, components 0 and 1 are the group and component 2 is the number.
    for (int i = 0; i < key.autoNumber - 1; ++i) {
        groupColumns.append(codec.column(key.components[i]));
        groupNames.append(decl.fieldName(key.components[i]));
    }
    const int field = key.components[key.autoNumber - 1];
    const QString name = decl.storageFileName();
    QList<RaisedNumber> raised;
    // The mend runs inside one write transaction on the store. A failure becomes a note in mended,
    // not a problem, and no numbers are listed as raised.
    const StoreStatus s = database.storage().writeTransaction(
        name, [&] { return table->mendNumbers(codec.column(field), groupColumns, &raised); });
    if (!s.ok()) {
        mended->append(QStringLiteral("%1 (%2): the numbers given could not be checked: %3")
                           .arg(decl.label, name, s.text));
        return;
    }
    for (const RaisedNumber &n : std::as_const(raised)) {
        QString where;
        // The group values arrive joined by the 0x1F unit separator, in the order of groupNames.
        const QList<QByteArray> values = n.group.split('\x1f');
        // Builds text such as " for Branch 3 and Till 7"; with no group columns it stays empty.
        for (int i = 0; i < groupNames.size(); ++i)
            where += QStringLiteral(" %1 %2").arg(i ? QStringLiteral("and") : QStringLiteral("for"),
                                                  groupNames[i] + u' ' +
                                                      QString::fromUtf8(values.value(i)));
        mended->append(QStringLiteral("%1 (%2): the highest %3 given%4 was kept as %5, below %6 "
                                      "on file; it is now kept as %6")
                           .arg(decl.label, name, decl.fieldName(field), where)
                           .arg(n.kept)
                           .arg(n.stored));
    }
}

// Checks the store pages and keys of each of \p files; the files found whole go into \p whole.
// The numbers kept as given are mended on the way (\p mended).
void checkStores(Database &database, const QList<FileId> &files, QStringList *problems,
                 QSet<FileId> *whole, QStringList *mended)
{
    StorageFolder &storage = database.storage();
    for (const FileId id : files) {
        const FileDecl &decl = registry().file(id);
        const QString name = decl.storageFileName();
        // A file not yet made is skipped: it is neither a problem nor whole, so its parent links
        // are not checked either.
        if (!storage.exists(name))
            continue;
        QStringList found;
        // A failing status means the file could not be checked at all; otherwise each finding
        // comes back as one line in found.
        const StoreStatus s = storefile::check(storage.pathOf(name), &found);
        if (!s.ok()) {
            problems->append(QStringLiteral("%1 (%2): %3").arg(decl.label, name, s.text));
            continue;
        }
        for (const QString &f : found)
            problems->append(QStringLiteral("%1 (%2): %3").arg(decl.label, name, f));
        StoreTable *table = nullptr;
        const StoreStatus opened = storage.open(name, database.codec(id).layout(), false, &table);
        // A read-only open still gives a table, so it is not a problem; numbers are mended only
        // when the open is writable and nothing was found.
        if (!opened.ok() && opened.code != StoreCode::ReadOnly) {
            problems->append(QStringLiteral("%1 (%2): %3").arg(decl.label, name, opened.text));
            continue;
        }
        if (found.isEmpty() && opened.ok())
            mendNumbers(database, id, table, mended);
        storage.close(name);
        // Whole means no findings, whether the file opened for writing or only for reading.
        if (found.isEmpty())
            whole->insert(id);
    }
}

// Every value of \p field in the stored file \p id, as set members; false when the file
// cannot be read.
bool storedValues(Database &database, FileId id, int field, bool noCase, QSet<QByteArray> *values)
{
    StorageFolder &storage = database.storage();
    const RecordCodec &codec = database.codec(id);
    const int column = codec.column(field);
    const QString name = storageName(id);
    StoreTable *table = nullptr;
    const StoreStatus opened = storage.open(name, codec.layout(), false, &table);
    // A field with no column, or a file that will not open, gives false, and the caller skips that
    // link.
    if (column < 0 || (!opened.ok() && opened.code != StoreCode::ReadOnly))
        return false;
    const ColumnType type = codec.layout().columns[column].type;
    // Each row adds its value's key; the callback returns true to keep scanning.
    table->scan(-1, {}, false, 0, true, true, 0, [&](const RowReader &row, qint64, qint64) {
        values->insert(valueKey(row, column, type, noCase));
        return true;
    });
    storage.close(name);
    return true;
}

// Records of \p child that name a parent record that is not stored, by the links that tie a
// child to its parent (Registry::parentLinks()).
void checkParents(Database &database, FileId child, QStringList *problems)
{
    StorageFolder &storage = database.storage();
    const FileDecl &cdecl = registry().file(child);
    const QString cname = storageName(child);
    const RecordCodec &cc = database.codec(child);
    for (const RelationDecl &r : registry().parentLinks(child)) {
        const int ccol = cc.column(r.childField);
        // Links to the file itself, links through a field with no column, and links to a parent
        // file not yet made are skipped.
        if (r.parent == child || ccol < 0 || !storage.exists(storageName(r.parent)))
            continue;
        // Folding follows the child key the link uses, and the parents' values are folded the same
        // way, so the two sides compare alike.
        const bool noCase = cdecl.keys.value(r.childKey).noCase();
        QSet<QByteArray> parents;
        if (!storedValues(database, r.parent, r.parentField, noCase, &parents))
            continue;
        StoreTable *ct = nullptr;
        const StoreStatus co = storage.open(cname, cc.layout(), false, &ct);
        if (!co.ok() && co.code != StoreCode::ReadOnly)
            continue;
        const ColumnType ctype = cc.layout().columns[ccol].type;
        const FileDecl &pdecl = registry().file(r.parent);
        ct->scan(-1, {}, false, 0, true, true, 0, [&](const RowReader &row, qint64 rowId, qint64) {
            const QByteArray v = valueKey(row, ccol, ctype, noCase);
            // For each row whose link is set but matches no parent value, one problem names the
            // row id, the value and the parent file and field.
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
}

} // namespace

bool check(Database &database, const QList<FileId> &files, QStringList *problems,
           QStringList *mended)
{
    // An empty list of files means every keyed file that is not an alias.
    const QList<FileId> chosen = files.isEmpty() ? keyedFiles() : files;
    // Success is judged by whether this call added problems, so problems already in the list do
    // not make it fail.
    const int before = int(problems->size());
    QSet<FileId> whole;
    QStringList notes;
    // When the caller passes no list for mended numbers, the notes go into a local list and are
    // dropped.
    checkStores(database, chosen, problems, &whole, mended ? mended : &notes);
    // Parent links are checked only for the files found whole by checkStores.
    for (const FileId id : chosen)
        if (whole.contains(id))
            checkParents(database, id, problems);
    return problems->size() == before;
}

StoreStatus createFiles(Database &database, QStringList *created)
{
    StorageFolder &storage = database.storage();
    for (const FileId id : keyedFiles()) {
        const QString name = storageName(id);
        // Existing files are left alone, so calling this again only makes the ones still absent.
        if (storage.exists(name))
            continue;
        StoreTable *table = nullptr;
        const StoreStatus s = storage.open(name, database.codec(id).layout(), true, &table);
        // A read-only status still counts as made; any other failure stops the loop and leaves the
        // files made so far in place.
        if (!s.ok() && s.code != StoreCode::ReadOnly)
            return {s.code, QStringLiteral("%1 cannot be made: %2").arg(name, s.text)};
        storage.close(name);
        if (created)
            created->append(name);
    }
    return {};
}

bool createCompany(Context &ctx, const QString &name)
{
    FileManager &company = ctx.file<Company>();
    if (!company.open())
        return false;
    // RECID is set to 1 before the fetch; when a record is found, nothing is written and the call
    // succeeds.
    ctx.buffer<Company>().RECID = 1;
    bool stored = true;
    if (!company.fetch(0)) {
        // prime sets up a new record and may give it a RECID other than 1. In that case the insert
        // is cancelled and RECID is set back to 1 before the name is stored.
        company.prime();
        if (ctx.buffer<Company>().RECID != 1) {
            // Other companies are on file already: record 1 is still the shop's.
            company.cancelInsert();
            ctx.buffer<Company>().RECID = 1;
        }
        ctx.buffer<Company>().NAME = name;
        stored = bool(company.insert());
    }
    company.close();
    return stored;
}

StoreStatus build(Database &database, FileId id, const StoreProgress &progress)
{
    StorageFolder &storage = database.storage();
    const QString name = storageName(id);
    StoreTable *table = nullptr;
    StoreStatus s = storage.openExclusive(name, database.codec(id).layout(), false, &table);
    // Damaged keys make the exclusive open fail. The keys are then rebuilt first and the open is
    // tried again.
    if (s.code == StoreCode::KeysDamaged) {
        // The keys are what is being rebuilt: the file is opened without them.
        if (s = storage.rebuildKeys(name, database.codec(id).layout()); !s.ok())
            return s;
        s = storage.openExclusive(name, database.codec(id).layout(), false, &table);
    }
    if (!s.ok())
        return s;
    const int keys = int(database.codec(id).layout().indexes.size());
    // Keys are rebuilt one at a time, and progress gets the share already done: with 4 keys it
    // reads 0, 25, 50 and 75. Without a progress callback every step answers true, and the loop
    // stops at the first failing status.
    for (int k = 0; k < keys && s.ok(); ++k)
        s = storage.rebuildKey(
            name, k, [&](int) { return !progress || progress(k * 100 / std::max(keys, 1)); });
    // The file is closed whatever the result.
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
    // Packing needs the exclusive open made above; the file is closed whatever pack returns.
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
    // Like pack, freshen works under the exclusive open and the file is closed whatever it
    // returns.
    s = storage.freshen(name);
    storage.close(name);
    return s;
}

RepairRun::RepairRun(Database &database, FileUpgrade &upgrade, FileId id)
    : m_database(database)
    , m_upgrade(upgrade)
    , m_id(id)
{
}

RepairRun::~RepairRun()
{
    // The running repair is waited for to its end. Its signals are disconnected first, so the done
    // callback, which calls ended on this object, does not fire during destruction.
    if (m_process && m_process->state() != QProcess::NotRunning) {
        m_process->disconnect();
        m_process->waitForFinished(-1); // the file is being rewritten: it must not be left halfway
    }
    // The example file is removed even when ended never ran.
    if (!m_example.isEmpty())
        QFile::remove(m_example);
}

StoreStatus RepairRun::prepare()
{
    QString error;
    // makeTPE reports by a status string; "1", "2" and "3" stop the run, and any other value goes
    // on.
    const QString status = m_upgrade.makeTPE(m_id, &error);
    if (status == QLatin1String("1"))
        return {StoreCode::Failed, QStringLiteral("Unable to create TPE Example file.")};
    if (status == QLatin1String("2"))
        return {StoreCode::NotADatabase, QStringLiteral("Not a keyed-store file.")};
    if (status == QLatin1String("3"))
        return {StoreCode::Failed, QStringLiteral("Error creating TPE file : ") + error};
    const QString name = storageName(m_id);
    // The example file sits in the storage folder under the storage name with its extension
    // replaced: stock.tps gives stock.tpe.
    m_example =
        m_database.storage().pathOf(QFileInfo(name).completeBaseName() + QStringLiteral(".tpe"));
    const QString program = repairProgram();
    if (program.isEmpty())
        return {StoreCode::Failed, QStringLiteral("The repair program tpsfix cannot be found.")};
    // The arguments come from the command line repairCommand builds. Its first word, the program
    // name, is dropped, because setProgram gives the path repairProgram found.
    QStringList args = QProcess::splitCommand(repairCommand(name));
    args.removeFirst();
    m_process = std::make_unique<QProcess>();
    m_process->setProgram(program);
    m_process->setArguments(args);
    // The process runs in the database folder, where the bare file names in its arguments are
    // looked up.
    m_process->setWorkingDirectory(m_database.folder());
    // Output and errors come in one stream, which ended reads whole.
    m_process->setProcessChannelMode(QProcess::MergedChannels);
    return {};
}

void RepairRun::start(const std::function<void(Outcome)> &done)
{
    Q_ASSERT(m_process);
    // done is called when the process finishes, or when it fails to start, a case in which
    // QProcess emits no finished; other errors are left to finished.
    QObject::connect(m_process.get(), &QProcess::finished, m_process.get(),
                     [this, done] { done(ended()); });
    QObject::connect(m_process.get(), &QProcess::errorOccurred, m_process.get(),
                     [this, done](QProcess::ProcessError e) {
                         if (e == QProcess::FailedToStart)
                             done(ended());
                     });
    m_process->start();
}

RepairRun::Outcome RepairRun::run()
{
    Q_ASSERT(m_process);
    // Blocks until the program ends, with no time limit.
    m_process->start();
    m_process->waitForFinished(-1);
    return ended();
}

bool RepairRun::running() const
{
    return m_process && m_process->state() != QProcess::NotRunning;
}

// tpsfix answers 0 when every record was rebuilt, 1 when the file was rebuilt but records
// could not be read, and anything else when it left the file as it was.
RepairRun::Outcome RepairRun::ended()
{
    // Output is read first. A start failure replaces it with a message, and a crash puts a message
    // in front of it.
    m_said = QString::fromLocal8Bit(m_process->readAll()).trimmed();
    if (!m_example.isEmpty())
        QFile::remove(m_example);
    if (m_process->error() == QProcess::FailedToStart) {
        m_said =
            QStringLiteral("The repair program could not be started: ") + m_process->errorString();
        return Outcome::NotRepaired;
    }
    // Exit codes are looked at only after a normal exit.
    if (m_process->exitStatus() != QProcess::NormalExit) {
        m_said = QStringLiteral("The repair program stopped before it ended. ") + m_said;
        return Outcome::NotRepaired;
    }
    switch (m_process->exitCode()) {
    case 0:
        return Outcome::Repaired;
    case 1:
        return Outcome::RepairedWithLoss;
    default:
        return Outcome::NotRepaired;
    }
}

QString RepairRun::title(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Repaired:
        return QStringLiteral("File Repaired");
    case Outcome::RepairedWithLoss:
        return QStringLiteral("File Repaired, Records Lost");
    case Outcome::NotRepaired:
        break;
    }
    return QStringLiteral("Repair Failed");
}

QString repairCommand(const QString &diskName)
{
    // For "stock" the result is tpsfix stock.tps  /E:stock.tpe /K /A; a name with a dot keeps its
    // own extension, and only the example file gets .tpe.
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
    // Quoting keeps a name with a space as one argument when prepare splits the line again with
    // QProcess::splitCommand.
    if (n.contains(u' ')) {
        data = u'"' + data + u'"';
        example = u'"' + example + u'"';
    }
    return QStringLiteral("tpsfix ") + data + QStringLiteral("  /E:") + example +
           QStringLiteral(" /K /A  ");
}

QString repairProgram()
{
    // Looks first beside the running program, then on the search path, then at the path set at
    // build time; an empty result means none of these is executable.
    const QString beside =
        QDir(QCoreApplication::applicationDirPath()).absoluteFilePath(QStringLiteral("tpsfix"));
    if (QFileInfo(beside).isExecutable())
        return beside;
    if (const QString found = QStandardPaths::findExecutable(QStringLiteral("tpsfix"));
        !found.isEmpty())
        return found;
    const QString built = QStringLiteral(OSTREVAN_BUILT_TPSFIX);
    return QFileInfo(built).isExecutable() ? built : QString();
}

} // namespace datacare
