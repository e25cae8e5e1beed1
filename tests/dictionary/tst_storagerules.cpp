// The storage rules every file follows: numbering, open counts, missing files, duplicate keys,
// the order of records with equal keys, reading in both directions, insert defaults, aliases,
// cancelled inserts and read-only files.

#include "context.h"
#include "database.h"
#include "filemanager.h"
#include "invoicefiles.h"
#include "masterfiles.h"
#include "purchasefiles.h"
#include "recordcodec.h"
#include "registry.h"
#include "relationmanager.h"
#include "sidefiles.h"
#include "sqlitestore.h"
#include "teststore.h"
#include "workorderfiles.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>

#include <sqlite3.h>
#include <sys/stat.h>

namespace {

int keyIndex(const FileDecl &decl, const char *name)
{
    for (int k = 0; k < decl.keys.size(); ++k)
        if (decl.keys[k].name.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return k;
    qFatal("no key %s in %s", name, qPrintable(decl.label));
}

/// Sets field \p name of the buffer from text (numbers are read from it), as a user types it.
bool setField(FileManager &f, const char *name, const QString &value)
{
    const int field = f.decl().fieldIndex(QString::fromLatin1(name));
    return field >= 0 && f.codec().assign(f.record(), field, StoreValue::ofText(value.toUtf8()));
}

/// Field \p name of the buffer as text: numbers as digits, text without its padding.
QString fieldText(const FileManager &f, const char *name)
{
    const int field = f.decl().fieldIndex(QString::fromLatin1(name));
    if (field < 0)
        return QStringLiteral("<no field %1>").arg(QLatin1String(name));
    const StoreValue v = f.codec().value(f.record(), field);
    switch (v.type) {
    case ColumnType::Integer:
        return QString::number(v.integer);
    case ColumnType::Real:
        return QString::number(v.real);
    default:
        return QString::fromUtf8(v.text).trimmed();
    }
}

qint64 storedCount(FileManager &f)
{
    qint64 n = -1;
    f.table()->count(&n);
    return n;
}

/// Stores a record whose only set field is \p field = \p value, without priming.
Result storeUnprimed(FileManager &f, const char *field, const QString &value)
{
    f.codec().clear(f.record());
    if (!setField(f, field, value))
        return Result::error(-1);
    return f.insert();
}

/// The number the buffer of \p f holds in its numbered key component.
qint64 numberOf(const FileManager &f)
{
    const KeyDecl &key = f.decl().keys[f.decl().autoNumberKey()];
    const StoreValue v = f.codec().value(f.record(), key.components[key.autoNumber - 1]);
    return v.type == ColumnType::Text ? v.text.trimmed().toLongLong() : v.integer;
}

// Working folders go to a memory file system where there is one: every stored record is
// flushed to disk on commit, and no rule tested here depends on the flush reaching the disk.
QString scratchFolder()
{
    const QFileInfo shm(QStringLiteral("/dev/shm"));
    const QString root = shm.isDir() && shm.isWritable() ? shm.filePath() : QDir::tempPath();
    return root + QStringLiteral("/ostrevan-test-XXXXXX");
}

// A working folder with one context on it, for tests that need no second one.
struct Folder
{
    QTemporaryDir dir{scratchFolder()};
    Database db{testStorage(dir.path())};
    CapturingMessageSink sink;
    Context ctx{db, sink};
};

} // namespace

class TstStorageRules : public QObject
{
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { SKIP_WITHOUT_TEST_STORE(); }

    void numbering_data()
    {
        QTest::addColumn<QList<int>>("stored");
        QTest::addColumn<bool>("numberOnInsert");
        QTest::addColumn<int>("expected");
        QTest::newRow("empty file") << QList<int>{} << false << 1;
        QTest::newRow("after 1, 2 and 7") << QList<int>{1, 2, 7} << false << 8;
        QTest::newRow("after 7, 1 and 2 stored in that order") << QList<int>{7, 1, 2} << false << 8;
        QTest::newRow("empty file, numbered on insert") << QList<int>{} << true << 1;
        QTest::newRow("after 1, 2 and 7, numbered on insert") << QList<int>{1, 2, 7} << true << 8;
    }

    // Guards against numbering that fills gaps, counts records or takes the last one stored
    // instead of the highest number plus one, whether numbered on prime or on insert.
    void numbering()
    {
        QFETCH(QList<int>, stored);
        QFETCH(bool, numberOnInsert);
        QFETCH(int, expected);
        Folder w;
        FileManager &cst = w.ctx.file<Customer>();
        QVERIFY(cst.open());
        for (int no : stored)
            QVERIFY(storeUnprimed(cst, "No", QString::number(no)));
        if (numberOnInsert) {
            cst.codec().clear(cst.record());
            QVERIFY(cst.insert());
        } else {
            QVERIFY(cst.prime());
            QVERIFY(cst.isReserved());
        }
        QCOMPARE(int(w.ctx.buffer<Customer>().No), expected);
        QCOMPARE(storedCount(cst), qint64(stored.size() + 1));
        QVERIFY(w.sink.messages().isEmpty());
    }

    // Guards against a numbered component after the first counting over the whole file
    // instead of within the records whose earlier components are equal.
    void numberingCountsWithinGroup()
    {
        Folder w;
        FileManager &hist = w.ctx.file<ItemHist>();
        QVERIFY(hist.open());
        const QList<QPair<int, int>> expected{{100, 1}, {100, 2}, {200, 1}, {100, 3},
                                              {200, 2}, {300, 1}, {100, 4}};
        for (const auto &[invoice, row] : expected) {
            w.ctx.buffer<ItemHist>().INVNO = invoice;
            QVERIFY(hist.prime(true));
            QCOMPARE(int(w.ctx.buffer<ItemHist>().INVNO), invoice);
            QCOMPARE(int(w.ctx.buffer<ItemHist>().ROW), row);
            QVERIFY(hist.insert());
        }
        QVERIFY(w.sink.messages().isEmpty());
    }

    void textNumbering_data()
    {
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("expected");
        QStringList oneToTen;
        for (int i = 1; i <= 10; ++i)
            oneToTen << QString::number(i);
        QTest::newRow("empty file") << QStringList{} << QStringLiteral("1");
        // In text order "9" comes after "10": taking the last in text order would give "10"
        // again and again.
        QTest::newRow("after 1 to 10") << oneToTen << QStringLiteral("11");
        QTest::newRow("after 2, 10 and 9")
            << QStringList{QStringLiteral("2"), QStringLiteral("10"), QStringLiteral("9")}
            << QStringLiteral("11");
        QTest::newRow("a name counts as 0")
            << QStringList{QStringLiteral("ACME")} << QStringLiteral("1");
        QTest::newRow("names beside numbers")
            << QStringList{QStringLiteral("ACME"), QStringLiteral("3"), QStringLiteral("B12"),
                           QStringLiteral("12abc")}
            << QStringLiteral("4");
    }

    // Guards against a text identifier numbered in text order (stuck at "10") or a name that
    // is not a number counting as something other than 0.
    void textNumbering()
    {
        QFETCH(QStringList, stored);
        QFETCH(QString, expected);
        Folder w;
        FileManager &ven = w.ctx.file<Vendor>();
        QVERIFY(ven.open());
        for (const QString &id : stored)
            QVERIFY(storeUnprimed(ven, "VENDORID", id));
        QVERIFY(ven.prime());
        QCOMPARE(w.ctx.buffer<Vendor>().VENDORID.toString(), expected);
        QVERIFY(ven.insert());
        // The number is stored as typed, so it is found by the text a user enters.
        w.ctx.buffer<Vendor>().VENDORID = expected;
        QVERIFY(ven.fetch(ven.decl().primaryKey()));
        QVERIFY(w.sink.messages().isEmpty());
    }

    void numberOnceGivenNeverComesBack_data()
    {
        QTest::addColumn<int>("file");
        QTest::addColumn<int>("group"); // the invoice a line is numbered within; 0: none
        QTest::newRow("invoice") << int(FileId::Invoice) << 0;
        QTest::newRow("work order") << int(FileId::WorkOrderHeader) << 0;
        QTest::newRow("purchase order") << int(FileId::PurHead) << 0;
        QTest::newRow("line of an invoice") << int(FileId::ItemHist) << 100;
    }

    // Guards against the number of the last record deleted being given to the next new one
    // (the customer holds a paper with that number), and against a number kept within one
    // group holding back the numbering of another.
    void numberOnceGivenNeverComesBack()
    {
        QFETCH(int, file);
        QFETCH(int, group);
        Folder w;
        const FileId id = FileId(file);
        FileManager &f = w.ctx.file(id);
        QVERIFY(w.ctx.relations(id).open());
        const auto add = [&](int inGroup) {
            if (id == FileId::ItemHist) {
                w.ctx.buffer<ItemHist>().INVNO = inGroup;
                QVERIFY(f.prime(true));
            } else {
                QVERIFY(f.prime());
            }
            QVERIFY(f.insert());
        };
        for (int i = 0; i < 3; ++i)
            add(group);
        QCOMPARE(numberOf(f), 3);
        QVERIFY(w.ctx.relations(id).remove());
        add(group);
        QCOMPARE(numberOf(f), 4);
        QVERIFY(w.ctx.relations(id).remove());
        add(group);
        QCOMPARE(numberOf(f), 5);
        if (group) {
            add(group + 100);
            QCOMPARE(numberOf(f), 1);
        }
        w.ctx.relations(id).close();
    }

    // Guards against two contexts that reserve at once getting one number, and against a
    // reservation that never became a record (a station that stopped, a form closed unsaved)
    // handing its number to the next one.
    void reservationsTakeDistinctNumbers()
    {
        Folder w;
        Context other(w.db, w.sink);
        FileManager &mine = w.ctx.file<Invoice>();
        FileManager &theirs = other.file<Invoice>();
        QVERIFY(mine.open());
        QVERIFY(theirs.open());
        QVERIFY(mine.prime());
        QVERIFY(theirs.prime());
        QCOMPARE(int(w.ctx.buffer<Invoice>().No), 1);
        QCOMPARE(int(other.buffer<Invoice>().No), 2);
        QVERIFY(theirs.cancelInsert());
        QVERIFY(mine.insert());
        QVERIFY(mine.prime());
        QCOMPARE(int(w.ctx.buffer<Invoice>().No), 3);
        QVERIFY(mine.insert());
        QCOMPARE(storedCount(mine), 2);
        QVERIFY(w.sink.messages().isEmpty());
    }

    void numberingFailure_data()
    {
        QTest::addColumn<QList<bool>>("answers");
        QTest::newRow("no") << QList<bool>{false};
        QTest::newRow("yes, then no") << QList<bool>{true, false};
        QTest::newRow("yes twice, then no") << QList<bool>{true, true, false};
    }

    // Guards against numbering that gives up silently, retries forever, or leaves a half
    // reserved buffer when every attempt fails (here: a unique key that always collides).
    void numberingFailure()
    {
        QFETCH(QList<bool>, answers);
        Folder w;
        FileManager &veh = w.ctx.file<Vehicle>();
        QVERIFY(veh.open());
        QVERIFY(veh.prime());
        QVERIFY(veh.insert());
        QCOMPARE(w.ctx.buffer<Vehicle>().VEHID.toString(), QStringLiteral("1"));

        // A second vehicle with the same (blank) priority can never be written.
        w.sink.queueAnswers(answers);
        const Result r = veh.prime();
        QCOMPARE(r.message(), 35);
        QCOMPARE(w.sink.numbers(), QList<int>(answers.size(), 35));
        const Message &m = w.sink.messages().first();
        QCOMPARE(m.buttons, MessageButtons::YesNo);
        QVERIFY2(m.text.contains(QStringLiteral("Vehicle")) &&
                     m.text.contains(QStringLiteral("VEH:KeyVehId")),
                 qPrintable(m.text));
        QVERIFY(!veh.isReserved());
        QCOMPARE(veh.position(), 0);
        QVERIFY(w.ctx.buffer<Vehicle>().VEHID.isBlank());
        QCOMPARE(storedCount(veh), 1);
    }

    void missingFile_data()
    {
        QTest::addColumn<int>("file");
        QTest::addColumn<int>("message");
        QTest::newRow("Translations (not created when missing)") << int(FileId::Translations) << 26;
        QTest::newRow("Configurations (created when missing)") << int(FileId::Configurations) << 0;
    }

    // Guards against a file that must ship with the program being created empty when it is
    // missing (hiding the missing file), and against a missing ordinary file not being created.
    void missingFile()
    {
        QFETCH(int, file);
        QFETCH(int, message);
        Folder w;
        FileManager &f = w.ctx.file(FileId(file));
        const Result r = f.open();
        QCOMPARE(r.message(), message);
        QCOMPARE(f.isOpen(), message == 0);
        QCOMPARE(w.db.storage().exists(f.storageFileName()), message == 0);
        if (message) {
            QCOMPARE(w.sink.numbers(), QList<int>{message});
            QVERIFY(w.sink.messages().first().text.contains(f.decl().label));
            QVERIFY2(QDir(w.dir.path()).isEmpty(),
                     qPrintable(QDir(w.dir.path()).entryList().join(u' ')));
        } else {
            QVERIFY(w.sink.messages().isEmpty());
        }
    }

    // Guards against open counts shared between contexts: closing a file in one context must
    // not close the store under another context that still has it open.
    void openCountsArePerContext()
    {
        QTemporaryDir dir(scratchFolder());
        Database db(testStorage(dir.path()));
        CapturingMessageSink sink;
        Context first(db, sink), second(db, sink);
        FileManager &f1 = first.file<Customer>();
        FileManager &f2 = second.file<Customer>();
        QVERIFY(f1.open());
        QVERIFY(f2.open());
        QCOMPARE(f1.openCount(), 1);
        QCOMPARE(f2.openCount(), 1);
        QVERIFY(f1.open());
        QCOMPARE(f1.openCount(), 2);
        QCOMPARE(f2.openCount(), 1);

        f2.close();
        QCOMPARE(f2.openCount(), 0);
        QCOMPARE(f1.openCount(), 2);
        f2.close(); // closing a closed file does nothing
        QCOMPARE(f2.openCount(), 0);
        QVERIFY(f1.prime());
        first.buffer<Customer>().LName = QStringLiteral("Still open");
        QVERIFY(f1.insert());
        first.buffer<Customer>().No = 1;
        QVERIFY(f1.fetch(0));
        QCOMPARE(first.buffer<Customer>().LName.toString(), QStringLiteral("Still open"));

        // And the other way round: the second context's file works after the first closes.
        QVERIFY(f2.open());
        f1.close();
        f1.close();
        QCOMPARE(f1.openCount(), 0);
        second.buffer<Customer>().No = 1;
        QVERIFY(f2.fetch(0));
        QCOMPARE(second.buffer<Customer>().LName.toString(), QStringLiteral("Still open"));
        QVERIFY(sink.messages().isEmpty());
    }

    void duplicateKey_data()
    {
        QTest::addColumn<int>("file");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<QString>("description");
        QTest::newRow("product number")
            << int(FileId::Product) << QStringLiteral("NO") << QStringLiteral("BRK-100")
            << QStringLiteral("BRK-100") << QStringLiteral("Product Number Key");
        QTest::newRow("product number in other letter case")
            << int(FileId::Product) << QStringLiteral("NO") << QStringLiteral("brk-100")
            << QStringLiteral("BRK-100") << QStringLiteral("Product Number Key");
        QTest::newRow("vehicle priority, over a reserved record")
            << int(FileId::Vehicle) << QStringLiteral("PRIORITY") << QStringLiteral("5")
            << QStringLiteral("5") << QStringLiteral("VEH:PriorityKey");
        QTest::newRow("account number, over a reserved record")
            << int(FileId::Customer) << QStringLiteral("No") << QStringLiteral("4")
            << QStringLiteral("4") << QStringLiteral("Customer Number Key");
        QTest::newRow("vendor id, over a reserved record")
            << int(FileId::Vendor) << QStringLiteral("VENDORID") << QStringLiteral("12")
            << QStringLiteral("12") << QStringLiteral("VEN:KeyVendorId");
    }

    // Guards against a duplicate being stored, reported with the wrong message, or reported
    // with a key other than the one that holds the value already.
    void duplicateKey()
    {
        QFETCH(int, file);
        QFETCH(QString, field);
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(QString, description);
        Folder w;
        FileManager &f = w.ctx.file(FileId(file));
        const QByteArray fieldName = field.toLatin1();
        QVERIFY(f.open());
        QVERIFY(f.prime());
        QVERIFY(setField(f, fieldName.constData(), first));
        QVERIFY(f.insert());
        QVERIFY(f.prime());
        QVERIFY(setField(f, fieldName.constData(), second));
        const Result r = f.insert();
        QCOMPARE(r.message(), 15);
        QCOMPARE(w.sink.numbers(), QList<int>{15});
        QVERIFY2(w.sink.messages().first().text.endsWith(description),
                 qPrintable(w.sink.messages().first().text));
        // The buffer keeps its values and its reservation, so the user can correct and retry.
        QCOMPARE(fieldText(f, fieldName.constData()), second);
        QVERIFY(f.cancelInsert());
        QCOMPARE(storedCount(f), 1);

        // Changing another record to the value in use is refused the same way, naming the key,
        // and never with the store's own words.
        w.sink.clear();
        QVERIFY(f.prime());
        QVERIFY(setField(f, fieldName.constData(), QStringLiteral("77")));
        QVERIFY(f.insert());
        QVERIFY(setField(f, fieldName.constData(), second));
        QCOMPARE(w.ctx.relations(FileId(file)).update().message(), 15);
        QCOMPARE(w.sink.numbers(), QList<int>{15});
        QVERIFY2(w.sink.messages().first().text.endsWith(description),
                 qPrintable(w.sink.messages().first().text));
        QVERIFY(f.reget());
        QCOMPARE(fieldText(f, fieldName.constData()), QStringLiteral("77"));
    }

    // Guards against a file that lost its contents (0 bytes) being taken for a new, empty one,
    // so that numbering starts again at 1 while other files still hold the old numbers.
    void emptyFileIsDamaged()
    {
        if (testsOnServer())
            QSKIP("a table on a database server has no state of a file that lost its contents");
        Folder w;
        const QString path = w.db.storage().pathOf(QStringLiteral("Invoice.tps"));
        {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        FileManager &inv = w.ctx.file<Invoice>();
        QCOMPARE(inv.open().message(), 26);
        QCOMPARE(w.sink.numbers(), QList<int>{26});
        QVERIFY(!inv.isOpen());
        QCOMPARE(QFileInfo(path).size(), 0);
        QVERIFY(w.db.holdsRecords());
    }

    // Guards against a store whose creation fails (a full disk, here a layout the store cannot
    // take) leaving an empty or half-made file behind that later opens as a new file.
    void failedCreationLeavesNoFile()
    {
        QTemporaryDir dir(scratchFolder());
        const auto storage = testStorage(dir.path());
        TableLayout layout;
        layout.columns = {{"A", ColumnType::Integer}, {"A", ColumnType::Text}};
        StoreTable *table = nullptr;
        const StoreStatus s = storage->open(QStringLiteral("BROKEN.tps"), layout, true, &table);
        QCOMPARE(s.code, StoreCode::Missing);
        QVERIFY(!s.text.isEmpty());
        QVERIFY(!storage->exists(QStringLiteral("BROKEN.tps")));
        QVERIFY2(QDir(dir.path()).isEmpty(),
                 qPrintable(QDir(dir.path())
                                .entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot)
                                .join(u' ')));
    }

    // Guards against data files (the employee file holds social security numbers) being
    // created readable by every user of the machine, whatever the process's creation mask.
    void createdForOwnerAndGroupOnly()
    {
        if (testsOnServer())
            QSKIP("a table on a database server is guarded by the server's logins, not file modes");
        Folder w;
        const mode_t saved = umask(0);
        const Result opened = w.ctx.file<Employee>().open();
        umask(saved);
        QVERIFY(opened);
        const QFileInfo info(w.db.storage().pathOf(w.ctx.file<Employee>().storageFileName()));
        QCOMPARE(info.permissions() & (QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner |
                                       QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup |
                                       QFile::ReadOther | QFile::WriteOther | QFile::ExeOther),
                 QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::WriteGroup);
        // Besides the file, only the hidden side files through which stations see its use.
        QCOMPARE(QDir(w.dir.path()).entryList(QDir::Files).size(), 1);
    }

    // Guards against records with equal keys coming back in any order other than the one
    // they were stored in, in either direction and across the reads that fetch them in
    // batches, also when the key ignores letter case.
    void equalKeysKeepStorageOrder()
    {
        Folder w;
        FileManager &cst = w.ctx.file<Customer>();
        QVERIFY(cst.open());
        const QStringList smiths{QStringLiteral("Smith"), QStringLiteral("SMITH"),
                                 QStringLiteral("smith")};
        QStringList stored; // first names of the equal-key records, in storage order
        for (int i = 0; i < 45; ++i) {
            QVERIFY(cst.prime());
            Customer &c = w.ctx.buffer<Customer>();
            if (i % 4 == 3) {
                c.LName = i % 8 == 3 ? QStringLiteral("Adams") : QStringLiteral("Young");
            } else {
                c.LName = smiths[i % 3];
                c.FName = QStringLiteral("F%1").arg((i * 17) % 45, 2, 10, QLatin1Char('0'));
                stored << c.FName.toString();
            }
            QVERIFY(cst.insert());
        }
        const int byName = keyIndex(cst.decl(), "Cst:LastNameKey");
        const auto read = [&](bool forward) {
            QStringList names;
            cst.setStart(byName);
            while (forward ? cst.next() : cst.previous())
                if (w.ctx.buffer<Customer>().LName.toString().compare(QStringLiteral("smith"),
                                                                      Qt::CaseInsensitive) == 0)
                    names << w.ctx.buffer<Customer>().FName.toString();
            return names;
        };
        QCOMPARE(read(true), stored);
        QStringList reversed(stored.crbegin(), stored.crend());
        QCOMPARE(read(false), reversed);

        // Positioned on the key value, reading starts at the first of them stored.
        w.ctx.buffer<Customer>().LName = QStringLiteral("sMiTh");
        cst.setPosition(byName);
        QVERIFY(cst.next());
        QCOMPARE(w.ctx.buffer<Customer>().FName.toString(), stored.first());
        QVERIFY(w.sink.messages().isEmpty());
    }

    void turningRound_data()
    {
        QTest::addColumn<QString>("moves");
        QTest::newRow("forward three, back one") << QStringLiteral("+3 -1");
        QTest::newRow("back across a batch boundary") << QStringLiteral("+20 -6");
        QTest::newRow("forward again after turning back") << QStringLiteral("+20 -6 +10");
        QTest::newRow("to and fro one at a time") << QStringLiteral("+2 -1 +1 -1 +1 -1 +3");
        QTest::newRow("from the end backward, then forward") << QStringLiteral("-3 +2 -1");
        QTest::newRow("long runs both ways") << QStringLiteral("+35 -30 +25");
    }

    // Guards against a change of direction that skips or repeats a record, or restarts from an
    // end, especially when the record delivered last came from an earlier batch.
    void turningRound()
    {
        QFETCH(QString, moves);
        constexpr int Records = 40;
        Folder w;
        FileManager &cst = w.ctx.file<Customer>();
        QVERIFY(cst.open());
        for (int i = 0; i < Records; ++i) {
            QVERIFY(cst.prime());
            QVERIFY(cst.insert());
        }
        cst.setStart(cst.decl().primaryKey());
        // Each move reads the record next to the one delivered last; before the first read,
        // forward starts at the first record and backward at the last.
        int current = 0;
        QList<int> expected, got;
        for (const QString &move : moves.split(u' ')) {
            const bool forward = move.startsWith(u'+');
            for (int i = move.mid(1).toInt(); i > 0; --i) {
                current = current == 0 ? (forward ? 1 : Records) : current + (forward ? 1 : -1);
                expected << current;
                QVERIFY(forward ? cst.next() : cst.previous());
                got << w.ctx.buffer<Customer>().No;
            }
        }
        QCOMPARE(got, expected);
    }

    void partialKeyPosition_data()
    {
        QTest::addColumn<int>("parts");
        QTest::addColumn<QString>("firstName");
        QTest::addColumn<bool>("forward");
        QTest::addColumn<QString>("expected");
        QTest::newRow("last name only, forward")
            << 1 << QStringLiteral("Zed") << true << QStringLiteral("Jones Amy");
        QTest::newRow("last name only, backward")
            << 1 << QStringLiteral("Aaron") << false << QStringLiteral("Jones Carl");
        QTest::newRow("both names, forward")
            << 2 << QStringLiteral("Bob") << true << QStringLiteral("Jones Bob");
        QTest::newRow("both names past the last, forward")
            << 2 << QStringLiteral("Zed") << true << QStringLiteral("Moss Al");
        QTest::newRow("both names, backward")
            << 2 << QStringLiteral("Bz") << false << QStringLiteral("Jones Bob");
        QTest::newRow("both names before the first, backward")
            << 2 << QStringLiteral("Aaron") << false << QStringLiteral("Adams Zoe");
    }

    // Guards against a position by the leading components of a key using the other components
    // left in the buffer, which would start reading in the middle of the equal first parts.
    void partialKeyPosition()
    {
        QFETCH(int, parts);
        QFETCH(QString, firstName);
        QFETCH(bool, forward);
        QFETCH(QString, expected);
        Folder w;
        FileManager &cst = w.ctx.file<Customer>();
        QVERIFY(cst.open());
        const QList<QPair<QString, QString>> people{
            {QStringLiteral("Jones"), QStringLiteral("Carl")},
            {QStringLiteral("Adams"), QStringLiteral("Zoe")},
            {QStringLiteral("Jones"), QStringLiteral("Amy")},
            {QStringLiteral("Moss"), QStringLiteral("Al")},
            {QStringLiteral("Jones"), QStringLiteral("Bob")},
        };
        for (const auto &[last, first] : people) {
            QVERIFY(cst.prime());
            w.ctx.buffer<Customer>().LName = last;
            w.ctx.buffer<Customer>().FName = first;
            QVERIFY(cst.insert());
        }
        w.ctx.buffer<Customer>().LName = QStringLiteral("jones");
        w.ctx.buffer<Customer>().FName = firstName;
        cst.setPosition(keyIndex(cst.decl(), "CST:NAMEKEY"), parts);
        QVERIFY(forward ? cst.next() : cst.previous());
        QCOMPARE(w.ctx.buffer<Customer>().LName.toString() + u' ' +
                     w.ctx.buffer<Customer>().FName.toString(),
                 expected);
    }

    void insertDefaults_data()
    {
        QTest::addColumn<int>("file");
        QTest::addColumn<QString>("field");
        QTest::addColumn<QString>("expected");
        const QString today = QString::number(Date::today());
        QTest::newRow("invoice date") << int(FileId::Invoice) << QStringLiteral("Date") << today;
        QTest::newRow("invoice line account")
            << int(FileId::InvItem) << QStringLiteral("CSTNO") << QStringLiteral("42");
        QTest::newRow("invoice line date")
            << int(FileId::InvItem) << QStringLiteral("DATE") << QStringLiteral("2460123");
        QTest::newRow("export city")
            << int(FileId::CustExport) << QStringLiteral("CITY") << QStringLiteral("Lakeland");
        QTest::newRow("export state")
            << int(FileId::CustExport) << QStringLiteral("STATE") << QStringLiteral("FL");
        QTest::newRow("export name cleared")
            << int(FileId::CustExport) << QStringLiteral("FULLNAME") << QString();
        QTest::newRow("product tax 1")
            << int(FileId::Product) << QStringLiteral("TAX1") << QStringLiteral("1");
        QTest::newRow("product tax 2")
            << int(FileId::Product) << QStringLiteral("TAX2") << QStringLiteral("1");
        QTest::newRow("product name cleared")
            << int(FileId::Product) << QStringLiteral("NAME") << QString();
        QTest::newRow("account has no defaults")
            << int(FileId::Customer) << QStringLiteral("City") << QString();
    }

    // Guards against insert defaults not applied on prime, applied to the wrong file, or
    // taken from somewhere other than the context's invoice buffer; and against prime leaving
    // the values of the record that was in the buffer before.
    void insertDefaults()
    {
        QFETCH(int, file);
        QFETCH(QString, field);
        QFETCH(QString, expected);
        Folder w;
        Invoice &inv = w.ctx.buffer<Invoice>();
        inv.CstNo = 42;
        inv.Date = 2460123;
        FileManager &f = w.ctx.file(FileId(file));
        QVERIFY(f.open());
        const QByteArray name = field.toLatin1();
        // Leftovers of an earlier record in the buffer.
        for (int i = 0; i < f.decl().fields.size(); ++i)
            if (f.decl().fields[i].kind == FieldKind::Text)
                f.codec().assign(f.record(), i, StoreValue::ofText("left over"));
        QVERIFY(f.prime());
        QCOMPARE(fieldText(f, name.constData()), expected);
        QVERIFY(w.sink.messages().isEmpty());
    }

    // Guards against an alias numbering on its own (two records with one number) instead of
    // through its file, and against what is primed or inserted through it not reaching the
    // file's storage.
    void aliasPrimesThroughItsFile()
    {
        Folder w;
        FileManager &cst = w.ctx.file<Customer>();
        FileManager &alias = w.ctx.file<CustAlias>();
        QVERIFY(cst.open());
        QVERIFY(alias.open());
        for (int i = 0; i < 2; ++i) {
            QVERIFY(cst.prime());
            QVERIFY(cst.insert());
        }
        QVERIFY(alias.prime());
        QVERIFY(alias.isReserved());
        QCOMPARE(int(w.ctx.buffer<CustAlias>().No), 3);
        w.ctx.buffer<CustAlias>().LName = QStringLiteral("Through the alias");
        QVERIFY(alias.insert());
        QVERIFY(!alias.isReserved());
        QVERIFY(cst.prime());
        QCOMPARE(int(w.ctx.buffer<Customer>().No), 4);
        QVERIFY(cst.insert());

        w.ctx.buffer<Customer>().No = 3;
        QVERIFY(cst.fetch(0));
        QCOMPARE(w.ctx.buffer<Customer>().LName.toString(), QStringLiteral("Through the alias"));

        // A cancelled insert through the alias takes its reserved record out of the file.
        QVERIFY(alias.prime());
        QCOMPARE(int(w.ctx.buffer<CustAlias>().No), 5);
        QCOMPARE(storedCount(cst), 5);
        QVERIFY(alias.cancelInsert());
        QVERIFY(!alias.isReserved());
        QCOMPARE(storedCount(cst), 4);
        QVERIFY(w.sink.messages().isEmpty());
    }

    // Guards against a second view of a file that only works while the file itself is open
    // in the same context: an alias has its own open count.
    void aliasWorksWithoutItsFileOpen()
    {
        Folder w;
        FileManager &alias = w.ctx.file<CustAlias>();
        QVERIFY(alias.open());
        QVERIFY(!w.ctx.file<Customer>().isOpen());
        const Result primed = alias.prime();
        QVERIFY2(primed, qPrintable(primed.text()));
        QCOMPARE(int(w.ctx.buffer<CustAlias>().No), 1);
        QVERIFY(alias.insert());
        QCOMPARE(storedCount(alias), 1);
        QVERIFY(w.sink.messages().isEmpty());
    }

    void cancelInsert_data()
    {
        QTest::addColumn<bool>("inserted");
        QTest::addColumn<qint64>("remaining");
        QTest::newRow("reserved record") << false << qint64(1);
        QTest::newRow("stored record") << true << qint64(2);
    }

    // Guards against a cancelled insert leaving its reserved record behind (a blank record
    // under a used-up number), or deleting a record that was already stored.
    void cancelInsert()
    {
        QFETCH(bool, inserted);
        QFETCH(qint64, remaining);
        Folder w;
        FileManager &cst = w.ctx.file<Customer>();
        QVERIFY(cst.open());
        QVERIFY(cst.prime());
        QVERIFY(cst.insert());
        QVERIFY(cst.prime());
        QCOMPARE(storedCount(cst), 2);
        if (inserted)
            QVERIFY(cst.insert());
        QVERIFY(cst.cancelInsert());
        QVERIFY(!cst.isReserved());
        QCOMPARE(storedCount(cst), remaining);
        QVERIFY(cst.cancelInsert()); // a second cancel has nothing to do
        QCOMPARE(storedCount(cst), remaining);
        QVERIFY(w.sink.messages().isEmpty());
    }

    // Guards against a file without write access failing to open, or being written anyway:
    // it opens read-only after message 2, reads work and every write is refused.
    void readOnlyFile()
    {
        if (testsOnServer())
            QSKIP("file permissions: the server's counterpart (a login that may only read) is "
                  "tested with the store driver");
        QTemporaryDir dir(scratchFolder());
        const QString path = dir.filePath(QStringLiteral("Customer.tps"));
        {
            Database db(dir.path());
            CapturingMessageSink sink;
            Context ctx(db, sink);
            QVERIFY(ctx.file<Customer>().open());
            QVERIFY(ctx.file<Customer>().prime());
            ctx.buffer<Customer>().LName = QStringLiteral("Kept");
            QVERIFY(ctx.file<Customer>().insert());
        }
        QVERIFY(
            QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther));
        {
            sqlite3 *probe = nullptr;
            sqlite3_open_v2(QFile::encodeName(path).constData(), &probe, SQLITE_OPEN_READWRITE,
                            nullptr);
            const bool writable = probe && sqlite3_db_readonly(probe, "main") == 0;
            sqlite3_close(probe);
            if (writable)
                QSKIP("the store still opens the file for writing (running as a user who ignores "
                      "file permissions, such as root)");
        }

        Database db(dir.path());
        CapturingMessageSink sink;
        Context ctx(db, sink);
        FileManager &cst = ctx.file<Customer>();
        QVERIFY(cst.open());
        QCOMPARE(sink.numbers(), QList<int>{2});
        QVERIFY(cst.readOnly());
        ctx.buffer<Customer>().No = 1;
        QVERIFY(cst.fetch(0));
        QCOMPARE(ctx.buffer<Customer>().LName.toString(), QStringLiteral("Kept"));

        sink.clear();
        ctx.buffer<Customer>().LName = QStringLiteral("Changed");
        QCOMPARE(ctx.relations<Customer>().update().message(), 28);
        QCOMPARE(cst.prime().message(), 35);
        cst.codec().clear(cst.record());
        ctx.buffer<Customer>().No = 9;
        QCOMPARE(cst.insert().message(), 4);
        QCOMPARE(storedCount(cst), 1);
        ctx.buffer<Customer>().No = 1;
        QVERIFY(cst.fetch(0));
        QCOMPARE(ctx.buffer<Customer>().LName.toString(), QStringLiteral("Kept"));
    }

    // Guards against the text store losing or reordering lines, or writing a half line: it
    // reads one record per line in both directions and appends one line per insert.
    void textStore()
    {
        Folder f;
        FileManager &text = f.ctx.file(FileId::RRIMPORTASCII);
        QCOMPARE(text.open().message(), 26); // no file chosen yet
        QFile file(f.dir.filePath(QStringLiteral("import.txt")));
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write("first line\r\nsecond, with a comma\n");
        file.close();
        text.setStorageName(QStringLiteral("import.txt"));
        QVERIFY(text.open());
        const auto line = [&] { return text.codec().value(text.record(), 0).text; };
        QVERIFY(text.next());
        QCOMPARE(line(), QByteArray("first line"));
        QVERIFY(text.next());
        QCOMPARE(line(), QByteArray("second, with a comma"));
        QCOMPARE(text.next().code(), Result::Code::EndOfFile);

        text.codec().clear(text.record());
        text.codec().assign(text.record(), 0, StoreValue::ofText("third"));
        QVERIFY(text.insert());
        text.close();
        QVERIFY(file.open(QIODevice::ReadOnly));
        QCOMPARE(file.readAll(), QByteArray("first line\r\nsecond, with a comma\nthird\n"));
    }
};

QTEST_GUILESS_MAIN(TstStorageRules)
#include "tst_storagerules.moc"
