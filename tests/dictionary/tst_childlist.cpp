// A list inside a form whose rows are edited in place and stored through the data layer: a
// new row numbered and linked to the form's record, a changed row stored with the change
// check, a value its field refuses, and Esc taking a new row out again.

#include "browselist.h"
#include "childlist.h"
#include "invoicefiles.h"
#include "relationmanager.h"
#include "shopfolder.h"

#include <QLineEdit>
#include <QSignalSpy>
#include <QTableView>
#include <QVBoxLayout>
#include <QWidget>

using namespace Qt::StringLiterals;

namespace {

constexpr int PaymentInvoiceKey = 1; // PAY:FK_InvoiceNbr

/// Invoice 1 and 2 with the payment list of the invoice in the buffer, edited in place.
struct PaymentList : ShopFolder
{
    PaymentList()
    {
        first = add<Invoice>([](Invoice &) {}).No;
        second = add<Invoice>([](Invoice &) {}).No;
        ctx.file<Invoice>().close();
        // The second invoice already has a payment: the list must not show it.
        add<Payments>([this](Payments &p) {
            p.InvoiceNbr = second;
            p.METHOD = u"Other"_s;
        });
        ctx.file<Payments>().close();
        check(ctx.relations<Invoice>().open(), "open");
        ctx.buffer<Invoice>().No = first;
        check(ctx.file<Invoice>().fetch(0), "fetch");
        slot.setLayout(new QVBoxLayout);
        children = std::make_unique<ChildList>(ctx, FileId::Payments, &slot);
        BrowseList *l = children->list();
        l->setColumns({children->fieldColumn(u"Method"_s, u"METHOD", 78, u"s50"_s),
                       children->fieldColumn(u"Amount"_s, u"AMOUNT", 44, u"N$-10.2B"_s)});
        children->view().setRange(PaymentInvoiceKey, [this] {
            return QList<ListValue>{qint64(ctx.buffer<Invoice>().No)};
        });
        l->addSortOrder({ListOrder::byKey(PaymentInvoiceKey), ListSortOrder::Locator::None});
        children->setEditInPlace({0, 1});
        children->setCallsAllowed(true);
        slot.resize(400, 200);
        slot.show();
        l->applySortOrder(1, true);
    }
    ~PaymentList()
    {
        children.reset();
        ctx.relations<Invoice>().close();
    }

    BrowseList *list() const { return children->list(); }
    void type(const QString &method, const QString &amount)
    {
        list()->rowEditors().at(0)->setText(method);
        list()->rowEditors().at(1)->setText(amount);
    }
    QList<Payments> ofFirst()
    {
        QList<Payments> rows;
        for (const Payments &p : all<Payments>())
            if (p.InvoiceNbr == first)
                rows.append(p);
        return rows;
    }

    qint32 first = 0;
    qint32 second = 0;
    QWidget slot;
    std::unique_ptr<ChildList> children;
};

} // namespace

class TestChildList : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SKIP_WITHOUT_TEST_STORE(); }
    // Guards against a payment added in place without its own number, not linked to the
    // invoice, or not stored when its row is completed; and a blank amount refused.
    void newRowIsNumberedAndLinked()
    {
        PaymentList p;
        QSignalSpy changed(p.children.get(), &ChildList::linesChanged);
        QCOMPARE(p.list()->model()->rowCount(), 0);
        p.list()->insertRecord();
        QVERIFY(p.list()->isEditingRow());
        p.type(u"Cash"_s, u"$1,250.50"_s);
        QVERIFY(p.list()->completeRowEdit());
        p.list()->insertRecord();
        p.type(u"Card"_s, QString());
        QVERIFY(p.list()->completeRowEdit());
        const QList<Payments> rows = p.ofFirst();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].METHOD.toString(), u"Cash"_s);
        QCOMPARE(rows[0].AMOUNT.value(), *Decimal::parse(u"1250.50"));
        QCOMPARE(rows[1].AMOUNT.value(), Decimal());
        QVERIFY(rows[0].PAYMENTID != 0 && rows[1].PAYMENTID != rows[0].PAYMENTID);
        QCOMPARE(p.list()->model()->rowCount(), 2);
        QCOMPARE(changed.size(), 2);
    }

    // Guards against Esc on a new row leaving its reserved record, and a refused value being
    // stored clipped.
    void givenUpOrRefused()
    {
        PaymentList p;
        p.list()->insertRecord();
        QCOMPARE(p.ofFirst().size(), 1); // reserved, with its number
        QTest::keyClick(p.list()->rowEditors().at(0), Qt::Key_Escape);
        QCOMPARE(p.ofFirst().size(), 0);

        p.list()->insertRecord();
        p.type(u"Cash"_s, u"123456789"_s);
        p.sink.clear();
        QVERIFY(!p.list()->completeRowEdit());
        QVERIFY(p.list()->isEditingRow());
        QCOMPARE(p.sink.messages().size(), 1);
        QCOMPARE(p.sink.messages().first().title, u"Amount"_s);
        p.list()->cancelRowEdit();
        QCOMPARE(p.ofFirst().size(), 0);
    }

    // Guards against a list that showed another station's records only after a key reloaded
    // it: payments added, changed and deleted at another station show while the list is
    // open, and the highlighted payment stays highlighted.
    void otherStationsChangesShowWhileOpen()
    {
        PaymentList f;
        // A server reports a session's row writes within a second, but a second write by the
        // same session within that second only after up to ten: that run waits that long.
        const int waitMs = testsOnServer() ? 15000 : 5000;
        f.list()->insertRecord();
        f.type(u"Cash"_s, u"10.00"_s);
        QVERIFY(f.list()->completeRowEdit());
        QCOMPARE(f.list()->model()->rowCount(), 1);
        const ListPosition highlighted = f.list()->currentPosition();

        // The other station has a store of its own, as another program on the folder has.
        Database otherStore{testStorage(f.dir.path())};
        CapturingMessageSink otherSink{true};
        Context other{otherStore, otherSink};
        check(other.relations<Payments>().open(), "open at the other station");
        check(other.file<Payments>().prime(), "prime at the other station");
        other.buffer<Payments>().InvoiceNbr = f.first;
        other.buffer<Payments>().METHOD = u"Card"_s;
        check(other.relations<Payments>().update(), "pay at the other station");
        QTRY_COMPARE_WITH_TIMEOUT(f.list()->model()->rowCount(), 2, waitMs);
        QCOMPARE(f.list()->currentPosition().rowId, highlighted.rowId);

        other.buffer<Payments>().METHOD = u"Check"_s;
        check(other.relations<Payments>().update(), "change at the other station");
        const auto methods = [&f] {
            QStringList m;
            for (int r = 0; r < f.list()->model()->rowCount(); ++r)
                m.append(
                    f.list()->model()->data(f.list()->model()->index(r, 0)).toString().trimmed());
            return m;
        };
        QTRY_VERIFY_WITH_TIMEOUT(methods().contains(u"Check"_s), waitMs);
        check(other.relations<Payments>().remove(), "delete at the other station");
        QTRY_COMPARE_WITH_TIMEOUT(f.list()->model()->rowCount(), 1, waitMs);
        QCOMPARE(f.list()->currentPosition().rowId, highlighted.rowId);
        other.relations<Payments>().close();
    }

    // Guards against a row edited in place overwriting what another station stored since
    // the edit began: message 7, the edit ends and the list shows that station's version.
    void changeCheckedAgainstAnotherStation()
    {
        PaymentList p;
        p.list()->insertRecord();
        p.type(u"Cash"_s, u"10.00"_s);
        QVERIFY(p.list()->completeRowEdit());
        p.list()->toFirst();
        p.list()->changeRecord();
        QVERIFY(p.list()->isEditingRow());
        QCOMPARE(p.list()->rowEditors().at(0)->text(), u"Cash"_s);
        {
            Context other(p.db, p.sink);
            QVERIFY(other.relations<Payments>().open().isOk());
            other.buffer<Payments>().PAYMENTID = p.ofFirst().first().PAYMENTID;
            QVERIFY(other.file<Payments>().fetch(0).isOk());
            other.buffer<Payments>().METHOD = u"Check"_s;
            QVERIFY(other.relations<Payments>().update().isOk());
            other.relations<Payments>().close();
        }
        p.type(u"Card"_s, u"12.00"_s);
        p.sink.clear();
        QVERIFY(!p.list()->completeRowEdit());
        QCOMPARE(p.sink.numbers(), QList<int>{7});
        QVERIFY(!p.list()->isEditingRow());
        QCOMPARE(p.ofFirst().first().METHOD.toString(), u"Check"_s);
        QCOMPARE(p.ofFirst().first().AMOUNT.value(), *Decimal::parse(u"10.00"));
        QCOMPARE(std::get<QString>(p.list()->model()->row(0).values[0]), u"Check"_s);

        // Begun again, the edit goes over that version.
        p.list()->changeRecord();
        p.type(u"Card"_s, u"12.00"_s);
        QVERIFY(p.list()->completeRowEdit());
        QCOMPARE(p.ofFirst().first().METHOD.toString(), u"Card"_s);
    }
};

QTEST_MAIN(TestChildList)
#include "tst_childlist.moc"
