// Measures the work order list and form on a large work order file against plain SQLite doing
// the same reads, and prints the times, their ratio and PASS or FAIL against each target:
//   a. the list's first page in date order, each row joined to its account and employee
//                                                                             (within 2x)
//   b. Page Down: the next page after a row                                   (within 2x)
//   c. Ctrl+End: the last page, read backward                                 (within 2x)
//   d. a typed date located in the middle, and the page from there            (within 2x)
//   e. the relevance order over every work order: each row's search text scored and the rows
//      sorted, through the list component as the window runs it, against a plain scan of the
//      same columns scored and sorted alike; the longest time the list's window waits between
//      two events while it runs is printed too                               (within 2x)
//   f. opening a work order of 200 lines: the line list's first page and the six subtotals
//      from every line, against reading those lines raw                      (within 2x)
//
// Build and run:
//     ninja -C build bench_workorders && build/bench/bench_workorders
// Options:
//     --records N   work orders (default 1000000)
//     --keep        keep the fixture folder and print where it is
//
// Exits 0 whatever the ratios are; 1 when the layer and plain SQLite read different rows or
// anything else fails.

#include "browselist.h"
#include "context.h"
#include "database.h"
#include "filemanager.h"
#include "fuzzyquery.h"
#include "listmodel.h"
#include "masterfiles.h"
#include "recordview.h"
#include "registry.h"
#include "relationmanager.h"
#include "storedlines.h"
#include "workorderamounts.h"
#include "workorderfiles.h"

#include "benchrelevance.h"
#include "benchsupport.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

namespace {

using bench::alternate;
using bench::check;
using bench::die;
using bench::FailingSink;
using bench::Loader;
using bench::Pair;
using bench::Plain;

// Key numbers as the data layer counts each file's keys: the list's date order, the range and
// order of one work order's lines, and the keys that the account and employee joins look up.
constexpr int DateKey = 3;       // WOH:DK_WO_Date
constexpr int LineKey = 1;       // Wor:FK_WorkOrder
constexpr int CustomerNoKey = 0; // CST:NOKEY
constexpr int EmpIdKey = 0;      // EMP:KeyEmpId
// Headers draw CustomerID from 1 to Customers + 500, so about 500 in 20500 rows name an account
// that does not exist, and their customer join comes back empty.
constexpr qint64 Customers = 20000;
constexpr qint64 Employees = 40;
// The line count of the one work order that the form case opens.
constexpr int LinesOfOne = 200;
// The page size of every list read. The plain queries write LIMIT 30 themselves, so the two must
// change together.
constexpr int Page = 30;
// The day of the first work order. dayOf adds up to 3650 days to it.
constexpr qint32 FirstDay = 2459000;

// The day only grows with the load index, so rows written in order are already in date order. The
// max with 1 keeps the division from failing when records is 0. Example: 1000000 records and i =
// 500000 gives 500000 * 3650 / 1000000 = 1825, so the day is FirstDay + 1825.
qint32 dayOf(qint64 i, qint64 records)
{
    // About 300 work orders a day, in the order they were written.
    return FirstDay + qint32(i * 3650 / std::max<qint64>(records, 1));
}

// Builds the four stores in \p folder and bulk loads them with plain SQLite. Headers are written
// in order, so benchList can rebuild a row's day from its row id. The lines of \p bigOrder are
// written last, after 100000 lines of other orders.
void buildFixture(const QString &folder, qint64 records, qint32 bigOrder)
{
    // The stores must exist first, because bulkLoad reads their index SQL from sqlite_master and
    // Loader reads their columns from table_info.
    bench::createStores(folder, {FileId::WorkOrderHeader, FileId::WorkOrderItem, FileId::Customer,
                                 FileId::Employee});
    Database db(folder);
    FailingSink sink;
    Context ctx(db, sink);
    // The same store path that PlainList opens, built from the layer's own file declaration.
    const auto path = [&](FileId id) { return folder + u'/' + ctx.file(id).storageFileName(); };
    bench::bulkLoad(path(FileId::Customer), [&](Plain &p) {
        Loader l(p);
        for (qint64 i = 1; i <= Customers; ++i)
            l.row({{"LName", bench::lastNameOf(i)}, {"FName", bench::firstNameOf(i)}}, {{"No", i}});
    });
    bench::bulkLoad(path(FileId::Employee), [&](Plain &p) {
        Loader l(p);
        for (qint64 i = 1; i <= Employees; ++i)
            l.row({{"LNAME", bench::lastNameOf(i + 7)}}, {{"EmpId", i}});
    });
    bench::bulkLoad(path(FileId::WorkOrderHeader), [&](Plain &p) {
        Loader l(p);
        for (qint64 i = 0; i < records; ++i) {
            // mix() returns 64 bits. Shifting by 8 leaves 56, so h is never negative as a qint64.
            // Every field below comes from h, so a given i always produces the same row.
            const qint64 h = qint64(bench::mix(quint64(i)) >> 8);
            // EmpID is written as text from 1 to 40, which PlainList turns back into a number for
            // its employee lookup. Make and Model each take one bit of h, so about half the rows
            // say Ford.
            l.row({{"Customer_Name", bench::firstNameOf(i) + ' ' + bench::lastNameOf(i)},
                   {"Phone1", "555" + std::to_string(1000000 + h % 8999999)},
                   {"Tag", "TAG" + std::to_string(h % 99999)},
                   {"Make", (h & 1) ? "Ford" : "Toyota"},
                   {"Model", (h & 2) ? "Focus" : "Corolla"},
                   {"VIN", "1FA" + std::to_string(h)},
                   {"EmpID", std::to_string(1 + h % Employees)}},
                  {{"WorkOrderNo", i + 1},
                   {"CustomerID", 1 + h % (Customers + 500)}, // some accounts are gone
                   {"WO_Date", dayOf(i, records)},
                   {"SL_Subtotal", h % 100000},
                   {"PM_Subtotal", h % 70000},
                   {"SL_Tax", h % 7000},
                   {"PM_Tax", h % 4900},
                   {"CompanyNbr", 1}});
        }
    });
    bench::bulkLoad(path(FileId::WorkOrderItem), [&](Plain &p) {
        Loader l(p);
        qint64 id = 1;
        // Lines of other work orders around the one measured, so that its range is a seek.
        for (qint64 i = 0; i < 100000; ++i) {
            // Order numbers cycle from 1 to records. Lines that would belong to bigOrder are
            // skipped, so its only lines are the 200 written below.
            const qint64 order = 1 + i % std::max<qint64>(records, 1);
            if (order == bigOrder)
                continue;
            l.row({{"TYPE", "Parts and Materials"}, {"DESCRIPTION", "Oil filter"}},
                  {{"WOLINEID", id++},
                   {"WORKORDERNO", order},
                   {"QTY", 1},
                   {"PRICE", 999},
                   {"TOTAL", 999},
                   {"TAX1", 70}});
        }
        // Two lines in three are parts and the rest are labour. TOTAL is QTY times PRICE, and TAX1
        // is 7% of it, truncated. Example: i = 1 gives QTY 2, PRICE 1001, TOTAL 2002 and TAX1 140.
        for (int i = 0; i < LinesOfOne; ++i)
            l.row({{"TYPE", i % 3 ? "Parts and Materials" : "Service and Labor"},
                   {"DESCRIPTION", "Line " + std::to_string(i)}},
                  {{"WOLINEID", id++},
                   {"WORKORDERNO", bigOrder},
                   {"QTY", 1 + i % 4},
                   {"PRICE", 1000 + i},
                   {"TOTAL", (1 + i % 4) * (1000 + i)},
                   {"TAX1", (1 + i % 4) * (1000 + i) * 7 / 100},
                   {"TAX2", 0}});
    });
}

// The work order list's view: its row fields and joins, as the window states them.
void setUpView(RecordView &view)
{
    // The joins match a header's CustomerID and EmpID against the account's and the employee's
    // keys. Fields are added in the order that PlainList::Columns and the plain search text
    // repeat. Field 0, WorkOrderNo, is the one readPage collects.
    const FileDecl &h = Registry::instance().file(FileId::WorkOrderHeader);
    view.addJoin(FileId::Customer, CustomerNoKey, {h.fieldIndex(u"CustomerID")});
    view.addJoin(FileId::Employee, EmpIdKey, {h.fieldIndex(u"EmpID")});
    for (const char *f : {"WorkOrderNo", "WO_Date", "WorkCompletedDate", "AuthorizedDate",
                          "Customer_Name", "Phone1", "CustomerID"})
        view.addField(FileId::WorkOrderHeader, QString::fromLatin1(f));
    view.addField(FileId::Customer, u"LName");
    for (const char *f :
         {"SL_Subtotal", "SL_Tax", "PM_Subtotal", "PM_Tax", "Tag", "Make", "Model", "VIN"})
        view.addField(FileId::WorkOrderHeader, QString::fromLatin1(f));
    view.addField(FileId::Customer, u"No");
    view.addField(FileId::Employee, u"EmpId");
}

// Reads one page of up to Page rows from \p at, backward when \p forward is false. It puts each
// row's WorkOrderNo into \p ids and returns their sum, so callers can compare many reads through
// one number. A failed read stops the benchmark. An empty page returns 0 and leaves \p lastAt as
// it was.
qint64 readPage(RecordView &view, const ListPosition &at, bool forward, bool inclusive,
                std::vector<qint64> &ids, ListPosition *lastAt = nullptr)
{
    ListPage page;
    if (!view.read(at, forward, inclusive, Page, page))
        die("read");
    ids.clear();
    qint64 sum = 0;
    for (const ListRow &r : page.rows) {
        ids.push_back(std::get<qint64>(r.values[0]));
        sum += ids.back();
    }
    if (lastAt && !page.rows.empty())
        *lastAt = page.rows.back().position;
    return sum;
}

// The plain side: the header columns by an indexed query, each row's account and employee
// looked up by their indexes in their own stores, as the view's joins do.
struct PlainList
{
    // Opens its own connection to each of the three stores. The two join lookups are prepared once
    // and then bound, stepped and reset for every header row.
    PlainList(const QString &folder, Context &ctx)
        : headers(path(folder, ctx, FileId::WorkOrderHeader))
        , customers(path(folder, ctx, FileId::Customer))
        , employees(path(folder, ctx, FileId::Employee))
    {
        customer = customers.prepare("SELECT LName, No FROM records WHERE No = ?");
        employee = employees.prepare("SELECT EmpId FROM records WHERE EmpId = ?");
    }
    static QString path(const QString &folder, Context &ctx, FileId id)
    {
        return folder + u'/' + ctx.file(id).storageFileName();
    }

    // rid comes first, then the view's header fields in the view's order. rows() reads by position
    // (1 WorkOrderNo, 7 CustomerID, 16 EmpID), so this column list and those indexes must change
    // together. The trailing space lets WHERE or ORDER BY be appended directly.
    static constexpr const char *Columns =
        "SELECT rid, WorkOrderNo, WO_Date, WorkCompletedDate, AuthorizedDate, Customer_Name, "
        "Phone1, CustomerID, SL_Subtotal, SL_Tax, PM_Subtotal, PM_Tax, Tag, Make, Model, VIN, "
        "EmpID FROM records ";

    /// Steps \p st to its end with the joins; gives the sum of the numbers. With \p each, also
    /// builds each row's search text and hands it over with the row's number and row id.
    qint64 rows(sqlite3_stmt *st, std::vector<qint64> &ids,
                const std::function<void(qint64 no, qint64 rid, const QString &text)> &each = {})
    {
        QString searchText;
        // The search text is built only when a visitor is given, so the page cases time the joins
        // alone. One string is reused for every row.
        QString *text = each ? &searchText : nullptr;
        ids.clear();
        qint64 sum = 0;
        while (sqlite3_step(st) == SQLITE_ROW) {
            const qint64 no = sqlite3_column_int64(st, 1);
            ids.push_back(no);
            sum += no;
            // A CustomerID with no account leaves last and number empty. The row still counts and
            // still gets its search text.
            sqlite3_bind_int64(customer, 1, sqlite3_column_int64(st, 7));
            QString last, number;
            if (sqlite3_step(customer) == SQLITE_ROW) {
                last = QString::fromUtf8(
                    reinterpret_cast<const char *>(sqlite3_column_text(customer, 0)));
                number = QString::number(sqlite3_column_int64(customer, 1));
            }
            // The lookup is reset so that it can be bound again for the next header row.
            sqlite3_reset(customer);
            // EmpID is stored as text, so it is read back as text and converted. Text that is not
            // a number becomes 0, which matches no employee.
            sqlite3_bind_int64(
                employee, 1,
                QByteArray(reinterpret_cast<const char *>(sqlite3_column_text(st, 16)))
                    .toLongLong());
            QString emp;
            if (sqlite3_step(employee) == SQLITE_ROW)
                emp = QString::number(sqlite3_column_int64(employee, 0));
            sqlite3_reset(employee);
            if (text) {
                // The row's search text, as the list builds it.
                QString &t = *text;
                t.clear();
                auto num = [&](int c) { t += QString::number(sqlite3_column_int64(st, c)); };
                // Money columns hold whole hundredths and are turned into text through Decimal
                // with two places.
                auto dec = [&](int c) { t += Decimal(sqlite3_column_int64(st, c), 2).toString(); };
                auto txt = [&](int c) {
                    t += QString::fromUtf8(
                        reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
                };
                // Pieces are joined by single spaces in the view's field order. An empty join
                // value still gets its separator, so two spaces end up side by side.
                num(1);
                t += u' ';
                num(2);
                t += u' ';
                num(3);
                t += u' ';
                num(4);
                t += u' ';
                txt(5);
                t += u' ';
                txt(6);
                t += u' ';
                num(7);
                t += u' ';
                t += last;
                t += u' ';
                dec(8);
                t += u' ';
                dec(9);
                t += u' ';
                dec(10);
                t += u' ';
                dec(11);
                t += u' ';
                txt(12);
                t += u' ';
                txt(13);
                t += u' ';
                txt(14);
                t += u' ';
                txt(15);
                t += u' ';
                t += number;
                t += u' ';
                t += emp;
                // The text is overwritten on the next row, so a visitor that keeps it must copy
                // it.
                each(no, sqlite3_column_int64(st, 0), t);
            }
        }
        // Resetting keeps the bindings, so the same statement can run again with new ones.
        sqlite3_reset(st);
        return sum;
    }

    Plain headers;
    Plain customers;
    Plain employees;
    // Both statements belong to their stores' Plain connections, which finalize them when they
    // close.
    sqlite3_stmt *customer = nullptr;
    sqlite3_stmt *employee = nullptr;
};

// Runs cases a to d on one view in date order against one PlainList. Each case times PerRound
// reads per round through alternate(), then stops the benchmark if the two sides read different
// rows.
void benchList(const QString &folder, qint64 records)
{
    Database db(folder);
    FailingSink sink;
    Context ctx(db, sink);
    // The header's relations stay open for every read below and are closed at the end.
    check(ctx.relations<WorkOrderHeader>().open(), "open");
    RecordView view(ctx, FileId::WorkOrderHeader);
    setUpView(view);
    view.setOrder(ListOrder::byKey(DateKey));
    PlainList plain(folder, ctx);
    // rid breaks ties among the roughly 274 rows that share a day, so the plain order is total,
    // like a list position's key values plus row id.
    const std::string order = " ORDER BY WO_Date, rid";
    sqlite3_stmt *first = plain.headers.prepare(PlainList::Columns + order + " LIMIT 30");
    // The row-value comparison keeps only rows strictly after the given (day, rid), as the layer's
    // non-inclusive read does.
    sqlite3_stmt *after = plain.headers.prepare(
        std::string(PlainList::Columns) + "WHERE (WO_Date, rid) > (?1, ?2)" + order + " LIMIT 30");
    // Descending order returns the last 30 rows newest first. The ids are compared element by
    // element, so the layer's backward read must return them in this same order.
    sqlite3_stmt *lastPage = plain.headers.prepare(std::string(PlainList::Columns) +
                                                   " ORDER BY WO_Date DESC, rid DESC LIMIT 30");
    // Here the comparison is inclusive: the page starts at the first row of the given day.
    sqlite3_stmt *from = plain.headers.prepare(std::string(PlainList::Columns) +
                                               "WHERE WO_Date >= ?1" + order + " LIMIT 30");
    std::vector<qint64> layerIds, plainIds;

    // 4 rounds of 500 make 2000 reads per case, and that count goes to the verdict.
    constexpr int Rounds = 4, PerRound = 500;
    {
        const Pair t = alternate(
            Rounds, false,
            [&](int) {
                for (int k = 0; k < PerRound; ++k)
                    readPage(view, {}, true, false, layerIds);
            },
            [&](int) {
                for (int k = 0; k < PerRound; ++k)
                    plain.rows(first, plainIds);
            });
        // Only the last read's ids are compared. The first page is the same on every read.
        if (layerIds != plainIds)
            die("first page: different rows");
        bench::verdict(
            {"a. first page by date, joined", t.layer, t.plain, double(Rounds * PerRound), 2});
    }

    // A fixed seed makes every run use the same starts. Case d reuses their days.
    std::mt19937_64 random(7);
    std::uniform_int_distribution<qint64> pick(1, records);
    std::vector<std::pair<qint64, qint64>> starts; // (rid, day)
    for (int i = 0; i < Rounds * PerRound; ++i) {
        const qint64 rid = pick(random);
        // Row id r was written from load index r - 1, so this is that row's own day. Example:
        // 1000000 records and rid 500001 give day FirstDay + 1825.
        starts.emplace_back(rid, dayOf(rid - 1, records));
    }
    {
        // Each start reads a different page, so the sums over every read are compared instead of
        // the last page's ids.
        qint64 layerSum = 0, plainSum = 0;
        const Pair t = alternate(
            Rounds, false,
            [&](int round) {
                for (int k = 0; k < PerRound; ++k) {
                    const auto &s = starts[size_t(round * PerRound + k)];
                    ListPosition at;
                    at.keyValues = {qint64(s.second)};
                    at.rowId = s.first;
                    layerSum += readPage(view, at, true, false, layerIds);
                }
            },
            [&](int round) {
                for (int k = 0; k < PerRound; ++k) {
                    const auto &s = starts[size_t(round * PerRound + k)];
                    sqlite3_bind_int64(after, 1, s.second);
                    sqlite3_bind_int64(after, 2, s.first);
                    plainSum += plain.rows(after, plainIds);
                }
            });
        if (layerSum != plainSum)
            die("Page Down: different rows");
        bench::verdict({"b. Page Down (next page after a row)", t.layer, t.plain,
                        double(Rounds * PerRound), 2});
    }
    {
        const Pair t = alternate(
            Rounds, false,
            [&](int) {
                for (int k = 0; k < PerRound; ++k)
                    readPage(view, {}, false, false, layerIds);
            },
            [&](int) {
                for (int k = 0; k < PerRound; ++k)
                    plain.rows(lastPage, plainIds);
            });
        if (layerIds != plainIds)
            die("Ctrl+End: different rows");
        bench::verdict(
            {"c. Ctrl+End (last page backward)", t.layer, t.plain, double(Rounds * PerRound), 2});
    }
    {
        qint64 layerSum = 0, plainSum = 0;
        const Pair t = alternate(
            Rounds, false,
            [&](int round) {
                for (int k = 0; k < PerRound; ++k) {
                    const auto &s = starts[size_t(round * PerRound + k)];
                    // The day is located from its digits, as if typed into the list. The inclusive
                    // read then starts at the row that was found.
                    const ListPosition at = view.locate(QString::number(s.second));
                    layerSum += readPage(view, at, true, true, layerIds);
                }
            },
            [&](int round) {
                for (int k = 0; k < PerRound; ++k) {
                    sqlite3_bind_int64(from, 1, starts[size_t(round * PerRound + k)].second);
                    plainSum += plain.rows(from, plainIds);
                }
            });
        if (layerSum != plainSum)
            die("locate: different rows");
        bench::verdict(
            {"d. locate a date + its page", t.layer, t.plain, double(Rounds * PerRound), 2});
    }
    ctx.relations<WorkOrderHeader>().close();
}

void benchRelevance(const QString &folder)
{
    Database db(folder);
    FailingSink sink;
    Context ctx(db, sink);
    check(ctx.relations<WorkOrderHeader>().open(), "open");
    RecordView view(ctx, FileId::WorkOrderHeader);
    setUpView(view);
    BrowseList list(view, sink);
    list.resize(900, 500);
    list.show();
    // The returned index is what timeListRelevance applies later.
    const int relevance = list.addSortOrder({ListOrder::storage(), {}, nullptr, true});
    const QString query = QStringLiteral("ford smith");
    // Ford matches about half the rows through Make, and Smith is one of the fixture surnames.
    list.setRelevanceQuery(query);

    PlainList plain(folder, ctx);
    const bench::RelevanceRun layer = bench::timeListRelevance(list, relevance);
    // Slices of 2000 rows in row id order. timePlainRelevance passes in the last row id it saw and
    // stops once a slice adds nothing, so a million rows take 500 full slices and one empty one.
    sqlite3_stmt *slice = plain.headers.prepare(std::string(PlainList::Columns) +
                                                "WHERE rid > ?1 ORDER BY rid LIMIT 2000");
    std::vector<qint64> ids;
    const bench::RelevanceRun plainRun =
        bench::timePlainRelevance(query, [&](qint64 after, const auto &each) {
            sqlite3_bind_int64(slice, 1, after);
            plain.rows(slice, ids, each);
        });
    // Only the best row is compared. The plain scan orders rows by row id and stable sorts them,
    // so rows with equal scores keep row id order.
    if (layer.firstRow != plainRun.firstRow)
        die("relevance: the list and the plain scan put different rows first");
    bench::verdict(
        {"e. relevance order over every work order", layer.seconds, plainRun.seconds, 1, 2});
    std::printf("     longest wait of the list's window while scoring: %.1f ms\n",
                layer.longestWait * 1e3);
    ctx.relations<WorkOrderHeader>().close();
}

// The raw query is bound to \p bigOrder once. A reset keeps that binding, so every round runs the
// same statement again.
void benchLines(const QString &folder, qint32 bigOrder)
{
    Database db(folder);
    FailingSink sink;
    Context ctx(db, sink);
    check(ctx.relations<WorkOrderItem>().open(), "open");
    Plain plain(folder + u'/' + ctx.file(FileId::WorkOrderItem).storageFileName());
    sqlite3_stmt *raw = plain.prepare(
        "SELECT rid, WOLINEID, TYPE, DESCRIPTION, QTY, PRICE, TOTAL, TAX1, TAX2 FROM records "
        "WHERE WORKORDERNO = ?1 ORDER BY WORKORDERNO, rid");
    sqlite3_bind_int64(raw, 1, bigOrder);
    constexpr int Rounds = 4, PerRound = 200;
    Decimal layerSum, plainSum;
    const Pair t = alternate(
        Rounds, false,
        [&](int) {
            for (int k = 0; k < PerRound; ++k) {
                // What the form does when it opens: the line list's view with its range, its first
                // page, then every line for the six subtotals.
                RecordView lines(ctx, FileId::WorkOrderItem);
                for (const char *f : {"DESCRIPTION", "QTY", "PRICE"})
                    lines.addField(FileId::WorkOrderItem, QString::fromLatin1(f));
                const LineSumFields fields = LineSumFields::addTo(lines);
                // The range limits the view to bigOrder's lines under LineKey.
                lines.setRange(LineKey, QList<ListValue>{qint64(bigOrder)});
                lines.setOrder(ListOrder::byKey(LineKey));
                ListPage page;
                if (!lines.read({}, true, false, Page, page))
                    die("lines");
                SubtotalAccumulator sums;
                // The scan visits every line in the range. Returning true keeps it going.
                lines.scan([&](const ListRow &row) {
                    sums.add(fields.lineOf(row.values));
                    return true;
                });
                // Only the parts subtotal is compared with the plain side.
                layerSum = sums.result()->pmSubtotal;
            }
        },
        [&](int) {
            for (int k = 0; k < PerRound; ++k) {
                qint64 pm = 0;
                while (sqlite3_step(raw) == SQLITE_ROW) {
                    const auto *type = reinterpret_cast<const char *>(sqlite3_column_text(raw, 2));
                    // Parts lines are the only ones whose TYPE begins with P. Their TOTAL values,
                    // in hundredths, are summed.
                    if (type[0] == 'P')
                        pm += sqlite3_column_int64(raw, 6);
                }
                sqlite3_reset(raw);
                plainSum = Decimal(pm, 2);
            }
        });
    if (layerSum != plainSum)
        die("lines: different sums");
    bench::verdict({"f. open a 200-line work order + subtotals", t.layer, t.plain,
                    double(Rounds * PerRound), 2});
    ctx.relations<WorkOrderItem>().close();
}

} // namespace

int main(int argc, char **argv)
{
    // The platform must be offscreen before QApplication exists, so that the list's window can be
    // shown without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qint64 records = 1000000;
    bool keep = false;
    bench::Options("bench_workorders")
        .number("--records", records, "work orders (default 1000000)")
        .flag("--keep", keep, "keep the fixture folder and print where it is")
        .parse(argc, argv);
    QTemporaryDir dir;
    // With --keep the folder outlives the program, and its path is printed below.
    dir.setAutoRemove(!keep);
    const QString folder = dir.path();
    // An order in the middle of the file, and at least 1 for tiny files. Example: 1000000 records
    // gives order 500000.
    const qint32 bigOrder = qint32(std::max<qint64>(1, records / 2));
    std::printf("Work order list and form on %lld work orders (%s)\n", records, qPrintable(folder));
    // The fixture's build time is printed on its own and is not part of any case.
    const auto t = bench::Clock::now();
    buildFixture(folder, records, bigOrder);
    std::printf("  fixture built in %.1f s\n", bench::secondsSince(t));
    benchList(folder, records);
    benchRelevance(folder);
    benchLines(folder, bigOrder);
    return 0;
}
