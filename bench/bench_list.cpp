// Measures what a list window asks of its record view on a large file against the plain indexed
// SQLite query that fetches the same rows, and prints the times, their ratio and PASS or FAIL
// against each target:
//   a. open the file and the view and read the first page in last-name order   (within 2x)
//   b. Page Down: the next page after a page's last row                        (within 2x)
//   c. Ctrl+End: the last page, read backward from the end                     (within 2x)
//   d. locate a typed name in the middle and read the page from there          (within 2x)
//   e. relevance order: scan 100,000 rows, score them and sort                 (within 3x of a
//      plain scan reading the same rows)
//   g. a to d again through the list's model, every cell of the page formatted through its
//      column's picture, as shown                                             (within 2x)
//   f. peak memory of a process that shows the list (offscreen) and pages, goes to the end and
//      locates on the large file, against one that does it on a 1,000-record file (at most 60 MB
//      more)
//
// Build and run:
//     ninja -C build bench_list && build/bench/bench_list
// Options:
//     --records N   records in the large file (default 1000000)
//     --page N      rows per page (default 30)
//     --keep        keep the fixture folder and print where it is
// The process measuring memory is this program started again with --memory FOLDER.
//
// Exits 0 whatever the ratios are; 1 when the view and plain SQLite read different rows or
// anything else fails.

#include "browselist.h"
#include "context.h"
#include "database.h"
#include "filemanager.h"
#include "fuzzyquery.h"
#include "listmodel.h"
#include "masterfiles.h"
#include "recordview.h"

#include "benchsupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

using bench::alternate;
using bench::check;
using bench::Clock;
using bench::die;
using bench::FailingSink;
using bench::Pair;
using bench::Plain;
using bench::secondsSince;

constexpr int NameKey = 1; // EMP:KEYLASTNAME
constexpr qint64 SmallRecords = 1000;
constexpr qint64 FuzzyRows = 100000;

struct Options
{
    qint64 records = 1000000;
    int page = 30;
    bool keep = false;
    QString memoryFolder; ///< set in the process that measures memory
};

void sameRows(const std::vector<qint64> &layer, const std::vector<qint64> &plain, const char *what)
{
    if (layer != plain)
        die(std::string(what) + ": the view and plain SQLite read different rows");
}

std::string cityOf(qint64 i)
{
    static const char *const cities[] = {"Springfield", "Riverton", "Lakeside", "Fairview",
                                         "Georgetown",  "Salem",    "Madison",  "Clinton"};
    return cities[i % 8];
}

void loadEmployees(Plain &p, qint64 count)
{
    sqlite3_stmt *ins = p.prepare(
        "INSERT INTO records(EmpId, EMPSSN, FNAME, MN, LNAME, ADDRESS, CITY, STATE, ZIP, PHONE) "
        "VALUES(?,?,?,'',?,?,?,?,?,?)");
    const auto text = [&](int param, const std::string &s) {
        sqlite3_bind_text(ins, param, s.data(), int(s.size()), SQLITE_TRANSIENT);
    };
    for (qint64 i = 0; i < count; ++i) {
        sqlite3_bind_int64(ins, 1, i + 1);
        text(2, std::to_string(100000000 + i));
        text(3, bench::firstNameOf(i));
        text(4, bench::lastNameOf(i));
        text(5, std::to_string(1 + i % 9999) + " Main Street");
        text(6, cityOf(i));
        text(7, "NY");
        text(8, std::to_string(10000 + i % 89999));
        text(9, "(555)555-" + std::to_string(1000 + i % 8999));
        p.done(ins);
    }
}

void buildFixture(const QString &folder, qint64 records)
{
    QDir().mkpath(folder);
    bench::createStores(folder, {FileId::Employee});
    bench::bulkLoad(folder + QStringLiteral("/EMPLOYEE.tps"),
                    [&](Plain &p) { loadEmployees(p, records); });
}

// The employee list's view: its row fields in last-name order. The window opens the file.
void setUpView(RecordView &view)
{
    for (const char *f : {"EmpId", "FNAME", "LNAME", "ADDRESS", "CITY", "STATE", "ZIP"})
        view.addField(FileId::Employee, QString::fromLatin1(f));
    view.setOrder(ListOrder::byKey(NameKey));
}

// Reads a page as the list does and collects its employee numbers; gives their sum.
qint64 readPage(RecordView &view, const ListPosition &at, bool forward, bool inclusive, int rows,
                std::vector<qint64> &ids)
{
    ListPage page;
    if (!view.read(at, forward, inclusive, rows, page))
        die("read");
    ids.clear();
    qint64 sum = 0;
    for (const ListRow &r : page.rows) {
        ids.push_back(std::get<qint64>(r.values[0]));
        sum += ids.back();
    }
    return sum;
}

// The plain side reads the same columns into fixed buffers.
struct PlainRow
{
    qint64 rid = 0, empId = 0;
    char fname[20], lname[20], address[30], city[20], state[2], zip[10];
};

template <size_t N> void readText(sqlite3_stmt *st, int column, char (&out)[N])
{
    const auto *p = reinterpret_cast<const char *>(sqlite3_column_text(st, column));
    const size_t n = std::min<size_t>(size_t(sqlite3_column_bytes(st, column)), N);
    std::memcpy(out, p, n);
    std::memset(out + n, ' ', N - n);
}

const char *const Columns =
    "SELECT rid, EmpId, FNAME, LNAME, ADDRESS, CITY, STATE, ZIP FROM records ";
const char *const Ascending = " ORDER BY LNAME COLLATE NOCASE, rid LIMIT ?";

// Steps \p st to its end, collecting the employee numbers and the last row read; gives the sum
// of the numbers.
qint64 plainRows(sqlite3_stmt *st, std::vector<qint64> &ids, PlainRow &last)
{
    ids.clear();
    qint64 sum = 0;
    while (sqlite3_step(st) == SQLITE_ROW) {
        last.rid = sqlite3_column_int64(st, 0);
        last.empId = sqlite3_column_int64(st, 1);
        readText(st, 2, last.fname);
        readText(st, 3, last.lname);
        readText(st, 4, last.address);
        readText(st, 5, last.city);
        readText(st, 6, last.state);
        readText(st, 7, last.zip);
        ids.push_back(last.empId);
        sum += last.empId;
    }
    sqlite3_reset(st);
    return sum;
}

void benchPages(const QString &folder, const Options &opt)
{
    const QString path = folder + QStringLiteral("/EMPLOYEE.tps");
    const QByteArray pathUtf8 = path.toUtf8();
    const int page = opt.page;
    std::vector<qint64> layerIds, plainIds;
    PlainRow last;

    // a. A fresh open each time on both sides: the layer's file open, view and first page
    // against a new connection, statement and first page.
    {
        constexpr int Rounds = 4, PerRound = 100;
        Database db(folder);
        FailingSink sink;
        Context ctx(db, sink);
        const Pair t = alternate(
            Rounds, false,
            [&](int) {
                for (int k = 0; k < PerRound; ++k) {
                    check(ctx.file<Employee>().open(), "open");
                    RecordView view(ctx, FileId::Employee);
                    setUpView(view);
                    readPage(view, {}, true, false, page, layerIds);
                    ctx.file<Employee>().close();
                }
            },
            [&](int) {
                for (int k = 0; k < PerRound; ++k) {
                    sqlite3 *db3 = nullptr;
                    if (sqlite3_open_v2(pathUtf8.constData(), &db3,
                                        SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX,
                                        nullptr) != SQLITE_OK)
                        die("open");
                    sqlite3_stmt *st = nullptr;
                    const std::string sql = std::string(Columns) + Ascending;
                    sqlite3_prepare_v2(db3, sql.c_str(), -1, &st, nullptr);
                    sqlite3_bind_int(st, 1, page);
                    plainRows(st, plainIds, last);
                    sqlite3_finalize(st);
                    sqlite3_close(db3);
                }
            });
        sameRows(layerIds, plainIds, "first page");
        bench::verdict({"a. open + first page", t.layer, t.plain, double(Rounds * PerRound), 2});
    }

    Database db(folder);
    FailingSink sink;
    Context ctx(db, sink);
    check(ctx.file<Employee>().open(), "open");
    RecordView view(ctx, FileId::Employee);
    setUpView(view);
    Plain plain(path);
    sqlite3_stmt *from =
        plain.prepare(std::string(Columns) + "WHERE LNAME >= ?1 COLLATE NOCASE" + Ascending);
    sqlite3_stmt *after =
        plain.prepare(std::string(Columns) + "WHERE (LNAME, rid) > (?1 COLLATE NOCASE, ?2)" +
                      " ORDER BY LNAME COLLATE NOCASE, rid LIMIT ?3");
    sqlite3_stmt *lastPage = plain.prepare(std::string(Columns) +
                                           "ORDER BY LNAME COLLATE NOCASE DESC, rid DESC LIMIT ?");
    sqlite3_bind_int(from, 2, page);
    sqlite3_bind_int(after, 3, page);
    sqlite3_bind_int(lastPage, 1, page);

    // Pages begin at names typed at random over the whole file.
    constexpr int Rounds = 4, PerRound = 1000;
    std::mt19937_64 random(11);
    std::uniform_int_distribution<qint64> pick(0, opt.records - 1);
    struct Start
    {
        std::string typed;
        std::string lastName; ///< the last row of the page read from typed
        qint64 lastRid = 0;
    };
    std::vector<std::vector<Start>> starts(Rounds, std::vector<Start>(PerRound));
    for (auto &round : starts) {
        for (Start &s : round) {
            std::string name = bench::lastNameOf(pick(random));
            name.pop_back();
            s.typed = name;
            sqlite3_bind_text(from, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
            while (sqlite3_step(from) == SQLITE_ROW) {
                s.lastRid = sqlite3_column_int64(from, 0);
                s.lastName = reinterpret_cast<const char *>(sqlite3_column_text(from, 3));
            }
            sqlite3_reset(from);
        }
    }

    // b. Page Down from the last row of a page.
    {
        qint64 layerSum = 0, plainSum = 0;
        const Pair t = alternate(
            Rounds, false,
            [&](int round) {
                for (const Start &s : starts[round]) {
                    ListPosition at;
                    at.keyValues = {QString::fromStdString(s.lastName)};
                    at.rowId = s.lastRid;
                    layerSum += readPage(view, at, true, false, page, layerIds);
                }
            },
            [&](int round) {
                for (const Start &s : starts[round]) {
                    sqlite3_bind_text(after, 1, s.lastName.data(), int(s.lastName.size()),
                                      SQLITE_STATIC);
                    sqlite3_bind_int64(after, 2, s.lastRid);
                    plainSum += plainRows(after, plainIds, last);
                }
            });
        if (layerSum != plainSum)
            die("Page Down: the view and plain SQLite read different rows");
        bench::verdict({"b. Page Down (next page after a row)", t.layer, t.plain,
                        double(Rounds * PerRound), 2});
    }

    // c. Ctrl+End: the last page, read backward from the end.
    {
        constexpr int Times = 500;
        const Pair t = alternate(
            Rounds, false,
            [&](int) {
                for (int k = 0; k < Times; ++k)
                    readPage(view, {}, false, false, page, layerIds);
            },
            [&](int) {
                for (int k = 0; k < Times; ++k)
                    plainRows(lastPage, plainIds, last);
            });
        sameRows(layerIds, plainIds, "Ctrl+End");
        bench::verdict(
            {"c. Ctrl+End (last page backward)", t.layer, t.plain, double(Rounds * Times), 2});
    }

    // d. A typed name located in the middle, and the page from there.
    {
        qint64 layerSum = 0, plainSum = 0;
        const Pair t = alternate(
            Rounds, false,
            [&](int round) {
                for (const Start &s : starts[round]) {
                    const ListPosition at = view.locate(QString::fromStdString(s.typed));
                    layerSum += readPage(view, at, true, true, page, layerIds);
                }
            },
            [&](int round) {
                for (const Start &s : starts[round]) {
                    sqlite3_bind_text(from, 1, s.typed.data(), int(s.typed.size()), SQLITE_STATIC);
                    plainSum += plainRows(from, plainIds, last);
                }
            });
        if (layerSum != plainSum)
            die("locate: the view and plain SQLite read different rows");
        bench::verdict(
            {"d. locate a typed name + its page", t.layer, t.plain, double(Rounds * PerRound), 2});
    }

    // g. The same four through the list's model, which also turns every cell of the page
    // into the text its column shows through its picture, as the list window does before it
    // paints, against the same plain queries.
    {
        ListModel model(view);
        model.setPageSize(page);
        QList<ListColumn> columns;
        const char *const pictures[] = {"n-14", "S20", "S20", "S30", "S20", "S2", "S10"};
        for (int f = 0; f < 7; ++f)
            columns.append(
                ListColumn::make(QString::number(f), f, 60, QString::fromLatin1(pictures[f])));
        model.setColumns(columns);
        const auto show = [&](int firstRow, int rows) {
            qint64 chars = 0;
            for (int r = firstRow; r < firstRow + rows && r < model.rowCount(); ++r)
                for (int c = 0; c < model.columnCount(); ++c)
                    chars += model.data(model.index(r, c)).toString().size();
            return chars;
        };
        sqlite3_stmt *first = plain.prepare(std::string(Columns) + Ascending);
        sqlite3_stmt *before =
            plain.prepare(std::string(Columns) + "WHERE LNAME < ?1 COLLATE NOCASE" +
                          " ORDER BY LNAME COLLATE NOCASE DESC, rid DESC LIMIT ?2");
        sqlite3_bind_int(before, 2, page);
        sqlite3_bind_int(first, 1, page);
        constexpr int Times = 250;

        const Pair open = alternate(
            Rounds, false,
            [&](int) {
                for (int k = 0; k < Times; ++k) {
                    model.toFirst();
                    show(0, page);
                }
            },
            [&](int) {
                for (int k = 0; k < Times; ++k)
                    plainRows(first, plainIds, last);
            });
        bench::verdict(
            {"g1. model: first page shown", open.layer, open.plain, double(Rounds * Times), 2});

        const Pair down = alternate(
            Rounds, false,
            [&](int) {
                model.toFirst();
                for (int k = 0; k < Times; ++k) {
                    const int before = model.rowCount();
                    const int read = model.fetchForward();
                    show(model.rowCount() - read, read);
                    if (read == 0 && before == 0)
                        die("model: Page Down read nothing");
                }
            },
            [&](int) {
                plainRows(first, plainIds, last);
                for (int k = 0; k < Times; ++k) {
                    const std::string name(last.lname, strnlen(last.lname, sizeof last.lname));
                    sqlite3_bind_text(after, 1, name.data(), int(name.size()), SQLITE_TRANSIENT);
                    sqlite3_bind_int64(after, 2, last.rid);
                    plainRows(after, plainIds, last);
                }
            });
        bench::verdict(
            {"g2. model: Page Down shown", down.layer, down.plain, double(Rounds * Times), 2});

        const Pair end = alternate(
            Rounds, false,
            [&](int) {
                for (int k = 0; k < Times; ++k) {
                    model.toLast();
                    show(model.rowCount() - page, page);
                }
            },
            [&](int) {
                for (int k = 0; k < Times; ++k)
                    plainRows(lastPage, plainIds, last);
            });
        bench::verdict(
            {"g3. model: Ctrl+End shown", end.layer, end.plain, double(Rounds * Times), 2});

        const Pair found = alternate(
            Rounds, false,
            [&](int round) {
                for (const Start &s : starts[round]) {
                    const int row = model.locate(view.locate(QString::fromStdString(s.typed)));
                    show(std::max(row, 0), page);
                }
            },
            [&](int round) {
                // The list keeps the page before the row found as well, for scrolling up: the
                // plain side reads the same rows.
                for (const Start &s : starts[round]) {
                    sqlite3_bind_text(from, 1, s.typed.data(), int(s.typed.size()), SQLITE_STATIC);
                    plainRows(from, plainIds, last);
                    sqlite3_bind_text(before, 1, s.typed.data(), int(s.typed.size()),
                                      SQLITE_STATIC);
                    plainRows(before, plainIds, last);
                }
            });
        bench::verdict({"g4. model: locate a typed name, pages shown", found.layer, found.plain,
                        double(Rounds * PerRound), 2});
    }

    // e. The relevance order over the first 100,000 rows: scan, score each row's search text
    // and sort by score, against a plain scan of the same rows.
    {
        const qint64 rows = std::min(FuzzyRows, opt.records);
        const FuzzyQuery query(QStringLiteral("smith 12 springfield"));
        sqlite3_stmt *all = plain.prepare(std::string(Columns) + Ascending);
        sqlite3_bind_int64(all, 1, rows);
        std::vector<std::pair<int, qint64>> order;
        qint64 scanned = 0;
        const Pair t = alternate(
            3, true,
            [&](int) {
                order.clear();
                order.reserve(size_t(rows));
                scanned = 0;
                if (!view.scan([&](const ListRow &r) {
                        order.emplace_back(200 - query.score(view.searchText(r)), r.position.rowId);
                        return ++scanned < rows;
                    }))
                    die("scan");
                // The relevance order keeps the view's order among equal scores.
                std::stable_sort(order.begin(), order.end(),
                                 [](const auto &a, const auto &b) { return a.first < b.first; });
            },
            [&](int) {
                qint64 n = 0;
                while (sqlite3_step(all) == SQLITE_ROW) {
                    last.rid = sqlite3_column_int64(all, 0);
                    readText(all, 3, last.lname);
                    ++n;
                }
                sqlite3_reset(all);
                if (n != rows)
                    die("plain SQLite scanned too few rows");
            });
        if (scanned != rows)
            die("the view scanned too few rows");
        double scanOnly = 1e300;
        for (int k = 0; k < 2; ++k) {
            const auto start = Clock::now();
            qint64 n = 0;
            view.scan([&](const ListRow &) { return ++n < rows; });
            scanOnly = std::min(scanOnly, secondsSince(start));
        }
        std::printf("  (relevance pass over %lld rows: %.0f ms; the view's scan alone %.0f ms; "
                    "plain scan %.0f ms; best score %d)\n",
                    rows, t.layer * 1e3, scanOnly * 1e3, t.plain * 1e3, 200 - order.front().first);
        bench::verdict({"e. relevance: scan + score + sort vs plain scan", t.layer, t.plain, 1, 3});
    }
    ctx.file<Employee>().close();
}

// The work of a list over \p folder's file, in this process: open, first page, Page Down, last
// page, locate. Prints the peak resident memory in kB.
int memoryChild(const QString &folder)
{
    Database db(folder);
    FailingSink sink;
    Context ctx(db, sink);
    check(ctx.file<Employee>().open(), "open");
    RecordView view(ctx, FileId::Employee);
    setUpView(view);
    {
        // The list as its window shows it, painted after each move.
        BrowseList list(view, sink);
        QList<ListColumn> columns;
        for (int f = 0; f < 7; ++f)
            columns.append(ListColumn::make(QString::number(f), f, 60, QStringLiteral("S20")));
        list.setColumns(columns);
        list.addSortOrder(
            {ListOrder::byKey(NameKey), ListSortOrder::Locator::Step, nullptr, false});
        list.resize(900, 600);
        list.show();
        list.applySortOrder(1, true);
        const auto paint = [&] { list.grab(); };
        paint();
        for (int k = 0; k < 3; ++k)
            QTest::keyClick(list.view(), Qt::Key_PageDown);
        paint();
        list.toLast();
        paint();
        list.locate(QStringLiteral("M"));
        paint();
        if (list.model()->rowCount() == 0)
            die("the list shows no rows");
    }
    ctx.file<Employee>().close();
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly))
        die("no /proc/self/status");
    for (const QByteArray &line : status.readAll().split('\n')) {
        if (line.startsWith("VmHWM:")) {
            std::printf("%lld\n", line.mid(6).trimmed().split(' ').first().toLongLong());
            return 0;
        }
    }
    die("no VmHWM");
}

qint64 peakKbOf(const QString &folder)
{
    QProcess child;
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--memory"), folder});
    if (!child.waitForFinished(-1) || child.exitCode() != 0)
        die("the memory process failed: " + child.readAllStandardError().toStdString());
    return child.readAllStandardOutput().trimmed().toLongLong();
}

Options parse(int argc, char **argv)
{
    Options o;
    bench::Options("bench_list")
        .number("--records", o.records, "records in the large file (default 1000000)")
        .number("--page", o.page, "rows per page (default 30)")
        .flag("--keep", o.keep, "keep the fixture folder and print where it is")
        .text("--memory", o.memoryFolder,
              "the child process: the peak memory of showing the list of folder TEXT")
        .parse(argc, argv);
    if (o.records < 2000)
        die("--records must be at least 2000");
    if (o.page < 1 || o.page > 1000)
        die("--page must be between 1 and 1000");
    return o;
}

} // namespace

int main(int argc, char **argv)
{
    const Options opt = parse(argc, argv);
    if (!opt.memoryFolder.isEmpty()) {
        // The program with the list open, without a display.
        qputenv("QT_QPA_PLATFORM", "offscreen");
        QApplication app(argc, argv);
        return memoryChild(opt.memoryFolder);
    }
    QCoreApplication app(argc, argv);
    QTemporaryDir tmp;
    if (!tmp.isValid())
        die("no temporary folder");
    tmp.setAutoRemove(!opt.keep);
    const QString big = tmp.path() + QStringLiteral("/large");
    const QString small = tmp.path() + QStringLiteral("/small");
    std::printf("SQLite %s; fixtures in %s\n", sqlite3_libversion(), qPrintable(tmp.path()));
    const auto total = Clock::now();
    buildFixture(big, opt.records);
    buildFixture(small, SmallRecords);
    std::printf("fixtures: %lld and %lld employees, built in %.1f s\n", opt.records, SmallRecords,
                secondsSince(total));

    std::printf("pages of %d rows in EMP:KEYLASTNAME order over %lld records, per operation:\n",
                opt.page, opt.records);
    benchPages(big, opt);

    const qint64 bigKb = peakKbOf(big), smallKb = peakKbOf(small);
    std::printf("  peak memory: %lld records %.1f MB, %lld records %.1f MB: %.1f MB more\n",
                opt.records, bigKb / 1024.0, SmallRecords, smallKb / 1024.0,
                double(bigKb - smallKb) / 1024);
    bench::verdict({"f. peak memory (VmHWM), large file above small", bigKb / 1024.0,
                    smallKb / 1024.0, 1, 60, bench::Judge::Above, "MB"});
    std::printf("total %.1f s\n", secondsSince(total));
    return 0;
}
