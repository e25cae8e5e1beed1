#pragma once

// The keyed store: tables of typed columns with one index per key, addressed by a row id that
// never goes back, so that rows with equal keys come in the order they were stored. Everything
// that knows the SQL dialect lives behind these interfaces.

#include <QByteArray>
#include <QByteArrayView>
#include <QList>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>

enum class ColumnType : quint8
{
    Integer,
    Real,
    Text,
    Blob
};

struct ColumnDef
{
    QByteArray name;
    ColumnType type = ColumnType::Integer;
};

struct IndexDef
{
    QByteArray name;
    QList<int> columns;
    bool unique = false;
    bool noCase = false; ///< text columns compared without regard to letter case
};

struct TableLayout
{
    QList<ColumnDef> columns;
    QList<IndexDef> indexes;
    /// The layout version a file written with this layout records; a file that records an
    /// older one, or whose columns differ, is converted to this layout when it is opened.
    int version = 0;
    /// Per column (by index; missing entries hold none): the names under which a file written
    /// with an earlier layout may hold it.
    QList<QList<QByteArray>> formerNames;

    QList<QByteArray> formerNamesOf(int column) const { return formerNames.value(column); }
};

/// A single column value used to position, compare or link.
struct StoreValue
{
    ColumnType type = ColumnType::Integer;
    qint64 integer = 0;
    double real = 0;
    QByteArray text;

    static StoreValue ofInteger(qint64 v) { return {ColumnType::Integer, v, 0, {}}; }
    static StoreValue ofReal(double v) { return {ColumnType::Real, 0, v, {}}; }
    static StoreValue ofText(QByteArray v) { return {ColumnType::Text, 0, 0, std::move(v)}; }
    static StoreValue ofBlob(QByteArray v) { return {ColumnType::Blob, 0, 0, std::move(v)}; }

    /// True for zero, and for text of nothing but spaces: the value of a field left blank.
    bool isBlank() const
    {
        switch (type) {
        case ColumnType::Integer:
            return integer == 0;
        case ColumnType::Real:
            return real == 0;
        default:
            return text.trimmed().isEmpty();
        }
    }
};

/// One term of an ordered scan: a column, its direction, and for text whether letters compare
/// without regard to case.
struct OrderTerm
{
    int column = 0;
    bool descending = false;
    bool noCase = false;
};

/// A column that an ordered scan keeps to one value (text compared as \p noCase says).
struct ColumnMatch
{
    int column = 0;
    StoreValue value;
    bool noCase = false;
};

/// Receives a row's column values when a row is written.
class RowWriter
{
public:
    virtual void integer(int column, qint64 v) = 0;
    virtual void real(int column, double v) = 0;
    /// Keeps a copy of \p v: a caller may pass text converted for the call alone.
    virtual void text(int column, QByteArrayView v) = 0;
    virtual void blob(int column, QByteArrayView v) = 0;

protected:
    ~RowWriter() = default;
};

/// Gives a stored row's column values while a row is read; views are valid during the visit.
class RowReader
{
public:
    virtual qint64 integer(int column) const = 0;
    virtual double real(int column) const = 0;
    virtual QByteArrayView text(int column) const = 0;
    virtual QByteArrayView blob(int column) const = 0;

protected:
    ~RowReader() = default;
};

using RowSource = std::function<void(RowWriter &)>;

/// A row being added by a station that ended before storing or dropping it.
struct AbandonedRow
{
    qint64 rowId = 0;
    QString station; ///< "workstation (login)" of the station that was adding it
};
/// Called for each row found; returns false to stop early.
using RowVisitor = std::function<bool(const RowReader &row, qint64 rowId, qint64 version)>;

enum class StoreCode : quint8
{
    Ok,
    Missing,      ///< the storage file does not exist
    NotADatabase, ///< the file is damaged or not a store
    KeysDamaged,  ///< an index is missing or unusable
    ReadOnly,     ///< opened, but only for reading
    Busy,         ///< another station held the file for longer than the wait
    Duplicate,    ///< a unique index would hold a value twice
    Conflict,     ///< the row was changed since it was read
    NotFound,     ///< the row is gone
    Failed,       ///< any other error
};

struct StoreStatus
{
    StoreCode code = StoreCode::Ok;
    QString text; ///< the store's own words, for %ErrorText

    bool ok() const { return code == StoreCode::Ok; }
    static StoreStatus success() { return {}; }
};

/// One stored table as seen through one connection.
class StoreTable
{
public:
    virtual ~StoreTable() = default;

    virtual const TableLayout &layout() const = 0;
    virtual StoreStatus insert(const RowSource &row, qint64 *rowId) = 0;
    /// Writes \p row over row \p rowId if its version is still \p version (Conflict otherwise,
    /// NotFound when the row is gone); \p newVersion receives the stored version.
    virtual StoreStatus update(qint64 rowId, qint64 version, const RowSource &row,
                               qint64 *newVersion) = 0;
    virtual StoreStatus remove(qint64 rowId) = 0;
    virtual StoreStatus read(qint64 rowId, const RowVisitor &visit) = 0;
    /// Rows in the order of index \p index (-1: storage order), from the start (or the end,
    /// when not \p forward) or after (before) the position given by the leading components
    /// \p from and, when \p useRowId, the row id \p fromRowId (which needs every component);
    /// \p inclusive also takes rows at that position.
    virtual StoreStatus scan(int index, const QList<StoreValue> &from, bool useRowId,
                             qint64 fromRowId, bool forward, bool inclusive, int limit,
                             const RowVisitor &visit) = 0;
    /// Rows whose columns hold the values of \p match, ordered by \p terms and then by row id
    /// (rows with equal terms in storage order), whether or not an index covers the terms. From
    /// the start (the end, when not \p forward) or after (before) the position given by the
    /// values of the leading terms \p from and, when \p useRowId, the row id \p fromRowId (which
    /// needs a value for every term); \p inclusive also takes rows at that position. Backward,
    /// every term and the row id run the other way.
    virtual StoreStatus scanOrdered(const QList<OrderTerm> &terms, const QList<ColumnMatch> &match,
                                    const QList<StoreValue> &from, bool useRowId, qint64 fromRowId,
                                    bool forward, bool inclusive, int limit,
                                    const RowVisitor &visit) = 0;
    /// Rows whose leading components of index \p index equal \p values, in index order,
    /// leaving out row \p excludeRowId; at most \p limit rows (0: all).
    virtual StoreStatus findEqual(int index, const QList<StoreValue> &values, qint64 excludeRowId,
                                  int limit, const RowVisitor &visit) = 0;
    /// Deletes every row whose \p column equals \p value; \p removed receives how many.
    virtual StoreStatus removeEqual(int column, const StoreValue &value, bool noCase,
                                    qint64 *removed) = 0;
    /// Sets \p column to \p newValue in every row where it equals \p oldValue.
    virtual StoreStatus updateEqual(int column, const StoreValue &oldValue,
                                    const StoreValue &newValue, bool noCase) = 0;
    /// The highest value of \p column among rows whose \p groupColumns equal \p groupValues;
    /// a text column counts as the number it holds (0 when it is not a number). 0 when empty.
    virtual StoreStatus highestNumber(int column, const QList<int> &groupColumns,
                                      const QList<StoreValue> &groupValues, qint64 *highest) = 0;
    virtual StoreStatus count(qint64 *rows) = 0;

    // Rows being added. A station that reserves a row for a record it is adding marks it as
    // its own, in the transaction that reserves it; the mark names the station and lets any
    // other station tell when this one has ended (its process, however it ended), so that what
    // it left half made can be found. A row is never reported while its station lives.
    /// Marks row \p rowId as being added by this station (inside the transaction under way).
    virtual StoreStatus markAdding(qint64 rowId) = 0;
    /// Takes the mark off row \p rowId (stored, dropped or kept); Ok when it had none.
    virtual StoreStatus clearAdding(qint64 rowId) = 0;
    /// The marked rows that still exist and whose station has ended, in row order (marks of
    /// rows no longer stored are left out).
    virtual StoreStatus abandonedRows(QList<AbandonedRow> *rows) = 0;
};

/// A row that a bulk insert refused: its place among the rows given (counted from 0) and the
/// unique index whose value it repeats, of a stored row or of a row given before it.
struct BulkDuplicate
{
    qint64 row = 0;
    int index = 0;
};

/// Takes one new row of a bulk insert.
using BulkRowSink = std::function<StoreStatus(const RowSource &row)>;
/// Gives every new row of a bulk insert to the sink, and sets \p keep when they are to be
/// stored (left false: they are checked only).
using BulkRowProducer = std::function<StoreStatus(const BulkRowSink &sink, bool *keep)>;

/// A file's use by stations: who else holds it, as far as they can be named.
struct StoreHolders
{
    bool inThisProgram = false; ///< another context of this process has it open
    QStringList stations;       ///< "workstation (login)" of every other process holding it
};

/// Progress of a long operation on one file: \p percent from 0 to 100; answering false stops
/// the operation, which then leaves the file as it was.
using StoreProgress = std::function<bool(int percent)>;

/// Reports the start (\p begins) and end of each open that reads a store's layout from disk
/// (and converts it when it is older than the declared one).
using StoreOpenObserver = std::function<void(const QString &fileName, bool begins)>;

/// The stores of one working folder, shared by every context of the process: the files of the
/// folder itself (SqliteFolder) or the tables of one schema on a database server (PgFolder).
/// Everything above this interface behaves the same whichever of the two holds the data.
class StorageFolder
{
public:
    virtual ~StorageFolder() = default;
    StorageFolder(const StorageFolder &) = delete;
    StorageFolder &operator=(const StorageFolder &) = delete;

    /// The working folder: settings, reports and side files live there whichever store holds
    /// the data.
    const QString &folder() const { return m_folder; }
    /// Where the store \p fileName lives, in words a user can look up (a path, or a server's
    /// table).
    virtual QString pathOf(const QString &fileName) const = 0;
    virtual bool exists(const QString &fileName) const = 0;
    /// True when the stores are tables on a database server: checking, copying and salvaging
    /// whole files (storefile) are then the server's own care, not this program's.
    virtual bool onServer() const { return false; }

    /// Opens (or shares) the store \p fileName laid out as \p layout; a missing file is created
    /// when \p create is set, whole (table and indexes) or not at all, readable and writable by
    /// owner and group only. An empty (0-byte) file is damaged (NotADatabase). Status ReadOnly
    /// means the table is usable for reading only.
    virtual StoreStatus open(const QString &fileName, const TableLayout &layout, bool create,
                             StoreTable **table) = 0;
    /// Gives back one open of \p fileName; the store closes with its last open.
    virtual void close(const QString &fileName) = 0;
    /// Re-creates the indexes of \p fileName from \p layout.
    virtual StoreStatus rebuildKeys(const QString &fileName, const TableLayout &layout) = 0;

    /// Opens \p fileName as open() does, for this open alone: refused (Busy, with the holders
    /// named in the text) while another context of this process or any other process has the
    /// file open; while it stays open every other open of it, here or elsewhere, is refused.
    /// A process that ends, however it ends, gives its hold back with it.
    virtual StoreStatus openExclusive(const QString &fileName, const TableLayout &layout,
                                      bool create, StoreTable **table) = 0;
    virtual bool isExclusive(const QString &fileName) const = 0;
    /// Who besides this caller holds \p fileName.
    virtual StoreHolders holders(const QString &fileName) const = 0;
    /// The layout version recorded in \p fileName (which must exist); -1 when unreadable.
    virtual int layoutVersion(const QString &fileName) const = 0;
    /// A number that moves whenever another station commits a change to \p fileName (which
    /// this caller has open), read without reading any record, so that a list can poll it;
    /// -1 when the store cannot tell.
    virtual qint64 changeCounter(const QString &fileName) const
    {
        Q_UNUSED(fileName);
        return -1;
    }

    // Maintenance of a file this process holds exclusively (openExclusive()).
    /// Re-creates key \p index of the layout the file was opened with.
    virtual StoreStatus rebuildKey(const QString &fileName, int index,
                                   const StoreProgress &progress = {}) = 0;
    /// Compacts the file: frees the space of deleted records and rewrites the keys.
    virtual StoreStatus pack(const QString &fileName) = 0;
    /// Rewrites the file in its declared layout with every record (row ids and the numbering
    /// kept): written aside, then put in the file's place in one step.
    virtual StoreStatus freshen(const QString &fileName) = 0;

    /// Calls \p observer around every open that reads a layout from disk (empty: none).
    virtual void setOpenObserver(StoreOpenObserver observer) = 0;

    /// Begins one atomic transaction over \p fileNames (all already open), waiting at most
    /// \p waitMs for other stations. Until commit() or rollback(), table() gives the views of
    /// these files inside the transaction.
    virtual StoreStatus begin(const QStringList &fileNames, int waitMs) = 0;
    virtual StoreTable *table(const QString &fileName) = 0;
    virtual StoreStatus commit() = 0;
    virtual void rollback() = 0;
    virtual bool inTransaction() const = 0;

    /// Runs \p work inside a read transaction on \p fileName's own connection, so that its reads
    /// take the file's lock once and see one state of the file; inside a transaction already
    /// begun on that connection (or for a file not open) \p work runs as it is. Keep \p work
    /// short: other stations cannot write the file meanwhile.
    virtual StoreStatus readTransaction(const QString &fileName,
                                        const std::function<StoreStatus()> &work) = 0;
    /// Runs \p work inside a write transaction on \p fileName's own connection, committed when
    /// \p work answers Ok and rolled back otherwise; inside a transaction already begun on that
    /// connection \p work runs as part of it.
    virtual StoreStatus writeTransaction(const QString &fileName,
                                         const std::function<StoreStatus()> &work) = 0;

    /// True when bulkInsert() is this store's way of writing many new rows at once.
    virtual bool bulkInserts() const { return false; }
    /// Stores the new rows of \p fileName (open) that \p produce gives, all or none, without
    /// holding the file against other stations' writes while the rows come in and are checked:
    /// they are gathered aside, checked against the unique indexes, and moved into the file by
    /// one statement under its write lock. A row whose column \p numberColumn (-1: none) holds
    /// 0 or nothing takes the next number among rows of its \p groupColumns values, in the
    /// order given. Rows that repeat a unique value are listed in \p duplicates and then
    /// nothing is stored (Duplicate); nothing either when \p produce fails (its status is
    /// answered) or keeps nothing (Ok).
    virtual StoreStatus bulkInsert(const QString &fileName, int numberColumn,
                                   const QList<int> &groupColumns, const BulkRowProducer &produce,
                                   QList<BulkDuplicate> *duplicates);

protected:
    explicit StorageFolder(const QString &folder);

private:
    QString m_folder;
};

/// The words a Busy status gives for the holders \p h of a file.
QString heldText(const StoreHolders &h);

/// Whole storage files of a folder, seen from outside the stores' tables: checking, copying
/// and counting. Each works on any store of this program, the store of users and rights too.
namespace storefile {

/// Checks the store's pages and keys; every problem found is appended to \p problems. Failed
/// when the file cannot be read at all.
StoreStatus check(const QString &path, QStringList *problems);
/// Copies the store \p source to \p destination while other stations go on writing: a
/// consistent state of the file, taken by the store itself, written aside and then put in
/// place. \p rows receives the rows of every table at that state.
StoreStatus backup(const QString &source, const QString &destination, qint64 *rows,
                   const StoreProgress &progress = {});
/// The rows of every table of the store at \p path.
StoreStatus countRows(const QString &path, qint64 *rows);
/// The records of the data file at \p path (its rows of records, without the store's own
/// bookkeeping); Failed when the file holds no records table.
StoreStatus countRecords(const QString &path, qint64 *records);
/// What a salvage found.
struct SalvageReport
{
    qint64 recovered = 0;     ///< records written into the rebuilt file
    qint64 lostAtLeast = 0;   ///< records certainly lost
    qint64 lostAtMost = 0;    ///< records perhaps lost (some may have been deleted before)
    qint64 highestNumber = 0; ///< the highest record number the file had given
    QString keptAs;           ///< where the damaged original was kept
};
/// True when \p path starts as a store of this program's kind.
bool isStoreFile(const QString &path);
/// Rebuilds the store \p path from every record that can still be read out of its pages (a
/// damaged header, catalogue or interior page, or a cut-off end, hides none that is whole),
/// laid out as the empty store \p example; the damaged file is kept beside it (\p report says
/// where) and the rebuilt one takes its place in one step. Refused (Busy) while anyone has the file
/// open.
StoreStatus salvage(const QString &path, const QString &example, SalvageReport *report);
/// Writes an empty store with \p layout at \p path (replacing whatever is there).
StoreStatus writeEmpty(const QString &path, const TableLayout &layout);

} // namespace storefile
