/*
 * A smoke test that drives a customer file through a context. Records are primed, inserted, read
 * in key order and fetched by number. A work order with three items is then attached to customer
 * 3, so deleting that customer is refused until the work order is removed. Closing both relation
 * sets must leave the open counts at zero.
 */
#include "context.h"
#include "database.h"
#include "filemanager.h"
#include "masterfiles.h"
#include "invoicefiles.h"
#include "relationmanager.h"
#include "teststore.h"
#include "workorderfiles.h"

#include <QTemporaryDir>
#include <QTest>

class TstSmoke : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { SKIP_WITHOUT_TEST_STORE(); }

    void basics()
    {
        QTemporaryDir dir;
        Database db(testStorage(dir.path()));
        CapturingMessageSink sink;
        Context ctx(db, sink);
        auto &cst = ctx.relations<Customer>();
        QVERIFY(cst.open());
        auto &f = ctx.file<Customer>();
        for (int i = 0; i < 5; ++i) {
            QVERIFY(f.prime());
            // Names run from Name4 down to Name0, so an ascending read proves key order rather
            // than storage order.
            ctx.buffer<Customer>().LName = QStringLiteral("Name%1").arg(4 - i);
            QVERIFY(f.insert());
        }
        // Priming numbers sequentially, so the fifth insert holds number 5.
        QCOMPARE(ctx.buffer<Customer>().No, 5);
        f.setStart(1);
        QStringList names;
        while (f.next())
            names << ctx.buffer<Customer>().LName.toString();
        QCOMPARE(names, QStringList({QStringLiteral("Name0"), QStringLiteral("Name1"), QStringLiteral("Name2"), QStringLiteral("Name3"), QStringLiteral("Name4")}));
        ctx.buffer<Customer>().No = 3;
        // Key 0 looks the record up by No: customer 3 came from i = 2, so it holds Name2.
        QVERIFY(f.fetch(0));
        QCOMPARE(ctx.buffer<Customer>().LName.toString(), QStringLiteral("Name2"));
        // work order for customer 3 -> delete restricted
        auto &woh = ctx.relations<WorkOrderHeader>();
        QVERIFY(woh.open());
        QVERIFY(ctx.file<WorkOrderHeader>().prime());
        ctx.buffer<WorkOrderHeader>().CustomerID = 3;
        QVERIFY(ctx.file<WorkOrderHeader>().insert());
        for (int i = 0; i < 3; ++i) {
            QVERIFY(ctx.file<WorkOrderItem>().prime());
            ctx.buffer<WorkOrderItem>().WORKORDERNO = ctx.buffer<WorkOrderHeader>().WorkOrderNo;
            QVERIFY(ctx.file<WorkOrderItem>().insert());
        }
        QVERIFY(!cst.remove());
        QCOMPARE(sink.numbers().last(), 33);
        QVERIFY(sink.messages().last().text.contains(QStringLiteral("WorkOrderHeader")));
        // Removing the header also takes its three items, as the zero count below checks.
        QVERIFY(woh.remove());
        qint64 n = 0;
        ctx.file<WorkOrderItem>().table()->count(&n);
        QCOMPARE(n, 0);
        QVERIFY(cst.remove());
        ctx.buffer<Customer>().No = 3;
        QCOMPARE(f.fetch(0).code(), Result::Code::NotFound);
        woh.close();
        cst.close();
        // Closing the relation sets must release the related files they opened too.
        QCOMPARE(f.openCount(), 0);
        QCOMPARE(ctx.file<Company>().openCount(), 0);
        QCOMPARE(ctx.file<WorkOrderItem>().openCount(), 0);
    }
};

QTEST_GUILESS_MAIN(TstSmoke)
#include "tst_smoke.moc"
