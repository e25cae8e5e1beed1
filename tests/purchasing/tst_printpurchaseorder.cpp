// The purchase order printout: its bands and values on paper (as PDF text against a golden
// file), a long order continuing on a second page, the orders it cannot print, and the
// command-line tool that prints one without a window.

#include "errormanager.h"
#include "masterfiles.h"
#include "pdftext.h"
#include "printoutfonts.h"
#include "printpurchaseorder2.h"
#include "printtool.h"
#include "procedureservices.h"
#include "purchaseamounts.h"
#include "recordfields.h"
#include "settingsfile.h"
#include "shopfolder.h"

#include <QFile>
#include <QSignalSpy>
#include <QTextStream>
#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

struct OrderLine
{
    QString product;
    QString description;
    qint32 qty;
    double cost;
    QString core;
};

Decimal dec(const QString &text)
{
    return *Decimal::parse(text);
}

struct Shop : ShopFolder
{
    Shop()
    {
        add<Company>([](Company &c) {
            c.NAME = u"Main Street Garage"_s;
            c.ADDRESS = u"12 Main Street"_s;
            c.CITY = u"Portland"_s;
            c.STATE = u"ME"_s;
            c.ZIP = u"04101"_s;
            c.PHONE = u"(207) 555-0142"_s;
            (void)c.TAXRATE1.set(dec(u"0.07"_s));
            (void)c.TAXRATE2.set(dec(u"0.02"_s));
        });
        add<Vendor>([](Vendor &v) {
            v.VENDORNAME = u"Bolt Supply Co"_s;
            v.ADDRESS = u"400 Industrial Way"_s;
            v.CITY = u"Augusta"_s;
            v.STATE = u"ME"_s;
            v.ZIP = u"04330"_s;
            v.PHONE = u"2075550199"_s;
        });
        ctx.file<Company>().close();
        ctx.file<Vendor>().close();
    }

    /// Stores an order to vendor 1 with \p lines, their amounts worked out at the company's
    /// rates and the order's sums and total from them, as the form stores them.
    /// \p touch changes a stored field of each line or of the header last, by its name.
    qint32 order(const QList<OrderLine> &lines, bool withHeader = true,
                 const QString &touchField = {}, const QString &touchValue = {})
    {
        FileManager &headers = ctx.file<PurHead>();
        if (!headers.isOpen())
            check(headers.open(), "open orders");
        check(headers.prime(), "prime order");
        const qint32 number = ctx.buffer<PurHead>().OrderNO;
        PurchaseSumAccumulator sums;
        for (const OrderLine &given : lines) {
            const PurItems &line = add<PurItems>([&](PurItems &l) {
                l.OrdetNo = QString::number(number);
                l.PRODUCTNO = given.product;
                l.DESCRIPTION = given.description;
                (void)l.QTY.set(Decimal::fromInt(given.qty));
                l.PRICE = given.cost;
                (void)l.CORECHARGE.set(dec(given.core));
                l.CRREASON = u"NONE"_s;
                storePurchaseLine(l, *computePurchaseLine(l, dec(u"0.07"_s), dec(u"0.02"_s)).value);
                if (touchField.startsWith(u"PIT:"))
                    setField(l, touchField, touchValue);
            });
            sums.add(line);
        }
        // Each line was stored with the header's sums: the header is read again as stored.
        check(headers.reget(), "read the header again");
        PurHead &h = ctx.buffer<PurHead>();
        h.VendorId = u"1"_s;
        h.Date = QString::number(QDate(2026, 3, 14).toJulianDay());
        h.CompanyID = 1;
        h.ShipToName = u"Dana Whitfield"_s;
        h.ShipToCompanyName = u"Main Street Garage"_s;
        h.ShipToStreet = u"12 Main Street"_s;
        h.ShipToCSZ = u"Portland ME 04101"_s;
        h.ShipToPhone = u"(207) 555-0142"_s;
        h.Requistioner = u"Dana"_s;
        h.ShipVia = u"UPS Ground"_s;
        h.FOB_Point = u"Augusta"_s;
        h.Terms = u"Net 30"_s;
        (void)h.Ship_Handle.set(dec(u"7.25"_s));
        storeOrderSums(h, *sums.result().value);
        h.HEADERTOTAL = computeOrderTotal(h).toDouble();
        if (touchField.startsWith(u"PUR:"))
            setField(h, touchField, touchValue);
        if (withHeader)
            check(headers.insert(), "insert order");
        else
            check(headers.cancelInsert(), "give the number back");
        headers.close();
        ctx.file<PurItems>().close();
        return number;
    }

    QString pdf() const { return dir.filePath(u"po.pdf"_s); }
};

QString golden(const QString &name)
{
    QFile f(QStringLiteral(OSTREVAN_PURCHASING_GOLDEN) + u'/' + name);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

Q_DECLARE_METATYPE(PrintoutOutcome)

class TestPrintPurchaseOrder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Guards against a band or value out of place, a return line printed as a charge to the
    // vendor (no minus sign), the vendor's city line left blank, the date shown as its day
    // number, and footer core charges that are one line's instead of the order's.
    void printsTheOrderAsGolden()
    {
        QVERIFY_PRINTOUT_FONTS(purchaseOrderLayout());
        Shop shop;
        const qint32 no = shop.order({
            {u"AC-2201"_s, u"Alternator, rebuilt"_s, 2, 10.00, u"4.00"_s},
            {u"FL-100"_s, u"Oil filter"_s, 12, 2.75, u"0"_s},
            {u"AC-1907"_s, u"Starter, wrong part"_s, 1, -50.00, u"0"_s},
        });
        QString why;
        QCOMPARE(printDocumentToPdf(shop.ctx, purchaseOrderPrintout(), no, shop.pdf(), &why),
                 PrintoutOutcome::Written);
        const QString text = pdfLayoutText(shop.pdf());
        QVERIFY2(!text.trimmed().isEmpty(), "pdftotext gave nothing");
        if (text != golden(u"purchaseorder.txt"_s)) {
            QFile out(QDir::temp().filePath(u"purchaseorder.actual.txt"_s));
            if (out.open(QIODevice::WriteOnly))
                out.write(text.toUtf8());
        }
        QCOMPARE(text, golden(u"purchaseorder.txt"_s));
    }

    // Guards against a long order losing lines at the page break, repeating the vendor block
    // and totals, or leaving a vendor reading page 2 with bare numbers: the page header and
    // the column headings repeat.
    void longOrderContinuesOnASecondPage()
    {
        Shop shop;
        QList<OrderLine> lines;
        for (int i = 1; i <= 30; ++i)
            lines.append({u"P-%1"_s.arg(i), u"Part %1"_s.arg(i), 1, 1.00, u"0"_s});
        const qint32 no = shop.order(lines);
        QString why;
        QCOMPARE(printDocumentToPdf(shop.ctx, purchaseOrderPrintout(), no, shop.pdf(), &why),
                 PrintoutOutcome::Written);
        const QString text = pdfLayoutText(shop.pdf());
        QCOMPARE(text.count(u"[page]"_s), 1);
        QCOMPARE(text.count(u"Purchase Order"_s), 2);
        QCOMPARE(text.count(u"Ship To:"_s), 1);
        const QString headings =
            u"Product #  Description  Qty  Amount  Extended  Core Chg  Tax 1  Tax 2  Total"_s;
        QCOMPARE(text.count(headings), 2);
        QVERIFY(text.indexOf(headings, text.indexOf(u"[page]"_s)) > 0);
        QCOMPARE(text.count(u"Sub Total:"_s), 1);
        for (int i = 1; i <= 30; ++i)
            QVERIFY2(text.contains(u"P-%1 "_s.arg(i)), qPrintable(QString::number(i)));
        QVERIFY(text.contains(u"$30.00"_s));
    }

    // Guards against an amount cut or shown as # marks on paper: the largest amount each field
    // can hold, and the largest credit (a returned part), prints whole. A line's amounts are
    // dec(7,2) or bounded by the order's dec(7,2) sums; its total adds four of them and the
    // order's total five.
    void largestAmountsPrintWhole_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        const QStringList lineAmounts{u"PIT:PRICE"_s, u"PIT:EXTENDED"_s, u"PIT:CORECHARGETOTAL"_s,
                                      u"PIT:TAX1"_s, u"PIT:TAX2"_s};
        const QStringList orderAmounts{u"PUR:Subtotal"_s, u"PUR:SalesTax"_s, u"PUR:Ship_Handle"_s,
                                       u"PUR:Other"_s};
        for (const QString &f : lineAmounts + orderAmounts) {
            QTest::addRow("%s largest", qPrintable(f)) << f << u"99999.99"_s << u"$99,999.99"_s;
            QTest::addRow("%s credit", qPrintable(f)) << f << u"-99999.99"_s << u"-$99,999.99"_s;
        }
        QTest::newRow("PIT:TOTAL largest") << u"PIT:TOTAL"_s << u"399999.96"_s << u"$399,999.96"_s;
        QTest::newRow("PIT:TOTAL credit") << u"PIT:TOTAL"_s << u"-399999.96"_s << u"-$399,999.96"_s;
        QTest::newRow("PUR:HEADERTOTAL largest")
            << u"PUR:HEADERTOTAL"_s << u"499999.95"_s << u"$499,999.95"_s;
        QTest::newRow("PUR:HEADERTOTAL credit")
            << u"PUR:HEADERTOTAL"_s << u"-499999.95"_s << u"-$499,999.95"_s;
        QTest::newRow("PIT:QTY largest") << u"PIT:QTY"_s << u"99999"_s << u"99,999"_s;
        QTest::newRow("PIT:QTY returned") << u"PIT:QTY"_s << u"-99999"_s << u"-99,999"_s;
    }
    void largestAmountsPrintWhole()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        Shop shop;
        const qint32 no =
            shop.order({{u"FL-100"_s, u"Oil filter"_s, 1, 2.75, u"0"_s}}, true, field, value);
        QString why;
        QCOMPARE(printDocumentToPdf(shop.ctx, purchaseOrderPrintout(), no, shop.pdf(), &why),
                 PrintoutOutcome::Written);
        const QStringList words = pdfLayoutText(shop.pdf()).split(QRegularExpression(u"\\s+"_s));
        QVERIFY2(words.contains(shown), qPrintable(words.join(u' ')));
    }

    // Guards against the ship-to phone printed as the digits it was typed as: it prints through
    // the phone picture, as the shop's and the vendor's do.
    void shipToPhonePrintsThroughItsPicture()
    {
        Shop shop;
        const qint32 no = shop.order({{u"FL-100"_s, u"Oil filter"_s, 1, 2.75, u"0"_s}}, true,
                                     u"PUR:ShipToPhone"_s, u"2075550177"_s);
        QString why;
        QCOMPARE(printDocumentToPdf(shop.ctx, purchaseOrderPrintout(), no, shop.pdf(), &why),
                 PrintoutOutcome::Written);
        const QString text = pdfLayoutText(shop.pdf());
        QVERIFY2(text.contains(u"(207) 555-0177"_s), qPrintable(text));
        QVERIFY2(!text.contains(u"2075550177"_s), qPrintable(text));
    }

    // Guards against an order whose vendor is not on file printing the vendor of the order
    // printed before it: the vendor block is left blank.
    void vendorNotOnFilePrintsBlank()
    {
        Shop shop;
        const qint32 first = shop.order({{u"FL-100"_s, u"Oil filter"_s, 1, 2.75, u"0"_s}});
        const qint32 second = shop.order({{u"FL-100"_s, u"Oil filter"_s, 1, 2.75, u"0"_s}}, true,
                                         u"PUR:VendorId"_s, u"7"_s);
        QString why;
        QCOMPARE(printDocumentToPdf(shop.ctx, purchaseOrderPrintout(), first, shop.pdf(), &why),
                 PrintoutOutcome::Written);
        QVERIFY(pdfLayoutText(shop.pdf()).contains(u"Bolt Supply Co"_s));
        QCOMPARE(printDocumentToPdf(shop.ctx, purchaseOrderPrintout(), second, shop.pdf(), &why),
                 PrintoutOutcome::Written);
        const QString text = pdfLayoutText(shop.pdf());
        QVERIFY2(!text.contains(u"Bolt Supply Co"_s), qPrintable(text));
        QVERIFY2(!text.contains(u"Augusta ME"_s), qPrintable(text));
    }

    // Guards against "Print P.O." on an order another station has deleted printing a blank
    // order, or nothing without a word: it says so and answers cancelled.
    void orderNoLongerOnFileAnswersCancelled()
    {
        Shop shop;
        ErrorManager errors;
        SettingsFile settings(shop.dir.filePath(u"Ostrevan.INI"_s));
        const ProcedureServices services{&settings, &errors, nullptr, {}};
        shop.order({{u"FL-100"_s, u"Oil filter"_s, 1, 2.75, u"0"_s}});
        shop.ctx.buffer<PurHead>().OrderNO = 4711;
        const int opens = shop.ctx.file<PurHeadAlias>().openCount();

        PrintPurchaseOrder2 print(shop.ctx, services);
        QSignalSpy answered(&print, &PrintPurchaseOrder2::finished);
        print.start();
        QCOMPARE(answered.size(), 1);
        QCOMPARE(answered.first().first().value<Response>(), Response::Cancelled);
        QVERIFY(!print.procedure());
        QVERIFY2(shop.sink.messages().last().text.contains(
                     u"Purchase order 4711 is no longer on file"_s),
                 qPrintable(shop.sink.messages().last().text));
        QCOMPARE(shop.ctx.file<PurHeadAlias>().openCount(), opens);
    }

    // Guards against printing an empty page for an order with nothing to print, or for a
    // number that names no order (its lines left behind included).
    void ordersThatCannotPrint_data()
    {
        QTest::addColumn<bool>("header");
        QTest::addColumn<bool>("lines");
        QTest::addColumn<PrintoutOutcome>("outcome");
        QTest::newRow("no lines") << true << false << PrintoutOutcome::NoLines;
        QTest::newRow("lines of no order") << false << true << PrintoutOutcome::NoSuchDocument;
    }
    void ordersThatCannotPrint()
    {
        QFETCH(bool, header);
        QFETCH(bool, lines);
        QFETCH(PrintoutOutcome, outcome);
        Shop shop;
        QList<OrderLine> stray;
        if (lines)
            stray.append({u"X"_s, u"Stray"_s, 1, 1.00, u"0"_s});
        const qint32 no = shop.order(stray, header);
        QString why;
        QCOMPARE(printDocumentToPdf(shop.ctx, purchaseOrderPrintout(), no, shop.pdf(), &why),
                 outcome);
        QVERIFY(!why.isEmpty());
        QVERIFY(!QFile::exists(shop.pdf()));
    }

    // Guards against the tool not knowing purchase orders, or reporting a missing one as
    // written.
    void toolPrintsAnOrder()
    {
        Shop shop;
        const qint32 no = shop.order({{u"FL-100"_s, u"Oil filter"_s, 1, 2.75, u"0"_s}});
        QString out;
        QString err;
        QTextStream o(&out);
        QTextStream e(&err);
        const QString folder = shop.dir.path();
        QCOMPARE(
            PrintTool::run(
                {u"po"_s, QString::number(no), u"--pdf"_s, shop.pdf(), u"--dir"_s, folder}, o, e),
            int(PrintTool::Written));
        QVERIFY(pdfLayoutText(shop.pdf()).contains(u"Oil filter"_s));
        QCOMPARE(
            PrintTool::run({u"po"_s, u"999"_s, u"--pdf"_s, shop.pdf(), u"--dir"_s, folder}, o, e),
            int(PrintTool::Refused));
        e.flush();
        QVERIFY(err.contains(u"Purchase order 999 does not exist."_s));
    }
};

QTEST_MAIN(TestPrintPurchaseOrder)
#include "tst_printpurchaseorder.moc"
