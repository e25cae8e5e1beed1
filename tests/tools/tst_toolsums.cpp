// The data tool stores the sums a header keeps of its rows (an invoice's subtotal, taxes,
// total, payments received and balance; a work order's subtotals and total; a purchase order's
// subtotal, sales tax and total) with every row it writes, as the program does: after `set`,
// `import` or `delete` of lines and payments every header equals what its stored rows make.
// Run as a process on a small shop of either store.

// The tables below are mostly string literals; they read better without a macro around each.
#undef QT_NO_CAST_FROM_ASCII

#include "context.h"
#include "database.h"
#include "derivedsums.h"
#include "filemanager.h"
#include "filetransaction.h"
#include "insertrecord.h"
#include "invoiceamounts.h"
#include "invoicefiles.h"
#include "masterfiles.h"
#include "purchaseamounts.h"
#include "purchasefiles.h"
#include "registry.h"
#include "teststore.h"
#include "toolshop.h"
#include "workorderamounts.h"
#include "workorderfiles.h"

#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

/// The tool run on a shop with \p args after --dir, \p csv in the file that "{in}" names.
ToolRun runOn(const ToolShop &shop, QStringList args, const QByteArray &csv)
{
    QTemporaryDir scratch;
    const QString in = scratch.filePath(QStringLiteral("in.csv"));
    QFile f(in);
    if (f.open(QIODevice::WriteOnly))
        f.write(csv);
    f.close();
    args.replaceInStrings(QStringLiteral("{in}"), in);
    return runDataTool(shop.path(), QStringList{"--dir", shop.path()} + args);
}

/// Every header record of the files that keep sums, as stored.
QHash<QString, QByteArray> headers(const ToolShop &shop)
{
    QHash<QString, QByteArray> stored;
    shop.data([&](Context &ctx) {
        for (FileId id : {FileId::Invoice, FileId::WorkOrderHeader, FileId::PurHead}) {
            FileManager &f = ctx.file(id);
            if (!f.open(false))
                continue;
            f.setStart(f.decl().primaryKey());
            for (int n = 1; f.next(); ++n)
                stored.insert(
                    f.decl().label + u' ' + QString::number(n),
                    QByteArray(reinterpret_cast<const char *>(f.record()), f.decl().recordBytes));
            f.close();
        }
    });
    return stored;
}

/// The headers whose stored sums differ from what their stored rows make, each named with the
/// field values that differ.
QStringList disagreeing(const ToolShop &shop)
{
    QStringList wrong;
    shop.data([&](Context &ctx) {
        for (FileId id : {FileId::Invoice, FileId::WorkOrderHeader, FileId::PurHead}) {
            FileTransaction tx(ctx, derivedsums::filesFor(id));
            if (!tx.begin()) {
                wrong.append(u"cannot read "_s + Registry::instance().file(id).label);
                continue;
            }
            FileManager &f = ctx.file(id);
            f.setStart(f.decl().primaryKey());
            for (int n = 1; f.next(); ++n) {
                QByteArray worked(reinterpret_cast<const char *>(f.record()), f.decl().recordBytes);
                const StoreStatus st = derivedsums::workInto(
                    ctx, id, reinterpret_cast<unsigned char *>(worked.data()));
                if (!st.ok() || std::memcmp(worked.constData(), f.record(), size_t(worked.size())))
                    wrong.append(f.decl().label + u' ' + QString::number(n) + u' ' + st.text);
            }
            tx.rollback();
        }
    });
    return wrong;
}

// Invoice 1 with a line and a payment, invoice 2 with nothing; work order 1 and purchase order 1
// with a line each; their sums stored as the program stores them.
void smallShop(Context &ctx)
{
    QVERIFY(insertRecord<Customer>(ctx, [](Customer &c, FileManager &) { c.No = 1; }));
    for (int no : {1, 2})
        QVERIFY(insertRecord<Invoice>(ctx, [&](Invoice &i, FileManager &) {
            i.No = no;
            i.CstNo = 1;
        }));
    QVERIFY(insertRecord<InvItem>(ctx, [](InvItem &l, FileManager &) {
        l.InvNo = u"1"_s;
        l.QUANTITY = 1;
        (void)l.PRICE.set(Decimal(1000, 2));
        (void)l.Extended.set(Decimal(1000, 2));
        (void)l.TAX1.set(Decimal(70, 2));
    }));
    QVERIFY(insertRecord<Payments>(ctx, [](Payments &p, FileManager &) {
        p.InvoiceNbr = 1;
        p.METHOD = u"Cash"_s;
        (void)p.AMOUNT.set(Decimal(400, 2));
    }));
    QVERIFY(insertRecord<WorkOrderHeader>(ctx, [](WorkOrderHeader &h, FileManager &) {
        h.WorkOrderNo = 1;
        h.CustomerID = 1;
    }));
    QVERIFY(insertRecord<WorkOrderItem>(ctx, [](WorkOrderItem &l, FileManager &) {
        l.WORKORDERNO = 1;
        l.TYPE = PartsAndMaterials.toString();
        l.QTY = 1;
        (void)l.PRICE.set(Decimal(2000, 2));
        (void)l.TOTAL.set(Decimal(2000, 2));
    }));
    QVERIFY(insertRecord<PurHead>(ctx, [](PurHead &h, FileManager &) { h.OrderNO = 1; }));
    QVERIFY(insertRecord<PurItems>(ctx, [](PurItems &l, FileManager &) {
        l.OrdetNo = u"1"_s;
        (void)l.QTY.set(Decimal::fromInt(1));
        l.PRICE = 30;
        l.EXTENDED = 30;
    }));
}

} // namespace

class TstToolSums : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase()
    {
        SKIP_WITHOUT_TEST_STORE();
        declareInvoiceSums();
        declareWorkOrderSums();
        declarePurchaseSums();
    }

    // Guards against the tool writing lines and payments without their headers' sums, so that
    // a list and a form showed totals and balances that disagreed with the rows until the
    // program next saved the header.
    void headersFollowTheirRows_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QByteArray>("csv");
        QTest::addColumn<QStringList>("changed");
        QTest::newRow("import invoice lines")
            << QStringList{"import", "InvItem", "{in}"}
            << QByteArray("Itm:InvNo,Itm:QUANTITY,Itm:PRICE,Itm:Extended,Itm:TAX1\n"
                          "1,1,5.00,5.00,0.35\n2,1,7.00,7.00,0.49\n2,2,1.50,3.00,0.21\n")
            << QStringList{"Invoice 1", "Invoice 2"};
        QTest::newRow("import payments")
            << QStringList{"import", "Payments", "{in}"}
            << QByteArray("PAY:InvoiceNbr,PAY:METHOD,PAY:AMOUNT\n1,Card,3.00\n2,Cash,1.00\n")
            << QStringList{"Invoice 1", "Invoice 2"};
        QTest::newRow("set a line's amount")
            << QStringList{"set", "InvItem", "Itm:ROW=1", "--to", "Itm:Extended=12.00"}
            << QByteArray() << QStringList{"Invoice 1"};
        QTest::newRow("set moves a line to another invoice")
            << QStringList{"set", "InvItem", "Itm:ROW=1", "--to", "Itm:InvNo=2"} << QByteArray()
            << QStringList{"Invoice 1", "Invoice 2"};
        QTest::newRow("set a payment")
            << QStringList{"set", "Payments", "PAY:PAYMENTID=1", "--to", "PAY:AMOUNT=9.00"}
            << QByteArray() << QStringList{"Invoice 1"};
        QTest::newRow("delete a payment") << QStringList{"delete", "Payments", "PAY:PAYMENTID=1"}
                                          << QByteArray() << QStringList{"Invoice 1"};
        QTest::newRow("import work order lines")
            << QStringList{"import", "WorkOrderItem", "{in}"}
            << QByteArray("Wor:WORKORDERNO,Wor:TYPE,Wor:QTY,Wor:PRICE,Wor:TOTAL\n"
                          "1,Service and Labor,2,40.00,80.00\n")
            << QStringList{"WorkOrderHeader 1"};
        QTest::newRow("set a work order line")
            << QStringList{"set", "WorkOrderItem", "Wor:WOLINEID=1", "--to", "Wor:TOTAL=25.00"}
            << QByteArray() << QStringList{"WorkOrderHeader 1"};
        QTest::newRow("import purchase order lines")
            << QStringList{"import", "PurItems", "{in}"}
            << QByteArray("PIT:OrdetNo,PIT:QTY,PIT:PRICE,PIT:EXTENDED,PIT:TAX1\n"
                          "1,1,6.00,6.00,0.42\n")
            << QStringList{"PurHead 1"};
    }
    void headersFollowTheirRows()
    {
        QFETCH(QStringList, args);
        QFETCH(QByteArray, csv);
        QFETCH(QStringList, changed);
        ToolShop shop;
        shop.data([](Context &ctx) { smallShop(ctx); });
        QCOMPARE(disagreeing(shop).join(u'|'), QString());
        const QHash<QString, QByteArray> before = headers(shop);
        const ToolRun r = runOn(shop, args, csv);
        QVERIFY2(r.status == 0, qPrintable(r.out + r.err));
        QCOMPARE(disagreeing(shop).join(u'|'), QString());
        const QHash<QString, QByteArray> after = headers(shop);
        QCOMPARE(after.size(), before.size());
        QStringList moved;
        for (auto it = before.begin(); it != before.end(); ++it)
            if (after.value(it.key()) != it.value())
                moved.append(it.key());
        moved.sort();
        QCOMPARE(moved, changed);
    }

    // Guards against rows whose sums the header's fields cannot hold being stored beside a
    // header that still shows the old sums: the import is refused naming the header and the
    // field, and nothing is stored.
    void rowsWhoseSumsDoNotFitAreRefused()
    {
        ToolShop shop;
        shop.data([](Context &ctx) { smallShop(ctx); });
        const QHash<QString, QByteArray> before = headers(shop);
        // Each payment fits its field; together they make more than the invoice's payments
        // received (dec(7,2)) holds.
        const ToolRun r = runOn(shop, {"import", "Payments", "{in}"},
                                "PAY:InvoiceNbr,PAY:METHOD,PAY:AMOUNT\n"
                                "2,Card,99999.99\n2,Card,99999.99\n");
        QCOMPARE(r.status, 1);
        QVERIFY2(r.err.contains("Invoice 2") && r.err.contains("Payments Rcvd"), qPrintable(r.err));
        QCOMPARE(headers(shop), before);
        shop.data([](Context &ctx) {
            qint64 rows = -1;
            FileManager &f = ctx.file(FileId::Payments);
            QVERIFY(f.open(false));
            f.table()->count(&rows);
            QCOMPARE(rows, 1);
            f.close();
        });
    }
};

QTEST_GUILESS_MAIN(TstToolSums)
#include "tst_toolsums.moc"
