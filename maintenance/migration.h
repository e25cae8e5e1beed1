#pragma once

// Moving a shop's data from one store to another: the SQLite files of its working folder into
// the tables of a database server, and back. Every declared keyed file that exists is copied
// with every record in storage order (records with equal keys keep their order), created in the
// declared layout and version, and counted again on the other side.

#include "filedecl.h"
#include "storage.h"

#include <QList>
#include <QString>
#include <QStringList>

#include <functional>

class Database;

namespace migration {

/// What became of one file.
struct CopiedFile
{
    FileId id = FileId::Company;
    QString label;
    QString storageName;
    qint64 records = 0;
};

/// Called while a file is copied: \p records of \p total done so far.
using Progress = std::function<void(const QString &label, qint64 records, qint64 total)>;

/// Makes the program's file declarations (layouts, versions, former names) to \p database,
/// before any of its files opens, so that files are read and written as the program has them.
void declareFiles(Database &database);

/// The labels of the declared keyed files of \p database that exist and hold a record (or
/// cannot be counted, which is never taken for empty).
StoreStatus filesWithRecords(Database &database, QStringList *labels);

/// Copies every declared keyed file that exists in \p from into \p to, where none of them may
/// hold a record yet. Each source file is held alone while it is read, so that no station
/// changes it meanwhile. On a server the whole copy is one transaction; into a folder each file
/// is written in one transaction of its own (the caller writes into a staging folder). Each
/// file's count is verified before anything is committed, and unique keys are kept by the
/// destination's indexes. Failed, naming the file and the record, when anything is refused;
/// on a server nothing is then written.
StoreStatus copyAll(Database &from, Database &to, const Progress &progress,
                    QList<CopiedFile> *copied);

/// Puts the data files written into \p staging in their places in \p folder, which must hold
/// none of them; each is counted again in its place against \p copied. When any is refused,
/// the files already moved are taken out again and the folder is left as it was.
StoreStatus putInPlace(const QString &staging, const QString &folder,
                       const QList<CopiedFile> &copied);

} // namespace migration
