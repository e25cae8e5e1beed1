// The invoice list, form and line form: a new invoice's defaults, the fees of a stored
// invoice, payments taken, changed and deleted in the payment list with the invoice's sums
// stored at once, the delete refused while payments exist, an invoice sent from a work order
// opened and paid, printing over another station's change, credit lines, amounts that do not
// fit, and the account form's "&Repair Invoices" list.

#include "browsecustomer.h"
#include "browseinvoice.h"
#include "browselist.h"
#include "invoiceamounts.h"
#include "invoicefiles.h"
#include "listmodel.h"
#include "masterfiles.h"
#include "recordfields.h"
#include "relationmanager.h"
#include "reportpreview.h"
#include "sendtoinvoice.h"
#include "sidefiles.h"
#include "updatecustomer.h"
#include "updateinvitem.h"
#include "updateinvoice.h"
#include "windowfixture.h"
#include "workorderfiles.h"

#include <QCheckBox>
#include <QDir>
#include <QTableView>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

Decimal dec(const char *text)
{
    return *Decimal::parse(QString::fromLatin1(text));
}

struct Shop : WindowFixture
{
    Shop()
    {
        add<Company>([](Company &c) {
            c.NAME = u"Main Street Garage"_s;
            (void)c.TAXRATE1.set(dec("0.07"));
            (void)c.TAXRATE2.set(Decimal());
            c.SFEES = 10.0;
            c.ENVFEES = 2.5;
        });
        ctx.file<Company>().close();
        // Invoices are stored only for an account on file.
        account = add<Customer>([](Customer &c) { c.LName = u"Jones"_s; }).No;
        ctx.file<Customer>().close();
        services.defaultCompanyNbr = 1;
        UpdateCustomer::setInvoiceForm(
            [](Context &c, const ProcedureServices &s) { return new UpdateInvoice(c, s); });
    }

    ~Shop()
    {
        // Forms before the lists whose chains they run on, and nothing saved on the way out.
        sink.queueAnswers(QList<MessageAnswer>(8, MessageAnswer::No));
        for (QWidget *w : {static_cast<QWidget *>(window<UpdateInvItem>()),
                           static_cast<QWidget *>(window<UpdateInvoice>()),
                           static_cast<QWidget *>(window<UpdateCustomer>())})
            if (w)
                w->close();
        QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        closeAllWindows();
    }

    /// Stores an invoice with lines of the given extended prices (tax 7 %) and the given fees
    /// and credit, its sums as the form would work them out.
    qint32 invoice(const QList<const char *> &extended, double shop = 10.0, double env = 2.5,
                   double credit = 0.0, qint32 forAccount = 0)
    {
        const qint32 no = add<Invoice>([&](Invoice &i) {
                              i.Name = u"Jones"_s;
                              i.CstNo = forAccount ? forAccount : account;
                              i.ShopFees = shop;
                              i.Environment = env;
                              i.Credit = credit;
                          }).No;
        ctx.file<Invoice>().close();
        for (const char *amount : extended) {
            add<InvItem>([&](InvItem &l) {
                l.InvNo = QString::number(no);
                l.QUANTITY = 1;
                (void)l.PRICE.set(dec(amount));
                (void)l.Extended.set(dec(amount));
                (void)l.TAX1.set((dec(amount) * dec("0.07")).rounded(2));
            });
        }
        ctx.file<InvItem>().close();
        return no;
    }

    qint32 payment(qint32 invoiceNo, const char *amount, const QString &method = u"Cash"_s)
    {
        const qint32 id = add<Payments>([&](Payments &p) {
                              p.InvoiceNbr = invoiceNo;
                              p.METHOD = method;
                              (void)p.AMOUNT.set(dec(amount));
                          }).PAYMENTID;
        ctx.file<Payments>().close();
        return id;
    }

    /// Opens the invoice list on its own chain, and the form with \p request for the
    /// highlighted invoice (the last one when \p last).
    UpdateInvoice *openForm(Request request, bool last = true)
    {
        return WindowFixture::openForm<BrowseInvoice, UpdateInvoice>(request, list, last);
    }

    static UpdateInvoice *activeForm() { return activeWindow<UpdateInvoice>(); }

    /// Takes (or with \p row >= 0 changes) a payment in the form's payment list, in place.
    static void pay(UpdateInvoice *form, const QString &method, const QString &amount, int row = -1)
    {
        BrowseList *payments = form->paymentList();
        if (row < 0) {
            QTest::mouseClick(payments->button(BrowseList::Action::Insert), Qt::LeftButton);
        } else {
            payments->view()->setFocus();
            payments->view()->selectRow(row);
            QTest::keyClick(payments->view(), Qt::Key_Return);
        }
        QVERIFY(payments->isEditingRow());
        QLineEdit *m = payments->rowEditors().at(0);
        QLineEdit *a = payments->rowEditors().at(1);
        m->selectAll();
        QTest::keyClicks(m, method);
        QTest::keyClick(m, Qt::Key_Tab);
        a->selectAll();
        QTest::keyClicks(a, amount);
        QTest::keyClick(a, Qt::Key_Return);
    }

    /// Adds a line through the line form; returns whether the line form closed.
    static bool addLine(UpdateInvoice *form, const QString &qty, const QString &price)
    {
        form->lineList()->insertRecord();
        QPointer<UpdateInvItem> line = window<UpdateInvItem>();
        if (!line)
            return false;
        entry(*line, u"QUANTITY"_s)->setText(qty);
        entry(*line, u"PRICE"_s)->setText(price);
        line->save();
        return QTest::qWaitFor([&] { return !line; });
    }

    Invoice stored(qint32 no)
    {
        return ShopFolder::stored<Invoice>(0, [&](Invoice &i) { i.No = no; });
    }

    QList<Payments> payments() { return all<Payments>(); }

    QPointer<BrowseInvoice> list;
    qint32 account = 0; ///< the account the invoices are for
};

QString cell(BrowseList *list, int row, int column)
{
    return list->model()->data(list->model()->index(row, column)).toString().trimmed();
}

} // namespace

class TestUpdateInvoice : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Guards against an amount the form shows as # marks or cut by its entry or its column:
    // each money field of the invoice, at its largest and most negative, shows whole. A fee is
    // typed; a sum is worked out from the stored lines and payments, so one line (its field
    // \p lineField at \p amount, or its price and extended price when that is "Extended") or
    // one payment carries it there. The balance keeps 99,999.99 at most, and so does every sum
    // that goes into it.
    void largestAmountsShowWhole_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<double>("shopFees");
        QTest::addColumn<QString>("lineField");
        QTest::addColumn<bool>("paid");
        QTest::addColumn<QString>("amount");
        QTest::addColumn<QString>("shown");
        const auto rows = [](const QString &field, double fees, const QString &lineField, bool paid,
                             const QString &amount, const QString &shown) {
            QTest::addRow("%s largest", qPrintable(field))
                << field << fees << lineField << paid << amount << shown;
            QTest::addRow("%s credit", qPrintable(field))
                << field << -fees << lineField << paid << u'-' + amount << u'-' + shown;
        };
        rows(u"ShopFees"_s, 999999.99, {}, false, u"0"_s, u"999,999.99"_s);
        rows(u"Subtotal"_s, 0, u"Extended"_s, false, u"99999.99"_s, u"$99,999.99"_s);
        rows(u"Tax1"_s, 0, u"TAX1"_s, false, u"99999.99"_s, u"$99,999.99"_s);
        rows(u"Tax2"_s, 0, u"TAX2"_s, false, u"99999.99"_s, u"$99,999.99"_s);
        rows(u"Total"_s, 0, u"Extended"_s, false, u"99999.99"_s, u"$99,999.99"_s);
        rows(u"PaymentsRcvd"_s, 0, {}, true, u"99999.99"_s, u"$99,999.99"_s);
        // An invoice paid beyond its total owes nothing and gives the rest back as change.
        QTest::addRow("Balance largest")
            << u"Balance"_s << 0.0 << u"Extended"_s << false << u"99999.99"_s << u"$99,999.99"_s;
        QTest::addRow("change largest") << u"ChangeToGiveBack"_s << 0.0 << QString() << true
                                        << u"99999.99"_s << u"$99,999.99"_s;
    }
    void largestAmountsShowWhole()
    {
        QFETCH(QString, field);
        QFETCH(double, shopFees);
        QFETCH(QString, lineField);
        QFETCH(bool, paid);
        QFETCH(QString, amount);
        QFETCH(QString, shown);
        Shop shop;
        const qint32 no = shop.invoice({}, shopFees, 0.0);
        if (!lineField.isEmpty()) {
            shop.add<InvItem>([&](InvItem &l) {
                l.InvNo = QString::number(no);
                l.QUANTITY = 1;
                setField(l, lineField, amount);
                if (lineField == u"Extended")
                    setField(l, u"PRICE", amount);
            });
            shop.ctx.file<InvItem>().close();
        }
        if (paid)
            shop.payment(no, amount.toLatin1().constData());
        QPointer<UpdateInvoice> form = shop.openForm(Request::Change);
        QVERIFY(form);
        QCOMPARE(WindowFixture::shownWhole(*form, field), shown);
        // The line's and the payment's own columns show them whole too: price, extended
        // price, and the line's taxes together.
        const QTableView &lines = *form->lineList()->view();
        if (lineField == u"Extended") {
            QCOMPARE(WindowFixture::cellWhole(lines, 0, 3), shown);
            QCOMPARE(WindowFixture::cellWhole(lines, 0, 4), shown);
        } else if (!lineField.isEmpty()) {
            QCOMPARE(WindowFixture::cellWhole(lines, 0, 5), shown);
        }
        if (paid)
            QCOMPARE(WindowFixture::cellWhole(*form->paymentList()->view(), 0, 1), shown);
    }

    void listShowsLargestAmountsWhole_data() { WindowFixture::signRows(); }

    // Guards against the invoice list showing a total, payments or balance as # marks or cut
    // by its column, at the largest (or most negative) each keeps.
    void listShowsLargestAmountsWhole()
    {
        QFETCH(QString, sign);
        Shop shop;
        shop.add<Invoice>([&](Invoice &i) {
            i.Total = (sign + u"999999.99"_s).toDouble();
            setField(i, u"PaymentsRcvd", sign + u"99999.99"_s);
            setField(i, u"Balance", sign + u"99999.99"_s);
        });
        shop.ctx.file<Invoice>().close();
        shop.list = shop.openList<BrowseInvoice>(shop.chain());
        const QTableView &view = *shop.list->list()->view();
        QTRY_COMPARE(view.model()->rowCount(), 1);
        QCOMPARE(WindowFixture::cellWhole(view, 0, 6), sign + u"$999,999.99"_s);
        QCOMPARE(WindowFixture::cellWhole(view, 0, 7), sign + u"$99,999.99"_s);
        QCOMPARE(WindowFixture::cellWhole(view, 0, 8), sign + u"$99,999.99"_s);
    }

    // Guards against a new invoice without its reserved number, today's date, the shop's
    // company or its fees, or with an account or employee it was not given.
    void newInvoiceDefaults()
    {
        Shop shop;
        QPointer<UpdateInvoice> form = shop.openForm(Request::Insert);
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), u"Edit Invoice"_s);
        const Invoice &i = form->context().buffer<Invoice>();
        QVERIFY(i.No > 0);
        QCOMPARE(shown(form, u"No"_s), QString::number(i.No));
        QCOMPARE(shown(form, u"Date"_s), QDate::currentDate().toString(u"M/d/yy"_s));
        QCOMPARE(shown(form, u"CstNo"_s), QString());
        QCOMPARE(shown(form, u"EmpId"_s), QString());
        QCOMPARE(shown(form, u"Name"_s), QString());
        QCOMPARE(shown(form, u"ShopFees"_s), u"10.00"_s);
        QCOMPARE(shown(form, u"Environment"_s), u"2.50"_s);
        QCOMPARE(shown(form, u"Total"_s), u"$12.50"_s);
        QCOMPARE(shown(form, u"Balance"_s), u"$12.50"_s);
        QCOMPARE(qint32(i.CompanyNbr), 1);
        // The report definitions are made with the form.
        QVERIFY(QFileInfo::exists(shop.dir.filePath(u"rrdefinition.tps"_s)));
    }

    // Guards against a stored invoice whose fee was waived (0.00) taking the company's fee on
    // opening: its total changed whenever it was reopened.
    void storedZeroFeeStaysWaived()
    {
        Shop shop;
        const qint32 no = shop.invoice({"100.00"}, 0.0, 0.0);
        QPointer<UpdateInvoice> form = shop.openForm(Request::Change);
        QVERIFY(form);
        QCOMPARE(shown(form, u"ShopFees"_s), u"0.00"_s);
        QCOMPARE(shown(form, u"Environment"_s), u"0.00"_s);
        QCOMPARE(shown(form, u"Total"_s), u"$107.00"_s);
        form->save();
        QTRY_VERIFY(!form);
        QCOMPARE(double(shop.stored(no).ShopFees), 0.0);
        QCOMPARE(double(shop.stored(no).Total), 107.0);
    }

    // Guards against the charges of the worked example: subtotal, taxes, fees and credit to a
    // total, and payments to a balance or a change due, shown and stored to the cent; and
    // against the change to hand back shown with a minus sign, read as a debt.
    void paymentsGiveBalanceOrChangeDue_data()
    {
        QTest::addColumn<QStringList>("amounts");
        QTest::addColumn<QString>("received");
        QTest::addColumn<QString>("balance");
        QTest::addColumn<QString>("change");
        QTest::newRow("part paid")
            << QStringList{u"100.00"_s} << u"$100.00"_s << u"$68.00"_s << u"$0.00"_s;
        QTest::newRow("paid exactly")
            << QStringList{u"100.00"_s, u"68.00"_s} << u"$168.00"_s << u"$0.00"_s << u"$0.00"_s;
        QTest::newRow("cash and card, change due")
            << QStringList{u"150.00"_s, u"50.00"_s} << u"$200.00"_s << u"$0.00"_s << u"$32.00"_s;
        QTest::newRow("blank amount counts nothing")
            << QStringList{u"100.00"_s, QString()} << u"$100.00"_s << u"$68.00"_s << u"$0.00"_s;
    }
    void paymentsGiveBalanceOrChangeDue()
    {
        QFETCH(QStringList, amounts);
        QFETCH(QString, received);
        QFETCH(QString, balance);
        QFETCH(QString, change);
        Shop shop;
        // Lines 100.00 and 50.00 with tax 7.00 and 3.50, fees 10.00 and 2.50, credit 5.00.
        const qint32 no = shop.invoice({"100.00", "50.00"}, 10.0, 2.5, 5.0);
        QPointer<UpdateInvoice> form = shop.openForm(Request::Change);
        QVERIFY(form);
        QCOMPARE(shown(form, u"Subtotal"_s), u"$150.00"_s);
        QCOMPARE(shown(form, u"Tax1"_s), u"$10.50"_s);
        QCOMPARE(shown(form, u"Total"_s), u"$168.00"_s);
        const QStringList methods{u"Cash"_s, u"Card"_s};
        for (int i = 0; i < amounts.size(); ++i)
            Shop::pay(form, methods.value(i), amounts[i]);
        QCOMPARE(form->paymentList()->model()->rowCount(), amounts.size());
        QCOMPARE(shown(form, u"PaymentsRcvd"_s), received);
        QCOMPARE(shown(form, u"Balance"_s), balance);
        // The change to hand back shows as a positive amount; the file keeps it below zero.
        QCOMPARE(shown(form, u"ChangeToGiveBack"_s), change);
        QVERIFY(!form->field(u"Change"_s)->widget()->isVisible());
        // The payments and the sums they make are stored at once, before any "Save".
        const QList<Payments> stored = shop.payments();
        QCOMPARE(stored.size(), amounts.size());
        for (const Payments &p : stored)
            QCOMPARE(qint32(p.InvoiceNbr), no);
        QVERIFY(stored.first().PAYMENTID != 0);
        const Invoice i = shop.stored(no);
        QCOMPARE(u"$"_s + i.PaymentsRcvd.value().toString(2), received);
        QCOMPARE(double(i.Total), 168.0);
    }

    // Guards against payments stored while the invoice's own sums wait for "Save": a payment
    // taken and the form closed with "No" left the invoice showing Payments 0.00 and the whole
    // balance, in the list and on the account form. A change and a delete in place must reach
    // the stored invoice too, while other edits stay pending.
    void paymentChangedAndDeletedInPlace()
    {
        Shop shop;
        const qint32 no = shop.invoice({"100.00", "50.00"}, 10.0, 2.5, 5.0);
        QPointer<UpdateInvoice> form = shop.openForm(Request::Change);
        QVERIFY(form);
        WindowFixture::entry(*form, u"Name"_s)->setText(u"Smith"_s);
        Shop::pay(form, u"Cash"_s, u"100.00"_s);
        QCOMPARE(shop.stored(no).PaymentsRcvd.value(), dec("100.00"));
        QCOMPARE(shop.stored(no).Balance.value(), dec("68.00"));

        Shop::pay(form, u"Check"_s, u"120.00"_s, 0);
        QCOMPARE(cell(form->paymentList(), 0, 0), u"Check"_s);
        QCOMPARE(shop.payments().size(), 1);
        QCOMPARE(shop.payments().first().AMOUNT.value(), dec("120.00"));
        QCOMPARE(shop.stored(no).Balance.value(), dec("48.00"));

        BrowseList *payments = form->paymentList();
        payments->view()->setFocus();
        payments->toFirst();
        shop.sink.queueAnswers(QList<bool>{true});
        QTest::keyClick(payments->view(), Qt::Key_Delete);
        QCOMPARE(payments->model()->rowCount(), 0);
        QCOMPARE(shown(form, u"PaymentsRcvd"_s), u"$0.00"_s);
        QCOMPARE(shop.stored(no).PaymentsRcvd.value(), Decimal());
        QCOMPARE(shop.stored(no).Balance.value(), dec("168.00"));

        Shop::pay(form, u"Card"_s, u"168.00"_s);
        shop.sink.queueAnswers(QList<MessageAnswer>{MessageAnswer::No});
        form->close();
        QTRY_VERIFY(!form);
        const Invoice i = shop.stored(no);
        QCOMPARE(i.PaymentsRcvd.value(), dec("168.00"));
        QCOMPARE(i.Balance.value(), Decimal());
        QCOMPARE(i.Name.toString(), u"Jones"_s);
        // The list shows what is stored.
        QCOMPARE(cell(shop.list->list(), shop.list->list()->currentRow(), 7), u"$168.00"_s);
        QCOMPARE(cell(shop.list->list(), shop.list->list()->currentRow(), 8), u"$0.00"_s);
    }

    // Guards against Esc on a new payment leaving a blank payment behind, and a payment row
    // with an amount that is no number being stored.
    void paymentRowGivenUpOrRefused()
    {
        Shop shop;
        shop.invoice({"100.00"});
        QPointer<UpdateInvoice> form = shop.openForm(Request::Change);
        QVERIFY(form);
        BrowseList *payments = form->paymentList();
        QTest::mouseClick(payments->button(BrowseList::Action::Insert), Qt::LeftButton);
        QVERIFY(payments->isEditingRow());
        QCOMPARE(shop.payments().size(), 1); // numbered and linked at once
        QTest::keyClick(payments->rowEditors().at(0), Qt::Key_Escape);
        QVERIFY(!payments->isEditingRow());
        QCOMPARE(shop.payments().size(), 0);
        QCOMPARE(payments->model()->rowCount(), 0);

        // More digits than the amount holds: refused by name, the row stays in edit.
        QTest::mouseClick(payments->button(BrowseList::Action::Insert), Qt::LeftButton);
        payments->rowEditors().at(1)->setText(u"123456789.00"_s);
        shop.sink.clear();
        QVERIFY(!payments->completeRowEdit());
        QVERIFY(payments->isEditingRow());
        QVERIFY(!shop.sink.messages().isEmpty());
        QCOMPARE(shop.sink.messages().last().title, u"Amount"_s);
        payments->cancelRowEdit();
        QCOMPARE(shop.payments().size(), 0);

        // A new payment still in edit when the form closes is not left behind blank.
        QTest::mouseClick(payments->button(BrowseList::Action::Insert), Qt::LeftButton);
        QCOMPARE(shop.payments().size(), 1);
        shop.sink.queueAnswers(QList<MessageAnswer>{MessageAnswer::No});
        form->close();
        QTRY_VERIFY(!form);
        QCOMPARE(shop.payments().size(), 0);
    }

    // Guards against deleting an invoice whose payments would be left without it.
    void deleteRefusedWhilePaymentsExist()
    {
        Shop shop;
        const qint32 no = shop.invoice({"100.00"});
        shop.payment(no, "50.00");
        shop.list = shop.openList<BrowseInvoice>(shop.chain());
        shop.list->list()->toLast();
        shop.sink.clear();
        shop.sink.queueAnswers(QList<bool>{true});
        shop.list->list()->deleteRecord();
        QVERIFY(shop.sink.numbers().contains(33));
        QCOMPARE(qint32(shop.stored(no).No), no);
        QCOMPARE(shop.all<InvItem>().size(), 1);
    }

    // Guards against an invoice made by "Send to Invoice" that the form cannot take payments
    // on, or whose sums it changes on opening.
    void invoiceFromAWorkOrderIsPaid()
    {
        Shop shop;
        const qint32 wo = shop.add<WorkOrderHeader>([&shop](WorkOrderHeader &h) {
                                  h.Customer_Name = u"Baker"_s;
                                  h.CustomerID = shop.account;
                                  (void)h.Other.set(dec("10.00"));
                              })
                              .WorkOrderNo;
        shop.add<WorkOrderItem>([wo](WorkOrderItem &l) {
            l.WORKORDERNO = wo;
            l.TYPE = u"Service and Labor"_s;
            l.QTY = 1;
            (void)l.PRICE.set(dec("90.00"));
            (void)l.TOTAL.set(dec("90.00"));
            (void)l.TAX1.set(dec("6.30"));
        });
        // A coupon: a credit line.
        shop.add<WorkOrderItem>([wo](WorkOrderItem &l) {
            l.WORKORDERNO = wo;
            l.TYPE = u"Service and Labor"_s;
            l.DESCRIPTION = u"Coupon"_s;
            l.QTY = 1;
            (void)l.PRICE.set(dec("-25.00"));
            (void)l.TOTAL.set(dec("-25.00"));
        });
        shop.sink.queueAnswers(QList<bool>{true});
        const std::optional<qint32> no = sendWorkOrderToInvoice(shop.ctx, wo);
        QVERIFY(no);
        QPointer<UpdateInvoice> form = shop.openForm(Request::Change);
        QVERIFY(form);
        QCOMPARE(shown(form, u"No"_s), QString::number(*no));
        QCOMPARE(shown(form, u"Subtotal"_s), u"$65.00"_s);
        QCOMPARE(shown(form, u"Total"_s), u"$81.30"_s);
        // The credit line shows as a credit, not as "#" marks or a charge.
        QCOMPARE(cell(form->lineList(), 1, 3), u"-$25.00"_s);
        QCOMPARE(cell(form->lineList(), 1, 4), u"-$25.00"_s);
        Shop::pay(form, u"Cash"_s, u"50.00"_s);
        Shop::pay(form, u"Card"_s, u"40.00"_s);
        QCOMPARE(shown(form, u"ChangeToGiveBack"_s), u"$8.70"_s);
        form->save();
        QTRY_VERIFY(!form);
        const Invoice i = shop.stored(*no);
        QCOMPARE(i.PaymentsRcvd.value(), dec("90.00"));
        QCOMPARE(double(i.Change), -8.7);
        QCOMPARE(i.Balance.value(), Decimal());
    }

    // Guards against cancelling a new invoice that holds a payment: the payment refused the
    // invoice's deletion and a blank invoice was left that could not be deleted either, and
    // against the kept invoice losing what was typed into it (account 0, no name), so that it
    // showed on no account's tab.
    void cancelledNewInvoiceWithAPaymentIsKept()
    {
        Shop shop;
        QPointer<UpdateInvoice> form = shop.openForm(Request::Insert);
        QVERIFY(form);
        const qint32 no = form->context().buffer<Invoice>().No;
        WindowFixture::entry(*form, u"CstNo"_s)->setText(QString::number(shop.account));
        WindowFixture::entry(*form, u"Name"_s)->setText(u"Brontë"_s);
        Shop::pay(form, u"Cash"_s, u"20.00"_s);
        shop.sink.queueAnswers(QList<MessageAnswer>{MessageAnswer::No});
        form->close();
        QTRY_VERIFY(!form);
        QCOMPARE(qint32(shop.stored(no).No), no);
        QCOMPARE(shop.stored(no).PaymentsRcvd.value(), dec("20.00"));
        QCOMPARE(shop.stored(no).CstNo, shop.account);
        QCOMPARE(shop.stored(no).Name.toString(), u"Brontë"_s);
        QCOMPARE(shop.payments().size(), 1);
    }

    // Guards against closing a new invoice that holds lines asking nothing and deleting it
    // with its lines.
    void newInvoiceWithALineAsksBeforeClosing()
    {
        Shop shop;
        QPointer<UpdateInvoice> form = shop.openForm(Request::Insert);
        QVERIFY(form);
        QVERIFY(Shop::addLine(form, u"1"_s, u"10.00"_s));
        shop.sink.clear();
        shop.sink.queueAnswers(QList<MessageAnswer>{MessageAnswer::Cancel});
        form->close();
        QVERIFY(form && form->isVisible());
        QCOMPARE(shop.sink.messages().size(), 1);
        QCOMPARE(shop.sink.messages().first().icon, MessageIcon::Question);
        QCOMPARE(shop.all<InvItem>().size(), 1);
        QCOMPARE(shop.all<Invoice>().size(), 1);
    }

    // Guards against an invoice stored with account 0 or an account that does not exist:
    // Save refuses it at the account field, which takes typing like the work order's.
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
        QPointer<UpdateInvoice> form = shop.openForm(Request::Insert);
        QVERIFY(form);
        const qint32 no = form->context().buffer<Invoice>().No;
        QLineEdit *account = WindowFixture::entry(*form, u"CstNo"_s);
        QVERIFY(!account->isReadOnly());
        account->setText(typed);
        shop.sink.clear();
        form->save();
        QVERIFY(form && form->isVisible());
        QCOMPARE(shop.sink.messages().size(), 1);
        QCOMPARE(shop.sink.messages().first().title, u"Acct #"_s);
        QTRY_COMPARE(form->focusWidget(), account);

        // A digit typed into the field is kept.
        account->clear();
        account->setFocus();
        QTest::keyClicks(account, QString::number(shop.account));
        form->save();
        QTRY_VERIFY(!form);
        QCOMPARE(shop.stored(no).CstNo, shop.account);
    }

    // Guards against a new invoice without payments left behind when it is cancelled.
    void cancelledNewInvoiceTakesItsLines()
    {
        Shop shop;
        QPointer<UpdateInvoice> form = shop.openForm(Request::Insert);
        QVERIFY(form);
        QVERIFY(Shop::addLine(form, u"1"_s, u"10.00"_s));
        QCOMPARE(shop.all<InvItem>().size(), 1);
        shop.sink.queueAnswers(QList<MessageAnswer>{MessageAnswer::No});
        form->close();
        QTRY_VERIFY(!form);
        QCOMPARE(shop.all<Invoice>().size(), 0);
        QCOMPARE(shop.all<InvItem>().size(), 0);
    }

    // Guards against printing over another station's change: message 7, and nothing printed.
    void printAfterAnotherStationsChangePrintsNothing()
    {
        Shop shop;
        const qint32 no = shop.invoice({"100.00"});
        QPointer<UpdateInvoice> form = shop.openForm(Request::Change);
        QVERIFY(form);
        {
            Context other(shop.db, shop.sink);
            QVERIFY(other.relations<Invoice>().open().isOk());
            other.buffer<Invoice>().No = no;
            QVERIFY(other.file<Invoice>().fetch(0).isOk());
            other.buffer<Invoice>().MODEL = u"Other"_s;
            QVERIFY(other.relations<Invoice>().update().isOk());
            other.relations<Invoice>().close();
            // And takes a payment, stored with the invoice's sums.
            declareInvoiceSums();
            QVERIFY(other.relations<Payments>().open().isOk());
            QVERIFY(other.file<Payments>().prime().isOk());
            other.buffer<Payments>().InvoiceNbr = no;
            (void)other.buffer<Payments>().AMOUNT.set(dec("30.00"));
            QVERIFY(other.relations<Payments>().update().isOk());
            other.relations<Payments>().close();
        }
        WindowFixture::entry(*form, u"Make"_s)->setText(u"Dodge"_s);
        shop.sink.clear();
        form->printButton()->click();
        QCOMPARE(shop.sink.numbers().value(0), 7);
        QVERIFY(!WindowFixture::window<ReportPreview>());
        QCOMPARE(shop.stored(no).MODEL.toString(), u"Other"_s);
        QCOMPARE(shop.stored(no).Make.toString(), QString());
        // The form shows the stored version, its payment list and sums included, and the
        // typing that was not stored, and says so.
        QCOMPARE(shown(form, u"MODEL"_s), u"Other"_s);
        QCOMPARE(shown(form, u"Make"_s), u"Dodge"_s);
        QCOMPARE(form->paymentList()->model()->rowCount(), 1);
        QCOMPARE(shown(form, u"PaymentsRcvd"_s), u"$30.00"_s);
        const QString said = shop.sink.messages().last().text;
        QVERIFY2(said.startsWith(u"Invoice %1 was changed at another station"_s.arg(no)) &&
                     said.contains(u"Dodge"_s),
                 qPrintable(said));
        // Saving stores the typing over the other station's version.
        form->save();
        QTRY_VERIFY(!form);
        QCOMPARE(shop.stored(no).Make.toString(), u"Dodge"_s);
        QCOMPARE(shop.stored(no).MODEL.toString(), u"Other"_s);
        QCOMPARE(shop.stored(no).PaymentsRcvd.value(), dec("30.00"));
    }

    // Guards against a printed new invoice being deleted when the form is then closed without
    // saving, its number going to the next customer's invoice.
    void printedNewInvoiceIsKept()
    {
        Shop shop;
        QPointer<UpdateInvoice> form = shop.openForm(Request::Insert);
        QVERIFY(form);
        const qint32 no = form->context().buffer<Invoice>().No;
        QVERIFY(Shop::addLine(form, u"1"_s, u"40.00"_s));
        WindowFixture::entry(*form, u"Name"_s)->setText(u"Printed"_s);
        form->printButton()->click();
        QTRY_VERIFY(WindowFixture::window<ReportPreview>());
        WindowFixture::window<ReportPreview>()->close();
        QTRY_VERIFY(form->isEnabled());
        shop.sink.queueAnswers(QList<MessageAnswer>{MessageAnswer::No});
        form->close();
        QTRY_VERIFY(!form);
        QCOMPARE(shop.stored(no).Name.toString(), u"Printed"_s);
        QCOMPARE(shop.all<InvItem>().size(), 1);
        // The next invoice gets the next number.
        QPointer<UpdateInvoice> next = shop.openForm(Request::Insert);
        QVERIFY(next);
        QVERIFY(next->context().buffer<Invoice>().No > no);
    }

    // Guards against the line form's amounts: extended and taxes from price, quantity and
    // rates; a tax typed over kept until the quantity, price or box changes; the box clearing
    // its tax at once; Tab passing over the extended price.
    void lineFormAmounts()
    {
        Shop shop;
        shop.invoice({});
        QPointer<UpdateInvoice> form = shop.openForm(Request::Change);
        QVERIFY(form);
        form->lineList()->insertRecord();
        QPointer<UpdateInvItem> line = WindowFixture::window<UpdateInvItem>();
        QVERIFY(line);
        line->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(line));
        QCOMPARE(line->windowTitle(), u"Adding a InvItem Record"_s);
        QLineEdit *qty = WindowFixture::entry(*line, u"QUANTITY"_s);
        QLineEdit *price = WindowFixture::entry(*line, u"PRICE"_s);
        qty->setFocus();
        qty->setText(u"2"_s);
        QTest::keyClick(qty, Qt::Key_Tab);
        price->setText(u"12.50"_s);
        QTest::keyClick(price, Qt::Key_Tab);
        QCOMPARE(shown(line, u"Extended"_s), u"$25.00"_s);
        QCOMPARE(shown(line, u"TAX1"_s), u"$1.75"_s);
        QLineEdit *tax1 = WindowFixture::entry(*line, u"TAX1"_s);
        tax1->setText(u"2.00"_s);
        QVERIFY(line->takeAll());
        QCOMPARE(shown(line, u"TAX1"_s), u"$2.00"_s);
        QCOMPARE(WindowFixture::entry(*line, u"Extended"_s)->focusPolicy(), Qt::ClickFocus);
        line->findChild<QCheckBox *>()->click();
        QCOMPARE(shown(line, u"TAX1"_s), u"$0.00"_s);
        line->findChild<QCheckBox *>()->click();
        QCOMPARE(shown(line, u"TAX1"_s), u"$1.75"_s);
        tax1->setText(u"2.00"_s);
        line->save();
        QTRY_VERIFY(!line);
        QCOMPARE(shop.all<InvItem>().first().TAX1.value(), dec("2.00"));
        QCOMPARE(shown(form, u"Tax1"_s), u"$2.00"_s);
    }

    // Guards against an extended price past its field being clipped or stored: refused with a
    // message naming it, and a credit line (a negative price) taken with its sign.
    void lineAmountsThatDoNotFitOrAreCredits_data()
    {
        QTest::addColumn<QString>("qty");
        QTest::addColumn<QString>("price");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("extended");
        QTest::newRow("past 99,999.99") << u"2"_s << u"60,000.00"_s << false << QString();
        QTest::newRow("credit line") << u"1"_s << u"-25.00"_s << true << u"-$25.00"_s;
    }
    void lineAmountsThatDoNotFitOrAreCredits()
    {
        QFETCH(QString, qty);
        QFETCH(QString, price);
        QFETCH(bool, stored);
        QFETCH(QString, extended);
        Shop shop;
        shop.invoice({});
        QPointer<UpdateInvoice> form = shop.openForm(Request::Change);
        QVERIFY(form);
        form->lineList()->insertRecord();
        QPointer<UpdateInvItem> line = WindowFixture::window<UpdateInvItem>();
        QVERIFY(line);
        WindowFixture::entry(*line, u"QUANTITY"_s)->setText(qty);
        WindowFixture::entry(*line, u"PRICE"_s)->setText(price);
        shop.sink.clear();
        line->save();
        if (!stored) {
            QVERIFY(line && line->isVisible());
            QVERIFY(!shop.sink.messages().isEmpty());
            const Message said = shop.sink.messages().last();
            QVERIFY2(said.title.contains(u"Extended"_s) || said.text.contains(u"Extended"_s),
                     qPrintable(said.title + u" / "_s + said.text));
            shop.sink.queueAnswers(QList<MessageAnswer>{MessageAnswer::No});
            line->close();
            QTRY_VERIFY(!line);
            QCOMPARE(shop.all<InvItem>().size(), 0);
            return;
        }
        QTRY_VERIFY(!line);
        QCOMPARE(cell(form->lineList(), 0, 4), extended);
        QCOMPARE(shown(form, u"Subtotal"_s), u"-$25.00"_s);
    }

    // Guards against the account form's invoice list: "Add" must open the invoice form with the
    // account's number, after storing the account's pending edits; a conflict with another
    // station refuses the call (message 7) instead of overwriting.
    void accountFormAddsAnInvoice_data()
    {
        QTest::addColumn<bool>("conflict");
        QTest::newRow("account stored first") << false;
        QTest::newRow("another station's change") << true;
    }
    void accountFormAddsAnInvoice()
    {
        QFETCH(bool, conflict);
        Shop shop;
        const qint32 account = shop.add<Customer>([](Customer &c) { c.LName = u"Adams"_s; }).No;
        shop.ctx.file<Customer>().close();
        shop.invoice({"40.00"}, 10.0, 2.5, 0.0, account);
        QPointer<BrowseCustomer> accounts = shop.openList<BrowseCustomer>(shop.chain());
        accounts->list()->toLast();
        accounts->list()->changeRecord();
        QPointer<UpdateCustomer> customer = WindowFixture::window<UpdateCustomer>();
        QVERIFY(customer);
        QCOMPARE(customer->invoiceList()->model()->rowCount(), 1);
        QVERIFY(!customer->invoiceList()->button(BrowseList::Action::Insert)->isHidden());
        WindowFixture::entry(*customer, u"FName"_s)->setText(u"Ann"_s);
        if (conflict) {
            Context other(shop.db, shop.sink);
            QVERIFY(other.relations<Customer>().open().isOk());
            other.buffer<Customer>().No = account;
            QVERIFY(other.file<Customer>().fetch(0).isOk());
            other.buffer<Customer>().City = u"Elsewhere"_s;
            QVERIFY(other.relations<Customer>().update().isOk());
            other.relations<Customer>().close();
        }
        shop.sink.clear();
        customer->invoiceList()->insertRecord();
        if (conflict) {
            QCOMPARE(shop.sink.numbers().value(0), 7);
            QVERIFY(!WindowFixture::window<UpdateInvoice>());
            QCOMPARE(shop.all<Invoice>().size(), 1);
            return;
        }
        QPointer<UpdateInvoice> form = Shop::activeForm();
        QVERIFY(form);
        QCOMPARE(shown(form, u"CstNo"_s), QString::number(account));
        QCOMPARE(shop.all<Customer>().last().FName.toString(), u"Ann"_s);
        Shop::pay(form, u"Cash"_s, u"5.00"_s);
        form->save();
        QTRY_VERIFY(!form);
        QTRY_COMPARE(customer->invoiceList()->model()->rowCount(), 2);
        // The account form still holds its own account.
        QCOMPARE(qint32(customer->context().buffer<Customer>().No), account);
        QCOMPARE(shown(customer, u"LName"_s), u"Adams"_s);
    }

    // Guards against the list's check mark shown for invoices without a filled payment slot,
    // and the invoice-number locator missing the next higher number.
    void listMarksAndLocates()
    {
        Shop shop;
        shop.invoice({"1.00"});
        shop.add<Invoice>([](Invoice &i) { i.Pmt2Type = u"CASH"_s; });
        shop.ctx.file<Invoice>().close();
        shop.invoice({"3.00"});
        shop.list = shop.openList<BrowseInvoice>(shop.chain());
        BrowseList *list = shop.list->list();
        QCOMPARE(list->model()->rowCount(), 3);
        QList<bool> marked;
        for (int r = 0; r < 3; ++r)
            marked << !list->model()
                           ->data(list->model()->index(r, 0), Qt::DecorationRole)
                           .value<QIcon>()
                           .isNull();
        QCOMPARE(marked, (QList<bool>{false, true, false}));
        QLineEdit *number = shop.list->numberEntry();
        number->setFocus();
        number->setText(u"2"_s);
        QTest::keyClick(number, Qt::Key_Return);
        QCOMPARE(list->currentRow(), 1);
    }
};

QTEST_MAIN(TestUpdateInvoice)
#include "tst_updateinvoice.moc"
