// Measures the administrator's export of a large account file as a spreadsheet workbook against
// the CSV export of the same file, and the peak memory of both on a large and on a small file,
// and prints the figures with PASS or FAIL against each target:
//   a. XLSX export of the large file                     (within 3x of the CSV export's time)
//   b. peak memory of the XLSX export, large file        (at most 32 MB above the small file's)
//   c. peak memory of the CSV export, large file         (at most 32 MB above the small file's)
//
// Build and run:
//     ninja -C build bench_export ostrevan-data && build/bench/bench_export
// Options:
//     --records N   accounts in the large file (default 1000000)
//     --small N     accounts in the small file (default 10000)
//     --rounds N    timed runs of each export on the large file (default 3); the best counts
//     --keep        keep the folders and print where they are
// The processor time of one export of each kind is printed as well: on a machine shared with
// other work it tells more than the wall time, which the target judges.
//
// Each export is the tool itself, run as a process as administrators run it, its CSV sent to a
// file; its time is the wall time of the process and its memory the peak resident size the
// system reports for it. The account file is created by the data layer and filled with plain
// SQLite bulk inserts: names with accents, ZIP codes with leading zeros, phones, dates and a
// two-line note on every account. The folders are on the disk, where the workbook is assembled.
//
// Exits 0 when every target is met, 2 when one is missed, 1 when anything fails.

#include "masterfiles.h"
#include "registry.h"

#include "benchsupport.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using bench::die;
using bench::Plain;

struct Options
{
    qint64 records = 1000000;
    qint64 small = 10000;
    int rounds = 3;
    bool keep = false;
};

void loadAccounts(Plain &p, qint64 count)
{
    sqlite3_stmt *ins =
        p.prepare("INSERT INTO records(\"No\", FName, LName, BName, Address, City, State, Zip, "
                  "Phone, Phone2, "
                  "Type, LastDateofActivity, memo_NOTES) VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?)");
    const auto text = [&](int param, const std::string &s) {
        sqlite3_bind_text(ins, param, s.data(), int(s.size()), SQLITE_TRANSIENT);
    };
    static const char *const cities[] = {"Zürich", "Boston", "Lakeland",
                                         "Tampa",  "Québec", "Salem"};
    for (qint64 i = 1; i <= count; ++i) {
        sqlite3_bind_int64(ins, 1, i);
        text(2, i % 7 == 0 ? std::string("Zoë") : bench::firstNameOf(i));
        text(3, i % 11 == 0 ? std::string("Brontë") : bench::lastNameOf(i));
        text(4, i % 5 == 0 ? "Brontë Auto & Tire " + std::to_string(i % 97) : std::string());
        text(5, std::to_string(1 + i % 9999) + " Main Street");
        text(6, cities[i % 6]);
        text(7, "MA");
        char zip[6];
        std::snprintf(zip, sizeof zip, "%05lld", static_cast<long long>(i * 7 % 100000));
        text(8, zip);
        sqlite3_bind_int64(ins, 9, 6175550000LL + i % 10000);
        text(10, "(617)555-" + std::to_string(1000 + i % 9000));
        text(11, i % 3 ? "R" : "C");
        sqlite3_bind_int64(ins, 12, 2459946 + i % 1460); // days of 2023 to 2026
        text(13, "Prefers mornings.\nAccount " + std::to_string(i) + ", since 2019");
        p.done(ins);
    }
}

QString buildFolder(const QString &parent, const char *name, qint64 records)
{
    const QString folder = QDir(parent).filePath(QString::fromLatin1(name));
    QDir().mkpath(folder);
    bench::createStores(folder, {FileId::Customer});
    const QString store =
        QDir(folder).filePath(Registry::instance().file(FileId::Customer).storageFileName());
    bench::bulkLoad(store, [&](Plain &p) { loadAccounts(p, records); });
    return folder;
}

struct Run
{
    double seconds = 0;
    double cpuSeconds = 0; ///< user and system time: what the export costs on a busy machine
    long peakKb = 0;
};

// Runs the tool on \p folder with \p args, its standard output sent to \p output (or nowhere).
Run runTool(const QString &folder, const std::vector<std::string> &args, const QString &output)
{
    std::vector<std::string> argv{OSTREVAN_DATA_TOOL, "--dir", folder.toStdString()};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char *> cargv;
    for (std::string &a : argv)
        cargv.push_back(a.data());
    cargv.push_back(nullptr);
    const std::string out = output.isEmpty() ? std::string("/dev/null") : output.toStdString();

    const auto start = bench::Clock::now();
    const pid_t pid = fork();
    if (pid < 0)
        die("cannot start the tool");
    if (pid == 0) {
        const int fd = open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (fd < 0 || dup2(fd, STDOUT_FILENO) < 0)
            _exit(127);
        execv(cargv[0], cargv.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid)
        die("lost the tool's process");
    Run r;
    r.seconds = bench::secondsSince(start);
    r.peakKb = usage.ru_maxrss;
    r.cpuSeconds = double(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                   double(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        die("the export failed: " + argv.back());
    return r;
}

Run exportCsv(const QString &folder)
{
    return runTool(folder, {"export", "Customer"},
                   QDir(folder).filePath(QStringLiteral("accounts.csv")));
}

Run exportXlsx(const QString &folder)
{
    return runTool(folder,
                   {"export", "Customer", "--xlsx",
                    QDir(folder).filePath(QStringLiteral("accounts.xlsx")).toStdString()},
                   {});
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    Options opt;
    bench::Options("bench_export")
        .number("--records", opt.records, "accounts in the large file (default 1000000)")
        .number("--small", opt.small, "accounts in the small file (default 10000)")
        .number("--rounds", opt.rounds,
                "timed runs of each export on the large file (default 3); the best counts")
        .flag("--keep", opt.keep, "keep the folders and print where they are")
        .parse(argc, argv);
    opt.rounds = std::max(1, opt.rounds);

    QTemporaryDir dir;
    if (!dir.isValid())
        die("cannot make a temporary folder");
    dir.setAutoRemove(!opt.keep);
    std::printf("Filling %lld and %lld accounts...\n", static_cast<long long>(opt.records),
                static_cast<long long>(opt.small));
    std::fflush(stdout);
    const QString large = buildFolder(dir.path(), "large", opt.records);
    const QString small = buildFolder(dir.path(), "small", opt.small);

    // Untimed runs first, so that both sides find the store in the page cache.
    exportCsv(large);
    exportXlsx(large);
    const bench::Pair best = bench::alternate(
        opt.rounds, true, [&](int) { exportXlsx(large); }, [&](int) { exportCsv(large); });
    const Run xlsxLarge = exportXlsx(large);
    const Run csvLarge = exportCsv(large);
    std::printf("\nprocessor time of one export (user and system): CSV %.2f s, XLSX %.2f s, "
                "ratio %.2f\n",
                csvLarge.cpuSeconds, xlsxLarge.cpuSeconds,
                xlsxLarge.cpuSeconds / csvLarge.cpuSeconds);
    const Run xlsxSmall = exportXlsx(small);
    const Run csvSmall = exportCsv(small);

    const auto size = [&](const char *name) {
        return QFileInfo(QDir(large).filePath(QString::fromLatin1(name))).size() / 1048576.0;
    };
    std::printf("\n%lld accounts: CSV export %.2f s (%.1f MB), XLSX export %.2f s (%.1f MB)\n",
                static_cast<long long>(opt.records), best.plain, size("accounts.csv"), best.layer,
                size("accounts.xlsx"));
    std::printf(
        "peak memory: CSV %.1f MB on %lld accounts, %.1f MB on %lld; XLSX %.1f MB and %.1f MB\n\n",
        csvLarge.peakKb / 1024.0, static_cast<long long>(opt.records), csvSmall.peakKb / 1024.0,
        static_cast<long long>(opt.small), xlsxLarge.peakKb / 1024.0, xlsxSmall.peakKb / 1024.0);
    const auto mb = [](long kb) { return kb / 1024.0; };
    bool pass =
        bench::verdict({"a. XLSX export time / CSV export time", best.layer, best.plain, 1, 3});
    pass &=
        bench::verdict({"b. XLSX peak memory, large file above small file", mb(xlsxLarge.peakKb),
                        mb(xlsxSmall.peakKb), 1, 32, bench::Judge::Above, "MB"});
    pass &= bench::verdict({"c. CSV peak memory, large file above small file", mb(csvLarge.peakKb),
                            mb(csvSmall.peakKb), 1, 32, bench::Judge::Above, "MB"});
    if (opt.keep)
        std::printf("\nfolders kept in %s\n", qPrintable(dir.path()));
    return pass ? 0 : 2;
}
