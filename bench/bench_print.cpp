// The work order printout of a 200-line work order and the invoice printout of a 200-line
// invoice written to PDF, each against reading the same lines with plain SQLite and writing a
// PDF of as many text lines with the plain Qt PDF writer.
// Run by hand: QT_QPA_PLATFORM=offscreen build/bench/bench_print [--rounds N | ROUNDS]
// Each side keeps its best of N rounds (default 9), the side that goes first turning round.

#include "benchsupport.h"
#include "invoiceamounts.h"
#include "invoicefiles.h"
#include "printinvoice.h"
#include "printworkitem.h"
#include "recordreportsource.h"
#include "reportpaginator.h"
#include "reportrenderer.h"
#include "workorderamounts.h"
#include "workorderfiles.h"

#include <QDateTime>
#include <QFileInfo>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>
#include <QTemporaryDir>

#include <cstdio>

using namespace Qt::StringLiterals;

namespace {

// The number of lines in each document; both plain reads stop the run unless they find exactly
// this many, so both sides print the same lines.
constexpr int Lines = 200;

// Opens both files, primes a header to learn its number, inserts Lines item rows that carry that
// number, then inserts the header with its subtotals and total taken from copies of those rows,
// and closes both files.
qint32 fillWorkOrder(Context &ctx)
{
    FileManager &headers = ctx.file<WorkOrderHeader>();
    FileManager &items = ctx.file<WorkOrderItem>();
    bench::check(headers.open(), "open headers");
    bench::check(items.open(), "open lines");
    bench::check(headers.prime(), "prime header");
    // Read right after priming and before the loop, so every line can carry the header's number.
    const qint32 number = ctx.buffer<WorkOrderHeader>().WorkOrderNo;
    QList<WorkOrderItem> stored;
    // The two rates passed to computeLineAmounts for every line.
    const Decimal rate1(7, 2);
    const Decimal rate2(1, 2);
    for (int i = 0; i < Lines; ++i) {
        bench::check(items.prime(), "prime line");
        WorkOrderItem &l = ctx.buffer<WorkOrderItem>();
        l.WORKORDERNO = number;
        // Runs of ten lines of one type, so the printout has its groups and footers.
        l.TYPE = (i / 10) % 2 ? ServiceAndLabor.toString() : PartsAndMaterials.toString();
        l.DESCRIPTION = QString::fromStdString(bench::lastNameOf(i) + " part " + std::to_string(i));
        l.QTY = 1 + i % 7;
        if (!l.PRICE.set(Decimal(995 + i * 37, 2)))
            bench::die("price does not fit");
        const AmountResult<LineAmounts> a = computeLineAmounts(l, rate1, rate2);
        if (!a)
            bench::die("amounts do not fit");
        // The amounts are stored in the buffer before insert, so the row written and the copy kept
        // both carry them.
        storeLineAmounts(l, a.value());
        bench::check(items.insert(), "insert line");
        // The copies feed computeSubtotals once all lines are in.
        stored.append(l);
    }
    WorkOrderHeader &h = ctx.buffer<WorkOrderHeader>();
    h.Customer_Name = u"Maria Lopez"_s;
    storeSubtotals(h, computeSubtotals(stored).value());
    if (!h.Total.set(computeTotal(h).value()))
        bench::die("total does not fit");
    bench::check(headers.insert(), "insert header");
    // Both files end closed; the layout loop in main reopens the lines file itself.
    items.close();
    headers.close();
    return number;
}

// The plain PDF: one text line each on the pages of a plain PDF writer at the printouts'
// resolution, a new page every 40 lines.
void writePlainPdf(const QStringList &lines, const QString &path)
{
    QPdfWriter writer(path);
    writer.setResolution(1200);
    writer.setPageSize(QPageSize(QPageSize::Letter));
    QPainter painter(&writer);
    painter.setFont(QFont(u"Arial"_s, 8));
    const int step = writer.resolution() / 5;
    for (int i = 0; i < lines.size(); ++i) {
        if (i > 0 && i % 40 == 0)
            writer.newPage();
        painter.drawText(writer.resolution() / 2, writer.resolution() + (i % 40) * step,
                         lines.at(i));
    }
    // The PDF is finished here, before the writer goes out of scope.
    painter.end();
}

QString columnText(sqlite3_stmt *st, int c)
{
    return QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(st, c)));
}

// Reads a money column stored as a whole number and shows it with two decimal places.
QString columnMoney(sqlite3_stmt *st, int c)
{
    return Decimal(sqlite3_column_int64(st, c), 2).toString(2);
}

// The plain side of the work order: the lines read with one indexed query, then written.
void plainPdf(const QString &folder, qint32 number, const QString &path)
{
    bench::Plain db(folder + u"/WorkOrderItem.tps"_s);
    // One query with the number bound, ordered by it and then rid, so the lines come back in one
    // fixed order.
    sqlite3_stmt *st = db.prepare("SELECT DESCRIPTION, QTY, PRICE, TOTAL, TAX1, TAX2 FROM records "
                                  "WHERE WORKORDERNO = ? ORDER BY WORKORDERNO, rid");
    sqlite3_bind_int64(st, 1, number);
    QStringList lines;
    while (sqlite3_step(st) == SQLITE_ROW) {
        lines << columnText(st, 0) + u"  "_s + QString::number(sqlite3_column_int64(st, 1)) +
                     u"  "_s + columnMoney(st, 2) + u"  "_s + columnMoney(st, 3) + u"  "_s +
                     columnMoney(st, 4) + u"  "_s + columnMoney(st, 5);
    }
    // Resets the prepared statement once the read is done.
    sqlite3_reset(st);
    if (lines.size() != Lines)
        bench::die("plain read found " + std::to_string(lines.size()) + " lines");
    writePlainPdf(lines, path);
}

// Works like fillWorkOrder, but for an invoice and its lines, with the invoice amounts worked out
// from the kept copies.
qint32 fillInvoice(Context &ctx)
{
    FileManager &invoices = ctx.file<Invoice>();
    FileManager &items = ctx.file<InvItem>();
    bench::check(invoices.open(), "open invoices");
    bench::check(items.open(), "open invoice lines");
    bench::check(invoices.prime(), "prime invoice");
    const qint32 number = ctx.buffer<Invoice>().No;
    const TaxRates rates{Decimal(7, 2), Decimal(1, 2)};
    QList<InvItem> stored;
    for (int i = 0; i < Lines; ++i) {
        bench::check(items.prime(), "prime invoice line");
        InvItem &l = ctx.buffer<InvItem>();
        // The invoice number is stored as text in each line, which is why the plain read binds a
        // text key.
        l.InvNo = QString::number(number);
        l.PRDNO = u"P%1"_s.arg(i, 5, 10, QLatin1Char('0'));
        l.DESCRIPTION = QString::fromStdString(bench::lastNameOf(i) + " part " + std::to_string(i));
        // Every tenth line a coupon, so credits print too.
        l.QUANTITY = qint16(i % 10 == 9 ? -1 : 1 + i % 7);
        if (!l.PRICE.set(Decimal(995 + i * 37, 2)))
            bench::die("price does not fit");
        // A true result from applyLineChange stops the run here.
        if (applyLineChange(l, LineChange::QuantityOrPrice, rates))
            bench::die("line amounts do not fit");
        bench::check(items.insert(), "insert invoice line");
        stored.append(l);
    }
    Invoice &inv = ctx.buffer<Invoice>();
    inv.Name = u"Maria Lopez"_s;
    inv.ShopFees = 12.50;
    const AmountResult<InvoiceAmounts> amounts = computeInvoiceAmounts(inv, stored, {});
    if (!amounts)
        bench::die("invoice amounts do not fit");
    storeInvoiceAmounts(inv, amounts.value());
    bench::check(invoices.insert(), "insert invoice");
    items.close();
    invoices.close();
    return number;
}

// The plain side of the invoice: its lines read with one indexed query, then written.
void plainInvoicePdf(const QString &folder, qint32 number, const QString &path)
{
    bench::Plain db(folder + u"/INVITEM.tps"_s);
    sqlite3_stmt *st = db.prepare("SELECT PRDNO, DESCRIPTION, QUANTITY, PRICE, TAX1, TAX2, "
                                  "Extended FROM records WHERE InvNo = ? ORDER BY InvNo, ROW");
    // Bound as text to match the stored InvNo; SQLITE_TRANSIENT makes SQLite copy the bytes at
    // bind time.
    const QByteArray key = QByteArray::number(number);
    sqlite3_bind_text(st, 1, key.constData(), int(key.size()), SQLITE_TRANSIENT);
    QStringList lines;
    while (sqlite3_step(st) == SQLITE_ROW) {
        lines << columnText(st, 0) + u"  "_s + columnText(st, 1) + u"  "_s +
                     QString::number(sqlite3_column_int64(st, 2)) + u"  "_s + columnMoney(st, 3) +
                     u"  "_s + columnMoney(st, 4) + u"  "_s + columnMoney(st, 5) + u"  "_s +
                     columnMoney(st, 6);
    }
    sqlite3_reset(st);
    if (lines.size() != Lines)
        bench::die("plain read found " + std::to_string(lines.size()) + " invoice lines");
    writePlainPdf(lines, path);
}

} // namespace

int main(int argc, char *argv[])
{
    // Falls back to the offscreen platform only when none is set; the application object is needed
    // before painting to a PDF.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    int rounds = 9;
    bench::Options("bench_print")
        .number("--rounds", rounds, "rounds of each side (default 9); the best counts")
        .argument("ROUNDS", rounds, "the same as --rounds")
        .parse(argc, argv);
    // At least one round, so every best value comes from a real timing and not the starting value.
    rounds = std::max(1, rounds);

    // The database and both PDFs live in this temporary folder.
    QTemporaryDir dir;
    Database db(dir.path());
    bench::FailingSink sink;
    Context ctx(db, sink);
    const qint32 number = fillWorkOrder(ctx);
    const QString ours = dir.filePath(u"printout.pdf"_s);
    const QString plain = dir.filePath(u"plain.pdf"_s);
    // One timestamp for every round, so each work order printout and the layout below all use the
    // same time.
    const QDateTime at = QDateTime::currentDateTime();

    // Each side runs once per round and the pair keeps the best time of each side.
    const bench::Pair best = bench::alternate(
        rounds, true,
        [&](int) {
            QString why;
            if (printDocumentToPdf(ctx, workOrderPrintout(), number, ours, &why, at) !=
                PrintoutOutcome::Written)
                bench::die(why.toStdString());
        },
        [&](int) { plainPdf(dir.path(), number, plain); });

    // Where the printout's time goes: reading and laying out the pages, then painting them.
    double layoutBest = 1e300;
    // Starting this high, the first round's time always replaces it.
    double paintBest = 1e300;
    for (int round = 0; round < rounds; ++round) {
        // The lines file was closed by fillWorkOrder, so it is opened before reading and closed
        // again before painting, keeping file handling out of the paint timing.
        bench::check(ctx.file<WorkOrderItem>().open(), "open lines");
        auto t = bench::Clock::now();
        DocumentReport report(ctx, workOrderPrintout(), number);
        const ReportLayout layout = workOrderLayout(at);
        ReportPaginator paginator(layout);
        // Each record the report's source yields is handed to the paginator in turn; finish gives
        // the laid-out pages.
        while (report.source().next())
            paginator.add(report.source());
        const ReportDocument doc = paginator.finish();
        layoutBest = std::min(layoutBest, bench::secondsSince(t));
        ctx.file<WorkOrderItem>().close();
        t = bench::Clock::now();
        // Writes to the same path as the printout runs, so the size printed below is that of the
        // last file written.
        if (!ReportRenderer::writePdf(doc, ours))
            bench::die("cannot write the PDF");
        paintBest = std::min(paintBest, bench::secondsSince(t));
    }

    std::printf("work order of %d lines to PDF, best of %d rounds\n", Lines, rounds);
    std::printf("  printout (data layer, report component): %8.1f ms  %7lld bytes\n",
                best.layer * 1000, qint64(QFileInfo(ours).size()));
    std::printf("    of which reading and laying out:        %8.1f ms\n", layoutBest * 1000);
    std::printf("    of which painting and writing the PDF:  %8.1f ms\n", paintBest * 1000);
    std::printf("  plain SQLite + plain QPdfWriter:         %8.1f ms  %7lld bytes\n",
                best.plain * 1000, qint64(QFileInfo(plain).size()));
    bench::verdict({"work order of 200 lines to PDF", best.layer, best.plain, 1, 3});

    // The invoice goes into the same database after the work order timings are done.
    const qint32 invoiceNo = fillInvoice(ctx);
    const bench::Pair invoice = bench::alternate(
        rounds, true,
        [&](int) {
            QString why;
            // Unlike the work order call, no timestamp is passed here.
            if (printDocumentToPdf(ctx, invoicePrintout(), invoiceNo, ours, &why) !=
                PrintoutOutcome::Written)
                bench::die(why.toStdString());
        },
        [&](int) { plainInvoicePdf(dir.path(), invoiceNo, plain); });
    std::printf("invoice of %d lines to PDF, best of %d rounds\n", Lines, rounds);
    std::printf("  printout (data layer, report component): %8.1f ms  %7lld bytes\n",
                invoice.layer * 1000, qint64(QFileInfo(ours).size()));
    std::printf("  plain SQLite + plain QPdfWriter:         %8.1f ms  %7lld bytes\n",
                invoice.plain * 1000, qint64(QFileInfo(plain).size()));
    bench::verdict({"invoice of 200 lines to PDF", invoice.layer, invoice.plain, 1, 3});
    return 0;
}
