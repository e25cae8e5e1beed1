// The purchase order form and its line form: the defaults of a new order, the vendor carried
// to the next order, the vendor check and its list, the line amounts and the order's sums
// stored as soon as a line is, a new order's number changed after lines were stored, and
// printing, which stores the order first and keeps a printed new order.

#include "browselist.h"
#include "browsepurchords.h"
#include "browsevendors.h"
#include "lastvendorid.h"
#include "listmodel.h"
#include "masterfiles.h"
#include "purchasefiles.h"
#include "recordfields.h"
#include "relationmanager.h"
#include "reportpreview.h"
#include "updatepurhead.h"
#include "updatepuritems.h"
#include "windowfixture.h"

#include <QCheckBox>
#include <QRadioButton>
#include <QToolButton>

using namespace Qt::StringLiterals;

namespace {

struct Shop : WindowFixture
{
    Shop()
    {
        LastVendorId::set(QString());
        add<Company>([](Company &c) {
            c.NAME = u"Main Street Garage"_s;
            c.ADDRESS = u"12 Main Street"_s;
            c.CITY = u"Portland"_s;
            c.STATE = u"ME"_s;
            c.ZIP = u"04101"_s;
            c.PHONE = u"2075550142"_s;
            (void)c.TAXRATE1.set(*Decimal::parse(u"0.07"));
            (void)c.TAXRATE2.set(*Decimal::parse(u"0.02"));
        });
        ctx.file<Company>().close();
        services.defaultCompanyNbr = 1;
    }

    ~Shop() { closeAllWindows(); }

    QString vendor(const QString &name)
    {
        const QString id = add<Vendor>([&](Vendor &v) { v.VENDORNAME = name; }).VENDORID.toString();
        ctx.file<Vendor>().close();
        return id;
    }

    qint32 order(const QString &vendorId)
    {
        const qint32 no = add<PurHead>([&](PurHead &h) { h.VendorId = vendorId; }).OrderNO;
        ctx.file<PurHead>().close();
        return no;
    }

    /// Opens the purchase order list and its form with \p request for the highlighted row.
    UpdatePurHead *openForm(Request request)
    {
        return WindowFixture::openForm<BrowsePurchOrds, UpdatePurHead>(request, list);
    }

    /// Types \p text into \p form's entry of \p field and leaves it with Tab.
    static void type(FormWindow &form, const QString &field, const QString &text)
    {
        QLineEdit *e = entry(form, field);
        // Focus moves, and with them the taking of a typed value, reach the active window only.
        form.activateWindow();
        (void)QTest::qWaitForWindowActive(&form);
        e->setFocus();
        e->selectAll();
        QTest::keyClicks(e, text);
        QTest::keyClick(e, Qt::Key_Tab);
    }

    /// Opens a new line from \p form's line list.
    static UpdatePurItems *newLine(UpdatePurHead *form)
    {
        form->lineList()->insertRecord();
        auto *line = window<UpdatePurItems>();
        if (line) {
            line->activateWindow();
            (void)QTest::qWaitForWindowActive(line);
        }
        return line;
    }

    /// Adds a line through the line form; returns whether it closed stored.
    static bool addLine(UpdatePurHead *form, const QString &qty, const QString &cost,
                        const QString &core, bool noTax2 = false)
    {
        UpdatePurItems *line = newLine(form);
        if (!line)
            return false;
        type(*line, u"PRODUCTNO"_s, u"AC-2201"_s);
        type(*line, u"CORECHARGE"_s, core);
        type(*line, u"PRICE"_s, cost);
        type(*line, u"QTY"_s, qty);
        if (noTax2)
            line->findChild<QCheckBox *>(u"DO_NOT_TAX_2"_s)->click();
        line->save();
        return !line->isVisible();
    }

    /// The order \p no as stored, read through a context of its own; number 0 when missing.
    PurHead stored(qint32 no)
    {
        return ShopFolder::stored<PurHead>(0, [&](PurHead &h) { h.OrderNO = no; });
    }

    /// The order numbers of the stored lines, in storage order.
    QStringList lineOrders()
    {
        QStringList out;
        for (const PurItems &l : all<PurItems>())
            out << l.OrdetNo.toString();
        return out;
    }

    QPointer<BrowsePurchOrds> list;
};

} // namespace

class TestUpdatePurHead : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Guards against a new order without today's date, the shop's ship-to address, the shop's
    // company number, or the tax rate it was raised under.
    void newOrderDefaults()
    {
        Shop shop;
        QPointer<UpdatePurHead> form = shop.openForm(Request::Insert);
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), u"Adding a Purchase Order Record  (New)"_s);
        QCOMPARE(shown(form, u"Date"_s), QDate::currentDate().toString(u"MM/dd/yyyy"_s));
        QCOMPARE(shown(form, u"ShipToName"_s), u"Main Street Garage"_s);
        QCOMPARE(shown(form, u"ShipToCompanyName"_s), u"Main Street Garage"_s);
        QCOMPARE(shown(form, u"ShipToStreet"_s), u"12 Main Street"_s);
        QCOMPARE(shown(form, u"ShipToCSZ"_s), u"Portland ME 04101"_s);
        QCOMPARE(shown(form, u"VendorId"_s), QString());
        QCOMPARE(shown(form, u"HEADERTOTAL"_s), u"$0.00"_s);
        const PurHead &h = form->context().buffer<PurHead>();
        QCOMPARE(h.Date.toString(), QString::number(QDate::currentDate().toJulianDay()));
        QCOMPARE(qint32(h.CompanyID), 1);
        QCOMPARE(h.SalesTaxPct.value(), *Decimal::parse(u"0.07"));
        QCOMPARE(h.ShipToPhone.toString().remove(QRegularExpression(u"\\D"_s)), u"2075550142"_s);
    }

    // Guards against a stored amount the form shows as # marks or cut by its entry: each
    // amount typed on the order, at its largest and most negative, shows whole, and its entry
    // is wide enough for it. (The sums are worked out anew from the lines when the form opens.)
    void largestAmountsShowWhole_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        for (const QString &f : {u"Ship_Handle"_s, u"Other"_s}) {
            QTest::addRow("%s largest", qPrintable(f)) << f << u"99999.99"_s << u"$99,999.99"_s;
            QTest::addRow("%s credit", qPrintable(f)) << f << u"-99999.99"_s << u"-$99,999.99"_s;
        }
    }
    void largestAmountsShowWhole()
    {
        QFETCH(QString, field);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        Shop shop;
        const QString vendor = shop.vendor(u"Acme Parts"_s);
        shop.add<PurHead>([&](PurHead &h) {
            h.VendorId = vendor;
            setField(h, field, value);
        });
        shop.ctx.file<PurHead>().close();
        QPointer<UpdatePurHead> form = shop.openForm(Request::Change);
        QVERIFY(form);
        QCOMPARE(::shown(form, field), shown);
        const QLineEdit *e = WindowFixture::entry(*form, field);
        QVERIFY2(QFontMetrics(e->font()).horizontalAdvance(shown) <= e->contentsRect().width(),
                 qPrintable(shown));
    }

    void largestSumsShowWhole_data() { WindowFixture::signRows(); }

    // Guards against a sum of the order, or an amount of its line, shown as # marks or cut by
    // its entry or column: a line and the order's charges, each at its largest (or most
    // negative, for returns), give every sum its largest, and every one shows whole.
    void largestSumsShowWhole()
    {
        QFETCH(QString, sign);
        const QString most = sign + u"99999.99"_s;
        Shop shop;
        const QString vendor = shop.vendor(u"Acme Parts"_s);
        const qint32 no = shop.add<PurHead>([&](PurHead &h) {
                                  h.VendorId = vendor;
                                  setField(h, u"Ship_Handle", most);
                                  setField(h, u"Other", most);
                              })
                              .OrderNO;
        shop.ctx.file<PurHead>().close();
        shop.add<PurItems>([&](PurItems &i) {
            i.OrdetNo = QString::number(no);
            i.QTY.clear();
            for (const char *f : {"PRICE", "EXTENDED", "TAX1", "TAX2", "CORECHARGETOTAL"})
                setField(i, QString::fromLatin1(f), most);
            setField(i, u"TAX2", u"0"_s);
            setField(i, u"TOTAL", sign + u"299999.97"_s);
        });
        shop.ctx.file<PurItems>().close();
        QPointer<UpdatePurHead> form = shop.openForm(Request::Change);
        QVERIFY(form);
        const QString shown = sign + u"$99,999.99"_s;
        for (const QString &f : {u"Subtotal"_s, u"SalesTax"_s, u"CoreCharges"_s})
            QCOMPARE(WindowFixture::shownWhole(*form, f), shown);
        QCOMPARE(WindowFixture::shownWhole(*form, u"HEADERTOTAL"_s), sign + u"$499,999.95"_s);
        // Price, extended, core, tax 1 and total of the line.
        const QTableView &lines = *form->lineList()->view();
        for (const int column : {3, 4, 5, 6})
            QCOMPARE(WindowFixture::cellWhole(lines, 0, column), shown);
        QCOMPARE(WindowFixture::cellWhole(lines, 0, 8), sign + u"$299,999.97"_s);
    }

    // Guards against the vendor of the last order not starting the next one, whichever way it
    // was chosen, and against a form that forgets it once closed.
    void lastVendorStartsTheNextOrder()
    {
        Shop shop;
        shop.vendor(u"Acme Parts"_s);
        const QString second = shop.vendor(u"Bolt Supply"_s);
        QPointer<UpdatePurHead> form = shop.openForm(Request::Insert);
        QVERIFY(form);
        Shop::type(*form, u"VendorId"_s, second);
        QCOMPARE(shown(form, u"VEN:VENDORNAME"_s), u"Bolt Supply"_s);
        shop.sink.queueAnswers(QList<bool>{false});
        form->close();
        QTRY_VERIFY(!form);
        shop.list->close();

        form = shop.openForm(Request::Insert);
        QVERIFY(form);
        QCOMPARE(shown(form, u"VendorId"_s), second);
        QCOMPARE(shown(form, u"VEN:VENDORNAME"_s), u"Bolt Supply"_s);
    }

    // Guards against an unknown vendor being taken without a word (the order would go to
    // nobody), a cancelled choice moving the focus on, and entering a blank vendor field not
    // offering the vendor list.
    void vendorCheckRefusesAnUnknownVendor()
    {
        Shop shop;
        const QString acme = shop.vendor(u"Acme Parts"_s);
        QPointer<UpdatePurHead> form = shop.openForm(Request::Insert);
        QVERIFY(form);
        QLineEdit *vendor = WindowFixture::entry(*form, u"VendorId"_s);
        vendor->setFocus();
        QTest::keyClicks(vendor, u"99"_s);
        QTest::keyClick(vendor, Qt::Key_Tab);
        QTRY_VERIFY(WindowFixture::window<BrowseVendors>());
        QPointer<BrowseVendors> picker = WindowFixture::window<BrowseVendors>();
        picker->close();
        QTRY_VERIFY(!picker || !picker->isVisible());
        QTRY_COMPARE(form->focusWidget(), vendor);
        QCOMPARE(vendor->text().trimmed(), u"99"_s);
        QCOMPARE(shown(form, u"VEN:VENDORNAME"_s), QString());

        // Tabbing into the blank field offers the list; a choice fills the field.
        vendor->clear();
        form->activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(form));
        QLineEdit *before = WindowFixture::entry(*form, u"FOB_Point"_s);
        before->setFocus();
        QTest::keyClick(before, Qt::Key_Tab);
        QTRY_VERIFY(WindowFixture::window<BrowseVendors>());
        picker = WindowFixture::window<BrowseVendors>();
        picker->list()->toFirst();
        QTest::mouseClick(picker->list()->button(BrowseList::Action::Select), Qt::LeftButton);
        QTRY_VERIFY(!picker || !picker->isVisible());
        QTRY_COMPARE(shown(form, u"VendorId"_s), acme);
        QCOMPARE(shown(form, u"VEN:VENDORNAME"_s), u"Acme Parts"_s);
        QCOMPARE(LastVendorId::get(), acme);
    }

    // Guards against line amounts that miss the core charge, a tax worked out past a ticked
    // "Do Not Tax" box, a new line with a return reason other than "NONE" or a core return
    // already answered.
    void lineFormWorksOutTheLine()
    {
        Shop shop;
        shop.order(shop.vendor(u"Acme Parts"_s));
        QPointer<UpdatePurHead> form = shop.openForm(Request::Change);
        QVERIFY(form);
        QPointer<UpdatePurItems> line = Shop::newLine(form);
        QVERIFY(line);
        QCOMPARE(line->windowTitle(), u"Adding a PurItems Record"_s);
        QVERIFY(line->findChild<QRadioButton *>(u"NONE"_s)->isChecked());
        QVERIFY(!line->findChild<QRadioButton *>(u"YES"_s)->isChecked());
        QVERIFY(!line->findChild<QRadioButton *>(u"NO"_s)->isChecked());
        Shop::type(*line, u"CORECHARGE"_s, u"4.00"_s);
        Shop::type(*line, u"PRICE"_s, u"10.00"_s);
        Shop::type(*line, u"QTY"_s, u"2"_s);
        QCOMPARE(shown(line, u"EXTENDED"_s), u"$20.00"_s);
        QCOMPARE(shown(line, u"TAX1"_s), u"$1.40"_s);
        QCOMPARE(shown(line, u"TAX2"_s), u"$0.40"_s);
        QCOMPARE(shown(line, u"CORECHARGETOTAL"_s), u"$8.00"_s);
        QCOMPARE(shown(line, u"TOTAL"_s), u"$29.80"_s);
        auto *noTax1 = line->findChild<QCheckBox *>(u"DO_NOT_TAX_1"_s);
        noTax1->click();
        QCOMPARE(shown(line, u"TAX1"_s), u"$0.00"_s);
        QCOMPARE(shown(line, u"TOTAL"_s), u"$28.40"_s);
        noTax1->click();
        QCOMPARE(shown(line, u"TAX1"_s), u"$1.40"_s);
        QCOMPARE(shown(line, u"TOTAL"_s), u"$29.80"_s);
        line->save();
        QTRY_VERIFY(!line);
        const QList<PurItems> lines = shop.all<PurItems>();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(lines.first().CRREASON.toString(), u"NONE"_s);
        QCOMPARE(Decimal::fromDouble(lines.first().TOTAL, 2), *Decimal::parse(u"29.80"));
    }

    // Guards against sums that wait for "Save" (closing without saving left a stored order
    // whose sums disagreed with its stored lines) while the form's other edits still wait.
    void storedLinesStoreTheSumsAtOnce()
    {
        Shop shop;
        const qint32 no = shop.order(shop.vendor(u"Acme Parts"_s));
        QPointer<UpdatePurHead> form = shop.openForm(Request::Change);
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), u"Changing a Purchase Order Record  (Acme Parts)"_s);
        Shop::type(*form, u"Terms"_s, u"Net 30"_s);
        QVERIFY(Shop::addLine(form, u"2"_s, u"10.00"_s, u"4.00"_s));
        QVERIFY(Shop::addLine(form, u"1"_s, u"5.50"_s, u"0"_s, true));
        QCOMPARE(form->lineList()->model()->rowCount(), 2);
        QCOMPARE(shown(form, u"Subtotal"_s), u"$25.50"_s);
        QCOMPARE(shown(form, u"SalesTax"_s), u"$2.19"_s);
        QCOMPARE(shown(form, u"CoreCharges"_s), u"$8.00"_s);
        QCOMPARE(shown(form, u"HEADERTOTAL"_s), u"$35.69"_s);
        Shop::type(*form, u"Ship_Handle"_s, u"7.25"_s);
        QCOMPARE(shown(form, u"Ship_Handle"_s), u"$7.25"_s);
        QCOMPARE(shown(form, u"HEADERTOTAL"_s), u"$42.94"_s);

        PurHead stored = shop.stored(no);
        QCOMPARE(stored.Subtotal.value(), *Decimal::parse(u"25.50"));
        QCOMPARE(stored.SalesTax.value(), *Decimal::parse(u"2.19"));
        QCOMPARE(stored.CoreCharges.value(), *Decimal::parse(u"8.00"));
        QCOMPARE(stored.Terms.toString(), QString());

        // Deleting a line stores the sums without it; closing drops the pending edits.
        BrowseList *lines = form->lineList();
        lines->view()->setFocus();
        lines->toFirst();
        shop.sink.queueAnswers(QList<bool>{true});
        QTest::keyClick(lines->view(), Qt::Key_Delete);
        QCOMPARE(lines->model()->rowCount(), 1);
        QCOMPARE(shop.stored(no).Subtotal.value(), *Decimal::parse(u"5.50"));
        QCOMPARE(shop.stored(no).CoreCharges.value(), Decimal());
        shop.sink.queueAnswers(QList<bool>{false});
        form->close();
        QTRY_VERIFY(!form);
        stored = shop.stored(no);
        QCOMPARE(stored.Subtotal.value(), *Decimal::parse(u"5.50"));
        QCOMPARE(stored.Terms.toString(), QString());
        QCOMPARE(Decimal::fromDouble(stored.HEADERTOTAL, 2), *Decimal::parse(u"5.89"));
    }

    // Guards against a new order whose number was changed after lines were stored leaving
    // those lines under the reserved number, where the next new order would inherit them.
    void changedNumberOfANewOrderTakesItsLines()
    {
        Shop shop;
        const QString acme = shop.vendor(u"Acme Parts"_s);
        QPointer<UpdatePurHead> form = shop.openForm(Request::Insert);
        QVERIFY(form);
        const qint32 reserved = form->context().buffer<PurHead>().OrderNO;
        Shop::type(*form, u"VendorId"_s, acme);
        QVERIFY(Shop::addLine(form, u"1"_s, u"12.00"_s, u"0"_s));
        QCOMPARE(shop.lineOrders(), QStringList{QString::number(reserved)});
        Shop::type(*form, u"OrderNO"_s, u"500"_s);
        form->save();
        QTRY_VERIFY(!form);
        QCOMPARE(shop.lineOrders(), QStringList{u"500"_s});
        QCOMPARE(shop.stored(500).Subtotal.value(), *Decimal::parse(u"12.00"));
        QCOMPARE(shop.stored(reserved).OrderNO, 0);

        shop.list->close();
        form = shop.openForm(Request::Insert);
        QVERIFY(form);
        QCOMPARE(form->lineList()->model()->rowCount(), 0);
    }

    // Guards against a printed new order being deleted when the form is then closed without
    // saving (the vendor holds it), and against an edit after printing being stored.
    void printedNewOrderIsKept()
    {
        Shop shop;
        const QString acme = shop.vendor(u"Acme Parts"_s);
        QPointer<UpdatePurHead> form = shop.openForm(Request::Insert);
        QVERIFY(form);
        const qint32 no = form->context().buffer<PurHead>().OrderNO;
        Shop::type(*form, u"VendorId"_s, acme);
        QVERIFY(Shop::addLine(form, u"1"_s, u"12.00"_s, u"3.00"_s));
        Shop::type(*form, u"ShipVia"_s, u"UPS Ground"_s);
        form->printButton()->click();
        QTRY_VERIFY(WindowFixture::window<ReportPreview>());
        WindowFixture::window<ReportPreview>()->close();
        QTRY_VERIFY(form->isEnabled());
        QCOMPARE(shop.stored(no).ShipVia.toString(), u"UPS Ground"_s);

        Shop::type(*form, u"ShipVia"_s, u"Courier"_s);
        shop.sink.queueAnswers(QList<bool>{false});
        form->close();
        QTRY_VERIFY(!form);
        const PurHead stored = shop.stored(no);
        QCOMPARE(stored.OrderNO, no);
        QCOMPARE(stored.ShipVia.toString(), u"UPS Ground"_s);
        QCOMPARE(stored.VendorId.toString(), acme);
        QCOMPARE(shop.lineOrders(), QStringList{QString::number(no)});
    }

    // Guards against printing over another station's change: message 7, and nothing printed.
    void printAfterAnotherStationsChangePrintsNothing()
    {
        Shop shop;
        const qint32 no = shop.order(shop.vendor(u"Acme Parts"_s));
        QPointer<UpdatePurHead> form = shop.openForm(Request::Change);
        QVERIFY(form);
        QVERIFY(Shop::addLine(form, u"1"_s, u"12.00"_s, u"0"_s));
        {
            Context other(shop.db, shop.sink);
            QVERIFY(other.relations<PurHead>().open().isOk());
            other.buffer<PurHead>().OrderNO = no;
            QVERIFY(other.file<PurHead>().fetch(0).isOk());
            other.buffer<PurHead>().Terms = u"Other station"_s;
            QVERIFY(other.relations<PurHead>().update().isOk());
            other.relations<PurHead>().close();
        }
        shop.sink.clear();
        form->printButton()->click();
        QCOMPARE(shop.sink.numbers().value(0), 7);
        QVERIFY(!WindowFixture::window<ReportPreview>());
        QCOMPARE(shop.stored(no).Terms.toString(), u"Other station"_s);
    }
};

QTEST_MAIN(TestUpdatePurHead)
#include "tst_updatepurhead.moc"
