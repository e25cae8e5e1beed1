// The account list and picker: the tabs that choose the sort order, entry and step locators,
// the header sort, the picker's answers and the referential refusal of a delete.

#include "accesskeys.h"
#include "browsecustomer.h"
#include "browselist.h"
#include "invoicefiles.h"
#include "listmodel.h"
#include "masterfiles.h"
#include "selectcustomer.h"
#include "windowfixture.h"
#include "workorderfiles.h"

#include <QAbstractItemModelTester>
#include <QHeaderView>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Columns of the account list.
constexpr int ColNumber = 0;
constexpr int ColLastName = 3;
constexpr int ColBusiness = 4;
constexpr int ColCity = 6;
// Tabs of the account list.
constexpr int TabNumber = 0;
constexpr int TabLastName = 1;
constexpr int TabBusiness = 2;

struct Shop : WindowFixture
{
    qint64 account(qint64 number, const QString &last, const QString &business = {},
                   const QString &city = {}, const QString &first = {})
    {
        return add<Customer>([&](Customer &c) {
                   if (number > 0)
                       c.No = qint32(number);
                   c.LName = last;
                   c.FName = first;
                   c.BName = business;
                   c.City = city;
               })
            .No;
    }

    /// Smith, Smyth, smart and others, stored out of every order.
    void names()
    {
        account(1300, u"Smyth"_s, u"Acme"_s, u"Bath"_s);
        account(1100, u"Jones"_s, u"Zeta"_s, u"York"_s);
        account(1250, u"Smith"_s, u"Bolt"_s, u"Ayr"_s);
        account(1200, u"smart"_s, u"Crest"_s, u"Leeds"_s);
        account(1400, u"Young"_s, u"Delta"_s, u"Hull"_s);
    }

    BrowseCustomer *openAccounts() { return openList<BrowseCustomer>(chain()); }
};

QString cell(BrowseList *list, int row, int column)
{
    return list->model()->data(list->model()->index(row, column)).toString().trimmed();
}

QString currentCell(BrowseList *list, int column)
{
    return cell(list, list->currentRow(), column);
}

QStringList columnText(BrowseList *list, int column)
{
    QStringList texts;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        texts.append(cell(list, r, column));
    return texts;
}

} // namespace

class TestBrowseCustomer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Guards against a tab that does not choose its sort order, or a list that opens on
    // another order than the account number's.
    void tabsChooseTheSortOrder()
    {
        Shop shop;
        shop.names();
        QPointer<BrowseCustomer> w = shop.openAccounts();
        BrowseList *list = w->list();
        new QAbstractItemModelTester(list->model(), w);
        QCOMPARE(w->sortTabs()->count(), 4);
        QCOMPARE(AccessKeys::withKeyAt(w->sortTabs()->tabText(TabNumber), -1), u"Account Number"_s);
        QCOMPARE(columnText(list, ColNumber),
                 QStringList({u"1100"_s, u"1200"_s, u"1250"_s, u"1300"_s, u"1400"_s}));
        w->sortTabs()->setCurrentIndex(TabLastName);
        // Last names compare without regard to case.
        QCOMPARE(columnText(list, ColLastName),
                 QStringList({u"Jones"_s, u"smart"_s, u"Smith"_s, u"Smyth"_s, u"Young"_s}));
        w->sortTabs()->setCurrentIndex(TabBusiness);
        QCOMPARE(columnText(list, ColBusiness),
                 QStringList({u"Acme"_s, u"Bolt"_s, u"Crest"_s, u"Delta"_s, u"Zeta"_s}));
        // Only the selected tab's locator entry shows.
        QVERIFY(w->locatorEntry(2)->isVisible());
        QVERIFY(!w->locatorEntry(1)->isVisible());
        w->close();
    }

    // Guards against an entry locator that compares case, moves on each character instead of
    // on completion, or stays put when the typed value lies between two rows.
    void entryLocatorFindsTheFirstRowAtOrAfter_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<int>("sort");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("column");
        QTest::addColumn<QString>("expected");
        QTest::newRow("smi reaches Smith before Smyth")
            << TabLastName << 1 << u"smi"_s << ColLastName << u"Smith"_s;
        QTest::newRow("upper case") << TabLastName << 1 << u"SMY"_s << ColLastName << u"Smyth"_s;
        QTest::newRow("between names") << TabLastName << 1 << u"sn"_s << ColLastName << u"Young"_s;
        QTest::newRow("existing number") << TabNumber << 4 << u"1250"_s << ColNumber << u"1250"_s;
        QTest::newRow("next higher number")
            << TabNumber << 4 << u"1251"_s << ColNumber << u"1300"_s;
        QTest::newRow("business") << TabBusiness << 2 << u"c"_s << ColBusiness << u"Crest"_s;
    }
    void entryLocatorFindsTheFirstRowAtOrAfter()
    {
        QFETCH(int, tab);
        QFETCH(int, sort);
        QFETCH(QString, typed);
        QFETCH(int, column);
        QFETCH(QString, expected);
        Shop shop;
        shop.names();
        QPointer<BrowseCustomer> w = shop.openAccounts();
        w->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(w));
        BrowseList *list = w->list();
        w->sortTabs()->setCurrentIndex(tab);
        QCOMPARE(list->currentRow(), 0);
        const QString first = currentCell(list, column);

        // A character typed in the list goes to the tab's entry, which takes the focus.
        list->view()->setFocus();
        QTest::keyClicks(list->view(), typed.left(1));
        QLineEdit *entry = w->locatorEntry(sort);
        QCOMPARE(QApplication::focusWidget(), entry);
        QCOMPARE(entry->text(), typed.left(1));
        QTest::keyClicks(entry, typed.mid(1));
        QCOMPARE(currentCell(list, column), first); // nothing moves before completion
        QTest::keyClick(entry, Qt::Key_Tab);
        QCOMPARE(currentCell(list, column), expected);
        w->close();
    }

    // Guards against a header order that survives a change of tab (the list would show the
    // new tab's locator over rows in another order), and against a cleared header order that
    // does not return to the tab's order.
    void headerSortGivesWayToTheTab()
    {
        Shop shop;
        shop.names();
        QPointer<BrowseCustomer> w = shop.openAccounts();
        BrowseList *list = w->list();
        QSignalSpy reports(list, &BrowseList::headerSortChanged);
        w->sortTabs()->setCurrentIndex(TabLastName);
        const QStringList byLastName = columnText(list, ColLastName);

        QTest::mouseClick(
            list->view()->horizontalHeader()->viewport(), Qt::LeftButton, {},
            QPoint(list->view()->horizontalHeader()->sectionViewportPosition(ColCity) + 5, 5));
        QVERIFY(list->hasHeaderSort());
        QCOMPARE(columnText(list, ColCity),
                 QStringList({u"Ayr"_s, u"Bath"_s, u"Hull"_s, u"Leeds"_s, u"York"_s}));
        QCOMPARE(reports.size(), 1);
        QVERIFY(!reports.last().at(0).toString().isEmpty());

        w->sortTabs()->setCurrentIndex(TabBusiness);
        QVERIFY(!list->hasHeaderSort());
        QVERIFY(reports.last().at(0).toString().isEmpty());
        QCOMPARE(columnText(list, ColBusiness),
                 QStringList({u"Acme"_s, u"Bolt"_s, u"Crest"_s, u"Delta"_s, u"Zeta"_s}));
        w->sortTabs()->setCurrentIndex(TabLastName);
        QCOMPARE(columnText(list, ColLastName), byLastName);

        // Cleared by its heading (ascending, descending, off): back to the tab's order.
        list->clickHeading(ColCity);
        list->clickHeading(ColCity);
        QCOMPARE(columnText(list, ColCity).first(), u"York"_s);
        list->clickHeading(ColCity);
        QVERIFY(!list->hasHeaderSort());
        QCOMPARE(columnText(list, ColLastName), byLastName);
        w->close();
    }

    // Guards against deleting an account that still has invoices, vehicles or work orders:
    // the delete must be refused with message 33 naming the child file, and the account stays;
    // and against a question that does not say which account it deletes.
    void deleteRefusedWhileChildrenExist_data()
    {
        QTest::addColumn<QString>("child");
        QTest::newRow("invoice") << u"Invoice"_s;
        QTest::newRow("vehicle") << u"Vehicle"_s;
        QTest::newRow("work order") << u"WorkOrderHeader"_s;
    }
    void deleteRefusedWhileChildrenExist()
    {
        QFETCH(QString, child);
        Shop shop;
        const qint64 no = shop.account(0, u"Smith"_s);
        if (child == u"Invoice")
            shop.add<Invoice>([&](Invoice &i) { i.CstNo = qint32(no); });
        else if (child == u"Vehicle")
            shop.add<Vehicle>([&](Vehicle &v) { v.NO = qint32(no); });
        else
            shop.add<WorkOrderHeader>([&](WorkOrderHeader &h) { h.CustomerID = qint32(no); });
        QPointer<BrowseCustomer> w = shop.openAccounts();
        shop.sink.clear();
        shop.sink.queueAnswers(QList<bool>{true});
        QTest::mouseClick(w->list()->button(BrowseList::Action::Delete), Qt::LeftButton);
        const QList<Message> shown = shop.sink.messages();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(0).title, u"Confirm Delete"_s);
        // The question names the account, with No under Enter.
        QCOMPARE(shown.at(0).text, u"Delete account %1 for Smith?"_s.arg(no));
        QCOMPARE(shown.at(0).defaultButton, MessageAnswer::No);
        QCOMPARE(shown.at(1).number, 33);
        QVERIFY2(shown.at(1).text.contains(child), qPrintable(shown.at(1).text));
        QCOMPARE(shop.all<Customer>().size(), 1);
        QCOMPARE(w->list()->model()->rowCount(), 1);
        w->close();
    }

    // Guards against a delete that removes an account without children from storage but
    // leaves its row, or refuses it.
    void deleteWithoutChildren()
    {
        Shop shop;
        shop.account(0, u"Smith"_s);
        shop.account(0, u"Young"_s);
        QPointer<BrowseCustomer> w = shop.openAccounts();
        shop.sink.queueAnswers(QList<bool>{true});
        QTest::keyClick(w->list()->view(), Qt::Key_Delete);
        QCOMPARE(shop.all<Customer>().size(), 1);
        QCOMPARE(columnText(w->list(), ColLastName), QStringList{u"Young"_s});
        w->close();
    }

    // Guards against a picker that answers completed without the whole chosen record in the
    // chain's buffer, or that touches the caller's buffer when closed without a choice.
    void pickerAnswers_data() { WindowFixture::selectAnswerRows(); }
    void pickerAnswers()
    {
        QFETCH(SelectAnswer, how);
        QFETCH(bool, completed);
        Shop shop;
        shop.names();
        Context &caller = shop.ctx;
        // The caller's own account in the buffer, as a work order form holds it.
        Customer &buffer = caller.buffer<Customer>();
        buffer = Customer{};
        buffer.No = 77;
        buffer.LName = u"Caller"_s;
        buffer.City = u"Oban"_s;
        caller.request = Request::Select;
        QPointer<SelectCustomer> w = shop.openList<SelectCustomer>(caller);
        QSignalSpy finished(w.data(), &SelectCustomer::finished);
        BrowseList *list = w->list();
        QCOMPARE(w->windowTitle(), u"Select a Account Record"_s);
        QVERIFY(list->button(BrowseList::Action::Select)->isVisible());
        QVERIFY(!list->button(BrowseList::Action::Insert)->isVisible());
        QVERIFY(!list->button(BrowseList::Action::Change)->isVisible());
        QVERIFY(!list->button(BrowseList::Action::Delete)->isVisible());
        QCOMPARE(w->sortTabs()->currentIndex(), 0);
        list->highlight(list->model()->row(2).position); // account 1250, Smith

        WindowFixture::answer(w, list, how);

        QTRY_COMPARE(finished.size(), 1);
        const Response expected = completed ? Response::Completed : Response::Cancelled;
        QCOMPARE(finished.at(0).at(0).value<Response>(), expected);
        QCOMPARE(caller.response, expected);
        QCOMPARE(qint64(buffer.No), completed ? 1250 : 77);
        QCOMPARE(buffer.LName.toString(), completed ? u"Smith"_s : u"Caller"_s);
        QCOMPARE(buffer.City.toString(), completed ? u"Ayr"_s : u"Oban"_s);
        QTRY_VERIFY(!w);
    }

    // Guards against a picker whose tabs do not choose the order of their step locator, a
    // step locator that compares case, or a number locator that wants the exact number.
    void pickerStepLocator_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<qint64>("expected");
        QTest::newRow("last name") << 1 << u"s"_s << qint64(1200); // smart
        QTest::newRow("last name, upper case") << 1 << u"Y"_s << qint64(1400);
        QTest::newRow("business") << 2 << u"d"_s << qint64(1400); // Delta
        QTest::newRow("number at least the digit") << 0 << u"6"_s << qint64(1100);
        QTest::newRow("same letter twice stays") << 1 << u"ss"_s << qint64(1200);
    }
    void pickerStepLocator()
    {
        QFETCH(int, tab);
        QFETCH(QString, typed);
        QFETCH(qint64, expected);
        Shop shop;
        shop.names();
        // Below the digit 6 typed on the number tab: 1100 is the first at least 6.
        shop.account(5, u"Abel"_s, u"Able"_s);
        Context &caller = shop.ctx;
        caller.request = Request::Select;
        QPointer<SelectCustomer> w = shop.openList<SelectCustomer>(caller);
        BrowseList *list = w->list();
        w->sortTabs()->setCurrentIndex(tab);
        list->view()->setFocus();
        QTest::keyClicks(list->view(), typed);
        QCOMPARE(currentCell(list, 0), QString::number(expected));
        w->close();
    }
};

QTEST_MAIN(TestBrowseCustomer)
#include "tst_browsecustomer.moc"
