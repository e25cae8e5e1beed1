// Referential rules: what an update or delete of a parent does to its children, through the
// files and their aliases, and how opening with relations opens and closes related files.

#include "context.h"
#include "shopfolder.h"
#include "database.h"
#include "filemanager.h"
#include "invoicefiles.h"
#include "masterfiles.h"
#include "purchasefiles.h"
#include "registry.h"
#include "relationmanager.h"
#include "sidefiles.h"
#include "workorderfiles.h"

#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

namespace {

struct Shop : ShopFolder
{
    // Reads R's record whose key \p key holds the values set by \p set.
    template <typename R> bool find(int key, const std::function<void(R &)> &set)
    {
        FileManager &f = ctx.file<R>();
        set(ctx.buffer<R>());
        return f.fetch(key).isOk();
    }
};

int keyOf(FileId id, const char *name)
{
    const FileDecl &d = Registry::instance().file(id);
    for (int k = 0; k < d.keys.size(); ++k)
        if (d.keys[k].name.compare(QLatin1StringView(name), Qt::CaseInsensitive) == 0)
            return k;
    return -1;
}

} // namespace

class TstRelations : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SKIP_WITHOUT_TEST_STORE(); }
    // A parent with a restricting child must survive a delete, and the message names the child.
    void deleteRefusedByChild_data()
    {
        QTest::addColumn<QString>("child");
        QTest::newRow("customer with invoice") << QStringLiteral("Invoice");
        QTest::newRow("customer with vehicle") << QStringLiteral("Vehicle");
        QTest::newRow("customer with work order") << QStringLiteral("WorkOrderHeader");
    }
    void deleteRefusedByChild()
    {
        QFETCH(QString, child);
        Shop s;
        QVERIFY(s.ctx.relations<Customer>().open());
        const Long no = s.add<Customer>([](Customer &c) { c.LName = QStringLiteral("Smith"); }).No;
        if (child == u"Invoice")
            s.add<Invoice>([&](Invoice &i) { i.CstNo = no; });
        else if (child == u"Vehicle")
            s.add<Vehicle>([&](Vehicle &v) { v.NO = no; });
        else
            s.add<WorkOrderHeader>([&](WorkOrderHeader &w) { w.CustomerID = no; });
        QVERIFY(s.find<Customer>(0, [&](Customer &c) { c.No = no; }));
        const Result r = s.ctx.relations<Customer>().remove();
        QCOMPARE(r.message(), 33);
        QCOMPARE(s.sink.messages().last().text,
                 QStringLiteral("This record is referenced from the file %1. This record cannot be "
                                "deleted while these references exist.").arg(child));
        QCOMPARE(s.all<Customer>().size(), 1);
    }

    // A customer's new number must reach its invoices and vehicles, but not its work orders.
    void customerNumberChangeCascades()
    {
        Shop s;
        QVERIFY(s.ctx.relations<Customer>().open());
        const Long no = s.add<Customer>([](Customer &) {}).No;
        s.add<Invoice>([&](Invoice &i) { i.CstNo = no; });
        s.add<Vehicle>([&](Vehicle &v) { v.NO = no; });
        s.add<WorkOrderHeader>([&](WorkOrderHeader &w) { w.CustomerID = no; });
        QVERIFY(s.find<Customer>(0, [&](Customer &c) { c.No = no; }));
        s.ctx.buffer<Customer>().No = 77;
        QVERIFY(s.ctx.relations<Customer>().update());
        QCOMPARE(s.all<Invoice>().first().CstNo, 77);
        QCOMPARE(s.all<Vehicle>().first().NO, 77);
        QCOMPARE(s.all<WorkOrderHeader>().first().CustomerID, no);
    }

    // An employee number is written into text fields: the invoice's is rewritten, the work
    // order's (update none) is not.
    void employeeNumberIntoText()
    {
        Shop s;
        QVERIFY(s.ctx.relations<Employee>().open());
        const Long id = s.add<Employee>([](Employee &) {}).EmpId;
        s.add<Invoice>([&](Invoice &i) { i.EmpId = QString::number(id); });
        s.add<WorkOrderHeader>([&](WorkOrderHeader &w) { w.EmpID = QString::number(id); });
        QVERIFY(s.find<Employee>(0, [&](Employee &e) { e.EmpId = id; }));
        s.ctx.buffer<Employee>().EmpId = 4321;
        QVERIFY(s.ctx.relations<Employee>().update());
        QCOMPARE(s.all<Invoice>().first().EmpId.toString(), QStringLiteral("4321"));
        QCOMPARE(s.all<WorkOrderHeader>().first().EmpID.toString(), QString::number(id));
    }

    // Cascades run in turn: a product's new number renames the vendor whose identifier it is,
    // and the vendor's purchase orders follow.
    void productToVendorToPurchaseOrders()
    {
        Shop s;
        QVERIFY(s.ctx.relations<Product>().open());
        s.add<Vendor>([](Vendor &) {}); // identifier "1"
        s.add<Product>([](Product &p) { p.NO = QStringLiteral("1"); });
        s.add<PurHead>([](PurHead &p) { p.VendorId = QStringLiteral("1"); });
        s.add<PurHead>([](PurHead &p) { p.VendorId = QStringLiteral("1"); });
        QVERIFY(s.find<Product>(0, [](Product &p) { p.NO = QStringLiteral("1"); }));
        s.ctx.buffer<Product>().NO = QStringLiteral("ACME-LONG-ID");
        QVERIFY(s.ctx.relations<Product>().update());
        // text(12) into text(10): the vendor identifier takes the first ten characters.
        QCOMPARE(s.all<Vendor>().first().VENDORID.toString(), QStringLiteral("ACME-LONG-"));
        for (const PurHead &p : s.all<PurHead>())
            QCOMPARE(p.VendorId.toString(), QStringLiteral("ACME-LONG-"));

        // And the product may not go while that vendor exists.
        QVERIFY(s.find<Product>(0, [](Product &p) { p.NO = QStringLiteral("ACME-LONG-ID"); }));
        QCOMPARE(s.ctx.relations<Product>().remove().message(), 33);
        QVERIFY(s.sink.messages().last().text.contains(QStringLiteral("file Vendor.")));
    }

    // An update refused because another station changed the record first must not have
    // carried the new number into any child.
    void conflictLeavesChildrenAlone()
    {
        Shop s;
        CapturingMessageSink otherSink;
        Context other(s.db, otherSink);
        QVERIFY(s.ctx.relations<Customer>().open());
        QVERIFY(other.relations<Customer>().open());
        const Long no = s.add<Customer>([](Customer &) {}).No;
        s.add<Invoice>([&](Invoice &i) { i.CstNo = no; });
        QVERIFY(s.find<Customer>(0, [&](Customer &c) { c.No = no; }));
        other.buffer<Customer>().No = no;
        QVERIFY(other.file<Customer>().fetch(0));
        other.buffer<Customer>().LName = QStringLiteral("Changed elsewhere");
        QVERIFY(other.relations<Customer>().update());

        s.ctx.buffer<Customer>().No = 99;
        QCOMPARE(s.ctx.relations<Customer>().update().message(), 7);
        QCOMPARE(s.all<Invoice>().first().CstNo, no);
        // The buffer now holds the other station's version.
        QCOMPARE(s.ctx.buffer<Customer>().LName.toString(), QStringLiteral("Changed elsewhere"));
        QCOMPARE(s.ctx.buffer<Customer>().No, no);
    }

    // Deleting through a file and through its alias applies each one's own rules.
    void aliasRules()
    {
        Shop s;
        QVERIFY(s.ctx.relations<WorkOrderHeader>().open());
        QVERIFY(s.ctx.relations<WorkOrderHeaderAlias>().open());
        const Long a = s.add<WorkOrderHeader>([](WorkOrderHeader &) {}).WorkOrderNo;
        const Long b = s.add<WorkOrderHeader>([](WorkOrderHeader &) {}).WorkOrderNo;
        for (Long wo : {a, a, b, b, b})
            s.add<WorkOrderItem>([&](WorkOrderItem &i) { i.WORKORDERNO = wo; });

        QVERIFY(s.find<WorkOrderHeader>(2, [&](WorkOrderHeader &w) { w.WorkOrderNo = a; }));
        QVERIFY(s.ctx.relations<WorkOrderHeader>().remove());
        QVERIFY(s.find<WorkOrderHeaderAlias>(2, [&](WorkOrderHeaderAlias &w) { w.WorkOrderNo = b; }));
        QVERIFY(s.ctx.relations<WorkOrderHeaderAlias>().remove());
        QCOMPARE(s.all<WorkOrderHeader>().size(), 0);
        const QList<WorkOrderItem> lines = s.all<WorkOrderItem>();
        QCOMPARE(lines.size(), 3);
        for (const WorkOrderItem &l : lines)
            QCOMPARE(l.WORKORDERNO, b);
    }

    // Invoice lines hang on the number as text: 12's lines are not 120's, a delete takes only
    // its own, payments restrict the delete, and the alias restricts while lines exist.
    void invoiceLinesAndPayments()
    {
        Shop s;
        QVERIFY(s.ctx.relations<Invoice>().open());
        QVERIFY(s.ctx.relations<Invoice_Alias>().open());
        s.add<Invoice>([](Invoice &i) { i.No = 12; });
        s.add<Invoice>([](Invoice &i) { i.No = 120; });
        for (const char *inv : {"12", "120", "120"})
            s.add<InvItem>([&](InvItem &l) { l.InvNo = QString::fromLatin1(inv); });

        QVERIFY(s.find<Invoice_Alias>(0, [](Invoice_Alias &i) { i.No = 12; }));
        QCOMPARE(s.ctx.relations<Invoice_Alias>().remove().message(), 33);
        QVERIFY(s.sink.messages().last().text.contains(QStringLiteral("file InvItem.")));

        s.add<Payments>([](Payments &p) { p.InvoiceNbr = 120; });
        QVERIFY(s.find<Invoice>(0, [](Invoice &i) { i.No = 120; }));
        QCOMPARE(s.ctx.relations<Invoice>().remove().message(), 33);
        QVERIFY(s.sink.messages().last().text.contains(QStringLiteral("file Payments.")));
        QCOMPARE(s.all<InvItem>().size(), 3); // the refused delete took no line with it

        QVERIFY(s.find<Invoice>(0, [](Invoice &i) { i.No = 12; }));
        QVERIFY(s.ctx.relations<Invoice>().remove());
        const QList<InvItem> lines = s.all<InvItem>();
        QCOMPARE(lines.size(), 2);
        for (const InvItem &l : lines)
            QCOMPARE(l.InvNo.toString(), QStringLiteral("120"));

        // A new number through the file rewrites payments but not lines; through the alias
        // it rewrites lines.
        QVERIFY(s.find<Invoice>(0, [](Invoice &i) { i.No = 120; }));
        s.ctx.buffer<Invoice>().No = 121;
        QVERIFY(s.ctx.relations<Invoice>().update());
        QCOMPARE(s.all<Payments>().first().InvoiceNbr, 121);
        QCOMPARE(s.all<InvItem>().first().InvNo.toString(), QStringLiteral("120"));
        s.add<InvItem>([](InvItem &l) { l.InvNo = QStringLiteral("121"); });
        QVERIFY(s.find<Invoice_Alias>(0, [](Invoice_Alias &i) { i.No = 121; }));
        s.ctx.buffer<Invoice_Alias>().No = 122;
        QVERIFY(s.ctx.relations<Invoice_Alias>().update());
        QStringList numbers;
        for (const InvItem &l : s.all<InvItem>())
            numbers << l.InvNo.toString();
        QCOMPARE(numbers, QStringList({QStringLiteral("120"), QStringLiteral("120"),
                                       QStringLiteral("122")}));
    }

    // Purchase orders: lines restrict the delete through the file, not through the alias; a new
    // order number reaches the lines as text through the file only.
    void purchaseOrderLines()
    {
        Shop s;
        QVERIFY(s.ctx.relations<PurHead>().open());
        QVERIFY(s.ctx.relations<PurHeadAlias>().open());
        const Long order = s.add<PurHead>([](PurHead &) {}).OrderNO;
        s.add<PurItems>([&](PurItems &i) { i.OrdetNo = QString::number(order); });
        QVERIFY(s.find<PurHead>(0, [&](PurHead &p) { p.OrderNO = order; }));
        QCOMPARE(s.ctx.relations<PurHead>().remove().message(), 33);
        s.ctx.buffer<PurHeadAlias>().OrderNO = order;
        QVERIFY(s.ctx.file<PurHeadAlias>().fetch(0));
        s.ctx.buffer<PurHeadAlias>().OrderNO = 9;
        QVERIFY(s.ctx.relations<PurHeadAlias>().update());
        QCOMPARE(s.all<PurItems>().first().OrdetNo.toString(), QString::number(order));
        QVERIFY(s.ctx.relations<PurHeadAlias>().remove());
        QCOMPARE(s.all<PurHead>().size(), 0);
        QCOMPARE(s.all<PurItems>().size(), 1);
    }

    // Deleting a report definition removes everything below it, three levels deep.
    void reportDefinitionCascade()
    {
        Shop s;
        QVERIFY(s.ctx.relations<RRDefinition>().open());
        const Long code = s.add<RRDefinition>([](RRDefinition &) {}).DEFNCODE;
        s.add<RRDEFNFIELDS>([&](RRDEFNFIELDS &f) { f.DEFNCODE = code; f.NAME = QStringLiteral("a"); });
        s.add<RRDEFNFILES>([&](RRDEFNFILES &f) { f.DEFNCODE = code; f.RECORDNUMBER = 5; });
        s.add<RRDEFNBAND>([](RRDEFNBAND &b) { b.RECORDNUMBER = 5; });
        s.add<RRDEFNBANDCONTROLS>([](RRDEFNBANDCONTROLS &c) { c.RECORDNUMBER = 1; c.BANDNUMBER = 5; });
        s.add<RRDEFNTOTAL>([](RRDEFNTOTAL &t) { t.RECORDNUMBER = 5; });
        s.add<RRDEFNCALCS>([](RRDEFNCALCS &c) { c.RECORDNUMBER = 5; });
        s.add<RRDEFNSECOND>([](RRDEFNSECOND &c) { c.RECORDNUMBER = 5; });
        // Another definition's rows stay.
        s.add<RRDEFNFIELDS>([&](RRDEFNFIELDS &f) { f.DEFNCODE = code + 1; f.NAME = QStringLiteral("b"); });
        QVERIFY(s.find<RRDefinition>(0, [&](RRDefinition &d) { d.DEFNCODE = code; }));
        QVERIFY(s.ctx.relations<RRDefinition>().remove());
        QCOMPARE(s.all<RRDEFNFIELDS>().size(), 1);
        QCOMPARE(s.all<RRDEFNFILES>().size(), 0);
        QCOMPARE(s.all<RRDEFNBAND>().size(), 0);
        QCOMPARE(s.all<RRDEFNBANDCONTROLS>().size(), 0);
        QCOMPARE(s.all<RRDEFNTOTAL>().size(), 0);
        QCOMPARE(s.all<RRDEFNCALCS>().size(), 0);
        QCOMPARE(s.all<RRDEFNSECOND>().size(), 0);
    }

    // Cancelling a new work order after lines were added must not leave the lines behind.
    void cancelledWorkOrderTakesItsLines()
    {
        Shop s;
        QVERIFY(s.ctx.relations<WorkOrderHeader>().open());
        QVERIFY(s.ctx.file<WorkOrderHeader>().prime());
        const Long wo = s.ctx.buffer<WorkOrderHeader>().WorkOrderNo;
        QCOMPARE(s.all<WorkOrderHeader>().size(), 1); // the reserved record
        s.add<WorkOrderItem>([&](WorkOrderItem &i) { i.WORKORDERNO = wo; });
        s.add<WorkOrderItem>([&](WorkOrderItem &i) { i.WORKORDERNO = wo; });
        QVERIFY(s.ctx.file<WorkOrderHeader>().isReserved());
        QVERIFY(s.ctx.relations<WorkOrderHeader>().cancelInsert());
        QVERIFY(!s.ctx.file<WorkOrderHeader>().isReserved());
        QCOMPARE(s.all<WorkOrderHeader>().size(), 0);
        QCOMPARE(s.all<WorkOrderItem>().size(), 0);
    }

    // Opening with relations opens everything related; closing gives back exactly those opens,
    // also when two procedures of a context open overlapping sets in between.
    void openAndCloseWithRelations()
    {
        Shop s;
        RelationManager &woh = s.ctx.relations<WorkOrderHeader>();
        RelationManager &cst = s.ctx.relations<Customer>();
        QVERIFY(woh.open());
        for (FileId id : {FileId::Company, FileId::Customer, FileId::Employee,
                          FileId::WorkOrderItem, FileId::Invoice, FileId::Vehicle})
            QVERIFY2(s.ctx.file(id).isOpen(), qPrintable(Registry::instance().file(id).label));
        QVERIFY(cst.open());
        woh.close();
        QVERIFY(!s.ctx.file<WorkOrderHeader>().isOpen() || s.ctx.file<WorkOrderHeader>().openCount() == 1);
        QVERIFY(s.ctx.file<Customer>().isOpen());
        QVERIFY(s.ctx.file<Invoice>().isOpen());
        cst.close();
        for (int i = 0; i < FileCount; ++i)
            QVERIFY2(!s.ctx.file(FileId(i)).isOpen(),
                     qPrintable(Registry::instance().file(FileId(i)).label));
        // A close without an open does nothing.
        cst.close();
        QVERIFY(!s.ctx.file<Customer>().isOpen());
    }

    // Opening the invoice form's report definitions creates every report file, empty.
    void reportFilesCreatedOnOpen()
    {
        Shop s;
        QVERIFY(s.ctx.relations<RRDefinition>().open());
        for (FileId id : {FileId::RRDefinition, FileId::RRDEFNFIELDS, FileId::RRDEFNFILES,
                          FileId::RRDEFNBAND, FileId::RRDEFNBANDCONTROLS, FileId::RRDEFNTOTAL,
                          FileId::RRDEFNCALCS, FileId::RRDEFNSECOND})
            QVERIFY(s.db.storage().exists(Registry::instance().file(id).storageFileName()));
        s.ctx.relations<RRDefinition>().close();
    }

    // Contexts share only the stored records: another context's buffers and opens are its own.
    void contextsAreIndependent()
    {
        Shop s;
        CapturingMessageSink otherSink;
        Context other(s.db, otherSink);
        QVERIFY(s.ctx.file<Customer>().open());
        QVERIFY(other.file<Customer>().open());
        QCOMPARE(s.ctx.file<Customer>().openCount(), 1);
        s.add<Customer>([](Customer &c) { c.LName = QStringLiteral("Jones"); });
        QVERIFY(other.buffer<Customer>().LName.isBlank());
        other.file<Customer>().close();
        QVERIFY(s.ctx.file<Customer>().isOpen());
        QCOMPARE(s.all<Customer>().size(), 1);
        Q_UNUSED(keyOf);
    }
};

QTEST_GUILESS_MAIN(TstRelations)
#include "tst_relations.moc"
