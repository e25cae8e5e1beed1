// Measures the invoice list and form on a large invoice file against plain SQLite doing the
// same reads, and prints the times, their ratio and PASS or FAIL against each target:
//   a. the list's first page by invoice number, each row joined to its account  (within 2x)
//   b. Page Down: the next page after a row                                     (within 2x)
//   c. Ctrl+End: the last page, read backward                                   (within 2x)
//   d. a typed date located in the date order, and the page from there         (within 2x)
//   e. the relevance order over every invoice, through the list component as the window
//      runs it, against a plain scan of the same columns scored and sorted alike (within 2x)
//   f. opening an invoice of 200 lines and 20 payments: the first page of both lists and the
//      sums over every line and payment, against reading them raw               (within 2x)
//
// Build and run:
//     ninja -C build bench_invoices && build/bench/bench_invoices
// Options:
//     --records N   invoices (default 1000000)
//     --keep        keep the fixture folder and print where it is
//
// Exits 0 whatever the ratios are; 1 when the layer and plain SQLite read different rows or
// anything else fails.

#include "browselist.h"
#include "context.h"
#include "database.h"
#include "filemanager.h"
#include "fuzzyquery.h"
#include "invoiceamounts.h"
#include "invoicefiles.h"
#include "listmodel.h"
#include "masterfiles.h"
#include "recordview.h"
#include "registry.h"
#include "relationmanager.h"

#include "benchrelevance.h"
#include "benchsupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QTimer>

#include <sqlite3.h>

#include <algorithm>
#include <cstdio>
#include <functional>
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

constexpr int NumberKey = 0;     // INV:NOKEY
constexpr int DateKey = 6;       // Inv:KeyDate
constexpr int LineKey = 1;       // Itm:InvRowKey
constexpr int PaymentKey = 1;    // PAY:FK_InvoiceNbr
constexpr int CustomerNoKey = 0; // CST:NOKEY
// Accounts 1..20000 are loaded, but invoices draw CstNo from 1..20500, so the 500 highest numbers
// have no account and the join finds nothing for those rows.
constexpr qint64 Customers = 20000;
constexpr int LinesOfOne = 200;
constexpr int PaymentsOfOne = 20;
// Rows per page on the layer side; every plain query repeats this as LIMIT 30, so both must change
// together or the row comparisons fail.
constexpr int Page = 30;
constexpr qint32 FirstDay = 2459000;

// Maps invoice index i to a day by spreading all invoices evenly over 3650 days in write order, so
// dates never decrease as i grows. For example, with 1,000,000 records, i = 500000 gives 500000 *
// 3650 / 1000000 = 1825, so the day is FirstDay + 1825. The max guards the division when records
// is 0.
qint32 dayOf(qint64 i, qint64 records)
{
    // About 300 invoices a day, in the order they were written.
    return FirstDay + qint32(i * 3650 / std::max<qint64>(records, 1));
}

// Fills four stores in one pass each: customers, then invoices, then lines, then payments.
// bigInvoice is skipped among the filler lines and payments and written last, so its ranges hold
// exactly LinesOfOne lines and PaymentsOfOne payments.
void buildFixture(const QString &folder, qint64 records, qint32 bigInvoice)
{
    bench::createStores(folder,
                        {FileId::Invoice, FileId::InvItem, FileId::Payments, FileId::Customer});
    Database db(folder);
    FailingSink sink;
    Context ctx(db, sink);
    // The plain readers later open the same files through this same storage file name, so both
    // sides read identical data.
    const auto path = [&](FileId id) { return folder + u'/' + ctx.file(id).storageFileName(); };
    bench::bulkLoad(path(FileId::Customer), [&](Plain &p) {
        Loader l(p);
        for (qint64 i = 1; i <= Customers; ++i)
            l.row({{"LName", bench::lastNameOf(i)}, {"FName", bench::firstNameOf(i)}}, {{"No", i}});
    });
    bench::bulkLoad(path(FileId::Invoice), [&](Plain &p) {
        Loader l(p);
        for (qint64 i = 0; i < records; ++i) {
            // Every pseudo-random field of an invoice comes from this one value, derived from the
            // index alone.
            const qint64 h = qint64(bench::mix(quint64(i)) >> 8);
            const qint64 total = h % 100000;
            // paid falls in 0..total, so Balance = total - paid is never negative. For example,
            // total 5000 with (h >> 20) = 12345 gives 12345 % 5001 = 2343 paid and a balance of
            // 2657.
            const qint64 paid = (h >> 20) % (total + 1);
            l.row({{"Name", bench::firstNameOf(i) + ' ' + bench::lastNameOf(i)},
                   {"Address", std::to_string(1 + h % 9999) + " Main Street"},
                   {"Make", (h & 1) ? "Ford" : "Toyota"},
                   {"MODEL", (h & 2) ? "Focus" : "Corolla"},
                   {"Pmt1Type", (h & 12) == 12 ? "CASH" : ""}},
                  {{"No", i + 1},
                   {"CstNo", 1 + h % (Customers + 500)}, // some accounts are gone
                   {"Date", dayOf(i, records)},
                   {"Total", total / 100},
                   {"PaymentsRcvd", paid},
                   {"Balance", total - paid},
                   {"CompanyNbr", 1}});
        }
    });
    bench::bulkLoad(path(FileId::InvItem), [&](Plain &p) {
        Loader l(p);
        // One counter runs across filler and measured lines, so ROW values are unique and rise in
        // write order.
        qint64 row = 1;
        // Lines of other invoices around the one measured, so that its range is a seek.
        for (qint64 i = 0; i < 100000; ++i) {
            // Filler lines cycle through invoice numbers 1..records; when records is under 100000,
            // an invoice gets several lines.
            const qint64 invoice = 1 + i % std::max<qint64>(records, 1);
            if (invoice == bigInvoice)
                continue;
            // InvNo is written as text, which is why the line query and the line view's range are
            // given the number as a string.
            l.row(
                {{"InvNo", std::to_string(invoice)}, {"DESCRIPTION", "Oil filter"}},
                {{"ROW", row++}, {"QUANTITY", 1}, {"PRICE", 999}, {"Extended", 999}, {"TAX1", 70}});
        }
        // Extended is quantity times price and TAX1 is 7 percent of it with integer division. For
        // example, i = 5 gives quantity 2, price 1005, Extended 2010 and TAX1 = 14070 / 100 = 140.
        for (int i = 0; i < LinesOfOne; ++i)
            l.row({{"InvNo", std::to_string(bigInvoice)},
                   {"DESCRIPTION", "Line " + std::to_string(i)}},
                  {{"ROW", row++},
                   {"QUANTITY", 1 + i % 4},
                   {"PRICE", 1000 + i},
                   {"Extended", (1 + i % 4) * (1000 + i)},
                   {"TAX1", (1 + i % 4) * (1000 + i) * 7 / 100},
                   {"TAX2", 0}});
    });
    bench::bulkLoad(path(FileId::Payments), [&](Plain &p) {
        Loader l(p);
        qint64 id = 1;
        for (qint64 i = 0; i < 100000; ++i) {
            // Payments step through invoice numbers by 7, wrapping at records.
            const qint64 invoice = 1 + (i * 7) % std::max<qint64>(records, 1);
            if (invoice == bigInvoice)
                continue;
            l.row({{"METHOD", "Cash"}},
                  {{"PAYMENTID", id++}, {"InvoiceNbr", invoice}, {"AMOUNT", 5000}});
        }
        // The measured invoice gets amounts 1000..1019, alternating Cash and Card.
        for (int i = 0; i < PaymentsOfOne; ++i)
            l.row({{"METHOD", i % 2 ? "Card" : "Cash"}},
                  {{"PAYMENTID", id++}, {"InvoiceNbr", bigInvoice}, {"AMOUNT", 1000 + i}});
    });
}

// The invoice list's view: its row fields and join, as the window states them.
void setUpView(RecordView &view)
{
    // The join looks up each invoice's CstNo in the Customer key CustomerNoKey.
    const FileDecl &inv = Registry::instance().file(FileId::Invoice);
    view.addJoin(FileId::Customer, CustomerNoKey, {inv.fieldIndex(u"CstNo")});
    // No must stay the first field: readPage takes the row number from values[0].
    for (const char *f : {"No", "Date", "Name", "Address", "Make", "MODEL", "Total", "PaymentsRcvd",
                          "Balance", "Pmt1Type", "Pmt2Type", "Pmt3Type"})
        view.addField(FileId::Invoice, QString::fromLatin1(f));
    // The joined account number comes last, matching the last item of the plain side's search
    // text.
    view.addField(FileId::Customer, u"No");
}

// Reads one page from position at, in the given direction, and dies if the read fails. It refills
// ids with each row's invoice number and returns their sum, so callers can compare many reads by a
// single total.
qint64 readPage(RecordView &view, const ListPosition &at, bool forward, bool inclusive,
                std::vector<qint64> &ids)
{
    ListPage page;
    if (!view.read(at, forward, inclusive, Page, page))
        die("read");
    ids.clear();
    qint64 sum = 0;
    for (const ListRow &r : page.rows) {
        // std::get throws if the first value is not an integer.
        ids.push_back(std::get<qint64>(r.values[0]));
        sum += ids.back();
    }
    return sum;
}

// The plain side: the invoice columns by an indexed query, each row's account looked up by
// its index in its own store, as the view's join does.
struct PlainList
{
    // Each store gets its own connection; the customer lookup is prepared once and reused for
    // every row.
    PlainList(const QString &folder, Context &ctx)
        : invoices(folder + u'/' + ctx.file(FileId::Invoice).storageFileName())
        , customers(folder + u'/' + ctx.file(FileId::Customer).storageFileName())
    {
        customer = customers.prepare("SELECT No FROM records WHERE No = ?");
    }

    // rows() reads these by index: 0 rid, 1 No, 2 Date, 13 CstNo. The string ends in a space so
    // that WHERE or ORDER BY can be appended directly.
    static constexpr const char *Columns =
        "SELECT rid, No, Date, Name, Address, Make, MODEL, Total, PaymentsRcvd, Balance, "
        "Pmt1Type, Pmt2Type, Pmt3Type, CstNo FROM records ";

    /// Steps \p st to its end with the join; gives the sum of the numbers. With \p each, also
    /// builds each row's search text and hands it over with the row's number and row id.
    qint64 rows(sqlite3_stmt *st, std::vector<qint64> &ids,
                const std::function<void(qint64 no, qint64 rid, const QString &text)> &each = {})
    {
        QString t;
        ids.clear();
        qint64 sum = 0;
        // The account lookup runs for every row even when each is empty, so the plain timing
        // carries the same join cost as the view.
        while (sqlite3_step(st) == SQLITE_ROW) {
            const qint64 no = sqlite3_column_int64(st, 1);
            ids.push_back(no);
            sum += no;
            sqlite3_bind_int64(customer, 1, sqlite3_column_int64(st, 13));
            QString number;
            // A missing account leaves number empty, so that row's text ends in a bare space.
            if (sqlite3_step(customer) == SQLITE_ROW)
                number = QString::number(sqlite3_column_int64(customer, 0));
            sqlite3_reset(customer);
            if (!each)
                continue;
            t.clear();
            auto num = [&](int c) { t += QString::number(sqlite3_column_int64(st, c)); };
            auto real = [&](int c) { t += QString::number(sqlite3_column_double(st, c)); };
            auto dec = [&](int c) { t += Decimal(sqlite3_column_int64(st, c), 2).toString(); };
            auto txt = [&](int c) {
                // For a NULL column, sqlite3_column_text gives a null pointer, which fromUtf8
                // turns into an empty string.
                t += QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
            };
            num(1);
            t += u' ';
            num(2);
            t += u' ';
            txt(3);
            t += u' ';
            txt(4);
            t += u' ';
            txt(5);
            t += u' ';
            txt(6);
            t += u' ';
            real(7);
            t += u' ';
            dec(8);
            t += u' ';
            dec(9);
            t += u' ';
            txt(10);
            t += u' ';
            txt(11);
            t += u' ';
            txt(12);
            t += u' ';
            t += number;
            each(no, sqlite3_column_int64(st, 0), t);
        }
        // Resetting lets the next call step the same statement from the start; sqlite3_reset keeps
        // the bound parameters, so callers rebind only the values that change.
        sqlite3_reset(st);
        return sum;
    }

    Plain invoices;
    Plain customers;
    sqlite3_stmt *customer = nullptr;
};

// Runs tests a to d on one view. It uses number order for the first three, then switches the view
// to date order for d.
void benchList(const QString &folder, qint64 records)
{
    Database db(folder);
    FailingSink sink;
    Context ctx(db, sink);
    check(ctx.relations<Invoice>().open(), "open");
    RecordView view(ctx, FileId::Invoice);
    setUpView(view);
    view.setOrder(ListOrder::byKey(NumberKey));
    PlainList plain(folder, ctx);
    // rid breaks ties after the key, matching a layer position made of key values plus a row id.
    const std::string order = " ORDER BY No, rid";
    sqlite3_stmt *first = plain.invoices.prepare(PlainList::Columns + order + " LIMIT 30");
    sqlite3_stmt *after = plain.invoices.prepare(
        std::string(PlainList::Columns) + "WHERE (No, rid) > (?1, ?2)" + order + " LIMIT 30");
    sqlite3_stmt *lastPage = plain.invoices.prepare(std::string(PlainList::Columns) +
                                                    " ORDER BY No DESC, rid DESC LIMIT 30");
    sqlite3_stmt *from = plain.invoices.prepare(std::string(PlainList::Columns) +
                                                "WHERE Date >= ?1 ORDER BY Date, rid LIMIT 30");
    std::vector<qint64> layerIds, plainIds;

    // Each test makes 2000 reads per side; that count and the ratio target 2 go to verdict.
    constexpr int Rounds = 4, PerRound = 500;
    {
        // Each lambda receives the round number; tests b and d use it to pick their own slice of
        // starts.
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
        // Each call clears ids, so this compares only the last page read by each side.
        if (layerIds != plainIds)
            die("first page: different rows");
        bench::verdict(
            {"a. first page by number, joined", t.layer, t.plain, double(Rounds * PerRound), 2});
    }

    // A fixed seed gives the same start numbers on every run, and both sides of b and d use this
    // one list.
    std::mt19937_64 random(7);
    std::uniform_int_distribution<qint64> pick(1, records);
    std::vector<qint64> starts;
    for (int i = 0; i < Rounds * PerRound; ++i)
        starts.push_back(pick(random));
    {
        // ids are overwritten on every read, so tests b and d compare sums over all reads instead.
        qint64 layerSum = 0, plainSum = 0;
        const Pair t = alternate(
            Rounds, false,
            [&](int round) {
                for (int k = 0; k < PerRound; ++k) {
                    // Invoice i is row i: the number and the row id agree.
                    const qint64 s = starts[size_t(round * PerRound + k)];
                    ListPosition at;
                    at.keyValues = {qint64(s)};
                    at.rowId = s;
                    layerSum += readPage(view, at, true, false, layerIds);
                }
            },
            [&](int round) {
                for (int k = 0; k < PerRound; ++k) {
                    const qint64 s = starts[size_t(round * PerRound + k)];
                    sqlite3_bind_int64(after, 1, s);
                    sqlite3_bind_int64(after, 2, s);
                    plainSum += plain.rows(after, plainIds);
                }
            });
        // A mismatch means some page after some start differed in its set of invoice numbers.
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
    // The view keeps its join and fields; only the order changes, to the date key.
    view.setOrder(ListOrder::byKey(DateKey));
    {
        qint64 layerSum = 0, plainSum = 0;
        const Pair t = alternate(
            Rounds, false,
            [&](int round) {
                for (int k = 0; k < PerRound; ++k) {
                    // starts holds 1-based invoice numbers, while dayOf takes a 0-based index,
                    // hence the minus one. The day is always one some invoice has.
                    const qint32 day = dayOf(starts[size_t(round * PerRound + k)] - 1, records);
                    // locate takes typed text, so the day goes in as a decimal string. The
                    // inclusive read keeps the located row on the page, matching Date >= ?1.
                    const ListPosition at = view.locate(QString::number(day));
                    layerSum += readPage(view, at, true, true, layerIds);
                }
            },
            [&](int round) {
                for (int k = 0; k < PerRound; ++k) {
                    sqlite3_bind_int64(from, 1,
                                       dayOf(starts[size_t(round * PerRound + k)] - 1, records));
                    plainSum += plain.rows(from, plainIds);
                }
            });
        if (layerSum != plainSum)
            die("locate: different rows");
        bench::verdict(
            {"d. locate a date + its page", t.layer, t.plain, double(Rounds * PerRound), 2});
    }
    // Closes the relation opened at the top of this function.
    ctx.relations<Invoice>().close();
}

// Test e. The list component is shown offscreen and given a relevance order, so scoring runs as it
// would in the window. The plain side then scans every invoice in rid slices and scores the same
// text.
void benchRelevance(const QString &folder)
{
    Database db(folder);
    FailingSink sink;
    Context ctx(db, sink);
    check(ctx.relations<Invoice>().open(), "open");
    RecordView view(ctx, FileId::Invoice);
    setUpView(view);
    BrowseList list(view, sink);
    list.resize(900, 500);
    list.show();
    const int relevance = list.addSortOrder({ListOrder::storage(), {}, nullptr, true});
    const QString query = QStringLiteral("ford smith");
    list.setRelevanceQuery(query);

    PlainList plain(folder, ctx);
    // The layer is timed on its own, before the plain slice statement is prepared.
    const bench::RelevanceRun layer = bench::timeListRelevance(list, relevance);
    sqlite3_stmt *slice = plain.invoices.prepare(std::string(PlainList::Columns) +
                                                 "WHERE rid > ?1 ORDER BY rid LIMIT 2000");
    std::vector<qint64> ids;
    const bench::RelevanceRun plainRun =
        bench::timePlainRelevance(query, [&](qint64 after, const auto &each) {
            sqlite3_bind_int64(slice, 1, after);
            // Passing each makes rows() build the search text for every row and hand it to the
            // scorer with the row's number and rid.
            plain.rows(slice, ids, each);
        });
    // Only the top row is compared, not the whole order.
    if (layer.firstRow != plainRun.firstRow)
        die("relevance: the list and the plain scan put different rows first");
    bench::verdict(
        {"e. relevance order over every invoice", layer.seconds, plainRun.seconds, 1, 2});
    // The longest wait is printed for information and is not judged against any target.
    std::printf("     longest wait of the list's window while scoring: %.1f ms\n",
                layer.longestWait * 1e3);
    ctx.relations<Invoice>().close();
}

// Test f. For each open, it builds the form's two range-limited views, reads their first pages,
// then scans every line and payment into the invoice sum functions. The plain side just steps both
// raw queries and adds the stored integers.
void benchOpenInvoice(const QString &folder, qint32 bigInvoice)
{
    Database db(folder);
    FailingSink sink;
    Context ctx(db, sink);
    check(ctx.relations<InvItem>().open(), "open lines");
    check(ctx.relations<Payments>().open(), "open payments");
    Plain rawLines(folder + u'/' + ctx.file(FileId::InvItem).storageFileName());
    Plain rawPayments(folder + u'/' + ctx.file(FileId::Payments).storageFileName());
    sqlite3_stmt *lines = rawLines.prepare(
        "SELECT rid, ROW, PRDNO, DESCRIPTION, QUANTITY, PRICE, Extended, TAX1, TAX2 FROM records "
        "WHERE InvNo = ?1 ORDER BY InvNo, ROW");
    // InvNo is stored as text, so the number is bound as its decimal string. SQLITE_TRANSIENT
    // makes SQLite copy it, and the binding outlives every reset in the loop.
    const std::string number = std::to_string(bigInvoice);
    sqlite3_bind_text(lines, 1, number.data(), int(number.size()), SQLITE_TRANSIENT);
    sqlite3_stmt *payments = rawPayments.prepare(
        "SELECT rid, PAYMENTID, METHOD, AMOUNT FROM records WHERE InvoiceNbr = ?1 "
        "ORDER BY InvoiceNbr, rid");
    sqlite3_bind_int64(payments, 1, bigInvoice);
    constexpr int Rounds = 4, PerRound = 100;
    // Each side keeps only the last round's total, and the two totals are compared once after
    // timing.
    Decimal layerSum, plainSum;
    const Pair t = alternate(
        Rounds, false,
        [&](int) {
            // The views are rebuilt on every open, so their setup is part of the measured time.
            for (int k = 0; k < PerRound; ++k) {
                // What the form does when it opens: both lists' views with their ranges, their
                // first pages, then every line and payment for the sums.
                RecordView lineView(ctx, FileId::InvItem);
                for (const char *f : {"PRDNO", "DESCRIPTION", "QUANTITY", "PRICE"})
                    lineView.addField(FileId::InvItem, QString::fromLatin1(f));
                const int extended = lineView.addField(FileId::InvItem, u"Extended");
                const int tax1 = lineView.addField(FileId::InvItem, u"TAX1");
                const int tax2 = lineView.addField(FileId::InvItem, u"TAX2");
                // Limits the lines to those whose LineKey starts with the invoice number as text,
                // the same form the line store holds it in.
                lineView.setRange(LineKey, QList<ListValue>{QString::fromStdString(number)});
                lineView.setOrder(ListOrder::byKey(LineKey));
                RecordView paymentView(ctx, FileId::Payments);
                paymentView.addField(FileId::Payments, u"METHOD");
                const int amount = paymentView.addField(FileId::Payments, u"AMOUNT");
                paymentView.setRange(PaymentKey, QList<ListValue>{qint64(bigInvoice)});
                paymentView.setOrder(ListOrder::byKey(PaymentKey));
                // Both first pages share one ListPage; only whether the reads succeed is checked.
                ListPage page;
                if (!lineView.read({}, true, false, Page, page) ||
                    !paymentView.read({}, true, false, Page, page))
                    die("lists");
                std::vector<InvItem> items;
                // The callback returns true for every row and keeps only the three amounts the
                // sums need.
                lineView.scan([&](const ListRow &row) {
                    InvItem line{};
                    (void)line.Extended.set(std::get<Decimal>(row.values[size_t(extended)]));
                    (void)line.TAX1.set(std::get<Decimal>(row.values[size_t(tax1)]));
                    (void)line.TAX2.set(std::get<Decimal>(row.values[size_t(tax2)]));
                    items.push_back(line);
                    return true;
                });
                std::vector<Payments> paid;
                paymentView.scan([&](const ListRow &row) {
                    Payments p{};
                    (void)p.AMOUNT.set(std::get<Decimal>(row.values[size_t(amount)]));
                    paid.push_back(p);
                    return true;
                });
                // An empty result from either function means a sum did not fit, and the run dies.
                const AmountResult<InvoiceLineSums> sums = sumInvoiceLines(items);
                const AmountResult<Decimal> received = sumPayments(paid);
                if (!sums || !received)
                    die("sums do not fit");
                // The layer total is the lines' subtotal plus all payments. The plain side adds
                // the raw Extended and AMOUNT integers and reads them back as a Decimal with 2
                // places; the two must be equal.
                layerSum = sums->subtotal + received.value();
            }
        },
        [&](int) {
            for (int k = 0; k < PerRound; ++k) {
                qint64 sub = 0, got = 0;
                while (sqlite3_step(lines) == SQLITE_ROW)
                    sub += sqlite3_column_int64(lines, 6);
                sqlite3_reset(lines);
                while (sqlite3_step(payments) == SQLITE_ROW)
                    got += sqlite3_column_int64(payments, 3);
                sqlite3_reset(payments);
                plainSum = Decimal(sub + got, 2);
            }
        });
    if (layerSum != plainSum)
        die("open invoice: different sums");
    bench::verdict({"f. open a 200-line, 20-payment invoice + sums", t.layer, t.plain,
                    double(Rounds * PerRound), 2});
    ctx.relations<Payments>().close();
    ctx.relations<InvItem>().close();
}

} // namespace

int main(int argc, char **argv)
{
    // This must be set before QApplication is built, so the list can be shown without a display.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    qint64 records = 1000000;
    bool keep = false;
    bench::Options("bench_invoices")
        .number("--records", records, "invoices (default 1000000)")
        .flag("--keep", keep, "keep the fixture folder and print where it is")
        .parse(argc, argv);
    QTemporaryDir dir;
    // With --keep, the folder survives the exit.
    dir.setAutoRemove(!keep);
    const QString folder = dir.path();
    // The measured invoice is the middle one, at least 1. With --records 1 it is invoice 1, and
    // the filler loops then skip every row.
    const qint32 bigInvoice = qint32(std::max<qint64>(1, records / 2));
    std::printf("Invoice list and form on %lld invoices (%s)\n", records, qPrintable(folder));
    const auto t = bench::Clock::now();
    buildFixture(folder, records, bigInvoice);
    std::printf("  fixture built in %.1f s\n", bench::secondsSince(t));
    benchList(folder, records);
    benchRelevance(folder);
    benchOpenInvoice(folder, bigInvoice);
    // Returns 0 whatever the verdicts say; mismatches and errors leave earlier through die.
    return 0;
}
