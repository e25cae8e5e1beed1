// The vendor list and form: the two tabs and their incremental locators, identifiers numbered
// as numbers but ordered as text, select mode, titles, pictures and the referential rules.

#include "accesskeys.h"
#include "browselist.h"
#include "browsevendors.h"
#include "filemanager.h"
#include "listmodel.h"
#include "masterfiles.h"
#include "purchasefiles.h"
#include "updatevendor.h"
#include "windowfixture.h"

#include <QAbstractItemModelTester>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

constexpr int IdColumn = 0;
constexpr int NameColumn = 1;

struct Shop : WindowFixture
{
    /// A new vendor numbered by the file, as the list's "Add" numbers it.
    QString vendor(const QString &name)
    {
        return add<Vendor>([&](Vendor &v) { v.VENDORNAME = name; }).VENDORID.toString();
    }

    BrowseVendors *open(Context &caller) { return openList<BrowseVendors>(caller); }
    BrowseVendors *open() { return openList<BrowseVendors>(chain()); }
};

QString cell(BrowseList *list, int row, int column)
{
    return list->model()->data(list->model()->index(row, column)).toString().trimmed();
}

QStringList columnOf(BrowseList *list, int column)
{
    QStringList values;
    for (int row = 0; row < list->model()->rowCount(); ++row)
        values.append(cell(list, row, column));
    return values;
}

// Types \p keys into the list; '<' is Backspace.
void typeInto(BrowseList *list, const QString &keys)
{
    list->view()->setFocus();
    for (QChar c : keys) {
        if (c == u'<')
            QTest::keyClick(list->view(), Qt::Key_Backspace);
        else
            QTest::keyClicks(list->view(), QString(c));
    }
}

// Saves the open vendor form with \p id typed over its identifier and \p name as its name.
void saveForm(UpdateVendor *form, const QString &id, const QString &name)
{
    if (!id.isNull()) {
        QLineEdit *e = Shop::entry(*form, u"VENDORID"_s);
        e->selectAll();
        QTest::keyClicks(e, id);
    }
    QLineEdit *n = Shop::entry(*form, u"VENDORNAME"_s);
    n->selectAll();
    QTest::keyClicks(n, name);
    QTest::mouseClick(form->saveButton(), Qt::LeftButton);
}

} // namespace

class TestBrowseVendors : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Guards against an incremental locator that moves on each character alone (a step
    // locator), ignores Backspace or looks at the wrong field for the selected tab, and against
    // one that compares case: the name key orders by case, so lower-case "sm" sorts after every
    // capitalised name and "Safety" sorts after "SM".
    void incrementalLocators_data()
    {
        QTest::addColumn<int>("tab");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("expectedName");
        QTest::newRow("name: sm") << 1 << u"sm"_s << u"Smart Brakes"_s;
        QTest::newRow("name: SMI") << 1 << u"SMI"_s << u"Smith Supply"_s;
        QTest::newRow("name: smi then Backspace") << 1 << u"smi<"_s << u"Smart Brakes"_s;
        QTest::newRow("name: smz, between names") << 1 << u"smz"_s << u"Snap Tools"_s;
        QTest::newRow("name: Backspace to nothing") << 1 << u"s<<"_s << u"Acme Parts"_s;
        QTest::newRow("name: past the last") << 1 << u"zz"_s << u"Zenith Auto"_s;
        QTest::newRow("id: 1") << 0 << u"1"_s << u"Acme Parts"_s;
        QTest::newRow("id: 10, after 1 in text order") << 0 << u"10"_s << u"Tenth Supply"_s;
        QTest::newRow("id: 3") << 0 << u"3"_s << u"Snap Tools"_s;
        QTest::newRow("id: 10 then Backspace") << 0 << u"10<"_s << u"Acme Parts"_s;
    }
    void incrementalLocators()
    {
        QFETCH(int, tab);
        QFETCH(QString, keys);
        QFETCH(QString, expectedName);
        Shop shop;
        for (const QString &name :
             {u"Acme Parts"_s, u"Smith Supply"_s, u"Snap Tools"_s, u"Smart Brakes"_s,
              u"Zenith Auto"_s, u"Bolt Barn"_s, u"Coil Co"_s, u"Disc Depot"_s, u"Exhaust Ex"_s,
              u"Tenth Supply"_s, u"Safety Kleen"_s})
            shop.vendor(name);
        QPointer<BrowseVendors> w = shop.open();
        BrowseList *list = w->list();
        // Leave the row the locator must move away from.
        list->toLast();
        w->sortTabs()->setCurrentIndex(tab);
        QCOMPARE(list->lastAppliedOrder(), tab + 1);
        list->toLast();
        typeInto(list, keys);
        QCOMPARE(cell(list, list->currentRow(), NameColumn), expectedName);
        // The search text is kept unseen: the list shows no entry for it.
        QVERIFY(!list->locatorEntry()->isVisible());
        w->close();
    }

    // Guards against identifiers numbered as text (the ninth vendor after 1 to 8 getting "1"
    // again or "81"), against the number after "10" being taken from the last identifier in
    // text order ("9", which would give a second "10"), against ordering identifiers as
    // numbers, and against an identifier typed over with one already on file being saved.
    void newIdentifiersAreNumbersOrderedAsText()
    {
        Shop shop;
        for (int i = 1; i <= 8; ++i)
            QCOMPARE(shop.vendor(u"Vendor %1"_s.arg(i)), QString::number(i));
        QPointer<BrowseVendors> w = shop.open();
        BrowseList *list = w->list();
        QAbstractItemModelTester tester(list->model(),
                                        QAbstractItemModelTester::FailureReportingMode::QtTest);

        for (const QString &expected : {u"9"_s, u"10"_s, u"11"_s}) {
            list->insertRecord();
            QPointer<UpdateVendor> form = Shop::window<UpdateVendor>();
            QVERIFY(form);
            QLineEdit *id = Shop::entry(*form, u"VENDORID"_s);
            QCOMPARE(id->text().trimmed(), expected);
            QVERIFY(!id->isReadOnly());
            saveForm(form, {}, u"Vendor "_s + expected);
            QTRY_VERIFY(!form);
            QTRY_VERIFY(w->isEnabled());
            QCOMPARE(cell(list, list->currentRow(), IdColumn), expected);
        }
        QCOMPARE(columnOf(list, IdColumn),
                 QStringList({u"1"_s, u"10"_s, u"11"_s, u"2"_s, u"3"_s, u"4"_s, u"5"_s, u"6"_s,
                              u"7"_s, u"8"_s, u"9"_s}));

        // An identifier typed over with one on file is refused and the form stays open.
        list->insertRecord();
        QPointer<UpdateVendor> form = Shop::window<UpdateVendor>();
        QVERIFY(form);
        QCOMPARE(Shop::entry(*form, u"VENDORID"_s)->text().trimmed(), u"12"_s);
        shop.sink.clear();
        saveForm(form, u"9"_s, u"Copy"_s);
        QCOMPARE(shop.sink.numbers(), QList<int>{15});
        QVERIFY(form && form->isVisible());
        // Closing without saving gives the reserved identifier back.
        shop.sink.queueAnswers(QList<MessageAnswer>{MessageAnswer::No});
        form->close();
        QTRY_VERIFY(!form);
        QCOMPARE(shop.all<Vendor>().size(), 11);
        QTRY_VERIFY(w->isEnabled());
        w->close();
    }

    // Guards against a delete that removes a vendor whose purchase orders still name it, or
    // that refuses every delete: the refusal is message 33 naming the purchase order file.
    void deleteFollowsTheReferentialRules_data()
    {
        QTest::addColumn<bool>("withOrder");
        QTest::newRow("vendor with a purchase order") << true;
        QTest::newRow("vendor without orders") << false;
    }
    void deleteFollowsTheReferentialRules()
    {
        QFETCH(bool, withOrder);
        Shop shop;
        shop.vendor(u"Acme Parts"_s);
        const QString id = shop.vendor(u"Bolt Barn"_s);
        if (withOrder)
            shop.add<PurHead>([&](PurHead &h) { h.VendorId = id; });
        QPointer<BrowseVendors> w = shop.open();
        BrowseList *list = w->list();
        typeInto(list, id);
        QCOMPARE(cell(list, list->currentRow(), NameColumn), u"Bolt Barn"_s);
        shop.sink.clear();
        shop.sink.queueAnswers(QList<bool>{true});
        QTest::keyClick(list->view(), Qt::Key_Delete);
        QVERIFY(!Shop::window<UpdateVendor>());
        const QList<Message> shown = shop.sink.messages();
        QVERIFY(!shown.isEmpty());
        QCOMPARE(shown.at(0).title, u"Confirm Delete"_s);
        QCOMPARE(shown.at(0).text, u"Are you sure you want to delete the highlighted record?"_s);
        if (withOrder) {
            QCOMPARE(shown.size(), 2);
            QCOMPARE(shown.at(1).number, 33);
            QVERIFY2(shown.at(1).text.contains(u"PurHead"_s), qPrintable(shown.at(1).text));
            QCOMPARE(columnOf(list, NameColumn), QStringList({u"Acme Parts"_s, u"Bolt Barn"_s}));
            QCOMPARE(shop.all<Vendor>().size(), 2);
        } else {
            QCOMPARE(shown.size(), 1);
            QCOMPARE(columnOf(list, NameColumn), QStringList({u"Acme Parts"_s}));
            QCOMPARE(shop.all<Vendor>().size(), 1);
        }
        w->close();
    }

    // Guards against a new identifier that leaves the vendor's purchase orders naming the old
    // one, which would orphan them.
    void changedIdentifierFollowsToItsOrders()
    {
        Shop shop;
        const QString id = shop.vendor(u"Acme Parts"_s);
        shop.add<PurHead>([&](PurHead &h) { h.VendorId = id; });
        QPointer<BrowseVendors> w = shop.open();
        w->list()->changeRecord();
        QPointer<UpdateVendor> form = Shop::window<UpdateVendor>();
        QVERIFY(form);
        saveForm(form, u"A100"_s, u"Acme Parts"_s);
        QTRY_VERIFY(!form);
        QCOMPARE(shop.all<PurHead>().size(), 1);
        QCOMPARE(shop.all<PurHead>().at(0).VendorId.toString(), u"A100"_s);
        QCOMPARE(cell(w->list(), w->list()->currentRow(), IdColumn), u"A100"_s);
        QTRY_VERIFY(w->isEnabled());
        w->close();
    }

    // Guards against a form title that does not name the request, and a view that can be
    // edited.
    void formTitleNamesTheRequest_data()
    {
        QTest::addColumn<Request>("request");
        QTest::addColumn<QString>("title");
        QTest::newRow("insert") << Request::Insert << u"Adding a Vendor Record"_s;
        QTest::newRow("change") << Request::Change << u"Changing a Vendor Record"_s;
        QTest::newRow("view") << Request::View << u"View Record"_s;
    }
    void formTitleNamesTheRequest()
    {
        QFETCH(Request, request);
        QFETCH(QString, title);
        Shop shop;
        shop.vendor(u"Acme Parts"_s);
        QPointer<BrowseVendors> w = shop.open();
        QCOMPARE(w->windowTitle(), u"Browse the Vendor File"_s);
        if (request == Request::Insert) {
            w->list()->insertRecord();
        } else if (request == Request::Change) {
            w->list()->changeRecord();
        } else {
            w->context().request = Request::View;
            auto *view = new UpdateVendor(w->context(), shop.services);
            view->setAttribute(Qt::WA_DeleteOnClose);
            view->show();
            view->start();
        }
        QPointer<UpdateVendor> form = Shop::window<UpdateVendor>();
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), title);
        QCOMPARE(Shop::entry(*form, u"VENDORID"_s)->isReadOnly(), request == Request::View);
        QCOMPARE(Shop::entry(*form, u"FAX"_s)->isReadOnly(), request == Request::View);
        shop.sink.queueAnswers(QList<MessageAnswer>{MessageAnswer::No});
        form->close();
        QTRY_VERIFY(!form);
        QCOMPARE(shop.all<Vendor>().size(), 1);
        w->close();
    }

    // Guards against phone and fax shown as bare digits, or a blank number shown as a layout
    // full of zeros in the form.
    void phoneAndFaxThroughTheirPatterns()
    {
        Shop shop;
        shop.add<Vendor>([](Vendor &v) {
            v.VENDORNAME = u"Acme Parts"_s;
            v.PHONE = u"5551234567"_s;
        });
        QPointer<BrowseVendors> w = shop.open();
        BrowseList *list = w->list();
        QCOMPARE(list->model()->headerData(6, Qt::Horizontal).toString(), u"PHONE"_s);
        QCOMPARE(cell(list, 0, 6), u"(555)123-4567"_s);
        list->changeRecord();
        QPointer<UpdateVendor> form = Shop::window<UpdateVendor>();
        QVERIFY(form);
        QCOMPARE(Shop::entry(*form, u"PHONE"_s)->text().trimmed(), u"(555)123-4567"_s);
        QCOMPARE(Shop::entry(*form, u"FAX"_s)->text().trimmed(), QString());
        form->close();
        QTRY_VERIFY(!form);
        w->close();
    }

    // Guards against a tab that does not change the order, or a header order that outlives a
    // change of tab.
    void tabsChooseTheSortOrder()
    {
        Shop shop;
        shop.vendor(u"Zenith Auto"_s);
        shop.vendor(u"Acme Parts"_s);
        QPointer<BrowseVendors> w = shop.open();
        BrowseList *list = w->list();
        QTabWidget *tabs = w->sortTabs();
        QVERIFY(tabs);
        QCOMPARE(tabs->count(), 2);
        QCOMPARE(AccessKeys::withKeyAt(tabs->tabText(0), -1), u"By Vendor Id"_s);
        QCOMPARE(AccessKeys::withKeyAt(tabs->tabText(1), -1), u"By Vendor Name"_s);
        QCOMPARE(tabs->currentIndex(), 0);
        QCOMPARE(columnOf(list, NameColumn), QStringList({u"Zenith Auto"_s, u"Acme Parts"_s}));

        tabs->setCurrentIndex(1);
        QCOMPARE(columnOf(list, NameColumn), QStringList({u"Acme Parts"_s, u"Zenith Auto"_s}));

        list->clickHeading(IdColumn);
        list->clickHeading(IdColumn); // descending
        QVERIFY(list->hasHeaderSort());
        QCOMPARE(columnOf(list, IdColumn), QStringList({u"2"_s, u"1"_s}));
        tabs->setCurrentIndex(0);
        QVERIFY(!list->hasHeaderSort());
        QCOMPARE(columnOf(list, IdColumn), QStringList({u"1"_s, u"2"_s}));
        w->close();
    }

    // Guards against a select list that answers without the chosen vendor in the chain's
    // buffer, answers completed when closed without a choice (the order's vendor would be
    // overwritten), or hides "Add", "Open" and "Delete" while selecting.
    void selectModeAnswers_data() { WindowFixture::selectAnswerRows(); }
    void selectModeAnswers()
    {
        QFETCH(SelectAnswer, how);
        QFETCH(bool, completed);
        Shop shop;
        shop.vendor(u"Acme Parts"_s);
        const QString bolt = shop.vendor(u"Bolt Barn"_s);
        Context &caller = shop.ctx;
        caller.buffer<Vendor>().VENDORID = u"old"_s;
        caller.request = Request::Select;
        QPointer<BrowseVendors> w = shop.open(caller);
        QSignalSpy finished(w.data(), &BrowseVendors::finished);
        BrowseList *list = w->list();
        QCOMPARE(list->button(BrowseList::Action::Select)->text(), u"Select"_s);
        for (BrowseList::Action a : {BrowseList::Action::Select, BrowseList::Action::Insert,
                                     BrowseList::Action::Change, BrowseList::Action::Delete})
            QVERIFY(list->button(a)->isVisible());
        typeInto(list, bolt);
        const int row = list->currentRow();
        QCOMPARE(cell(list, row, NameColumn), u"Bolt Barn"_s);
        // Answering must use the highlighted vendor, not the one in the buffer.
        caller.buffer<Vendor>().VENDORID = u"old"_s;

        WindowFixture::answer(w, list, how);

        QTRY_COMPARE(finished.size(), 1);
        const Response expected = completed ? Response::Completed : Response::Cancelled;
        QCOMPARE(finished.at(0).at(0).value<Response>(), expected);
        QCOMPARE(caller.response, expected);
        if (completed)
            QCOMPARE(caller.buffer<Vendor>().VENDORID.toString(), bolt);
        QTRY_VERIFY(!w);
    }
};

QTEST_MAIN(TestBrowseVendors)
#include "tst_browsevendors.moc"
