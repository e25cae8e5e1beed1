// Documents left half made by a station that ended: a station (addingworker, a process of its
// own) is killed in the middle of a new invoice, work order or purchase order, and the next
// station removes what held nothing and offers what held lines or payments, keeping or deleting
// it as answered. A station still running is never touched. Run with its data on a database
// server (teststore.h), the stations meet on the server's tables.

#include "abandonedrecords.h"
#include "context.h"
#include "database.h"
#include "filemanager.h"
#include "invoicefiles.h"
#include "recordcodec.h"
#include "registry.h"
#include "relationmanager.h"
#include "stationname.h"
#include "teststore.h"
#include "workerlines.h"

#include <QDeadlineTimer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QThread>

#include <memory>

namespace {

const QString WorkerPath = QStringLiteral(OSTREVAN_ADDINGWORKER);

FileId fileOf(const QString &kind)
{
    return kind == QLatin1String("invoice")     ? FileId::Invoice
           : kind == QLatin1String("workorder") ? FileId::WorkOrderHeader
                                                : FileId::PurHead;
}

/// Every row of \p file (opened for the count).
int rowsOf(Context &ctx, FileId file)
{
    FileManager &f = ctx.file(file);
    if (!f.open())
        return -1;
    qint64 n = -1;
    f.table()->count(&n);
    f.close();
    return int(n);
}

/// The rows of every file that belongs to a document of \p header (its lines and payments).
int childRowsOf(Context &ctx, FileId header)
{
    int n = 0;
    for (const RelationDecl &r : Registry::instance().relations())
        if (r.parent == header && r.onDelete != RefMode::None)
            n += rowsOf(ctx, r.child);
    return n;
}

/// The abandoned records of \p file, waiting a little for a server to notice that a killed
/// station's session ended (it does so as soon as it reads the closed connection).
QList<AbandonedRecord> abandonedOnceGone(Context &ctx, FileId file, int expected)
{
    QList<AbandonedRecord> found;
    const QDeadlineTimer deadline(20000);
    do {
        found.clear();
        if (!abandonedrecords::find(ctx, file, &found))
            return {};
        if (found.size() >= expected)
            break;
        QThread::msleep(50);
    } while (!deadline.hasExpired());
    return found;
}

/// A station adding a document of \p kind, stopped half way through it.
std::unique_ptr<QProcess> startAdding(const QString &folder, const QString &kind, int lines,
                                      int payments, const QString &total)
{
    auto p = std::make_unique<QProcess>();
    p->start(WorkerPath, {folder, kind, QString::number(lines), QString::number(payments), total});
    QByteArrayList said;
    if (!waitForLine(*p, "adding", said))
        qWarning("addingworker said: %s", said.join('\n').constData());
    return p;
}

} // namespace

class TestAbandonedRecords final : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void initTestCase()
    {
        SKIP_WITHOUT_TEST_STORE();
        QVERIFY2(QFileInfo(WorkerPath).isExecutable(), qPrintable(WorkerPath));
    }

    void killedStation_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<int>("lines");
        QTest::addColumn<int>("payments");
        QTest::addColumn<QString>("total");
        QTest::addColumn<int>("answer");    // MessageAnswer given to the question
        QTest::addColumn<QString>("asked"); // the question's first sentence; empty: none asked
        QTest::addColumn<bool>("kept");     // the document and its rows are still stored

        const int keep = int(MessageAnswer::Yes), del = int(MessageAnswer::No),
                  later = int(MessageAnswer::Cancel);
        QTest::newRow("invoice holding nothing is removed")
            << "invoice" << 0 << 0 << "0" << keep << QString() << false;
        QTest::newRow("invoice with two lines, kept")
            << "invoice" << 2 << 0 << "21.40" << keep
            << "Invoice 1 was being added at station %1 when it stopped: 2 lines, $21.40." << true;
        QTest::newRow("invoice with a line and a payment, deleted")
            << "invoice" << 1 << 1 << "21.40" << del
            << "Invoice 1 was being added at station %1 when it stopped: 1 line, 1 payment, "
               "$21.40."
            << false;
        QTest::newRow("invoice with a payment alone, left for later")
            << "invoice" << 0 << 1 << "1234.5" << later
            << "Invoice 1 was being added at station %1 when it stopped: 1 payment, $1,234.50."
            << true;
        QTest::newRow("work order holding nothing is removed")
            << "workorder" << 0 << 0 << "0" << keep << QString() << false;
        QTest::newRow("work order with three lines, deleted")
            << "workorder" << 3 << 0 << "99.95" << del
            << "Work order 1 was being added at station %1 when it stopped: 3 lines, $99.95."
            << false;
        QTest::newRow("work order with a line, kept")
            << "workorder" << 1 << 0 << "5" << keep
            << "Work order 1 was being added at station %1 when it stopped: 1 line, $5.00." << true;
        QTest::newRow("purchase order holding nothing is removed")
            << "po" << 0 << 0 << "0" << keep << QString() << false;
        QTest::newRow("purchase order with two lines, kept")
            << "po" << 2 << 0 << "310.08" << keep
            << "Purchase order 1 was being added at station %1 when it stopped: 2 lines, $310.08."
            << true;
        QTest::newRow("purchase order with two lines, deleted")
            << "po" << 2 << 0 << "310.08" << del
            << "Purchase order 1 was being added at station %1 when it stopped: 2 lines, $310.08."
            << false;
    }

    // Guards against a station killed in the middle of a new document leaving a nameless
    // record with money due that nothing points at, against a running station's record being
    // taken from it, and against Keep or Delete doing anything but what they say.
    void killedStation()
    {
        QFETCH(QString, kind);
        QFETCH(int, lines);
        QFETCH(int, payments);
        QFETCH(QString, total);
        QFETCH(int, answer);
        QFETCH(QString, asked);
        QFETCH(bool, kept);
        const FileId file = fileOf(kind);
        QTemporaryDir dir;
        const auto worker = startAdding(dir.path(), kind, lines, payments, total);
        QCOMPARE(worker->state(), QProcess::Running);

        Database db(testStorage(dir.path()));
        CapturingMessageSink sink;
        Context ctx(db, sink);
        // While the station runs, its record is its own.
        QVERIFY(abandonedrecords::settle(ctx, file));
        QVERIFY(sink.messages().isEmpty());
        QCOMPARE(rowsOf(ctx, file), 1);
        QCOMPARE(childRowsOf(ctx, file), lines + payments);

        worker->kill();
        QVERIFY(worker->waitForFinished());
        QCOMPARE(abandonedOnceGone(ctx, file, 1).size(), 1);

        sink.queueAnswers({MessageAnswer(answer)});
        QVERIFY(abandonedrecords::settle(ctx, file));
        if (asked.isEmpty()) {
            QVERIFY(sink.messages().isEmpty());
        } else {
            QCOMPARE(sink.messages().size(), 1);
            const Message &m = sink.messages().first();
            QCOMPARE(m.text, asked.arg(QString::fromUtf8(holderName())) +
                                 QStringLiteral(" Keep it to finish it, or delete it?"));
            QCOMPARE(m.buttons, MessageButtons::YesNoCancel);
            QCOMPARE(m.yesText, QStringLiteral("&Keep"));
            QCOMPARE(m.noText, QStringLiteral("&Delete"));
        }
        QCOMPARE(rowsOf(ctx, file), kept ? 1 : 0);
        QCOMPARE(childRowsOf(ctx, file), kept ? lines + payments : 0);

        // Kept is an ordinary record now; left for later is asked again.
        QList<AbandonedRecord> left;
        QVERIFY(abandonedrecords::find(ctx, file, &left));
        QCOMPARE(left.size(), answer == int(MessageAnswer::Cancel) ? 1 : 0);
    }

    // Guards against the data tool's check passing over a document left half made, or settling
    // it: it is listed with what it holds, and stays as it was.
    void checkListsWithoutChanging()
    {
        if (testsOnServer())
            QSKIP("checking is the server's own care; the tool answers so");
        QTemporaryDir dir;
        const auto worker =
            startAdding(dir.path(), QStringLiteral("invoice"), 2, 0, QStringLiteral("21.40"));
        worker->kill();
        QVERIFY(worker->waitForFinished());

        QProcess tool;
        tool.start(QStringLiteral(OSTREVAN_DATA_TOOL),
                   {QStringLiteral("--dir"), dir.path(), QStringLiteral("check")});
        QVERIFY(tool.waitForFinished());
        QCOMPARE(tool.exitCode(), 1);
        const QString out = QString::fromUtf8(tool.readAllStandardOutput());
        QVERIFY2(out.contains(QStringLiteral("Invoice (%1): record 1: Invoice 1 was being added at "
                                             "station %2 when it stopped: 2 lines, $21.40. Open "
                                             "its list to keep it or delete it.\n")
                                  .arg(Registry::instance().file(FileId::Invoice).storageFileName(),
                                       QString::fromUtf8(holderName()))),
                 qPrintable(out));

        Database db(testStorage(dir.path()));
        CapturingMessageSink sink;
        Context ctx(db, sink);
        QCOMPARE(rowsOf(ctx, FileId::Invoice), 1);
        QCOMPARE(childRowsOf(ctx, FileId::Invoice), 2);
        QCOMPARE(abandonedOnceGone(ctx, FileId::Invoice, 1).size(), 1);
    }

    // Guards against a file rewritten in its layout (Freshen) losing the marks of the documents
    // left half made in it, which would then pass for ordinary ones with nothing to point at.
    void marksOutliveFreshen()
    {
        QTemporaryDir dir;
        const auto worker =
            startAdding(dir.path(), QStringLiteral("invoice"), 2, 0, QStringLiteral("21.40"));
        worker->kill();
        QVERIFY(worker->waitForFinished());

        Database db(testStorage(dir.path()));
        CapturingMessageSink sink;
        Context ctx(db, sink);
        QCOMPARE(abandonedOnceGone(ctx, FileId::Invoice, 1).size(), 1);
        const QString name = Registry::instance().file(FileId::Invoice).storageFileName();
        StoreTable *table = nullptr;
        QVERIFY(db.storage()
                    .openExclusive(name, db.codec(FileId::Invoice).layout(), false, &table)
                    .ok());
        const StoreStatus freshened = db.storage().freshen(name);
        db.storage().close(name);
        QVERIFY2(freshened.ok(), qPrintable(freshened.text));
        QList<AbandonedRecord> found;
        QVERIFY(abandonedrecords::find(ctx, FileId::Invoice, &found));
        QCOMPARE(found.size(), 1);
        QCOMPARE(found.first().lines, 2);
    }

    void endedReservation_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("records");   // stored afterwards
        QTest::addColumn<int>("abandoned"); // found once the station ended
        QTest::newRow("stored as the form stores it") << "form save" << 1 << 0;
        QTest::newRow("stored through the file") << "insert" << 1 << 0;
        QTest::newRow("numbered as it is stored") << "numbered insert" << 1 << 0;
        QTest::newRow("cancelled with the delete rules") << "cancel" << 0 << 0;
        QTest::newRow("cancelled through the file") << "file cancel" << 0 << 0;
        QTest::newRow("kept after a printout") << "keep" << 1 << 0;
        QTest::newRow("still being added when the station ended") << "none" << 1 << 1;
    }

    // Guards against a document stored, dropped or kept by the station that added it being
    // taken later for one that station left half made.
    void endedReservation()
    {
        QFETCH(QString, how);
        QFETCH(int, records);
        QFETCH(int, abandoned);
        QTemporaryDir dir;
        {
            Database db(testStorage(dir.path()));
            CapturingMessageSink sink;
            Context ctx(db, sink);
            FileManager &invoices = ctx.file<Invoice>();
            RelationManager &relations = ctx.relations<Invoice>();
            QVERIFY(relations.open());
            // A record given its number as it is stored (the data tool's import) is never
            // reserved first.
            if (how != QLatin1String("numbered insert"))
                QVERIFY(invoices.prime());
            ctx.buffer<Invoice>().Total = 12.5;
            if (how == QLatin1String("form save"))
                QVERIFY(relations.storeInserted());
            else if (how == QLatin1String("insert") || how == QLatin1String("numbered insert"))
                QVERIFY(invoices.insert());
            else if (how == QLatin1String("cancel"))
                QVERIFY(relations.cancelInsert());
            else if (how == QLatin1String("file cancel"))
                QVERIFY(invoices.cancelInsert());
            else if (how == QLatin1String("keep"))
                QVERIFY(relations.update() && invoices.endReservation());
            QVERIFY(sink.messages().isEmpty());
            relations.close();
        }
        Database db(testStorage(dir.path()));
        CapturingMessageSink sink;
        Context ctx(db, sink);
        QCOMPARE(rowsOf(ctx, FileId::Invoice), records);
        QCOMPARE(abandonedOnceGone(ctx, FileId::Invoice, abandoned).size(), abandoned);
    }
};

QTEST_GUILESS_MAIN(TestAbandonedRecords)
#include "tst_abandonedrecords.moc"
