#pragma once

// A file's instance in one context: its record buffer, open count, reading position and
// reserved-record state, and the operations on records that need no referential rules.

#include "filedecl.h"
#include "messages.h"
#include "storage.h"

#include <QByteArray>
#include <QStringList>

#include <algorithm>
#include <functional>
#include <vector>

class Context;
class RecordCodec;

class FileManager final
{
public:
    FileManager(Context &ctx, const FileDecl &decl);
    ~FileManager();

    const FileDecl &decl() const { return m_decl; }
    const RecordCodec &codec() const;
    unsigned char *record() { return reinterpret_cast<unsigned char *>(m_record.data()); }
    const unsigned char *record() const
    {
        return reinterpret_cast<const unsigned char *>(m_record.constData());
    }
    QString &memo(int i) { return m_memos[i]; }
    const QStringList &memos() const { return m_memos; }
    QStringList &memos() { return m_memos; }

    int openCount() const { return m_openCount; }
    bool isOpen() const { return m_openCount > 0; }
    bool readOnly() const { return m_readOnly; }
    /// The stored file behind this instance (the aliased file's for an alias).
    QString storageFileName() const;
    /// Sets the storage name of a text store, whose file is chosen at run time.
    void setStorageName(const QString &name) { m_textStoreName = name; }

    /// Opens the file alone; a missing file is created when its declaration says so.
    /// Shows messages 12, 26, 2, 30 or 29 and returns an error when the file cannot be used.
    Result open(bool allowRepair = true);
    /// Undoes one open; the store closes with the last one. Does nothing when not open.
    void close();

    /// Reads the record whose key \p key equals the buffer's key fields: ok or not found.
    Result fetch(int key);
    /// Reads the record at the current position again (the other station's version).
    Result reget();
    /// Positions key \p key at the buffer's values of its first \p parts components (all
    /// when -1) so that next() reads the first record at or after them, or previous() the
    /// last record at or before them.
    void setPosition(int key, int parts = -1);
    /// Positions at the start of key \p key's order (-1: storage order); previous() then
    /// reads from the end.
    void setStart(int key);
    /// Sets how many records the first read after a position fetches at once (a list asks for
    /// its page, a lookup for one); each further fetch takes more, up to a limit.
    void setReadAhead(int rows) { m_readAhead = std::clamp(rows, 1, 1024); }
    /// Reads the next (or previous) record in the positioned order into the buffer;
    /// end of file when there is none. Shows message 1 on a read error.
    Result next();
    Result previous();

    /// Prepares a new record: cleared (unless \p keep), insert defaults applied, and for a file
    /// with an auto-numbered key numbered and written at once as the reserved record.
    Result prime(bool keep = false);
    /// Stores the buffer as a new record (over the reserved record when there is one).
    /// Shows message 15 for a duplicate key or 4 for any other failure.
    Result insert();
    /// Deletes the reserved record, if any, without referential rules.
    Result cancelInsert();

    /// Ends the reservation of the record in the buffer, which stays as an ordinary record: the
    /// station's mark on it is taken off (inside the transaction under way, if any). Shows
    /// message 28 when the mark cannot be taken off.
    Result endReservation();

    bool isReserved() const { return m_reserved; }
    /// Storage position of the record in the buffer (0: none).
    qint64 position() const { return m_rowId; }
    qint64 version() const { return m_version; }

    // Used by relation managers and aliases.
    StoreTable *table() const { return m_table; }
    /// The store's table that writes go to: the view inside a transaction over several files
    /// (FileTransaction) that holds this file, else the file's own.
    StoreTable *writeTable() const;
    const QByteArray &originalRecord() const { return m_original; }
    const QStringList &originalMemos() const { return m_originalMemos; }
    void setCurrent(qint64 rowId, qint64 version);
    void forgetCurrent();
    void setReserved(bool r) { m_reserved = r; }
    /// Copies buffer, memos and position from \p other (an alias and its file).
    void copyStateFrom(const FileManager &other);
    /// Shows numbered message \p number about this file and returns it as an error.
    Result fail(int number, const QString &errorText = {}, const QString &key = {}) const;
    /// The first unique key (declaration order) whose values in the buffer another record
    /// already holds; -1 when none does.
    int duplicateKey(qint64 excludeRowId) const;

private:
    FileManager &base();
    /// Runs \p op on the aliased file's instance with this alias's buffer and takes the buffer
    /// back afterwards.
    Result throughFile(const std::function<Result(FileManager &)> &op);
    /// Stores the buffer as a new record under the next number of the numbered key. A record
    /// \p beingAdded (a form's reservation) is marked as this station's until it is stored or
    /// dropped; one stored whole at once is not.
    Result autoNumber(bool beingAdded = true);
    /// Marks (takes the mark off) row \p rowId of \p table as being added by this station,
    /// for the files whose abandoned records are looked for; Ok for the others.
    StoreStatus markAdding(StoreTable *table, qint64 rowId) const;
    StoreStatus clearAdding(StoreTable *table, qint64 rowId) const;
    Result readBatch(bool forward);
    /// Makes the batch row \p batchRow the position that following reads start after.
    void positionAfter(int batchRow);
    Result deliver(bool forward);
    Result openTextStore();

    Context &m_ctx;
    const FileDecl &m_decl;
    QByteArray m_record;
    QStringList m_memos;
    QByteArray m_original;
    QStringList m_originalMemos;
    int m_openCount = 0;
    bool m_readOnly = false;
    bool m_reserved = false;
    qint64 m_rowId = 0;
    qint64 m_version = 0;
    StoreTable *m_table = nullptr;
    QString m_textStoreName;
    int m_readAhead = 16;
    QList<QByteArray> m_textLines;

    // Reading position: rows are fetched in batches, so no read stays open between calls
    // and other stations are never kept from writing.
    struct Cursor
    {
        int key = -1;
        bool positioned = false;
        QList<StoreValue> from; ///< position values (empty: start of the order)
        bool useRowId = false;  ///< the position is a row: from has every component
        qint64 fromRowId = 0;
        bool inclusive = true;
        bool forward = true; ///< direction of the rows in the batch
        QByteArray rows;     ///< batch records, one after another
        std::vector<QStringList> memos;
        std::vector<qint64> rowIds;
        std::vector<qint64> versions;
        int count = 0;
        int next = 0; ///< index of the next row to deliver
        bool exhausted = false;
        int batchSize = 16;
    } m_cursor;
};
