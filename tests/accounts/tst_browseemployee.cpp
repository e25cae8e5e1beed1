// The employee list and form: the step locator, select mode, Enter as Tab, new numbers and
// the referential refusal of a delete.

#include "browseemployee.h"
#include "browselist.h"
#include "filemanager.h"
#include "formfield.h"
#include "listmodel.h"
#include "masterfiles.h"
#include "updateemployee.h"
#include "windowfixture.h"
#include "workorderfiles.h"

#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct Shop : WindowFixture
{
    qint64 employee(const QString &first, const QString &last)
    {
        return add<Employee>([&](Employee &e) {
                   e.FNAME = first;
                   e.LNAME = last;
               }).EmpId;
    }

    BrowseEmployee *open(Context &caller) { return openList<BrowseEmployee>(caller); }
    BrowseEmployee *open() { return openList<BrowseEmployee>(chain()); }
};

QString lastNameAt(BrowseList *list, int row)
{
    return list->model()->data(list->model()->index(row, 2)).toString().trimmed();
}

} // namespace

class TestBrowseEmployee : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Guards against a step locator that compares case, stops at the first name instead of
    // the last, or stays put when no last name starts with the letter.
    void stepLocatorFindsTheLastName_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<QString>("expected");
        QTest::newRow("lower case letter") << u"w"_s << u"Walker"_s;
        QTest::newRow("upper case letter") << u"W"_s << u"Walker"_s;
        QTest::newRow("no name with the letter") << u"t"_s << u"Walker"_s;
        QTest::newRow("first row") << u"a"_s << u"adams"_s;
        QTest::newRow("past the last") << u"z"_s << u"Young"_s;
    }
    void stepLocatorFindsTheLastName()
    {
        QFETCH(QString, typed);
        QFETCH(QString, expected);
        Shop shop;
        // "Wade" is a first name: the locator must look at last names only.
        shop.employee(u"Wade"_s, u"Smith"_s);
        shop.employee(u"Ann"_s, u"Young"_s);
        shop.employee(u"Bob"_s, u"Walker"_s);
        shop.employee(u"Cy"_s, u"adams"_s);
        shop.employee(u"Di"_s, u"Wilson"_s);
        QPointer<BrowseEmployee> w = shop.open();
        BrowseList *list = w->list();
        QCOMPARE(lastNameAt(list, 0), u"adams"_s);
        QVERIFY(list->formatStore());
        list->view()->setFocus();
        QTest::keyClicks(list->view(), typed);
        QCOMPARE(lastNameAt(list, list->currentRow()), expected);
        w->close();
    }

    // Guards against a select list that answers without the chosen record in the chain's
    // buffer, or answers completed when closed without a choice (the caller's employee would
    // then be overwritten).
    void selectModeAnswers_data() { WindowFixture::selectAnswerRows(); }
    void selectModeAnswers()
    {
        QFETCH(SelectAnswer, how);
        QFETCH(bool, completed);
        Shop shop;
        shop.employee(u"Ann"_s, u"Young"_s);
        const qint64 walker = shop.employee(u"Bob"_s, u"Walker"_s);
        Context &caller = shop.ctx;
        caller.buffer<Employee>().EmpId = 0;
        caller.request = Request::Select;
        QPointer<BrowseEmployee> w = shop.open(caller);
        QSignalSpy finished(w.data(), &BrowseEmployee::finished);
        BrowseList *list = w->list();
        QVERIFY(list->button(BrowseList::Action::Select)->isVisible());
        QCOMPARE(list->button(BrowseList::Action::Select)->text(), u"&Select"_s);
        QVERIFY(list->button(BrowseList::Action::Insert)->isVisible());
        QCOMPARE(lastNameAt(list, list->currentRow()), u"Walker"_s);

        WindowFixture::answer(w, list, how);

        QTRY_COMPARE(finished.size(), 1);
        const Response expected = completed ? Response::Completed : Response::Cancelled;
        QCOMPARE(finished.at(0).at(0).value<Response>(), expected);
        QCOMPARE(caller.response, expected);
        QCOMPARE(qint64(caller.buffer<Employee>().EmpId), completed ? walker : 0);
        QTRY_VERIFY(!w);
    }

    // Guards against Enter saving the employee form instead of moving on, and against a new
    // employee's number being typed over or lost when the insert is cancelled.
    void newEmployeeWithEnterAsTab()
    {
        Shop shop;
        shop.employee(u"Ann"_s, u"Young"_s);
        QPointer<BrowseEmployee> w = shop.open();
        w->list()->insertRecord();
        QPointer<UpdateEmployee> form = Shop::window<UpdateEmployee>();
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), u"Adding a Employee Record"_s);
        QCOMPARE(Shop::entry(*form, u"EmpId"_s)->text().trimmed(), u"2"_s);
        QVERIFY(Shop::entry(*form, u"EmpId"_s)->isReadOnly());
        QCOMPARE(shop.all<Employee>().size(), 2); // the reserved record

        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QLineEdit *first = Shop::entry(*form, u"FNAME"_s);
        first->setFocus();
        QTest::keyClicks(first, u"Carl"_s);
        QTest::keyClick(first, Qt::Key_Return);
        QVERIFY(form);
        QCOMPARE(QApplication::focusWidget(), Shop::entry(*form, u"MN"_s));

        // Closing with changes asks "Save Record"; No discards the reserved record.
        shop.sink.queueAnswers(QList<MessageAnswer>{MessageAnswer::No});
        form->close();
        QTRY_VERIFY(!form);
        QCOMPARE(shop.sink.messages().last().title, u"Save Record"_s);
        QCOMPARE(shop.all<Employee>().size(), 1);
        QTRY_VERIFY(w->isEnabled());
        w->close();
    }

    // Guards against deleting an employee whom a work order still names: the delete must be
    // refused with message 33 and the employee must stay in the list.
    void deleteRefusedWhileAWorkOrderNamesTheEmployee()
    {
        Shop shop;
        const qint64 id = shop.employee(u"Bob"_s, u"Walker"_s);
        shop.add<WorkOrderHeader>([&](WorkOrderHeader &h) { h.EmpID = QString::number(id); });
        QPointer<BrowseEmployee> w = shop.open();
        shop.sink.clear();
        shop.sink.queueAnswers(QList<bool>{true});
        QTest::keyClick(w->list()->view(), Qt::Key_Delete);
        const QList<Message> shown = shop.sink.messages();
        QCOMPARE(shown.size(), 2);
        QCOMPARE(shown.at(0).title, u"Confirm Delete"_s);
        QCOMPARE(shown.at(1).number, 33);
        QVERIFY2(shown.at(1).text.contains(u"WorkOrderHeader"_s), qPrintable(shown.at(1).text));
        QCOMPARE(shop.all<Employee>().size(), 1);
        QCOMPARE(w->list()->model()->rowCount(), 1);
        w->close();
    }
};

QTEST_MAIN(TestBrowseEmployee)
#include "tst_browseemployee.moc"
