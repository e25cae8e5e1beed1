// A form's record over real data files: typed values, saving for insert and change, the
// reserved record of a cancelled insert, and copies of the record.

#include "context.h"
#include "database.h"
#include "filemanager.h"
#include "masterfiles.h"
#include "recordform.h"
#include "relationmanager.h"
#include "workorderfiles.h"

#include <QTemporaryDir>
#include <QTest>

using namespace Qt::StringLiterals;

// Registers FormValue as a Qt meta-type so that it can be a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(FormValue)

namespace {

// Returns how many rows f's table reports through count(), starting from 0.
qint64 rows(FileManager &f)
{
    qint64 n = 0;
    f.table()->count(&n);
    return n;
}

// Tags the alternative held so a comparison checks both the type and the value: "i:" for qint64,
// "d:" for Decimal, "r:" for double and "t:" for QString. Any other alternative gives "none".
QString text(const FormValue &v)
{
    if (const auto *i = std::get_if<qint64>(&v))
        return u"i:"_s + QString::number(*i);
    if (const auto *d = std::get_if<Decimal>(&v))
        return u"d:"_s + d->toString();
    if (const auto *r = std::get_if<double>(&v))
        return u"r:"_s + QString::number(*r);
    if (const auto *t = std::get_if<QString>(&v))
        return u"t:"_s + *t;
    return u"none"_s;
}

} // namespace

// Each test opens a fresh Database in its own QTemporaryDir, so no test sees rows left by another.
class TestRecordBinding : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Guards against values stored in the wrong type, cut instead of refused, rounded the
    // wrong way, or a refused value changing the field.
    void typedValues_data()
    {
        QTest::addColumn<QString>("field");
        QTest::addColumn<FormValue>("value");
        QTest::addColumn<bool>("stored");
        QTest::addColumn<QString>("after");
        // Decimal(725, 4) is 0.0725, which reads back at five places. The "COM:" prefix finds the
        // same field as the bare name used in the other rows.
        QTest::newRow("rate") << u"COM:TAXRATE1"_s << FormValue(Decimal(725, 4)) << true
                              << u"d:0.07250"_s;
        // 0.1234565 kept at five places rounds its sixth-place 5 upward, giving 0.12346.
        QTest::newRow("rate rounded") << u"TAXRATE1"_s << FormValue(Decimal(1234565, 7)) << true
                                      << u"d:0.12346"_s;
        // A refused value leaves the 0.05 set before the binding was made, shown as d:0.05000.
        QTest::newRow("rate too large") << u"TAXRATE1"_s << FormValue(Decimal::fromInt(1000000))
                                        << false << u"d:0.05000"_s;
        // A Decimal 12.50 stored in a real field reads back as the double 12.5.
        QTest::newRow("real from decimal") << u"SFEES"_s << FormValue(Decimal(1250, 2)) << true
                                           << u"r:12.5"_s;
        QTest::newRow("text") << u"CITY"_s << FormValue(u"Springfield"_s) << true
                              << u"t:Springfield"_s;
        // STATE refuses three characters and keeps the "NY" set below.
        QTest::newRow("text too long") << u"STATE"_s << FormValue(u"ABC"_s) << false << u"t:NY"_s;
        QTest::newRow("short") << u"RECID"_s << FormValue(qint64(7)) << true << u"i:7"_s;
        // 70000 does not fit a 16-bit short, so RECID keeps the 1 set below.
        QTest::newRow("short out of range") << u"RECID"_s << FormValue(qint64(70000)) << false
                                            << u"i:1"_s;
        // 1.5 is refused rather than cut to 1.
        QTest::newRow("short from fraction") << u"RECID"_s << FormValue(Decimal(15, 1)) << false
                                             << u"i:1"_s;
        // A number stored in a text field is kept as its digits.
        QTest::newRow("text from number") << u"ZIP"_s << FormValue(qint64(12345)) << true
                                          << u"t:12345"_s;
    }
    void typedValues()
    {
        QFETCH(QString, field);
        QFETCH(FormValue, value);
        QFETCH(bool, stored);
        QFETCH(QString, after);
        QTemporaryDir dir;
        Database db(dir.path());
        CapturingMessageSink sink;
        Context ctx(db, sink);
        Company &com = ctx.buffer<Company>();
        // Clears the whole Company buffer through its codec, so the fields not set here hold the
        // codec's cleared values.
        ctx.file<Company>().codec().clear(reinterpret_cast<unsigned char *>(&com));
        com.RECID = 1;
        com.STATE = u"NY"_s;
        QVERIFY(com.TAXRATE1.set(Decimal(5, 2)));
        RecordBinding binding(ctx, FileId::Company);
        const int h = binding.fieldIndex(field);
        QVERIFY(h >= 0);
        // An empty result from setValue means the value was stored; anything else means it was
        // refused.
        QCOMPARE(binding.setValue(h, value).isEmpty(), stored);
        QCOMPARE(text(binding.value(h)), after);
    }

    // Guards against an insert adding a second record beside the reserved one, a change not
    // reaching the stored record, or a cancelled insert leaving the reserved record (and the
    // lines stored under it) behind.
    void saveAndCancel()
    {
        QTemporaryDir dir;
        Database db(dir.path());
        CapturingMessageSink sink;
        Context ctx(db, sink);
        QVERIFY(ctx.relations<Employee>().open());
        FileManager &emp = ctx.file<Employee>();
        RecordBinding binding(ctx, FileId::Employee);
        const int lname = binding.fieldIndex(u"EMP:LNAME");

        // prime() already stores a reserved row. The count staying at 1 after the Insert save
        // shows that the save writes over that row rather than adding one.
        QVERIFY(emp.prime());
        QCOMPARE(rows(emp), 1);
        QVERIFY(binding.setValue(lname, u"Walker"_s).isEmpty());
        QVERIFY(binding.save(Request::Insert).saved);
        QCOMPARE(rows(emp), 1);
        const qint32 id = ctx.buffer<Employee>().EmpId;

        QVERIFY(binding.setValue(lname, u"Wallace"_s).isEmpty());
        QVERIFY(binding.save(Request::Change).saved);
        // A second Context on the same Database has its own buffers. Fetching through it reads
        // what is stored, not what ctx's buffer holds.
        Context other(db, sink);
        QVERIFY(other.file<Employee>().open());
        other.buffer<Employee>().EmpId = id;
        // With EmpId set in its buffer, fetch(0) reads that record back.
        QVERIFY(other.file<Employee>().fetch(0));
        QCOMPARE(other.buffer<Employee>().LNAME.toString(), u"Wallace"_s);

        // A second reserved row raises the count to 2. Cancelling the insert removes it again and
        // sends no message to the sink.
        QVERIFY(emp.prime());
        QCOMPARE(rows(emp), 2);
        binding.cancel(Request::Insert);
        QCOMPARE(rows(emp), 1);
        QVERIFY(sink.messages().isEmpty());

        // A work order cancelled after lines were added under it takes them along.
        QVERIFY(ctx.relations<WorkOrderHeader>().open());
        QVERIFY(ctx.file<WorkOrderHeader>().prime());
        for (int i = 0; i < 2; ++i) {
            QVERIFY(ctx.file<WorkOrderItem>().prime());
            // Each line takes the reserved header's WorkOrderNo, so both lines belong to that
            // header.
            ctx.buffer<WorkOrderItem>().WORKORDERNO = ctx.buffer<WorkOrderHeader>().WorkOrderNo;
            QVERIFY(ctx.file<WorkOrderItem>().insert());
        }
        // A binding made after the rows exist cancels the reserved header. Both counts falling to
        // 0 shows that its lines go with it.
        RecordBinding header(ctx, FileId::WorkOrderHeader);
        header.cancel(Request::Insert);
        QCOMPARE(rows(ctx.file<WorkOrderHeader>()), 0);
        QCOMPARE(rows(ctx.file<WorkOrderItem>()), 0);
    }

    // Guards against a change made meanwhile by another station being overwritten, or the
    // failure being reported as saved or as closing the form.
    void changedByAnotherStation()
    {
        QTemporaryDir dir;
        Database db(dir.path());
        CapturingMessageSink sink;
        Context ctx(db, sink);
        // Two contexts on one Database play the two stations.
        Context other(db, sink);
        QVERIFY(ctx.relations<Employee>().open());
        QVERIFY(other.relations<Employee>().open());
        QVERIFY(ctx.file<Employee>().prime());
        QVERIFY(ctx.file<Employee>().insert());
        other.buffer<Employee>().EmpId = ctx.buffer<Employee>().EmpId;
        QVERIFY(other.file<Employee>().fetch(0));
        // other stores "Theirs" after ctx wrote the record, so the record ctx holds is no longer
        // what is stored.
        other.buffer<Employee>().LNAME = u"Theirs"_s;
        QVERIFY(other.relations<Employee>().update());

        RecordBinding binding(ctx, FileId::Employee);
        QVERIFY(binding.setValue(binding.fieldIndex(u"LNAME"), u"Mine"_s).isEmpty());
        // The Change save finds the stored record changed and returns unsaved. The form stays
        // open, and message 7 is both returned and sent once to the sink.
        const FormSaveResult r = binding.save(Request::Change);
        QVERIFY(!r.saved);
        QVERIFY(r.keepOpen);
        QCOMPARE(r.message, 7);
        QCOMPARE(sink.numbers(), QList<int>{7});
        // After the refusal the binding shows the stored "Theirs", not the "Mine" that was typed.
        QCOMPARE(text(binding.value(binding.fieldIndex(u"LNAME"))), u"t:Theirs"_s);
    }

    // Guards against a copy losing memos, restoring the wrong record, or recall reading the
    // current record instead of the copy.
    void copies()
    {
        QTemporaryDir dir;
        Database db(dir.path());
        CapturingMessageSink sink;
        Context ctx(db, sink);
        RecordBinding binding(ctx, FileId::Customer);
        const int notes = binding.fieldIndex(u"Cst:NOTES");
        const int lname = binding.fieldIndex(u"LName");
        // NOTES is a memo, so the copies below show that memo text is carried along with the fixed
        // fields.
        QCOMPARE(binding.fieldInfo(notes).kind, FormFieldKind::Memo);
        QVERIFY(binding.setValue(notes, u"Line one\nline two"_s).isEmpty());
        QVERIFY(binding.setValue(lname, u"Able"_s).isEmpty());
        // snapshot() returns the record as bytes. Comparing it after the edits shows whether those
        // edits reached it.
        const QByteArray copy = binding.snapshot();
        QVERIFY(binding.setValue(notes, u"changed"_s).isEmpty());
        QVERIFY(binding.setValue(lname, u"Baker"_s).isEmpty());
        QVERIFY(binding.snapshot() != copy);
        // valueIn reads a field out of a copy without touching the current record.
        QCOMPARE(text(binding.valueIn(copy, lname)), u"t:Able"_s);
        QCOMPARE(text(binding.valueIn(copy, notes)), u"t:Line one\nline two"_s);
        // restore() puts the copy back into the Customer buffer itself, as the LName check below
        // shows.
        binding.restore(copy);
        QCOMPARE(binding.snapshot(), copy);
        QCOMPARE(ctx.buffer<Customer>().LName.toString(), u"Able"_s);
        // A memo of 1001 characters is refused.
        QCOMPARE(binding.setValue(notes, QString(1001, u'x')).isEmpty(), false);
    }
};

// Supplies main(), which runs each private slot under a QCoreApplication without a GUI.
QTEST_GUILESS_MAIN(TestRecordBinding)
#include "tst_recordbinding.moc"
