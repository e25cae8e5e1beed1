// The company list and form: change only, the name kept, rates shown through their pictures.

#include "browsecompany.h"
#include "browselist.h"
#include "filemanager.h"
#include "formfield.h"
#include "listmodel.h"
#include "masterfiles.h"
#include "updatecompany.h"
#include "windowfixture.h"

#include <QAction>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QTableView>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

struct Shop : WindowFixture
{
    Shop()
    {
        add<Company>([](Company &c) {
            c.NAME = u"Ostrevan Auto Repair"_s;
            c.CITY = u"Springfield"_s;
            QVERIFY(c.TAXRATE1.set(Decimal::parse(u"0.0725").value()));
        });
    }

    BrowseCompany *open() { return openList<BrowseCompany>(chain()); }
};

} // namespace

class TestBrowseCompany : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Guards against the company list letting the user add or delete the shop's own record
    // through a button, a key or the popup menu.
    void offersNeitherInsertNorDelete_data()
    {
        QTest::addColumn<int>("key");
        QTest::newRow("Insert") << int(Qt::Key_Insert);
        QTest::newRow("Delete") << int(Qt::Key_Delete);
    }
    void offersNeitherInsertNorDelete()
    {
        QFETCH(int, key);
        Shop shop;
        shop.sink.queueAnswers(QList<bool>{true});
        QPointer<BrowseCompany> w = shop.open();
        BrowseList *list = w->list();
        QVERIFY(!list->button(BrowseList::Action::Insert)->isVisible());
        QVERIFY(!list->button(BrowseList::Action::Delete)->isVisible());
        QVERIFY(list->button(BrowseList::Action::Change)->isVisible());
        QCOMPARE(list->button(BrowseList::Action::Close)->text(), u"E&xit"_s);

        for (QAction *a : list->popupMenu()->actions())
            QVERIFY2(!a->isVisible() || a->isSeparator() || a->text().startsWith(u"List Format Setup"_s), qPrintable(a->text()));

        QTest::keyClick(list->view(), Qt::Key(key));
        QVERIFY(!Shop::window<UpdateCompany>());
        QCOMPARE(shop.all<Company>().size(), 1);
        QVERIFY(shop.sink.messages().isEmpty());
        w->close();
    }

    // Guards against a rate shown with the wrong places: the list rounds it to two, the form
    // shows all five.
    void showsRatesThroughTheirPictures()
    {
        Shop shop;
        QPointer<BrowseCompany> w = shop.open();
        ListModel *model = w->list()->model();
        QCOMPARE(model->rowCount(), 1);
        QCOMPARE(model->headerData(7, Qt::Horizontal).toString(), u"Tax Rate 1"_s);
        QCOMPARE(model->data(model->index(0, 7)).toString().trimmed(), u"0.07"_s);
        QCOMPARE(model->data(model->index(0, 0)).toString(), u"Ostrevan Auto Repair"_s);

        w->list()->changeRecord();
        UpdateCompany *form = Shop::window<UpdateCompany>();
        QVERIFY(form);
        QCOMPARE(form->windowTitle(), u"Changing a Company Record"_s);
        QCOMPARE(Shop::entry(*form, u"TAXRATE1"_s)->text().trimmed(), u"0.07250"_s);
        form->close();
        QTRY_VERIFY(w->isEnabled());
        w->close();
    }

    // Guards against the name being editable, or Tab stopping on it, and a saved change not
    // reaching the file or the list.
    void keepsTheNameAndSavesTheRest()
    {
        Shop shop;
        QPointer<BrowseCompany> w = shop.open();
        w->list()->changeRecord();
        QPointer<UpdateCompany> form = Shop::window<UpdateCompany>();
        QVERIFY(form);
        QLineEdit *name = Shop::entry(*form, u"NAME"_s);
        QLineEdit *address = Shop::entry(*form, u"ADDRESS"_s);
        QVERIFY(name->isReadOnly());
        QCOMPARE(name->focusPolicy() & Qt::TabFocus, 0);
        QVERIFY(form->focusWidget() != name);

        address->setFocus();
        address->setText(u"12 Main Street"_s);
        QLineEdit *rate = Shop::entry(*form, u"TAXRATE2"_s);
        rate->setText(u"0.05"_s);
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        QTRY_VERIFY(!form);

        const Company stored = shop.all<Company>().value(0);
        QCOMPARE(stored.NAME.toString(), u"Ostrevan Auto Repair"_s);
        QCOMPARE(stored.ADDRESS.toString(), u"12 Main Street"_s);
        QCOMPARE(stored.TAXRATE2.value().toString(), u"0.05000"_s);
        ListModel *model = w->list()->model();
        QTRY_COMPARE(model->data(model->index(0, 1)).toString(), u"12 Main Street"_s);
        w->close();
    }

    void refusesRatesOutsideZeroToOne_data()
    {
        QTest::addColumn<QString>("typed");
        QTest::addColumn<bool>("stored");
        QTest::newRow("six, meant as 6 %") << u"6"_s << false;
        QTest::newRow("just above one") << u"1.00001"_s << false;
        QTest::newRow("one") << u"1"_s << true;
        QTest::newRow("zero") << u"0"_s << true;
    }
    // Guards against a tax rate typed as a percentage (6 for 6 %) being stored and charging
    // 600 % on every line; a rate is a fraction from 0 to 1.
    void refusesRatesOutsideZeroToOne()
    {
        QFETCH(QString, typed);
        QFETCH(bool, stored);
        Shop shop;
        QPointer<BrowseCompany> w = shop.open();
        w->list()->changeRecord();
        QPointer<UpdateCompany> form = Shop::window<UpdateCompany>();
        QVERIFY(form);
        QLineEdit *rate = Shop::entry(*form, u"TAXRATE1"_s);
        const QString shown = rate->text();
        rate->setFocus();
        rate->setText(typed);
        QTest::mouseClick(form->saveButton(), Qt::LeftButton);
        if (stored) {
            QTRY_VERIFY(!form);
            // The list shows the stored rate (n6.2) before the file is read here.
            ListModel *model = w->list()->model();
            QTRY_COMPARE(model->data(model->index(0, 7)).toString().trimmed(),
                         Decimal::parse(typed).value().toString(2));
            QCOMPARE(shop.all<Company>().value(0).TAXRATE1.value(), Decimal::parse(typed).value());
        } else {
            QVERIFY(form);
            QVERIFY(!shop.sink.messages().isEmpty());
            const QString said = shop.sink.messages().constLast().text;
            QVERIFY2(said.contains(u"Tax Rate 1: is outside the range 0 to 1"_s), qPrintable(said));
            QCOMPARE(shop.all<Company>().value(0).TAXRATE1.value(),
                     Decimal::parse(u"0.0725").value());
            // Typed back as it was, the form closes without a question.
            rate->setText(shown);
            form->close();
            QTRY_VERIFY(!form);
        }
        QTRY_VERIFY(w->isEnabled());
        w->close();
    }
};

QTEST_MAIN(TestBrowseCompany)
#include "tst_browsecompany.moc"
