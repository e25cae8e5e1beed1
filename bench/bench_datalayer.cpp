// Measures the data layer against plain SQLite doing the same logical work on the same stored
// layout, and prints both times and their ratio (data layer time / plain SQLite time).
//
// Build and run:
//     ninja -C build bench_datalayer && build/bench/bench_datalayer
// Options:
//     --records N   records in the large files (default 1000000; smaller for profiling)
//     --only LIST   run only the listed cases, e.g. --only 2,3 (1 insert, 2 read in key order,
//                   3 position and read 50, 4 cascading delete)
//     --read N      records read after each position in case 3 (default 50)
//     --keep        keep the fixture folder and print where it is
//
// The fixtures are written with plain SQLite bulk inserts into the tables the data layer created,
// in a temporary folder. Plain SQLite is the system library the data layer uses, opened with the
// same defaults (rollback journal, full synchronous commits), so both sides pay the same for the
// disk. Each case runs both sides in alternating rounds, the first side turning round each time,
// and keeps the best (whole-file reads) or the sum (the other cases) of each side, so that the
// warming of caches and a change in the disk's speed favour neither.

#include "context.h"
#include "database.h"
#include "filemanager.h"
#include "masterfiles.h"
#include "messages.h"
#include "relationmanager.h"
#include "workorderfiles.h"

#include "benchsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <string>
#include <vector>

namespace {

using bench::alternate;
using bench::bindText;
using bench::bulkLoad;
using bench::check;
using bench::Clock;
using bench::createStores;
using bench::descriptionOf;
using bench::die;
using bench::FailingSink;
using bench::LineColumns;
using bench::loadCustomers;
using bench::loadHeaders;
using bench::loadLines;
using bench::Pair;
using bench::Plain;
using bench::PlainCustomer;
using bench::PlainLine;
using bench::secondsSince;

template <size_t N> void readText(sqlite3_stmt *st, int column, char (&out)[N])
{
    bench::copyPadded(out, reinterpret_cast<const char *>(sqlite3_column_text(st, column)),
                      size_t(sqlite3_column_bytes(st, column)));
}

void readLine(sqlite3_stmt *st, PlainLine &l)
{
    l.rid = sqlite3_column_int64(st, 0);
    l.ver = sqlite3_column_int64(st, 1);
    l.lineId = sqlite3_column_int64(st, 2);
    l.workOrderNo = sqlite3_column_int64(st, 3);
    readText(st, 4, l.type);
    readText(st, 5, l.description);
    l.qty = sqlite3_column_int64(st, 6);
    l.price = sqlite3_column_int64(st, 7);
    l.useTax1 = sqlite3_column_int64(st, 8);
    l.useTax2 = sqlite3_column_int64(st, 9);
    l.tax1 = sqlite3_column_int64(st, 10);
    l.tax2 = sqlite3_column_int64(st, 11);
    l.total = sqlite3_column_int64(st, 12);
}

void readCustomer(sqlite3_stmt *st, PlainCustomer &c)
{
    c.rid = sqlite3_column_int64(st, 0);
    c.ver = sqlite3_column_int64(st, 1);
    c.no = sqlite3_column_int64(st, 2);
    readText(st, 3, c.fname);
    readText(st, 4, c.category);
    readText(st, 5, c.lname);
    readText(st, 6, c.bname);
    readText(st, 7, c.address);
    readText(st, 8, c.city);
    readText(st, 9, c.state);
    readText(st, 10, c.zip);
    c.phone = sqlite3_column_int64(st, 11);
    readText(st, 12, c.phone2);
    readText(st, 13, c.type);
    readText(st, 14, c.tax1);
    readText(st, 15, c.tax2);
    c.lastActivity = sqlite3_column_int64(st, 16);
    c.notes.assign(reinterpret_cast<const char *>(sqlite3_column_text(st, 17)),
                   size_t(sqlite3_column_bytes(st, 17)));
    c.statement.assign(reinterpret_cast<const char *>(sqlite3_column_text(st, 18)),
                       size_t(sqlite3_column_bytes(st, 18)));
}

using Options = bench::DataLayerOptions;

/// The most a ratio may be: the data layer does the work of plain SQLite and a little more.
constexpr double Goal = 1.5;

std::vector<bench::Measure> g_rows;
volatile qint64 g_sink = 0; // keeps the reads from being optimised away

// Records \p m, held to Goal unless it only shows a figure for scale.
void report(bench::Measure m, bool judged = true)
{
    if (judged)
        m.goal = Goal;
    g_rows.push_back(m);
    std::printf("  %-58s layer %9.3f s  plain %9.3f s  ratio %5.2f\n", m.name.c_str(), m.ours,
                m.plain, m.ratio());
    bench::record(m);
}

// 1. Auto-numbered inserts, each committed as the program commits them.
void benchInsert(const QString &root)
{
    constexpr int Rounds = 24, PerRound = 25;
    const QString layerDir = root + QStringLiteral("/insert-layer");
    const QString plainDir = root + QStringLiteral("/insert-plain");
    const QString twoDir = root + QStringLiteral("/insert-plain2");
    const QString onceDir = root + QStringLiteral("/insert-layer-once");
    for (const QString &d : {layerDir, plainDir, twoDir, onceDir}) {
        QDir().mkpath(d);
        createStores(d, {FileId::WorkOrderItem});
    }

    Database db(layerDir);
    FailingSink sink;
    Context ctx(db, sink);
    FileManager &f = ctx.file<WorkOrderItem>();
    check(f.open(), "open");
    WorkOrderItem &line = ctx.buffer<WorkOrderItem>();
    // A second folder for records numbered as they are stored, without a reservation first.
    Database onceDb(onceDir);
    Context onceCtx(onceDb, sink);
    FileManager &once = onceCtx.file<WorkOrderItem>();
    check(once.open(), "open");
    WorkOrderItem &onceLine = onceCtx.buffer<WorkOrderItem>();

    Plain plain(plainDir + QStringLiteral("/WorkOrderItem.tps"));
    sqlite3_stmt *begin = plain.prepare("BEGIN IMMEDIATE");
    sqlite3_stmt *highest = plain.prepare("SELECT max(WOLINEID) FROM records");
    sqlite3_stmt *insert = plain.prepare(std::string("INSERT INTO records(") + LineColumns +
                                         ") VALUES(?,?,?,?,?,?,?,?,?,?,?)");
    sqlite3_stmt *commit = plain.prepare("COMMIT");

    // The same two steps as the layer, reserve then store, written by hand.
    Plain two(twoDir + QStringLiteral("/WorkOrderItem.tps"));
    sqlite3_stmt *begin2 = two.prepare("BEGIN IMMEDIATE");
    sqlite3_stmt *highest2 = two.prepare("SELECT max(WOLINEID) FROM records");
    sqlite3_stmt *reserve2 = two.prepare(std::string("INSERT INTO records(") + LineColumns +
                                         ") VALUES(?,0,'','',0,0,0,0,0,0,0)");
    sqlite3_stmt *commit2 = two.prepare("COMMIT");
    sqlite3_stmt *update2 = two.prepare(
        "UPDATE records SET WOLINEID=?, WORKORDERNO=?, TYPE=?, DESCRIPTION=?, QTY=?, PRICE=?, "
        "USETAX1=?, USETAX2=?, TAX1=?, TAX2=?, TOTAL=?, _ver=_ver+1 WHERE rid=? AND _ver=?");

    auto bindLine = [](sqlite3_stmt *st, qint64 number, qint64 i, const std::string &type,
                       const std::string &desc) {
        sqlite3_bind_int64(st, 1, number);
        sqlite3_bind_int64(st, 2, i / 20 + 1);
        bindText(st, 3, type);
        bindText(st, 4, desc);
        sqlite3_bind_int64(st, 5, 2);
        sqlite3_bind_int64(st, 6, 4599);
        sqlite3_bind_int64(st, 7, 1);
        sqlite3_bind_int64(st, 8, 0);
        sqlite3_bind_int64(st, 9, 644);
        sqlite3_bind_int64(st, 10, 0);
        sqlite3_bind_int64(st, 11, 9198);
    };

    // Each side's inserts of one round; the rounds are short and the order of the sides turns
    // round each time, so a change in the disk's speed hits all three alike.
    const auto layerRound = [&](int round) {
        bench::insertNumberedLines(ctx, qint64(round) * PerRound, PerRound);
    };
    const auto plainRound = [&](int round) {
        for (int k = 0; k < PerRound; ++k) {
            const qint64 i = qint64(round) * PerRound + k;
            const std::string type = "PART", desc = descriptionOf(i);
            plain.done(begin);
            if (sqlite3_step(highest) != SQLITE_ROW)
                die("max");
            const qint64 number = sqlite3_column_int64(highest, 0) + 1;
            sqlite3_reset(highest);
            bindLine(insert, number, i, type, desc);
            plain.done(insert);
            plain.done(commit);
        }
    };
    const auto twoRound = [&](int round) {
        for (int k = 0; k < PerRound; ++k) {
            const qint64 i = qint64(round) * PerRound + k;
            const std::string type = "PART", desc = descriptionOf(i);
            two.done(begin2);
            if (sqlite3_step(highest2) != SQLITE_ROW)
                die("max");
            const qint64 number = sqlite3_column_int64(highest2, 0) + 1;
            sqlite3_reset(highest2);
            sqlite3_bind_int64(reserve2, 1, number);
            two.done(reserve2);
            const qint64 rid = sqlite3_last_insert_rowid(two.db());
            two.done(commit2);
            bindLine(update2, number, i, type, desc);
            sqlite3_bind_int64(update2, 12, rid);
            sqlite3_bind_int64(update2, 13, 1);
            two.done(update2);
            if (sqlite3_changes(two.db()) != 1)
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
    const std::vector<double> times =
        bench::alternateSides(Rounds, false, {layerRound, plainRound, twoRound, onceRound});
    const qint64 n = qint64(Rounds) * PerRound;
    const double layerTime = times[0], plainTime = times[1], twoTime = times[2];
    if (line.WOLINEID != n)
        die("the layer numbered " + std::to_string(line.WOLINEID) + " lines, expected " +
            std::to_string(n));
    f.close();

    std::printf("  (%lld inserts each; per insert: layer %.1f us, plain one commit %.1f us, "
                "plain reserve+store %.1f us)\n",
                n, layerTime / double(n) * 1e6, plainTime / double(n) * 1e6,
                twoTime / double(n) * 1e6);
    report({"1. auto-numbered insert vs one-commit SQL", layerTime, plainTime, double(n)});
    report({"1'. auto-numbered insert vs reserve+store SQL (2 commits)", layerTime, twoTime,
            double(n)},
           false);
    report({"1b. insert numbered as stored (1 commit) vs one-commit SQL", times[3], plainTime,
            double(n)});
    once.close();
}

// 2. Reading a large file in key order.
void benchReadLines(const QString &folder, qint64 records)
{
    Database db(folder);
    FailingSink sink;
    Context ctx(db, sink);
    FileManager &f = ctx.file<WorkOrderItem>();
    check(f.open(), "open");
    const WorkOrderItem &line = ctx.buffer<WorkOrderItem>();
    Plain plain(folder + QStringLiteral("/WorkOrderItem.tps"));
    sqlite3_stmt *all = plain.prepare("SELECT * FROM records ORDER BY WOLINEID");

    const Pair t = alternate(
        3, true,
        [&](int) {
            g_sink = g_sink + bench::readInKeyOrder(f, 0, records, [&] {
                         return qint64(line.QTY) + line.DESCRIPTION.data[0];
                     });
        },
        [&](int) {
            qint64 count = 0, sum = 0;
            PlainLine l;
            while (sqlite3_step(all) == SQLITE_ROW) {
                readLine(all, l);
                ++count;
                sum += l.qty + l.description[0];
            }
            sqlite3_reset(all);
            if (count != records)
                die("plain SQLite read " + std::to_string(count) + " lines");
            g_sink = g_sink + sum;
        });
    f.close();
    report({"2. read WorkOrderItem in key order (primary key)", t.layer, t.plain, 1});
}

void benchReadCustomers(const QString &folder, qint64 records)
{
    Database db(folder);
    FailingSink sink;
    Context ctx(db, sink);
    FileManager &f = ctx.file<Customer>();
    check(f.open(), "open");
    const Customer &c = ctx.buffer<Customer>();
    const int nameKey = bench::CustomerNameKey;
    Plain plain(folder + QStringLiteral("/Customer.tps"));
    sqlite3_stmt *all =
        plain.prepare("SELECT * FROM records ORDER BY LName COLLATE NOCASE, FName COLLATE NOCASE");

    const Pair t = alternate(
        2, true,
        [&](int) {
            g_sink = g_sink + bench::readInKeyOrder(f, nameKey, records, [&] {
                         return qint64(c.No) + c.LName.data[0] + f.memo(0).size();
                     });
        },
        [&](int) {
            qint64 count = 0, sum = 0;
            PlainCustomer pc;
            while (sqlite3_step(all) == SQLITE_ROW) {
                readCustomer(all, pc);
                ++count;
                sum += pc.no + pc.lname[0] + qint64(pc.notes.size());
            }
            sqlite3_reset(all);
            if (count != records)
                die("plain SQLite read " + std::to_string(count) + " customers");
            g_sink = g_sink + sum;
        });
    f.close();
    report({"2b. read Customer in CST:NAMEKEY order", t.layer, t.plain, 1});
}

// 3. Positioning at a key value and reading the next records, at random positions; both sides
// start from the same positions and must read the same records.
void benchPositionLines(const QString &folder, qint64 records, int read)
{
    constexpr int Rounds = 4, PerRound = 2500;
    Database db(folder);
    FailingSink sink;
    Context ctx(db, sink);
    FileManager &f = ctx.file<WorkOrderItem>();
    check(f.open(), "open");
    WorkOrderItem &line = ctx.buffer<WorkOrderItem>();
    Plain plain(folder + QStringLiteral("/WorkOrderItem.tps"));
    sqlite3_stmt *from =
        plain.prepare("SELECT * FROM records WHERE WOLINEID >= ? ORDER BY WOLINEID LIMIT ?");
    sqlite3_bind_int64(from, 2, read);

    const auto starts = bench::lineStarts(records, read, Rounds, PerRound);
    qint64 layerSum = 0, plainSum = 0, layerRows = 0;
    const Pair t = alternate(
        Rounds, false,
        [&](int round) {
            layerSum += bench::positionAndRead<qint64>(
                f, 0, read, starts[round], [&](const qint64 &s) { line.WOLINEID = Long(s); },
                [&] { return qint64(line.WOLINEID); }, &layerRows);
        },
        [&](int round) {
            PlainLine l;
            for (qint64 s : starts[round]) {
                sqlite3_bind_int64(from, 1, s);
                int got = 0;
                while (sqlite3_step(from) == SQLITE_ROW) {
                    readLine(from, l);
                    plainSum += l.lineId;
                    ++got;
                }
                sqlite3_reset(from);
                if (got != read)
                    die("plain SQLite read too few lines");
            }
        });
    if (layerSum != plainSum || layerRows != qint64(Rounds) * PerRound * read)
        die("the layer and plain SQLite read different lines");
    f.close();
    report({"3. position + read " + std::to_string(read) + ", WorkOrderItem by primary key",
            t.layer, t.plain, double(Rounds * PerRound)});
}

void benchPositionCustomers(const QString &folder, qint64 records, int read)
{
    constexpr int Rounds = 4, PerRound = 2500;
    Database db(folder);
    FailingSink sink;
    Context ctx(db, sink);
    FileManager &f = ctx.file<Customer>();
    check(f.open(), "open");
    Customer &c = ctx.buffer<Customer>();
    const int nameKey = bench::CustomerNameKey;
    Plain plain(folder + QStringLiteral("/Customer.tps"));
    // The collation goes on the parameters: SQLite seeks the index on a row-value comparison
    // only when its left side is plain columns.
    sqlite3_stmt *from = plain.prepare(
        "SELECT * FROM records WHERE (LName, FName) >= (? COLLATE NOCASE, ? COLLATE NOCASE) "
        "ORDER BY LName COLLATE NOCASE, FName COLLATE NOCASE LIMIT ?");
    sqlite3_bind_int64(from, 3, read);

    using Name = bench::Name;
    const auto starts = bench::customerStarts(records, Rounds, PerRound);
    qint64 layerSum = 0, plainSum = 0, layerRows = 0, plainRows = 0;
    const Pair t = alternate(
        Rounds, false,
        [&](int round) {
            layerSum += bench::positionAndRead<Name>(
                f, nameKey, read, starts[round],
                [&](const Name &s) {
                    c.LName.assignUtf8(s.first);
                    c.FName.assignUtf8(s.second);
                },
                [&] { return qint64(c.No); }, &layerRows);
        },
        [&](int round) {
            PlainCustomer pc;
            for (const Name &s : starts[round]) {
                bindText(from, 1, s.first);
                bindText(from, 2, s.second);
                while (sqlite3_step(from) == SQLITE_ROW) {
                    readCustomer(from, pc);
                    plainSum += pc.no;
                    ++plainRows;
                }
                sqlite3_reset(from);
            }
        });
    if (layerSum != plainSum || layerRows != plainRows)
        die("the layer and plain SQLite read different customers");
    f.close();
    report({"3b. position + read " + std::to_string(read) + ", Customer by CST:NAMEKEY", t.layer,
            t.plain, double(Rounds * PerRound)});
}

// 4. Deleting work order headers with their lines (cascading), as one transaction each.
void benchCascadeDelete(const QString &folder, qint64 headers)
{
    // Two orders are deleted before timing and two in each round, all different: a small file
    // runs fewer rounds rather than deleting an order twice.
    const int Rounds = int(std::min<qint64>(10, (headers - 2) / 2));
    if (Rounds < 1)
        die("too few work orders for case 4");
    Database db(folder);
    FailingSink sink;
    Context ctx(db, sink);
    RelationManager &rm = ctx.relations<WorkOrderHeader>();
    check(rm.open(), "open");

    Plain plain(folder + QStringLiteral("/WorkOrderHeader.tps"));
    {
        sqlite3_stmt *attach = plain.prepare("ATTACH DATABASE ? AS lines");
        const QByteArray path = (folder + QStringLiteral("/WorkOrderItem.tps")).toUtf8();
        sqlite3_bind_text(attach, 1, path.constData(), int(path.size()), SQLITE_STATIC);
        plain.done(attach);
    }
    sqlite3_stmt *begin = plain.prepare("BEGIN IMMEDIATE");
    sqlite3_stmt *dropLines = plain.prepare("DELETE FROM lines.records WHERE WORKORDERNO=?");
    sqlite3_stmt *dropHeader = plain.prepare("DELETE FROM main.records WHERE WorkOrderNo=?");
    sqlite3_stmt *commit = plain.prepare("COMMIT");
    sqlite3_stmt *countLines =
        plain.prepare("SELECT count(*) FROM lines.records WHERE WORKORDERNO=?");

    auto linesOf = [&](qint64 order) {
        sqlite3_bind_int64(countLines, 1, order);
        sqlite3_step(countLines);
        const qint64 n = sqlite3_column_int64(countLines, 0);
        sqlite3_reset(countLines);
        return n;
    };

    qint64 layerLines = 0, plainLines = 0;
    const auto layerDelete = [&](qint64 order) {
        if (order <= headers - 2) // the first, uncounted delete is headers itself
            layerLines += linesOf(order);
        const double s = bench::removeWorkOrder(ctx, order);
        if (linesOf(order) != 0)
            die("the layer left lines behind");
        return s;
    };
    const auto plainDelete = [&](qint64 order) {
        if (order <= headers - 2)
            plainLines += linesOf(order);
        const auto t = Clock::now();
        plain.done(begin);
        sqlite3_bind_int64(dropLines, 1, order);
        plain.done(dropLines);
        sqlite3_bind_int64(dropHeader, 1, order);
        plain.done(dropHeader);
        if (sqlite3_changes(plain.db()) != 1)
            die("no header deleted");
        plain.done(commit);
        return secondsSince(t);
    };
    // (The layer's first delete opens its transaction connection with the lines file attached.)
    const std::vector<double> times =
        bench::deleteInTurns(headers, Rounds, {layerDelete, plainDelete}, {"layer", "plain"});
    const double layerTime = times[0], plainTime = times[1];
    rm.close();
    std::printf("  (%d orders each; %lld lines deleted by the layer, %lld by plain SQLite)\n",
                Rounds, layerLines, plainLines);
    report({"4. cascading delete of a work order with its lines", layerTime, plainTime,
            double(Rounds)});
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const Options opt = bench::parseDataLayerOptions("bench_datalayer", argc, argv);
    QTemporaryDir tmp;
    if (!tmp.isValid())
        die("no temporary folder");
    tmp.setAutoRemove(!opt.keep);
    const QString root = tmp.path();
    std::printf("SQLite %s; fixtures in %s\n", sqlite3_libversion(), qPrintable(root));
    const auto total = Clock::now();

    if (opt.runs(1)) {
        std::printf("case 1: auto-numbered inserts\n");
        benchInsert(root);
    }

    // One folder holds the large files: lines in orders of 1,000, their headers, and customers.
    const qint64 linesPerOrder = 1000;
    const qint64 headers = opt.records / linesPerOrder;
    const QString big = root + QStringLiteral("/large");
    const bool needLines = opt.runs(2) || opt.runs(3) || opt.runs(4);
    const bool needCustomers = opt.runs(2) || opt.runs(3);
    if (needLines || needCustomers) {
        auto t = Clock::now();
        QDir().mkpath(big);
        createStores(big, {FileId::WorkOrderItem, FileId::WorkOrderHeader, FileId::Customer});
        if (needLines) {
            bulkLoad(big + QStringLiteral("/WorkOrderItem.tps"),
                     [&](Plain &p) { loadLines(p, opt.records, linesPerOrder); });
            bulkLoad(big + QStringLiteral("/WorkOrderHeader.tps"),
                     [&](Plain &p) { loadHeaders(p, headers); });
        }
        if (needCustomers)
            bulkLoad(big + QStringLiteral("/Customer.tps"),
                     [&](Plain &p) { loadCustomers(p, opt.records); });
        std::printf("fixtures: %lld lines in %lld orders, %lld customers, built in %.1f s\n",
                    needLines ? opt.records : 0, needLines ? headers : 0,
                    needCustomers ? opt.records : 0, secondsSince(t));
    }
    if (opt.runs(2)) {
        std::printf("case 2: read a %lld-record file in key order\n", opt.records);
        benchReadLines(big, opt.records);
        benchReadCustomers(big, opt.records);
    }
    if (opt.runs(3)) {
        std::printf("case 3: position at a key value and read the next %d records\n", opt.read);
        benchPositionLines(big, opt.records, opt.read);
        benchPositionCustomers(big, opt.records, opt.read);
    }
    if (opt.runs(4)) {
        std::printf("case 4: cascading delete\n");
        benchCascadeDelete(big, headers);
    }

    std::printf("\n%-60s %12s %12s %7s\n", "case", "layer/op", "plain/op", "ratio");
    bool over = false;
    for (const bench::Measure &m : g_rows) {
        over = over || !m.met();
        std::printf("%-60s %12s %12s %7.2f%s\n", m.name.c_str(), bench::shown(m, m.ours).c_str(),
                    bench::shown(m, m.plain).c_str(), m.ratio(), m.met() ? "" : "  > 1.5");
    }
    std::printf("total %.1f s%s\n", secondsSince(total), over ? "; some ratios exceed 1.5" : "");
    return 0;
}
