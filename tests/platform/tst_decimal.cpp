// The exact decimal type: parsing, the one rounding rule, field fitting, exact arithmetic,
// text form and the conversion from double.

#include "decimal.h"

#include <QtTest>

#include <algorithm>
#include <cmath>
#include <limits>

using namespace Qt::StringLiterals;

// Shows a Decimal in failure messages.
char *toString(const Decimal &d)
{
    return qstrdup(qPrintable(d.toString() + u" (scale "_s + QString::number(d.scale()) + u')'));
}

namespace {

Decimal dec(const QString &text)
{
    const std::optional<Decimal> d = Decimal::parse(text);
    if (!d)
        qFatal("test value %s does not parse", qPrintable(text));
    return *d;
}

} // namespace

class TestDecimal : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    void parse_data();
    void parse();
    void rounding_data();
    void rounding();
    void fromDouble_data();
    void fromDouble();
    void fromDoubleOutOfRange_data();
    void fromDoubleOutOfRange();
    void fits_data();
    void fits();
    void unitsAtBeyondRange();
    void sumsAreExact();
    void sumOfManyCents();
    void overflowDoesNotWrap();
    void product_data();
    void product();
    void ordering_data();
    void ordering();
    void toText_data();
    void toText();
};

void TestDecimal::parse_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<qint64>("units");
    QTest::addColumn<int>("scale");

    QTest::newRow("empty") << u""_s << false << 0LL << 0;
    QTest::newRow("spaces only") << u"   "_s << false << 0LL << 0;
    QTest::newRow("sign only") << u"-"_s << false << 0LL << 0;
    QTest::newRow("plus only") << u"+"_s << false << 0LL << 0;
    QTest::newRow("point only") << u"."_s << false << 0LL << 0;
    QTest::newRow("two points") << u"1.2.3"_s << false << 0LL << 0;
    QTest::newRow("letters") << u"abc"_s << false << 0LL << 0;
    QTest::newRow("exponent") << u"1e5"_s << false << 0LL << 0;
    QTest::newRow("trailing sign") << u"12-"_s << false << 0LL << 0;
    QTest::newRow("double sign") << u"--5"_s << false << 0LL << 0;
    QTest::newRow("inner space") << u"1 2"_s << false << 0LL << 0;
    QTest::newRow("non-ASCII digits") << u"\u0661\u0662"_s << false << 0LL << 0;
    QTest::newRow("decimal comma") << u"12,50"_s << false << 0LL << 0;
    QTest::newRow("decimal comma, one place") << u"1,5"_s << false << 0LL << 0;
    QTest::newRow("comma first") << u",500"_s << false << 0LL << 0;
    QTest::newRow("comma last") << u"500,"_s << false << 0LL << 0;
    QTest::newRow("group of four") << u"1,2345"_s << false << 0LL << 0;
    QTest::newRow("lead group of four") << u"1234,567"_s << false << 0LL << 0;
    QTest::newRow("short group before point") << u"1,23.45"_s << false << 0LL << 0;
    QTest::newRow("comma after point") << u"1.234,5"_s << false << 0LL << 0;
    QTest::newRow("19 digits") << u"1234567890123456789"_s << false << 0LL << 0;
    QTest::newRow("19 digits with point") << u"123456789.0123456789"_s << false << 0LL << 0;

    QTest::newRow("surrounding spaces") << u" 12.50 "_s << true << 1250LL << 2;
    QTest::newRow("plus sign") << u"+7"_s << true << 7LL << 0;
    QTest::newRow("leading point") << u".5"_s << true << 5LL << 1;
    QTest::newRow("small negative") << u"-0.005"_s << true << -5LL << 3;
    QTest::newRow("trailing point") << u"5."_s << true << 5LL << 0;
    QTest::newRow("zero") << u"0"_s << true << 0LL << 0;
    QTest::newRow("negative zero") << u"-0"_s << true << 0LL << 0;
    QTest::newRow("thousands commas") << u"1,234.50"_s << true << 123450LL << 2;
    QTest::newRow("two thousands commas") << u"-1,234,567.89"_s << true << -123456789LL << 2;
    QTest::newRow("thousands comma, no places") << u"1,000"_s << true << 1000LL << 0;
    QTest::newRow("leading zeros do not count") << u"000000000000000000001"_s << true << 1LL << 0;
    QTest::newRow("18 digits") << u"123456789012345678"_s << true << 123456789012345678LL << 0;
    QTest::newRow("18 digits negative")
        << u"-999999999999999999"_s << true << -999999999999999999LL << 0;
    QTest::newRow("18 places") << u"0.000000000000000001"_s << true << 1LL << 18;
}

// Guards against accepting malformed amounts (typed into a field or read from an import) as
// some number, a decimal comma read as a thousands comma (12,50 as 1250), and against losing
// the sign or the places of a valid one.
void TestDecimal::parse()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(qint64, units);
    QFETCH(int, scale);

    const std::optional<Decimal> d = Decimal::parse(text);
    QCOMPARE(d.has_value(), valid);
    if (!valid)
        return;
    QCOMPARE(d->units(), units);
    QCOMPARE(d->scale(), scale);
}

void TestDecimal::rounding_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("expected");
    QTest::addColumn<qint64>("units");

    QTest::newRow("half up") << u"2.675"_s << 2 << u"2.68"_s << 268LL;
    QTest::newRow("half at 0.125") << u"0.125"_s << 2 << u"0.13"_s << 13LL;
    QTest::newRow("negative half at 0.125") << u"-0.125"_s << 2 << u"-0.13"_s << -13LL;
    QTest::newRow("half even neighbour") << u"2.665"_s << 2 << u"2.67"_s << 267LL;
    QTest::newRow("below half") << u"2.6749999"_s << 2 << u"2.67"_s << 267LL;
    QTest::newRow("2.5 to whole") << u"2.5"_s << 0 << u"3"_s << 3LL;
    QTest::newRow("-2.5 to whole") << u"-2.5"_s << 0 << u"-3"_s << -3LL;
    QTest::newRow("-1.5 to whole") << u"-1.5"_s << 0 << u"-2"_s << -2LL;
    QTest::newRow("-0.004 to zero") << u"-0.004"_s << 2 << u"0.00"_s << 0LL;
    QTest::newRow("-0.005 away from zero") << u"-0.005"_s << 2 << u"-0.01"_s << -1LL;
    QTest::newRow("carry into integer") << u"99999.995"_s << 2 << u"100000.00"_s << 10000000LL;
    QTest::newRow("carry through 17 places")
        << u"9.99999999999999999"_s << 2 << u"10.00"_s << 1000LL;
    QTest::newRow("rate at 5 places") << u"0.071255"_s << 5 << u"0.07126"_s << 7126LL;
    QTest::newRow("more places than held") << u"12.345"_s << 5 << u"12.34500"_s << 1234500LL;
    QTest::newRow("unitsAt example") << u"12.345"_s << 2 << u"12.35"_s << 1235LL;
}

// Guards against a second rounding rule creeping in (banker's rounding, truncation, or halves
// of negative amounts going towards zero).
void TestDecimal::rounding()
{
    QFETCH(QString, value);
    QFETCH(int, places);
    QFETCH(QString, expected);
    QFETCH(qint64, units);

    const Decimal d = dec(value);
    QCOMPARE(d.rounded(places).toString(places), expected);
    QCOMPARE(d.toString(places), expected);
    QCOMPARE(d.unitsAt(places), units);
    QCOMPARE(d.rounded(places), dec(expected));
}

void TestDecimal::fromDouble_data()
{
    QTest::addColumn<double>("value");
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("expected");

    const double nan = std::numeric_limits<double>::quiet_NaN();
    volatile double tenth = 0.1; // keeps the sum from being folded to a constant
    QTest::newRow("2.675 is not 2.67499..") << 2.675 << 2 << u"2.68"_s;
    QTest::newRow("-2.675") << -2.675 << 2 << u"-2.68"_s;
    QTest::newRow("1.005") << 1.005 << 2 << u"1.01"_s;
    QTest::newRow("0.1 + 0.2") << tenth + 0.2 << 2 << u"0.30"_s;
    QTest::newRow("0.1 + 0.2 at 17 places") << tenth + 0.2 << 17 << u"0.30000000000000000"_s;
    QTest::newRow("-2.5 to whole") << -2.5 << 0 << u"-3"_s;
    QTest::newRow("2.5 to whole") << 2.5 << 0 << u"3"_s;
    QTest::newRow("rate") << 0.07125 << 5 << u"0.07125"_s;
    QTest::newRow("third") << 1.0 / 3.0 << 5 << u"0.33333"_s;
    QTest::newRow("half cent") << 0.005 << 2 << u"0.01"_s;
    QTest::newRow("large amount") << 123456.785 << 2 << u"123456.79"_s;
    QTest::newRow("1e15") << 1e15 << 2 << u"1000000000000000.00"_s;
    QTest::newRow("-1e15") << -1e15 << 2 << u"-1000000000000000.00"_s;
    QTest::newRow("negative zero") << -0.0 << 2 << u"0.00"_s;
    QTest::newRow("1e-10 at 2") << 1e-10 << 2 << u"0.00"_s;
    QTest::newRow("1e-10 at 18") << 1e-10 << 18 << u"0.000000000100000000"_s;
    QTest::newRow("-1e-10 at 2") << -1e-10 << 2 << u"0.00"_s;
    QTest::newRow("1e-40") << 1e-40 << 2 << u"0.00"_s;
    QTest::newRow("1e-300") << 1e-300 << 2 << u"0.00"_s;
    QTest::newRow("smallest subnormal")
        << std::numeric_limits<double>::denorm_min() << 2 << u"0.00"_s;
    QTest::newRow("-smallest normal") << -std::numeric_limits<double>::min() << 5 << u"0.00000"_s;
    QTest::newRow("NaN") << nan << 2 << u"0.00"_s;
}

// Guards against binary noise of a double reaching a stored amount (2.675 becoming 2.67), and
// against very small or non-finite doubles crashing or producing garbage.
void TestDecimal::fromDouble()
{
    QFETCH(double, value);
    QFETCH(int, places);
    QFETCH(QString, expected);

    const Decimal d = Decimal::fromDouble(value, places);
    QCOMPARE(d.toString(places), expected);
    QCOMPARE(d, dec(expected));
}

void TestDecimal::fromDoubleOutOfRange_data()
{
    QTest::addColumn<double>("value");

    QTest::newRow("1e19") << 1e19;
    QTest::newRow("-1e19") << -1e19;
    QTest::newRow("2^64 (wraps to a small number)") << 18446744073709551616.0;
    QTest::newRow("2^64 + 2^13") << 18446744073709559808.0;
    QTest::newRow("1e25") << 1e25;
    QTest::newRow("1e40") << 1e40;
    QTest::newRow("-1e40") << -1e40;
    QTest::newRow("largest double") << std::numeric_limits<double>::max();
    QTest::newRow("infinity") << std::numeric_limits<double>::infinity();
    QTest::newRow("-infinity") << -std::numeric_limits<double>::infinity();
}

// Guards against a double too large for any field (or an overflowed sum) turning into zero or
// into a wrapped small number that a dec field would then accept.
void TestDecimal::fromDoubleOutOfRange()
{
    QFETCH(double, value);

    for (int places : {0, 2, 5}) {
        const Decimal d = Decimal::fromDouble(value, places);
        QVERIFY2(!d.fits(18, 0), qPrintable(d.toString()));
        QVERIFY2(!d.fits(18, places), qPrintable(d.toString()));
        QCOMPARE(d.isNegative(), value < 0);
        QVERIFY(!d.isZero());
        // Still out of range, with the other sign, after a subtraction from zero.
        const Decimal negated = Decimal() - d;
        QCOMPARE(negated.isNegative(), value > 0);
        QVERIFY(!negated.fits(18, places));
    }
}

void TestDecimal::fits_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<int>("digits");
    QTest::addColumn<int>("places");
    QTest::addColumn<bool>("expected");

    QTest::newRow("123456.00 in dec(7,2)") << u"123456.00"_s << 7 << 2 << false;
    QTest::newRow("99999.99 in dec(7,2)") << u"99999.99"_s << 7 << 2 << true;
    QTest::newRow("-99999.99 in dec(7,2)") << u"-99999.99"_s << 7 << 2 << true;
    QTest::newRow("99999.994 in dec(7,2)") << u"99999.994"_s << 7 << 2 << true;
    QTest::newRow("99999.995 rounds over dec(7,2)") << u"99999.995"_s << 7 << 2 << false;
    QTest::newRow("-99999.995 rounds over dec(7,2)") << u"-99999.995"_s << 7 << 2 << false;
    QTest::newRow("zero in dec(7,2)") << u"0"_s << 7 << 2 << true;
    QTest::newRow("9 in dec(1,0)") << u"9"_s << 1 << 0 << true;
    QTest::newRow("10 in dec(1,0)") << u"10"_s << 1 << 0 << false;
    QTest::newRow("9.5 rounds over dec(1,0)") << u"9.5"_s << 1 << 0 << false;
    QTest::newRow("rate in dec(11,5)") << u"0.07125"_s << 11 << 5 << true;
    QTest::newRow("largest of dec(11,5)") << u"999999.99999"_s << 11 << 5 << true;
    QTest::newRow("1000000 in dec(11,5)") << u"1000000"_s << 11 << 5 << false;
    QTest::newRow("extra places are rounded, not counted") << u"1.23456789"_s << 3 << 2 << true;
    QTest::newRow("18 digits in dec(18,0)") << u"999999999999999999"_s << 18 << 0 << true;
    QTest::newRow("17 integer digits in dec(18,2)") << u"12345678901234567"_s << 18 << 2 << false;
}

// Guards against an amount with too many integer digits being accepted by a dec field (and
// then stored cut), including one that only overflows after rounding.
void TestDecimal::fits()
{
    QFETCH(QString, value);
    QFETCH(int, digits);
    QFETCH(int, places);
    QFETCH(bool, expected);

    QCOMPARE(dec(value).fits(digits, places), expected);
}

// Guards against unitsAt() quietly giving units at a smaller scale when the value times
// 10^places does not fit 64 bits: 9.5e16 at 2 places is 9.5e18 units, and 9.5e17 instead would
// let a dec(18,2) field store a value ten times smaller.
void TestDecimal::unitsAtBeyondRange()
{
    const Decimal big = Decimal::fromInt(95000000000000000LL);
    QVERIFY2(big.unitsAt(2) > 999999999999999999LL, qPrintable(QString::number(big.unitsAt(2))));
    QVERIFY2((-big).unitsAt(2) < -999999999999999999LL,
             qPrintable(QString::number((-big).unitsAt(2))));
    QCOMPARE(Decimal::fromInt(12345678901234567LL).unitsAt(2), 1234567890123456700LL);
    QCOMPARE(Decimal(-5, 3).unitsAt(18), -5000000000000000LL);
}

// Guards against binary floating point in the sums: 0.1 + 0.2 must be exactly 0.3.
void TestDecimal::sumsAreExact()
{
    QCOMPARE(dec(u"0.1"_s) + dec(u"0.2"_s), dec(u"0.3"_s));
    QCOMPARE(dec(u"0.3"_s) - dec(u"0.1"_s), dec(u"0.2"_s));
    QCOMPARE(dec(u"1"_s) - dec(u"1.01"_s), dec(u"-0.01"_s));
    QCOMPARE((dec(u"0.1"_s) + dec(u"0.2"_s)).toString(), u"0.3"_s);
    Decimal d = dec(u"100.00"_s);
    d -= dec(u"100.005"_s);
    QCOMPARE(d.toString(), u"-0.005"_s);
}

// Guards against drift in long sums of cents, as in a total over many invoice lines.
void TestDecimal::sumOfManyCents()
{
    const Decimal cent = dec(u"0.01"_s);
    Decimal sum;
    for (int i = 0; i < 100000; ++i)
        sum += cent;
    QCOMPARE(sum, Decimal::fromInt(1000));
    QCOMPARE(sum.toString(2), u"1000.00"_s);
    for (int i = 0; i < 100000; ++i)
        sum -= cent;
    QVERIFY(sum.isZero());
}

// Guards against a sum or product beyond 64 bits wrapping round to a small or negative amount
// that a field would accept.
void TestDecimal::overflowDoesNotWrap()
{
    const Decimal top = dec(u"999999999999999999"_s);
    const Decimal sums[] = {top + top + top + top + top + top + top + top + top + top, top * top,
                            top * Decimal::fromInt(100)};
    for (const Decimal &d : sums) {
        QVERIFY2(d > top, qPrintable(d.toString()));
        QVERIFY(!d.fits(18, 0));
    }
    const Decimal low = -top * Decimal::fromInt(100);
    QVERIFY2(low < -top, qPrintable(low.toString()));
    // A sum that still fits 64 bits keeps every place.
    QCOMPARE(dec(u"10000000000000000"_s) + dec(u"0.01"_s), Decimal(1000000000000000001LL, 2));
}

void TestDecimal::product_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<QString>("expected");

    QTest::newRow("price * qty") << u"19.99"_s << u"3"_s << u"59.97"_s;
    QTest::newRow("amount * rate") << u"59.97"_s << u"0.07125"_s << u"4.2728625"_s;
    QTest::newRow("negative") << u"-1.5"_s << u"0.5"_s << u"-0.75"_s;
    QTest::newRow("two negatives") << u"-1.5"_s << u"-0.5"_s << u"0.75"_s;
    QTest::newRow("by zero") << u"-12.34"_s << u"0"_s << u"0"_s;
    QTest::newRow("18 places exactly")
        << u"0.000000001"_s << u"0.000000001"_s << u"0.000000000000000001"_s;
    QTest::newRow("half at the 19th place")
        << u"0.000000000000000005"_s << u"0.1"_s << u"0.000000000000000001"_s;
    // 1.49e-18 must round once to 1e-18, not first to 1.5e-18 and then to 2e-18.
    QTest::newRow("rounds once when cutting two places")
        << u"0.0000000001"_s << u"0.0000000149"_s << u"0.000000000000000001"_s;
    QTest::newRow("negative rounds once")
        << u"-0.0000000001"_s << u"0.0000000149"_s << u"-0.000000000000000001"_s;
    QTest::newRow("large times rate")
        << u"123456789012.34"_s << u"0.07125"_s << u"8796296217.1292250"_s;
}

// Guards against lost places in price * quantity * rate (scale 7 exactly) and against double
// rounding when a product has more places than can be held.
void TestDecimal::product()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(QString, expected);

    const Decimal p = dec(a) * dec(b);
    QCOMPARE(p, dec(expected));
    QCOMPARE(dec(b) * dec(a), dec(expected));
}

void TestDecimal::ordering_data()
{
    QTest::addColumn<QString>("a");
    QTest::addColumn<QString>("b");
    QTest::addColumn<int>("order");

    QTest::newRow("same value, other scale") << u"1.10"_s << u"1.1"_s << 0;
    QTest::newRow("zero and negative zero") << u"0.00"_s << u"-0"_s << 0;
    QTest::newRow("negatives") << u"-0.5"_s << u"0.5"_s << -1;
    QTest::newRow("more places smaller") << u"1.99999"_s << u"2"_s << -1;
    QTest::newRow("more places larger") << u"2.00001"_s << u"2"_s << 1;
    QTest::newRow("large against small scale")
        << u"999999999999999999"_s << u"0.000000000000000001"_s << 1;
    QTest::newRow("negative large") << u"-999999999999999999"_s << u"-0.000000000000000001"_s << -1;
}

// Guards against comparisons that look at units without bringing both sides to one scale.
void TestDecimal::ordering()
{
    QFETCH(QString, a);
    QFETCH(QString, b);
    QFETCH(int, order);

    const Decimal x = dec(a);
    const Decimal y = dec(b);
    QCOMPARE(x == y, order == 0);
    QCOMPARE(x < y, order < 0);
    QCOMPARE(x > y, order > 0);
    QCOMPARE(y<x, order> 0);
}

void TestDecimal::toText_data()
{
    QTest::addColumn<qint64>("units");
    QTest::addColumn<int>("scale");
    QTest::addColumn<int>("places");
    QTest::addColumn<QString>("expected");

    QTest::newRow("negative below one") << -50LL << 2 << -1 << u"-0.50"_s;
    QTest::newRow("negative below one at 2") << -50LL << 2 << 2 << u"-0.50"_s;
    QTest::newRow("padded to places") << -5LL << 1 << 2 << u"-0.50"_s;
    QTest::newRow("whole to places") << 5LL << 0 << 2 << u"5.00"_s;
    QTest::newRow("zero at 2") << 0LL << 0 << 2 << u"0.00"_s;
    QTest::newRow("zero own scale") << 0LL << 3 << -1 << u"0.000"_s;
    QTest::newRow("own scale keeps trailing zero") << 123450LL << 2 << -1 << u"1234.50"_s;
    QTest::newRow("rounded") << -123456LL << 3 << 2 << u"-123.46"_s;
    QTest::newRow("rounds to zero without sign") << -4LL << 3 << 2 << u"0.00"_s;
    QTest::newRow("whole") << 7LL << 0 << -1 << u"7"_s;
    QTest::newRow("to whole") << 75LL << 1 << 0 << u"8"_s;
    QTest::newRow("18 places") << 1LL << 18 << -1 << u"0.000000000000000001"_s;
    QTest::newRow("largest") << std::numeric_limits<qint64>::max() << 0 << -1
                             << u"9223372036854775807"_s;
    QTest::newRow("smallest") << std::numeric_limits<qint64>::min() << 2 << -1
                              << u"-92233720368547758.08"_s;
}

// Guards against a lost sign on amounts between -1 and 0 ("-0.50" shown as "0.50"), a "-0.00",
// or a wrong number of places in exports and printouts.
void TestDecimal::toText()
{
    QFETCH(qint64, units);
    QFETCH(int, scale);
    QFETCH(int, places);
    QFETCH(QString, expected);

    const QString text = Decimal(units, scale).toString(places);
    QCOMPARE(text, expected);
    // The text form reads back as the same value, as far as parse() takes 18 digits.
    if (std::count_if(text.begin(), text.end(), [](QChar c) { return c.isDigit(); }) <= 18)
        QVERIFY(Decimal::parse(text) == Decimal(units, scale).rounded(places < 0 ? scale : places));
}

QTEST_GUILESS_MAIN(TestDecimal)
#include "tst_decimal.moc"
