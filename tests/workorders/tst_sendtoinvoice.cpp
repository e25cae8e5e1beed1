// "Send to Invoice": the question, the header and line mappings, sums from the work order's
// own lines, refusals before anything is written, and one transaction over invoice and lines.

#include "invoicefiles.h"
#include "relationmanager.h"
#include "sendtoinvoice.h"
#include "storefault.h"
#include "workorderfixture.h"

#include <QtTest>

using namespace Qt::StringLiterals;

namespace {

const QString Parts = PartsAndMaterials.toString();
const QString Labour = ServiceAndLabor.toString();

void customer(WorkOrderHeader &h)
{
    h.CompanyNbr = 1;
    h.CustomerID = 1300;
    h.Customer_Name = u"Bartholomew Fitzgerald-Worthington III"_s; // 38 characters
    h.Address = u"4217 Old Mill Creek Road, Building C"_s;
    h.City_State_Zip = u"Springfield Township, Pennsylvania 19064"_s;
    h.Phone1 = u"2155550100"_s;
    h.EmpID = u"1234567"_s;
    h.Make = u"Chevrolet Silverado HD"_s;
    h.Model = u"2500 Crew Cab"_s;
    h.Year = u"2019 model"_s;
    h.VIN = u"1GC1KVEY5KF123456-EXTENDED-IDENTIFIER-TEXT-0000050"_s; // 50 characters
    h.Color = u"Summit White"_s;
    h.Tag = u"ABC-1234"_s;
    QVERIFY(h.Odometer.set(decimalOf(u"84512.30"_s)));
    QVERIFY(h.Other.set(decimalOf(u"12.50"_s)));
    QVERIFY(h.Environment_Fees.set(decimalOf(u"3.00"_s)));
    QVERIFY(h.Credit.set(decimalOf(u"5.00"_s)));
}

QString lastText(const CapturingMessageSink &sink)
{
    return sink.messages().isEmpty() ? QString() : sink.messages().last().text;
}

} // namespace

class TestSendToInvoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void answeringNoCreatesNothing();
    void headerAndLinesAreMapped();
    void sumsComeFromTheLinesNotTheStoredHeader();
    void sendingTwiceMakesTwoInvoices();
    void workOrderWithoutLinesMakesInvoiceWithoutLines();
    void missingWorkOrderIsReported();
    void unfitLineIsRefusedBeforeWriting_data();
    void unfitLineIsRefusedBeforeWriting();
    void failureHalfwayLeavesNothing();
    void sendTellsAndAsksFirst_data();
    void sendTellsAndAsksFirst();
};

// Guards against the conversion writing anything unless the user answers Yes.
void TestSendToInvoice::answeringNoCreatesNothing()
{
    ShopFolder shop;
    const qint32 wo = addWorkOrder(shop, customer, {{Parts, u"Oil filter"_s, 1, u"8.95"_s}});
    shop.sink.queueAnswers(QList<bool>{false});
    QVERIFY(!sendWorkOrderToInvoice(shop.ctx, wo));
    QCOMPARE(shop.sink.messages().size(), 1);
    QCOMPARE(shop.sink.messages().first().title, u"Send to Invoice"_s);
    QCOMPARE(shop.sink.messages().first().text,
             u"Do you want to send this work order to an Invoice?"_s);
    QCOMPARE(shop.sink.messages().first().defaultButton, MessageAnswer::Yes);
    QVERIFY(shop.all<Invoice>().isEmpty());
    QVERIFY(shop.all<InvItem>().isEmpty());
}

// Guards against texts clipped differently from their fields, a VIN or notes text altered,
// line fields crossed over, and the caller's WorkOrderHeader buffer being overwritten.
void TestSendToInvoice::headerAndLinesAreMapped()
{
    ShopFolder shop;
    const qint32 wo = addWorkOrder(
        shop, customer,
        {{Parts, u"Front brake pads, ceramic, severe duty set"_s, 2, u"64.99"_s, false, true},
         {Labour, u"Brake service"_s, 3, u"40.00"_s, true, false}});
    shop.ctx.buffer<WorkOrderHeader>().WorkOrderNo = 999; // the list's row stays as it was

    const std::optional<qint32> invoiceNo = sendWorkOrderToInvoice(shop.ctx, wo);
    QVERIFY2(invoiceNo, qPrintable(lastText(shop.sink)));
    QCOMPARE(shop.ctx.buffer<WorkOrderHeader>().WorkOrderNo, 999);

    const QList<Invoice> invoices = shop.all<Invoice>();
    QCOMPARE(invoices.size(), 1);
    const Invoice &inv = invoices.first();
    QCOMPARE(inv.No, *invoiceNo);
    QCOMPARE(inv.CstNo, 1300);
    QCOMPARE(inv.Date, Date::today());
    QCOMPARE(inv.Name.toString(), u"Bartholomew Fitzgerald-Worthin"_s);
    QCOMPARE(inv.Address.toString(), u"4217 Old Mill Creek Road, Buil"_s);
    QCOMPARE(inv.CityStateZip.toString(), u"Springfield Township, Pennsylv"_s);
    QCOMPARE(inv.Phone1.toString(), u"2155550100"_s);
    QCOMPARE(inv.EmpId.toString(), u"123456"_s);
    QCOMPARE(inv.Make.toString(), u"Chevrolet Si"_s);
    QCOMPARE(inv.MODEL.toString(), u"2500 Crew Ca"_s);
    QCOMPARE(inv.YEAR.toString(), u"2019"_s);
    QCOMPARE(inv.VIN.toString(), u"1GC1KVEY5KF123456-EXTENDED-IDENTIFIER-TEXT-0000050"_s);
    QCOMPARE(inv.Color.toString(), u"Summit White"_s);
    QCOMPARE(inv.Tag.toString(), u"ABC-1234"_s);
    QCOMPARE(inv.ODOMETER.value(), decimalOf(u"84512.30"_s));
    QCOMPARE(inv.CompanyNbr, 1);
    // Parts 2 x 64.99 = 129.98, tax 1 9.10, tax 2 not taxed; labour 3 x 40.00 = 120.00,
    // tax 1 not taxed, tax 2 1.20.
    QCOMPARE(double(inv.Subtotal), 249.98);
    QCOMPARE(double(inv.Tax1), 9.10);
    QCOMPARE(double(inv.Tax2), 1.20);
    QCOMPARE(double(inv.ShopFees), 12.50);
    QCOMPARE(double(inv.Environment), 3.00);
    QCOMPARE(double(inv.Credit), 5.00);
    QCOMPARE(double(inv.Total), 270.78);
    QCOMPARE(inv.Balance.value(), decimalOf(u"270.78"_s));
    QVERIFY(inv.PaymentsRcvd.value().isZero());

    FileManager &invoiceFile = shop.ctx.file<Invoice>();
    QVERIFY(invoiceFile.open());
    shop.ctx.buffer<Invoice>().No = *invoiceNo;
    QVERIFY(invoiceFile.fetch(0));
    QCOMPARE(invoiceFile.memo(Invoice::Memos::Notes),
             u"***Invoice created from work order #: %1"_s.arg(wo));
    invoiceFile.close();

    const QList<InvItem> items = shop.all<InvItem>();
    QCOMPARE(items.size(), 2);
    const InvItem &pads = items.at(0);
    QCOMPARE(pads.InvNo.toString(), QString::number(*invoiceNo));
    QCOMPARE(pads.PRDNO.toString(), u"TBD"_s);
    QCOMPARE(pads.QUANTITY, 2);
    QCOMPARE(pads.PRICE.value(), decimalOf(u"64.99"_s));
    QCOMPARE(pads.DESCRIPTION.toString(), u"Front brake pads, ceramic, sev"_s);
    QCOMPARE(pads.Extended.value(), decimalOf(u"129.98"_s));
    QCOMPARE(pads.TAX1.value(), decimalOf(u"9.10"_s));
    QCOMPARE(pads.TAX2.value(), decimalOf(u"0"_s));
    QCOMPARE(pads.DO_NOT_TAX_1, 0);
    QCOMPARE(pads.DO_NOT_TAX_2, 1);
    QCOMPARE(pads.CSTNO, 1300);
    QCOMPARE(pads.DATE, Date::today());
    const InvItem &labour = items.at(1);
    QCOMPARE(labour.DESCRIPTION.toString(), u"Brake service"_s);
    QCOMPARE(labour.QUANTITY, 3);
    QCOMPARE(labour.DO_NOT_TAX_1, 1);
    QCOMPARE(labour.DO_NOT_TAX_2, 0);
    QCOMPARE(labour.TAX2.value(), decimalOf(u"1.20"_s));
}

// Guards against copying a header whose stored sums disagree with its stored lines (a work
// order with 180.00 of lines becoming an invoice with a 100.00 subtotal).
void TestSendToInvoice::sumsComeFromTheLinesNotTheStoredHeader()
{
    ShopFolder shop;
    const qint32 wo = addWorkOrder(shop, [](WorkOrderHeader &) {},
                                   {{Parts, u"Alternator"_s, 1, u"100.00"_s, true, true},
                                    {Labour, u"Fit alternator"_s, 2, u"40.00"_s, true, true}});
    WorkOrderHeader &h = shop.ctx.buffer<WorkOrderHeader>();
    QVERIFY(h.PM_Subtotal.set(decimalOf(u"100.00"_s)));
    QVERIFY(h.SL_Subtotal.set(decimalOf(u"0"_s)));
    QVERIFY(h.Total.set(decimalOf(u"100.00"_s)));
    QVERIFY(shop.ctx.relations<WorkOrderHeader>().update());

    QVERIFY2(sendWorkOrderToInvoice(shop.ctx, wo), qPrintable(lastText(shop.sink)));
    const Invoice inv = shop.all<Invoice>().first();
    QCOMPARE(double(inv.Subtotal), 180.00);
    QCOMPARE(double(inv.Total), 180.00);
    QCOMPARE(inv.Balance.value(), decimalOf(u"180.00"_s));
}

// Guards against a second send reusing the first invoice's number or lines.
void TestSendToInvoice::sendingTwiceMakesTwoInvoices()
{
    ShopFolder shop;
    const qint32 wo = addWorkOrder(
        shop, customer,
        {{Parts, u"Wiper blades"_s, 2, u"11.25"_s}, {Labour, u"Fit wipers"_s, 1, u"10.00"_s}});
    const std::optional<qint32> first = sendWorkOrderToInvoice(shop.ctx, wo);
    const std::optional<qint32> second = sendWorkOrderToInvoice(shop.ctx, wo);
    QVERIFY(first && second);
    QVERIFY(*first != *second);
    QCOMPARE(shop.all<Invoice>().size(), 2);
    const QList<InvItem> items = shop.all<InvItem>();
    QCOMPARE(items.size(), 4);
    QCOMPARE(items.at(0).InvNo.toString(), QString::number(*first));
    QCOMPARE(items.at(2).InvNo.toString(), QString::number(*second));
    QCOMPARE(items.at(3).DESCRIPTION.toString(), u"Fit wipers"_s);
    // The second send asked first, naming the first invoice.
    bool asked = false;
    for (const Message &m : shop.sink.messages())
        asked =
            asked || m.text.startsWith(
                         u"Invoice %1 was already made from work order %2."_s.arg(*first).arg(wo));
    QVERIFY(asked);
}

// Guards against a send that says nothing of the invoice made, sends a work order again
// without asking, or cuts texts to the invoice's shorter fields without saying so.
void TestSendToInvoice::sendTellsAndAsksFirst_data()
{
    QTest::addColumn<QString>("description");
    QTest::addColumn<bool>("sentBefore");
    QTest::addColumn<QString>("asked"); // the start of the second question, "" for none
    QTest::addColumn<bool>("yes");      // the answer to it
    QTest::addColumn<int>("invoices");
    QTest::newRow("told") << u"Brake service"_s << false << QString() << true << 1;
    QTest::newRow("sent before, no") << u"Brake service"_s << true << u"Invoice "_s << false << 1;
    QTest::newRow("sent before, yes") << u"Brake service"_s << true << u"Invoice "_s << true << 2;
    QTest::newRow("cut, no") << u"labour 1.5 h @ 120.00 brake pads front axle"_s << false
                             << u"The invoice keeps shorter texts"_s << false << 0;
    QTest::newRow("cut, yes") << u"labour 1.5 h @ 120.00 brake pads front axle"_s << false
                              << u"The invoice keeps shorter texts"_s << true << 1;
}

void TestSendToInvoice::sendTellsAndAsksFirst()
{
    QFETCH(QString, description);
    QFETCH(bool, sentBefore);
    QFETCH(QString, asked);
    QFETCH(bool, yes);
    QFETCH(int, invoices);
    ShopFolder shop;
    const qint32 wo =
        addWorkOrder(shop, [](WorkOrderHeader &h) { h.Customer_Name = u"Bront\u00eb"_s; },
                     {{Labour, description, 1, u"120.00"_s}});
    if (sentBefore)
        QVERIFY(sendWorkOrderToInvoice(shop.ctx, wo));
    shop.sink.clear();
    shop.sink.queueAnswers(QList<bool>{true, yes});
    const std::optional<qint32> made = sendWorkOrderToInvoice(shop.ctx, wo);
    QCOMPARE(shop.all<Invoice>().size(), invoices);
    const QList<Message> shown = shop.sink.messages();
    if (!asked.isEmpty()) {
        QVERIFY(shown.size() >= 2);
        QVERIFY2(shown.at(1).text.startsWith(asked), qPrintable(shown.at(1).text));
        QCOMPARE(shown.at(1).defaultButton, MessageAnswer::No);
        if (description.size() > 30)
            QVERIFY2(shown.at(1).text.contains(u"Line 1 description"_s),
                     qPrintable(shown.at(1).text));
    }
    QCOMPARE(bool(made), asked.isEmpty() || yes);
    if (made)
        QCOMPARE(shown.last().text,
                 u"Invoice %1 was made from work order %2."_s.arg(*made).arg(wo));
}

// Guards against a work order without lines failing or inventing amounts.
void TestSendToInvoice::workOrderWithoutLinesMakesInvoiceWithoutLines()
{
    ShopFolder shop;
    const qint32 wo = addWorkOrder(shop, customer, {});
    QVERIFY(sendWorkOrderToInvoice(shop.ctx, wo));
    const Invoice inv = shop.all<Invoice>().first();
    QCOMPARE(double(inv.Subtotal), 0.0);
    QCOMPARE(double(inv.Total), 10.50);
    QVERIFY(shop.all<InvItem>().isEmpty());
}

// Guards against a missing work order becoming an empty invoice.
void TestSendToInvoice::missingWorkOrderIsReported()
{
    ShopFolder shop;
    addWorkOrder(shop, customer, {});
    QVERIFY(!sendWorkOrderToInvoice(shop.ctx, 4711));
    QCOMPARE(shop.sink.messages().last().title, u"Fetch Error"_s);
    QVERIFY(lastText(shop.sink).startsWith(u"Could not fetch Work Order record.  "_s));
    QVERIFY(shop.all<Invoice>().isEmpty());
}

// Guards against quantities and amounts clipped, wrapped or half-written when they do not
// fit the invoice's smaller fields.
void TestSendToInvoice::unfitLineIsRefusedBeforeWriting_data()
{
    QTest::addColumn<qint32>("qty");
    QTest::addColumn<QString>("price");
    QTest::addColumn<QString>("named");

    QTest::newRow("quantity past 32767") << 40000 << u"1.00"_s << u"quantity 40000"_s;
    QTest::newRow("quantity below -32768") << -40000 << u"1.00"_s << u"quantity -40000"_s;
    QTest::newRow("price past 99,999.99") << 1 << u"100000.00"_s << u"price 100,000.00"_s;
    QTest::newRow("extended past 99,999.99")
        << 2 << u"60000.00"_s << u"extended amount 120,000.00"_s;
}

void TestSendToInvoice::unfitLineIsRefusedBeforeWriting()
{
    QFETCH(qint32, qty);
    QFETCH(QString, price);
    QFETCH(QString, named);

    ShopFolder shop;
    const qint32 wo = addWorkOrder(shop, [](WorkOrderHeader &) {},
                                   {{Parts, u"Oil filter"_s, 1, u"8.95"_s, true, true},
                                    {Labour, u"Engine rebuild"_s, qty, price, true, true}});
    QVERIFY(!sendWorkOrderToInvoice(shop.ctx, wo));
    const QString text = lastText(shop.sink);
    QVERIFY2(text.startsWith(u"Line 2 (\"Engine rebuild\")"_s), qPrintable(text));
    QVERIFY2(text.contains(named), qPrintable(text));
    QVERIFY2(text.contains(u"Nothing was written."_s), qPrintable(text));
    QVERIFY(shop.all<Invoice>().isEmpty());
    QVERIFY(shop.all<InvItem>().isEmpty());
}

// Guards against an invoice left with some of its lines when the store fails halfway, and a
// message that does not say which line failed and why.
void TestSendToInvoice::failureHalfwayLeavesNothing()
{
    ShopFolder shop;
    const qint32 wo = addWorkOrder(shop, customer,
                                   {{Parts, u"Oil filter"_s, 1, u"8.95"_s},
                                    {Parts, u"Motor oil 5W-30"_s, 5, u"4.10"_s},
                                    {Labour, u"Oil change"_s, 1, u"25.00"_s}});
    check(shop.ctx.file<InvItem>().open(), "create line file");
    shop.ctx.file<InvItem>().close();
    refuseInsertsFrom(shop.dir.filePath(u"INVITEM.tps"_s), 1, u"disk full"_s);

    QVERIFY(!sendWorkOrderToInvoice(shop.ctx, wo));
    const QString text = lastText(shop.sink);
    QVERIFY2(text.contains(u"Line 2 (\"Motor oil 5W-30\") could not be stored"_s),
             qPrintable(text));
    QVERIFY2(text.contains(u"disk full"_s), qPrintable(text));
    QVERIFY2(text.contains(u"Nothing was written."_s), qPrintable(text));
    QVERIFY(shop.all<Invoice>().isEmpty());
    QVERIFY(shop.all<InvItem>().isEmpty());
    // The storage layer's own message reached the user only inside that one message (after
    // the question and the list of texts the invoice cuts).
    QCOMPARE(shop.sink.messages().size(), 3);
}

QTEST_GUILESS_MAIN(TestSendToInvoice)
#include "tst_sendtoinvoice.moc"
