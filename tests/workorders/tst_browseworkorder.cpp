// The work order list: its joined view, headings, tabs, "Send to Invoice" on the "Date" tab
// and the relevance search with its shared mode.

#include "accesskeys.h"
#include "browselist.h"
#include "browseworkorder.h"
#include "fuzzymode.h"
#include "invoicefiles.h"
#include "listmodel.h"
#include "masterfiles.h"
#include "recordfields.h"
#include "windowfixture.h"
#include "workorderfiles.h"

#include <QLineEdit>
#include <QTabWidget>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct Shop : WindowFixture
{
    qint32 workOrder(qint32 account, const QString &name, qint32 day)
    {
        const qint32 no = add<WorkOrderHeader>([&](WorkOrderHeader &h) {
                              h.CustomerID = account;
                              h.Customer_Name = name;
                              h.WO_Date = day;
                          }).WorkOrderNo;
        ctx.file<WorkOrderHeader>().close();
        return no;
    }
    ~Shop() { closeAllWindows(); }

    qint32 account(const QString &last)
    {
        const qint32 no = add<Customer>([&](Customer &c) { c.LName = last; }).No;
        ctx.file<Customer>().close();
        return no;
    }
};

QString cell(BrowseList *list, int row, int column)
{
    return list->model()->data(list->model()->index(row, column)).toString().trimmed();
}

QStringList names(BrowseList *list)
{
    QStringList out;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        out.append(cell(list, r, 4));
    return out;
}

} // namespace

class TestBrowseWorkOrder : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { FuzzyMode::setOn(u"BrowseWorkOrder"_s, false); }

    void largestAmountsShowWhole_data() { WindowFixture::signRows(); }

    // Guards against a money column that shows an amount as # marks or cuts it: each sum of a
    // work order, at its largest and most negative, shows whole in its column.
    void largestAmountsShowWhole()
    {
        QFETCH(QString, sign);
        Shop shop;
        shop.add<WorkOrderHeader>([&](WorkOrderHeader &h) {
            setField(h, u"SL_Subtotal", sign + u"9999999.99"_s);
            setField(h, u"SL_Tax", sign + u"99999.99"_s);
            setField(h, u"PM_Subtotal", sign + u"9999999.99"_s);
            setField(h, u"PM_Tax", sign + u"99999.99"_s);
        });
        shop.ctx.file<WorkOrderHeader>().close();
        QPointer<BrowseWorkOrder> w = shop.openList<BrowseWorkOrder>(shop.chain());
        QTableView *view = w->list()->view();
        QTRY_COMPARE(view->model()->rowCount(), 1);
        QCOMPARE(WindowFixture::cellWhole(*view, 0, 8), sign + u"$9,999,999.99"_s);
        QCOMPARE(WindowFixture::cellWhole(*view, 0, 9), sign + u"$99,999.99"_s);
        QCOMPARE(WindowFixture::cellWhole(*view, 0, 10), sign + u"$9,999,999.99"_s);
        QCOMPARE(WindowFixture::cellWhole(*view, 0, 11), sign + u"$99,999.99"_s);
    }

    // Guards against a work order whose account is gone dropping out of the list, and the
    // parts tax headed as the service tax.
    void joinedRowsAndHeadings()
    {
        Shop shop;
        const qint32 adams = shop.account(u"Adams"_s);
        const qint32 day = qint32(QDate(2024, 3, 15).toJulianDay());
        shop.workOrder(adams, u"Ann Adams"_s, day);
        shop.workOrder(4242, u"Nobody"_s, day + 1);
        QPointer<BrowseWorkOrder> w = shop.openList<BrowseWorkOrder>(shop.chain());
        BrowseList *list = w->list();
        QCOMPARE(list->model()->rowCount(), 2);
        QCOMPARE(names(list), (QStringList{u"Ann Adams"_s, u"Nobody"_s}));
        QCOMPARE(cell(list, 0, 7), u"Adams"_s);
        QCOMPARE(cell(list, 1, 7), QString());
        QCOMPARE(cell(list, 0, 1), u"03/15/2024"_s);
        QCOMPARE(list->model()->headerData(9, Qt::Horizontal).toString(), u"Tax"_s);
        QCOMPARE(list->model()->headerData(11, Qt::Horizontal).toString(), u"Tax"_s);
        QCOMPARE(list->model()->columns()[11].group, u"Parts\\Materials"_s);
        w->close();
    }

    // Guards against "Send to Invoice" showing on a tab other than "Date", and the list not
    // opening on the "Date" tab.
    void sendToInvoiceOnlyOnTheDateTab()
    {
        Shop shop;
        QPointer<BrowseWorkOrder> w = shop.openList<BrowseWorkOrder>(shop.chain());
        QCOMPARE(AccessKeys::withKeyAt(w->sortTabs()->tabText(w->sortTabs()->currentIndex()), -1),
                 u"Date"_s);
        QVERIFY(w->sendToInvoiceButton()->isVisible());
        w->sortTabs()->setCurrentIndex(1);
        QVERIFY(!w->sendToInvoiceButton()->isVisible());
        w->sortTabs()->setCurrentIndex(0);
        QVERIFY(w->sendToInvoiceButton()->isVisible());
        w->close();
    }

    // Guards against the "Date" tab reading each digit typed as a day number instead of
    // locating the date typed ("3/14/24" finds that day or the next one after).
    void dateTabLocatesATypedDate_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("found");
        QTest::newRow("a day between") << u"3/14/24"_s << u"Betty Young"_s;
        QTest::newRow("the day itself") << u"3/20/24"_s << u"Alan Xavier"_s;
        QTest::newRow("before all") << u"1/1/24"_s << u"Carl Zimmer"_s;
    }
    void dateTabLocatesATypedDate()
    {
        QFETCH(QString, typed);
        QFETCH(QString, found);
        Shop shop;
        shop.workOrder(0, u"Carl Zimmer"_s, qint32(QDate(2024, 3, 10).toJulianDay()));
        shop.workOrder(0, u"Betty Young"_s, qint32(QDate(2024, 3, 15).toJulianDay()));
        shop.workOrder(0, u"Alan Xavier"_s, qint32(QDate(2024, 3, 20).toJulianDay()));
        QPointer<BrowseWorkOrder> w = shop.openList<BrowseWorkOrder>(shop.chain());
        BrowseList *list = w->list();
        auto *entry = w->findChild<QLineEdit *>(u"WOR:WO_DATE"_s);
        QVERIFY(entry);
        // The first character typed in the list goes to the entry, the rest is typed there.
        QTest::keyClick(list->view(), typed.at(0).toLatin1());
        QCOMPARE(entry->text(), typed.left(1));
        QTest::keyClicks(entry, typed.mid(1));
        QTest::keyClick(entry, Qt::Key_Return);
        QCOMPARE(cell(list, list->currentRow(), 4), found);
        w->close();
    }

    // Guards against a relevance order that a tab change leaves, "&Search" with nothing typed
    // changing the order, or "&Clear" not going back to the tab's order.
    void relevanceSearchAndItsMode()
    {
        Shop shop;
        const qint32 day = qint32(QDate(2024, 3, 15).toJulianDay());
        shop.workOrder(0, u"Carl Zimmer"_s, day);
        shop.workOrder(0, u"Betty Young"_s, day + 1);
        shop.workOrder(0, u"Alan Xavier"_s, day + 2);
        QPointer<BrowseWorkOrder> w = shop.openList<BrowseWorkOrder>(shop.chain());
        BrowseList *list = w->list();
        const QStringList byDate{u"Carl Zimmer"_s, u"Betty Young"_s, u"Alan Xavier"_s};
        QCOMPARE(names(list), byDate);

        w->searchButton()->click();
        QCOMPARE(names(list), byDate);
        QVERIFY(!FuzzyMode::isOn(u"BrowseWorkOrder"_s));

        w->searchEntry()->setText(u"xavier"_s);
        w->searchButton()->click();
        QTRY_VERIFY(!list->isScanning());
        QVERIFY(FuzzyMode::isOn(u"BrowseWorkOrder"_s));
        QCOMPARE(names(list).first(), u"Alan Xavier"_s);

        w->sortTabs()->setCurrentIndex(2);
        QCOMPARE(names(list).first(), u"Alan Xavier"_s);

        w->clearButton()->click();
        QVERIFY(w->searchEntry()->text().isEmpty());
        QVERIFY(!FuzzyMode::isOn(u"BrowseWorkOrder"_s));
        w->sortTabs()->setCurrentIndex(0);
        QCOMPARE(names(list), byDate);
        w->close();
    }

    // Guards against "Send to Invoice" sending another row than the highlighted one, or
    // nothing at all.
    void sendToInvoiceSendsTheHighlightedWorkOrder()
    {
        Shop shop;
        const qint32 day = qint32(QDate(2024, 3, 15).toJulianDay());
        shop.workOrder(0, u"First"_s, day);
        const qint32 second = shop.workOrder(0, u"Second"_s, day + 1);
        shop.add<WorkOrderItem>([&](WorkOrderItem &l) {
            l.WORKORDERNO = second;
            l.TYPE = u"Parts and Materials"_s;
            l.QTY = 2;
            (void)l.PRICE.set(*Decimal::parse(u"10.00"));
            (void)l.TOTAL.set(*Decimal::parse(u"20.00"));
        });
        shop.ctx.file<WorkOrderItem>().close();
        QPointer<BrowseWorkOrder> w = shop.openList<BrowseWorkOrder>(shop.chain());
        w->list()->toLast();
        QCOMPARE(cell(w->list(), w->list()->currentRow(), 4), u"Second"_s);
        shop.sink.queueAnswers(QList<bool>{true});
        w->sendToInvoiceButton()->click();
        const QList<Invoice> invoices = shop.all<Invoice>();
        QCOMPARE(invoices.size(), 1);
        QCOMPARE(invoices.first().Name.toString(), u"Second"_s);
        w->close();
    }
};

QTEST_MAIN(TestBrowseWorkOrder)
#include "tst_browseworkorder.moc"
