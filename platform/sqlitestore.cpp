// The keyed store on SQLite. Each storage file is one SQLite database holding one table,
// "records", with a row id that never goes back (AUTOINCREMENT), a version number for lost-update
// detection, one column per field and one index per key. Connections are opened through Qt SQL's
// SQLite driver and used through the SQLite library it links, so the process has one copy of the
// library and its file locks.

#include "storage.h"

#include "wholefile.h"

#include <QDir>
#include <QFileInfo>
#include <QHash>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QSqlError>
#include <QFile>
#include <QVariant>

#include <sqlite3.h>

#include <map>
#include <utility>

namespace {

constexpr int LockWaitMs = 10000;
constexpr int MaxAttached = 10;

QString sqliteError(sqlite3 *db)
{
    return QString::fromUtf8(sqlite3_errmsg(db));
}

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
        c->m_db = *static_cast<sqlite3 *const *>(qdb.driver()->handle().constData());
        sqlite3_extended_result_codes(c->m_db, 1);
        sqlite3_busy_timeout(c->m_db, LockWaitMs);
        *status = {};
        return c;
    }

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
            const int rc = sqlite3_prepare_v3(m_db, sql, -1, SQLITE_PREPARE_PERSISTENT, &st, nullptr);
            if (rc != SQLITE_OK)
                return statusOf(rc, m_db);
        }
        const int rc = sqlite3_step(st);
        sqlite3_reset(st);
        return statusOf(rc, m_db);
    }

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
    explicit StatementWriter(sqlite3_stmt *st) : m_st(st) {}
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
    explicit StatementReader(sqlite3_stmt *st) : m_st(st) {}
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
    if (ix.noCase && layout.columns[column].type == ColumnType::Text)
        t += " COLLATE NOCASE";
    return t;
}

QByteArray createIndexSql(const TableLayout &layout, const IndexDef &ix)
{
    QByteArray sql = ix.unique ? "CREATE UNIQUE INDEX " : "CREATE INDEX ";
    sql += quoted(ix.name) + " ON records(";
    for (int i = 0; i < ix.columns.size(); ++i)
        sql += (i ? ", " : "") + keyTerm(layout, ix, ix.columns[i]);
    return sql + ')';
}

class SqliteTable final : public StoreTable
{
public:
    SqliteTable(Connection *c, QByteArray schema, TableLayout layout)
        : m_conn(c), m_table(quoted(schema) + ".records"), m_layout(std::move(layout))
    {
        m_columns = "rid, _ver";
        for (const ColumnDef &col : m_layout.columns)
            m_columns += ", " + quoted(col.name);
    }

    ~SqliteTable() override { finalize(); }

    void finalize()
    {
        for (sqlite3_stmt *st : std::as_const(m_cache))
            sqlite3_finalize(st);
        m_cache.clear();
    }

    const TableLayout &layout() const override { return m_layout; }

    StoreStatus insert(const RowSource &row, qint64 *rowId) override
    {
        sqlite3_stmt *st = nullptr;
        if (auto s = prepare("insert", [&] {
                QByteArray sql = "INSERT INTO " + m_table + '(';
                QByteArray vals;
                for (int i = 0; i < m_layout.columns.size(); ++i) {
                    sql += (i ? ", " : "") + quoted(m_layout.columns[i].name);
                    vals += i ? ", ?" : "?";
                }
                return sql + ") VALUES(" + vals + ')';
            }, &st); !s.ok())
            return s;
        StatementWriter w(st);
        row(w);
        const StoreStatus s = stepDone(st);
        if (s.ok() && rowId)
            *rowId = sqlite3_last_insert_rowid(m_conn->db());
        return s;
    }

    StoreStatus update(qint64 rowId, qint64 version, const RowSource &row,
                       qint64 *newVersion) override
    {
        sqlite3_stmt *st = nullptr;
        const int n = int(m_layout.columns.size());
        if (auto s = prepare("update", [&] {
                QByteArray sql = "UPDATE " + m_table + " SET ";
                for (int i = 0; i < n; ++i)
                    sql += quoted(m_layout.columns[i].name) + "=?, ";
                return sql + "_ver=_ver+1 WHERE rid=? AND _ver=?";
            }, &st); !s.ok())
            return s;
        StatementWriter w(st);
        row(w);
        sqlite3_bind_int64(st, n + 1, rowId);
        sqlite3_bind_int64(st, n + 2, version);
        if (auto s = stepDone(st); !s.ok())
            return s;
        if (sqlite3_changes(m_conn->db()) == 1) {
            if (newVersion)
                *newVersion = version + 1;
            return {};
        }
        bool exists = false;
        if (auto s = read(rowId, [&](const RowReader &, qint64, qint64) {
                exists = true;
                return false;
            }); !s.ok())
            return s;
        return exists ? StoreStatus{StoreCode::Conflict, QStringLiteral("record changed")}
                      : StoreStatus{StoreCode::NotFound, QStringLiteral("record no longer exists")};
    }

    StoreStatus remove(qint64 rowId) override
    {
        sqlite3_stmt *st = nullptr;
        if (auto s = prepare("remove", [&] { return "DELETE FROM " + m_table + " WHERE rid=?"; },
                             &st);
            !s.ok())
            return s;
        sqlite3_bind_int64(st, 1, rowId);
        if (auto s = stepDone(st); !s.ok())
            return s;
        if (sqlite3_changes(m_conn->db()) == 0)
            return {StoreCode::NotFound, QStringLiteral("record no longer exists")};
        return {};
    }

    StoreStatus read(qint64 rowId, const RowVisitor &visit) override
    {
        sqlite3_stmt *st = nullptr;
        if (auto s = prepare("read", [&] {
                return "SELECT " + m_columns + " FROM " + m_table + " WHERE rid=?";
            }, &st); !s.ok())
            return s;
        sqlite3_bind_int64(st, 1, rowId);
        return stepRows(st, visit);
    }

    StoreStatus scan(int index, const QList<StoreValue> &from, bool useRowId, qint64 fromRowId,
                     bool forward, bool inclusive, int limit, const RowVisitor &visit) override
    {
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
        bool stopped = false;
        const StoreStatus s = scanEqualKey(index, from, fromRowId, forward, inclusive, limit,
                                           [&](const RowReader &r, qint64 id, qint64 v) {
            ++seen;
            stopped = !visit(r, id, v);
            return !stopped;
        });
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
        const int given = int(std::min(from.size(), terms.size()));
        if (!(useRowId && given == terms.size()))
            return orderedScan(terms, match, from, given, false, 0, forward, inclusive, limit,
                               visit);
        // As in scan(): the rest of the rows whose terms equal the position's, then the rows
        // whose terms come after it.
        int seen = 0;
        bool stopped = false;
        const StoreStatus s = orderedScan(terms, match, from, given, true, fromRowId, forward,
                                          inclusive, limit,
                                          [&](const RowReader &r, qint64 id, qint64 v) {
            ++seen;
            stopped = !visit(r, id, v);
            return !stopped;
        });
        if (!s.ok() || stopped || terms.isEmpty() || (limit > 0 && seen >= limit))
            return s;
        return orderedScan(terms, match, from, given, false, 0, forward, false,
                           limit > 0 ? limit - seen : 0, visit);
    }

    StoreStatus findEqual(int index, const QList<StoreValue> &values, qint64 excludeRowId,
                          int limit, const RowVisitor &visit) override
    {
        const IndexDef &ix = m_layout.indexes[index];
        const int given = int(values.size());
        const QByteArray cacheKey = "eq:" + QByteArray::number(index) + ':' + QByteArray::number(given);
        sqlite3_stmt *st = nullptr;
        if (auto s = prepare(cacheKey, [&] {
                QByteArray sql = "SELECT " + m_columns + " FROM " + m_table + " WHERE rid<>?";
                QByteArray order;
                for (int i = 0; i < ix.columns.size(); ++i) {
                    const QByteArray t = keyTerm(m_layout, ix, ix.columns[i]);
                    if (i < given)
                        sql += " AND " + t + "=?";
                    order += t + ", ";
                }
                return sql + " ORDER BY " + order + "rid LIMIT ?";
            }, &st); !s.ok())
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
        const QByteArray key = "rmeq:" + QByteArray::number(column) + (noCase ? "n" : "");
        if (auto s = prepare(key, [&] {
                return "DELETE FROM " + m_table + " WHERE " + term(column, noCase) + "=?";
            }, &st); !s.ok())
            return s;
        bindValue(st, 1, value);
        const StoreStatus s = stepDone(st);
        if (s.ok() && removed)
            *removed = sqlite3_changes(m_conn->db());
        return s;
    }

    StoreStatus updateEqual(int column, const StoreValue &oldValue, const StoreValue &newValue,
                            bool noCase) override
    {
        sqlite3_stmt *st = nullptr;
        const QByteArray key = "upeq:" + QByteArray::number(column) + (noCase ? "n" : "");
        if (auto s = prepare(key, [&] {
                return "UPDATE " + m_table + " SET " + quoted(m_layout.columns[column].name) +
                       "=?, _ver=_ver+1 WHERE " + term(column, noCase) + "=?";
            }, &st); !s.ok())
            return s;
        bindValue(st, 1, newValue);
        bindValue(st, 2, oldValue);
        return stepDone(st);
    }

    StoreStatus highestNumber(int column, const QList<int> &groupColumns,
                              const QList<StoreValue> &groupValues, qint64 *highest) override
    {
        const bool textual = m_layout.columns[column].type == ColumnType::Text;
        QByteArray key = "max:" + QByteArray::number(column);
        for (int g : groupColumns)
            key += ',' + QByteArray::number(g);
        sqlite3_stmt *st = nullptr;
        if (auto s = prepare(key, [&] {
                const QByteArray c = quoted(m_layout.columns[column].name);
                QByteArray where = " WHERE 1";
                for (int g : groupColumns)
                    where += " AND " + quoted(m_layout.columns[g].name) + "=?";
                // A text number is its digits; any other text counts as 0.
                if (textual)
                    return "SELECT rid, _ver, MAX(CASE WHEN " + c + "='' OR " + c +
                           " GLOB '*[^0-9]*' THEN 0 ELSE CAST(" + c + " AS INTEGER) END) FROM " +
                           m_table + where;
                return "SELECT rid, _ver, " + c + " FROM " + m_table + where + " ORDER BY " + c +
                       " DESC LIMIT 1";
            }, &st); !s.ok())
            return s;
        for (int i = 0; i < groupValues.size(); ++i)
            bindValue(st, i + 1, groupValues[i]);
        *highest = 0;
        return stepRows(st, [&](const RowReader &r, qint64, qint64) {
            *highest = r.integer(0);
            return false;
        });
    }

    StoreStatus count(qint64 *rows) override
    {
        sqlite3_stmt *st = nullptr;
        if (auto s = prepare("count", [&] { return "SELECT 0, 0, count(*) FROM " + m_table; }, &st);
            !s.ok())
            return s;
        return stepRows(st, [&](const RowReader &r, qint64, qint64) {
            *rows = r.integer(0);
            return false;
        });
    }

private:
    QByteArray term(int column, bool noCase) const
    {
        QByteArray t = quoted(m_layout.columns[column].name);
        if (noCase && m_layout.columns[column].type == ColumnType::Text)
            t += " COLLATE NOCASE";
        return t;
    }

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
        const QByteArray cacheKey = "scan:" + QByteArray::number(index) + ':' +
                                    QByteArray::number(given) + (forward ? "f" : "b") +
                                    (inclusive ? "i" : "x");
        sqlite3_stmt *st = nullptr;
        if (auto s = prepare(cacheKey, [&] {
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
                    const char *op = forward ? (inclusive ? ">=" : ">") : (inclusive ? "<=" : "<");
                    sql += " WHERE (" + terms + ") " + op + " (" + params + ')';
                }
                return sql + orderBy(index, forward) + " LIMIT ?";
            }, &st); !s.ok())
            return s;
        for (int i = 0; i < given; ++i)
            bindValue(st, i + 1, from[i]);
        sqlite3_bind_int64(st, given + 1, limit > 0 ? limit : -1);
        return stepRows(st, visit);
    }

    // Rows whose whole key equals \p from and that come after (or at) row \p fromRowId.
    StoreStatus scanEqualKey(int index, const QList<StoreValue> &from, qint64 fromRowId,
                             bool forward, bool inclusive, int limit, const RowVisitor &visit)
    {
        const int keyParts = index < 0 ? 0 : int(m_layout.indexes[index].columns.size());
        const QByteArray cacheKey = "tie:" + QByteArray::number(index) + (forward ? "f" : "b") +
                                    (inclusive ? "i" : "x");
        sqlite3_stmt *st = nullptr;
        if (auto s = prepare(cacheKey, [&] {
                QByteArray sql = "SELECT " + m_columns + " FROM " + m_table + " WHERE ";
                for (int i = 0; i < keyParts; ++i)
                    sql += keyTerm(m_layout, m_layout.indexes[index], m_layout.indexes[index].columns[i]) +
                           "=? AND ";
                sql += QByteArray("rid") + (forward ? (inclusive ? ">=" : ">") : (inclusive ? "<=" : "<")) + '?';
                return sql + orderBy(index, forward) + " LIMIT ?";
            }, &st); !s.ok())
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
                            const QList<StoreValue> &from, int given, bool ties,
                            qint64 fromRowId, bool forward, bool inclusive, int limit,
                            const RowVisitor &visit)
    {
        QByteArray cacheKey = "ord:" + QByteArray(ties ? "t" : "a") + QByteArray::number(given) +
                              (forward ? "f" : "b") + (inclusive ? "i" : "x");
        for (const OrderTerm &t : terms)
            cacheKey += ',' + QByteArray::number(t.column) + (t.descending ? "d" : "") +
                        (t.noCase ? "n" : "");
        cacheKey += '|';
        for (const ColumnMatch &m : match)
            cacheKey += QByteArray::number(m.column) + (m.noCase ? "n," : ",");
        const int m0 = int(match.size());
        const int terms0 = m0 + (ties ? int(terms.size()) : given);
        sqlite3_stmt *st = nullptr;
        if (auto s = prepare(cacheKey, [&] {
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
                        where += " AND " + quoted(c.name) + '=' + param(m0 + i + 1, c, terms[i].noCase);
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
                            const bool down = terms[j].descending == forward;
                            const QByteArray op = j < i ? "=" : QByteArray(down ? "<" : ">") +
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
                    order += t.descending == forward ? " DESC, " : ", ";
                }
                const int limitParam = terms0 + (ties ? 2 : 1);
                return "SELECT " + m_columns + " FROM " + m_table + where + " ORDER BY " + order +
                       "rid" + (forward ? "" : " DESC") + " LIMIT ?" +
                       QByteArray::number(limitParam);
            }, &st); !s.ok())
            return s;
        for (int i = 0; i < m0; ++i)
            bindValue(st, i + 1, match[i].value);
        const int n = ties ? int(terms.size()) : given;
        for (int i = 0; i < n; ++i)
            bindValue(st, m0 + i + 1, from[i]);
        if (ties)
            sqlite3_bind_int64(st, terms0 + 1, fromRowId);
        sqlite3_bind_int64(st, terms0 + (ties ? 2 : 1), limit > 0 ? limit : -1);
        return stepRows(st, visit);
    }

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

    StoreStatus stepDone(sqlite3_stmt *st)
    {
        const int rc = sqlite3_step(st);
        const StoreStatus s = statusOf(rc, m_conn->db());
        sqlite3_reset(st);
        sqlite3_clear_bindings(st);
        return s;
    }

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
    QByteArray m_table;
    TableLayout m_layout;
    QByteArray m_columns;
    QHash<QByteArray, sqlite3_stmt *> m_cache;
};

// Checks that an existing store has the expected table and indexes; creates them in a new one.
StoreStatus prepareSchema(Connection &c, const TableLayout &layout)
{
    sqlite3_stmt *st = nullptr;
    int rc = sqlite3_prepare_v2(c.db(), "SELECT type, name, sql FROM sqlite_master", -1, &st, nullptr);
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

    if (!hasTable) {
        if (auto s = c.exec("BEGIN IMMEDIATE"); !s.ok())
            return s;
        StoreStatus s = c.exec(createTableSql(layout).constData());
        for (const IndexDef &ix : layout.indexes)
            if (s.ok())
                s = c.exec(createIndexSql(layout, ix).constData());
        if (!s.ok()) {
            c.exec("ROLLBACK");
            // Another station may have created it at the same moment.
            if (s.text.contains(QStringLiteral("already exists")))
                return prepareSchema(c, layout);
            return s;
        }
        return c.exec("COMMIT");
    }

    // The stored columns must be those of the layout.
    rc = sqlite3_prepare_v2(c.db(), "PRAGMA table_info(records)", -1, &st, nullptr);
    if (rc != SQLITE_OK)
        return statusOf(rc, c.db());
    QList<QByteArray> columns;
    while ((rc = sqlite3_step(st)) == SQLITE_ROW)
        columns.append(reinterpret_cast<const char *>(sqlite3_column_text(st, 1)));
    sqlite3_finalize(st);
    QList<QByteArray> expected{"rid", "_ver"};
    for (const ColumnDef &col : layout.columns)
        expected.append(col.name);
    if (columns != expected)
        return {StoreCode::Failed, QStringLiteral("the stored record layout differs from the declared one")};

    for (const IndexDef &ix : layout.indexes)
        if (indexes.value(ix.name) != createIndexSql(layout, ix))
            return {StoreCode::KeysDamaged, QStringLiteral("key %1 is missing or differs")
                                                .arg(QString::fromUtf8(ix.name))};
    return {};
}

// Creates the store \p path with its table and indexes, whole or not at all: Missing with the
// reason when it cannot be made.
StoreStatus createStore(const QString &path, const TableLayout &layout)
{
    QString error;
    const bool made = wholefile::create(path, [&](const QString &temporary, QString *why) {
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
                s = conn->exec("COMMIT");
            else
                conn->exec("ROLLBACK");
        }
        *why = s.text;
        return s.ok();
    }, &error);
    if (!made)
        return {StoreCode::Missing, error};
    return {};
}

} // namespace

struct StorageFolder::Impl
{
    struct Store
    {
        std::unique_ptr<Connection> conn;
        std::unique_ptr<SqliteTable> table;
        int opens = 0;
        bool readOnly = false;
        int writeDepth = 0; ///< writeTransaction() calls under way on this connection
        // Kept prepared: a list's every page read begins and ends a read transaction.
        sqlite3_stmt *beginRead = nullptr;
        sqlite3_stmt *commitRead = nullptr;

        Store() = default;
        Store(Store &&o) noexcept
            : conn(std::move(o.conn)), table(std::move(o.table)), opens(o.opens),
              readOnly(o.readOnly), writeDepth(o.writeDepth), beginRead(std::exchange(o.beginRead, nullptr)),
              commitRead(std::exchange(o.commitRead, nullptr))
        {
        }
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
};

StorageFolder::StorageFolder(const QString &folder)
    : m_folder(QDir(folder).absolutePath()), m_impl(std::make_unique<Impl>())
{
}

StorageFolder::~StorageFolder()
{
    m_impl->txConnections.clear();
    m_impl->stores.clear();
}

QString StorageFolder::pathOf(const QString &fileName) const
{
    return QDir(m_folder).absoluteFilePath(fileName);
}

bool StorageFolder::exists(const QString &fileName) const
{
    return QFileInfo::exists(pathOf(fileName));
}

StoreStatus StorageFolder::open(const QString &fileName, const TableLayout &layout, bool create,
                                StoreTable **table)
{
    auto it = m_impl->stores.find(fileName);
    if (it != m_impl->stores.end()) {
        ++it->second.opens;
        *table = it->second.table.get();
        return it->second.readOnly ? StoreStatus{StoreCode::ReadOnly, {}} : StoreStatus{};
    }
    const QString path = pathOf(fileName);
    const QFileInfo info(path);
    if (!info.exists()) {
        if (!create)
            return {StoreCode::Missing, QStringLiteral("File Not Found")};
        if (StoreStatus s = createStore(path, layout); !s.ok())
            return s;
    } else if (info.size() == 0) {
        // Stores are created whole, so an empty file is one that lost its contents; taking it
        // for a new store would start numbering again under records that still point at the
        // old numbers.
        return {StoreCode::NotADatabase, QStringLiteral("the file is empty (0 bytes)")};
    }
    StoreStatus status;
    Impl::Store store;
    store.conn = Connection::open(path, &status);
    if (!store.conn)
        return status;
    status = prepareSchema(*store.conn, layout);
    if (status.code == StoreCode::ReadOnly || sqlite3_db_readonly(store.conn->db(), "main") == 1) {
        store.readOnly = true;
        status = {StoreCode::ReadOnly, QStringLiteral("Access Denied")};
    } else if (!status.ok()) {
        return status;
    }
    store.table = std::make_unique<SqliteTable>(store.conn.get(), "main", layout);
    store.opens = 1;
    *table = store.table.get();
    m_impl->stores.emplace(fileName, std::move(store));
    return status;
}

void StorageFolder::close(const QString &fileName)
{
    auto it = m_impl->stores.find(fileName);
    if (it == m_impl->stores.end() || --it->second.opens > 0)
        return;
    // Transaction connections reading this file are dropped with it, so no handle lingers.
    for (auto t = m_impl->txConnections.begin(); t != m_impl->txConnections.end();) {
        if (&t->second != m_impl->active &&
            (t->first == fileName || t->second.attached.count(fileName)))
            t = m_impl->txConnections.erase(t);
        else
            ++t;
    }
    it->second.table.reset();
    m_impl->stores.erase(it);
}

StoreStatus StorageFolder::rebuildKeys(const QString &fileName, const TableLayout &layout)
{
    StoreStatus status;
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

StoreStatus StorageFolder::begin(const QStringList &fileNames, int waitMs)
{
    Q_ASSERT(!m_impl->active && !fileNames.isEmpty());
    const QString &mainFile = fileNames.first();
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
            tx.conn.get(), "main", m_impl->stores.at(mainFile).table->layout());
    }
    QStringList missing;
    for (const QString &f : fileNames)
        if (f != mainFile && !tx.attached.count(f) && !missing.contains(f))
            missing.append(f);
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
        const QByteArray path = QFileInfo(pathOf(f)).canonicalFilePath().toUtf8();
        sqlite3_bind_text(st, 1, path.constData(), int(path.size()), SQLITE_TRANSIENT);
        const int rc = sqlite3_step(st);
        sqlite3_finalize(st);
        if (rc != SQLITE_DONE)
            return statusOf(rc, tx.conn->db());
        tx.attached[f] = schema;
        tx.tables[f] = std::make_unique<SqliteTable>(tx.conn.get(), schema,
                                                     m_impl->stores.at(f).table->layout());
    }
    sqlite3_busy_timeout(tx.conn->db(), waitMs);
    StoreStatus s = tx.conn->exec("BEGIN IMMEDIATE");
    sqlite3_busy_timeout(tx.conn->db(), LockWaitMs);
    if (!s.ok())
        return s;
    m_impl->active = &tx;
    return {};
}

StoreTable *StorageFolder::table(const QString &fileName)
{
    if (!m_impl->active)
        return nullptr;
    auto it = m_impl->active->tables.find(fileName);
    return it == m_impl->active->tables.end() ? nullptr : it->second.get();
}

StoreStatus StorageFolder::commit()
{
    Q_ASSERT(m_impl->active);
    StoreStatus s = m_impl->active->conn->exec("COMMIT");
    if (!s.ok())
        m_impl->active->conn->exec("ROLLBACK");
    m_impl->active = nullptr;
    return s;
}

void StorageFolder::rollback()
{
    if (!m_impl->active)
        return;
    m_impl->active->conn->exec("ROLLBACK");
    m_impl->active = nullptr;
}

bool StorageFolder::inTransaction() const
{
    return m_impl->active != nullptr;
}

StoreStatus StorageFolder::readTransaction(const QString &fileName,
                                           const std::function<StoreStatus()> &work)
{
    const auto it = m_impl->stores.find(fileName);
    if (it == m_impl->stores.end() || !sqlite3_get_autocommit(it->second.conn->db()))
        return work();
    Impl::Store &store = it->second;
    if (auto s = store.conn->step(store.beginRead, "BEGIN"); !s.ok())
        return s;
    const StoreStatus s = work();
    if (const StoreStatus c = store.conn->step(store.commitRead, "COMMIT"); !c.ok()) {
        store.conn->exec("ROLLBACK");
        return s.ok() ? c : s;
    }
    return s;
}

StoreStatus StorageFolder::writeTransaction(const QString &fileName,
                                            const std::function<StoreStatus()> &work)
{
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
    --store.writeDepth;
    if (!s.ok()) {
        c.exec("ROLLBACK");
        return s;
    }
    s = c.exec("COMMIT");
    if (!s.ok())
        c.exec("ROLLBACK");
    return s;
}
