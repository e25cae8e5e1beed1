#pragma once

// A file's relations in one context: opening it with its related files, and updating and
// deleting its records with the referential rules of its relations, each as one atomic
// transaction over every file involved.

#include "filedecl.h"
#include "messages.h"
#include "storage.h"

#include <QHash>
#include <QList>
#include <QStringList>

class Context;
class FileManager;
struct RelationDecl;
class StoreTable;

class RelationManager final
{
public:
    RelationManager(Context &ctx, FileId id);

    FileId fileId() const { return m_id; }
    FileManager &file() const;

    /// Opens the file and, recursively, every related file; a file reached twice in one pass
    /// is opened once. Returns the file's own open result.
    Result open();
    /// Undoes the latest open() of this manager and every open that it made of related files.
    void close();

    /// Stores the changed buffer over its record with the update rules of the file's
    /// relations. Shows message 7 (8 when \p showOtherVersion) when another station changed the
    /// record, and then holds that station's version in the buffer; 34 when a restricted link
    /// changed (the link fields are put back); 24 or 28 for store failures.
    Result update(bool showOtherVersion = false);
    /// Stores the record reserved for an insert as update() does, and in the same transaction
    /// ends its reservation: it is no longer a record being added by this station.
    Result storeInserted();
    /// Deletes the buffer's record with the delete rules, after message 11 when \p confirm.
    /// Shows 33 when a restricting child exists, 13 and 36 when the delete fails.
    Result remove(bool confirm = false);
    /// Deletes the reserved record of a cancelled insert with the delete rules, so that lines
    /// already added under it go with it.
    Result cancelInsert();

private:
    Result openPass(int pass);
    /// The files an update (or delete) of this file reads or writes, this file first.
    QList<FileId> filesInvolved(bool forUpdate) const;
    /// Opens \p files for the operation and begins the transaction over their stores.
    Result begin(const QList<FileId> &files);
    void closeAll(const QList<FileId> &files);
    /// \p files and the files the sums this file takes part in are worked out from.
    QList<FileId> withSumFiles(QList<FileId> files) const;
    /// Stores the sums of the header a row belonged to (\p before) and belongs to (\p after,
    /// nullptr after a delete), inside the transaction that wrote the row.
    StoreStatus storeSums(const unsigned char *before, const unsigned char *after) const;
    Result cascadeUpdate(FileId parent, const unsigned char *oldRecord,
                         const unsigned char *newRecord, Result &refusal);
    Result cascadeDelete(FileId parent, const unsigned char *record);
    Result duplicateChild(FileId child, int linkField, const QString &storeText);

    Context &m_ctx;
    FileId m_id;
    void closePass(int pass);

    bool m_storingInsert = false; ///< update() ends the reservation of an insert
    int m_lastPass = 0;
    QList<int> m_rootPasses;               ///< passes begun by open() on this manager
    QHash<int, QList<FileId>> m_passOpens; ///< per pass that opened this file: what it opened
};
