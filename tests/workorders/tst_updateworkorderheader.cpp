// The work order form and its line form: the defaults of a new work order, the subtotals and
// total worked out from the lines and stored as soon as a line is, the account picker, a
// cancelled new work order, view mode, and the line form's refusals.

#include "browselist.h"
#include "browseworkorder.h"
#include "listmodel.h"
#include "masterfiles.h"
#include "recordfields.h"
#include "relationmanager.h"
#include "reportpreview.h"
#include "selectcustomer.h"
#include "updateworkorderheader.h"
#include "updateworkorderline.h"
#include "windowfixture.h"
#include "workorderamounts.h"
#include "workorderfiles.h"

#include <QRadioButton>
#include <QTableView>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

struct Shop : WindowFixture
{
    Shop()
    {
        add<Company>([](Company &c) {
            c.NAME = u"Main Street Garage"_s;
            (void)c.TAXRATE1.set(*Decimal::parse(u"0.07"));
            (void)c.TAXRATE2.set(Decimal());
            c.SFEES = 25.0;
            c.ENVFEES = 3.5;
        });
        ctx.file<Company>().close();
        services.defaultCompanyNbr = 1;
    }

    ~Shop() { closeAllWindows(); }

    qint32 account(const QString &last)
    {
        const qint32 no = add<Customer>([&](Customer &c) { c.LName = last; }).No;
        ctx.file<Customer>().close();
        return no;
    }

    qint32 workOrder(const QString &make)
    {
        const qint32 no = add<WorkOrderHeader>([&](WorkOrderHeader &h) {
                              h.Make = make;
                              h.WO_Date = Date::today();
                          }).WorkOrderNo;
        ctx.file<WorkOrderHeader>().close();
        return no;
    }

    /// Opens the work order list and its form with \p request for the highlighted row.
    UpdateWorkOrderHeader *openForm(Request request)
    {
        return WindowFixture::openForm<BrowseWorkOrder, UpdateWorkOrderHeader>(request, list);
    }

    /// Adds a line through the line form: \p type is the radio button's text (none when
    /// empty). Returns whether the line form closed.
    static bool addLine(UpdateWorkOrderHeader *form, const QString &type, const QString &qty,
                        const QString &price)
    {
        form->lineList()->insertRecord();
        UpdateWorkOrderLine *line = window<UpdateWorkOrderLine>();
        if (!line)
            return false;
        if (!type.isEmpty())
            line->findChild<QRadioButton *>(type)->click();
        entry(*line, u"QTY"_s)->setText(qty);
        entry(*line, u"PRICE"_s)->setText(price);
        line->save();
        return !line->isVisible();
    }

    /// The work order \p no as stored, read through a context of its own.
    WorkOrderHeader stored(qint32 no)
    {
        return ShopFolder::stored<WorkOrderHeader>(2,
                                                   [&](WorkOrderHeader &h) { h.WorkOrderNo = no; });
    }

    int storedLines()
    {
        Context other(db, sink);
        FileManager &f = other.file<WorkOrderItem>();
        f.open();
        int n = 0;
        f.setStart(-1);
        while (f.next())
            ++n;
        f.close();
        return n;
    }

    QPointer<BrowseWorkOrder> list;
};

} // namespace

class TestUpdateWorkOrderHeader : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Guards against an amount the form shows as # marks or cut by its entry: each money field
    // of the work order, at its largest and most negative, shows whole. A fee is typed; a sum
    // is worked out from the stored lines when the form opens, so a line carries it there.
    void largestAmountsShowWhole_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("lineType"); // empty: the amount is typed on the header
        QTest::addColumn<QString>("lineField");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        const auto rows = [](const QString &field, const QString &type, const QString &lineField,
                             const QString &value, const QString &shown) {
            QTest::addRow("%s largest", qPrintable(field))
                << field << type << lineField << value << shown;
            QTest::addRow("%s credit", qPrintable(field))
                << field << type << lineField << u"-"_s + value << u"-"_s + shown;
        };
        const QString fee = u"99999.99"_s, feeShown = u"$99,999.99"_s;
        const QString sum = u"9999999.99"_s, sumShown = u"$9,999,999.99"_s;
        for (const QString &f : {u"Other"_s, u"Environment_Fees"_s, u"Credit"_s})
            rows(f, {}, {}, fee, feeShown);
        const QString parts = PartsAndMaterials.toString(), labour = ServiceAndLabor.toString();
        rows(u"PM_Subtotal"_s, parts, u"TOTAL"_s, sum, sumShown);
        rows(u"PM_Tax"_s, parts, u"TAX1"_s, fee, feeShown);
        rows(u"PM_Tax_2"_s, parts, u"TAX2"_s, fee, feeShown);
        rows(u"SL_Subtotal"_s, labour, u"TOTAL"_s, sum, sumShown);
        rows(u"SL_Tax"_s, labour, u"TAX1"_s, fee, feeShown);
        rows(u"SL_Tax2"_s, labour, u"TAX2"_s, fee, feeShown);
        rows(u"Total"_s, parts, u"TOTAL"_s, sum, sumShown);
    }
    void largestAmountsShowWhole()
    {
        QFETCH(QString, field);
        QFETCH(QString, lineType);
        QFETCH(QString, lineField);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        Shop shop;
        const qint32 no = shop.add<WorkOrderHeader>([&](WorkOrderHeader &h) {
                                  h.Other.clear();
                                  h.Environment_Fees.clear();
                                  if (lineType.isEmpty())
                                      setField(h, field, value);
                              })
                              .WorkOrderNo;
        shop.ctx.file<WorkOrderHeader>().close();
        if (!lineType.isEmpty()) {
            shop.add<WorkOrderItem>([&](WorkOrderItem &i) {
                i.WORKORDERNO = no;
                i.TYPE = lineType;
                setField(i, lineField, value);
            });
            shop.ctx.file<WorkOrderItem>().close();
        }
        QPointer<UpdateWorkOrderHeader> form = shop.openForm(Request::Change);
        QVERIFY(form);
        QCOMPARE(WindowFixture::shownWhole(*form, field), shown);
    }

    // Guards against a new work order without today's date, the shop's company or its fees,
    // or a total that leaves the fees out.
    void newWorkOrderDefaults()
    {
        Shop shop;
        QPointer<UpdateWorkOrderHeader> form = shop.openForm(Request::Insert);
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), u"Record Will Be Added"_s);
        QCOMPARE(shown(form, u"WO_Date"_s), QDate::currentDate().toString(u"MM/dd/yyyy"_s));
        QCOMPARE(shown(form, u"Other"_s), u"$25.00"_s);
        QCOMPARE(shown(form, u"Environment_Fees"_s), u"$3.50"_s);
        QCOMPARE(shown(form, u"PM_Subtotal"_s), u"$0.00"_s);
        QCOMPARE(shown(form, u"Total"_s), u"$28.50"_s);
        const WorkOrderHeader &h = form->context().buffer<WorkOrderHeader>();
        QCOMPARE(qint32(h.CompanyNbr), 1);
        QCOMPARE(h.Total.value(), *Decimal::parse(u"28.50"));
    }

    // Guards against subtotals that wait for "Save": closing without saving once left a stored
    // header whose sums disagreed with its stored lines. The form's other edits must still
    // wait for "Save".
    void storedLineStoresTheSumsAtOnce()
    {
        Shop shop;
        const qint32 no = shop.workOrder(u"Ford"_s);
        QPointer<UpdateWorkOrderHeader> form = shop.openForm(Request::Change);
        QVERIFY(form);
        const Decimal before = form->context().buffer<WorkOrderHeader>().Total.value();
        WindowFixture::entry(*form, u"Make"_s)->setText(u"Dodge"_s);
        QVERIFY(Shop::addLine(form, u"Service and Labor"_s, u"2"_s, u"40.00"_s));
        QCOMPARE(shown(form, u"SL_Subtotal"_s), u"$80.00"_s);
        QCOMPARE(shown(form, u"SL_Tax"_s), u"$5.60"_s);
        QCOMPARE(form->context().buffer<WorkOrderHeader>().Total.value(),
                 before + *Decimal::parse(u"85.60"));
        QCOMPARE(form->lineList()->model()->rowCount(), 1);
        QCOMPARE(form->lineList()
                     ->model()
                     ->data(form->lineList()->model()->index(0, 5))
                     .toString()
                     .trimmed(),
                 u"$5.60"_s);

        WorkOrderHeader stored = shop.stored(no);
        QCOMPARE(stored.SL_Subtotal.value(), *Decimal::parse(u"80.00"));
        QCOMPARE(stored.SL_Tax.value(), *Decimal::parse(u"5.60"));
        QCOMPARE(stored.Total.value(), before + *Decimal::parse(u"85.60"));
        QCOMPARE(stored.Make.toString(), u"Ford"_s);

        // Closing and dropping the pending edit keeps the stored sums.
        shop.sink.queueAnswers(QList<bool>{true});
        form->close();
        QTRY_VERIFY(!form);
        stored = shop.stored(no);
        QCOMPARE(stored.SL_Subtotal.value(), *Decimal::parse(u"80.00"));
        QCOMPARE(stored.Make.toString(), u"Ford"_s);
    }

    // Guards against subtotals counting lines of one type into the other's sums, or a deleted
    // line staying in the stored sums.
    void linesOfTwoTypesAndADelete()
    {
        Shop shop;
        const qint32 no = shop.workOrder(u"Ford"_s);
        QPointer<UpdateWorkOrderHeader> form = shop.openForm(Request::Change);
        QVERIFY(form);
        QVERIFY(Shop::addLine(form, u"Parts and Materials"_s, u"3"_s, u"19.99"_s));
        QVERIFY(Shop::addLine(form, u"Service and Labor"_s, u"1"_s, u"100.00"_s));
        QCOMPARE(shown(form, u"PM_Subtotal"_s), u"$59.97"_s);
        QCOMPARE(shown(form, u"PM_Tax"_s), u"$4.20"_s);
        QCOMPARE(shown(form, u"SL_Subtotal"_s), u"$100.00"_s);

        BrowseList *lines = form->lineList();
        lines->view()->setFocus();
        lines->toFirst();
        shop.sink.queueAnswers(QList<bool>{true});
        QTest::keyClick(lines->view(), Qt::Key_Delete);
        QCOMPARE(lines->model()->rowCount(), 1);
        QCOMPARE(shown(form, u"PM_Subtotal"_s), u"$0.00"_s);
        QCOMPARE(shop.stored(no).PM_Subtotal.value(), Decimal());
        QCOMPARE(shop.stored(no).SL_Subtotal.value(), *Decimal::parse(u"100.00"));
        QVERIFY(form->isVisible());
    }

    // Guards against Enter on a line reaching the form (moving on or saving and closing it)
    // instead of opening the line.
    void enterOnALineOpensIt()
    {
        Shop shop;
        shop.workOrder(u"Ford"_s);
        QPointer<UpdateWorkOrderHeader> form = shop.openForm(Request::Change);
        QVERIFY(form);
        QVERIFY(Shop::addLine(form, u"Parts and Materials"_s, u"1"_s, u"5.00"_s));
        BrowseList *lines = form->lineList();
        lines->view()->setFocus();
        lines->toFirst();
        QTest::keyClick(lines->view(), Qt::Key_Return);
        QPointer<UpdateWorkOrderLine> line = WindowFixture::window<UpdateWorkOrderLine>();
        QVERIFY(line);
        QCOMPARE(line->windowTitle(), u"Record Will Be Changed"_s);
        QVERIFY(form->isVisible());
        line->close();
    }

    // Guards against cancelling a new work order leaving its lines (or its reserved number)
    // behind.
    void cancelledNewWorkOrderTakesItsLines()
    {
        Shop shop;
        QPointer<UpdateWorkOrderHeader> form = shop.openForm(Request::Insert);
        QVERIFY(form);
        QVERIFY(Shop::addLine(form, u"Parts and Materials"_s, u"2"_s, u"10.00"_s));
        QCOMPARE(shop.storedLines(), 1);
        shop.sink.queueAnswers(QList<bool>{true});
        form->close();
        QTRY_VERIFY(!form);
        QCOMPARE(shop.storedLines(), 0);
        QCOMPARE(shop.all<WorkOrderHeader>().size(), 0);
    }

    // Guards against a cancelled account pick moving the focus on (or dropping the number
    // typed), and a picker that opens at the first account instead of the work order's.
    void accountPickerAndItsCancel()
    {
        Shop shop;
        shop.account(u"Adams"_s);
        const qint32 baker = shop.account(u"Baker"_s);
        shop.account(u"Carter"_s);
        QPointer<UpdateWorkOrderHeader> form = shop.openForm(Request::Insert);
        QVERIFY(form);
        QLineEdit *account = WindowFixture::entry(*form, u"CustomerID"_s);
        account->setFocus();
        account->clear();
        QTest::keyClicks(account, u"9999"_s);
        QTest::keyClick(account, Qt::Key_Tab);
        QTRY_VERIFY(WindowFixture::window<SelectCustomer>());
        QPointer<SelectCustomer> picker = WindowFixture::window<SelectCustomer>();
        picker->close();
        QTRY_VERIFY(!picker || !picker->isVisible());
        QTRY_COMPARE(form->focusWidget(), account);
        QCOMPARE(account->text().trimmed(), u"9999"_s);

        // The "..." button opens at the account the work order names.
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        account->setFocus();
        account->setText(QString::number(baker));
        QTest::keyClick(account, Qt::Key_Tab);
        QCOMPARE(shown(form, u"CST:LName"_s), u"Baker"_s);
        form->findChild<QToolButton *>(u"CALLLOOKUP"_s)->click();
        picker = WindowFixture::window<SelectCustomer>();
        QVERIFY(picker);
        const int row = picker->list()->currentRow();
        QVERIFY(row >= 0);
        QCOMPARE(picker->list()
                     ->model()
                     ->data(picker->list()->model()->index(row, 0))
                     .toString()
                     .trimmed(),
                 QString::number(baker));
        picker->close();
    }

    // Guards against a work order saved with an account number that names no account (99
    // after the picker was left), or with none: the list then showed an account without a name.
    void saveRefusesAnAccountNotOnFile_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::newRow("none") << QString();
        QTest::newRow("not on file") << u"99"_s;
    }
    void saveRefusesAnAccountNotOnFile()
    {
        QFETCH(QString, typed);
        Shop shop;
        const qint32 baker = shop.account(u"Baker"_s);
        QPointer<UpdateWorkOrderHeader> form = shop.openForm(Request::Insert);
        QVERIFY(form);
        const qint32 no = form->context().buffer<WorkOrderHeader>().WorkOrderNo;
        QLineEdit *account = WindowFixture::entry(*form, u"CustomerID"_s);
        account->setText(typed);
        shop.sink.clear();
        form->save();
        QVERIFY(form && form->isVisible());
        QCOMPARE(shop.sink.messages().size(), 1);
        QCOMPARE(shop.sink.messages().first().title, u"Account #"_s);
        QTRY_COMPARE(form->focusWidget(), account);
        QCOMPARE(shop.stored(no).CustomerID, 0);

        account->setText(QString::number(baker));
        form->save();
        QTRY_VERIFY(!form);
        QCOMPARE(shop.stored(no).CustomerID, baker);
    }

    // Guards against an account that leaves the customer fields blank (the clerk typed the
    // customer twice) or overwrites what the clerk typed there.
    void accountFillsBlankCustomerFields_data()
    {
        QTest::addColumn<QString>("typedName");
        QTest::addColumn<QString>("name");
        QTest::newRow("all blank") << QString() << u"Ann Adams"_s;
        QTest::newRow("name typed first") << u"Ann for Bob Adams"_s << u"Ann for Bob Adams"_s;
    }
    void accountFillsBlankCustomerFields()
    {
        QFETCH(QString, typedName);
        QFETCH(QString, name);
        Shop shop;
        const qint32 adams = shop.add<Customer>([](Customer &c) {
                                     c.FName = u"Ann"_s;
                                     c.LName = u"Adams"_s;
                                     c.Address = u"12 Elm St"_s;
                                     c.City = u"Springfield"_s;
                                     c.State = u"IL"_s;
                                     c.Zip = u"62701"_s;
                                     (void)c.Phone.set(Decimal::fromInt(2175550100));
                                 })
                                 .No;
        shop.ctx.file<Customer>().close();
        QPointer<UpdateWorkOrderHeader> form = shop.openForm(Request::Insert);
        QVERIFY(form);
        if (!typedName.isEmpty()) {
            QLineEdit *nameEntry = WindowFixture::entry(*form, u"Customer_Name"_s);
            nameEntry->setFocus();
            QTest::keyClicks(nameEntry, typedName);
        }
        QLineEdit *account = WindowFixture::entry(*form, u"CustomerID"_s);
        account->setFocus();
        account->selectAll();
        QTest::keyClicks(account, QString::number(adams));
        QTest::keyClick(account, Qt::Key_Tab);
        QCOMPARE(shown(form, u"Customer_Name"_s), name);
        QCOMPARE(shown(form, u"Address"_s), u"12 Elm St"_s);
        QCOMPARE(shown(form, u"City_State_Zip"_s), u"Springfield, IL 62701"_s);
        QCOMPARE(shown(form, u"Phone1"_s), u"(217)555-0100"_s);
        QCOMPARE(shown(form, u"Phone2"_s), QString());
    }

    // Guards against a line without a type being stored (it would count in no subtotal and
    // the authorised total would be short) and an extended amount past its field being
    // clipped.
    void lineRefusals_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("title");
        QTest::newRow("no type") << QString() << u"1"_s << u"Type"_s;
        QTest::newRow("extended past its field")
            << u"Parts and Materials"_s << u"1000000"_s << u"Extended"_s;
    }
    void lineRefusals()
    {
        QFETCH(QString, type);
        QFETCH(QString, qty);
        QFETCH(QString, title);
        Shop shop;
        shop.workOrder(u"Ford"_s);
        QPointer<UpdateWorkOrderHeader> form = shop.openForm(Request::Change);
        QVERIFY(form);
        shop.sink.clear();
        QVERIFY(!Shop::addLine(form, type, qty, u"10.00"_s));
        QPointer<UpdateWorkOrderLine> line = WindowFixture::window<UpdateWorkOrderLine>();
        QVERIFY(line && line->isVisible());
        QVERIFY(!shop.sink.messages().isEmpty());
        QCOMPARE(shop.sink.messages().last().title, title);
        shop.sink.queueAnswers(QList<bool>{true});
        line->close();
        QTRY_VERIFY(!line);
        QCOMPARE(shop.storedLines(), 0);
    }

    // Guards against a new line showing a type already chosen.
    void newLineShowsNoType()
    {
        Shop shop;
        shop.workOrder(u"Ford"_s);
        QPointer<UpdateWorkOrderHeader> form = shop.openForm(Request::Change);
        QVERIFY(form);
        form->lineList()->insertRecord();
        QPointer<UpdateWorkOrderLine> line = WindowFixture::window<UpdateWorkOrderLine>();
        QVERIFY(line);
        for (QRadioButton *b : line->findChildren<QRadioButton *>())
            QVERIFY(!b->isChecked());
        line->close();
    }

    // Guards against a work order shown for viewing that still adds lines, picks accounts or
    // prints.
    void viewModeChangesNothing()
    {
        Shop shop;
        shop.workOrder(u"Ford"_s);
        QPointer<UpdateWorkOrderHeader> form = shop.openForm(Request::View);
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), u"View Record"_s);
        QVERIFY(!form->printButton()->isEnabled());
        QVERIFY(!form->findChild<QToolButton *>(u"CALLLOOKUP"_s)->isEnabled());
        QVERIFY(!form->lineList()->button(BrowseList::Action::Insert)->isEnabled());
        form->lineList()->insertRecord();
        QVERIFY(!WindowFixture::window<UpdateWorkOrderLine>());
        form->close();
    }

    // Guards against a printed work order losing what the customer saw: the values printed
    // stay stored when the form is then closed without saving, and a printed new work order
    // is not deleted with its lines (nor its number given again).
    void printThenCloseKeepsThePrintedValues_data()
    {
        QTest::addColumn<bool>("isNew");
        QTest::newRow("new work order") << true;
        QTest::newRow("changed work order") << false;
    }
    void printThenCloseKeepsThePrintedValues()
    {
        QFETCH(bool, isNew);
        Shop shop;
        if (!isNew)
            shop.workOrder(u"Ford"_s);
        QPointer<UpdateWorkOrderHeader> form =
            shop.openForm(isNew ? Request::Insert : Request::Change);
        QVERIFY(form);
        const qint32 no = form->context().buffer<WorkOrderHeader>().WorkOrderNo;
        QVERIFY(Shop::addLine(form, u"Parts and Materials"_s, u"1"_s, u"12.00"_s));
        WindowFixture::entry(*form, u"Make"_s)->setText(u"Dodge"_s);
        form->printButton()->click();
        QTRY_VERIFY(WindowFixture::window<ReportPreview>());
        WindowFixture::window<ReportPreview>()->close();
        QTRY_VERIFY(form->isEnabled());
        QCOMPARE(shop.stored(no).Make.toString(), u"Dodge"_s);

        // An edit after printing is dropped; the printed work order stays.
        WindowFixture::entry(*form, u"Make"_s)->setText(u"Jeep"_s);
        shop.sink.queueAnswers(QList<bool>{true});
        form->close();
        QTRY_VERIFY(!form);
        QCOMPARE(shop.stored(no).WorkOrderNo, no);
        QCOMPARE(shop.stored(no).Make.toString(), u"Dodge"_s);
        QCOMPARE(shop.stored(no).PM_Subtotal.value(), *Decimal::parse(u"12.00"));
        QCOMPARE(shop.storedLines(), 1);
    }

    // Guards against printing over another station's change: message 7, and nothing printed.
    void printAfterAnotherStationsChangePrintsNothing()
    {
        Shop shop;
        const qint32 no = shop.workOrder(u"Ford"_s);
        QPointer<UpdateWorkOrderHeader> form = shop.openForm(Request::Change);
        QVERIFY(form);
        QVERIFY(Shop::addLine(form, u"Parts and Materials"_s, u"1"_s, u"12.00"_s));
        {
            Context other(shop.db, shop.sink);
            QVERIFY(other.relations<WorkOrderHeader>().open().isOk());
            other.buffer<WorkOrderHeader>().WorkOrderNo = no;
            QVERIFY(other.file<WorkOrderHeader>().fetch(2).isOk());
            other.buffer<WorkOrderHeader>().Model = u"Other station"_s;
            QVERIFY(other.relations<WorkOrderHeader>().update().isOk());
            other.relations<WorkOrderHeader>().close();
        }
        shop.sink.clear();
        form->printButton()->click();
        QCOMPARE(shop.sink.numbers().value(0), 7);
        QVERIFY(!WindowFixture::window<ReportPreview>());
        QCOMPARE(shop.stored(no).Model.toString(), u"Other station"_s);
    }
};

QTEST_MAIN(TestUpdateWorkOrderHeader)
#include "tst_updateworkorderheader.moc"
