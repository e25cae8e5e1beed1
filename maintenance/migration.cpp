/*
 * Copies every existing keyed file between two Databases table by table: rows are read in pages
 * from the source and inserted column by column into the destination, the numbers already given
 * follow them, and both the rows read and the rows held are checked against the count taken when
 * the source was opened. copyAll() opens every source file exclusively and every destination
 * before any row is written, so a file that cannot be opened fails the run before anything is
 * copied. putInPlace() then renames staged files into a folder and recounts them through a fresh
 * Database.
 */
#include "migration.h"

#include "database.h"
#include "datacare.h"
#include "fileupgrade.h"
#include "registry.h"
#include "sqlitestore.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace migration {

namespace {

// Rows are read a page at a time, so that a file of millions of records never sits in memory.
constexpr int PageRows = 2000;
// How long the copy waits for other stations before it gives up.
constexpr int WaitMs = 10000;

StoreStatus named(const StoreStatus &s, const QString &label)
{
    // Keeps the code and puts the file's label before the text.
    return {s.code, QStringLiteral("%1: %2").arg(label, s.text)};
}

// Writes the row \p row of layout \p layout into \p to as a new row.
StoreStatus copyRow(const TableLayout &layout, const RowReader &row, StoreTable &to)
{
    qint64 rowId = 0;
    return to.insert(
        [&](RowWriter &w) {
            // The destination's declared layout decides each column's type, and the source row is
            // read at the same index.
            for (int c = 0; c < layout.columns.size(); ++c) {
                switch (layout.columns[c].type) {
                case ColumnType::Integer:
                    w.integer(c, row.integer(c));
                    break;
                case ColumnType::Real:
                    w.real(c, row.real(c));
                    break;
                case ColumnType::Text:
                    w.text(c, row.text(c));
                    break;
                case ColumnType::Blob:
                    w.blob(c, row.blob(c));
                    break;
                }
            }
        },
        &rowId);
}

// Copies every row of \p from into \p to in storage order and checks the count of \p to.
StoreStatus copyRows(const CopiedFile &file, const TableLayout &layout, StoreTable &from,
                     StoreTable &to, const Progress &progress)
{
    // done counts the rows copied so far, and lastRowId is the last row written; done > 0 is false
    // only on the first pass, while lastRowId is still 0.
    qint64 done = 0;
    qint64 lastRowId = 0;
    for (;;) {
        int seen = 0;
        StoreStatus written;
        const StoreStatus read = from.scan(
            -1, {}, done > 0, lastRowId, true, false, PageRows,
            [&](const RowReader &row, qint64 rowId, qint64) {
                written = copyRow(layout, row, to);
                if (!written.ok()) {
                    // Returning false stops the scan; the message names the source row that the
                    // destination refused.
                    written.text =
                        QStringLiteral("record %1 was refused: %2").arg(rowId).arg(written.text);
                    return false;
                }
                lastRowId = rowId;
                ++seen;
                return true;
            });
        // The insert's failure is checked first, so its text wins over the scan's stopped status.
        if (!written.ok())
            return written;
        if (!read.ok())
            return read;
        done += seen;
        if (progress)
            progress(file.label, done, file.records);
        // A short page ends the copy. With 4500 rows the pages hold 2000, 2000 and 500; with
        // exactly 4000 a third pass sees 0 rows and stops.
        if (seen < PageRows)
            break;
    }
    // The numbers given go along, so that a number deleted before the copy is not given again
    // after it.
    StoreStatus kept;
    // kept keeps the first refusal, and returning false stops the walk at that point.
    if (const StoreStatus s = from.keptNumbers([&](const KeptNumber &n) {
            kept = to.keepNumber(n);
            return kept.ok();
        });
        !s.ok())
        return s;
    if (!kept.ok())
        return kept;
    qint64 counted = -1;
    if (const StoreStatus s = to.count(&counted); !s.ok())
        return s;
    // records was counted while the source was held alone. A destination that already held 10 rows
    // ends with counted at 4510 against 4500 records and fails here, which is how a non-empty
    // destination is refused.
    if (done != file.records || counted != file.records)
        return {StoreCode::Failed, QStringLiteral("%1 records were to be copied, %2 were read and "
                                                  "the copy holds %3")
                                       .arg(file.records)
                                       .arg(done)
                                       .arg(counted)};
    return {};
}

} // namespace

void declareFiles(Database &database)
{
    // false means no bad-file observer is installed; the versions and former names stay on the
    // database's codecs after upgrade is destroyed.
    FileUpgrade upgrade(database);
    declareDataFiles(upgrade, false);
}

StoreStatus filesWithRecords(Database &database, QStringList *labels)
{
    StorageFolder &storage = database.storage();
    for (const FileId id : datacare::keyedFiles()) {
        const FileDecl &decl = Registry::instance().file(id);
        const QString name = decl.storageFileName();
        if (!storage.exists(name))
            continue;
        StoreTable *table = nullptr;
        const StoreStatus opened = storage.open(name, database.codec(id).layout(), false, &table);
        // Starts at 1, so a file that cannot be opened or counted is listed as holding records,
        // never as empty.
        qint64 rows = 1;
        // A read-only open still yields a table to count.
        if (opened.ok() || opened.code == StoreCode::ReadOnly) {
            if (!table->count(&rows).ok())
                rows = 1;
            storage.close(name);
        }
        if (rows > 0)
            labels->append(decl.label);
    }
    // Always succeeds; problems only add labels.
    return {};
}

StoreStatus copyAll(Database &from, Database &to, const Progress &progress,
                    QList<CopiedFile> *copied)
{
    StorageFolder &source = from.storage();
    StorageFolder &target = to.storage();
    struct Job
    {
        CopiedFile file;
        StoreTable *from = nullptr;
        StoreTable *to = nullptr;
    };
    QList<Job> jobs;
    // Only files in names are closed by closeAll(), so a file that failed halfway is closed where
    // it failed.
    QStringList names; // open on both sides
    const auto closeAll = [&] {
        for (const QString &name : std::as_const(names)) {
            source.close(name);
            target.close(name);
        }
    };
    for (const FileId id : datacare::keyedFiles()) {
        const FileDecl &decl = Registry::instance().file(id);
        const QString name = decl.storageFileName();
        if (!source.exists(name))
            continue;
        Job job{{id, decl.label, name, 0}, nullptr, nullptr};
        // Held alone so that no station changes the source between this count and the copy.
        StoreStatus s = source.openExclusive(name, from.codec(id).layout(), false, &job.from);
        if (s.ok()) {
            s = job.from->count(&job.file.records);
            if (s.ok())
                s = target.open(name, to.codec(id).layout(), true, &job.to);
            if (!s.ok())
                source.close(name);
        }
        if (!s.ok()) {
            closeAll();
            return named(s, decl.label);
        }
        names.append(name);
        jobs.append(job);
    }
    if (jobs.isEmpty())
        return {StoreCode::Missing, QStringLiteral("There are no data files to copy.")};

    StoreStatus s;
    if (target.onServer()) {
        // One transaction over every file, waiting up to WaitMs for other stations; rows go
        // through target.table() inside it.
        s = target.begin(names, WaitMs);
        for (int i = 0; s.ok() && i < jobs.size(); ++i) {
            const Job &j = jobs[i];
            s = copyRows(j.file, to.codec(j.file.id).layout(), *j.from,
                         *target.table(j.file.storageName), progress);
            if (!s.ok())
                s = named(s, j.file.label);
        }
        if (s.ok())
            s = target.commit();
        else if (target.inTransaction())
            target.rollback();
    } else {
        // Each file commits on its own, so a failure leaves the files already copied as written.
        for (int i = 0; s.ok() && i < jobs.size(); ++i) {
            const Job &j = jobs[i];
            s = target.writeTransaction(j.file.storageName, [&] {
                return copyRows(j.file, to.codec(j.file.id).layout(), *j.from, *j.to, progress);
            });
            if (!s.ok())
                s = named(s, j.file.label);
        }
    }
    closeAll();
    // copied is filled only on full success; on failure the caller's list is left as it was.
    if (s.ok() && copied) {
        copied->clear();
        for (const Job &j : std::as_const(jobs))
            copied->append(j.file);
    }
    return s;
}

StoreStatus putInPlace(const QString &staging, const QString &folder,
                       const QList<CopiedFile> &copied)
{
    const QDir from(staging);
    const QDir to(folder);
    QStringList moved;
    // Moves every file already placed back into staging, in the order they were moved.
    const auto takeBack = [&] {
        for (const QString &name : std::as_const(moved))
            QFile::rename(to.absoluteFilePath(name), from.absoluteFilePath(name));
    };
    for (const CopiedFile &f : copied) {
        const QString target = to.absoluteFilePath(f.storageName);
        // QFile::rename never replaces a file: a data file that appeared meanwhile is kept.
        if (QFileInfo::exists(target) ||
            !QFile::rename(from.absoluteFilePath(f.storageName), target)) {
            takeBack();
            return {StoreCode::Failed, QStringLiteral("%1 could not be put in %2.")
                                           .arg(f.storageName, QDir::toNativeSeparators(folder))};
        }
        moved.append(f.storageName);
    }
    // A fresh Database with the declarations, so each placed file is opened in its declared
    // layout.
    Database placed(folder);
    declareFiles(placed);
    for (const CopiedFile &f : copied) {
        StoreTable *table = nullptr;
        StoreStatus s =
            placed.storage().open(f.storageName, placed.codec(f.id).layout(), false, &table);
        qint64 rows = -1;
        if (s.ok() || s.code == StoreCode::ReadOnly) {
            s = table->count(&rows);
            placed.storage().close(f.storageName);
        }
        // A file that opened but holds another count fails and takes every moved file back.
        if (s.ok() && rows != f.records)
            s = {StoreCode::Failed, QStringLiteral("it holds %1 records instead of %2 in its place")
                                        .arg(rows)
                                        .arg(f.records)};
        if (!s.ok()) {
            takeBack();
            return named(s, f.label);
        }
    }
    return {};
}

} // namespace migration
