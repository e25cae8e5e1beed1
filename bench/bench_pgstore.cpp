// Measures the data layer on a PostgreSQL server (PgFolder) against plain libpq doing the same
// logical work on the same server and tables, and prints both times and their ratio (data layer
// time / libpq time), with the data layer's time on the SQLite files of a folder beside them, so
// that a shop can see what the server costs and what it gains.
//
// Build and run:
//     ninja -C build bench_pgstore && build/bench/bench_pgstore
// The server is the one OSTREVAN_TEST_PG names (a database the login may create schemas in);
// without it the benchmark starts a throwaway one with scripts/pgcluster.sh and stops it at the
// end. Options:
//     --records N   records in the large files (default 1000000; smaller for profiling)
//     --only LIST   run only the listed cases, e.g. --only 2,3 (1 insert, 2 read in key order,
//                   3 position and read 50, 4 cascading delete, 5 an open list's watch while
//                   nothing changes)
//     --read N      records read after each position in case 3 (default 50)
//     --keep        keep the fixture schemas and folder and print where they are
//
// The tables and indexes are the data layer's own (each store is created through it); the
// fixtures are copied in with COPY with the indexes dropped and built again after it, then
// analysed. The plain side is what a careful libpq program would write: statements prepared
// once, parameters and results in binary, one statement per step, and a whole file read with a
// single query or through a cursor, whichever is faster. Each case runs the sides in alternating
// rounds, the side that goes first turning round each time, and keeps the best round (whole-file
// reads) or the median round times the rounds (the other cases) of each: on a machine that other
// programs keep busy, a round's time has a long tail of stalls that land on either side at random,
// and the median is what the work itself costs.

#include "context.h"
#include "database.h"
#include "filemanager.h"
#include "masterfiles.h"
#include "pgsource.h"
#include "pgstore.h"
#include "relationmanager.h"
#include "sqlitestore.h"
#include "workorderfiles.h"

#include "benchsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <endian.h>

namespace {

using bench::check;
using bench::Clock;
using bench::die;
using bench::FailingSink;
using bench::PlainCustomer;
using bench::PlainLine;
using bench::secondsSince;

constexpr unsigned Int8Oid = 20;
constexpr unsigned TextOid = 25;

// A throwaway server for this run when none is named: started with the project's script, stopped
// (and its folder removed) when the benchmark ends.
class Server final
{
public:
    Server()
    {
        const QByteArray named = qgetenv("OSTREVAN_TEST_PG");
        if (!named.isEmpty()) {
            m_url = QString::fromUtf8(named);
            return;
        }
        // Beside the scratch folder, not in it: the server may run as an account of its own,
        // which must reach its folder.
        m_folder =
            QDir::tempPath() +
            QStringLiteral("/bench_pgstore-server-%1").arg(QCoreApplication::applicationPid());
        QProcess p;
        p.start(QStringLiteral(OSTREVAN_SOURCE_DIR "/scripts/pgcluster.sh"),
                {QStringLiteral("start"), m_folder});
        if (!p.waitForFinished(120000) || p.exitCode() != 0)
            die("cannot start a server: " + p.readAllStandardError().toStdString());
        m_url = QString::fromUtf8(p.readAllStandardOutput().trimmed());
        std::printf("started a server for this run: %s\n", qPrintable(m_url));
    }
    ~Server()
    {
        if (!m_folder.isEmpty())
            QProcess::execute(QStringLiteral(OSTREVAN_SOURCE_DIR "/scripts/pgcluster.sh"),
                              {QStringLiteral("stop"), m_folder});
    }
    Server(const Server &) = delete;
    Server &operator=(const Server &) = delete;

    const QString &url() const { return m_url; }

private:
    QString m_url;
    QString m_folder;
};

std::string quoted(const std::string &name)
{
    std::string q = "\"";
    for (char ch : name)
        q += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    return q + '"';
}

// One parameter of a prepared statement, sent in binary.
struct Param
{
    unsigned type;
    std::string bytes;

    static Param of(qint64 v)
    {
        const quint64 be = htobe64(quint64(v));
        return {Int8Oid, std::string(reinterpret_cast<const char *>(&be), sizeof be)};
    }
    static Param of(std::string v) { return {TextOid, std::move(v)}; }
};

// A finished result, cleared when it goes.
class PgResult final
{
public:
    explicit PgResult(PGresult *r)
        : m_r(r)
    {
    }
    ~PgResult() { PQclear(m_r); }
    PgResult(const PgResult &) = delete;
    PgResult &operator=(const PgResult &) = delete;

    PGresult *get() const { return m_r; }
    int rows() const { return PQntuples(m_r); }
    qint64 integer(int row, int column) const
    {
        quint64 be;
        std::memcpy(&be, PQgetvalue(m_r, row, column), sizeof be);
        return qint64(be64toh(be));
    }
    const char *text(int row, int column) const { return PQgetvalue(m_r, row, column); }
    size_t size(int row, int column) const { return size_t(PQgetlength(m_r, row, column)); }

private:
    PGresult *m_r;
};

// A plain libpq connection to the benchmark's server, working in one schema. Any failure stops
// the benchmark with the statement and the server's message.
class PlainPg final
{
public:
    PlainPg(const PgSource &s, const std::string &schema)
    {
        const QByteArray host = s.host.toUtf8(), port = QByteArray::number(s.port),
                         db = s.database.toUtf8(), user = s.user.toUtf8(),
                         password = s.password.toUtf8();
        const char *keys[] = {
            "host", "port", "dbname", "user", s.password.isEmpty() ? nullptr : "password", nullptr};
        const char *values[] = {host.constData(), port.constData(),     db.constData(),
                                user.constData(), password.constData(), nullptr};
        m_conn = PQconnectdbParams(keys, values, 0);
        if (PQstatus(m_conn) != CONNECTION_OK)
            die(std::string("cannot connect: ") + PQerrorMessage(m_conn));
        exec("SET search_path TO " + quoted(schema));
        exec("SET client_min_messages TO warning");
    }
    ~PlainPg() { PQfinish(m_conn); }
    PlainPg(const PlainPg &) = delete;
    PlainPg &operator=(const PlainPg &) = delete;

    PGconn *conn() const { return m_conn; }

    /// Runs \p sql (no parameters) and keeps nothing of its result.
    void exec(const std::string &sql) { finished(PQexec(m_conn, sql.c_str()), sql); }

    /// Prepares \p sql with parameters of \p types; answers the statement's name.
    std::string prepare(const std::string &sql, const std::vector<unsigned> &types)
    {
        const std::string name = "s" + std::to_string(++m_statements);
        finished(PQprepare(m_conn, name.c_str(), sql.c_str(), int(types.size()),
                           types.empty() ? nullptr : types.data()),
                 sql);
        return name;
    }

    /// Runs prepared statement \p name with \p params, results in binary.
    std::unique_ptr<PgResult> run(const std::string &name, const std::vector<Param> &params)
    {
        std::vector<const char *> values;
        std::vector<int> lengths, formats;
        for (const Param &p : params) {
            values.push_back(p.bytes.data());
            lengths.push_back(int(p.bytes.size()));
            formats.push_back(1);
        }
        return finished(PQexecPrepared(m_conn, name.c_str(), int(params.size()), values.data(),
                                       lengths.data(), formats.data(), 1),
                        name);
    }

    /// Runs \p sql (no parameters, not prepared), results in binary.
    std::unique_ptr<PgResult> runOnce(const std::string &sql)
    {
        return finished(PQexecParams(m_conn, sql.c_str(), 0, nullptr, nullptr, nullptr, nullptr, 1),
                        sql);
    }

    /// Copies \p rows (COPY text format, one line each) into \p table's \p columns.
    void copyIn(const std::string &table, const std::string &columns,
                const std::function<bool(std::string &)> &nextRow)
    {
        const std::string sql = "COPY " + table + '(' + columns + ") FROM STDIN";
        PGresult *r = PQexec(m_conn, sql.c_str());
        if (PQresultStatus(r) != PGRES_COPY_IN)
            die(sql + ": " + PQerrorMessage(m_conn));
        PQclear(r);
        std::string buffer, row;
        while (nextRow(row)) {
            buffer += row;
            if (buffer.size() > (1 << 20)) {
                if (PQputCopyData(m_conn, buffer.data(), int(buffer.size())) != 1)
                    die(std::string("copy: ") + PQerrorMessage(m_conn));
                buffer.clear();
            }
        }
        if (!buffer.empty() && PQputCopyData(m_conn, buffer.data(), int(buffer.size())) != 1)
            die(std::string("copy: ") + PQerrorMessage(m_conn));
        if (PQputCopyEnd(m_conn, nullptr) != 1)
            die(std::string("copy: ") + PQerrorMessage(m_conn));
        finished(PQgetResult(m_conn), sql);
        while (PGresult *rest = PQgetResult(m_conn))
            PQclear(rest);
    }

    /// The single text value of \p sql with text parameters \p params.
    std::string value(const std::string &sql, const std::vector<std::string> &params)
    {
        std::vector<const char *> values;
        for (const std::string &p : params)
            values.push_back(p.c_str());
        const auto r = finished(PQexecParams(m_conn, sql.c_str(), int(params.size()), nullptr,
                                             values.data(), nullptr, nullptr, 0),
                                sql);
        return r->rows() > 0 ? std::string(r->text(0, 0)) : std::string();
    }

    /// The first column of every row of \p sql with text parameters \p params.
    std::vector<std::string> column(const std::string &sql, const std::vector<std::string> &params)
    {
        std::vector<const char *> values;
        for (const std::string &p : params)
            values.push_back(p.c_str());
        const auto r = finished(PQexecParams(m_conn, sql.c_str(), int(params.size()), nullptr,
                                             values.data(), nullptr, nullptr, 0),
                                sql);
        std::vector<std::string> out;
        for (int i = 0; i < r->rows(); ++i)
            out.emplace_back(r->text(i, 0));
        return out;
    }

private:
    std::unique_ptr<PgResult> finished(PGresult *r, const std::string &what)
    {
        const ExecStatusType st = PQresultStatus(r);
        if (st != PGRES_COMMAND_OK && st != PGRES_TUPLES_OK) {
            const std::string message = PQresultErrorMessage(r);
            PQclear(r);
            die(what + ": " + message);
        }
        return std::make_unique<PgResult>(r);
    }

    PGconn *m_conn = nullptr;
    int m_statements = 0;
};

// A store's table as the data layer laid it out on the server: its quoted name and columns.
struct PgTable
{
    std::string table;                ///< as the catalogue names it
    std::string name;                 ///< schema-qualified and quoted
    std::vector<std::string> columns; ///< in the table's order: row id, version, the fields
};

PgTable tableOf(PlainPg &pg, const std::string &schema, const std::string &fileName)
{
    const std::string base = fileName.substr(0, fileName.find('.'));
    const std::string table =
        pg.value("SELECT table_name FROM information_schema.tables WHERE table_schema = $1 "
                 "AND lower(table_name) IN (lower($2), lower($3))",
                 {schema, fileName, base});
    if (table.empty())
        die("no table for " + fileName + " in schema " + schema);
    PgTable t{table, quoted(schema) + '.' + quoted(table), {}};
    t.columns = pg.column("SELECT column_name FROM information_schema.columns "
                          "WHERE table_schema = $1 AND table_name = $2 ORDER BY ordinal_position",
                          {schema, table});
    return t;
}

// Text as a COPY line holds it: tab, newline and backslash escaped.
void appendCopyText(std::string &row, const std::string &v)
{
    for (char ch : v) {
        switch (ch) {
        case '\\':
            row += "\\\\";
            break;
        case '\t':
            row += "\\t";
            break;
        case '\n':
            row += "\\n";
            break;
        case '\r':
            row += "\\r";
            break;
        default:
            row += ch;
        }
    }
}

// One COPY line from \p values, each a number or a text.
struct CopyRow
{
    std::string line;

    CopyRow &operator<<(qint64 v)
    {
        sep();
        line += std::to_string(v);
        return *this;
    }
    CopyRow &operator<<(const std::string &v)
    {
        sep();
        appendCopyText(line, v);
        return *this;
    }
    void sep()
    {
        if (!line.empty())
            line += '\t';
    }
};

// Copies rows into \p table through \p pg with its secondary indexes dropped, then builds them
// again from their own definitions and analyses the table, as a bulk load is done by hand.
void bulkLoadPg(PlainPg &pg, const std::string &schema, const PgTable &table,
                const std::string &columns, const std::function<bool(std::string &)> &nextRow)
{
    // Indexes that back a constraint (the row id's) stay.
    const std::vector<std::string> names = pg.column(
        "SELECT i.indexname FROM pg_indexes i WHERE i.schemaname = $1 AND i.tablename = $2 "
        "AND NOT EXISTS (SELECT 1 FROM pg_constraint c WHERE c.conname = i.indexname)",
        {schema, table.table});
    std::vector<std::string> definitions;
    for (const std::string &n : names)
        definitions.push_back(
            pg.value("SELECT indexdef FROM pg_indexes WHERE schemaname = $1 AND indexname = $2",
                     {schema, n}));
    pg.exec("BEGIN");
    for (const std::string &n : names)
        pg.exec("DROP INDEX " + quoted(schema) + '.' + quoted(n));
    pg.copyIn(table.name, columns, nextRow);
    pg.exec("SET LOCAL maintenance_work_mem = '256MB'");
    for (const std::string &d : definitions)
        pg.exec(d);
    pg.exec("COMMIT");
    pg.exec("VACUUM ANALYZE " + table.name);
}

void loadLinesPg(PlainPg &pg, const std::string &schema, const PgTable &t, qint64 count,
                 qint64 linesPerOrder)
{
    qint64 i = 0;
    bulkLoadPg(pg, schema, t,
               "\"WOLINEID\", \"WORKORDERNO\", \"TYPE\", \"DESCRIPTION\", \"QTY\", \"PRICE\", "
               "\"USETAX1\", \"USETAX2\", \"TAX1\", \"TAX2\", \"TOTAL\"",
               [&](std::string &out) {
                   if (i >= count)
                       return false;
                   const bench::LineRow l = bench::lineRow(i++, linesPerOrder);
                   CopyRow r;
                   r << l.lineId << l.workOrderNo << l.type << l.description << l.qty << l.price
                     << l.useTax1 << l.useTax2 << l.tax1 << l.tax2 << l.total;
                   out = r.line + '\n';
                   return true;
               });
}

void loadHeadersPg(PlainPg &pg, const std::string &schema, const PgTable &t, qint64 count)
{
    qint64 i = 0;
    bulkLoadPg(pg, schema, t,
               "\"CompanyNbr\", \"CustomerID\", \"WorkOrderNo\", \"WO_Date\", \"Make\", "
               "\"Model\", \"Year\", \"Customer_Name\", \"memo_Description\"",
               [&](std::string &out) {
                   if (i >= count)
                       return false;
                   const bench::HeaderRow h = bench::headerRow(i++);
                   CopyRow r;
                   r << h.companyNbr << h.customerId << h.workOrderNo << h.date << h.make << h.model
                     << h.year << h.customerName << h.description;
                   out = r.line + '\n';
                   return true;
               });
}

void loadCustomersPg(PlainPg &pg, const std::string &schema, const PgTable &t, qint64 count)
{
    qint64 i = 0;
    bulkLoadPg(pg, schema, t,
               "\"No\", \"FName\", \"CATAGORY\", \"LName\", \"BName\", \"Address\", \"City\", "
               "\"State\", \"Zip\", \"Phone\", \"Phone2\", \"Type\", \"Tax1\", \"Tax2\", "
               "\"LastDateofActivity\", \"memo_NOTES\", \"memo_STATEMENTMSG\"",
               [&](std::string &out) {
                   if (i >= count)
                       return false;
                   const bench::CustomerRow c = bench::customerRow(i++);
                   CopyRow r;
                   r << c.no << c.fname << c.category << c.lname << c.bname << c.address << c.city
                     << c.state << c.zip << c.phone << c.phone2 << c.type << c.tax1 << c.tax2
                     << c.lastActivity << c.notes << c.statement;
                   out = r.line + '\n';
                   return true;
               });
}

template <size_t N> void readText(const PgResult &r, int row, int column, char (&out)[N])
{
    bench::copyPadded(out, r.text(row, column), r.size(row, column));
}

void readLine(const PgResult &r, int row, PlainLine &l)
{
    l.rid = r.integer(row, 0);
    l.ver = r.integer(row, 1);
    l.lineId = r.integer(row, 2);
    l.workOrderNo = r.integer(row, 3);
    readText(r, row, 4, l.type);
    readText(r, row, 5, l.description);
    l.qty = r.integer(row, 6);
    l.price = r.integer(row, 7);
    l.useTax1 = r.integer(row, 8);
    l.useTax2 = r.integer(row, 9);
    l.tax1 = r.integer(row, 10);
    l.tax2 = r.integer(row, 11);
    l.total = r.integer(row, 12);
}

void readCustomer(const PgResult &r, int row, PlainCustomer &c)
{
    c.rid = r.integer(row, 0);
    c.ver = r.integer(row, 1);
    c.no = r.integer(row, 2);
    readText(r, row, 3, c.fname);
    readText(r, row, 4, c.category);
    readText(r, row, 5, c.lname);
    readText(r, row, 6, c.bname);
    readText(r, row, 7, c.address);
    readText(r, row, 8, c.city);
    readText(r, row, 9, c.state);
    readText(r, row, 10, c.zip);
    c.phone = r.integer(row, 11);
    readText(r, row, 12, c.phone2);
    readText(r, row, 13, c.type);
    readText(r, row, 14, c.tax1);
    readText(r, row, 15, c.tax2);
    c.lastActivity = r.integer(row, 16);
    c.notes.assign(r.text(row, 17), r.size(row, 17));
    c.statement.assign(r.text(row, 18), r.size(row, 18));
}

using Options = bench::DataLayerOptions;

struct Row
{
    std::string name;
    double layer = 0;   ///< the data layer on the server
    double plain = 0;   ///< plain libpq on the server
    double sqlite = 0;  ///< the data layer on the SQLite files of a folder
    double perOp = 1;   ///< operations, to show the time of one
    bool target = true; ///< held to Goal
};

/// The most a ratio held to it may be: the data layer does libpq's work and a little more.
constexpr double Goal = 1.5;

// \p r as the harness records it: the server against libpq, the SQLite files beside.
bench::Measure measureOf(const Row &r)
{
    bench::Measure m{r.name, r.layer, r.plain, r.perOp};
    if (r.target)
        m.goal = Goal;
    m.more = {{"sqlite", r.sqlite}};
    return m;
}

std::vector<Row> g_rows;

// Each side's typical total (bench::typicalTotal()) of its rounds.
std::vector<double> typicalTotals(const std::vector<std::vector<double>> &rounds)
{
    std::vector<double> out;
    for (const std::vector<double> &r : rounds)
        out.push_back(bench::typicalTotal(r));
    return out;
}
volatile qint64 g_sink = 0; // keeps the reads from being optimised away

void report(const Row &r)
{
    g_rows.push_back(r);
    std::printf("  %-56s server %8.3f s  libpq %8.3f s  ratio %5.2f  sqlite %8.3f s\n",
                r.name.c_str(), r.layer, r.plain, r.layer / r.plain, r.sqlite);
    bench::record(measureOf(r));
}

// Where the benchmark keeps its stores: a schema per use on the server, a folder per use for
// the SQLite files and the working folders.
struct Places
{
    PgSource server;
    QString root;       ///< the scratch folder
    std::string prefix; ///< of this run's schemas
    std::vector<std::string> schemas;

    /// A working folder named \p name whose stores are the tables of a schema of their own.
    std::unique_ptr<Database> onServer(const QString &name)
    {
        PgSource s = server;
        s.schema = QString::fromStdString(prefix) + name;
        schemas.push_back(s.schema.toStdString());
        const QString folder = root + QStringLiteral("/pg-") + name;
        QDir().mkpath(folder);
        auto store = std::make_unique<PgFolder>(folder, s);
        if (const StoreStatus st = store->connect(); !st.ok())
            die("cannot use the server: " + st.text.toStdString());
        return std::make_unique<Database>(std::move(store));
    }
    std::string schemaOf(const QString &name) const { return prefix + name.toStdString(); }
    /// A working folder named \p name with the SQLite files.
    QString sqliteFolder(const QString &name) const
    {
        const QString folder = root + QStringLiteral("/sqlite-") + name;
        QDir().mkpath(folder);
        return folder;
    }
};

void openStores(Database &db, std::initializer_list<FileId> files)
{
    FailingSink sink;
    Context ctx(db, sink);
    for (FileId id : files) {
        check(ctx.file(id).open(), "open");
        ctx.file(id).close();
    }
}

// 1. Auto-numbered inserts, each committed as the program commits them.
void benchInsert(Places &places)
{
    // Many short rounds: the median of a side's rounds is what it costs on a busy machine.
    constexpr int Rounds = 60, PerRound = 10;
    auto layerDb = places.onServer(QStringLiteral("insert_layer"));
    auto onceDb = places.onServer(QStringLiteral("insert_once"));
    auto plainDb = places.onServer(QStringLiteral("insert_plain"));
    auto twoDb = places.onServer(QStringLiteral("insert_plain2"));
    Database sqliteDb(places.sqliteFolder(QStringLiteral("insert")));
    for (Database *db : {layerDb.get(), onceDb.get(), plainDb.get(), twoDb.get(), &sqliteDb})
        openStores(*db, {FileId::WorkOrderItem});

    FailingSink sink;
    Context ctx(*layerDb, sink), onceCtx(*onceDb, sink), sqliteCtx(sqliteDb, sink);
    for (Context *c : {&ctx, &onceCtx, &sqliteCtx})
        check(c->file<WorkOrderItem>().open(), "open");
    FileManager &once = onceCtx.file<WorkOrderItem>();
    WorkOrderItem &onceLine = onceCtx.buffer<WorkOrderItem>();

    const std::string plainSchema = places.schemaOf(QStringLiteral("insert_plain"));
    const std::string twoSchema = places.schemaOf(QStringLiteral("insert_plain2"));
    PlainPg plain(places.server, plainSchema), two(places.server, twoSchema);
    const PgTable plainTable = tableOf(plain, plainSchema, "WorkOrderItem.tps");
    const PgTable twoTable = tableOf(two, twoSchema, "WorkOrderItem.tps");
    const std::string lineColumns =
        "\"WOLINEID\", \"WORKORDERNO\", \"TYPE\", \"DESCRIPTION\", \"QTY\", \"PRICE\", "
        "\"USETAX1\", \"USETAX2\", \"TAX1\", \"TAX2\", \"TOTAL\"";
    const std::vector<unsigned> lineTypes{Int8Oid, Int8Oid, TextOid, TextOid, Int8Oid, Int8Oid,
                                          Int8Oid, Int8Oid, Int8Oid, Int8Oid, Int8Oid};
    // One transaction: the highest number, then the line under the next one.
    const std::string highest =
        plain.prepare("SELECT coalesce(max(\"WOLINEID\"), 0) FROM " + plainTable.name, {});
    const std::string insert = plain.prepare("INSERT INTO " + plainTable.name + '(' + lineColumns +
                                                 ") VALUES($1,$2,$3,$4,$5,$6,$7,$8,$9,$10,$11)",
                                             lineTypes);
    // The layer's two steps written by hand: the number reserved by a blank line committed at
    // once, then the line stored over it if nobody changed it meanwhile.
    const std::string highest2 =
        two.prepare("SELECT coalesce(max(\"WOLINEID\"), 0) FROM " + twoTable.name, {});
    const std::string reserve2 = two.prepare("INSERT INTO " + twoTable.name + '(' + lineColumns +
                                                 ") VALUES($1,0,'','',0,0,0,0,0,0,0) RETURNING " +
                                                 quoted(twoTable.columns[0]),
                                             {Int8Oid});
    std::vector<unsigned> updateTypes = lineTypes;
    updateTypes.insert(updateTypes.end(), {Int8Oid, Int8Oid});
    std::string set;
    int param = 0;
    for (const char *c : {"WOLINEID", "WORKORDERNO", "TYPE", "DESCRIPTION", "QTY", "PRICE",
                          "USETAX1", "USETAX2", "TAX1", "TAX2", "TOTAL"})
        set += quoted(c) + "=$" + std::to_string(++param) + ", ";
    const std::string ver = quoted(twoTable.columns[1]);
    const std::string update2 =
        two.prepare("UPDATE " + twoTable.name + " SET " + set + ver + '=' + ver + "+1 WHERE " +
                        quoted(twoTable.columns[0]) + "=$12 AND " + ver + "=$13",
                    updateTypes);

    const auto lineParams = [](qint64 number, qint64 i) {
        return std::vector<Param>{Param::of(number),
                                  Param::of(i / 20 + 1),
                                  Param::of(std::string("PART")),
                                  Param::of(bench::descriptionOf(i)),
                                  Param::of(2),
                                  Param::of(4599),
                                  Param::of(1),
                                  Param::of(0),
                                  Param::of(644),
                                  Param::of(0),
                                  Param::of(9198)};
    };
    const auto layerRound = [&](int round) {
        bench::insertNumberedLines(ctx, qint64(round) * PerRound, PerRound);
    };
    const auto sqliteRound = [&](int round) {
        bench::insertNumberedLines(sqliteCtx, qint64(round) * PerRound, PerRound);
    };
    const auto plainRound = [&](int round) {
        for (int k = 0; k < PerRound; ++k) {
            const qint64 i = qint64(round) * PerRound + k;
            plain.exec("BEGIN");
            const qint64 number = plain.run(highest, {})->integer(0, 0) + 1;
            plain.run(insert, lineParams(number, i));
            plain.exec("COMMIT");
        }
    };
    const auto twoRound = [&](int round) {
        for (int k = 0; k < PerRound; ++k) {
            const qint64 i = qint64(round) * PerRound + k;
            two.exec("BEGIN");
            const qint64 number = two.run(highest2, {})->integer(0, 0) + 1;
            const qint64 rid = two.run(reserve2, {Param::of(number)})->integer(0, 0);
            two.exec("COMMIT");
            std::vector<Param> params = lineParams(number, i);
            params.push_back(Param::of(rid));
            params.push_back(Param::of(1));
            const auto r = two.run(update2, params);
            if (std::string(PQcmdTuples(r->get())) != "1")
                die("update of the reserved line");
        }
    };
    const auto onceRound = [&](int round) {
        for (int k = 0; k < PerRound; ++k) {
            onceLine.WOLINEID = 0;
            bench::fillLine(onceLine, qint64(round) * PerRound + k);
            check(once.insert(), "insert");
        }
    };
    const std::vector<double> times = typicalTotals(
        bench::timeRounds(Rounds, {layerRound, plainRound, twoRound, onceRound, sqliteRound}));
    const qint64 n = qint64(Rounds) * PerRound;
    for (Context *c : {&ctx, &onceCtx, &sqliteCtx}) {
        if (c->buffer<WorkOrderItem>().WOLINEID != n)
            die("the layer numbered " + std::to_string(c->buffer<WorkOrderItem>().WOLINEID) +
                " lines, expected " + std::to_string(n));
        c->file<WorkOrderItem>().close();
    }
    std::printf("  (%lld inserts each; per insert: server %.1f us, libpq one transaction %.1f us, "
                "libpq reserve+store %.1f us, sqlite %.1f us)\n",
                n, times[0] / double(n) * 1e6, times[1] / double(n) * 1e6,
                times[2] / double(n) * 1e6, times[4] / double(n) * 1e6);
    report({"1. auto-numbered insert vs one-transaction libpq", times[0], times[1], times[4],
            double(n)});
    report({"1'. auto-numbered insert vs reserve+store libpq", times[0], times[2], times[4],
            double(n), false});
    report({"1b. insert numbered as stored vs one-transaction libpq", times[3], times[1], times[4],
            double(n), false});
}

// 5. What an open list costs while nothing changes: one read of its file's change counter, as
// a list makes once a second, against plain libpq doing the least a listening program can (take
// in what arrived on its connection: PQconsumeInput, then PQnotifies). The statistics query that
// such a read sent before announcements replaced it is printed beside.
void benchWatch(Places &places)
{
    // The statistics query takes milliseconds: it runs a hundredth as often, and its time is
    // scaled up.
    constexpr int Rounds = 31, PerRound = 2000, StatsEvery = 100;
    auto db = places.onServer(QStringLiteral("watch"));
    Database sqliteDb(places.sqliteFolder(QStringLiteral("watch")));
    for (Database *d : {db.get(), &sqliteDb})
        openStores(*d, {FileId::Customer});
    FailingSink sink;
    Context ctx(*db, sink), sqliteCtx(sqliteDb, sink);
    for (Context *c : {&ctx, &sqliteCtx})
        check(c->file<Customer>().open(), "open");
    StorageFolder &server = db->storage(), &files = sqliteDb.storage();
    const QString file = ctx.file<Customer>().storageFileName();
    const QString sqliteFile = sqliteCtx.file<Customer>().storageFileName();
    if (server.changeCounter(file) < 0 || files.changeCounter(sqliteFile) < 0)
        die("no change counter to read");

    const std::string schema = places.schemaOf(QStringLiteral("watch"));
    PlainPg plain(places.server, schema);
    plain.exec("LISTEN ostrevan_bench_watch");
    const std::string stats =
        plain.prepare("SELECT (n_tup_ins + n_tup_upd + n_tup_del)::bigint FROM "
                      "pg_stat_user_tables WHERE schemaname=$1 AND relname=$2",
                      {TextOid, TextOid});
    PGconn *c = plain.conn();
    const auto layerRound = [&](int) {
        for (int k = 0; k < PerRound; ++k)
            g_sink = g_sink + server.changeCounter(file);
    };
    const auto plainRound = [&](int) {
        for (int k = 0; k < PerRound; ++k) {
            if (!PQconsumeInput(c))
                die(std::string("consume: ") + PQerrorMessage(c));
            while (PGnotify *n = PQnotifies(c)) {
                g_sink = g_sink + 1;
                PQfreemem(n);
            }
        }
    };
    const auto statsRound = [&](int) {
        for (int k = 0; k < PerRound / StatsEvery; ++k)
            g_sink = g_sink +
                     plain.run(stats, {Param::of(schema), Param::of(std::string("Customer.tps"))})
                         ->rows();
    };
    const auto sqliteRound = [&](int) {
        for (int k = 0; k < PerRound; ++k)
            g_sink = g_sink + files.changeCounter(sqliteFile);
    };
    std::vector<double> times =
        typicalTotals(bench::timeRounds(Rounds, {layerRound, plainRound, statsRound, sqliteRound}));
    times[2] *= StatsEvery;
    const double n = double(Rounds) * PerRound;
    std::printf("  (%.0f reads each; per read: server %.2f us, libpq %.2f us, the statistics "
                "query read before %.1f us, sqlite %.2f us; one read a second is %.5f %% of a "
                "core)\n",
                n, times[0] / n * 1e6, times[1] / n * 1e6, times[2] / n * 1e6, times[3] / n * 1e6,
                times[0] / n * 100);
    report(
        {"5. change counter, nothing changed, vs libpq consume", times[0], times[1], times[3], n});
    report({"5'. change counter, nothing changed, vs statistics query", times[0], times[2],
            times[3], n, false});
    for (Context *x : {&ctx, &sqliteCtx})
        x->file<Customer>().close();
}

// The large files of cases 2 to 4, on the server and in a SQLite folder.
struct Large
{
    std::unique_ptr<Database> server;
    std::string schema;
    std::unique_ptr<Database> sqlite;
    qint64 records = 0;
    qint64 headers = 0;
};

// The order of the index whose definition names every one of \p columns, as the index's own
// definition gives it, so that the plain side's statements walk the layer's index.
std::string indexOrder(PlainPg &pg, const std::string &schema, const PgTable &t,
                       const std::vector<std::string> &columns)
{
    for (const std::string &d : pg.column("SELECT indexdef FROM pg_indexes WHERE schemaname = $1 "
                                          "AND tablename = $2 ORDER BY indexname",
                                          {schema, t.table})) {
        const size_t open = d.find("USING btree (");
        if (open == std::string::npos)
            continue;
        const std::string order = d.substr(open + 13, d.rfind(')') - open - 13);
        // Its terms: the columns asked for, in their order, then at most the row id.
        std::vector<std::string> terms;
        int depth = 0;
        std::string term;
        for (char ch : order) {
            depth += ch == '(' ? 1 : ch == ')' ? -1 : 0;
            if (ch == ',' && depth == 0) {
                terms.push_back(term);
                term.clear();
            } else if (!(ch == ' ' && term.empty())) {
                term += ch;
            }
        }
        terms.push_back(term);
        bool match = terms.size() >= columns.size() && terms.size() <= columns.size() + 1;
        for (size_t i = 0; match && i < columns.size(); ++i)
            match = terms[i].find(quoted(columns[i])) != std::string::npos;
        if (match)
            return order;
    }
    die("no index of " + t.name + " over the columns asked for");
}

// The two ways a plain program reads a whole file in order: one query whose result holds every
// row (prepared as \p query), or a cursor over \p select fetched 1,000 rows at a time; the
// benchmark counts the faster. \p visit sees each result; gives the rows read.
qint64 readWhole(PlainPg &plain, const std::string &query,
                 const std::function<void(const PgResult &)> &visit)
{
    const auto r = plain.run(query, {});
    visit(*r);
    return r->rows();
}

qint64 readByCursor(PlainPg &plain, const std::string &select,
                    const std::function<void(const PgResult &)> &visit)
{
    plain.exec("BEGIN");
    plain.exec("DECLARE whole NO SCROLL CURSOR FOR " + select);
    qint64 rows = 0;
    for (;;) {
        const auto r = plain.runOnce("FETCH FORWARD 1000 FROM whole");
        if (r->rows() == 0)
            break;
        visit(*r);
        rows += r->rows();
    }
    plain.exec("CLOSE whole");
    plain.exec("COMMIT");
    return rows;
}

// 2. Reading a large file in key order.
void benchReadLines(const Places &places, Large &large)
{
    FailingSink sink;
    Context ctx(*large.server, sink), sqliteCtx(*large.sqlite, sink);
    FileManager &f = ctx.file<WorkOrderItem>();
    FileManager &sf = sqliteCtx.file<WorkOrderItem>();
    check(f.open(), "open");
    check(sf.open(), "open");
    const WorkOrderItem &line = ctx.buffer<WorkOrderItem>();
    const WorkOrderItem &sline = sqliteCtx.buffer<WorkOrderItem>();
    PlainPg plain(places.server, large.schema);
    const PgTable t = tableOf(plain, large.schema, "WorkOrderItem.tps");
    const std::string select =
        "SELECT * FROM " + t.name + " ORDER BY " + indexOrder(plain, large.schema, t, {"WOLINEID"});
    const std::string all = plain.prepare(select, {});
    const auto visit = [](const PgResult &r) {
        qint64 sum = 0;
        PlainLine l;
        for (int row = 0, rows = r.rows(); row < rows; ++row) {
            readLine(r, row, l);
            sum += l.qty + l.description[0];
        }
        g_sink = g_sink + sum;
    };
    const auto expect = [&](qint64 rows) {
        if (rows != large.records)
            die("libpq read " + std::to_string(rows) + " lines");
    };

    const std::vector<double> times = bench::alternateSides(
        3, true,
        {[&](int) {
             g_sink = g_sink + bench::readInKeyOrder(f, 0, large.records, [&] {
                          return qint64(line.QTY) + line.DESCRIPTION.data[0];
                      });
         },
         [&](int) { expect(readWhole(plain, all, visit)); },
         [&](int) { expect(readByCursor(plain, select, visit)); },
         [&](int) {
             g_sink = g_sink + bench::readInKeyOrder(sf, 0, large.records, [&] {
                          return qint64(sline.QTY) + sline.DESCRIPTION.data[0];
                      });
         }});
    f.close();
    sf.close();
    std::printf("  (libpq: one query %.3f s, a cursor fetching 1,000 rows at a time %.3f s)\n",
                times[1], times[2]);
    report({"2. read WorkOrderItem in key order (primary key)", times[0],
            std::min(times[1], times[2]), times[3], 1});
}

void benchReadCustomers(const Places &places, Large &large)
{
    FailingSink sink;
    Context ctx(*large.server, sink), sqliteCtx(*large.sqlite, sink);
    FileManager &f = ctx.file<Customer>();
    FileManager &sf = sqliteCtx.file<Customer>();
    check(f.open(), "open");
    check(sf.open(), "open");
    const Customer &c = ctx.buffer<Customer>();
    const Customer &sc = sqliteCtx.buffer<Customer>();
    PlainPg plain(places.server, large.schema);
    const PgTable t = tableOf(plain, large.schema, "Customer.tps");
    const std::string select = "SELECT * FROM " + t.name + " ORDER BY " +
                               indexOrder(plain, large.schema, t, {"LName", "FName"});
    const std::string all = plain.prepare(select, {});
    const int nameKey = bench::CustomerNameKey;
    const auto visit = [](const PgResult &r) {
        qint64 sum = 0;
        PlainCustomer pc;
        for (int row = 0, rows = r.rows(); row < rows; ++row) {
            readCustomer(r, row, pc);
            sum += pc.no + pc.lname[0] + qint64(pc.notes.size());
        }
        g_sink = g_sink + sum;
    };
    const auto expect = [&](qint64 rows) {
        if (rows != large.records)
            die("libpq read " + std::to_string(rows) + " customers");
    };

    const std::vector<double> times = bench::alternateSides(
        2, true,
        {[&](int) {
             g_sink = g_sink + bench::readInKeyOrder(f, nameKey, large.records, [&] {
                          return qint64(c.No) + c.LName.data[0] + f.memo(0).size();
                      });
         },
         [&](int) { expect(readWhole(plain, all, visit)); },
         [&](int) { expect(readByCursor(plain, select, visit)); },
         [&](int) {
             g_sink = g_sink + bench::readInKeyOrder(sf, nameKey, large.records, [&] {
                          return qint64(sc.No) + sc.LName.data[0] + sf.memo(0).size();
                      });
         }});
    f.close();
    sf.close();
    std::printf("  (libpq: one query %.3f s, a cursor fetching 1,000 rows at a time %.3f s)\n",
                times[1], times[2]);
    report({"2b. read Customer in CST:NAMEKEY order", times[0], std::min(times[1], times[2]),
            times[3], 1});
}

// 3. Positioning at a key value and reading the next records, at random positions; every side
// starts from the same positions and must read the same records.
void benchPositionLines(const Places &places, Large &large, int read)
{
    constexpr int Rounds = 4, PerRound = 2500;
    FailingSink sink;
    Context ctx(*large.server, sink), sqliteCtx(*large.sqlite, sink);
    FileManager &f = ctx.file<WorkOrderItem>();
    FileManager &sf = sqliteCtx.file<WorkOrderItem>();
    check(f.open(), "open");
    check(sf.open(), "open");
    WorkOrderItem &line = ctx.buffer<WorkOrderItem>();
    WorkOrderItem &sline = sqliteCtx.buffer<WorkOrderItem>();
    PlainPg plain(places.server, large.schema);
    const PgTable t = tableOf(plain, large.schema, "WorkOrderItem.tps");
    const std::string from =
        plain.prepare("SELECT * FROM " + t.name + " WHERE \"WOLINEID\" >= $1 ORDER BY " +
                          indexOrder(plain, large.schema, t, {"WOLINEID"}) + " LIMIT $2",
                      {Int8Oid, Int8Oid});

    const auto starts = bench::lineStarts(large.records, read, Rounds, PerRound);
    qint64 layerSum = 0, plainSum = 0, sqliteSum = 0, layerRows = 0, plainRows = 0, sqliteRows = 0;
    const std::vector<double> times = typicalTotals(bench::timeRounds(
        Rounds, {[&](int round) {
                     layerSum += bench::positionAndRead<qint64>(
                         f, 0, read, starts[size_t(round)],
                         [&](const qint64 &s) { line.WOLINEID = Long(s); },
                         [&] { return qint64(line.WOLINEID); }, &layerRows);
                 },
                 [&](int round) {
                     PlainLine l;
                     for (qint64 s : starts[size_t(round)]) {
                         const auto r = plain.run(from, {Param::of(s), Param::of(read)});
                         for (int row = 0, rows = r->rows(); row < rows; ++row) {
                             readLine(*r, row, l);
                             plainSum += l.lineId;
                             ++plainRows;
                         }
                     }
                 },
                 [&](int round) {
                     sqliteSum += bench::positionAndRead<qint64>(
                         sf, 0, read, starts[size_t(round)],
                         [&](const qint64 &s) { sline.WOLINEID = Long(s); },
                         [&] { return qint64(sline.WOLINEID); }, &sqliteRows);
                 }}));
    const qint64 expected = qint64(Rounds) * PerRound * read;
    if (layerSum != plainSum || sqliteSum != plainSum || layerRows != expected ||
        plainRows != expected || sqliteRows != expected)
        die("the sides read different lines");
    f.close();
    sf.close();
    report({"3. position + read " + std::to_string(read) + ", WorkOrderItem by primary key",
            times[0], times[1], times[2], double(Rounds * PerRound)});
}

void benchPositionCustomers(const Places &places, Large &large, int read)
{
    constexpr int Rounds = 4, PerRound = 2500;
    FailingSink sink;
    Context ctx(*large.server, sink), sqliteCtx(*large.sqlite, sink);
    FileManager &f = ctx.file<Customer>();
    FileManager &sf = sqliteCtx.file<Customer>();
    check(f.open(), "open");
    check(sf.open(), "open");
    Customer &c = ctx.buffer<Customer>();
    Customer &sc = sqliteCtx.buffer<Customer>();
    const int nameKey = bench::CustomerNameKey;
    PlainPg plain(places.server, large.schema);
    const PgTable t = tableOf(plain, large.schema, "Customer.tps");
    const std::string order = indexOrder(plain, large.schema, t, {"LName", "FName"});
    // The position compares the leading terms of the index's order with the same terms of the
    // values looked for: the order's terms with the columns replaced by the parameters.
    std::string terms = order.substr(0, order.find(',', order.find("FName")));
    std::string values = terms;
    for (const auto &[column, param] :
         {std::pair{std::string("\"LName\""), std::string("$1::text")},
          std::pair{std::string("\"FName\""), std::string("$2::text")}})
        values.replace(values.find(column), column.size(), param);
    const std::string from =
        plain.prepare("SELECT * FROM " + t.name + " WHERE (" + terms + ") >= (" + values +
                          ") ORDER BY " + order + " LIMIT $3",
                      {TextOid, TextOid, Int8Oid});

    using Name = bench::Name;
    const auto starts = bench::customerStarts(large.records, Rounds, PerRound);
    qint64 layerSum = 0, plainSum = 0, sqliteSum = 0, layerRows = 0, plainRows = 0, sqliteRows = 0;
    const std::vector<double> times = typicalTotals(bench::timeRounds(
        Rounds, {[&](int round) {
                     layerSum += bench::positionAndRead<Name>(
                         f, nameKey, read, starts[size_t(round)],
                         [&](const Name &s) {
                             c.LName.assignUtf8(s.first);
                             c.FName.assignUtf8(s.second);
                         },
                         [&] { return qint64(c.No); }, &layerRows);
                 },
                 [&](int round) {
                     PlainCustomer pc;
                     for (const Name &s : starts[size_t(round)]) {
                         const auto r = plain.run(
                             from, {Param::of(s.first), Param::of(s.second), Param::of(read)});
                         for (int row = 0, rows = r->rows(); row < rows; ++row) {
                             readCustomer(*r, row, pc);
                             plainSum += pc.no;
                             ++plainRows;
                         }
                     }
                 },
                 [&](int round) {
                     sqliteSum += bench::positionAndRead<Name>(
                         sf, nameKey, read, starts[size_t(round)],
                         [&](const Name &s) {
                             sc.LName.assignUtf8(s.first);
                             sc.FName.assignUtf8(s.second);
                         },
                         [&] { return qint64(sc.No); }, &sqliteRows);
                 }}));
    if (layerSum != plainSum || layerRows != plainRows || sqliteSum != plainSum ||
        sqliteRows != plainRows)
        die("the sides read different customers");
    f.close();
    sf.close();
    report({"3b. position + read " + std::to_string(read) + ", Customer by CST:NAMEKEY", times[0],
            times[1], times[2], double(Rounds * PerRound)});
}

// 4. Deleting work order headers with their lines (cascading), as one transaction each.
void benchCascadeDelete(const Places &places, Large &large)
{
    // Three orders are deleted before timing and three in each round, all different.
    const int Rounds = int(std::min<qint64>(30, (large.headers - 3) / 3));
    if (Rounds < 1)
        die("too few work orders for case 4");
    FailingSink sink;
    Context ctx(*large.server, sink), sqliteCtx(*large.sqlite, sink);
    check(ctx.relations<WorkOrderHeader>().open(), "open");
    check(sqliteCtx.relations<WorkOrderHeader>().open(), "open");

    PlainPg plain(places.server, large.schema);
    const PgTable lines = tableOf(plain, large.schema, "WorkOrderItem.tps");
    const PgTable headers = tableOf(plain, large.schema, "WorkOrderHeader.tps");
    const std::string dropLines =
        plain.prepare("DELETE FROM " + lines.name + " WHERE \"WORKORDERNO\" = $1", {Int8Oid});
    const std::string dropHeader =
        plain.prepare("DELETE FROM " + headers.name + " WHERE \"WorkOrderNo\" = $1", {Int8Oid});
    const std::string countLines = plain.prepare(
        "SELECT count(*) FROM " + lines.name + " WHERE \"WORKORDERNO\" = $1", {Int8Oid});
    const auto linesOf = [&](qint64 order) {
        return plain.run(countLines, {Param::of(order)})->integer(0, 0);
    };

    qint64 layerLines = 0, plainLines = 0;
    const auto counted = [&](qint64 order) { return order <= large.headers - 3; };
    const auto layerDelete = [&](qint64 order) {
        if (counted(order))
            layerLines += linesOf(order);
        const double s = bench::removeWorkOrder(ctx, order);
        if (linesOf(order) != 0)
            die("the layer left lines behind");
        return s;
    };
    const auto plainDelete = [&](qint64 order) {
        if (counted(order))
            plainLines += linesOf(order);
        const auto t = Clock::now();
        plain.exec("BEGIN");
        plain.run(dropLines, {Param::of(order)});
        if (std::string(PQcmdTuples(plain.run(dropHeader, {Param::of(order)})->get())) != "1")
            die("no header deleted");
        plain.exec("COMMIT");
        return secondsSince(t);
    };
    const auto sqliteDelete = [&](qint64 order) {
        return bench::removeWorkOrder(sqliteCtx, order);
    };
    const std::vector<double> times = typicalTotals(
        bench::deleteTimes(large.headers, Rounds, {layerDelete, plainDelete, sqliteDelete},
                           {"server", "libpq", "sqlite"}));
    ctx.relations<WorkOrderHeader>().close();
    sqliteCtx.relations<WorkOrderHeader>().close();
    std::printf("  (%d orders each; %lld lines deleted by the layer, %lld by libpq)\n", Rounds,
                layerLines, plainLines);
    report({"4. cascading delete of a work order with its lines", times[0], times[1], times[2],
            double(Rounds)});
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Options opt = bench::parseDataLayerOptions("bench_pgstore", argc, argv);
    QTemporaryDir tmp;
    if (!tmp.isValid())
        die("no temporary folder");
    tmp.setAutoRemove(!opt.keep);
    const Server server;
    QString error;
    const std::optional<PgSource> source = PgSource::fromUrl(server.url(), &error);
    if (!source)
        die("the server's URL cannot be read: " + error.toStdString());
    Places places{*source,
                  tmp.path(),
                  "bench_" + std::to_string(QCoreApplication::applicationPid()) + '_',
                  {}};
    const auto total = Clock::now();
    {
        PlainPg pg(places.server, "public");
        std::printf("server %s; libpq %d; SQLite %s; fixtures in %s\n",
                    pg.value("SHOW server_version", {}).c_str(), PQlibVersion(),
                    sqlite3_libversion(), qPrintable(tmp.path()));
    }

    if (opt.runs(1)) {
        std::printf("case 1: auto-numbered inserts\n");
        benchInsert(places);
    }

    // One schema and one folder hold the large files: lines in orders of 1,000, their headers,
    // and customers.
    const qint64 linesPerOrder = 1000;
    Large large;
    large.records = opt.records;
    large.headers = opt.records / linesPerOrder;
    const bool needLines = opt.runs(2) || opt.runs(3) || opt.runs(4);
    const bool needCustomers = opt.runs(2) || opt.runs(3);
    if (needLines || needCustomers) {
        const auto t = Clock::now();
        large.server = places.onServer(QStringLiteral("large"));
        large.schema = places.schemaOf(QStringLiteral("large"));
        const QString folder = places.sqliteFolder(QStringLiteral("large"));
        large.sqlite = std::make_unique<Database>(folder);
        for (Database *db : {large.server.get(), large.sqlite.get()})
            openStores(*db, {FileId::WorkOrderItem, FileId::WorkOrderHeader, FileId::Customer});
        PlainPg pg(places.server, large.schema);
        if (needLines) {
            loadLinesPg(pg, large.schema, tableOf(pg, large.schema, "WorkOrderItem.tps"),
                        opt.records, linesPerOrder);
            loadHeadersPg(pg, large.schema, tableOf(pg, large.schema, "WorkOrderHeader.tps"),
                          large.headers);
            bench::bulkLoad(folder + QStringLiteral("/WorkOrderItem.tps"), [&](bench::Plain &p) {
                bench::loadLines(p, opt.records, linesPerOrder);
            });
            bench::bulkLoad(folder + QStringLiteral("/WorkOrderHeader.tps"),
                            [&](bench::Plain &p) { bench::loadHeaders(p, large.headers); });
        }
        if (needCustomers) {
            loadCustomersPg(pg, large.schema, tableOf(pg, large.schema, "Customer.tps"),
                            opt.records);
            bench::bulkLoad(folder + QStringLiteral("/Customer.tps"),
                            [&](bench::Plain &p) { bench::loadCustomers(p, opt.records); });
        }
        std::printf("fixtures: %lld lines in %lld orders, %lld customers, built in %.1f s\n",
                    needLines ? opt.records : 0, needLines ? large.headers : 0,
                    needCustomers ? opt.records : 0, secondsSince(t));
    }
    if (opt.runs(2)) {
        std::printf("case 2: read a %lld-record file in key order\n", opt.records);
        benchReadLines(places, large);
        benchReadCustomers(places, large);
    }
    if (opt.runs(3)) {
        std::printf("case 3: position at a key value and read the next %d records\n", opt.read);
        benchPositionLines(places, large, opt.read);
        benchPositionCustomers(places, large, opt.read);
    }
    if (opt.runs(4)) {
        std::printf("case 4: cascading delete\n");
        benchCascadeDelete(places, large);
    }
    large = Large{};
    if (opt.runs(5)) {
        std::printf("case 5: an open list's watch while nothing changes\n");
        benchWatch(places);
    }

    std::printf("\n%-58s %11s %11s %7s %11s\n", "case", "server/op", "libpq/op", "ratio",
                "sqlite/op");
    bool over = false;
    for (const Row &r : g_rows) {
        const double ratio = r.layer / r.plain;
        const bool met = measureOf(r).met();
        over = over || !met;
        std::printf("%-58s %11s %11s %7.2f %11s%s\n", r.name.c_str(),
                    bench::perOp(r.layer, r.perOp).c_str(), bench::perOp(r.plain, r.perOp).c_str(),
                    ratio, bench::perOp(r.sqlite, r.perOp).c_str(), met ? "" : "  > 1.5");
    }
    if (opt.keep) {
        std::printf("kept the schemas");
        for (const std::string &s : places.schemas)
            std::printf(" %s", s.c_str());
        std::printf(" and the folder %s\n", qPrintable(tmp.path()));
    } else {
        PlainPg pg(places.server, "public");
        for (const std::string &s : places.schemas)
            pg.exec("DROP SCHEMA IF EXISTS " + quoted(s) + " CASCADE");
    }
    std::printf("total %.1f s%s\n", secondsSince(total), over ? "; some ratios exceed 1.5" : "");
    return 0;
}
