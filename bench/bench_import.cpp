// Measures `ostrevan-data import` against plain SQLite storing the same rows in one transaction,
// and prints both times and their ratio (import time / plain SQLite time).
//
// Build and run:
//     ninja -C build bench_import && build/bench/bench_import
// Options:
//     --rows N          rows per timed case (default 100000)
//     --memory-rows N   accounts imported to measure peak memory (default 1000000)
//     --keep            keep the fixture folder and print where it is
//
// Case 1 imports accounts with their own numbers; case 2 imports invoice lines whose line
// numbers are left blank (so the import numbers them) under 10,000 invoices that are on file
// (so every line's parent is looked up). The import side reads and parses the CSV file, checks
// every value and parent, and stores the rows in one transaction. The plain side inserts the
// rows that import stored, read back beforehand, into a new store of the same layout in one
// transaction with one prepared statement. Both sides use the same SQLite defaults (rollback
// journal, full synchronous commit) and start from a new, empty store in each round.
//
// Case 3 imports 1,000,000 accounts in a child process and prints its peak resident memory:
// the import reads the CSV as a stream, so memory stays bounded whatever the file's size.
//
// Case 4, when OSTREVAN_TEST_PG names a server, imports the accounts into a schema of it while
// a child process changes one account over and over with `ostrevan-data set`, and prints the
// longest a set took (goal: under 2 s) and how many failed, beside the import's time against
// plain libpq copying the same rows (read back from the import) into a new table of the same
// layout with one COPY.

#include "benchsupport.h"
#include "datatool.h"
#include "pgsource.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTextStream>
#include <QThread>

#include <libpq-fe.h>
#include <sqlite3.h>

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <variant>
#include <vector>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

namespace {

using bench::Clock;
using bench::die;
using bench::Plain;

struct Options
{
    qint64 rows = 100000;
    qint64 memoryRows = 1000000;
    bool keep = false;
};

Options parse(int argc, char **argv)
{
    Options o;
    bench::Options("bench_import")
        .number("--rows", o.rows, "rows per timed case (default 100000)")
        .number("--memory-rows", o.memoryRows,
                "accounts imported to measure peak memory (default 1000000)")
        .flag("--keep", o.keep, "keep the fixture folder and print where it is")
        .parse(argc, argv);
    if (o.rows < 1 || o.memoryRows < 1)
        die("--rows and --memory-rows need a positive number");
    return o;
}

const char AccountsHeader[] =
    "Cst:No,Cst:FName,Cst:LName,Cst:CATAGORY,Cst:Address,Cst:City,Cst:State,"
    "Cst:Zip,Cst:Phone,Cst:Type,Cst:LastDateofActivity,Cst:NOTES\n";

// The CSV rows of accounts \p first to \p first + \p count - 1 (from 0), without the header.
QByteArray accountRows(qint64 first, qint64 count)
{
    QByteArray csv;
    csv.reserve(count * 120);
    for (qint64 i = first; i < first + count; ++i) {
        csv += QByteArray::number(i + 1) + ',' + bench::firstNameOf(i).c_str() + ',' +
               bench::lastNameOf(i).c_str() + ',' + (i % 4 ? "Retail" : "Fleet") + ',' +
               QByteArray::number(1 + i % 9999) + " Main Street,Springfield,IL,62704," +
               QByteArray::number(2175550000LL + i) + ",CASH," +
               QByteArray::number(2460000 + i % 900) + ',' +
               (i % 10 ? "" : "\"Prefers a call, before work starts\"") + '\n';
    }
    return csv;
}

QByteArray accountsCsv(qint64 rows)
{
    return AccountsHeader + accountRows(0, rows);
}

QByteArray linesCsv(qint64 rows, qint64 invoices)
{
    QByteArray csv = "Itm:InvNo,ITM:QUANTITY,ITM:PRICE,ITM:DESCRIPTION,ITM:Extended,ITM:TAX1,"
                     "ITM:CSTNO,ITM:DATE\n";
    csv.reserve(rows * 70);
    for (qint64 i = 0; i < rows; ++i) {
        const qint64 invoice = i * invoices / rows + 1;
        const qint64 cents = 100 + (i * 7919) % 90000;
        const QByteArray price = QByteArray::number(cents / 100) + '.' +
                                 QByteArray::number(cents % 100).rightJustified(2, '0');
        csv += QByteArray::number(invoice) + ",1," + price + ",Part " +
               QByteArray::number(i % 5000) + ',' + price + ",0.00," +
               QByteArray::number(invoice % 3000 + 1) + ',' +
               QByteArray::number(2460000 + i % 700) + '\n';
    }
    return csv;
}

// Every stored column of every row of a store except the row id and version, in storage order.
using Value = std::variant<std::monostate, qint64, double, std::string>;
struct Rows
{
    std::vector<std::string> columns;
    std::vector<std::vector<Value>> rows;
};

Rows readBack(const QString &path)
{
    Plain p(path);
    Rows out;
    sqlite3_stmt *info = p.prepare("PRAGMA table_info(records)");
    while (sqlite3_step(info) == SQLITE_ROW) {
        const std::string name = reinterpret_cast<const char *>(sqlite3_column_text(info, 1));
        if (name != "rid" && name != "_ver")
            out.columns.push_back(name);
    }
    std::string sql = "SELECT ";
    for (size_t i = 0; i < out.columns.size(); ++i)
        sql += (i ? ", \"" : "\"") + out.columns[i] + '"';
    sqlite3_stmt *st = p.prepare(sql + " FROM records ORDER BY rid");
    while (sqlite3_step(st) == SQLITE_ROW) {
        std::vector<Value> row(out.columns.size());
        for (int c = 0; c < int(out.columns.size()); ++c) {
            switch (sqlite3_column_type(st, c)) {
            case SQLITE_INTEGER:
                row[c] = qint64(sqlite3_column_int64(st, c));
                break;
            case SQLITE_FLOAT:
                row[c] = sqlite3_column_double(st, c);
                break;
            case SQLITE_NULL:
                break;
            default:
                row[c] = std::string(reinterpret_cast<const char *>(sqlite3_column_text(st, c)),
                                     size_t(sqlite3_column_bytes(st, c)));
            }
        }
        out.rows.push_back(std::move(row));
    }
    return out;
}

void insertPlain(const QString &path, const Rows &data)
{
    Plain p(path);
    std::string sql = "INSERT INTO records(";
    std::string values;
    for (size_t i = 0; i < data.columns.size(); ++i) {
        sql += (i ? ", \"" : "\"") + data.columns[i] + '"';
        values += i ? ", ?" : "?";
    }
    sqlite3_stmt *ins = p.prepare(sql + ") VALUES(" + values + ")");
    p.exec("BEGIN IMMEDIATE");
    for (const std::vector<Value> &row : data.rows) {
        for (int c = 0; c < int(row.size()); ++c) {
            if (const auto *i = std::get_if<qint64>(&row[c]))
                sqlite3_bind_int64(ins, c + 1, *i);
            else if (const auto *d = std::get_if<double>(&row[c]))
                sqlite3_bind_double(ins, c + 1, *d);
            else if (const auto *t = std::get_if<std::string>(&row[c]))
                sqlite3_bind_text(ins, c + 1, t->data(), int(t->size()), SQLITE_STATIC);
            else
                sqlite3_bind_null(ins, c + 1);
        }
        p.done(ins, "insert");
    }
    p.exec("COMMIT");
}

// A folder with the stores the case needs, empty except for \p invoices invoices.
QString freshFolder(const QString &root, const QString &name, qint64 invoices)
{
    const QString folder = root + u'/' + name;
    QDir(folder).removeRecursively();
    QDir().mkpath(folder);
    bench::createStores(folder, {FileId::Company, FileId::Customer, FileId::Invoice,
                                 FileId::InvItem, FileId::Product});
    if (invoices > 0) {
        Plain p(folder + QStringLiteral("/Invoice.tps"));
        sqlite3_stmt *ins = p.prepare("INSERT INTO records(No, CstNo, Date) VALUES(?,?,?)");
        p.exec("BEGIN");
        for (qint64 i = 0; i < invoices; ++i) {
            sqlite3_bind_int64(ins, 1, i + 1);
            sqlite3_bind_int64(ins, 2, i % 3000 + 1);
            sqlite3_bind_int64(ins, 3, 2460000 + i % 700);
            p.done(ins, "invoice");
        }
        p.exec("COMMIT");
    }
    return folder;
}

void runCase(const QString &root, const char *title, const QString &label, const QString &storage,
             const QByteArray &csv, qint64 invoices, qint64 rows)
{
    std::printf("%s: %lld rows\n", title, static_cast<long long>(rows));
    const QString csvPath = root + QStringLiteral("/in.csv");
    {
        QFile f(csvPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(csv) != csv.size())
            die("cannot write the CSV file");
    }
    Rows stored;
    const auto import = [&](int round) {
        const QString folder = freshFolder(root, QStringLiteral("import%1").arg(round), invoices);
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        const auto t = Clock::now();
        const int status = DataTool::run(
            {QStringLiteral("--dir"), folder, QStringLiteral("import"), label, csvPath}, out, err);
        const double s = bench::secondsSince(t);
        out.flush();
        err.flush();
        if (status != 0 || !errText.isEmpty())
            die("import failed: " + (outText + errText).toStdString());
        if (stored.rows.empty())
            stored = readBack(folder + u'/' + storage);
        if (qint64(stored.rows.size()) != rows)
            die("import stored " + std::to_string(stored.rows.size()) + " rows");
        return s;
    };
    const auto plain = [&](int round) {
        const QString folder = freshFolder(root, QStringLiteral("plain%1").arg(round), invoices);
        const auto t = Clock::now();
        insertPlain(folder + u'/' + storage, stored);
        return bench::secondsSince(t);
    };
    // The import goes first once, so that the plain side has its rows; then the sides take
    // turns, and each keeps its best time.
    const double first = import(0);
    const std::vector<std::vector<double>> times =
        bench::timeOwnRounds(3, {[&](int round) { return plain(round + 1); },
                                 [&](int round) { return import(round + 1); }});
    const double ours = std::min(first, bench::minimum(times[1]));
    const double best = bench::minimum(times[0]);
    std::printf("  ostrevan-data import  %8.3f s  (%.0f rows/s)\n", ours, double(rows) / ours);
    std::printf("  plain SQLite          %8.3f s\n", best);
    bench::verdict({std::string(title) + ", import vs plain SQLite", ours, best});
}

// Imports \p rows accounts in a child process and prints its peak resident memory. The CSV
// file is written a chunk at a time and the child is forked before anything large is held, so
// the figure is the import's own.
void peakMemory(const QString &root, qint64 rows)
{
    std::printf("case 3: peak memory of importing %lld accounts\n", static_cast<long long>(rows));
    const QString csvPath = root + QStringLiteral("/memory.csv");
    {
        QFile f(csvPath);
        if (!f.open(QIODevice::WriteOnly) || f.write(AccountsHeader) < 0)
            die("cannot write the CSV file");
        constexpr qint64 Chunk = 100000;
        for (qint64 first = 0; first < rows; first += Chunk) {
            const QByteArray chunk = accountRows(first, std::min(Chunk, rows - first));
            if (f.write(chunk) != chunk.size())
                die("cannot write the CSV file");
        }
    }
    const QString folder = freshFolder(root, QStringLiteral("memory"), 0);
    std::fflush(stdout);
    const auto start = Clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        die("cannot fork");
    if (pid == 0) {
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        const int status = DataTool::run({QStringLiteral("--dir"), folder, QStringLiteral("import"),
                                          QStringLiteral("Customer"), csvPath},
                                         out, err);
        err.flush();
        std::fputs(qPrintable(errText), stderr);
        std::_Exit(status);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        die("lost the import's process");
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        die("the import failed");
    std::printf("  import of a %.0f MB file  %8.3f s\n",
                double(QFileInfo(csvPath).size()) / (1024 * 1024), bench::secondsSince(start));
    bench::verdict({"case 3: peak resident memory of the import", double(usage.ru_maxrss) / 1024, 0,
                    1, 200, bench::Judge::Most, "MB"});
    QFile::remove(csvPath);
}

// Runs \p sql on \p pg, which must succeed.
void execPg(PGconn *pg, const std::string &sql, ExecStatusType wanted = PGRES_COMMAND_OK)
{
    PGresult *r = PQexec(pg, sql.c_str());
    const bool ok = PQresultStatus(r) == wanted;
    PQclear(r);
    if (!ok)
        die(sql + ": " + PQerrorMessage(pg));
}

void serverCase(const QString &root, const QString &url, qint64 rows)
{
    std::printf("case 4: %lld accounts imported on a server while another station changes one\n",
                static_cast<long long>(rows));
    const QString schema =
        QStringLiteral("bench_import_%1").arg(QCoreApplication::applicationPid());
    PgSource source = PgSource::fromUrl(url, nullptr).value_or(PgSource{});
    source.schema = schema;
    const QString folder = root + QStringLiteral("/server");
    QDir().mkpath(folder);
    {
        QFile dsn(folder + QStringLiteral("/Ostrevan.dsn"));
        if (!dsn.open(QIODevice::WriteOnly) ||
            dsn.write("[Server]\nURL=" + source.url().toUtf8() + '\n') < 0)
            die("cannot write the data-source file");
    }
    const auto toolIn = [&](const QString &dir, const QStringList &args) {
        QString outText, errText;
        QTextStream out(&outText), err(&errText);
        const int status =
            DataTool::run(QStringList{QStringLiteral("--dir"), dir} + args, out, err);
        out.flush();
        err.flush();
        return std::pair{status, outText + errText};
    };
    const auto tool = [&](const QStringList &args) { return toolIn(folder, args); };
    const QString seed = root + QStringLiteral("/seed.csv");
    const QString csvPath = root + QStringLiteral("/server.csv");
    {
        QFile f(seed);
        if (!f.open(QIODevice::WriteOnly) || f.write(accountsCsv(1)) < 0)
            die("cannot write the CSV file");
        QFile g(csvPath);
        if (!g.open(QIODevice::WriteOnly) || g.write(AccountsHeader + accountRows(1, rows)) < 0)
            die("cannot write the CSV file");
    }
    // The schema starts as a copy of a folder holding account 1.
    const QString files = freshFolder(root, QStringLiteral("serverseed"), 0);
    for (const QStringList &args :
         {QStringList{QStringLiteral("import"), QStringLiteral("Customer"), seed},
          QStringList{QStringLiteral("migrate"), QStringLiteral("--to"), source.url()}})
        if (const auto [status, said] = toolIn(files, args); status != 0)
            die("cannot seed the server: " + said.toStdString());

    // The other station: changes account 1 until the stop file appears, then writes its longest
    // wait and its failures.
    const QString stop = root + QStringLiteral("/stop");
    const QString result = root + QStringLiteral("/setter");
    std::fflush(stdout);
    const pid_t pid = fork();
    if (pid < 0)
        die("cannot fork");
    if (pid == 0) {
        double longest = 0;
        int sets = 0, failed = 0;
        while (!QFile::exists(stop)) {
            const auto t = Clock::now();
            const auto [status, said] =
                tool({QStringLiteral("set"), QStringLiteral("Customer"), QStringLiteral("Cst:No=1"),
                      QStringLiteral("--to"), QStringLiteral("Cst:City=Set %1").arg(sets)});
            longest = std::max(longest, bench::secondsSince(t));
            ++sets;
            failed += status != 0;
        }
        QFile f(result);
        if (f.open(QIODevice::WriteOnly))
            f.write(QByteArray::number(longest, 'f', 3) + ' ' + QByteArray::number(sets) + ' ' +
                    QByteArray::number(failed));
        f.close(); // _Exit() runs no destructor
        std::_Exit(0);
    }
    QThread::msleep(500);
    const auto t = Clock::now();
    const auto [status, said] =
        tool({QStringLiteral("import"), QStringLiteral("Customer"), csvPath});
    const double imported = bench::secondsSince(t);
    QThread::msleep(500);
    QFile(stop).open(QIODevice::WriteOnly);
    int childStatus = 0;
    waitpid(pid, &childStatus, 0);
    if (status != 0)
        die("the import failed: " + said.toStdString());
    QFile f(result);
    const QList<QByteArray> figures =
        f.open(QIODevice::ReadOnly) ? f.readAll().split(' ') : QList<QByteArray>();
    if (!WIFEXITED(childStatus) || WEXITSTATUS(childStatus) != 0 || figures.size() != 3)
        die("the other station gave no figures (status " + std::to_string(childStatus) + ")");

    // Plain libpq: the stored rows, read back, copied into a new table of the same layout.
    std::unique_ptr<PGconn, decltype(&PQfinish)> pg(PQconnectdb(url.toUtf8().constData()),
                                                    PQfinish);
    if (PQstatus(pg.get()) != CONNECTION_OK)
        die(std::string("cannot connect: ") + PQerrorMessage(pg.get()));
    const std::string table = '"' + schema.toStdString() + "\".\"Customer.tps\"";
    const std::string plain = '"' + schema.toStdString() + "\".plain";
    std::string columns;
    {
        PGresult *r = PQexec(pg.get(), ("SELECT * FROM " + table + " LIMIT 0").c_str());
        for (int i = 2; i < PQnfields(r); ++i)
            columns += std::string(i > 2 ? ", " : "") + '"' + PQfname(r, i) + '"';
        PQclear(r);
    }
    execPg(pg.get(), "COPY (SELECT " + columns + " FROM " + table + " ORDER BY rid) TO STDOUT",
           PGRES_COPY_OUT);
    std::string data;
    char *buffer = nullptr;
    int n = 0;
    while ((n = PQgetCopyData(pg.get(), &buffer, 0)) > 0) {
        data.append(buffer, size_t(n));
        PQfreemem(buffer);
    }
    PQclear(PQgetResult(pg.get()));
    const double best = bench::minimum(bench::timeOwnRounds(
        3, {[&](int) {
            execPg(pg.get(), "DROP TABLE IF EXISTS " + plain + "; CREATE TABLE " + plain +
                                 " (LIKE " + table + " INCLUDING ALL)");
            const auto p = Clock::now();
            execPg(pg.get(), "BEGIN");
            execPg(pg.get(), "COPY " + plain + " (" + columns + ") FROM STDIN", PGRES_COPY_IN);
            if (PQputCopyData(pg.get(), data.data(), int(data.size())) != 1 ||
                PQputCopyEnd(pg.get(), nullptr) != 1)
                die("the plain copy failed");
            PGresult *r = PQgetResult(pg.get());
            const bool ok = PQresultStatus(r) == PGRES_COMMAND_OK;
            PQclear(r);
            if (!ok)
                die(std::string("the plain copy failed: ") + PQerrorMessage(pg.get()));
            execPg(pg.get(), "COMMIT");
            return bench::secondsSince(p);
        }})[0]);
    execPg(pg.get(), "DROP SCHEMA \"" + schema.toStdString() + "\" CASCADE");
    std::printf("  ostrevan-data import  %8.3f s  (%.0f rows/s)\n", imported,
                double(rows) / imported);
    std::printf("  plain libpq COPY      %8.3f s\n", best);
    bench::verdict({"case 4: import on the server vs plain libpq COPY", imported, best});
    std::printf("  %s concurrent sets, %s failed\n", figures[1].constData(),
                figures[2].constData());
    bench::verdict(
        {"case 4: longest concurrent set", figures[0].toDouble(), 0, 1, 2, bench::Judge::Most});
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Options opt = parse(argc, argv);
    QTemporaryDir tmp;
    if (!tmp.isValid())
        die("no temporary folder");
    tmp.setAutoRemove(!opt.keep);
    const QString root = tmp.path();
    std::printf("SQLite %s; fixtures in %s\n", sqlite3_libversion(), qPrintable(root));
    // First, while this process is still small: the child it forks starts from its size.
    peakMemory(root, opt.memoryRows);
    runCase(root, "case 1: accounts", QStringLiteral("Customer"), QStringLiteral("Customer.tps"),
            accountsCsv(opt.rows), 0, opt.rows);
    const qint64 invoices = 10000;
    runCase(root, "case 2: invoice lines, numbered, each under an invoice on file",
            QStringLiteral("InvItem"), QStringLiteral("INVITEM.tps"), linesCsv(opt.rows, invoices),
            invoices, opt.rows);
    if (const QString url = qEnvironmentVariable("OSTREVAN_TEST_PG"); !url.isEmpty())
        serverCase(root, url, opt.rows);
    else
        std::printf("case 4 needs OSTREVAN_TEST_PG (a server to import into)\n");
    return 0;
}
