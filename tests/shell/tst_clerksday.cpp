// A clerk's day at the counter replayed from the keyboard on a 1366 x 768 screen, in the frame
// as the program builds it on a fresh folder: a work order typed with its lines, printed to
// the preview and saved, another for an account picked from the list, sent to an invoice that
// takes two payments; then the stored records hold every amount exactly as typed.

#include "accesskeys.h"
#include "browseinvoice.h"
#include "browselist.h"
#include "browseworkorder.h"
#include "firststart.h"
#include "insertrecord.h"
#include "invoicefiles.h"
#include "main.h"
#include "masterfiles.h"
#include "reportpreview.h"
#include "selectcustomer.h"
#include "shopfolder.h"
#include "updateinvoice.h"
#include "updateworkorderheader.h"
#include "updateworkorderline.h"
#include "workorderfiles.h"

#include <QAbstractButton>
#include <QApplication>
#include <QLineEdit>
#include <QMdiArea>
#include <QMdiSubWindow>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <algorithm>

using namespace Qt::StringLiterals;

namespace {

QWidget *focused()
{
    return QApplication::focusWidget();
}

/// Types \p text into the control that has the focus, as the keyboard does.
void type(const QString &text)
{
    QTest::keyClicks(focused(), text);
}

void press(Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::NoModifier)
{
    QTest::keyClick(focused(), key, modifiers);
}

/// Presses Tab until \p target has the focus; false when forty presses do not reach it.
bool tabTo(const QWidget *target)
{
    for (int i = 0; i < 40 && focused() != target; ++i)
        press(Qt::Key_Tab);
    return focused() == target;
}

/// Presses the access key of \p control (Alt and its underlined letter) where the focus is.
bool accessKey(const QAbstractButton *control)
{
    const QChar key = AccessKeys::of(control->text());
    if (key.isNull())
        return false;
    QTest::keyClick(focused(), key.toLower().toLatin1(), Qt::AltModifier);
    return true;
}

QLineEdit *entryOf(FormWindow *form, const QString &field)
{
    return qobject_cast<QLineEdit *>(form->field(field)->widget());
}

} // namespace

class TstClerksDay : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Guards against amounts changed by typing at the counter (a quantity of 2 made 20 by an
    // entry reached with Tab that did not select its value, a price cut by its picture), and
    // against a day's windows that the keyboard alone cannot work through.
    void counterDayStoresWhatWasTyped();
};

void TstClerksDay::counterDayStoresWhatWasTyped()
{
    FirstStart s;
    QTRY_VERIFY(s.loggedIn());
    QVERIFY(QTest::qWaitForWindowExposed(s.frame));
    QCOMPARE(QGuiApplication::primaryScreen()->size(), QSize(1366, 768));
    Context &main = s.program.mainContext();
    for (const auto &[last, first] :
         {std::pair{u"Bronte"_s, u"Anne"_s}, std::pair{u"Adams"_s, u"Zoe"_s}})
        QVERIFY(insertRecord<Customer>(main, [&](Customer &c, FileManager &) {
            c.LName = last;
            c.FName = first;
        }));
    QApplication::setActiveWindow(s.frame);

    // The first work order, for account 1, its lines typed over the values Tab reaches.
    s.frame->toolbarButton(u"BrowseWorkOrder"_s)->click();
    auto *orders = child<BrowseWorkOrder>(s.frame);
    QVERIFY(orders);
    orders->list()->view()->setFocus();
    press(Qt::Key_Insert);
    auto *order = child<UpdateWorkOrderHeader>(s.frame);
    QVERIFY(order);
    QTRY_COMPARE(focused(), entryOf(order, u"CustomerID"_s));
    type(u"1"_s);
    press(Qt::Key_Tab);
    QCOMPARE(entryOf(order, u"Customer_Name"_s)->text().trimmed(), u"Anne Bronte"_s);

    struct Line
    {
        const char *type; // the option's text
        const char *description;
        const char *qty;
        const char *price;
    };
    const Line first[] = {{"Parts and Materials", "Brake pads", "2", "49.99"},
                          {"Service and Labor", "Brake job labour", "1", "120.00"}};
    const auto typeLines = [&](UpdateWorkOrderHeader *form, const auto &lines) {
        for (const Line &l : lines) {
            QVERIFY(tabTo(form->lineList()->view()));
            press(Qt::Key_Insert);
            auto *line = child<UpdateWorkOrderLine>(s.frame);
            QVERIFY(line);
            QTRY_VERIFY(line->isAncestorOf(focused()));
            QAbstractButton *option = nullptr;
            for (QAbstractButton *b : line->findChildren<QAbstractButton *>())
                if (b->text().remove(u'&') == QLatin1StringView(l.type))
                    option = b;
            QVERIFY(option);
            QVERIFY(accessKey(option));
            // A button's access key clicks it a moment later, as a click shows.
            QTRY_VERIFY(option->isChecked());
            QVERIFY(tabTo(entryOf(line, u"DESCRIPTION"_s)));
            type(QLatin1StringView(l.description));
            press(Qt::Key_Tab);
            QCOMPARE(focused(), entryOf(line, u"QTY"_s));
            type(QLatin1StringView(l.qty));
            press(Qt::Key_Tab);
            QCOMPARE(focused(), entryOf(line, u"PRICE"_s));
            type(QLatin1StringView(l.price));
            press(Qt::Key_Tab);
            QVERIFY(accessKey(line->saveButton()));
            QTRY_VERIFY(!child<UpdateWorkOrderLine>(s.frame));
        }
    };
    typeLines(order, first);
    if (QTest::currentTestFailed())
        return;

    // Printed to the preview, which is closed again, and saved with Alt+S.
    QVERIFY(tabTo(order->findChild<QPushButton *>(u"PrintWorkOrder"_s)));
    press(Qt::Key_Space);
    QTRY_VERIFY(child<ReportPreview>(s.frame));
    ReportPreview *preview = child<ReportPreview>(s.frame);
    preview->setFocus();
    press(Qt::Key_Escape);
    QTRY_VERIFY(!child<ReportPreview>(s.frame));
    QApplication::setActiveWindow(s.frame);
    order->activateWindow();
    QVERIFY(accessKey(order->saveButton()));
    QTRY_VERIFY(!child<UpdateWorkOrderHeader>(s.frame));

    // Add again: the account picked through the picker.
    orders->list()->view()->setFocus();
    press(Qt::Key_Insert);
    order = child<UpdateWorkOrderHeader>(s.frame);
    QVERIFY(order);
    QTRY_COMPARE(focused(), entryOf(order, u"CustomerID"_s));
    QVERIFY(tabTo(order->field(u"CustomerID"_s)->lookupButton()));
    press(Qt::Key_Space);
    auto *picker = child<SelectCustomer>(s.frame);
    QVERIFY(picker);
    QTableView *accounts = picker->list()->view();
    QTRY_VERIFY(accounts->model()->rowCount() == 2);
    accounts->setFocus();
    press(Qt::Key_Home);
    const auto onAdams = [&] {
        const int row = accounts->currentIndex().row();
        for (int c = 0; c < accounts->model()->columnCount(); ++c)
            if (accounts->model()->index(row, c).data().toString().contains(u"Adams"_s))
                return true;
        return false;
    };
    for (int i = 0; i < 2 && !onAdams(); ++i)
        press(Qt::Key_Down);
    QVERIFY(onAdams());
    press(Qt::Key_Return);
    QTRY_VERIFY(!child<SelectCustomer>(s.frame));
    QCOMPARE(entryOf(order, u"CustomerID"_s)->text().trimmed(), u"2"_s);
    const Line second[] = {{"Parts and Materials", "Rotor", "3", "0.75"}};
    typeLines(order, second);
    if (QTest::currentTestFailed())
        return;
    QVERIFY(accessKey(order->saveButton()));
    QTRY_VERIFY(!child<UpdateWorkOrderHeader>(s.frame));

    // The second work order, highlighted in the list, sent to an invoice.
    QTableView *orderRows = orders->list()->view();
    const auto rowNumber = [&] {
        return orderRows->currentIndex().siblingAtColumn(0).data().toString().trimmed();
    };
    QApplication::setActiveWindow(s.frame);
    orderRows->setFocus();
    press(Qt::Key_Home);
    for (int i = 0; i < 2 && rowNumber() != u"2"_s; ++i)
        press(Qt::Key_Down);
    QCOMPARE(rowNumber(), u"2"_s);
    auto *send = orders->findChild<QPushButton *>(u"BUTTON1"_s);
    QVERIFY(send);
    QVERIFY(tabTo(send));
    press(Qt::Key_Space);
    QTRY_VERIFY(allRecords<Invoice>(main).size() == 1);
    const qint32 invoiceNo = allRecords<Invoice>(main).at(0).No;
    const QString made = u"Invoice %1 was made from work order 2"_s.arg(invoiceNo);
    QVERIFY(std::any_of(s.sink.messages().cbegin(), s.sink.messages().cend(),
                        [&](const Message &m) { return m.text.contains(made); }));

    // The invoice takes two payments, typed into its payment list's rows.
    s.frame->toolbarButton(u"BrowseInvoice"_s)->click();
    auto *invoices = child<BrowseInvoice>(s.frame);
    QVERIFY(invoices);
    QTRY_VERIFY(invoices->list()->view()->model()->rowCount() == 1);
    invoices->list()->view()->setFocus();
    press(Qt::Key_Return);
    auto *invoice = child<UpdateInvoice>(s.frame);
    QVERIFY(invoice);
    QTRY_VERIFY(invoice->isAncestorOf(focused()));
    const std::pair<const char *, const char *> paid[] = {{"Cash", "1.10"}, {"Visa", "1.05"}};
    for (const auto &[method, amount] : paid) {
        QVERIFY(tabTo(invoice->paymentList()->view()));
        press(Qt::Key_Insert);
        QTRY_VERIFY(invoice->paymentList()->isEditingRow());
        type(QLatin1StringView(method));
        press(Qt::Key_Tab);
        type(QLatin1StringView(amount));
        press(Qt::Key_Return);
        QTRY_VERIFY(!invoice->paymentList()->isEditingRow());
    }
    QVERIFY(accessKey(invoice->saveButton()));
    QTRY_VERIFY(!child<UpdateInvoice>(s.frame));

    // What was stored: every amount as typed, and the sums made of them.
    const QList<WorkOrderItem> items = allRecords<WorkOrderItem>(main);
    QCOMPARE(items.size(), 3);
    const Line *typed[] = {&first[0], &first[1], &second[0]};
    for (int i = 0; i < 3; ++i) {
        const WorkOrderItem &item = items[i];
        QCOMPARE(item.DESCRIPTION.toString().trimmed(), QLatin1StringView(typed[i]->description));
        QCOMPARE(QString::number(qint32(item.QTY)), QLatin1StringView(typed[i]->qty));
        QCOMPARE(item.PRICE.value().toString(2), QLatin1StringView(typed[i]->price));
    }
    QCOMPARE(items[0].TOTAL.value().toString(2), u"99.98"_s);
    QCOMPARE(items[1].TOTAL.value().toString(2), u"120.00"_s);
    QCOMPARE(items[2].TOTAL.value().toString(2), u"2.25"_s);
    const QList<WorkOrderHeader> headers = allRecords<WorkOrderHeader>(main);
    QCOMPARE(headers.size(), 2);
    QCOMPARE(qint32(headers[0].CustomerID), 1);
    QCOMPARE(qint32(headers[1].CustomerID), 2);
    QCOMPARE(headers[0].PM_Subtotal.value().toString(2), u"99.98"_s);
    QCOMPARE(headers[0].SL_Subtotal.value().toString(2), u"120.00"_s);
    QCOMPARE(headers[1].PM_Subtotal.value().toString(2), u"2.25"_s);

    const QList<InvItem> lines = allRecords<InvItem>(main);
    QCOMPARE(lines.size(), 1);
    QCOMPARE(qint32(lines[0].QUANTITY), 3);
    QCOMPARE(lines[0].PRICE.value().toString(2), u"0.75"_s);
    QCOMPARE(lines[0].Extended.value().toString(2), u"2.25"_s);
    const QList<Payments> payments = allRecords<Payments>(main);
    QCOMPARE(payments.size(), 2);
    for (int i = 0; i < 2; ++i) {
        QCOMPARE(qint32(payments[i].InvoiceNbr), invoiceNo);
        QCOMPARE(payments[i].METHOD.toString().trimmed(), QLatin1StringView(paid[i].first));
        QCOMPARE(payments[i].AMOUNT.value().toString(2), QLatin1StringView(paid[i].second));
    }
    const Invoice stored = allRecords<Invoice>(main).at(0);
    QCOMPARE(qint32(stored.CstNo), 2);
    QCOMPARE(stored.PaymentsRcvd.value().toString(2), u"2.15"_s);
    QCOMPARE(stored.Balance.value(),
             Decimal::fromDouble(stored.Total, 2) - stored.PaymentsRcvd.value());
}

QTEST_MAIN(TstClerksDay)
#include "tst_clerksday.moc"
