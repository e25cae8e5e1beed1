// The purchase order list: its columns, the incremental locators shown in the tabs' entries,
// the vendor order, the relevance search with its shared mode, and the delete refusal of an
// order that still has lines.

#include "accesskeys.h"
#include "browselist.h"
#include "browsepurchords.h"
#include "fuzzymode.h"
#include "listmodel.h"
#include "purchasefiles.h"
#include "windowfixture.h"

#include <QTabWidget>

using namespace Qt::StringLiterals;

namespace {

const QString Kind = u"BrowsePurchOrds"_s;

struct Shop : WindowFixture
{
    ~Shop() { closeAllWindows(); }

    qint32 order(const QString &vendor, qint32 day)
    {
        const qint32 no = add<PurHead>([&](PurHead &h) {
                              h.VendorId = vendor;
                              h.Date = day ? QString::number(day) : QString();
                          }).OrderNO;
        ctx.file<PurHead>().close();
        return no;
    }

    /// Orders 1 to \p count, vendor "V" plus the number's last digit, dated from 2024-03-01.
    void orders(int count)
    {
        const qint32 first = qint32(QDate(2024, 3, 1).toJulianDay());
        for (int i = 1; i <= count; ++i)
            order(u"V%1"_s.arg(i % 10), first + i);
    }
};

QString cell(BrowseList *list, int row, int column)
{
    return list->model()->data(list->model()->index(row, column)).toString().trimmed();
}

QString current(BrowseList *list, int column)
{
    return cell(list, list->currentRow(), column);
}

} // namespace

class TestBrowsePurchOrds : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void cleanup() { FuzzyMode::setOn(Kind, false); }

    // Guards against the date shown as the day number it is held as, a blank date shown as
    // a date, or the list not opening on the order number tab, lowest first.
    void columnsAndFirstOrder()
    {
        Shop shop;
        shop.order(u"ACME"_s, qint32(QDate(2026, 3, 14).toJulianDay()));
        shop.order(u"BOLT"_s, 0);
        QPointer<BrowsePurchOrds> w = shop.openList<BrowsePurchOrds>(shop.chain());
        BrowseList *list = w->list();
        QCOMPARE(AccessKeys::withKeyAt(w->sortTabs()->tabText(w->sortTabs()->currentIndex()), -1),
                 u"By Order No"_s);
        QCOMPARE(list->model()->rowCount(), 2);
        QCOMPARE(cell(list, 0, 0), u"1"_s);
        QCOMPARE(cell(list, 0, 1), u"ACME"_s);
        QCOMPARE(cell(list, 0, 2), u"03/14/2026"_s);
        QCOMPARE(cell(list, 1, 2), QString());
        QCOMPARE(list->model()->headerData(0, Qt::Horizontal).toString(), u"Order NO"_s);
        w->close();
    }

    // Guards against typed characters replacing instead of adding to the search text, the
    // text not shown in the tab's entry, or a locator comparing numbers as text (12 after 100).
    void incrementalLocators_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("found");
        QTest::newRow("order number 12") << 0 << u"12"_s << u"12"_s << 0 << u"12"_s;
        QTest::newRow("order past the last") << 0 << u"999"_s << u"999"_s << 0 << u"120"_s;
        QTest::newRow("vendor, any case") << 1 << u"v7"_s << u"v7"_s << 1 << u"V7"_s;
    }
    void incrementalLocators()
    {
        QFETCH(int, tab);
        QFETCH(QString, typed);
        QFETCH(QString, entry);
        QFETCH(int, column);
        QFETCH(QString, found);
        Shop shop;
        shop.orders(120);
        QPointer<BrowsePurchOrds> w = shop.openList<BrowsePurchOrds>(shop.chain());
        w->sortTabs()->setCurrentIndex(tab);
        BrowseList *list = w->list();
        list->view()->setFocus();
        QTest::keyClicks(list->view(), typed);
        QLineEdit *shown = tab == 0 ? w->orderLocator() : w->vendorLocator();
        QCOMPARE(shown->text(), entry);
        QTRY_COMPARE(current(list, column), found);
        w->close();
    }

    // Guards against orders of one vendor not coming in the order they were stored.
    void vendorTabKeepsStoredOrder()
    {
        Shop shop;
        shop.order(u"B"_s, 0);
        shop.order(u"A"_s, 0);
        shop.order(u"B"_s, 0);
        QPointer<BrowsePurchOrds> w = shop.openList<BrowsePurchOrds>(shop.chain());
        w->sortTabs()->setCurrentIndex(1);
        BrowseList *list = w->list();
        QStringList rows;
        for (int r = 0; r < list->model()->rowCount(); ++r)
            rows << cell(list, r, 1) + cell(list, r, 0);
        QCOMPARE(rows, (QStringList{u"A2"_s, u"B1"_s, u"B3"_s}));
        w->close();
    }

    // Guards against a relevance order that a tab change leaves, "&Search" with nothing
    // typed changing the order, a second list not sharing the mode, or "&Clear" not going
    // back to the tab's order.
    void relevanceSearchIsShared()
    {
        Shop shop;
        shop.order(u"ACME"_s, 0);
        shop.order(u"BOLT"_s, 0);
        shop.order(u"ZENITH"_s, 0);
        QPointer<BrowsePurchOrds> w = shop.openList<BrowsePurchOrds>(shop.chain());
        BrowseList *list = w->list();
        w->searchButton()->click();
        QVERIFY(!FuzzyMode::isOn(Kind));
        QCOMPARE(cell(list, 0, 1), u"ACME"_s);

        w->searchEntry()->setText(u"zenith"_s);
        w->searchButton()->click();
        QTRY_VERIFY(!list->isScanning());
        QVERIFY(FuzzyMode::isOn(Kind));
        QCOMPARE(cell(list, 0, 1), u"ZENITH"_s);
        w->sortTabs()->setCurrentIndex(1);
        QCOMPARE(cell(list, 0, 1), u"ZENITH"_s);

        QPointer<BrowsePurchOrds> other = shop.openList<BrowsePurchOrds>(shop.chain());
        QTRY_VERIFY(!other->list()->isScanning());
        QCOMPARE(other->list()->lastAppliedOrder(), w->list()->lastAppliedOrder());

        w->clearButton()->click();
        QVERIFY(w->searchEntry()->text().isEmpty());
        QVERIFY(!FuzzyMode::isOn(Kind));
        QCOMPARE(cell(list, 0, 1), u"ACME"_s);
        other->close();
        w->close();
    }

    // Guards against an order with lines being deleted (its lines would be left to no order),
    // or an order without lines kept after "Confirm Delete".
    void deleteRefusesAnOrderWithLines()
    {
        Shop shop;
        const qint32 withLines = shop.order(u"ACME"_s, 0);
        shop.order(u"BOLT"_s, 0);
        shop.add<PurItems>([&](PurItems &l) { l.OrdetNo = QString::number(withLines); });
        shop.ctx.file<PurItems>().close();
        QPointer<BrowsePurchOrds> w = shop.openList<BrowsePurchOrds>(shop.chain());
        BrowseList *list = w->list();
        list->toFirst();
        shop.sink.clear();
        shop.sink.queueAnswers(QList<bool>{true});
        list->deleteRecord();
        QVERIFY(shop.sink.numbers().contains(33));
        QCOMPARE(shop.all<PurHead>().size(), 2);
        list->toLast();
        shop.sink.queueAnswers(QList<bool>{true});
        list->deleteRecord();
        QCOMPARE(shop.all<PurHead>().size(), 1);
        w->close();
    }
};

QTEST_MAIN(TestBrowsePurchOrds)
#include "tst_browsepurchords.moc"
