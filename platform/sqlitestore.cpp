// The keyed store on SQLite. Each storage file is one SQLite database holding one table,
// "records", with a row id that never goes back (AUTOINCREMENT), a version number for lost-update
// detection, one column per field and one index per key. Connections are opened through Qt SQL's
// SQLite driver and used through the SQLite library it links, so the process has one copy of the
// library and its file locks.

#include "sqlitestore.h"

#include "sqlitepages.h"

#include "sidelock.h"
#include "stationname.h"
#include "wholefile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QVariant>

#include <sqlite3.h>

#include <cstdio>
#include <map>
#include <utility>

namespace {

// The busy timeout every connection waits for another connection's lock before a statement gives
// up with SQLITE_BUSY, which statusOf() turns into Busy. begin() narrows it to the caller's wait
// only around its BEGIN IMMEDIATE and then sets it back to this value.
constexpr int LockWaitMs = 10000;
// The most files a transaction connection keeps attached besides its main file. When a new
// transaction would go past it, begin() first detaches the attached files that the new transaction
// does not name.
constexpr int MaxAttached = 10;

// The text of the connection's most recent error, used as the text of every status built from a
// SQLite result code.
QString sqliteError(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

// Extended result codes are switched on for every connection, so only the low byte is compared.
// For example, SQLITE_CONSTRAINT_UNIQUE is 2067, and 2067 & 0xFF is 19, which is SQLITE_CONSTRAINT
// and becomes Duplicate. SQLITE_DONE and SQLITE_ROW count as success, so a step's result can be
// passed in directly.
StoreStatus statusOf(int rc, sqlite3 *db)
{
    switch (rc & 0xFF) {
    case SQLITE_OK:
    case SQLITE_DONE:
    case SQLITE_ROW:
        return {};
    case SQLITE_CONSTRAINT:
        return {StoreCode::Duplicate, sqliteError(db)};
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
        return {StoreCode::Busy, sqliteError(db)};
    case SQLITE_NOTADB:
    case SQLITE_CORRUPT:
        return {StoreCode::NotADatabase, sqliteError(db)};
    case SQLITE_READONLY:
    case SQLITE_PERM:
        return {StoreCode::ReadOnly, sqliteError(db)};
    default:
        return {StoreCode::Failed, sqliteError(db)};
    }
}

// Makes any name usable as an SQL identifier by doubling its inner double quotes and wrapping it
// in them: a"b becomes "a""b". It quotes column, index and schema names alike.
QByteArray quoted(const QByteArray &name)
{
    QByteArray q = name;
    q.replace('"', "\"\"");
    return '"' + q + '"';
}

// One SQLite connection, opened through Qt SQL.
class Connection final
{
public:
    // Each connection is given its own Qt connection name from a running counter, so several
    // connections to one file can stand side by side in Qt's registry. The raw sqlite3 handle is
    // then taken from the driver, and every later call goes straight to the SQLite library with
    // extended result codes and the standard busy timeout.
    static std::unique_ptr<Connection> open(const QString &path, StoreStatus *status)
    {
        static int serial = 0;
        auto c = std::unique_ptr<Connection>(new Connection);
        c->m_name = QStringLiteral("ostrevan-store-%1").arg(++serial);
        QSqlDatabase qdb = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), c->m_name);
        qdb.setDatabaseName(path);
        if (!qdb.open()) {
            *status = {StoreCode::Failed, qdb.lastError().text()};
            return nullptr;
        }
        // The QSQLITE driver's handle() is a QVariant holding a sqlite3 pointer; constData()
        // points at that pointer, so it is dereferenced once.
        c->m_db = *static_cast<sqlite3 *const *>(qdb.driver()->handle().constData());
        sqlite3_extended_result_codes(c->m_db, 1);
        sqlite3_busy_timeout(c->m_db, LockWaitMs);
        *status = {};
        return c;
    }

    // The QSqlDatabase copy lives in its own block so that it is destroyed before
    // removeDatabase(); Qt warns about a connection that is removed while a copy of it is still in
    // use. Statements prepared on the handle have to be finalized by their owners before this
    // runs.
    ~Connection()
    {
        m_db = nullptr;
        {
            QSqlDatabase qdb = QSqlDatabase::database(m_name, false);
            qdb.close();
        }
        QSqlDatabase::removeDatabase(m_name);
    }

    sqlite3 *db() const { return m_db; }

    /// Runs \p st (prepared from \p sql on first use) to its end.
    StoreStatus step(sqlite3_stmt *&st, const char *sql)
    {
        if (!st) {
            const int rc =
                sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
            if (rc != SQLITE_OK)
                return statusOf(rc, m_db);
        }
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        return statusOf(rc, m_db);
    }

    // Runs one or more statements in a single call. When sqlite3_exec hands back its own message,
    // that message replaces the connection's error text and is then freed with sqlite3_free.
    StoreStatus exec(const char *sql)
    {
        char *err = nullptr;
        const int rc = sqlite3_exec(m_db, sql, nullptr, nullptr, &err);
        StoreStatus s = statusOf(rc, m_db);
        if (err) {
            s.text = QString::fromUtf8(err);
            sqlite3_free(err);
        }
        return s;
    }

private:
    Connection() = default;
    QString m_name;
    sqlite3 *m_db = nullptr;
};

// Binds a row's values to the parameters of a statement, column i to parameter i + 1.
class StatementWriter final : public RowWriter
{
public:
    // Parameters are counted from 1 in SQLite, so column i goes to parameter i + 1. An empty view
    // with no data is bound as "" and not as a null pointer, because a null pointer would bind SQL
    // NULL, which the NOT NULL columns refuse. SQLITE_TRANSIENT copies the bytes, since the view
    // need not outlive the call.
    explicit StatementWriter(sqlite3_stmt *st)
        : m_st(st)
    {
    }
    void integer(int c, qint64 v) override { sqlite3_bind_int64(m_st, c + 1, v); }
    void real(int c, double v) override { sqlite3_bind_double(m_st, c + 1, v); }
    void text(int c, QByteArrayView v) override
    {
        sqlite3_bind_text(m_st, c + 1, v.data() ? v.data() : "", int(v.size()), SQLITE_TRANSIENT);
    }
    void blob(int c, QByteArrayView v) override
    {
        sqlite3_bind_blob(m_st, c + 1, v.data() ? v.data() : "", int(v.size()), SQLITE_TRANSIENT);
    }

private:
    sqlite3_stmt *m_st;
};

// Reads a result row whose first two columns are the row id and version.
class StatementReader final : public RowReader
{
public:
    // Field c sits two result columns on, past rid and _ver, which is why every SELECT of rows
    // starts with m_columns. A text or blob view points into the statement's own memory and holds
    // only until the next step or reset.
    explicit StatementReader(sqlite3_stmt *st)
        : m_st(st)
    {
    }
    qint64 integer(int c) const override { return sqlite3_column_int64(m_st, c + 2); }
    double real(int c) const override { return sqlite3_column_double(m_st, c + 2); }
    QByteArrayView text(int c) const override
    {
        const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(m_st, c + 2));
        return QByteArrayView(p, sqlite3_column_bytes(m_st, c + 2));
    }
    QByteArrayView blob(int c) const override
    {
        const auto *p = static_cast<const char *>(sqlite3_column_blob(m_st, c + 2));
        return QByteArrayView(p, sqlite3_column_bytes(m_st, c + 2));
    }

private:
    sqlite3_stmt *m_st;
};

// The caller numbers the parameter. A Blob value takes its bytes from the same text member as a
// Text value.
void bindValue(sqlite3_stmt *st, int param, const StoreValue &v)
{
    switch (v.type) {
    case ColumnType::Integer:
        sqlite3_bind_int64(st, param, v.integer);
        break;
    case ColumnType::Real:
        sqlite3_bind_double(st, param, v.real);
        break;
    case ColumnType::Text:
        sqlite3_bind_text(st, param, v.text.constData(), int(v.text.size()), SQLITE_TRANSIENT);
        break;
    case ColumnType::Blob:
        sqlite3_bind_blob(st, param, v.text.constData(), int(v.text.size()), SQLITE_TRANSIENT);
        break;
    }
}

// Every field is NOT NULL with an empty default, so a row always holds a value of its field's
// type. copyRowsSql() turns NULLs from older layouts into these same empty values.
const char *sqlType(ColumnType t)
{
    switch (t) {
    case ColumnType::Integer:
        return "INTEGER NOT NULL DEFAULT 0";
    case ColumnType::Real:
        return "REAL NOT NULL DEFAULT 0";
    case ColumnType::Text:
        return "TEXT NOT NULL DEFAULT ''";
    case ColumnType::Blob:
        return "BLOB NOT NULL DEFAULT x''";
    }
    return "";
}

// AUTOINCREMENT keeps the highest row id ever given in sqlite_sequence, so a deleted row's id is
// never given again. For example, fields name (Text) and qty (Integer) give: CREATE TABLE
// records(rid INTEGER PRIMARY KEY AUTOINCREMENT, _ver INTEGER NOT NULL DEFAULT 1, "name" TEXT NOT
// NULL DEFAULT '', "qty" INTEGER NOT NULL DEFAULT 0).
QByteArray createTableSql(const TableLayout &layout)
{
    QByteArray sql = "CREATE TABLE records(rid INTEGER PRIMARY KEY AUTOINCREMENT, "
                     "_ver INTEGER NOT NULL DEFAULT 1";
    for (const ColumnDef &c : layout.columns)
        sql += ", " + quoted(c.name) + ' ' + sqlType(c.type);
    return sql + ')';
}

// The column as it takes part in an index's order and comparisons.
QByteArray keyTerm(const TableLayout &layout, const IndexDef &ix, int column)
{
    QByteArray t = quoted(layout.columns[column].name);
    // Only text columns take NOCASE; the flag has no effect on columns of other types.
    if (ix.noCase && layout.columns[column].type == ColumnType::Text)
        t += " COLLATE NOCASE";
    return t;
}

// prepareSchema() compares this text with the SQL that sqlite_master keeps for each index, so it
// must come out the same every time for the same layout. Any change in how it is built makes every
// existing file report its keys as damaged until they are rebuilt.
QByteArray createIndexSql(const TableLayout &layout, const IndexDef &ix)
{
    QByteArray sql = ix.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
    sql += quoted(ix.name) + " ON records(";
    for (int i = 0; i < ix.columns.size(); ++i)
        sql += (i ? ", " : "") + keyTerm(layout, ix, ix.columns[i]);
    return sql + ')';
}

// The table of a file's rows being added (see StoreTable::markAdding), in schema \p schema.
QByteArray addingTableSql(const QByteArray &schema)
{
    // rid is the primary key, so a row has at most one mark; markAdding() replaces an earlier mark
    // of the same row. slot and token are those of the station's hold of the working folder's side
    // file.
    return "CREATE TABLE IF NOT EXISTS " + schema +
           ".adding(rid INTEGER PRIMARY KEY, station TEXT NOT NULL, slot INTEGER NOT NULL, token "
           "TEXT NOT NULL)";
}

// One store table, reached through a connection under the schema m_schema ("main" for a file's own
// connection, an attached schema inside a transaction). Statements are built on first use, kept in
// m_cache under a key that names everything that shapes their SQL, and only have their parameters
// bound again on later calls.
class SqliteTable final : public StoreTable
{
public:
    /// \p station is this process's hold of the working folder, whose name slot marks the rows
    /// it is adding (nullptr: none are marked).
    SqliteTable(Connection *c, QByteArray schema, TableLayout layout, const SideLock *station)
        : m_conn(c)
        , m_schema(quoted(schema))
        , m_table(m_schema + ".records")
        , m_layout(std::move(layout))
        , m_station(station)
    {
        // rid and _ver come first in every row read, which is where StatementReader's offset of 2
        // and stepRows() take the row id and version from.
        m_columns = "rid, _ver";
        for (const ColumnDef &col : m_layout.columns)
            m_columns += ", " + quoted(col.name);
    }

    // The cached statements must be finalized before their connection closes or is replaced.
    // Emptying the cache makes the next call of each method prepare its statement again.
    ~SqliteTable() override { finalize(); }

    void finalize()
    {
        for (sqlite3_stmt *st : std::as_const(m_cache))
            sqlite3_finalize(st);
        m_cache.clear();
    }

    const TableLayout &layout() const override { return m_layout; }

    /// Goes on with connection \p c (the file was replaced underneath).
    void reconnect(Connection *c)
    {
        finalize();
        m_conn = c;
    }

    // rid and _ver are left to their defaults: rid takes the next AUTOINCREMENT number and _ver
    // starts at 1. The row source writes field i to parameter i + 1. The new row id is the
    // connection's last inserted row id.
    StoreStatus insert(const RowSource &row, qint64 *rowId) override
    {
        sqlite3_stmt *st = nullptr;
        if (auto s = prepare(
                "insert",
                [&] {
                    QByteArray sql = "INSERT INTO " + m_table + '(';
                    QByteArray vals;
                    for (int i = 0; i < m_layout.columns.size(); ++i) {
                        sql += (i ? ", " : "") + quoted(m_layout.columns[i].name);
                        vals += i ? ", ?" : "?";
                    }
                    return sql + ") VALUES(" + vals + ')';
                },
                &st);
            !s.ok())
            return s;
        StatementWriter w(st);
        row(w);
        const StoreStatus s = stepDone(st);
        if (s.ok() && rowId)
            *rowId = sqlite3_last_insert_rowid(m_conn->db());
        return s;
    }

    // An optimistic update: the row changes only while its stored version still equals the
    // caller's, and every change raises _ver by one. The n fields take parameters 1..n, then the
    // row id n + 1 and the version n + 2; with three fields that is ?4 and ?5.
    StoreStatus update(qint64 rowId, qint64 version, const RowSource &row,
                       qint64 *newVersion) override
    {
        sqlite3_stmt *st = nullptr;
        const int n = int(m_layout.columns.size());
        if (auto s = prepare(
                "update",
                [&] {
                    QByteArray sql = "UPDATE " + m_table + " SET ";
                    for (int i = 0; i < n; ++i)
                        sql += quoted(m_layout.columns[i].name) + "=?, ";
                    return sql + "_ver=_ver+1 WHERE rid=? AND _ver=?";
                },
                &st);
            !s.ok())
            return s;
        StatementWriter w(st);
        row(w);
        sqlite3_bind_int64(st, n + 1, rowId);
        sqlite3_bind_int64(st, n + 2, version);
        if (auto s = stepDone(st); !s.ok())
            return s;
        // sqlite3_changes() counts the rows changed by the connection's most recent statement.
        // Exactly one means the row held the expected version.
        if (sqlite3_changes(m_conn->db()) == 1) {
            if (newVersion)
                *newVersion = version + 1;
            return {};
        }
        bool exists = false;
        // The visitor stops after the first row. A row that is still there has another version
        // (Conflict); a missing row was removed (NotFound).
        if (auto s = read(rowId,
                          [&](const RowReader &, qint64, qint64) {
                              exists = true;
                              return false;
                          });
            !s.ok())
            return s;
        return exists ? StoreStatus{StoreCode::Conflict, QStringLiteral("record changed")}
                      : StoreStatus{StoreCode::NotFound, QStringLiteral("record no longer exists")};
    }

    StoreStatus remove(qint64 rowId) override
    {
        sqlite3_stmt *st = nullptr;
        if (auto s = prepare(
                "remove", [&] { return "DELETE FROM " + m_table + " WHERE rid=?"; }, &st);
            !s.ok())
            return s;
        sqlite3_bind_int64(st, 1, rowId);
        if (auto s = stepDone(st); !s.ok())
            return s;
        // No row with that id was deleted, so the record was already gone.
        if (sqlite3_changes(m_conn->db()) == 0)
            return {StoreCode::NotFound, QStringLiteral("record no longer exists")};
        return {};
    }

    StoreStatus read(qint64 rowId, const RowVisitor &visit) override
    {
        sqlite3_stmt *st = nullptr;
        if (auto s = prepare(
                "read", [&] { return "SELECT " + m_columns + " FROM " + m_table + " WHERE rid=?"; },
                &st);
            !s.ok())
            return s;
        sqlite3_bind_int64(st, 1, rowId);
        return stepRows(st, visit);
    }

    StoreStatus scan(int index, const QList<StoreValue> &from, bool useRowId, qint64 fromRowId,
                     bool forward, bool inclusive, int limit, const RowVisitor &visit) override
    {
        // An index below 0 means row id order, with no key parts. given is the number of key
        // values the caller supplied, capped at the index's width.
        const int keyParts = index < 0 ? 0 : int(m_layout.indexes[index].columns.size());
        const int given = int(std::min<qsizetype>(from.size(), keyParts));
        // Equal keys come in storage order, so a position between them needs the row id.
        if (!(useRowId && given == keyParts))
            return scanAfterKey(index, from, given, forward, inclusive, limit, visit);
        // No other row shares a unique key, so the row id adds nothing to the position.
        if (index >= 0 && m_layout.indexes[index].unique)
            return scanAfterKey(index, from, keyParts, forward, inclusive, limit, visit);
        // SQLite seeks an index on a row-value comparison only up to the last key column, not
        // on the row id after it, so a position among equal keys is read as two seeks: the rest
        // of the rows with that key, then the rows with greater keys.
        int seen = 0;
        // With no index and a row id position, both counts are 0, so this single seek is simply
        // "rid > ? ORDER BY rid" and the keyParts check below returns at once.
        bool stopped = false;
        const StoreStatus s = scanEqualKey(index, from, fromRowId, forward, inclusive, limit,
                                           [&](const RowReader &r, qint64 id, qint64 v) {
                                               ++seen;
                                               stopped = !visit(r, id, v);
                                               return !stopped;
                                           });
        // The second seek runs only if the first was not stopped by the visitor and did not use up
        // the limit. It gets what is left of the limit (50 asked and 12 ties read leave 38; 0
        // stays "no limit") and is never inclusive, since rows with the position's own key were
        // all covered by the first seek.
        if (!s.ok() || stopped || keyParts == 0 || (limit > 0 && seen >= limit))
            return s;
        return scanAfterKey(index, from, keyParts, forward, false, limit > 0 ? limit - seen : 0,
                            visit);
    }

    StoreStatus scanOrdered(const QList<OrderTerm> &terms, const QList<ColumnMatch> &match,
                            const QList<StoreValue> &from, bool useRowId, qint64 fromRowId,
                            bool forward, bool inclusive, int limit,
                            const RowVisitor &visit) override
    {
        // terms are the sort order and match the equality conditions every row must meet. Fewer
        // position values than terms, or no row id, need only one seek.
        const int given = int(std::min(from.size(), terms.size()));
        if (!(useRowId && given == terms.size()))
            return orderedScan(terms, match, from, given, false, 0, forward, inclusive, limit,
                               visit);
        // As in scan(): the rest of the rows whose terms equal the position's, then the rows
        // whose terms come after it.
        int seen = 0;
        bool stopped = false;
        const StoreStatus s =
            orderedScan(terms, match, from, given, true, fromRowId, forward, inclusive, limit,
                        [&](const RowReader &r, qint64 id, qint64 v) {
                            ++seen;
                            stopped = !visit(r, id, v);
                            return !stopped;
                        });
        // An empty order has nothing after its tie group: the first seek, "rid after the
        // position", already read every remaining row.
        if (!s.ok() || stopped || terms.isEmpty() || (limit > 0 && seen >= limit))
            return s;
        return orderedScan(terms, match, from, given, false, 0, forward, false,
                           limit > 0 ? limit - seen : 0, visit);
    }

    StoreStatus findEqual(int index, const QList<StoreValue> &values, qint64 excludeRowId,
                          int limit, const RowVisitor &visit) override
    {
        // Rows whose first values.size() index columns equal values, excluding the row
        // excludeRowId, in index order and then by row id. Parameter 1 is the excluded id,
        // 2..given+1 the values and given+2 the limit (-1 for none).
        const IndexDef &ix = m_layout.indexes[index];
        const int given = int(values.size());
        const QByteArray cacheKey =
            "eq:" + QByteArray::number(index) + ':' + QByteArray::number(given);
        sqlite3_stmt *st = nullptr;
        if (auto s = prepare(
                cacheKey,
                [&] {
                    QByteArray sql = "SELECT " + m_columns + " FROM " + m_table + " WHERE rid<>?";
                    QByteArray order;
                    for (int i = 0; i < ix.columns.size(); ++i) {
                        const QByteArray t = keyTerm(m_layout, ix, ix.columns[i]);
                        if (i < given)
                            sql += " AND " + t + "=?";
                        order += t + ", ";
                    }
                    return sql + " ORDER BY " + order + "rid LIMIT ?";
                },
                &st);
            !s.ok())
            return s;
        sqlite3_bind_int64(st, 1, excludeRowId);
        for (int i = 0; i < given; ++i)
            bindValue(st, i + 2, values[i]);
        sqlite3_bind_int64(st, given + 2, limit > 0 ? limit : -1);
        return stepRows(st, visit);
    }

    StoreStatus removeEqual(int column, const StoreValue &value, bool noCase,
                            qint64 *removed) override
    {
        sqlite3_stmt *st = nullptr;
        // The 'n' suffix keeps the NOCASE and exact-case statements apart in the cache, since they
        // differ in SQL.
        const QByteArray key = "rmeq:" + QByteArray::number(column) + (noCase ? "n" : "");
        if (auto s = prepare(
                key,
                [&] { return "DELETE FROM " + m_table + " WHERE " + term(column, noCase) + "=?"; },
                &st);
            !s.ok())
            return s;
        bindValue(st, 1, value);
        const StoreStatus s = stepDone(st);
        if (s.ok() && removed)
            *removed = sqlite3_changes(m_conn->db());
        return s;
    }

    // Sets the column to newValue in every row that holds oldValue, and raises each changed row's
    // version, so a holder of an older copy of one of those rows gets Conflict on its next update.
    StoreStatus updateEqual(int column, const StoreValue &oldValue, const StoreValue &newValue,
                            bool noCase) override
    {
        sqlite3_stmt *st = nullptr;
        const QByteArray key = "upeq:" + QByteArray::number(column) + (noCase ? "n" : "");
        if (auto s = prepare(
                key,
                [&] {
                    return "UPDATE " + m_table + " SET " + quoted(m_layout.columns[column].name) +
                           "=?, _ver=_ver+1 WHERE " + term(column, noCase) + "=?";
                },
                &st);
            !s.ok())
            return s;
        bindValue(st, 1, newValue);
        bindValue(st, 2, oldValue);
        return stepDone(st);
    }

    StoreStatus highestNumber(int column, const QList<int> &groupColumns,
                              const QList<StoreValue> &groupValues, qint64 *highest) override
    {
        // A text column is compared as numbers: strings of digits only are cast, all others count
        // as 0. For example, "12", "7", "A3", "" and "007" give 12, 7, 0, 0 and 7, so the highest
        // is 12.
        const bool textual = m_layout.columns[column].type == ColumnType::Text;
        QByteArray key = "max:" + QByteArray::number(column);
        for (int g : groupColumns)
            key += ',' + QByteArray::number(g);
        sqlite3_stmt *st = nullptr;
        if (auto s = prepare(
                key,
                [&] {
                    const QByteArray c = quoted(m_layout.columns[column].name);
                    QByteArray where = " WHERE 1";
                    for (int g : groupColumns)
                        where += " AND " + quoted(m_layout.columns[g].name) + "=?";
                    // A text number is its digits; any other text counts as 0.
                    if (textual)
                        return "SELECT rid, _ver, MAX(CASE WHEN " + c + "='' OR " + c +
                               " GLOB '*[^0-9]*' THEN 0 ELSE CAST(" + c +
                               " AS INTEGER) END) FROM " + m_table + where;
                    // A non-text column is read from the row with the greatest value, one row at
                    // most. With no row, nothing is visited and *highest stays 0. In the text
                    // form, MAX over no rows still gives one row, whose NULL reads as 0.
                    return "SELECT rid, _ver, " + c + " FROM " + m_table + where + " ORDER BY " +
                           c + " DESC LIMIT 1";
                },
                &st);
            !s.ok())
            return s;
        // groupValues must line up with the groupColumns that formed the cache key: value i is
        // bound to parameter i + 1.
        for (int i = 0; i < groupValues.size(); ++i)
            bindValue(st, i + 1, groupValues[i]);
        *highest = 0;
        return stepRows(st, [&](const RowReader &r, qint64, qint64) {
            *highest = r.integer(0);
            return false;
        });
    }

    // The two zeros stand where rid and _ver normally are, so the count lands in field 0 of
    // StatementReader.
    StoreStatus count(qint64 *rows) override
    {
        sqlite3_stmt *st = nullptr;
        if (auto s = prepare(
                "count", [&] { return "SELECT 0, 0, count(*) FROM " + m_table; }, &st);
            !s.ok())
            return s;
        return stepRows(st, [&](const RowReader &r, qint64, qint64) {
            *rows = r.integer(0);
            return false;
        });
    }

    // The marks of rows being added live in a table "adding" of the file itself, made with the
    // first mark, so that a mark is written and taken off in the transaction that writes its row.
    StoreStatus markAdding(qint64 rowId) override
    {
        // Without a station hold, or with no name slot in it, rows are not marked and the call
        // succeeds.
        if (!m_station || m_station->slot() < 0)
            return {};
        // CREATE TABLE IF NOT EXISTS runs each time, because the adding table exists only once
        // some row has been marked.
        if (auto s = m_conn->exec(addingTableSql(m_schema).constData()); !s.ok())
            return s;
        sqlite3_stmt *st = nullptr;
        if (auto s = prepare(
                "mark",
                [&] {
                    return "INSERT OR REPLACE INTO " + m_schema +
                           ".adding(rid, station, slot, token) VALUES(?, ?, ?, ?)";
                },
                &st);
            !s.ok())
            return s;
        const QByteArray name = holderName();
        sqlite3_bind_int64(st, 1, rowId);
        sqlite3_bind_text(st, 2, name.constData(), int(name.size()), SQLITE_TRANSIENT);
        sqlite3_bind_int(st, 3, m_station->slot());
        sqlite3_bind_text(st, 4, m_station->token().constData(), int(m_station->token().size()),
                          SQLITE_TRANSIENT);
        return stepDone(st);
    }

    StoreStatus clearAdding(qint64 rowId) override
    {
        // A file with no adding table has nothing to clear. Checking first also keeps a DELETE
        // from being prepared against a table that does not exist, which would fail.
        bool marks = false;
        if (auto s = hasMarks(&marks); !s.ok() || !marks)
            return s;
        sqlite3_stmt *st = nullptr;
        if (auto s = prepare(
                "unmark", [&] { return "DELETE FROM " + m_schema + ".adding WHERE rid=?"; }, &st);
            !s.ok())
            return s;
        sqlite3_bind_int64(st, 1, rowId);
        return stepDone(st);
    }

    // Only marks whose row still exists are looked at, by the join. A mark whose slot and token no
    // longer belong to a live holder of the working folder's side file is reported with the
    // station name it recorded, in row id order.
    StoreStatus abandonedRows(QList<AbandonedRow> *rows) override
    {
        bool marks = false;
        if (auto s = hasMarks(&marks); !s.ok() || !marks || !m_station)
            return s;
        sqlite3_stmt *st = nullptr;
        if (auto s = prepare(
                "abandoned",
                [&] {
                    return "SELECT a.rid, a.slot, a.token, a.station FROM " + m_schema +
                           ".adding a JOIN " + m_table + " r ON r.rid=a.rid ORDER BY a.rid";
                },
                &st);
            !s.ok())
            return s;
        // Stepped here and not through stepRows(), because these result columns are not the rid,
        // _ver, fields layout that StatementReader expects.
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            const QByteArray token(reinterpret_cast<const char *>(sqlite3_column_text(st, 2)),
                                   sqlite3_column_bytes(st, 2));
            // The station's slot in the working folder's side file is given back by the system
            // when its process ends, however it ends.
            if (SideLock::stillHeld(m_station->path(), sqlite3_column_int(st, 1), token))
                continue;
            rows->append(
                {sqlite3_column_int64(st, 0),
                 QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 3)),
                                   sqlite3_column_bytes(st, 3))});
        }
        const StoreStatus s = statusOf(rc, m_conn->db());
        sqlite3_reset(st);
        return s;
    }

private:
    // Looks in the catalogue of this table's own schema, so an attached file is judged by its own
    // adding table.
    StoreStatus hasMarks(bool *marks)
    {
        sqlite3_stmt *st = nullptr;
        if (auto s = prepare(
                "marks",
                [&] {
                    return "SELECT count(*) FROM " + m_schema +
                           ".sqlite_master WHERE type='table' AND name='adding'";
                },
                &st);
            !s.ok())
            return s;
        const int rc = sqlite3_step(st);
        *marks = rc == SQLITE_ROW && sqlite3_column_int(st, 0) > 0;
        const StoreStatus s = statusOf(rc, m_conn->db());
        sqlite3_reset(st);
        return s;
    }

    // The same as keyTerm() but for any column and a caller's case flag, outside an index.
    QByteArray term(int column, bool noCase) const
    {
        QByteArray t = quoted(m_layout.columns[column].name);
        if (noCase && m_layout.columns[column].type == ColumnType::Text)
            t += " COLLATE NOCASE";
        return t;
    }

    // rid comes last, in the same direction, so rows with equal keys still have one fixed order.
    // That order is the one the row id comparisons of scanEqualKey() and orderedScan() step
    // through. With no index the order is rid alone.
    QByteArray orderBy(int index, bool forward) const
    {
        const char *dir = forward ? "" : " DESC";
        QByteArray order;
        if (index >= 0)
            for (int c : m_layout.indexes[index].columns)
                order += keyTerm(m_layout, m_layout.indexes[index], c) + dir + ", ";
        return " ORDER BY " + order + "rid" + dir;
    }

    // Rows whose first \p given key components come after (or at, when \p inclusive) \p from.
    // The collation goes on the parameters, not the columns: SQLite seeks an index on a
    // row-value comparison only when its left side is plain columns.
    StoreStatus scanAfterKey(int index, const QList<StoreValue> &from, int given, bool forward,
                             bool inclusive, int limit, const RowVisitor &visit)
    {
        // For an index on (a Text NOCASE, b Integer) with given 2, forward and not inclusive, the
        // statement is: WHERE ("a", "b") > (? COLLATE NOCASE, ?) ORDER BY "a" COLLATE NOCASE, "b",
        // rid LIMIT ?. With given 0 there is no WHERE, and the index still sets the order.
        const QByteArray cacheKey = "scan:" + QByteArray::number(index) + ':' +
                                    QByteArray::number(given) + (forward ? "f" : "b") +
                                    (inclusive ? "i" : "x");
        sqlite3_stmt *st = nullptr;
        if (auto s = prepare(
                cacheKey,
                [&] {
                    QByteArray sql = "SELECT " + m_columns + " FROM " + m_table;
                    if (given > 0) {
                        const IndexDef &ix = m_layout.indexes[index];
                        QByteArray terms, params;
                        for (int i = 0; i < given; ++i) {
                            const int c = ix.columns[i];
                            terms += (i ? ", " : "") + quoted(m_layout.columns[c].name);
                            params += i ? ", ?" : "?";
                            if (ix.noCase && m_layout.columns[c].type == ColumnType::Text)
                                params += " COLLATE NOCASE";
                        }
                        const char *op =
                            forward ? (inclusive ? ">=" : ">") : (inclusive ? "<=" : "<");
                        sql += " WHERE (" + terms + ") " + op + " (" + params + ')';
                    }
                    return sql + orderBy(index, forward) + " LIMIT ?";
                },
                &st);
            !s.ok())
            return s;
        for (int i = 0; i < given; ++i)
            bindValue(st, i + 1, from[i]);
        // The limit parameter follows the position values; -1 is SQLite's "no limit".
        sqlite3_bind_int64(st, given + 1, limit > 0 ? limit : -1);
        return stepRows(st, visit);
    }

    // Rows whose whole key equals \p from and that come after (or at) row \p fromRowId.
    StoreStatus scanEqualKey(int index, const QList<StoreValue> &from, qint64 fromRowId,
                             bool forward, bool inclusive, int limit, const RowVisitor &visit)
    {
        // Parameters 1..keyParts are the key, then the row id and the limit. The key terms carry
        // the index's collation, so "equal" means equal as the index compares.
        const int keyParts = index < 0 ? 0 : int(m_layout.indexes[index].columns.size());
        const QByteArray cacheKey =
            "tie:" + QByteArray::number(index) + (forward ? "f" : "b") + (inclusive ? "i" : "x");
        sqlite3_stmt *st = nullptr;
        if (auto s = prepare(
                cacheKey,
                [&] {
                    QByteArray sql = "SELECT " + m_columns + " FROM " + m_table + " WHERE ";
                    for (int i = 0; i < keyParts; ++i)
                        sql += keyTerm(m_layout, m_layout.indexes[index],
                                       m_layout.indexes[index].columns[i]) +
                               "=? AND ";
                    sql += QByteArray("rid") +
                           (forward ? (inclusive ? ">=" : ">") : (inclusive ? "<=" : "<")) + '?';
                    return sql + orderBy(index, forward) + " LIMIT ?";
                },
                &st);
            !s.ok())
            return s;
        for (int i = 0; i < keyParts; ++i)
            bindValue(st, i + 1, from[i]);
        sqlite3_bind_int64(st, keyParts + 1, fromRowId);
        sqlite3_bind_int64(st, keyParts + 2, limit > 0 ? limit : -1);
        return stepRows(st, visit);
    }

    // One statement of scanOrdered(): with \p ties, the rows whose terms all equal \p from and
    // whose row id comes after \p fromRowId; otherwise the rows whose first \p given terms come
    // after \p from. Parameters are numbered: the matches, the position, the row id, the limit.
    StoreStatus orderedScan(const QList<OrderTerm> &terms, const QList<ColumnMatch> &match,
                            const QList<StoreValue> &from, int given, bool ties, qint64 fromRowId,
                            bool forward, bool inclusive, int limit, const RowVisitor &visit)
    {
        // The key names every input that shapes the SQL: ties or after-position, the number of
        // position terms, direction, inclusiveness, each term's column, direction and case, and
        // each match's column and case.
        QByteArray cacheKey = "ord:" + QByteArray(ties ? "t" : "a") + QByteArray::number(given) +
                              (forward ? "f" : "b") + (inclusive ? "i" : "x");
        for (const OrderTerm &t : terms)
            cacheKey += ',' + QByteArray::number(t.column) + (t.descending ? "d" : "") +
                        (t.noCase ? "n" : "");
        cacheKey += '|';
        for (const ColumnMatch &m : match)
            cacheKey += QByteArray::number(m.column) + (m.noCase ? "n," : ",");
        const int m0 = int(match.size());
        // terms0 counts the parameters before the row id: the matches, then one per position value
        // used.
        const int terms0 = m0 + (ties ? int(terms.size()) : given);
        sqlite3_stmt *st = nullptr;
        if (auto s = prepare(
                cacheKey,
                [&] {
                    // Parameters are numbered explicitly because one position value appears in
                    // several branches of the OR expression below, and a numbered parameter is
                    // bound once for all its uses.
                    const auto param = [&](int number, const ColumnDef &c, bool noCase) {
                        QByteArray p = '?' + QByteArray::number(number);
                        if (noCase && c.type == ColumnType::Text)
                            p += " COLLATE NOCASE";
                        return p;
                    };
                    QByteArray where = " WHERE 1";
                    for (int i = 0; i < m0; ++i) {
                        const ColumnDef &c = m_layout.columns[match[i].column];
                        where += " AND " + quoted(c.name) + '=' + param(i + 1, c, match[i].noCase);
                    }
                    const char *inc = inclusive ? "=" : "";
                    if (ties) {
                        for (int i = 0; i < terms.size(); ++i) {
                            const ColumnDef &c = m_layout.columns[terms[i].column];
                            where += " AND " + quoted(c.name) + '=' +
                                     param(m0 + i + 1, c, terms[i].noCase);
                        }
                        where += QByteArray(" AND rid") + (forward ? ">" : "<") + inc + '?' +
                                 QByteArray::number(terms0 + 1);
                    } else if (given > 0) {
                        // Mixed directions rule out a row-value comparison: term i decides when
                        // the terms before it are equal.
                        QByteArray after;
                        for (int i = 0; i < given; ++i) {
                            QByteArray conj;
                            for (int j = 0; j <= i; ++j) {
                                const ColumnDef &c = m_layout.columns[terms[j].column];
                                // A term compares downward when its direction and the scan's
                                // differ: descending read forward, or ascending read backward.
                                const bool down = terms[j].descending == forward;
                                // For terms A ascending and B descending, read forward and not
                                // inclusive, with both values given, the condition is ("A">?1) OR
                                // ("A"=?1 AND "B"<?2). Inclusive turns only the last branch's
                                // operator into "<=".
                                const QByteArray op = j < i ? "="
                                                            : QByteArray(down ? "<" : ">") +
                                                                  (i == given - 1 ? inc : "");
                                conj += (j ? " AND " : "") + quoted(c.name) + op +
                                        param(m0 + j + 1, c, terms[j].noCase);
                            }
                            after += (i ? " OR (" : "(") + conj + ')';
                        }
                        where += " AND (" + after + ')';
                    }
                    QByteArray order;
                    for (const OrderTerm &t : terms) {
                        order += quoted(m_layout.columns[t.column].name);
                        if (t.noCase && m_layout.columns[t.column].type == ColumnType::Text)
                            order += " COLLATE NOCASE";
                        // Reading backward reverses every term, so the same statement shape serves
                        // both directions.
                        order += t.descending == forward ? " DESC, " : ", ";
                    }
                    const int limitParam = terms0 + (ties ? 2 : 1);
                    return "SELECT " + m_columns + " FROM " + m_table + where + " ORDER BY " +
                           order + "rid" + (forward ? "" : " DESC") + " LIMIT ?" +
                           QByteArray::number(limitParam);
                },
                &st);
            !s.ok())
            return s;
        for (int i = 0; i < m0; ++i)
            bindValue(st, i + 1, match[i].value);
        // With ties every term's value is bound; otherwise only the first given ones.
        const int n = ties ? int(terms.size()) : given;
        for (int i = 0; i < n; ++i)
            bindValue(st, m0 + i + 1, from[i]);
        if (ties)
            sqlite3_bind_int64(st, terms0 + 1, fromRowId);
        sqlite3_bind_int64(st, terms0 + (ties ? 2 : 1), limit > 0 ? limit : -1);
        return stepRows(st, visit);
    }

    // makeSql is called only when the key is not yet cached, so a key must be different for each
    // SQL text it can stand for. A statement that fails to prepare is not cached, and its status
    // is returned.
    template <typename F> StoreStatus prepare(const QByteArray &key, F makeSql, sqlite3_stmt **out)
    {
        if (sqlite3_stmt *st = m_cache.value(key)) {
            *out = st;
            return {};
        }
        const QByteArray sql = makeSql();
        sqlite3_stmt *st = nullptr;
        const int rc = sqlite3_prepare_v3(m_conn->db(), sql.constData(), int(sql.size()),
                                          SQLITE_PREPARE_PERSISTENT, &st, nullptr);
        if (rc != SQLITE_OK)
            return statusOf(rc, m_conn->db());
        m_cache.insert(key, st);
        *out = st;
        return {};
    }

    // For statements that return no rows. The reset lets the statement run again, and clearing the
    // bindings keeps no value of this call for the next one.
    StoreStatus stepDone(sqlite3_stmt *st)
    {
        const int rc = sqlite3_step(st);
        const StoreStatus s = statusOf(rc, m_conn->db());
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        return s;
    }

    // A visitor that returns false ends the scan as if the rows had run out, so stopping early is
    // not an error. The reader is valid only while the visitor runs.
    StoreStatus stepRows(sqlite3_stmt *st, const RowVisitor &visit)
    {
        StatementReader reader(st);
        int rc;
        while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
            if (!visit(reader, sqlite3_column_int64(st, 0), sqlite3_column_int64(st, 1))) {
                rc = SQLITE_DONE;
                break;
            }
        }
        const StoreStatus s = statusOf(rc, m_conn->db());
        sqlite3_reset(st);
        return s;
    }

    Connection *m_conn;
    QByteArray m_schema;
    QByteArray m_table;
    TableLayout m_layout;
    const SideLock *m_station = nullptr;
    QByteArray m_columns;
    QHash<QByteArray, sqlite3_stmt *> m_cache;
};

int userVersion(Connection &c, const char *schema)
{
    const QByteArray sql = QByteArray("PRAGMA ") + schema + ".user_version";
    sqlite3_stmt *st = nullptr;
    int version = -1;
    if (sqlite3_prepare_v2(c.db(), sql.constData(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        version = sqlite3_column_int(st, 0);
    sqlite3_finalize(st);
    return version;
}

// Column 1 of table_info is the name; names are appended in the table's column order to what the
// list already holds.
StoreStatus storedColumns(Connection &c, const QByteArray &schema, QList<QByteArray> *columns)
{
    const QByteArray sql = "PRAGMA " + quoted(schema) + ".table_info(records)";
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(c.db(), sql.constData(), -1, &st, nullptr);
    if (rc != SQLITE_OK)
        return statusOf(rc, c.db());
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        columns->append(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    return rc == SQLITE_DONE ? StoreStatus{} : statusOf(rc, c.db());
}

// The stored column (of \p stored) that holds \p column: its own name or a former one, compared
// without regard to case as the store compares names; empty when the file has none.
QByteArray sourceColumn(const TableLayout &layout, int column, const QList<QByteArray> &stored)
{
    QList<QByteArray> names{layout.columns[column].name};
    names += layout.formerNamesOf(column);
    for (const QByteArray &n : names)
        for (const QByteArray &s : stored)
            if (s.compare(n, Qt::CaseInsensitive) == 0)
                return s;
    return {};
}

// The statement that copies every row of \p from (a table with \p stored columns) into the
// table \p to laid out as \p layout, row ids and versions kept; fields the old rows do not hold
// take their empty value.
QByteArray copyRowsSql(const QByteArray &to, const QByteArray &from, const TableLayout &layout,
                       const QList<QByteArray> &stored)
{
    // For example, stored columns rid, _ver and name copied into a layout of name (Text) and qty
    // (Integer) give: INSERT INTO records_new(rid, _ver, "name") SELECT rid, _ver, IFNULL("name",
    // '') FROM records. qty then takes its default 0, and stored columns absent from the layout
    // are dropped.
    QByteArray target = "rid, _ver";
    QByteArray source = "rid, ";
    // A file with no version column gives each copied row version 1.
    source += stored.contains("_ver") ? "_ver" : "1";
    for (int i = 0; i < layout.columns.size(); ++i) {
        const ColumnDef &col = layout.columns[i];
        const QByteArray found = sourceColumn(layout, i, stored);
        if (found.isEmpty())
            continue;
        target += ", " + quoted(col.name);
        // A NULL an earlier layout allowed becomes the field's empty value.
        const char *empty = col.type == ColumnType::Text   ? "''"
                            : col.type == ColumnType::Blob ? "x''"
                                                           : "0";
        source += ", IFNULL(" + quoted(found) + ", " + empty + ')';
    }
    return "INSERT INTO " + to + '(' + target + ") SELECT " + source + " FROM " + from;
}

// The numbering a table has reached (its highest row id ever), so that a copy goes on from it.
bool hasTable(Connection &c, const QByteArray &schema, const char *name)
{
    // True when the schema's catalogue lists a table of exactly that name; false also when the
    // query cannot be prepared.
    sqlite3_stmt *st = nullptr;
    const QByteArray sql = "SELECT 1 FROM " + quoted(schema) +
                           ".sqlite_master WHERE type='table' "
                           "AND name=?";
    bool found = false;
    if (sqlite3_prepare_v2(c.db(), sql.constData(), -1, &st, nullptr) == SQLITE_OK) {
        sqlite3_bind_text(st, 1, name, -1, SQLITE_STATIC);
        found = sqlite3_step(st) == SQLITE_ROW;
    }
    sqlite3_finalize(st);
    return found;
}

// The highest row id recorded for records; 0 when no row for it exists or the query cannot be run.
qint64 sequenceOf(Connection &c, const QByteArray &schema)
{
    const QByteArray sql =
        "SELECT seq FROM " + quoted(schema) + ".sqlite_sequence WHERE name='records'";
    sqlite3_stmt *st = nullptr;
    qint64 seq = 0;
    if (sqlite3_prepare_v2(c.db(), sql.constData(), -1, &st, nullptr) == SQLITE_OK &&
        sqlite3_step(st) == SQLITE_ROW)
        seq = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return seq;
}

// MAX keeps the numbering from ever going back. For example, a table whose highest row id ever was
// 120 but whose copied rows end at 95 gets 120 back. When sqlite_sequence has no row for records,
// nothing is changed.
StoreStatus setSequence(Connection &c, const QByteArray &schema, qint64 seq)
{
    const QByteArray sql =
        "UPDATE " + quoted(schema) + ".sqlite_sequence SET seq=MAX(seq, ?) WHERE name='records'";
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(c.db(), sql.constData(), -1, &st, nullptr);
    if (rc == SQLITE_OK) {
        sqlite3_bind_int64(st, 1, seq);
        rc = sqlite3_step(st);
    }
    sqlite3_finalize(st);
    return statusOf(rc, c.db());
}

// The version is written into the SQL text with QByteArray::number, so only digits, possibly with
// a minus sign, reach the statement.
StoreStatus setUserVersion(Connection &c, const char *schema, int version)
{
    // A pragma takes no bound values; the version is a number the program declares.
    const QByteArray sql =
        QByteArray("PRAGMA ") + schema + ".user_version=" + QByteArray::number(version);
    return c.exec(sql.constData());
}

// Brings a file written with another layout to \p layout in one transaction: a crash leaves
// the file as it was. Every row is kept with its row id, version and numbering.
StoreStatus convertLayout(Connection &c, const TableLayout &layout, const QList<QByteArray> &stored)
{
    // IMMEDIATE takes the write lock before anything is read, so no other station can write
    // between the check and the conversion.
    if (auto s = c.exec("BEGIN IMMEDIATE"); !s.ok())
        return s;
    StoreStatus s;
    // When the stored columns already match the layout, only the version is stamped.
    if (stored != [&] {
            QList<QByteArray> expected{"rid", "_ver"};
            for (const ColumnDef &col : layout.columns)
                expected.append(col.name);
            return expected;
        }()) {
        // The numbering is read before the old table is dropped and set again once the new table
        // holds the copied rows.
        const qint64 seq = sequenceOf(c, "main");
        QByteArray create = createTableSql(layout);
        create.replace("CREATE TABLE records(", "CREATE TABLE records_new(");
        s = c.exec(create.constData());
        if (s.ok())
            s = c.exec(copyRowsSql("records_new", "records", layout, stored).constData());
        if (s.ok())
            s = c.exec("DROP TABLE records");
        if (s.ok())
            s = c.exec("ALTER TABLE records_new RENAME TO records");
        // The old indexes went with the dropped table, so each of the layout's indexes is made
        // again on the renamed table.
        for (const IndexDef &ix : layout.indexes)
            if (s.ok())
                s = c.exec(createIndexSql(layout, ix).constData());
        if (s.ok())
            s = setSequence(c, "main", seq);
    }
    if (s.ok())
        s = setUserVersion(c, "main", layout.version);
    // Any failing step undoes the whole conversion, so the file keeps its old table, rows and
    // version.
    if (!s.ok()) {
        c.exec("ROLLBACK");
        return s;
    }
    return c.exec("COMMIT");
}

// Checks that an existing store has the expected table and indexes; creates them in a new one.
StoreStatus prepareSchema(Connection &c, const TableLayout &layout)
{
    sqlite3_stmt *st = nullptr;
    // The catalogue is read once, giving both whether the table exists and the stored SQL of every
    // index by name.
    int rc =
        sqlite3_prepare_v2(c.db(), "SELECT type, name, sql FROM sqlite_master", -1, &st, nullptr);
    if (rc != SQLITE_OK)
        return statusOf(rc, c.db());
    bool hasTable = false;
    QHash<QByteArray, QByteArray> indexes;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const QByteArray type = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        const QByteArray name = reinterpret_cast<const char *>(sqlite3_column_text(st, 1));
        const QByteArray sql = reinterpret_cast<const char *>(sqlite3_column_text(st, 2));
        if (type == "table" && name == "records")
            hasTable = true;
        else if (type == "index")
            indexes.insert(name, sql);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        return statusOf(rc, c.db());

    // A new file is given its table, indexes and version in one transaction.
    if (!hasTable) {
        if (auto s = c.exec("BEGIN IMMEDIATE"); !s.ok())
            return s;
        StoreStatus s = c.exec(createTableSql(layout).constData());
        for (const IndexDef &ix : layout.indexes)
            if (s.ok())
                s = c.exec(createIndexSql(layout, ix).constData());
        if (s.ok())
            s = setUserVersion(c, "main", layout.version);
        if (!s.ok()) {
            // The catalogue was read before the write lock was taken, so another station may have
            // made the table in between. After the rollback, the second pass finds it and checks
            // it.
            c.exec("ROLLBACK");
            // Another station may have created it at the same moment.
            if (s.text.contains(QStringLiteral("already exists")))
                return prepareSchema(c, layout);
            return s;
        }
        return c.exec("COMMIT");
    }

    // The stored columns must be those of the layout, in a file that records its version.
    QList<QByteArray> columns;
    if (auto s = storedColumns(c, "main", &columns); !s.ok())
        return s;
    QList<QByteArray> expected{"rid", "_ver"};
    for (const ColumnDef &col : layout.columns)
        expected.append(col.name);
    const int version = userVersion(c, "main");
    // A file whose columns differ, or whose version is older than the layout's, is converted and
    // then checked again. A newer version with the same columns is accepted. The second pass finds
    // both conditions met and goes on to the indexes.
    if (columns != expected || version < layout.version) {
        if (auto s = convertLayout(c, layout, columns); !s.ok())
            return s;
        return prepareSchema(c, layout);
    }

    // Only the layout's indexes are checked, by their exact SQL; other indexes in the file are
    // ignored. A missing or different one gives KeysDamaged, which rebuildKeys() or rebuildKey()
    // can repair.
    for (const IndexDef &ix : layout.indexes)
        if (indexes.value(ix.name) != createIndexSql(layout, ix))
            return {StoreCode::KeysDamaged,
                    QStringLiteral("key %1 is missing or differs").arg(QString::fromUtf8(ix.name))};
    return {};
}

// Creates the store \p path with its table and indexes, whole or not at all: Missing with the
// reason when it cannot be made.
StoreStatus createStore(const QString &path, const TableLayout &layout)
{
    // The lambda builds the whole store on the temporary path in one transaction and passes back
    // its error text through why. Its connection is destroyed when the lambda returns, so the
    // temporary file is closed before wholefile::create goes on.
    QString error;
    const bool made = wholefile::create(
        path,
        [&](const QString &temporary, QString *why) {
            StoreStatus s;
            const auto conn = Connection::open(temporary, &s);
            if (conn) {
                s = conn->exec("BEGIN IMMEDIATE");
                if (s.ok())
                    s = conn->exec(createTableSql(layout).constData());
                for (const IndexDef &ix : layout.indexes)
                    if (s.ok())
                        s = conn->exec(createIndexSql(layout, ix).constData());
                if (s.ok())
                    s = setUserVersion(*conn, "main", layout.version);
                if (s.ok())
                    s = conn->exec("COMMIT");
                else
                    conn->exec("ROLLBACK");
            }
            *why = s.text;
            return s.ok();
        },
        &error);
    if (!made)
        return {StoreCode::Missing, error};
    return {};
}

} // namespace

// The open stores and transaction connections of one folder, kept by file name. std::map keeps the
// address of each element while others are added or removed, so pointers to a Store or
// TxConnection, such as active, stay valid.
struct SqliteFolder::Impl
{
    // One per file name open in this process, shared by every open of that name; opens counts
    // them, and close() ends the store only at the last.
    struct Store
    {
        std::unique_ptr<Connection> conn;
        std::unique_ptr<SqliteTable> table;
        int opens = 0;
        bool readOnly = false;
        int writeDepth = 0;             ///< writeTransaction() calls under way on this connection
        std::unique_ptr<SideLock> lock; ///< this process's use of the file, seen by others
        bool exclusive = false;
        // Kept prepared: a list's every page read begins and ends a read transaction.
        sqlite3_stmt *beginRead = nullptr;
        sqlite3_stmt *commitRead = nullptr;

        Store() = default;
        // The kept statements are taken over and set to null in the source, so the moved-from
        // Store's destructor finalizes nothing. sqlite3_finalize(nullptr) does nothing.
        // openStore() moves its local Store into the map this way.
        Store(Store &&o) noexcept
            : conn(std::move(o.conn))
            , table(std::move(o.table))
            , opens(o.opens)
            , readOnly(o.readOnly)
            , writeDepth(o.writeDepth)
            , lock(std::move(o.lock))
            , exclusive(o.exclusive)
            , beginRead(std::exchange(o.beginRead, nullptr))
            , commitRead(std::exchange(o.commitRead, nullptr))
        {
        }
        // The body runs before any member is destroyed, so these statements are finalized first.
        // After that the table (with its cached statements) is destroyed, then the connection, in
        // reverse order of declaration.
        ~Store()
        {
            sqlite3_finalize(beginRead);
            sqlite3_finalize(commitRead);
        }
    };
    // A connection for transactions over several files: its main database is the first file of
    // the transaction (SQLite keeps multi-file commits atomic only with a real main database),
    // the others are attached by canonical path.
    struct TxConnection
    {
        std::unique_ptr<Connection> conn;
        QString mainFile;
        std::map<QString, QByteArray> attached; // file name -> schema
        std::map<QString, std::unique_ptr<SqliteTable>> tables;
        int nextSchema = 0;
    };

    std::map<QString, Store> stores;
    std::map<QString, TxConnection> txConnections;
    TxConnection *active = nullptr;
    StoreOpenObserver observer;
    /// This process's use of the working folder, taken with the first store it opens: a
    /// restore replaces the files only while nobody holds it.
    std::unique_ptr<SideLock> folderLock;

    StoreStatus openStore(const QString &folder, const QString &fileName, const TableLayout &layout,
                          bool create, bool exclusive, StoreTable **table);
    /// Drops the transaction connections that read \p fileName, so that no handle lingers.
    void dropTransactions(const QString &fileName);
};

SqliteFolder::SqliteFolder(const QString &folder)
    : StorageFolder(folder)
    , m_impl(std::make_unique<Impl>())
{
}

SqliteFolder::~SqliteFolder()
{
    // Transaction connections go first, then the stores. In each, the tables are destroyed before
    // their connection. The folder lock goes with Impl after both.
    m_impl->txConnections.clear();
    m_impl->stores.clear();
}

QString SqliteFolder::pathOf(const QString &fileName) const
{
    return QDir(folder()).absoluteFilePath(fileName);
}

bool SqliteFolder::exists(const QString &fileName) const
{
    return QFileInfo::exists(pathOf(fileName));
}

StoreStatus SqliteFolder::open(const QString &fileName, const TableLayout &layout, bool create,
                               StoreTable **table)
{
    return m_impl->openStore(folder(), fileName, layout, create, false, table);
}

StoreStatus SqliteFolder::openExclusive(const QString &fileName, const TableLayout &layout,
                                        bool create, StoreTable **table)
{
    return m_impl->openStore(folder(), fileName, layout, create, true, table);
}

// The working folder's shared hold is taken only once, with the first store opened. A refusal
// because someone holds it exclusively (a restore) gives Busy. Any other failure of its side file
// does not stop the open: the unheld lock is kept and not tried again on later opens.
StoreStatus SqliteFolder::Impl::openStore(const QString &folder, const QString &fileName,
                                          const TableLayout &layout, bool create, bool exclusive,
                                          StoreTable **table)
{
    if (!folderLock) {
        auto lock = std::make_unique<SideLock>(QDir(folder).absoluteFilePath(folderLockName()));
        if (!lock->lockShared() && lock->error().startsWith(QStringLiteral("the file is in use")))
            return {StoreCode::Busy,
                    QStringLiteral("The working folder is being restored from a backup.")};
        folderLock = std::move(lock);
    }
    auto it = stores.find(fileName);
    if (it != stores.end()) {
        // A second open of the same file shares the first one's table. It is refused when either
        // open asks for exclusive use.
        if (exclusive || it->second.exclusive) {
            StoreHolders h;
            h.inThisProgram = true;
            return {StoreCode::Busy, heldText(h)};
        }
        ++it->second.opens;
        *table = it->second.table.get();
        // A store that was opened read-only says so again on every later open, while still handing
        // out its table.
        return it->second.readOnly ? StoreStatus{StoreCode::ReadOnly, {}} : StoreStatus{};
    }
    const QString path = QDir(folder).absoluteFilePath(fileName);
    const QFileInfo info(path);
    if (!info.exists()) {
        if (!create)
            return {StoreCode::Missing, QStringLiteral("File Not Found")};
    } else if (info.size() == 0) {
        // Stores are created whole, so an empty file is one that lost its contents; taking it
        // for a new store would start numbering again under records that still point at the
        // old numbers.
        return {StoreCode::NotADatabase, QStringLiteral("the file is empty (0 bytes)")};
    }
    Impl::Store store;
    store.lock = std::make_unique<SideLock>(QDir(folder).absoluteFilePath(lockFileName(fileName)));
    // The file's own side lock is taken before the file is created or read, so two stations cannot
    // both create it, and an exclusive holder keeps everyone else out. Only an "in use" refusal
    // gives Busy with the holders' names; any other error gives Failed.
    if (!(exclusive ? store.lock->lockExclusive() : store.lock->lockShared())) {
        if (!store.lock->error().startsWith(QStringLiteral("the file is in use")))
            return {StoreCode::Failed, store.lock->error()};
        StoreHolders h;
        h.stations = store.lock->holders();
        return {StoreCode::Busy, heldText(h)};
    }
    store.exclusive = exclusive;
    if (!info.exists())
        if (StoreStatus s = createStore(path, layout); !s.ok())
            return s;
    StoreStatus status;
    store.conn = Connection::open(path, &status);
    if (!store.conn)
        return status;
    // The observer is told before and after the schema check, which may convert the whole file.
    if (observer)
        observer(fileName, true);
    status = prepareSchema(*store.conn, layout);
    if (observer)
        observer(fileName, false);
    // A file that cannot be written stays open as a read-only store. Any other failure returns,
    // and the local Store is destroyed, closing the connection and giving back its side lock.
    if (status.code == StoreCode::ReadOnly || sqlite3_db_readonly(store.conn->db(), "main") == 1) {
        store.readOnly = true;
        status = {StoreCode::ReadOnly, QStringLiteral("Access Denied")};
    } else if (!status.ok()) {
        return status;
    }
    // The table marks the rows it adds with the working folder's hold, not the file's.
    store.table = std::make_unique<SqliteTable>(store.conn.get(), "main", layout, folderLock.get());
    store.opens = 1;
    *table = store.table.get();
    stores.emplace(fileName, std::move(store));
    return status;
}

bool SqliteFolder::isExclusive(const QString &fileName) const
{
    const auto it = m_impl->stores.find(fileName);
    return it != m_impl->stores.end() && it->second.exclusive;
}

StoreHolders SqliteFolder::holders(const QString &fileName) const
{
    StoreHolders h;
    const auto it = m_impl->stores.find(fileName);
    if (it != m_impl->stores.end()) {
        // One open of the file is this caller's own, so only more than one counts as another user
        // in this program. The file's side lock lists every other station.
        h.inThisProgram = it->second.opens > 1;
        h.stations = it->second.lock->holders();
    } else {
        // For a file not open here, a side lock that holds nothing reads who holds the file.
        h.stations = SideLock(pathOf(lockFileName(fileName))).holders();
    }
    return h;
}

QString SqliteFolder::folderLockName()
{
    return QStringLiteral(".Ostrevan.lck");
}

QString SqliteFolder::lockFileName(const QString &fileName)
{
    // For example, "stock.db" gives ".stock.db.lck". isLockName() accepts these and the folder's
    // own side file alike.
    return u'.' + fileName + QStringLiteral(".lck");
}

bool SqliteFolder::isLockName(const QString &name)
{
    return name.startsWith(u'.') && name.endsWith(QLatin1String(".lck"));
}

void SqliteFolder::setOpenObserver(StoreOpenObserver observer)
{
    m_impl->observer = std::move(observer);
}

// Uses the open store's connection when there is one, else a connection opened just for this read.
// -1 when neither can read the version.
int SqliteFolder::layoutVersion(const QString &fileName) const
{
    const auto it = m_impl->stores.find(fileName);
    if (it != m_impl->stores.end())
        return userVersion(*it->second.conn, "main");
    StoreStatus status;
    const auto conn = Connection::open(pathOf(fileName), &status);
    return conn ? userVersion(*conn, "main") : -1;
}

qint64 SqliteFolder::changeCounter(const QString &fileName) const
{
    // The file's own connection counts the commits of every other connection to the file.
    const auto it = m_impl->stores.find(fileName);
    if (it == m_impl->stores.end())
        return -1;
    sqlite3_stmt *st = nullptr;
    qint64 counter = -1;
    // data_version changes when another connection commits to the file, so a caller compares two
    // readings to learn whether anything changed. -1 when the file is not open here.
    if (sqlite3_prepare_v2(it->second.conn->db(), "PRAGMA main.data_version", -1, &st, nullptr)
            == SQLITE_OK
        && sqlite3_step(st) == SQLITE_ROW)
        counter = sqlite3_column_int64(st, 0);
    sqlite3_finalize(st);
    return counter;
}

void SqliteFolder::Impl::dropTransactions(const QString &fileName)
{
    for (auto t = txConnections.begin(); t != txConnections.end();) {
        // The active transaction's connection is never dropped. Erasing a TxConnection destroys
        // its tables before its connection.
        if (&t->second != active && (t->first == fileName || t->second.attached.count(fileName)))
            t = txConnections.erase(t);
        else
            ++t;
    }
}

void SqliteFolder::close(const QString &fileName)
{
    auto it = m_impl->stores.find(fileName);
    // Only the last close of a file ends its store.
    if (it == m_impl->stores.end() || --it->second.opens > 0)
        return;
    m_impl->dropTransactions(fileName);
    // The table's cached statements are finalized before the Store is erased and its connection
    // closes.
    it->second.table.reset();
    m_impl->stores.erase(it);
}

StoreStatus SqliteFolder::rebuildKeys(const QString &fileName, const TableLayout &layout)
{
    StoreStatus status;
    // A separate connection drops and makes again every index of the layout in one transaction, so
    // any failure leaves all indexes as they were.
    auto conn = Connection::open(pathOf(fileName), &status);
    if (!conn)
        return status;
    if (auto s = conn->exec("BEGIN IMMEDIATE"); !s.ok())
        return s;
    for (const IndexDef &ix : layout.indexes) {
        const QByteArray drop = "DROP INDEX IF EXISTS " + quoted(ix.name);
        if (auto s = conn->exec(drop.constData()); !s.ok()) {
            conn->exec("ROLLBACK");
            return s;
        }
        if (auto s = conn->exec(createIndexSql(layout, ix).constData()); !s.ok()) {
            conn->exec("ROLLBACK");
            return s;
        }
    }
    return conn->exec("COMMIT");
}

StoreStatus SqliteFolder::begin(const QStringList &fileNames, int waitMs)
{
    // Transactions do not nest, and the first file named becomes the connection's main database.
    // Every named file must already be open in this folder, because its layout is taken from its
    // open store; std::map::at throws otherwise.
    Q_ASSERT(!m_impl->active && !fileNames.isEmpty());
    const QString &mainFile = fileNames.first();
    // A transaction connection is kept per main file, along with its attachments, and is used
    // again by later transactions on the same main file.
    auto &tx = m_impl->txConnections[mainFile];
    if (!tx.conn) {
        StoreStatus status;
        tx.conn = Connection::open(pathOf(mainFile), &status);
        if (!tx.conn) {
            m_impl->txConnections.erase(mainFile);
            return status;
        }
        tx.mainFile = mainFile;
        tx.tables[mainFile] = std::make_unique<SqliteTable>(
            tx.conn.get(), "main", m_impl->stores.at(mainFile).table->layout(),
            m_impl->folderLock.get());
    }
    QStringList missing;
    for (const QString &f : fileNames)
        if (f != mainFile && !tx.attached.count(f) && !missing.contains(f))
            missing.append(f);
    // For example, 9 files attached and 3 more needed give 12, more than 10, so every attached
    // file the new transaction does not name is detached first.
    if (int(tx.attached.size() + missing.size()) > MaxAttached) {
        for (auto it = tx.attached.begin(); it != tx.attached.end();) {
            if (fileNames.contains(it->first)) {
                ++it;
                continue;
            }
            tx.tables.erase(it->first);
            const QByteArray sql = "DETACH DATABASE " + quoted(it->second);
            tx.conn->exec(sql.constData());
            it = tx.attached.erase(it);
        }
    }
    for (const QString &f : missing) {
        const QByteArray schema = "f" + QByteArray::number(tx.nextSchema++);
        sqlite3_stmt *st = nullptr;
        const QByteArray sql = "ATTACH DATABASE ? AS " + quoted(schema);
        sqlite3_prepare_v2(tx.conn->db(), sql.constData(), -1, &st, nullptr);
        // The file is attached by its canonical path.
        const QByteArray path = QFileInfo(pathOf(f)).canonicalFilePath().toUtf8();
        sqlite3_bind_text(st, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        // A failed attach returns before any transaction starts; files attached earlier in this
        // loop stay attached.
        if (rc != SQLITE_DONE)
            return statusOf(rc, tx.conn->db());
        tx.attached[f] = schema;
        tx.tables[f] = std::make_unique<SqliteTable>(
            tx.conn.get(), schema, m_impl->stores.at(f).table->layout(), m_impl->folderLock.get());
    }
    // BEGIN IMMEDIATE takes the write locks of the main file and every attached file, waiting at
    // most waitMs for them. Later statements wait the standard time again.
    sqlite3_busy_timeout(tx.conn->db(), waitMs);
    StoreStatus s = tx.conn->exec("BEGIN IMMEDIATE");
    sqlite3_busy_timeout(tx.conn->db(), LockWaitMs);
    if (!s.ok())
        return s;
    // The transaction is active only once BEGIN has succeeded; on failure the connection stays
    // cached with no transaction.
    m_impl->active = &tx;
    return {};
}

StoreTable *SqliteFolder::table(const QString &fileName)
{
    if (!m_impl->active)
        return nullptr;
    // nullptr outside a transaction. Inside one, files attached for an earlier transaction on the
    // same connection also have tables.
    auto it = m_impl->active->tables.find(fileName);
    return it == m_impl->active->tables.end() ? nullptr : it->second.get();
}

StoreStatus SqliteFolder::commit()
{
    Q_ASSERT(m_impl->active);
    // A COMMIT that fails is followed by a ROLLBACK, so the connection is not left inside a
    // transaction. Either way, no transaction is active afterwards.
    StoreStatus s = m_impl->active->conn->exec("COMMIT");
    if (!s.ok())
        m_impl->active->conn->exec("ROLLBACK");
    m_impl->active = nullptr;
    return s;
}

void SqliteFolder::rollback()
{
    if (!m_impl->active)
        return;
    m_impl->active->conn->exec("ROLLBACK");
    m_impl->active = nullptr;
}

bool SqliteFolder::inTransaction() const
{
    return m_impl->active != nullptr;
}

StoreStatus SqliteFolder::readTransaction(const QString &fileName,
                                          const std::function<StoreStatus()> &work)
{
    const auto it = m_impl->stores.find(fileName);
    // When the file is not open here, or its connection is already inside a transaction, the work
    // runs as it is, inside whatever transaction there is.
    if (it == m_impl->stores.end() || !sqlite3_get_autocommit(it->second.conn->db()))
        return work();
    Impl::Store &store = it->second;
    if (auto s = store.conn->step(store.beginRead, "BEGIN"); !s.ok())
        return s;
    const StoreStatus s = work();
    // The work's own error is reported ahead of a failing COMMIT's.
    if (const StoreStatus c = store.conn->step(store.commitRead, "COMMIT"); !c.ok()) {
        store.conn->exec("ROLLBACK");
        return s.ok() ? c : s;
    }
    return s;
}

namespace {

// After a failed write (a full disk) the store may keep its journal and the grown file until
// the next connection reads the file and plays the journal back. Reading the file at once does
// it now, so that a failed command leaves the file as it was and gives the space back.
void giveSpaceBack(Connection &c)
{
    // Only when no transaction is left open on the connection; the read of the catalogue makes the
    // library deal with a journal left behind.
    if (sqlite3_get_autocommit(c.db()))
        c.exec("SELECT count(*) FROM sqlite_schema");
}

} // namespace

StoreStatus SqliteFolder::writeTransaction(const QString &fileName,
                                           const std::function<StoreStatus()> &work)
{
    // The file must be open here; std::map::at throws otherwise. writeDepth tells an outer call,
    // which owns the transaction, from a call made inside its work.
    Impl::Store &store = m_impl->stores.at(fileName);
    Connection &c = *store.conn;
    if (store.writeDepth > 0) {
        // Part of the transaction under way. The store ends a transaction by itself after some
        // failures (a full disk): then nothing more may be written, or it would be committed
        // on its own while the outer work believes it will be rolled back.
        if (sqlite3_get_autocommit(c.db()))
            return {StoreCode::Failed, QStringLiteral("the transaction was rolled back")};
        return work();
    }
    if (auto s = c.exec("BEGIN IMMEDIATE"); !s.ok())
        return s;
    ++store.writeDepth;
    StoreStatus s = work();
    // The depth falls before COMMIT, so a call made after this one returns starts its own
    // transaction.
    --store.writeDepth;
    if (s.ok()) {
        s = c.exec("COMMIT");
        if (s.ok())
            return s;
    }
    // Reached when the work or the COMMIT failed: the rollback undoes the whole transaction, and
    // then the space is given back.
    c.exec("ROLLBACK");
    giveSpaceBack(c);
    return s;
}

namespace {

// Calls a StoreProgress from SQLite's progress handler; a false answer interrupts the statement.
struct ProgressRelay
{
    // The handler passes 0 every time. A nonzero return from a SQLite progress handler interrupts
    // the statement running, so a false answer from the caller cancels it.
    const StoreProgress *progress;
    static int call(void *self)
    {
        const auto *r = static_cast<ProgressRelay *>(self);
        return (*r->progress)(0) ? 0 : 1;
    }
};

StoreStatus notExclusive()
{
    return {StoreCode::Failed, QStringLiteral("the file is not held exclusively")};
}

} // namespace

StoreStatus SqliteFolder::rebuildKey(const QString &fileName, int index,
                                     const StoreProgress &progress)
{
    auto it = m_impl->stores.find(fileName);
    // Only a file held exclusively may have a key rebuilt, so nobody else reads the index while it
    // is missing.
    if (it == m_impl->stores.end() || !it->second.exclusive)
        return notExclusive();
    Connection &c = *it->second.conn;
    const TableLayout &layout = it->second.table->layout();
    const IndexDef &ix = layout.indexes.at(index);
    // The table's cached statements are finalized before the index is dropped; they are prepared
    // again on next use.
    it->second.table->finalize();
    ProgressRelay relay{&progress};
    // SQLite calls the handler every 20000 virtual machine steps while the index is built. The
    // relay lives on this stack, so the handler is removed before returning on every path.
    if (progress)
        sqlite3_progress_handler(c.db(), 20000, &ProgressRelay::call, &relay);
    StoreStatus s = c.exec("BEGIN IMMEDIATE");
    if (s.ok())
        s = c.exec(("DROP INDEX IF EXISTS " + quoted(ix.name)).constData());
    if (s.ok())
        s = c.exec(createIndexSql(layout, ix).constData());
    if (s.ok())
        s = c.exec("COMMIT");
    if (!s.ok()) {
        // An interruption by the progress handler is reported as a cancelled build rather than
        // SQLite's own text.
        if ((sqlite3_errcode(c.db()) & 0xFF) == SQLITE_INTERRUPT)
            s = {StoreCode::Failed, QStringLiteral("the build was cancelled")};
        c.exec("ROLLBACK");
    }
    sqlite3_progress_handler(c.db(), 0, nullptr, nullptr);
    return s;
}

StoreStatus SqliteFolder::pack(const QString &fileName)
{
    auto it = m_impl->stores.find(fileName);
    // Compacting needs the file held exclusively.
    if (it == m_impl->stores.end() || !it->second.exclusive)
        return notExclusive();
    // Transaction connections to the file are dropped and the table's cached statements finalized
    // before VACUUM runs on the file's own connection.
    m_impl->dropTransactions(fileName);
    it->second.table->finalize();
    // VACUUM writes the compacted file through the store's journal: a crash leaves the old one.
    return it->second.conn->exec("VACUUM");
}

StoreStatus SqliteFolder::freshen(const QString &fileName)
{
    auto it = m_impl->stores.find(fileName);
    if (it == m_impl->stores.end() || !it->second.exclusive)
        return notExclusive();
    Impl::Store &store = it->second;
    const TableLayout layout = store.table->layout();
    const QString path = pathOf(fileName);
    // The file is rewritten into path.fresh through a new connection, with the old file attached
    // as "old". Rows are copied under the current layout from whatever columns the old file has,
    // and the numbering, the marks of rows being added and the version follow, all in one
    // transaction.
    const QString fresh = path + QStringLiteral(".fresh");
    QFile::remove(fresh);
    StoreStatus s;
    {
        auto conn = Connection::open(fresh, &s);
        if (!conn)
            return s;
        QList<QByteArray> stored;
        sqlite3_stmt *st = nullptr;
        sqlite3_prepare_v2(conn->db(), "ATTACH DATABASE ? AS old", -1, &st, nullptr);
        const QByteArray native = path.toUtf8();
        sqlite3_bind_text(st, 1, native.constData(), int(native.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        s = statusOf(rc, conn->db());
        if (s.ok())
            s = storedColumns(*conn, "old", &stored);
        if (s.ok())
            s = conn->exec("BEGIN IMMEDIATE");
        if (s.ok()) {
            s = conn->exec(createTableSql(layout).constData());
            if (s.ok())
                s = conn->exec(
                    copyRowsSql("main.records", "old.records", layout, stored).constData());
            for (const IndexDef &ix : layout.indexes)
                if (s.ok())
                    s = conn->exec(createIndexSql(layout, ix).constData());
            if (s.ok())
                s = setSequence(*conn, "main", sequenceOf(*conn, "old"));
            // The marks of rows being added stay with their rows.
            if (s.ok() && hasTable(*conn, "old", "adding")) {
                s = conn->exec(addingTableSql("main").constData());
                if (s.ok())
                    s = conn->exec("INSERT INTO main.adding SELECT rid, station, slot, token FROM "
                                   "old.adding");
            }
            if (s.ok())
                s = setUserVersion(*conn, "main", layout.version);
            if (s.ok())
                s = conn->exec("COMMIT");
            else
                conn->exec("ROLLBACK");
        }
        // The old file is detached whatever happened, and the block ends the new file's connection
        // before the rename.
        conn->exec("DETACH DATABASE old");
    }
    if (!s.ok()) {
        QFile::remove(fresh);
        return s;
    }
    // The rewritten file takes the old one's place in one step; until then the old one stands.
    m_impl->dropTransactions(fileName);
    store.table->finalize();
    sqlite3_finalize(std::exchange(store.beginRead, nullptr));
    sqlite3_finalize(std::exchange(store.commitRead, nullptr));
    store.conn.reset();
    QFile::setPermissions(fresh, wholefile::SharedPermissions);
    // std::rename puts the new file in the old one's place in one step; until then the old file
    // stands.
    const bool moved =
        std::rename(QFile::encodeName(fresh).constData(), QFile::encodeName(path).constData()) == 0;
    StoreStatus reopened;
    // The file is opened again even when the rename failed, so the store goes on with the old file
    // in that case, and the table is moved to the new connection.
    store.conn = Connection::open(path, &reopened);
    if (!store.conn) {
        // Nothing can read the file now; the caller closes it.
        return reopened;
    }
    store.table->reconnect(store.conn.get());
    if (!moved) {
        QFile::remove(fresh);
        return {StoreCode::Failed,
                QStringLiteral("the rewritten file could not replace the old one")};
    }
    return {};
}

namespace storefile {

namespace {

// Rows of every table of \p c's main database, read in the transaction under way (if any).
StoreStatus tableRows(Connection &c, qint64 *rows)
{
    // The sum of the rows of every table in the catalogue, sqlite_sequence and adding included.
    // For example, 500 records, 1 numbering row and 2 marks give 503. backup() compares this sum
    // between source and copy.
    QList<QByteArray> tables;
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(c.db(),
                                "SELECT name FROM sqlite_master WHERE type='table' ORDER BY name",
                                -1, &st, nullptr);
    if (rc != SQLITE_OK)
        return statusOf(rc, c.db());
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        tables.append(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        return statusOf(rc, c.db());
    *rows = 0;
    for (const QByteArray &t : tables) {
        const QByteArray sql = "SELECT COUNT(*) FROM " + quoted(t);
        rc = sqlite3_prepare_v2(c.db(), sql.constData(), -1, &st, nullptr);
        if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW)
            *rows += sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        if (rc != SQLITE_ROW)
            return statusOf(rc, c.db());
    }
    return {};
}

} // namespace

StoreStatus check(const QString &path, QStringList *problems)
{
    // A missing or empty file is reported before any connection is opened, so neither is taken for
    // a store.
    if (!QFileInfo::exists(path))
        return {StoreCode::Missing, QStringLiteral("File Not Found")};
    if (QFileInfo(path).size() == 0)
        return {StoreCode::NotADatabase, QStringLiteral("the file is empty (0 bytes)")};
    StoreStatus s;
    const auto conn = Connection::open(path, &s);
    if (!conn)
        return s;
    sqlite3_stmt *st = nullptr;
    // The check stops after 100 problems. A whole file gives the single line "ok", which leaves
    // problems empty.
    int rc = sqlite3_prepare_v2(conn->db(), "PRAGMA integrity_check(100)", -1, &st, nullptr);
    if (rc != SQLITE_OK)
        return statusOf(rc, conn->db());
    while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
        const QString line =
            QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 0)));
        if (line != QLatin1String("ok"))
            problems->append(line);
    }
    sqlite3_finalize(st);
    if (rc != SQLITE_DONE)
        return statusOf(rc, conn->db());
    return {};
}

namespace {

// Runs \p work over a connection to the existing store \p path.
template <typename Work> StoreStatus onStore(const QString &path, Work work)
{
    // Existence is checked first, so a missing file gives Missing instead of being opened.
    if (!QFileInfo::exists(path))
        return {StoreCode::Missing, QStringLiteral("File Not Found")};
    StoreStatus s;
    const auto conn = Connection::open(path, &s);
    if (!conn)
        return s;
    return work(*conn);
}

} // namespace

StoreStatus countRows(const QString &path, qint64 *rows)
{
    return onStore(path, [&](Connection &c) { return tableRows(c, rows); });
}

// Counts only the records table, unlike countRows().
StoreStatus countRecords(const QString &path, qint64 *records)
{
    return onStore(path, [&](Connection &c) {
        sqlite3_stmt *st = nullptr;
        int rc = sqlite3_prepare_v2(c.db(), "SELECT COUNT(*) FROM records", -1, &st, nullptr);
        if (rc == SQLITE_OK && (rc = sqlite3_step(st)) == SQLITE_ROW)
            *records = sqlite3_column_int64(st, 0);
        sqlite3_finalize(st);
        return rc == SQLITE_ROW ? StoreStatus{} : statusOf(rc, c.db());
    });
}

StoreStatus backup(const QString &source, const QString &destination, qint64 *rows,
                   const StoreProgress &progress)
{
    if (!QFileInfo::exists(source))
        return {StoreCode::Missing, QStringLiteral("File Not Found")};
    StoreStatus s;
    const auto src = Connection::open(source, &s);
    if (!src)
        return s;
    const QString part = destination + QStringLiteral(".part");
    QFile::remove(part);
    // One read transaction: the rows counted are the rows copied, whatever others write.
    if (s = src->exec("BEGIN"); !s.ok())
        return s;
    qint64 counted = 0;
    s = tableRows(*src, &counted);
    sqlite3 *dest = nullptr;
    if (s.ok()) {
        const QByteArray native = QFile::encodeName(part);
        const int rc = sqlite3_open_v2(native.constData(), &dest,
                                       SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr);
        if (rc != SQLITE_OK)
            s = {StoreCode::Failed,
                 dest ? sqliteError(dest) : QStringLiteral("cannot create the copy")};
    }
    if (s.ok()) {
        sqlite3_backup *b = sqlite3_backup_init(dest, "main", src->db(), "main");
        if (!b) {
            s = {StoreCode::Failed, sqliteError(dest)};
        } else {
            int rc;
            // Without anyone to show progress to, the file is copied in one step.
            while ((rc = sqlite3_backup_step(b, progress ? 4096 : -1)) == SQLITE_OK) {
                const int total = sqlite3_backup_pagecount(b);
                const int left = sqlite3_backup_remaining(b);
                if (progress && total > 0 && !progress(int(qint64(total - left) * 100 / total))) {
                    rc = SQLITE_INTERRUPT;
                    break;
                }
            }
            sqlite3_backup_finish(b);
            // A step that is neither done nor cancelled, such as a busy or failed read, fails the
            // backup with SQLite's text for its code.
            if (rc != SQLITE_DONE)
                s = rc == SQLITE_INTERRUPT
                        ? StoreStatus{StoreCode::Failed, QStringLiteral("the backup was cancelled")}
                        : StoreStatus{StoreCode::Failed, QString::fromUtf8(sqlite3_errstr(rc))};
        }
    }
    // The copy's connection is closed and the source's read transaction ended before the copy is
    // counted through a connection of its own.
    sqlite3_close_v2(dest);
    src->exec("COMMIT");
    if (s.ok()) {
        // The copy must hold what was counted before it takes the backup's name.
        qint64 copied = -1;
        s = countRows(part, &copied);
        if (s.ok() && copied != counted)
            s = {StoreCode::Failed,
                 QStringLiteral("the copy holds %1 rows instead of %2").arg(copied).arg(counted)};
    }
    if (s.ok()) {
        // The copy takes the backup's name only after its count matches, so a failed or short copy
        // never replaces an earlier backup.
        QFile::setPermissions(part, wholefile::SharedPermissions);
        if (std::rename(QFile::encodeName(part).constData(),
                        QFile::encodeName(destination).constData()) != 0)
            s = {StoreCode::Failed, QStringLiteral("the copy could not be put in place")};
    }
    if (!s.ok()) {
        QFile::remove(part);
        return s;
    }
    *rows = counted;
    return {};
}

bool isStoreFile(const QString &path)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    // A store file starts with these 16 bytes, the terminating NUL included; a shorter file or one
    // that cannot be opened is not one.
    return f.read(16) == QByteArray("SQLite format 3\0", 16);
}

// Rebuilds a damaged store from the records still readable on its pages. The example is copied to
// path.rebuilt and the records are inserted into it under their own row ids. The damaged file is
// kept as path.damaged, or .damaged2 and so on, and the rebuilt file then takes its name.
StoreStatus salvage(const QString &path, const QString &example, SalvageReport *report)
{
    if (!isStoreFile(example))
        return {StoreCode::NotADatabase,
                QStringLiteral("the example file is not a keyed-store file")};
    const QFileInfo info(path);
    // Nobody may write the file while it is rebuilt.
    SideLock lock(info.dir().absoluteFilePath(SqliteFolder::lockFileName(info.fileName())));
    // The exclusive hold lasts until the function returns, when the lock object is destroyed, so
    // nobody opens the file during the rebuild and replacement.
    if (!lock.lockExclusive()) {
        const QStringList who = lock.holders();
        return {StoreCode::Busy,
                QStringLiteral("the file is in use%1")
                    .arg(who.isEmpty() ? QString()
                                       : QStringLiteral(" by ") + who.join(QStringLiteral(", ")))};
    }
    const QString rebuilt = path + QStringLiteral(".rebuilt");
    QFile::remove(rebuilt);
    if (!QFile::copy(example, rebuilt))
        return {StoreCode::Failed, QStringLiteral("the example file cannot be copied")};
    QFile::setPermissions(rebuilt, wholefile::SharedPermissions);
    StoreStatus s;
    auto conn = Connection::open(rebuilt, &s);
    if (!conn)
        return s;
    // Every failure after the copy closes the connection before removing the partly rebuilt file.
    const auto fail = [&](const StoreStatus &status) {
        conn.reset();
        QFile::remove(rebuilt);
        return status;
    };
    // The example's own declaration of the table is the layout the pages are decoded against
    // when the damaged file's catalogue cannot be read.
    QByteArray declared;
    {
        sqlite3_stmt *st = nullptr;
        if (sqlite3_prepare_v2(conn->db(), "SELECT sql FROM sqlite_master WHERE name='records'", -1,
                               &st, nullptr) == SQLITE_OK &&
            sqlite3_step(st) == SQLITE_ROW)
            declared = reinterpret_cast<const char *>(sqlite3_column_text(st, 0));
        sqlite3_finalize(st);
    }
    const QList<sqlitepages::Column> target = sqlitepages::columnsOf(declared);
    if (target.size() < 2)
        return fail(
            {StoreCode::NotADatabase, QStringLiteral("the example file holds no record layout")});
    // The records are read from the damaged file's pages, not through its tree: a damaged
    // interior page, header or catalogue hides none of the records still whole.
    sqlitepages::Scan scan;
    // A file whose header cannot be read and from which no record came back is not taken for a
    // store.
    if (!sqlitepages::read(path, "records", target, &scan) ||
        (!scan.headerWhole && scan.records.isEmpty()))
        return fail({StoreCode::NotADatabase, QStringLiteral("not a keyed-store file")});
    // Columns of the example found in the damaged file, by name.
    QByteArray into = "rid";
    QList<int> from;
    // Columns are matched by name, ignoring case, from column 1 on, rid being bound apart. For
    // example, example columns rid, _ver, name, qty against scanned columns rid, _ver, qty give
    // into = rid, "_ver", "qty" and from = [1, 2], so name takes its default.
    for (int i = 1; i < target.size(); ++i)
        for (int c = 1; c < scan.columns.size(); ++c)
            if (scan.columns[c].name.compare(target[i].name, Qt::CaseInsensitive) == 0) {
                into += ", " + quoted(target[i].name);
                from.append(c);
                break;
            }
    QByteArray params = "?";
    for (int i = 0; i < from.size(); ++i)
        params += ", ?";
    const QByteArray insertSql = "INSERT INTO main.records(" + into + ") VALUES(" + params + ')';
    sqlite3_stmt *insert = nullptr;
    if (sqlite3_prepare_v2(conn->db(), insertSql.constData(), -1, &insert, nullptr) != SQLITE_OK)
        return fail({StoreCode::NotADatabase, sqliteError(conn->db())});
    QList<qint64> rowIds = scan.records.keys();
    // Records are inserted in row id order, each under its own row id.
    std::sort(rowIds.begin(), rowIds.end());
    qint64 clashes = 0;
    conn->exec("BEGIN IMMEDIATE");
    for (const qint64 rowId : std::as_const(rowIds)) {
        const QList<sqlitepages::Value> &values = scan.records[rowId];
        sqlite3_bind_int64(insert, 1, rowId);
        for (int i = 0; i < from.size(); ++i) {
            const sqlitepages::Value &v = values[from[i]];
            switch (v.kind) {
            case sqlitepages::Value::Kind::Null:
                sqlite3_bind_null(insert, i + 2);
                break;
            case sqlitepages::Value::Kind::Integer:
                sqlite3_bind_int64(insert, i + 2, v.integer);
                break;
            case sqlitepages::Value::Kind::Real:
                sqlite3_bind_double(insert, i + 2, v.real);
                break;
            case sqlitepages::Value::Kind::Text:
                // SQLITE_STATIC is enough because the bytes belong to scan, which outlives each
                // step and reset.
                sqlite3_bind_text(insert, i + 2, v.bytes.constData(), int(v.bytes.size()),
                                  SQLITE_STATIC);
                break;
            case sqlitepages::Value::Kind::Blob:
                sqlite3_bind_blob(insert, i + 2, v.bytes.constData(), int(v.bytes.size()),
                                  SQLITE_STATIC);
                break;
            }
        }
        const int rc = sqlite3_step(insert);
        sqlite3_reset(insert);
        sqlite3_clear_bindings(insert);
        // Any failed insert, for instance one that breaks a unique index, counts as a record lost.
        if (rc == SQLITE_DONE)
            ++report->recovered;
        else
            ++clashes; // a record whose keys clash with one already rebuilt
    }
    sqlite3_finalize(insert);
    report->lostAtLeast = scan.lostAtLeast + clashes;
    report->lostAtMost = scan.lostAtMost + clashes;
    report->highestNumber = scan.highestRowId;
    // The numbering goes on from the highest row id the damaged file gave or held, so old numbers
    // are not given again.
    s = setSequence(*conn, "main", scan.highestRowId);
    if (s.ok())
        s = conn->exec("COMMIT");
    else
        conn->exec("ROLLBACK");
    conn.reset();
    if (!s.ok()) {
        QFile::remove(rebuilt);
        return s;
    }
    // The damaged file stays beside the rebuilt one, under a name no other repair overwrites.
    QString kept = path + QStringLiteral(".damaged");
    // The first of .damaged, .damaged2, .damaged3 and so on that does not exist yet.
    for (int n = 2; QFileInfo::exists(kept); ++n)
        kept = path + QStringLiteral(".damaged%1").arg(n);
    // The damaged file is copied, not moved, so it stays in place until the rebuilt file replaces
    // it in one step.
    if (!QFile::copy(path, kept))
        return QFile::remove(rebuilt),
               StoreStatus{StoreCode::Failed, QStringLiteral("the damaged file cannot be kept")};
    // A journal left by the damaged file would otherwise be played back into the rebuilt file that
    // takes its name.
    QFile::remove(path + QStringLiteral("-journal")); // belonged to the damaged file
    if (std::rename(QFile::encodeName(rebuilt).constData(), QFile::encodeName(path).constData()) !=
        0) {
        QFile::remove(rebuilt);
        return {StoreCode::Failed,
                QStringLiteral("the rebuilt file cannot take the damaged one's place")};
    }
    report->keptAs = kept;
    return {};
}

StoreStatus writeEmpty(const QString &path, const TableLayout &layout)
{
    // Any existing file at path is removed first, then a new store is created whole; failure gives
    // Missing with the reason.
    QFile::remove(path);
    return createStore(path, layout);
}

} // namespace storefile
