// The account form: its titles, Enter as Tab, the phone templates, the notes, view mode and
// the list of the account's invoices.

#include "browsecustomer.h"
#include "browselist.h"
#include "invoicefiles.h"
#include "listmodel.h"
#include "masterfiles.h"
#include "updatecustomer.h"
#include "windowfixture.h"

#include <QAbstractItemModelTester>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct Shop : WindowFixture
{
    qint64 account(const QString &first, const QString &last)
    {
        return add<Customer>([&](Customer &c) {
                   c.FName = first;
                   c.LName = last;
               })
            .No;
    }

    qint64 invoice(qint64 account, QDate date, const QString &name)
    {
        return add<Invoice>([&](Invoice &i) {
                   i.CstNo = qint32(account);
                   i.Date = qint32(date.toJulianDay());
                   i.Name = name;
               })
            .No;
    }

    /// Opens the account list and its form for the first account with \p request.
    UpdateCustomer *openForm(Request request, QPointer<BrowseCustomer> &list)
    {
        return WindowFixture::openForm<BrowseCustomer, UpdateCustomer>(request, list);
    }

    /// Opens the form on this fixture's own chain for the account now in its buffer.
    UpdateCustomer *openOwnForm(Request request)
    {
        ctx.request = request;
        auto *form = new UpdateCustomer(ctx, services);
        form->setAttribute(Qt::WA_DeleteOnClose);
        form->show();
        form->start();
        return form;
    }
};

QStringList invoiceNames(BrowseList *list)
{
    QStringList names;
    for (int r = 0; r < list->model()->rowCount(); ++r)
        names.append(list->model()->data(list->model()->index(r, 2)).toString().trimmed());
    return names;
}

} // namespace

class TestUpdateCustomer : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Guards against a title that loses the space before a blank first name, keeps the
    // fields' padding, or is not replaced for the request.
    void titleByRequest_data()
    {
        QTest::addColumn<int>("request");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("expected");
        QTest::newRow("insert") << int(Request::Insert) << u"Ann"_s
                                << u"Adding a Customer  (New)"_s;
        QTest::newRow("change") << int(Request::Change) << u"Ann"_s
                                << u"Changing a Customer  (Ann Smith)"_s;
        QTest::newRow("change, blank first name")
            << int(Request::Change) << QString() << u"Changing a Customer  ( Smith)"_s;
    }
    void titleByRequest()
    {
        QFETCH(int, request);
        QFETCH(QString, first);
        QFETCH(QString, expected);
        Shop shop;
        const qint64 no = shop.account(first, u"Smith"_s);
        QPointer<BrowseCustomer> list;
        QPointer<UpdateCustomer> form = shop.openForm(Request(request), list);
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), expected);
        // A new account shows its reserved number at once.
        QCOMPARE(Shop::entry(*form, u"No"_s)->text().trimmed(),
                 QString::number(request == int(Request::Insert) ? no + 1 : no));
        QVERIFY(Shop::entry(*form, u"No"_s)->isReadOnly());
        form->close();
        QTRY_VERIFY(!form);
        list->close();
    }

    // Guards against Enter saving the form instead of moving to the next field.
    void enterMovesToTheNextField()
    {
        Shop shop;
        shop.account(u"Ann"_s, u"Smith"_s);
        QPointer<BrowseCustomer> list;
        QPointer<UpdateCustomer> form = shop.openForm(Request::Change, list);
        QVERIFY(form);
        QLineEdit *first = Shop::entry(*form, u"FName"_s);
        first->setFocus();
        QTest::keyClick(first, Qt::Key_Return);
        QVERIFY(form && form->isVisible());
        QCOMPARE(QApplication::focusWidget(), Shop::entry(*form, u"LName"_s));
        QCOMPARE(shop.sink.messages().size(), 0);
        form->close();
        QTRY_VERIFY(!form);
        list->close();
    }

    // Guards against the phone templates losing digits: the number field keeps the ten digits
    // as a number, the text field as text, and both show them in the template; a new
    // account's name, notes and phones are stored by "Save" and the list shows the account.
    void newAccountIsSavedWithPhonesAndNotes()
    {
        Shop shop;
        QPointer<BrowseCustomer> list;
        QPointer<UpdateCustomer> form = shop.openForm(Request::Insert, list);
        QVERIFY(form);
        QLineEdit *last = Shop::entry(*form, u"LName"_s);
        last->setFocus();
        QTest::keyClicks(last, u"Baker"_s);
        QLineEdit *phone = Shop::entry(*form, u"Phone"_s);
        phone->setFocus();
        phone->setCursorPosition(0);
        QTest::keyClicks(phone, u"0551234567"_s);
        QCOMPARE(phone->text(), u"(055)123-4567"_s);
        QLineEdit *phone2 = Shop::entry(*form, u"Phone2"_s);
        phone2->setFocus();
        phone2->setCursorPosition(0);
        QTest::keyClicks(phone2, u"5559876543"_s);
        auto *notes = qobject_cast<QPlainTextEdit *>(form->field(u"NOTES"_s)->widget());
        QVERIFY(notes);
        notes->setFocus();
        QTest::keyClicks(notes, u"Pays cash"_s);
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!form);

        const QList<Customer> stored = shop.all<Customer>();
        QCOMPARE(stored.size(), 1);
        QCOMPARE(stored[0].LName.toString(), u"Baker"_s);
        QCOMPARE(stored[0].Phone.value().unitsAt(0), qint64(551234567));
        QCOMPARE(stored[0].Phone2.toString(), u"5559876543"_s);
        QCOMPARE(list->list()->model()->rowCount(), 1);

        // Opened again, the template shows the stored digits and the notes come back.
        list->list()->changeRecord();
        form = Shop::window<UpdateCustomer>();
        QVERIFY(form);
        QCOMPARE(Shop::entry(*form, u"Phone"_s)->text(), u"(055)123-4567"_s);
        QCOMPARE(Shop::entry(*form, u"Phone2"_s)->text(), u"(555)987-6543"_s);
        notes = qobject_cast<QPlainTextEdit *>(form->field(u"NOTES"_s)->widget());
        QCOMPARE(notes->toPlainText(), u"Pays cash"_s);
        form->close();
        QTRY_VERIFY(!form);
        list->close();
    }

    // Guards against an invoice list that shows other accounts' invoices, another order than
    // by date, or a step locator that does not move it.
    void invoiceListShowsTheAccountsInvoicesByDate()
    {
        Shop shop;
        const qint64 smith = shop.account(u"Ann"_s, u"Smith"_s);
        const qint64 young = shop.account(u"Bob"_s, u"Young"_s);
        shop.invoice(smith, QDate(2025, 3, 1), u"third"_s);
        shop.invoice(young, QDate(2024, 6, 1), u"other account"_s);
        shop.invoice(smith, QDate(2023, 12, 31), u"first"_s);
        shop.invoice(smith, QDate(2024, 6, 1), u"second"_s);
        QPointer<BrowseCustomer> list;
        QPointer<UpdateCustomer> form = shop.openForm(Request::Change, list);
        QVERIFY(form);
        BrowseList *invoices = form->invoiceList();
        new QAbstractItemModelTester(invoices->model(), form);
        QCOMPARE(invoiceNames(invoices), QStringList({u"first"_s, u"second"_s, u"third"_s}));
        QCOMPARE(invoices->model()->data(invoices->model()->index(0, 1)).toString(), u"12/31/23"_s);
        // The invoice form is not there: its buttons are off.
        for (auto a :
             {BrowseList::Action::Insert, BrowseList::Action::Change, BrowseList::Action::Delete})
            QVERIFY(!invoices->isAvailable(a));
        invoices->highlight(invoices->model()->row(2).position);
        invoices->view()->setFocus();
        QTest::keyClicks(invoices->view(), u"1"_s);
        QCOMPARE(invoices->currentRow(), 0);
        form->close();
        QTRY_VERIFY(!form);
        list->close();
    }

    // Guards against view mode leaving a field editable or offering "Save" or the invoice
    // list's buttons, and against it showing no invoices.
    void viewModeIsReadOnly()
    {
        Shop shop;
        const qint64 no = shop.account(u"Ann"_s, u"Smith"_s);
        shop.invoice(no, QDate(2025, 3, 1), u"first"_s);
        shop.ctx.file<Customer>().open();
        shop.ctx.buffer<Customer>() = shop.all<Customer>().first();
        QPointer<UpdateCustomer> form = shop.openOwnForm(Request::View);
        QCOMPARE(form->windowTitle(), u"View Record"_s);
        for (const FormField &f : form->fields()) {
            if (auto *e = qobject_cast<QLineEdit *>(f.widget()))
                QVERIFY2(e->isReadOnly(), qPrintable(e->objectName()));
            else if (auto *m = qobject_cast<QPlainTextEdit *>(f.widget()))
                QVERIFY(m->isReadOnly());
        }
        QVERIFY(!form->saveButton()->isVisible());
        QCOMPARE(invoiceNames(form->invoiceList()), QStringList{u"first"_s});
        QVERIFY(!form->invoiceList()->button(BrowseList::Action::Insert)->isVisible());
        form->close();
        QTRY_VERIFY(!form);
    }
};

QTEST_MAIN(TestUpdateCustomer)
#include "tst_updatecustomer.moc"
