// The field types of the record layouts (text, ctext, dec, date) and the record codec that
// moves whole records and single values between the layouts and the store's columns.

#include "fieldtypes.h"
#include "invoicefiles.h"
#include "recordcodec.h"
#include "registry.h"

#include <QtTest>

#include <cmath>
#include <cstring>
#include <vector>

using namespace Qt::StringLiterals;

Q_DECLARE_METATYPE(FileId)
Q_DECLARE_METATYPE(StoreValue)

namespace {

Decimal dec(const QString &text)
{
    const std::optional<Decimal> d = Decimal::parse(text);
    if (!d)
        qFatal("test value %s does not parse", qPrintable(text));
    return *d;
}

QString describe(const StoreValue &v)
{
    switch (v.type) {
    case ColumnType::Integer:
        return u"integer "_s + QString::number(v.integer);
    case ColumnType::Real:
        return u"real "_s + QString::number(v.real, 'g', 17);
    case ColumnType::Text:
        return u"text \""_s + QString::fromUtf8(v.text) + u'"';
    case ColumnType::Blob:
        return u"blob of "_s + QString::number(v.text.size()) + u" bytes"_s;
    }
    return {};
}

bool sameValue(const StoreValue &a, const StoreValue &b)
{
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case ColumnType::Integer:
        return a.integer == b.integer;
    case ColumnType::Real:
        return std::memcmp(&a.real, &b.real, sizeof(double)) == 0;
    case ColumnType::Text:
    case ColumnType::Blob:
        return a.text == b.text;
    }
    return false;
}

/// A stored row kept in memory: what the codec writes, it reads back. It also notes each
/// column's written type, so that a test sees a field written to the wrong kind of column.
class MemoryRow final : public RowWriter, public RowReader
{
public:
    explicit MemoryRow(int columns)
        : m_values(columns)
        , m_written(columns, 0)
    {
    }

    void integer(int column, qint64 v) override { put(column, StoreValue::ofInteger(v)); }
    void real(int column, double v) override { put(column, StoreValue::ofReal(v)); }
    void text(int column, QByteArrayView v) override
    {
        put(column, StoreValue::ofText(v.toByteArray()));
    }
    void blob(int column, QByteArrayView v) override
    {
        put(column, StoreValue::ofBlob(v.toByteArray()));
    }

    qint64 integer(int column) const override { return m_values[column].integer; }
    double real(int column) const override { return m_values[column].real; }
    QByteArrayView text(int column) const override { return m_values[column].text; }
    QByteArrayView blob(int column) const override { return m_values[column].text; }

    const StoreValue &at(int column) const { return m_values[column]; }
    int timesWritten(int column) const { return m_written[column]; }

private:
    void put(int column, StoreValue v)
    {
        m_values[column] = std::move(v);
        ++m_written[column];
    }

    QList<StoreValue> m_values;
    QList<int> m_written;
};

enum class Fill
{
    Cleared,
    Short,
    Full
};

// A text longer than any field, of one-, two-, three- and four-byte characters, so that a cut
// at any length can fall inside a character.
QByteArray longUtf8(int seed)
{
    return (u"Ærø€😀x"_s + QString::number(seed)).repeated(400).toUtf8();
}

// Puts a value of its kind into every field (every element of an array): the largest dec
// values, texts cut inside a character, negative numbers. Groups are left to their members.
void fillRecord(const FileDecl &decl, unsigned char *record, Fill fill)
{
    if (fill == Fill::Cleared)
        return;
    const bool full = fill == Fill::Full;
    for (int i = 0; i < decl.fields.size(); ++i) {
        const FieldDecl &f = decl.fields[i];
        if (f.kind == FieldKind::Group)
            continue;
        const int elementSize = f.size / f.count;
        for (int e = 0; e < f.count; ++e) {
            unsigned char *p = record + f.offset + e * elementSize;
            const int seed = i * 7 + e;
            switch (f.kind) {
            case FieldKind::Byte:
                *p = static_cast<unsigned char>(full ? 255 - e % 50 : 1 + seed % 100);
                break;
            case FieldKind::Short: {
                const qint16 v = static_cast<qint16>(full ? -32768 + seed : seed);
                std::memcpy(p, &v, 2);
                break;
            }
            case FieldKind::Long:
            case FieldKind::Date: {
                const qint32 v =
                    full ? (seed % 2 ? -2147483647 + seed : 2147483647 - seed) : 2460000 + seed;
                std::memcpy(p, &v, 4);
                break;
            }
            case FieldKind::Real: {
                const double v = full ? -1234567.891 * (seed + 1) : 0.1 * seed;
                std::memcpy(p, &v, 8);
                break;
            }
            case FieldKind::Dec: {
                qint64 units = 1;
                for (int d = 0; d < f.length; ++d)
                    units *= 10;
                units = full ? -(units - 1) : (seed % 2 ? -1 : 1) * (units / 3);
                if (!fieldcodec::encodeDec(p, f.length, units))
                    qFatal("fixture value does not fit %s", f.name);
                break;
            }
            case FieldKind::Text: {
                const QByteArray t = full ? longUtf8(seed) : "No " + QByteArray::number(seed);
                fieldcodec::assignText(reinterpret_cast<char *>(p), f.length, t);
                break;
            }
            case FieldKind::CText: {
                const QByteArray t = full ? longUtf8(seed) : "Nr " + QByteArray::number(seed);
                fieldcodec::assignCText(reinterpret_cast<char *>(p), f.length, t);
                break;
            }
            case FieldKind::Group:
                break;
            }
        }
    }
}

QStringList memosFor(const FileDecl &decl, Fill fill)
{
    QStringList memos;
    for (const MemoDecl &m : decl.memos) {
        if (fill == Fill::Cleared)
            memos.append(QString());
        else if (fill == Fill::Short)
            memos.append(u"Customer waits; call at 5."_s);
        else
            memos.append((u"Zeile ÄÖÜ € | "_s).repeated(m.maxLength).left(m.maxLength));
    }
    return memos;
}

// Name of the first field whose bytes differ, for failure messages.
QString firstDifference(const FileDecl &decl, const QByteArray &a, const QByteArray &b)
{
    for (int i = 0; i < decl.fields.size(); ++i) {
        const FieldDecl &f = decl.fields[i];
        if (f.kind != FieldKind::Group &&
            std::memcmp(a.constData() + f.offset, b.constData() + f.offset, f.size) != 0)
            return decl.fieldName(i);
    }
    return u"(none)"_s;
}

template <int D, int P> bool trySet(const Decimal &v, Decimal *after, const Decimal &sentinel)
{
    Dec<D, P> field;
    if (!field.set(sentinel))
        qFatal("sentinel does not fit dec(%d,%d)", D, P);
    const bool ok = field.set(v);
    *after = field.value();
    return ok;
}

} // namespace

class TestFieldTypes : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void textAssign_data();
    void textAssign();
    void textComparison_data();
    void textComparison();
    void ctextAssign_data();
    void ctextAssign();
    void decSet_data();
    void decSet();
    void decZeroHasOneForm();
    void decRefusesDoublesBeyondRange();
    void date_data();
    void date();

    void recordRoundTrip_data();
    void recordRoundTrip();
    void emptyColumnsReadBlank();
    void storedForm();
    void memoCutKeepsWholeCharacters();
    void converted_data();
    void converted();
    void assignRefusesWhatDoesNotFit_data();
    void assignRefusesWhatDoesNotFit();
};

void TestFieldTypes::textAssign_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("shown");

    QTest::newRow("short, padded") << u"abc"_s << QByteArray("abc   ") << u"abc"_s;
    QTest::newRow("exact length") << u"abcdef"_s << QByteArray("abcdef") << u"abcdef"_s;
    QTest::newRow("cut") << u"abcdefgh"_s << QByteArray("abcdef") << u"abcdef"_s;
    QTest::newRow("two-byte character ends the field")
        << u"abcdé"_s << u"abcdé"_s.toUtf8() << u"abcdé"_s;
    QTest::newRow("two-byte character not split")
        << u"abcdeé"_s << QByteArray("abcde ") << u"abcde"_s;
    QTest::newRow("three-byte character not split") << u"ab€€"_s << u"ab€ "_s.toUtf8() << u"ab€"_s;
    QTest::newRow("four-byte character ends the field")
        << u"ab😀"_s << u"ab😀"_s.toUtf8() << u"ab😀"_s;
    QTest::newRow("four-byte character not split") << u"abc😀"_s << QByteArray("abc   ") << u"abc"_s;
    QTest::newRow("only a character too long") << u"😀😀"_s << u"😀  "_s.toUtf8() << u"😀"_s;
    QTest::newRow("empty") << u""_s << QByteArray("      ") << u""_s;
    QTest::newRow("no text at all") << QString() << QByteArray("      ") << u""_s;
    QTest::newRow("leading spaces kept") << u"  ab"_s << QByteArray("  ab  ") << u"  ab"_s;
    QTest::newRow("trailing spaces not shown") << u"ab   "_s << QByteArray("ab    ") << u"ab"_s;
}

// Guards against a text cut in the middle of a UTF-8 character (shown as a replacement mark
// and never equal to what was typed), against leftover bytes where the padding should be, and
// against copying from a text that has no storage at all (undefined even for no bytes).
void TestFieldTypes::textAssign()
{
    QFETCH(QString, input);
    QFETCH(QByteArray, bytes);
    QFETCH(QString, shown);

    Text<6> t;
    std::memset(t.data, 'X', sizeof t.data);
    t.assign(input);
    QCOMPARE(QByteArray(t.data, 6), bytes);
    QCOMPARE(t.toString(), shown);
    QCOMPARE(t.isBlank(), shown.isEmpty());

    Text<6> u;
    std::memset(u.data, 'X', sizeof u.data);
    u = input;
    QCOMPARE(QByteArray(u.data, 6), bytes);
    u.assignUtf8(input.toUtf8());
    QCOMPARE(QByteArray(u.data, 6), bytes);
}

void TestFieldTypes::textComparison_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<bool>("equal");

    QTest::newRow("trailing spaces") << u"abc"_s << u"abc   "_s << true;
    QTest::newRow("blank and spaces") << u""_s << u"     "_s << true;
    QTest::newRow("leading space counts") << u" abc"_s << u"abc"_s << false;
    QTest::newRow("letter case counts") << u"abc"_s << u"ABC"_s << false;
    QTest::newRow("prefix is not equal") << u"ab"_s << u"abc"_s << false;
    QTest::newRow("equal after the cut") << u"abcdefgh"_s << u"abcdefgh-and-more"_s << true;
}

// Guards against trailing padding taking part in comparisons, so that a value typed without
// spaces would not find the stored one.
void TestFieldTypes::textComparison()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(bool, equal);

    Text<8> x;
    Text<8> y;
    x = a;
    y = b;
    QCOMPARE(x == y, equal);
    QCOMPARE(x.toString() == y.toString(), equal);
}

void TestFieldTypes::ctextAssign_data()
{
    QTest::addColumn<QString>("input");
    QTest::addColumn<QByteArray>("bytes");

    QTest::newRow("short") << u"abc"_s << QByteArray("abc\0\0\0", 6);
    QTest::newRow("longest") << u"abcde"_s << QByteArray("abcde\0", 6);
    QTest::newRow("one too long") << u"abcdef"_s << QByteArray("abcde\0", 6);
    QTest::newRow("two-byte character not split") << u"abcdé"_s << QByteArray("abcd\0\0", 6);
    QTest::newRow("three-byte character fits") << u"ab€"_s << (u"ab€"_s.toUtf8() + '\0');
    QTest::newRow("empty") << u""_s << QByteArray(6, '\0');
    QTest::newRow("no text at all") << QString() << QByteArray(6, '\0');
    QTest::newRow("trailing spaces kept") << u"ab  "_s << QByteArray("ab  \0\0", 6);
}

// Guards against a ctext that fills its field without its zero terminator, or keeps bytes of an
// older value after the terminator.
void TestFieldTypes::ctextAssign()
{
    QFETCH(QString, input);
    QFETCH(QByteArray, bytes);

    CText<6> t;
    std::memset(t.data, 'X', sizeof t.data);
    t = input;
    QCOMPARE(QByteArray(t.data, 6), bytes);
    QCOMPARE(t.toString(), QString::fromUtf8(bytes.constData()));
    QCOMPARE(t.view(), QByteArrayView(bytes.constData()));
}

void TestFieldTypes::decSet_data()
{
    QTest::addColumn<int>("digits");
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("value");
    QTest::addColumn<bool>("accepted");
    QTest::addColumn<QString>("stored"); // when accepted

    QTest::newRow("7,2 too many integer digits") << 7 << 2 << u"123456.00"_s << false << u""_s;
    QTest::newRow("7,2 far too large") << 7 << 2 << u"1234567.5"_s << false << u""_s;
    QTest::newRow("7,2 largest") << 7 << 2 << u"99999.99"_s << true << u"99999.99"_s;
    QTest::newRow("7,2 smallest") << 7 << 2 << u"-99999.99"_s << true << u"-99999.99"_s;
    QTest::newRow("7,2 rounds over the top") << 7 << 2 << u"99999.995"_s << false << u""_s;
    QTest::newRow("7,2 rounds under the bottom") << 7 << 2 << u"-99999.995"_s << false << u""_s;
    QTest::newRow("7,2 rounds down to the top")
        << 7 << 2 << u"99999.994"_s << true << u"99999.99"_s;
    QTest::newRow("7,2 zero") << 7 << 2 << u"0"_s << true << u"0.00"_s;
    QTest::newRow("7,2 half up") << 7 << 2 << u"2.675"_s << true << u"2.68"_s;
    QTest::newRow("7,2 half at 0.125") << 7 << 2 << u"0.125"_s << true << u"0.13"_s;
    QTest::newRow("7,2 negative half") << 7 << 2 << u"-0.005"_s << true << u"-0.01"_s;
    QTest::newRow("7,2 negative below half") << 7 << 2 << u"-0.004"_s << true << u"0.00"_s;
    QTest::newRow("7,2 negative") << 7 << 2 << u"-2.5"_s << true << u"-2.50"_s;
    QTest::newRow("7,2 price*qty*rate") << 7 << 2 << u"4.2728625"_s << true << u"4.27"_s;
    QTest::newRow("11,5 rate") << 11 << 5 << u"0.07125"_s << true << u"0.07125"_s;
    QTest::newRow("11,5 rate rounded") << 11 << 5 << u"0.071255"_s << true << u"0.07126"_s;
    QTest::newRow("11,5 negative rate rounded")
        << 11 << 5 << u"-0.000005"_s << true << u"-0.00001"_s;
    QTest::newRow("11,5 largest") << 11 << 5 << u"999999.99999"_s << true << u"999999.99999"_s;
    QTest::newRow("11,5 too large") << 11 << 5 << u"1000000"_s << false << u""_s;
    QTest::newRow("1,0 nine") << 1 << 0 << u"9"_s << true << u"9"_s;
    QTest::newRow("1,0 zero") << 1 << 0 << u"0"_s << true << u"0"_s;
    QTest::newRow("1,0 ten") << 1 << 0 << u"10"_s << false << u""_s;
    QTest::newRow("1,0 8.5 rounds to 9") << 1 << 0 << u"8.5"_s << true << u"9"_s;
    QTest::newRow("1,0 9.5 rounds to 10") << 1 << 0 << u"9.5"_s << false << u""_s;
    QTest::newRow("1,0 negative") << 1 << 0 << u"-9"_s << true << u"-9"_s;
    QTest::newRow("9,1 odometer") << 9 << 1 << u"12345678.25"_s << true << u"12345678.3"_s;
    QTest::newRow("18,2 largest") << 18 << 2 << u"9999999999999999.99"_s << true
                                  << u"9999999999999999.99"_s;
    QTest::newRow("18,2 beyond 64-bit units")
        << 18 << 2 << u"95000000000000000"_s << false << u""_s;
    QTest::newRow("18,2 beyond 64-bit units, negative")
        << 18 << 2 << u"-95000000000000000"_s << false << u""_s;
}

// Guards against a dec field that cuts instead of rounding, rounds halves of negative amounts
// towards zero, or accepts a value with more integer digits than it holds (storing it without
// its leading digits); a refused value must leave the field as it was.
void TestFieldTypes::decSet()
{
    QFETCH(int, digits);
    QFETCH(int, places);
    QFETCH(QString, value);
    QFETCH(bool, accepted);
    QFETCH(QString, stored);

    const Decimal sentinel = Decimal::fromInt(1);
    const Decimal v = dec(value);
    Decimal after;
    bool ok = false;
    switch (digits * 100 + places) {
    case 702:
        ok = trySet<7, 2>(v, &after, sentinel);
        break;
    case 1105:
        ok = trySet<11, 5>(v, &after, sentinel);
        break;
    case 100:
        ok = trySet<1, 0>(v, &after, sentinel);
        break;
    case 901:
        ok = trySet<9, 1>(v, &after, sentinel);
        break;
    case 1802:
        ok = trySet<18, 2>(v, &after, sentinel);
        break;
    default:
        QFAIL("no field type for this row");
    }
    QCOMPARE(ok, accepted);
    QCOMPARE(after.scale(), places);
    if (accepted)
        QCOMPARE(after.toString(), stored);
    else
        QCOMPARE(after, sentinel);
}

// Guards against a negative amount that rounds to zero being stored as a negative zero, whose
// bytes differ from zero's: records would then compare as changed when they are not.
void TestFieldTypes::decZeroHasOneForm()
{
    Dec<7, 2> zero;
    std::memset(zero.bcd, 0xEE, sizeof zero.bcd);
    zero.clear();
    Dec<7, 2> rounded;
    QVERIFY(rounded.set(dec(u"-0.004"_s)));
    QCOMPARE(QByteArray(reinterpret_cast<const char *>(rounded.bcd), sizeof rounded.bcd),
             QByteArray(reinterpret_cast<const char *>(zero.bcd), sizeof zero.bcd));
    QVERIFY(rounded.setUnits(0));
    QVERIFY(!rounded.value().isNegative());
    QCOMPARE(zero.value(), Decimal());
}

// Guards against a double too large for any field (2^64 wraps to 48384 in 64 bits) being
// converted to a small amount that a dec field accepts.
void TestFieldTypes::decRefusesDoublesBeyondRange()
{
    Dec<7, 2> f;
    QVERIFY(f.set(dec(u"12.34"_s)));
    for (double d : {18446744073709551616.0, 1e19, -1e19, 1e40, 1e300}) {
        QVERIFY2(!f.set(Decimal::fromDouble(d, 2)), qPrintable(QString::number(d)));
        QCOMPARE(f.value(), dec(u"12.34"_s));
    }
    QVERIFY(f.set(Decimal::fromDouble(1e-300, 2)));
    QCOMPARE(f.value(), Decimal());
}

void TestFieldTypes::date_data()
{
    QTest::addColumn<QDate>("date");
    QTest::addColumn<int>("day");

    QTest::newRow("1 January 1970") << QDate(1970, 1, 1) << 2440588;
    QTest::newRow("30 December 1899") << QDate(1899, 12, 30) << 2415019;
    QTest::newRow("leap day 2000") << QDate(2000, 2, 29) << 2451604;
    QTest::newRow("1 March 2000") << QDate(2000, 3, 1) << 2451605;
    QTest::newRow("31 December 2024") << QDate(2024, 12, 31) << 2460676;
    QTest::newRow("no date") << QDate() << 0;
}

// Guards against a different day count (which would shift every stored date) and against day 0
// being read as a date in 4713 BC instead of as no date.
void TestFieldTypes::date()
{
    QFETCH(QDate, date);
    QFETCH(int, day);

    QCOMPARE(Date::fromQDate(date), day);
    Date d;
    d = day;
    QCOMPARE(qint32(d), day);
    QCOMPARE(d.toQDate(), date);
    QCOMPARE(d.toQDate().isValid(), day != 0);
    QCOMPARE(Date::today(), qint32(QDate::currentDate().toJulianDay()));
}

void TestFieldTypes::recordRoundTrip_data()
{
    QTest::addColumn<FileId>("id");
    QTest::addColumn<int>("fill");

    const Registry &r = Registry::instance();
    for (int i = 0; i < FileCount; ++i) {
        const FileId id = FileId(i);
        const QByteArray label = r.file(id).label.toUtf8();
        QTest::newRow((label + " cleared").constData()) << id << int(Fill::Cleared);
        QTest::newRow((label + " short values").constData()) << id << int(Fill::Short);
        QTest::newRow((label + " full values").constData()) << id << int(Fill::Full);
    }
}

// Guards against a field kind (text, ctext, dec, real, date, arrays) or a memo not coming back
// as it was written, against a field written to the wrong column, and against bytes of the
// previous record surviving a read.
void TestFieldTypes::recordRoundTrip()
{
    QFETCH(FileId, id);
    QFETCH(int, fill);

    const FileDecl &decl = Registry::instance().file(id);
    const RecordCodec codec(decl);
    const int bytes = decl.layoutBytes();

    QByteArray original(bytes, char(0x5A));
    auto *record = reinterpret_cast<unsigned char *>(original.data());
    codec.clear(record);
    fillRecord(decl, record, Fill(fill));
    const QStringList memos = memosFor(decl, Fill(fill));

    MemoryRow row(int(codec.layout().columns.size()));
    codec.encode(record, memos, row);
    for (int c = 0; c < codec.layout().columns.size(); ++c) {
        QVERIFY2(row.timesWritten(c) == 1, codec.layout().columns[c].name.constData());
        QVERIFY2(row.at(c).type == codec.layout().columns[c].type,
                 codec.layout().columns[c].name.constData());
    }

    QByteArray decoded(bytes, char(0xA5));
    QStringList decodedMemos{u"left over"_s, u"from before"_s, u"and more"_s};
    codec.decode(row, reinterpret_cast<unsigned char *>(decoded.data()), decodedMemos);
    QVERIFY2(decoded == original, qPrintable(firstDifference(decl, decoded, original)));
    QCOMPARE(decodedMemos, memos);
}

// Guards against a stored row whose texts and arrays are empty being copied into a record from
// a null pointer (SQLite gives an empty blob as no pointer at all; undefined even for no bytes),
// and against such a row reading other than one whose empty values have storage.
void TestFieldTypes::emptyColumnsReadBlank()
{
    for (int i = 0; i < FileCount; ++i) {
        const FileDecl &decl = Registry::instance().file(FileId(i));
        const RecordCodec codec(decl);
        const QList<ColumnDef> &columns = codec.layout().columns;
        MemoryRow withoutStorage(int(columns.size()));
        MemoryRow withStorage(int(columns.size()));
        for (int c = 0; c < columns.size(); ++c) {
            if (columns[c].type == ColumnType::Text)
                withStorage.text(c, QByteArrayView("", 0));
            else if (columns[c].type == ColumnType::Blob)
                withStorage.blob(c, QByteArrayView("", 0));
        }
        QByteArray expected(decl.layoutBytes(), char(0xA5));
        QByteArray decoded(decl.layoutBytes(), char(0xA5));
        QStringList memos;
        codec.decode(withStorage, reinterpret_cast<unsigned char *>(expected.data()), memos);
        codec.decode(withoutStorage, reinterpret_cast<unsigned char *>(decoded.data()), memos);
        QVERIFY2(decoded == expected, qPrintable(firstDifference(decl, decoded, expected)));
    }
}

// Guards against text stored with its padding and dec stored as anything but its units at the
// field's places: values looked up or linked without padding would then not match.
void TestFieldTypes::storedForm()
{
    const FileDecl &decl = Registry::instance().file(FileId::Invoice);
    const RecordCodec codec(decl);
    Invoice inv;
    codec.clear(reinterpret_cast<unsigned char *>(&inv));
    inv.No = 12;
    inv.Name = u"Łukasz Nowak"_s;
    inv.Total = 1234.56;
    QVERIFY(inv.Balance.set(dec(u"-12.345"_s)));
    QVERIFY(inv.ODOMETER.set(dec(u"123456789.01"_s)));

    MemoryRow row(int(codec.layout().columns.size()));
    codec.encode(reinterpret_cast<const unsigned char *>(&inv), {u"note"_s}, row);
    auto column = [&](const char *name) {
        return row.at(codec.column(decl.fieldIndex(QString::fromLatin1(name))));
    };
    QVERIFY(sameValue(column("No"), StoreValue::ofInteger(12)));
    QVERIFY(sameValue(column("Name"), StoreValue::ofText(u"Łukasz Nowak"_s.toUtf8())));
    QVERIFY(sameValue(column("Phone1"), StoreValue::ofText({})));
    QVERIFY(sameValue(column("Total"), StoreValue::ofReal(1234.56)));
    QVERIFY(sameValue(column("Balance"), StoreValue::ofInteger(-1235)));
    QVERIFY(sameValue(column("ODOMETER"), StoreValue::ofInteger(12345678901)));
    QVERIFY(sameValue(row.at(codec.memoColumn(Invoice::Memos::Notes)), StoreValue::ofText("note")));
    for (const char *name : {"No", "Name", "Total", "Balance"})
        QVERIFY(sameValue(codec.value(reinterpret_cast<const unsigned char *>(&inv),
                                      decl.fieldIndex(QString::fromLatin1(name))),
                          column(name)));
}

// Guards against a memo cut at its length in the middle of a character that takes two UTF-16
// units, which would store a replacement mark instead of the character.
void TestFieldTypes::memoCutKeepsWholeCharacters()
{
    const FileDecl &decl = Registry::instance().file(FileId::Invoice);
    const RecordCodec codec(decl);
    const int max = decl.memos[Invoice::Memos::Notes].maxLength;
    const QString memo = QString(max - 1, u'a') + u"😀 and more"_s;

    QByteArray record(decl.layoutBytes(), 0);
    codec.clear(reinterpret_cast<unsigned char *>(record.data()));
    MemoryRow row(int(codec.layout().columns.size()));
    codec.encode(reinterpret_cast<const unsigned char *>(record.constData()), {memo}, row);
    QStringList back;
    codec.decode(row, reinterpret_cast<unsigned char *>(record.data()), back);
    QVERIFY2(!back[0].contains(QChar::ReplacementCharacter), qPrintable(back[0].right(4)));
    QVERIFY(back[0].size() <= max);
    QVERIFY(memo.startsWith(back[0]));
    QVERIFY(back[0].size() >= max - 1);
}

void TestFieldTypes::converted_data()
{
    QTest::addColumn<FileId>("id");
    QTest::addColumn<QString>("field");
    QTest::addColumn<StoreValue>("input");
    QTest::addColumn<StoreValue>("expected");

    const auto text = [](const QString &s) { return StoreValue::ofText(s.toUtf8()); };
    const auto integer = StoreValue::ofInteger;

    // Invoice lines name their invoice as text: invoice 12 must give "12", never "12  " or a
    // text that also matches invoice 120.
    QTest::newRow("long 12 to text(20)")
        << FileId::InvItem << u"InvNo"_s << integer(12) << text(u"12"_s);
    QTest::newRow("long 120 to text(20)")
        << FileId::InvItem << u"InvNo"_s << integer(120) << text(u"120"_s);
    QTest::newRow("negative long to text")
        << FileId::InvItem << u"InvNo"_s << integer(-7) << text(u"-7"_s);
    QTest::newRow("whole real to text")
        << FileId::InvItem << u"InvNo"_s << StoreValue::ofReal(12.0) << text(u"12"_s);
    QTest::newRow("text keeps no trailing spaces")
        << FileId::InvItem << u"InvNo"_s << text(u"12   "_s) << text(u"12"_s);
    QTest::newRow("text(12) to text(10) cuts")
        << FileId::Vendor << u"VENDORID"_s << text(u"123456789012"_s) << text(u"1234567890"_s);
    QTest::newRow("cut keeps whole characters")
        << FileId::Vendor << u"VENDORID"_s << text(u"123456789é"_s) << text(u"123456789"_s);
    QTest::newRow("text to ctext(512) cuts to 511")
        << FileId::Translations << u"LANG2"_s << text(QString(600, u'a'))
        << text(QString(511, u'a'));
    QTest::newRow("number text to long")
        << FileId::Invoice << u"CstNo"_s << text(u"42"_s) << integer(42);
    QTest::newRow("padded number text to long")
        << FileId::Invoice << u"CstNo"_s << text(u" 42  "_s) << integer(42);
    QTest::newRow("negative number text to long")
        << FileId::Invoice << u"CstNo"_s << text(u"-5"_s) << integer(-5);
    QTest::newRow("letters to long")
        << FileId::Invoice << u"CstNo"_s << text(u"abc"_s) << integer(0);
    QTest::newRow("number then letters to long")
        << FileId::Invoice << u"CstNo"_s << text(u"12abc"_s) << integer(0);
    QTest::newRow("blank to long") << FileId::Invoice << u"CstNo"_s << text(u""_s) << integer(0);
    QTest::newRow("short to long")
        << FileId::Invoice << u"CompanyNbr"_s << integer(1) << integer(1);
    QTest::newRow("long to real") << FileId::Invoice << u"Total"_s << integer(5)
                                  << StoreValue::ofReal(5.0);
    QTest::newRow("text to real") << FileId::Invoice << u"Total"_s << text(u"2.5"_s)
                                  << StoreValue::ofReal(2.5);
}

// Guards against link values converted differently from the way they are stored, so that a
// parent would not find (or would wrongly find) its children across a number/text link.
void TestFieldTypes::converted()
{
    QFETCH(FileId, id);
    QFETCH(QString, field);
    QFETCH(StoreValue, input);
    QFETCH(StoreValue, expected);

    const FileDecl &decl = Registry::instance().file(id);
    const RecordCodec codec(decl);
    const int index = decl.fieldIndex(field);
    QVERIFY(index >= 0);

    const StoreValue c = codec.converted(index, input);
    QVERIFY2(sameValue(c, expected), qPrintable(describe(c)));

    // assign() stores what converted() promised.
    QByteArray record(decl.layoutBytes(), 0);
    auto *p = reinterpret_cast<unsigned char *>(record.data());
    codec.clear(p);
    QVERIFY(codec.assign(p, index, input));
    const StoreValue stored = codec.value(p, index);
    QVERIFY2(sameValue(stored, expected), qPrintable(describe(stored)));
}

void TestFieldTypes::assignRefusesWhatDoesNotFit_data()
{
    QTest::addColumn<FileId>("id");
    QTest::addColumn<QString>("field");
    QTest::addColumn<StoreValue>("input");

    QTest::newRow("256 into byte")
        << FileId::InvItem << u"DO_NOT_TAX_1"_s << StoreValue::ofInteger(256);
    QTest::newRow("-1 into byte") << FileId::InvItem << u"DO_NOT_TAX_1"_s
                                  << StoreValue::ofInteger(-1);
    QTest::newRow("40000 into short")
        << FileId::InvItem << u"QUANTITY"_s << StoreValue::ofInteger(40000);
    QTest::newRow("11 digits into long")
        << FileId::Invoice << u"CstNo"_s << StoreValue::ofText("99999999999");
    QTest::newRow("8 digits into dec(7,2)")
        << FileId::InvItem << u"PRICE"_s << StoreValue::ofInteger(12345678);
}

// Guards against a value that does not fit being stored cut or wrapped (a line quantity of
// 40000 becoming -25536) instead of being refused with the field left as it was.
void TestFieldTypes::assignRefusesWhatDoesNotFit()
{
    QFETCH(FileId, id);
    QFETCH(QString, field);
    QFETCH(StoreValue, input);

    const FileDecl &decl = Registry::instance().file(id);
    const RecordCodec codec(decl);
    const int index = decl.fieldIndex(field);
    QVERIFY(index >= 0);

    QByteArray record(decl.layoutBytes(), 0);
    auto *p = reinterpret_cast<unsigned char *>(record.data());
    codec.clear(p);
    QVERIFY(codec.assign(p, index, StoreValue::ofInteger(7)));
    const QByteArray before = record;
    QVERIFY(!codec.assign(p, index, input));
    QCOMPARE(record, before);
}

QTEST_GUILESS_MAIN(TestFieldTypes)
#include "tst_fieldtypes.moc"
