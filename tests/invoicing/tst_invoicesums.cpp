// An invoice's sums stored with its payments by two stations at once: every commit leaves the
// stored invoice agreeing with its stored rows, on both stores.

#include "invoicefixture.h"
#include "storedsums.h"
#include "workerlines.h"

#include <QProcess>
#include <QTest>

#include <memory>

namespace {

const QString WorkerPath = QStringLiteral(OSTREVAN_SUMSWORKER);

} // namespace

class TestInvoiceSums : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void init() { SKIP_WITHOUT_TEST_STORE(); }

    // Guards against payments taken at two stations at once leaving the invoice's payments
    // received and balance wrong until someone answers a message: each payment is stored with
    // the sums worked out from every payment stored at that moment.
    void twoStationsPayingKeepEveryCommitInAgreement()
    {
        constexpr int Each = 500;
        ShopFolder shop;
        addShop(shop);
        const qint32 number = addInvoice(
            shop, [](Invoice &inv) { inv.Name = QStringLiteral("Brontë"); },
            {{QStringLiteral("OIL"), QStringLiteral("Oil change"), 1, QStringLiteral("29.95")}});
        shop.ctx.file<Invoice>().close();
        shop.ctx.file<InvItem>().close();
        shop.ctx.file<Payments>().close();

        std::vector<std::unique_ptr<QProcess>> stations;
        for (int i = 0; i < 2; ++i) {
            auto p = std::make_unique<QProcess>();
            p->start(WorkerPath, {QStringLiteral("pay"), shop.dir.path(), QString::number(number),
                                  QString::number(Each)});
            stations.push_back(std::move(p));
        }
        QByteArrayList lines;
        for (auto &s : stations)
            QVERIFY2(waitForLine(*s, "ready", lines, 30000), s->readAllStandardError().constData());
        for (auto &s : stations)
            s->write("go\n");
        for (auto &s : stations) {
            QVERIFY2(waitForLine(*s, "done", lines, 600000), lines.join('\n').constData());
            QVERIFY(s->waitForFinished(30000));
        }
        QByteArrayList faults;
        for (const QByteArray &l : lines)
            if (!l.startsWith("ready") && !l.startsWith("done"))
                faults.append(l);
        QVERIFY2(faults.isEmpty(), faults.mid(0, 5).join('\n').constData());

        int payments = 0;
        const QString why = storedsums::disagreement(shop.ctx, number, &payments);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QCOMPARE(payments, 2 * Each);
    }
};

QTEST_GUILESS_MAIN(TestInvoiceSums)
#include "tst_invoicesums.moc"
