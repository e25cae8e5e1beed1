// The invoice printout: its bands and values on paper (as PDF text against golden files), the
// page header repeated over a long invoice, credit lines printed as credits, the totals block
// as stored, and the procedure's run through progress window and preview to its answer.

#include "errormanager.h"
#include "invoicefixture.h"
#include "pdftext.h"
#include "printinvoice.h"
#include "printoutfonts.h"
#include "procedureservices.h"
#include "recordfields.h"
#include "recordreportsource.h"
#include "relationmanager.h"
#include "reportpaginator.h"
#include "reportpreview.h"
#include "reportprocedure.h"
#include "reportprogresswindow.h"
#include "reportrun.h"
#include "settingsfile.h"
#include "workorderkeys.h"

#include <QFile>
#include <QSignalSpy>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

void customer(Invoice &inv)
{
    inv.CstNo = 1300;
    inv.CompanyNbr = 1;
    inv.Date = Date::fromQDate(QDate(2026, 3, 14));
    inv.Name = u"Maria Lopez"_s;
    inv.Address = u"12 Harbor View Lane"_s;
    inv.CityStateZip = u"South Portland, ME 04106-1234"_s;
    inv.Phone1 = u"2075550142"_s;
    inv.Phone2 = u"(207) 555-0199"_s;
    inv.Make = u"Subaru"_s;
    inv.MODEL = u"Outback"_s;
    inv.YEAR = u"2017"_s;
    inv.Tag = u"4471-KX"_s;
    // Longer than the 25 characters the printout shows.
    inv.VIN = u"4S4BSANC5H3201234-EXTRA-PART"_s;
    inv.Color = u"Twilight Blue"_s;
    inv.ShopFees = 12.50;
    inv.Environment = 3.00;
    inv.Credit = 5.00;
}

// Parts, labour without tax 2, a coupon sent from a work order as a credit line.
const QList<InvoiceLineGiven> BrakeJob{
    {u"BP-4471"_s, u"Brake pads, front"_s, 1, u"89.95"_s},
    {u"RT-220"_s, u"Brake rotor"_s, 2, u"64.50"_s},
    {u"LAB"_s, u"Brake service labor"_s, 2, u"45.00"_s, false, true},
    {u"CPN"_s, u"Spring brake special coupon"_s, -1, u"25.00"_s},
};

QList<InvoiceLineGiven> manyLines(int count)
{
    QList<InvoiceLineGiven> lines;
    for (int i = 1; i <= count; ++i)
        lines.append({u"P%1"_s.arg(i, 4, 10, QLatin1Char('0')), u"Part number %1"_s.arg(i),
                      qint16(1 + i % 3), u"%1.25"_s.arg(i)});
    return lines;
}

QString golden(const QString &name)
{
    QFile f(QStringLiteral(OSTREVAN_INVOICING_GOLDEN) + u'/' + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

ReportDocument laidOut(ShopFolder &shop, qint32 invoiceNo)
{
    Invoice_Alias &inv = shop.ctx.buffer<Invoice_Alias>();
    inv = Invoice_Alias{};
    inv.No = invoiceNo;
    check(shop.ctx.file<Invoice_Alias>().open(), "open alias");
    check(shop.ctx.file<Invoice_Alias>().fetch(
              WorkOrderKeys::named(FileId::Invoice_Alias, u"INVA:NOKEY")),
          "read invoice");
    shop.ctx.file<Invoice_Alias>().close();
    check(shop.ctx.file<InvItem>().open(), "open lines");
    DocumentReport report(shop.ctx, invoicePrintout(), invoiceNo);
    const ReportLayout layout = invoiceLayout();
    ReportPaginator paginator(layout);
    while (report.source().next())
        paginator.add(report.source());
    shop.ctx.file<InvItem>().close();
    return paginator.finish();
}

QStringList textsOf(const ReportPage &page)
{
    QStringList texts;
    for (const ReportItem &item : page.items)
        if (item.kind == ReportItem::Kind::Text)
            texts << item.text.trimmed();
    return texts;
}

} // namespace

Q_DECLARE_METATYPE(InvoiceLineGiven)

class TestPrintInvoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void printoutMatchesGolden_data();
    void printoutMatchesGolden();
    void creditLinePrintsAsCredit();
    void largestAmountsPrintWhole_data();
    void largestAmountsPrintWhole();
    void textsPrintToTheirPictures();
    void totalsAreTheStoredValues();
    void missingOrEmptyInvoicePrintsNothing();
    void previewClosedAnswersCompleted();
    void invoiceWithoutLinesAnswersCancelled();
    void invoiceNoLongerOnFileAnswersCancelled();
};

// Guards against a band, caption or value missing or moved on paper, the shop, customer and
// vehicle blocks incomplete (a long city line cut, a VIN past its picture not cut), the page
// header not repeated on the second page of a long invoice, and the group header or totals
// printed more than once.
void TestPrintInvoice::printoutMatchesGolden_data()
{
    QTest::addColumn<QList<InvoiceLineGiven>>("lines");
    QTest::addColumn<QStringList>("paid");
    QTest::addColumn<QString>("goldenFile");

    QTest::newRow("one page, overpaid")
        << BrakeJob << QStringList{u"200.00"_s, u"150.00"_s} << u"invoice_one_page.txt"_s;
    QTest::newRow("31 lines over two pages")
        << manyLines(31) << QStringList{u"100.00"_s} << u"invoice_two_pages.txt"_s;
}

void TestPrintInvoice::printoutMatchesGolden()
{
    QFETCH(QList<InvoiceLineGiven>, lines);
    QFETCH(QStringList, paid);
    QFETCH(QString, goldenFile);
    if (QStandardPaths::findExecutable(u"pdftotext"_s).isEmpty())
        QSKIP("pdftotext (poppler-utils) is not installed");
    QVERIFY_PRINTOUT_FONTS(invoiceLayout());
    ShopFolder shop;
    addShop(shop);
    const qint32 number = addInvoice(shop, customer, lines, paid);
    const QString pdf = shop.dir.filePath(u"invoice.pdf"_s);
    QString why;
    QCOMPARE(printDocumentToPdf(shop.ctx, invoicePrintout(), number, pdf, &why),
             PrintoutOutcome::Written);

    const QString text = pdfLayoutText(pdf);
    const QString expected = golden(goldenFile);
    if (text != expected) {
        const QString base = QDir::temp().filePath(QFileInfo(goldenFile).completeBaseName());
        QFile out(base + u".actual.txt"_s);
        if (out.open(QIODevice::WriteOnly))
            out.write(text.toUtf8());
        QFile::remove(base + u".actual.pdf"_s);
        QFile::copy(pdf, base + u".actual.pdf"_s);
    }
    QCOMPARE(text, expected);
}

// Guards against a credit line (quantity -1 of a 25.00 coupon) printed as a charge, without
// its sign, or as "#" marks because its picture has no room for the minus sign.
void TestPrintInvoice::creditLinePrintsAsCredit()
{
    ShopFolder shop;
    addShop(shop);
    const qint32 number = addInvoice(shop, customer, BrakeJob);
    const ReportDocument doc = laidOut(shop, number);
    QCOMPARE(doc.pages.size(), 1);
    const QStringList texts = textsOf(doc.pages.first());
    const qsizetype coupon = texts.indexOf(u"Spring brake special coupon"_s);
    QVERIFY(coupon >= 0);
    // Quantity, price, tax 1, tax 2 and extended follow the description.
    QCOMPARE(texts.mid(coupon + 1, 5),
             (QStringList{u"-1"_s, u"$25.00"_s, u"-$1.75"_s, u"-$0.25"_s, u"-$25.00"_s}));
    static const QRegularExpression marks(u"^#+$"_s);
    for (const QString &t : texts)
        QVERIFY2(!marks.match(t).hasMatch(), qPrintable(t));
}

// Guards against an amount cut or shown as # marks on paper: the largest amount each field can
// hold, and the largest credit, prints whole. The charges are held to 9 digits, a line's
// amounts, the payments received and the balance to 7.
void TestPrintInvoice::largestAmountsPrintWhole_data()
{
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("shown");
    const auto both = [](const QString &field, const QString &largest, const QString &shown) {
        QTest::addRow("%s largest", qPrintable(field)) << field << largest << shown;
        QTest::addRow("%s credit", qPrintable(field)) << field << u'-' + largest << u'-' + shown;
    };
    for (const QString &f : {u"INV:Subtotal"_s, u"INV:ShopFees"_s, u"INV:Environment"_s,
                             u"INV:Credit"_s, u"INV:Tax1"_s, u"INV:Tax2"_s, u"INV:Total"_s})
        both(f, u"9999999.99"_s, u"$9,999,999.99"_s);
    for (const QString &f : {u"INV:PaymentsRcvd"_s, u"INV:Balance"_s, u"ITM:PRICE"_s,
                             u"ITM:Extended"_s, u"ITM:TAX1"_s, u"ITM:TAX2"_s})
        both(f, u"99999.99"_s, u"$99,999.99"_s);
    both(u"ITM:QUANTITY"_s, u"32767"_s, u"32,767"_s);
}

void TestPrintInvoice::largestAmountsPrintWhole()
{
    QFETCH(QString, field);
    QFETCH(QString, value);
    QFETCH(QString, shown);
    ShopFolder shop;
    addShop(shop);
    const qint32 number = addInvoice(
        shop, customer, {{u"BP-1"_s, u"Brake pads"_s, 1, u"10.00"_s}}, {},
        [&](InvItem &l) {
            if (field.startsWith(u"ITM:"))
                setField(l, field, value);
        },
        [&](Invoice &inv) {
            // The charges are reals, held to 9 digits by the invoice's money; the text form of
            // a record (parseField) takes reals to 999,999.99 only.
            // Assigned by name: the record is packed, so a pointer to one of its members would
            // store a double at an address the pointer's type does not allow.
            const double d = value.toDouble();
            if (field == u"INV:Subtotal"_s)
                inv.Subtotal = d;
            else if (field == u"INV:ShopFees"_s)
                inv.ShopFees = d;
            else if (field == u"INV:Environment"_s)
                inv.Environment = d;
            else if (field == u"INV:Credit"_s)
                inv.Credit = d;
            else if (field == u"INV:Tax1"_s)
                inv.Tax1 = d;
            else if (field == u"INV:Tax2"_s)
                inv.Tax2 = d;
            else if (field == u"INV:Total"_s)
                inv.Total = d;
            else if (field.startsWith(u"INV:"))
                setField(inv, field, value);
        });
    const QString pdf = shop.dir.filePath(u"invoice.pdf"_s);
    QString why;
    QCOMPARE(printDocumentToPdf(shop.ctx, invoicePrintout(), number, pdf, &why),
             PrintoutOutcome::Written);
    const QStringList words = pdfLayoutText(pdf).split(QRegularExpression(u"\\s+"_s));
    QVERIFY2(words.contains(shown), qPrintable(words.join(u' ')));
}

// Guards against a VIN cut short of its picture's 25 characters and the shop's phones printed
// as the digits they were typed as, while the customer's print through a phone picture.
void TestPrintInvoice::textsPrintToTheirPictures()
{
    ShopFolder shop;
    shop.add<Company>([](Company &c) {
        c.RECID = 1;
        c.NAME = u"Harbor Auto Repair"_s;
        c.PHONE = u"2175550142"_s;
        c.PHONE2 = u"217.555.0143"_s;
    });
    shop.ctx.file<Company>().close();
    const QString vin = u"1HGCM82633A004352WDBRF61J4"_s; // 26: the last is past the picture
    const qint32 number = addInvoice(
        shop, [&](Invoice &inv) { customer(inv); }, BrakeJob, {}, {},
        [&](Invoice &inv) { inv.VIN = vin; });
    const QString pdf = shop.dir.filePath(u"invoice.pdf"_s);
    QString why;
    QCOMPARE(printDocumentToPdf(shop.ctx, invoicePrintout(), number, pdf, &why),
             PrintoutOutcome::Written);
    const QString text = pdfLayoutText(pdf);
    const QStringList words = text.split(QRegularExpression(u"\\s+"_s));
    QVERIFY2(words.contains(vin.left(25)), qPrintable(text));
    QVERIFY2(text.contains(u"Ph#: (217) 555-0142  Fax#: (217) 555-0143"_s), qPrintable(text));
}

// Guards against the printout working out its own totals instead of printing the stored
// ones: a stored total that its parts do not explain still prints as stored.
void TestPrintInvoice::totalsAreTheStoredValues()
{
    ShopFolder shop;
    addShop(shop);
    const qint32 number =
        addInvoice(shop, [](Invoice &inv) { customer(inv); }, BrakeJob, {u"100.00"_s});
    Invoice &inv = shop.ctx.buffer<Invoice>();
    inv.Total = 1234.56;
    QVERIFY(inv.Balance.set(Decimal(777, 2)));
    check(shop.ctx.relations<Invoice>().update(), "update invoice");

    const QStringList texts = textsOf(laidOut(shop, number).pages.first());
    QCOMPARE(texts.at(texts.indexOf(u"Total:"_s) + 1), u"$1,234.56"_s);
    QCOMPARE(texts.at(texts.indexOf(u"Balance:"_s) + 1), u"$7.77"_s);
    QCOMPARE(texts.at(texts.indexOf(u"Payments Received:"_s) + 1), u"$100.00"_s);
}

// Guards against an empty PDF (or a crash) for an invoice that is missing or has no lines.
void TestPrintInvoice::missingOrEmptyInvoicePrintsNothing()
{
    ShopFolder shop;
    addShop(shop);
    const qint32 empty = addInvoice(shop, customer, {});
    const QString pdf = shop.dir.filePath(u"none.pdf"_s);
    QString why;
    QCOMPARE(printDocumentToPdf(shop.ctx, invoicePrintout(), empty, pdf, &why),
             PrintoutOutcome::NoLines);
    QVERIFY(why.contains(QString::number(empty)));
    QCOMPARE(printDocumentToPdf(shop.ctx, invoicePrintout(), 4711, pdf, &why),
             PrintoutOutcome::NoSuchDocument);
    QVERIFY(why.contains(u"4711"_s));
    QVERIFY(!QFile::exists(pdf));
}

// Guards against the caller never hearing back, the printout showing the form's buffer
// instead of the stored invoice, the placements not kept, and files left open.
void TestPrintInvoice::previewClosedAnswersCompleted()
{
    ShopFolder shop;
    ErrorManager errors;
    SettingsFile settings(shop.dir.filePath(u"Ostrevan.INI"_s));
    const ProcedureServices services{&settings, &errors, nullptr, {}};
    addShop(shop);
    const qint32 number = addInvoice(shop, customer, BrakeJob);
    // An edit the caller has not stored does not print.
    shop.ctx.buffer<Invoice>().Name = u"Not Stored"_s;

    const int lineOpens = shop.ctx.file<InvItem>().openCount();
    const int invoiceOpens = shop.ctx.file<Invoice_Alias>().openCount();
    PrintInvoice2 print(shop.ctx, services);
    QSignalSpy answered(&print, &PrintInvoice2::finished);
    print.start();
    QVERIFY(print.procedure()->run()->progressWindow());
    QCOMPARE(print.procedure()->run()->progressWindow()->windowTitle(), u"Progress..."_s);
    QTRY_VERIFY(print.procedure()->preview());
    ReportPreview *preview = print.procedure()->preview();
    QCOMPARE(preview->windowTitle(), u"Invoice %1"_s.arg(number));
    const QStringList texts = textsOf(preview->document().pages.first());
    QVERIFY(texts.contains(u"Maria Lopez"_s));
    QVERIFY(!texts.contains(u"Not Stored"_s));
    QVERIFY(texts.contains(u"Harbor Auto Repair"_s));
    QCOMPARE(answered.size(), 0);

    preview->close();
    QCOMPARE(answered.size(), 1);
    QCOMPARE(answered.first().first().value<Response>(), Response::Completed);
    QCOMPARE(shop.ctx.response, Response::Completed);
    QCOMPARE(shop.ctx.file<InvItem>().openCount(), lineOpens);
    QCOMPARE(shop.ctx.file<Invoice_Alias>().openCount(), invoiceOpens);
    QCOMPARE(settings.value(u"PrintInvoice2"_s, u"Maximize"_s), u"No"_s);
    QCOMPARE(settings.value(u"PrintInvoice2 Preview"_s, u"Maximize"_s), u"Yes"_s);
}

// Guards against an empty preview for an invoice without lines: "No Records" is shown and the
// caller hears cancelled.
void TestPrintInvoice::invoiceWithoutLinesAnswersCancelled()
{
    ShopFolder shop;
    ErrorManager errors;
    SettingsFile settings(shop.dir.filePath(u"Ostrevan.INI"_s));
    const ProcedureServices services{&settings, &errors, nullptr, {}};
    addShop(shop);
    addInvoice(shop, customer, {});

    PrintInvoice2 print(shop.ctx, services);
    QSignalSpy answered(&print, &PrintInvoice2::finished);
    print.start();
    QTRY_COMPARE(answered.size(), 1);
    QCOMPARE(answered.first().first().value<Response>(), Response::Cancelled);
    QVERIFY(!print.procedure()->preview());
    QCOMPARE(shop.sink.messages().last().title, u"No Records"_s);
}

// Guards against pressing "Print Invoice" on an invoice another station has deleted doing
// nothing at all, or printing the form's unsaved buffer instead.
void TestPrintInvoice::invoiceNoLongerOnFileAnswersCancelled()
{
    ShopFolder shop;
    ErrorManager errors;
    SettingsFile settings(shop.dir.filePath(u"Ostrevan.INI"_s));
    const ProcedureServices services{&settings, &errors, nullptr, {}};
    addShop(shop);
    addInvoice(shop, customer, BrakeJob);
    shop.ctx.buffer<Invoice>().No = 4711;
    const int invoiceOpens = shop.ctx.file<Invoice_Alias>().openCount();

    PrintInvoice2 print(shop.ctx, services);
    QSignalSpy answered(&print, &PrintInvoice2::finished);
    print.start();
    QCOMPARE(answered.size(), 1);
    QCOMPARE(answered.first().first().value<Response>(), Response::Cancelled);
    QVERIFY(!print.procedure());
    QVERIFY2(shop.sink.messages().last().text.contains(u"Invoice 4711 is no longer on file"_s),
             qPrintable(shop.sink.messages().last().text));
    QCOMPARE(shop.ctx.file<Invoice_Alias>().openCount(), invoiceOpens);
}

QTEST_MAIN(TestPrintInvoice)
#include "tst_printinvoice.moc"
