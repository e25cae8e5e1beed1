// Measures the purchase order list on a large purchase order file against plain SQLite doing
// the same reads (whole records, as the list's view reads them), and prints the times, their ratio
// and PASS or FAIL against each target:
//   a. the list's first page by order number                                  (within 2x)
//   b. Page Down: the next page after a row                                   (within 2x)
//   c. Ctrl+End: the last page, read backward                                 (within 2x)
//   d. an order number typed into the locator, and the page from there        (within 2x)
//   e. a vendor typed into the locator of the vendor tab, and the page        (within 2x)
//   f. the relevance order over every purchase order: each row's search text scored and the
//      rows sorted, through the list component as the window runs it, against a plain scan of
//      the same columns scored and sorted alike; the longest time the list's window waits
//      between two events while it runs is printed too                       (within 2x)
//
// Build and run:
//     ninja -C build bench_purchasing && build/bench/bench_purchasing
// Options:
//     --records N   purchase orders (default 1000000)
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
#include "purchasefiles.h"
#include "purchasekeys.h"
#include "recordview.h"
#include "relationmanager.h"

#include "benchrelevance.h"
#include "benchsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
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

constexpr int Page = 30;
constexpr qint32 FirstDay = 2459000;
constexpr qint64 Vendors = 400;

std::string vendorOf(qint64 i)
{
    return std::to_string(1 + qint64(bench::mix(quint64(i)) % Vendors));
}

void buildFixture(const QString &folder, qint64 records)
{
    bench::createStores(folder,
                        {FileId::PurHead, FileId::PurItems, FileId::Vendor, FileId::Company});
    Database db(folder);
    FailingSink sink;
    Context ctx(db, sink);
    bench::bulkLoad(folder + u'/' + ctx.file(FileId::PurHead).storageFileName(), [&](Plain &p) {
        Loader l(p);
        for (qint64 i = 0; i < records; ++i) {
            const qint32 day = FirstDay + qint32(i * 3650 / std::max<qint64>(records, 1));
            l.row({{"VendorId", vendorOf(i)},
                   {"Date", std::to_string(day)},
                   {"ShipToName", "Main Street Garage"},
                   {"ShipVia", "UPS Ground"},
                   {"Terms", "Net 30"}},
                  {{"OrderNO", i + 1}, {"CompanyID", 1}, {"Subtotal", i % 100000}});
        }
    });
}

// The list's view: its three row fields, as the window states them.
void setUpView(RecordView &view)
{
    for (const char *f : {"OrderNO", "VendorId", "Date"})
        view.addField(FileId::PurHead, QString::fromLatin1(f));
}

qint64 readPage(RecordView &view, const ListPosition &at, bool forward, bool inclusive,
                std::vector<qint64> &ids)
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
    return sum;
}

/// Steps \p st to its end, taking every column of each row as a list row holds it (the texts
/// as text); gives the sum of the order numbers, and with \p each the row's number and search
/// text as the list builds it.
qint64 plainRows(sqlite3_stmt *st, std::vector<qint64> &ids,
                 const std::function<void(qint64 no, qint64 rid, const QString &)> &each = {})
{
    ids.clear();
    qint64 sum = 0;
    QString vendor, date, text;
    while (sqlite3_step(st) == SQLITE_ROW) {
        const qint64 no = sqlite3_column_int64(st, 1);
        vendor = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 2)));
        date = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, 3)));
        ids.push_back(no);
        sum += no;
        if (each) {
            text = QString::number(no) + u' ' + vendor + u' ' + date;
            each(no, sqlite3_column_int64(st, 0), text);
        }
    }
    sqlite3_reset(st);
    return sum;
}

// Every column of the record, as the list's view reads each row whole into the file's record
// (a form opened on the highlighted row takes it from there); the three shown come first.
constexpr const char *Columns =
    "SELECT rid, OrderNO, VendorId, Date, HEADERTOTAL, CompanyID, ShipToName, ShipToCompanyName, "
    "ShipToStreet, ShipToCSZ, ShipToPhone, Requistioner, ShipVia, FOB_Point, Terms, Subtotal, "
    "SalesTax, Ship_Handle, Other, SalesTaxPct, CoreCharges, _ver FROM records ";

void benchList(const QString &folder, qint64 records)
{
    Database db(folder);
    FailingSink sink;
    Context ctx(db, sink);
    check(ctx.relations<PurHead>().open(), "open");
    RecordView view(ctx, FileId::PurHead);
    setUpView(view);
    view.setOrder(ListOrder::byKey(PurchaseKeys::OrderNumber));
    Plain plain(folder + u'/' + ctx.file(FileId::PurHead).storageFileName());
    const std::string cols = Columns;
    sqlite3_stmt *first = plain.prepare(cols + "ORDER BY OrderNO LIMIT 30");
    sqlite3_stmt *after = plain.prepare(cols + "WHERE OrderNO > ?1 ORDER BY OrderNO LIMIT 30");
    sqlite3_stmt *lastPage = plain.prepare(cols + "ORDER BY OrderNO DESC LIMIT 30");
    sqlite3_stmt *from = plain.prepare(cols + "WHERE OrderNO >= ?1 ORDER BY OrderNO LIMIT 30");
    sqlite3_stmt *byVendor =
        plain.prepare(cols + "WHERE VendorId >= ?1 ORDER BY VendorId, rid LIMIT 30");
    std::vector<qint64> layerIds, plainIds;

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
                    plainRows(first, plainIds);
            });
        if (layerIds != plainIds)
            die("first page: different rows");
        bench::verdict(
            {"a. first page by order number", t.layer, t.plain, double(Rounds * PerRound), 2});
    }

    std::mt19937_64 random(7);
    std::uniform_int_distribution<qint64> pick(1, records);
    std::vector<qint64> starts;
    for (int i = 0; i < Rounds * PerRound; ++i)
        starts.push_back(pick(random));
    {
        qint64 layerSum = 0, plainSum = 0;
        const Pair t = alternate(
            Rounds, false,
            [&](int round) {
                for (int k = 0; k < PerRound; ++k) {
                    const qint64 no = starts[size_t(round * PerRound + k)];
                    ListPosition at;
                    at.keyValues = {no};
                    at.rowId = no;
                    layerSum += readPage(view, at, true, false, layerIds);
                }
            },
            [&](int round) {
                for (int k = 0; k < PerRound; ++k) {
                    sqlite3_bind_int64(after, 1, starts[size_t(round * PerRound + k)]);
                    plainSum += plainRows(after, plainIds);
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
                    plainRows(lastPage, plainIds);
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
                    const ListPosition at =
                        view.locate(QString::number(starts[size_t(round * PerRound + k)]));
                    layerSum += readPage(view, at, true, true, layerIds);
                }
            },
            [&](int round) {
                for (int k = 0; k < PerRound; ++k) {
                    sqlite3_bind_int64(from, 1, starts[size_t(round * PerRound + k)]);
                    plainSum += plainRows(from, plainIds);
                }
            });
        if (layerSum != plainSum)
            die("locate an order: different rows");
        bench::verdict({"d. locate an order number + its page", t.layer, t.plain,
                        double(Rounds * PerRound), 2});
    }
    view.setOrder(ListOrder::byKey(PurchaseKeys::OrderVendor));
    {
        qint64 layerSum = 0, plainSum = 0;
        const auto vendor = [&](int round, int k) {
            return vendorOf(starts[size_t(round * PerRound + k)]);
        };
        const Pair t = alternate(
            Rounds, false,
            [&](int round) {
                for (int k = 0; k < PerRound; ++k) {
                    const ListPosition at = view.locate(QString::fromStdString(vendor(round, k)));
                    layerSum += readPage(view, at, true, true, layerIds);
                }
            },
            [&](int round) {
                for (int k = 0; k < PerRound; ++k) {
                    const std::string v = vendor(round, k);
                    sqlite3_bind_text(byVendor, 1, v.data(), int(v.size()), SQLITE_TRANSIENT);
                    plainSum += plainRows(byVendor, plainIds);
                }
            });
        if (layerSum != plainSum)
            die("locate a vendor: different rows");
        bench::verdict(
            {"e. locate a vendor + its page", t.layer, t.plain, double(Rounds * PerRound), 2});
    }
    ctx.relations<PurHead>().close();
}

void benchRelevance(const QString &folder)
{
    Database db(folder);
    FailingSink sink;
    Context ctx(db, sink);
    check(ctx.relations<PurHead>().open(), "open");
    RecordView view(ctx, FileId::PurHead);
    setUpView(view);
    BrowseList list(view, sink);
    list.resize(900, 500);
    list.show();
    const int relevance = list.addSortOrder({ListOrder::storage(), {}, nullptr, true});
    const QString query = QStringLiteral("377 24605");
    list.setRelevanceQuery(query);
    const bench::RelevanceRun layer = bench::timeListRelevance(list, relevance);
    Plain plain(folder + u'/' + ctx.file(FileId::PurHead).storageFileName());
    sqlite3_stmt *slice =
        plain.prepare(std::string(Columns) + "WHERE rid > ?1 ORDER BY rid LIMIT 2000");
    std::vector<qint64> ids;
    const bench::RelevanceRun plainRun =
        bench::timePlainRelevance(query, [&](qint64 after, const auto &each) {
            sqlite3_bind_int64(slice, 1, after);
            plainRows(slice, ids, each);
        });
    if (layer.firstRow != plainRun.firstRow)
        die("relevance: the list and the plain scan put different rows first");
    bench::verdict(
        {"f. relevance order over every purchase order", layer.seconds, plainRun.seconds, 1, 2});
    std::printf("     longest wait of the list's window while scoring: %.1f ms\n",
                layer.longestWait * 1e3);
    ctx.relations<PurHead>().close();
}

} // namespace

int main(int argc, char **argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qint64 records = 1000000;
    bool keep = false;
    bench::Options("bench_purchasing")
        .number("--records", records, "purchase orders (default 1000000)")
        .flag("--keep", keep, "keep the fixture folder and print where it is")
        .parse(argc, argv);
    QTemporaryDir dir;
    dir.setAutoRemove(!keep);
    const QString folder = dir.path();
    std::printf("Purchase order list on %lld purchase orders (%s)\n", records, qPrintable(folder));
    const auto t = bench::Clock::now();
    buildFixture(folder, records);
    std::printf("  fixture built in %.1f s\n", bench::secondsSince(t));
    benchList(folder, records);
    benchRelevance(folder);
    return 0;
}
