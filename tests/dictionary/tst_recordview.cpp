// The rows a list reads from the data files: paging in key, storage and field orders, locating,
// joins, ranges and filters, and the record operations a list calls for a row.

#include "context.h"
#include "shopfolder.h"
#include "database.h"
#include "filemanager.h"
#include "invoicefiles.h"
#include "masterfiles.h"
#include "recordview.h"
#include "relationmanager.h"
#include "workorderfiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>

namespace {

constexpr int EmpIdKey = 0;    // EMP:KeyEmpId
constexpr int EmpNameKey = 1;  // EMP:KEYLASTNAME
constexpr int InvRowKey = 1;   // Itm:InvRowKey (InvNo, ROW)

struct Shop : ShopFolder
{
    qint64 employee(const char *last, const char *city = "")
    {
        return add<Employee>([&](Employee &e) {
                   e.LNAME = QString::fromLatin1(last);
                   e.CITY = QString::fromLatin1(city);
               }).EmpId;
    }
};

// An employee view with its number, last name and city as row fields 0, 1, 2.
struct EmployeeView
{
    RecordView view;
    explicit EmployeeView(Context &ctx) : view(ctx, FileId::Employee)
    {
        view.addField(FileId::Employee, u"EmpId");
        view.addField(FileId::Employee, u"LNAME");
        view.addField(FileId::Employee, u"CITY");
    }
};

qint64 intOf(const ListValue &v)
{
    return std::get<qint64>(v);
}

// Reads the whole view in pages of \p size from the null position, following each page from
// its last row; fails when a page other than the last comes short or says it ends.
QList<qint64> readAll(ListSource &src, bool forward, int size, int field = 0)
{
    QList<qint64> ids;
    ListPosition from;
    for (int guard = 0; guard < 1000; ++guard) {
        ListPage page;
        if (!src.read(from, forward, false, size, page)) {
            QTest::qFail("read failed", __FILE__, __LINE__);
            return ids;
        }
        for (const ListRow &r : page.rows)
            ids.append(intOf(r.values[field]));
        if (page.atEnd)
            return ids;
        if (int(page.rows.size()) != size) {
            QTest::qFail("a page short of rows did not end the order", __FILE__, __LINE__);
            return ids;
        }
        from = page.rows.back().position;
    }
    QTest::qFail("paging did not end", __FILE__, __LINE__);
    return ids;
}

} // namespace

Q_DECLARE_METATYPE(ListOrder::Term)

class TstRecordView : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SKIP_WITHOUT_TEST_STORE(); }
    // Paging must neither skip nor repeat rows with equal keys at page boundaries, must keep
    // them in the order they were stored, and must end exactly once, from either end.
    void pagingKeyOrder_data()
    {
        QTest::addColumn<int>("size");
        QTest::addColumn<bool>("forward");
        for (int size : {1, 2, 3, 4, 9, 20}) {
            QTest::addRow("forward by %d", size) << size << true;
            QTest::addRow("backward by %d", size) << size << false;
        }
    }
    void pagingKeyOrder()
    {
        QFETCH(int, size);
        QFETCH(bool, forward);
        Shop s;
        const qint64 b1 = s.employee("Brown"), a = s.employee("adams"), b2 = s.employee("BROWN"),
                     c = s.employee("Clark"), b3 = s.employee("brown"), b4 = s.employee("Brown"),
                     z = s.employee("zed"), b5 = s.employee("brown");
        EmployeeView v(s.ctx);
        v.view.setOrder(ListOrder::byKey(EmpNameKey));
        QList<qint64> expected{a, b1, b2, b3, b4, b5, c, z};
        if (!forward)
            std::reverse(expected.begin(), expected.end());
        QCOMPARE(readAll(v.view, forward, size), expected);
        QVERIFY(s.sink.messages().isEmpty());
    }

    // Reading on from a row must start after it, or at it when inclusive, in both directions.
    void pagingFromRow()
    {
        Shop s;
        const qint64 a = s.employee("Ames"), b1 = s.employee("Bell"), b2 = s.employee("bell"),
                     c = s.employee("Cole");
        EmployeeView v(s.ctx);
        v.view.setOrder(ListOrder::byKey(EmpNameKey));
        ListPage page;
        QVERIFY(v.view.read({}, true, false, 2, page));
        const ListPosition atB1 = page.rows[1].position;
        QCOMPARE(intOf(page.rows[1].values[0]), b1);
        const auto ids = [&](const ListPage &p) {
            QList<qint64> out;
            for (const ListRow &r : p.rows)
                out.append(intOf(r.values[0]));
            return out;
        };
        QVERIFY(v.view.read(atB1, true, false, 5, page));
        QCOMPARE(ids(page), (QList<qint64>{b2, c}));
        QVERIFY(page.atEnd);
        QVERIFY(v.view.read(atB1, true, true, 2, page));
        QCOMPARE(ids(page), (QList<qint64>{b1, b2}));
        QVERIFY(!page.atEnd);
        QVERIFY(v.view.read(atB1, false, false, 5, page));
        QCOMPARE(ids(page), (QList<qint64>{a}));
        QVERIFY(page.atEnd);
        QVERIFY(v.view.read(atB1, false, true, 5, page));
        QCOMPARE(ids(page), (QList<qint64>{b1, a}));
    }

    // A locator must land on the first row at or after the typed value, letters without regard
    // to case, numbers read as numbers, and on the last row when nothing comes after.
    void locate_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("typed");
        QTest::addColumn<int>("expected"); // index into the employees added below
        QTest::newRow("prefix, other case") << EmpNameKey << QStringLiteral("smi") << 3;
        QTest::newRow("after Smith") << EmpNameKey << QStringLiteral("SMJ") << 4;
        QTest::newRow("equal keys: first stored") << EmpNameKey << QStringLiteral("b") << 1;
        QTest::newRow("before the first") << EmpNameKey << QStringLiteral("A") << 0;
        QTest::newRow("empty text") << EmpNameKey << QString() << 0;
        QTest::newRow("after the last") << EmpNameKey << QStringLiteral("zz") << 5;
        QTest::newRow("trailing spaces") << EmpNameKey << QStringLiteral("young  ") << 5;
        QTest::newRow("number") << EmpIdKey << QStringLiteral("3") << 2;
        QTest::newRow("number with text after") << EmpIdKey << QStringLiteral("4x") << 3;
        QTest::newRow("number before the first") << EmpIdKey << QStringLiteral("0") << 0;
        QTest::newRow("number after the last") << EmpIdKey << QStringLiteral("99") << 5;
        QTest::newRow("not a number") << EmpIdKey << QStringLiteral("abc") << 0;
    }
    void locate()
    {
        QFETCH(int, key);
        QFETCH(QString, typed);
        QFETCH(int, expected);
        Shop s;
        QList<qint64> ids;
        for (const char *name : {"Adams", "baker", "Baker", "Smith", "smyth", "Young"})
            ids.append(s.employee(name));
        EmployeeView v(s.ctx);
        v.view.setOrder(ListOrder::byKey(key));
        const ListPosition at = v.view.locate(typed);
        ListPage page;
        QVERIFY(v.view.read(at, true, true, 1, page));
        QCOMPARE(intOf(page.rows.at(0).values[0]), ids[expected]);
    }

    // An empty view locates nowhere.
    void locateEmpty()
    {
        Shop s;
        QVERIFY(s.ctx.file<Employee>().open());
        EmployeeView v(s.ctx);
        v.view.setOrder(ListOrder::byKey(EmpNameKey));
        QVERIFY(v.view.locate(QStringLiteral("a")).isNull());
    }

    // A row whose joined record is missing must stay in the view with blank joined fields, the
    // number held as text must find its record, and the buffers must be as they were after.
    void joins()
    {
        Shop s;
        QVERIFY(s.ctx.relations<WorkOrderHeader>().open()); // opens Customer and Employee too
        const Long cst = s.add<Customer>([](Customer &c) { c.LName = QStringLiteral("Ortiz"); }).No;
        const qint64 emp = s.employee("Nash");
        const Long wo1 = s.add<WorkOrderHeader>([&](WorkOrderHeader &w) {
            w.CustomerID = cst;
            w.EmpID = QString::number(emp);
            (void)w.SL_Subtotal.set(Decimal(12345, 2));
        }).WorkOrderNo;
        const Long wo2 = s.add<WorkOrderHeader>([&](WorkOrderHeader &w) {
            w.CustomerID = 999;
        }).WorkOrderNo;
        s.ctx.buffer<Customer>().LName = QStringLiteral("Kept");

        RecordView view(s.ctx, FileId::WorkOrderHeader);
        view.addJoin(FileId::Customer, 0, {s.ctx.file<WorkOrderHeader>().decl().fieldIndex(u"CustomerID")});
        view.addJoin(FileId::Employee, EmpIdKey, {s.ctx.file<WorkOrderHeader>().decl().fieldIndex(u"EmpID")});
        view.addField(FileId::WorkOrderHeader, u"WorkOrderNo");
        view.addField(FileId::Customer, u"LName");
        view.addField(FileId::Employee, u"LNAME");
        view.addField(FileId::WorkOrderHeader, u"SL_Subtotal");
        QCOMPARE(view.fieldNames(), (QStringList{QStringLiteral("WOH:WorkOrderNo"), QStringLiteral("Cst:LName"),
                                                 QStringLiteral("EMP:LNAME"), QStringLiteral("WOH:SL_Subtotal")}));
        view.setOrder(ListOrder::byKey(2)); // WOH:PK_WorkOrderNo
        ListPage page;
        QVERIFY(view.read({}, true, false, 10, page));
        QCOMPARE(page.rows.size(), size_t(2));
        QCOMPARE(intOf(page.rows[0].values[0]), qint64(wo1));
        QCOMPARE(std::get<QString>(page.rows[0].values[1]), QStringLiteral("Ortiz"));
        QCOMPARE(std::get<QString>(page.rows[0].values[2]), QStringLiteral("Nash"));
        QCOMPARE(intOf(page.rows[1].values[0]), qint64(wo2));
        QVERIFY(std::holds_alternative<std::monostate>(page.rows[1].values[1]));
        QVERIFY(std::holds_alternative<std::monostate>(page.rows[1].values[2]));
        QCOMPARE(view.searchText(page.rows[0]), QStringLiteral("%1 Ortiz Nash 123.45").arg(wo1));
        QCOMPARE(view.searchText(page.rows[1]), QStringLiteral("%1   0.00").arg(wo2));
        QCOMPARE(s.ctx.buffer<Customer>().LName.toString(), QStringLiteral("Kept"));

        // Loading the row with a missing account leaves the account buffer blank, not stale.
        QVERIFY(view.load(page.rows[1].position));
        QCOMPARE(s.ctx.buffer<WorkOrderHeader>().WorkOrderNo, wo2);
        QVERIFY(s.ctx.buffer<Customer>().LName.isBlank());
        QCOMPARE(view.currentPosition(), page.rows[1].position);
        QVERIFY(view.load(page.rows[0].position));
        QCOMPARE(s.ctx.buffer<Employee>().LNAME.toString(), QStringLiteral("Nash"));
    }

    // A range and a filter must keep a page full by reading past the rows they leave out, and a
    // range taken from a parent's buffer must follow that buffer from one read to the next.
    void rangeAndFilter_data()
    {
        QTest::addColumn<bool>("keyOrder");
        QTest::addColumn<bool>("filtered");
        QTest::newRow("range key order") << true << false;
        QTest::newRow("range storage order") << false << false;
        QTest::newRow("range and filter, key order") << true << true;
        QTest::newRow("range and filter, storage order") << false << true;
    }
    void rangeAndFilter()
    {
        QFETCH(bool, keyOrder);
        QFETCH(bool, filtered);
        Shop s;
        QList<qint64> rowsOf2, rowsOf3;
        for (int i = 0; i < 24; ++i) {
            const int invoice = 1 + i % 3;
            const InvItem &l = s.add<InvItem>([&](InvItem &l) {
                l.InvNo = QString::number(invoice);
                l.QUANTITY = Short(i % 4);
            });
            if ((!filtered || l.QUANTITY > 1) && invoice > 1)
                (invoice == 2 ? rowsOf2 : rowsOf3).append(l.ROW);
        }
        Invoice &parent = s.ctx.buffer<Invoice>();
        parent.No = 2;
        RecordView view(s.ctx, FileId::InvItem);
        view.addField(FileId::InvItem, u"ROW");
        view.setRange(InvRowKey, [&] { return QList<ListValue>{qint64(parent.No)}; });
        if (filtered)
            view.setFilter([&] { return s.ctx.buffer<InvItem>().QUANTITY > 1; });
        view.setOrder(keyOrder ? ListOrder::byKey(InvRowKey) : ListOrder::storage());
        QCOMPARE(readAll(view, true, 2), rowsOf2);
        QList<qint64> backward = rowsOf2;
        std::reverse(backward.begin(), backward.end());
        QCOMPARE(readAll(view, false, 3), backward);
        parent.No = 3;
        QCOMPARE(readAll(view, true, 2), rowsOf3);
        QCOMPARE(view.countHint(), qint64(-1));
    }

    // A filter that leaves out long runs must still fill the page from rows far apart, going
    // on after the last row read even when that row was left out.
    void sparseFilter()
    {
        Shop s;
        QList<qint64> kept;
        for (int i = 0; i < 320; ++i) {
            const qint64 id = s.employee(i % 100 == 99 ? "Kept" : "Skipped");
            if (i % 100 == 99)
                kept.append(id);
        }
        EmployeeView v(s.ctx);
        v.view.setFilter([&] { return s.ctx.buffer<Employee>().LNAME.toString() == u"Kept"; });
        for (const ListOrder &order : {ListOrder::storage(), ListOrder::byKey(EmpIdKey)}) {
            v.view.setOrder(order);
            QCOMPARE(readAll(v.view, true, 2), kept);
            QCOMPARE(readAll(v.view, false, 1), (QList<qint64>{kept[2], kept[1], kept[0]}));
        }
    }

    // Column-header orders must sort on any column, keep equal values in storage order in
    // both directions of a term, and page across ties without losing rows.
    void fieldsOrder_data()
    {
        QTest::addColumn<QList<ListOrder::Term>>("terms");
        QTest::newRow("city") << QList<ListOrder::Term>{{2, false}};
        QTest::newRow("city descending") << QList<ListOrder::Term>{{2, true}};
        QTest::newRow("city descending, name") << QList<ListOrder::Term>{{2, true}, {1, false}};
        QTest::newRow("name, city descending") << QList<ListOrder::Term>{{1, false}, {2, true}};
        QTest::newRow("number descending") << QList<ListOrder::Term>{{0, true}};
    }
    void fieldsOrder()
    {
        QFETCH(QList<ListOrder::Term>, terms);
        Shop s;
        struct E { qint64 id; QString last, city; };
        QList<E> all;
        const char *const people[][2] = {{"Lee", "Reno"}, {"ames", "boise"}, {"Kim", "Reno"},
                                         {"lee", "Austin"}, {"Ames", "Reno"}, {"Moss", "BOISE"},
                                         {"Lee", "reno"}, {"Diaz", "Austin"}};
        for (const auto &p : people)
            all.append({s.employee(p[0], p[1]), QString::fromLatin1(p[0]), QString::fromLatin1(p[1])});
        // Expected: a stable sort of the rows in storage order, text without regard to case.
        QList<E> sorted = all;
        std::stable_sort(sorted.begin(), sorted.end(), [&](const E &x, const E &y) {
            for (const ListOrder::Term &t : terms) {
                int c = 0;
                if (t.field == 0)
                    c = x.id < y.id ? -1 : x.id > y.id ? 1 : 0;
                else if (t.field == 1)
                    c = x.last.compare(y.last, Qt::CaseInsensitive);
                else
                    c = x.city.compare(y.city, Qt::CaseInsensitive);
                if (c != 0)
                    return t.descending ? c > 0 : c < 0;
            }
            return false;
        });
        QList<qint64> expected;
        for (const E &e : sorted)
            expected.append(e.id);
        EmployeeView v(s.ctx);
        v.view.setOrder(ListOrder::byFields(terms));
        QCOMPARE(v.view.order(), ListOrder::byFields(terms));
        for (int size : {1, 2, 3, 10})
            QCOMPARE(readAll(v.view, true, size), expected);
        std::reverse(expected.begin(), expected.end());
        QCOMPARE(readAll(v.view, false, 3), expected);
    }

    // A header sort on a joined column cannot be read from the store: it must be refused up
    // front and left out of the order rather than misorder rows.
    void fieldsOrderRefusesJoinedFields()
    {
        Shop s;
        QVERIFY(s.ctx.relations<WorkOrderHeader>().open());
        RecordView view(s.ctx, FileId::WorkOrderHeader);
        view.addJoin(FileId::Customer, 0, {s.ctx.file<WorkOrderHeader>().decl().fieldIndex(u"CustomerID")});
        view.addField(FileId::WorkOrderHeader, u"WorkOrderNo");
        view.addField(FileId::Customer, u"LName");
        QVERIFY(!view.canOrderBy(ListOrder::byFields({{1, false}})));
        QVERIFY(view.canOrderBy(ListOrder::byFields({{0, true}})));
        view.setOrder(ListOrder::byFields({{1, false}, {0, true}}));
        QCOMPARE(view.order(), ListOrder::byFields({{0, true}}));
        view.setOrder(ListOrder::byFields({{1, false}}));
        QCOMPARE(view.order(), ListOrder::storage());
    }

    // Deleting a row must apply the referential rules: refused with message 33 while a
    // restricting child exists (the row stays), its children deleted where the rule cascades.
    void remove()
    {
        Shop s;
        QVERIFY(s.ctx.relations<Customer>().open());
        QVERIFY(s.ctx.relations<WorkOrderHeader>().open());
        const Long cst = s.add<Customer>([](Customer &c) { c.LName = QStringLiteral("Held"); }).No;
        s.add<Vehicle>([&](Vehicle &v) { v.NO = cst; });
        RecordView customers(s.ctx, FileId::Customer);
        customers.addField(FileId::Customer, u"No");
        customers.setOrder(ListOrder::byKey(0));
        ListPage page;
        QVERIFY(customers.read({}, true, false, 5, page));
        s.sink.clear();
        QVERIFY(!customers.remove(page.rows.at(0).position));
        QCOMPARE(s.sink.numbers(), QList<int>{33});
        QVERIFY(customers.read({}, true, false, 5, page));
        QCOMPARE(page.rows.size(), size_t(1));

        const Long wo = s.add<WorkOrderHeader>([](WorkOrderHeader &) {}).WorkOrderNo;
        for (int i = 0; i < 3; ++i)
            s.add<WorkOrderItem>([&](WorkOrderItem &l) { l.WORKORDERNO = wo; });
        RecordView orders(s.ctx, FileId::WorkOrderHeader);
        orders.addField(FileId::WorkOrderHeader, u"WorkOrderNo");
        QVERIFY(orders.read({}, true, false, 5, page));
        s.sink.clear();
        QVERIFY(orders.remove(page.rows.at(0).position));
        QVERIFY(s.sink.messages().isEmpty());
        RecordView lines(s.ctx, FileId::WorkOrderItem);
        lines.addField(FileId::WorkOrderItem, u"WOLINEID");
        QVERIFY(lines.read({}, true, false, 5, page));
        QVERIFY(page.rows.empty());
        QVERIFY(orders.read({}, true, false, 5, page));
        QVERIFY(page.rows.empty());
    }

    // A line list's new record must carry its parent's number before it is numbered and stored,
    // so the reserved line belongs to that parent.
    void primeWithRange()
    {
        Shop s;
        QVERIFY(s.ctx.file<InvItem>().open());
        s.add<InvItem>([](InvItem &l) { l.InvNo = QStringLiteral("5"); });
        s.ctx.buffer<InvItem>().DESCRIPTION = QStringLiteral("left over");
        RecordView view(s.ctx, FileId::InvItem);
        view.addField(FileId::InvItem, u"ROW");
        view.addField(FileId::InvItem, u"DESCRIPTION");
        view.setRange(InvRowKey, QList<ListValue>{qint64(7)});
        view.setOrder(ListOrder::byKey(InvRowKey));
        QVERIFY(view.prime());
        const InvItem &l = s.ctx.buffer<InvItem>();
        QCOMPARE(l.InvNo.toString(), QStringLiteral("7"));
        QVERIFY(l.DESCRIPTION.isBlank());
        QVERIFY(s.ctx.file<InvItem>().isReserved());
        QCOMPARE(l.ROW, 2);
        ListPage page;
        QVERIFY(view.read({}, true, false, 5, page));
        QCOMPARE(page.rows.size(), size_t(1));
        QCOMPARE(intOf(page.rows[0].values[0]), qint64(2));
        QCOMPARE(view.currentPosition(), page.rows[0].position);
    }

    // A row deleted by another station leaves the list holding a stale position: loading or
    // deleting it must fail with a message, and paging from it must go on with the next rows.
    void stalePosition()
    {
        Shop s;
        QList<qint64> ids;
        for (const char *name : {"Able", "Baker", "Cole", "Dunn"})
            ids.append(s.employee(name));
        EmployeeView v(s.ctx);
        v.view.setOrder(ListOrder::byKey(EmpNameKey));
        ListPage page;
        QVERIFY(v.view.read({}, true, false, 2, page));
        const ListPosition baker = page.rows[1].position;

        CapturingMessageSink otherSink(true);
        Context other(s.db, otherSink);
        QVERIFY(other.relations<Employee>().open());
        other.buffer<Employee>().EmpId = Long(ids[1]);
        QVERIFY(other.file<Employee>().fetch(EmpIdKey));
        QVERIFY(other.relations<Employee>().remove());
        other.relations<Employee>().close();

        s.sink.clear();
        QVERIFY(!v.view.load(baker));
        QCOMPARE(s.sink.numbers(), QList<int>{1});
        s.sink.clear();
        QVERIFY(!v.view.remove(baker));
        QVERIFY(!s.sink.messages().isEmpty());
        QVERIFY(v.view.read(baker, true, false, 5, page));
        QCOMPARE(page.rows.size(), size_t(2));
        QCOMPARE(intOf(page.rows[0].values[0]), ids[2]);
        std::vector<ListRow> rows;
        QVERIFY(v.view.readAt({page.rows[1].position, baker, page.rows[0].position}, rows));
        QCOMPARE(rows.size(), size_t(2));
        QCOMPARE(intOf(rows[0].values[0]), ids[3]);
        QCOMPARE(intOf(rows[1].values[0]), ids[2]);
    }

    // A relevance pass must see every row once, in the view's order.
    void scanVisitsEveryRow()
    {
        Shop s;
        QList<qint64> ids;
        for (int i = 0; i < 600; ++i)
            ids.append(s.employee(i % 2 ? "Odd" : "Even"));
        EmployeeView v(s.ctx);
        v.view.setOrder(ListOrder::storage());
        QList<qint64> seen;
        QVERIFY(v.view.scan([&](const ListRow &r) {
            seen.append(intOf(r.values[0]));
            return true;
        }));
        QCOMPARE(seen, ids);
        QCOMPARE(v.view.countHint(), qint64(600));
        int visits = 0;
        QVERIFY(v.view.scan([&](const ListRow &) { return ++visits < 3; }));
        QCOMPARE(visits, 3);
    }
};

QTEST_GUILESS_MAIN(TstRecordView)
#include "tst_recordview.moc"
