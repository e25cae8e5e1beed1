// A transaction over several files of a context: inserts and numbering in all of them are
// stored together or not at all.

#include "filetransaction.h"
#include "invoicefiles.h"
#include "shopfolder.h"
#include "storefault.h"

#include <QtTest>

using namespace Qt::StringLiterals;

class TestFileTransaction : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase() { SKIP_WITHOUT_TEST_STORE(); }
    void committedInsertsAreStored();
    void rolledBackInsertsLeaveNothing();
    void failureInSecondFileLeavesFirstUntouched();
};

namespace {

void addInvoiceWithLine(ShopFolder &shop, const QString &name)
{
    FileManager &invoices = shop.ctx.file<Invoice>();
    FileManager &items = shop.ctx.file<InvItem>();
    check(invoices.prime(), "prime invoice");
    shop.ctx.buffer<Invoice>().Name = name;
    check(invoices.insert(), "insert invoice");
    check(items.prime(), "prime line");
    shop.ctx.buffer<InvItem>().InvNo = QString::number(shop.ctx.buffer<Invoice>().No);
    check(items.insert(), "insert line");
}

} // namespace

// Guards against writes inside the transaction going to the files' own connections (stored
// at once, or waiting on the transaction's lock) instead of the transaction.
void TestFileTransaction::committedInsertsAreStored()
{
    ShopFolder shop;
    FileTransaction tx(shop.ctx, {FileId::Invoice, FileId::InvItem});
    QVERIFY(tx.begin());
    addInvoiceWithLine(shop, u"First"_s);
    addInvoiceWithLine(shop, u"Second"_s);
    QVERIFY(tx.commit());
    QVERIFY(!tx.isActive());

    const QList<Invoice> invoices = shop.all<Invoice>();
    QCOMPARE(invoices.size(), 2);
    QCOMPARE(invoices.at(0).No, 1);
    QCOMPARE(invoices.at(1).No, 2);
    QCOMPARE(shop.all<InvItem>().size(), 2);
    QVERIFY(!shop.ctx.file<Invoice>().isOpen());
}

// Guards against a reserved number or an inserted record surviving a rollback, and against
// the file managers still claiming a stored record afterwards.
void TestFileTransaction::rolledBackInsertsLeaveNothing()
{
    ShopFolder shop;
    {
        FileTransaction tx(shop.ctx, {FileId::Invoice, FileId::InvItem});
        QVERIFY(tx.begin());
        addInvoiceWithLine(shop, u"Dropped"_s);
        tx.rollback();
    }
    QVERIFY(shop.all<Invoice>().isEmpty());
    QVERIFY(shop.all<InvItem>().isEmpty());
    QCOMPARE(shop.ctx.file<Invoice>().position(), 0);
    QVERIFY(!shop.ctx.file<Invoice>().isReserved());

    // The number given inside the dropped transaction is given again.
    {
        FileTransaction tx(shop.ctx, {FileId::Invoice, FileId::InvItem});
        QVERIFY(tx.begin());
        addInvoiceWithLine(shop, u"Kept"_s);
        // Leaving the scope without commit() rolls back as well.
    }
    QVERIFY(shop.all<Invoice>().isEmpty());
}

// Guards against the first file's insert staying stored when the second file fails.
void TestFileTransaction::failureInSecondFileLeavesFirstUntouched()
{
    ShopFolder shop;
    check(shop.ctx.file<InvItem>().open(), "create line file");
    shop.ctx.file<InvItem>().close();
    refuseInsertsIn(shop.db.storage(), u"INVITEM.tps"_s, 0, u"disk full"_s);

    FileTransaction tx(shop.ctx, {FileId::Invoice, FileId::InvItem});
    QVERIFY(tx.begin());
    check(shop.ctx.file<Invoice>().prime(), "prime invoice");
    check(shop.ctx.file<Invoice>().insert(), "insert invoice");
    shop.sink.queueAnswers(QList<bool>{false}); // no retry of the numbering
    QVERIFY(!shop.ctx.file<InvItem>().prime());
    tx.rollback();
    QVERIFY(shop.all<Invoice>().isEmpty());
}

QTEST_GUILESS_MAIN(TestFileTransaction)
#include "tst_filetransaction.moc"
