// Measures the maintenance of the data files against SQLite doing the same by hand, and prints
// both times and their ratio (ours / by hand):
//   1. Build: every key of a work order line file rebuilt, against REINDEX of the same indexes;
//   2. Backup: the folder backed up (every copy verified), against SQLite's online backup of
//      the same files done by hand.
//
// Build and run:
//     ninja -C build bench_maintenance && build/bench/bench_maintenance
// Options:
//     --records N   work order lines (default 1000000), in 1/4 as many work orders
//
// Each side keeps the best of two runs; the two Build sides take turns going first.

#include "database.h"
#include "datacare.h"
#include "fileupgrade.h"
#include "registry.h"

#include "benchoptions.h"
#include "benchtiming.h"
#include "benchverdict.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using bench::die;

void exec(sqlite3 *db, const char *sql)
{
    char *err = nullptr;
    if (sqlite3_exec(db, sql, nullptr, nullptr, &err) != SQLITE_OK)
        die(std::string(sql) + ": " + (err ? err : "?"));
}

// Fills the folder's work order files with \p lines lines through plain bulk inserts into the
// tables the data layer created.
void fill(Database &db, qint64 lines)
{
    for (const FileId id : {FileId::WorkOrderHeader, FileId::WorkOrderItem}) {
        const QString name = Registry::instance().file(id).storageFileName();
        StoreTable *t = nullptr;
        if (!db.storage().open(name, db.codec(id).layout(), true, &t).ok())
            die("cannot create " + name.toStdString());
        db.storage().close(name);
    }
    sqlite3 *h = nullptr;
    sqlite3_open(
        QFile::encodeName(db.storage().pathOf(QStringLiteral("WorkOrderHeader.tps"))).constData(),
        &h);
    exec(h, "PRAGMA synchronous=OFF");
    exec(h, "BEGIN");
    sqlite3_stmt *st = nullptr;
    sqlite3_prepare_v2(h,
                       "INSERT INTO records(WorkOrderNo, CustomerID, CompanyNbr) VALUES(?, ?, 1)",
                       -1, &st, nullptr);
    for (qint64 i = 1; i <= lines / 4; ++i) {
        sqlite3_bind_int64(st, 1, i);
        sqlite3_bind_int64(st, 2, i % 5000 + 1);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec(h, "COMMIT");
    sqlite3_close(h);
    sqlite3 *l = nullptr;
    sqlite3_open(
        QFile::encodeName(db.storage().pathOf(QStringLiteral("WorkOrderItem.tps"))).constData(),
        &l);
    exec(l, "PRAGMA synchronous=OFF");
    exec(l, "BEGIN");
    sqlite3_prepare_v2(l,
                       "INSERT INTO records(WOLINEID, WORKORDERNO, TYPE, DESCRIPTION, QTY, PRICE) "
                       "VALUES(?, ?, 'Parts', ?, 1, 1999)",
                       -1, &st, nullptr);
    for (qint64 i = 1; i <= lines; ++i) {
        sqlite3_bind_int64(st, 1, i);
        sqlite3_bind_int64(st, 2, (i - 1) / 4 + 1);
        const std::string d = "Line " + std::to_string(i);
        sqlite3_bind_text(st, 3, d.c_str(), int(d.size()), SQLITE_TRANSIENT);
        sqlite3_step(st);
        sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    exec(l, "COMMIT");
    sqlite3_close(l);
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    qint64 records = 1000000;
    bench::Options("bench_maintenance")
        .number("--records", records,
                "work order lines (default 1000000), in 1/4 as many work orders")
        .parse(argc, argv);
    if (records < 4)
        die("--records must be at least 4");
    QTemporaryDir dir(QDir::tempPath() + QStringLiteral("/ostrevan-bench-XXXXXX"));
    QTemporaryDir copies(QDir::tempPath() + QStringLiteral("/ostrevan-bench-XXXXXX"));
    Database db(dir.path());
    FileUpgrade upgrade(db);
    declareDataFiles(upgrade, false);
    std::printf("Filling %lld work order lines...\n", static_cast<long long>(records));
    fill(db, records);

    const QString items = db.storage().pathOf(QStringLiteral("WorkOrderItem.tps"));
    // 1. Build against REINDEX.
    const bench::Pair build = bench::alternate(
        2, true,
        [&](int) {
            if (!datacare::build(db, FileId::WorkOrderItem).ok())
                die("build failed");
        },
        [&](int) {
            sqlite3 *h = nullptr;
            sqlite3_open(QFile::encodeName(items).constData(), &h);
            exec(h, "REINDEX records");
            sqlite3_close(h);
        });
    std::printf("Build of %lld records: %.2f s, REINDEX %.2f s\n", static_cast<long long>(records),
                build.layer, build.plain);
    bench::verdict({"1. Build vs REINDEX", build.layer, build.plain});

    // 2. Backup against the online backup by hand of the same two files, best of two rounds,
    // each from an empty folder of copies. Ours goes first in both: the copies deleted at the
    // start of a round would otherwise reach the disk inside one side's timed run only.
    std::vector<double> oursTimes, plainTimes;
    for (int round = 0; round < 2; ++round) {
        QDir(copies.path()).removeRecursively();
        QDir().mkpath(copies.path());
        oursTimes.push_back(bench::secondsOf([&] {
            if (!datacare::backup(db, copies.path() + QStringLiteral("/ours"), {}, nullptr).ok())
                die("backup failed");
        }));
        plainTimes.push_back(bench::secondsOf([&] {
            QDir().mkpath(copies.path() + QStringLiteral("/plain"));
            for (const char *name : {"WorkOrderItem.tps", "WorkOrderHeader.tps"}) {
                sqlite3 *src = nullptr;
                sqlite3 *dest = nullptr;
                sqlite3_open(
                    QFile::encodeName(db.storage().pathOf(QLatin1String(name))).constData(), &src);
                sqlite3_open(QFile::encodeName(copies.path() + QStringLiteral("/plain/") +
                                               QLatin1String(name))
                                 .constData(),
                             &dest);
                sqlite3_backup *b = sqlite3_backup_init(dest, "main", src, "main");
                sqlite3_backup_step(b, -1);
                sqlite3_backup_finish(b);
                sqlite3_close(dest);
                sqlite3_close(src);
            }
        }));
    }
    const double ours = bench::minimum(oursTimes), plain = bench::minimum(plainTimes);
    std::printf("Backup of %lld records: %.2f s, online backup by hand %.2f s\n",
                static_cast<long long>(records), ours, plain);
    bench::verdict({"2. Backup vs SQLite's online backup by hand", ours, plain});
    return 0;
}
