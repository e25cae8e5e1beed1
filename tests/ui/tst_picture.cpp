// Display pictures: how every field is shown, and how typed text is read back or refused.

#include "picture.h"
#include "picturevalidator.h"

#include <QDate>
#include <QLineEdit>
#include <QTest>

using namespace Qt::StringLiterals;

namespace {

// Every table below names a picture by its notation, so a notation that does not parse is a
// mistake in the table itself; qFatal stops the whole run instead of letting later checks fail on
// an empty optional. The locale defaults to en_US so that expected text such as "$1,234.56" or
// "Thursday, March 5, 2026" does not depend on the machine's regional settings.
Picture picture(const QString &notation, const QString &locale = u"en_US"_s)
{
    // The locale is passed as a QLocale built from its name, and the German rows of the date and
    // time tests rely on this to get their month names and 24-hour times.
    const std::optional<Picture> p = Picture::parse(notation, QLocale(locale));
    if (!p)
        qFatal("picture %s not read", qPrintable(notation));
    return *p;
}

// Expected values are written as decimal strings rather than doubles, so that amounts like
// 1234.565 or 0.123455 stay exact and their half-way rounding is really tested. An unreadable
// string aborts the run, as in the picture helper.
Decimal dec(const QString &text)
{
    const std::optional<Decimal> d = Decimal::parse(text);
    if (!d)
        qFatal("bad decimal %s in the test table", qPrintable(text));
    return *d;
}

// Date values handed to a picture are Julian day numbers, and the tests use 0 to mean "no date".
// The narrowing to qint32 matches the column type the date tables declare.
qint32 day(int y, int m, int d)
{
    return qint32(QDate(y, m, d).toJulianDay());
}

} // namespace

// Registers ShownValue with the meta-type system, which lets QTest::addColumn<ShownValue> and
// QFETCH carry it in the field-value table.
Q_DECLARE_METATYPE(ShownValue)

class TestPicture : public QObject
{
    Q_OBJECT

private Q_SLOTS:
    // Guards against a picture that some window uses being refused (the field would show
    // nothing) or being read with the wrong width, digits or alignment.
    void readsPictures_data()
    {
        // The notation is the whole picture code: a kind letter, flags such as $ and -, the width,
        // an optional .places part, and an optional trailing B or b.
        QTest::addColumn<QString>("notation");
        QTest::addColumn<int>("width");
        // For numbers this is how many integer digits fit once the other characters are counted.
        // For example, "-$9,999.99" fills n$-10.2's ten places with 4 digits. For phone and page
        // layouts it is the count of # and < places.
        QTest::addColumn<int>("digits"); // integer digits of numbers, digit places of layouts
        QTest::addColumn<bool>("right");

        // Ten characters less the minus, the dollar sign, the point, two places and one comma
        // leaves 4 digits for the negative form. A positive value gets 5, as the positive-value
        // test shows.
        QTest::newRow("money, minus") << u"n$-10.2"_s << 10 << 4 << true; // -$9,999.99
        // A seventh digit would need "-$9,999,999.99", which is 14 characters, so 6 digits fit in
        // 13.
        QTest::newRow("money, capital N") << u"N$-13.2"_s << 13 << 6 << true;
        // Without a minus flag, the sign place goes to a digit: "$99,999.99" is exactly 10.
        QTest::newRow("money, no minus") << u"n$10.2"_s << 10 << 5 << true; // $99,999.99
        QTest::newRow("small money") << u"n$-8.2"_s << 8 << 3 << true;
        // "-9,999,999,999" is 14 characters, so 10 digits fit.
        QTest::newRow("number with minus") << u"n-14"_s << 14 << 10 << true;
        // The underscore gives a plain number without grouping commas, so all 8 places hold
        // digits.
        QTest::newRow("plain whole number") << u"n_8"_s << 8 << 8 << true;
        QTest::newRow("plain, blank when zero") << u"n_8B"_s << 8 << 8 << true;
        // Six places hold "12,345" (5 digits). A sixth digit would need "123,456", which is 7
        // characters.
        QTest::newRow("grouped") << u"n6"_s << 6 << 5 << true;
        // "999,999.99" is exactly 10 characters.
        QTest::newRow("two places") << u"n10.2"_s << 10 << 6 << true;
        // Five places plus the point leave one integer digit in 7, as in "0.08250".
        QTest::newRow("tax rate") << u"n7.5"_s << 7 << 1 << true;
        // "-999,999.99" is 11 characters, while a seventh digit would need 13, so 6 digits fit in
        // 12.
        QTest::newRow("odometer") << u"n-12.2B"_s << 12 << 6 << true;
        // Text has no digits and is left-aligned, unlike every numeric and date picture in this
        // table.
        QTest::newRow("text") << u"s30"_s << 30 << 0 << false;
        QTest::newRow("text, capital S") << u"S30"_s << 30 << 0 << false;
        // "12/31/99" is the widest m/d/yy form at 8 characters. "mm/dd/yyyy" is 10.
        QTest::newRow("date m/d/yy") << u"d1"_s << 8 << 0 << true;
        QTest::newRow("date mm/dd/yyyy") << u"d2"_s << 10 << 0 << true;
        QTest::newRow("date, capital D, blank") << u"D2B"_s << 10 << 0 << true;
        // The layout sits between a pair of delimiter letters, here lowercase p, and the trailing
        // b must match that case. The refused table shows that mismatched case is not read.
        // "(###)###-####" is 13 characters, with 10 digit places counting both < and #.
        QTest::newRow("phone, optional area code") << u"p(<<<)###-####pb"_s << 13 << 10 << false;
        QTest::newRow("phone") << u"P(###)###-####PB"_s << 13 << 10 << false;
        QTest::newRow("phone template") << u"K(###)###-####KB"_s << 13 << 10 << false;
        // The extra dash makes the layout 14 wide, but it still holds 10 digit places.
        QTest::newRow("phone template, dash") << u"K(###)-###-####K"_s << 14 << 10 << false;
        // "Page <<#" is 8 characters with 3 digit places. The letters of the word are kept as
        // layout text even though P is also the delimiter letter.
        QTest::newRow("page number") << u"pPage <<#p"_s << 8 << 3 << false;
    }
    void readsPictures()
    {
        QFETCH(QString, notation);
        QFETCH(int, width);
        QFETCH(int, digits);
        QFETCH(bool, right);
        // Called without a locale argument, unlike the helper, so a notation that fails here is
        // reported as a test failure rather than aborting the run.
        const std::optional<Picture> p = Picture::parse(notation);
        QVERIFY(p);
        QCOMPARE(p->width(), width);
        QCOMPARE(p->integerDigits(), digits);
        // Only the two alignments are expected: right for numbers and dates, left for text and
        // layouts.
        QCOMPARE(p->alignment(), right ? Qt::AlignRight : Qt::AlignLeft);
    }

    // Guards against a positive amount cut to the digits of a negative one: "$46,296.80" is
    // ten characters and shows whole in a picture ten wide, while "-$46,296.80" does not.
    void positiveValuesUseTheMinusSignsPlace_data()
    {
        QTest::addColumn<QString>("notation");
        // Each row's largest positive value has one more integer digit than its largest negative
        // value, because the minus sign's place is free when the value is positive.
        QTest::addColumn<QString>("largest"); // the largest positive value shown whole
        QTest::addColumn<QString>("shown");
        QTest::addColumn<QString>("smallest"); // the largest negative value shown whole
        QTest::addColumn<QString>("negative");

        // "$99,999.99" and "-$9,999.99" are both exactly ten characters, the picture's width.
        QTest::newRow("n$-10.2") << u"n$-10.2"_s << u"99999.99"_s << u"$99,999.99"_s
                                 << u"-9999.99"_s << u"-$9,999.99"_s;
        QTest::newRow("N$-13.2") << u"N$-13.2"_s << u"9999999.99"_s << u"$9,999,999.99"_s
                                 << u"-999999.99"_s << u"-$999,999.99"_s;
        QTest::newRow("n$-11.2") << u"n$-11.2"_s << u"999999.99"_s << u"$999,999.99"_s
                                 << u"-99999.99"_s << u"-$99,999.99"_s;
        // "99,999,999,999" and "-9,999,999,999" are both 14 characters.
        QTest::newRow("n-14") << u"n-14"_s << u"99999999999"_s << u"99,999,999,999"_s
                              << u"-9999999999"_s << u"-9,999,999,999"_s;
    }
    void positiveValuesUseTheMinusSignsPlace()
    {
        QFETCH(QString, notation);
        QFETCH(QString, largest);
        QFETCH(QString, shown);
        QFETCH(QString, smallest);
        QFETCH(QString, negative);
        const Picture p = picture(notation);
        QCOMPARE(p.format(dec(largest)), shown);
        QCOMPARE(p.format(dec(smallest)), negative);
        // Reading the shown text back must give the same decimal, so the commas and dollar sign
        // that format adds are accepted by parseNumber.
        QCOMPARE(p.parseNumber(shown), dec(largest));
        QCOMPARE(p.parseNumber(negative), dec(smallest));
        // One more digit does not fit on either side.
        const Decimal step = Decimal::fromInt(1);
        // For example, 99999.99 + 1 = 100000.99 needs six integer digits, so n$-10.2 shows ten
        // '#'. On the negative side, -9999.99 - 1 = -10000.99 needs five digits after the minus
        // and also overflows.
        QCOMPARE(p.format(dec(largest) + step), QString(p.width(), u'#'));
        QCOMPARE(p.format(dec(smallest) - step), QString(p.width(), u'#'));
    }

    // Guards against a misspelt or unsupported picture being read as something else and
    // showing a value in a form nobody asked for.
    void refusesUnknownPictures_data()
    {
        QTest::addColumn<QString>("notation");
        // An empty notation must give no picture at all, not some default picture.
        QTest::newRow("empty") << QString();
        QTest::newRow("unknown letter") << u"x12"_s;
        QTest::newRow("no width") << u"n$-"_s;
        // A leading zero after the kind letter is refused, not taken as a zero-fill flag or as
        // part of the width.
        QTest::newRow("zero fill") << u"n08"_s;
        // The minus, dollar sign, point and two places already take all five characters, leaving
        // no integer digit place.
        QTest::newRow("no room for a digit") << u"n$-5.2"_s;
        // B (blank when zero) is accepted for numbers, dates and layouts in the other tables, but
        // not for text.
        QTest::newRow("text with B") << u"s30B"_s;
        QTest::newRow("unknown date format") << u"d3"_s;
        QTest::newRow("unknown time format") << u"t1"_s;
        // A layout needs at least one # or < place. "()-" has none.
        QTest::newRow("layout without digits") << u"p()-p"_s;
        // Without the closing P, the layout's end cannot be found.
        QTest::newRow("layout not closed") << u"P(###)###-####"_s;
        QTest::newRow("delimiters of different case") << u"P(###)###-####p"_s;
        // Any characters left after a complete picture make the whole notation unreadable.
        QTest::newRow("trailing rubbish") << u"n10.2x"_s;
    }
    void refusesUnknownPictures()
    {
        QFETCH(QString, notation);
        // Picture::parse returns an empty optional for each notation in the table.
        QVERIFY(!Picture::parse(notation));
    }

    // Guards against wrong signs, currency, grouping, places, rounding (halves away from zero,
    // on both sides of zero), blank zero and phone layouts, and against shown text that does
    // not read back as the value it shows.
    void formatsNumbersAndReadsThemBack_data()
    {
        QTest::addColumn<QString>("notation");
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("shown");
        // The read-back value can differ from the formatted value when the shown text was rounded,
        // or when leading zeros in a layout were lost. Both are rendered to the picture's places
        // before comparing.
        QTest::addColumn<QString>("back"); // the value read back from the shown text

        QTest::newRow("n-14 grouped")
            << u"n-14"_s << u"1234567"_s << u"1,234,567"_s << u"1234567"_s;
        QTest::newRow("n-14 negative")
            << u"n-14"_s << u"-1234567"_s << u"-1,234,567"_s << u"-1234567"_s;
        QTest::newRow("n-14 widest")
            << u"n-14"_s << u"-9999999999"_s << u"-9,999,999,999"_s << u"-9999999999"_s;
        QTest::newRow("n-14 zero shown") << u"n-14"_s << u"0"_s << u"0"_s << u"0"_s;
        // Halves round away from zero on both sides: 2.5 becomes 3 and -2.5 becomes -3.
        QTest::newRow("n-14 half up") << u"n-14"_s << u"2.5"_s << u"3"_s << u"3"_s;
        QTest::newRow("n-14 half down below zero") << u"n-14"_s << u"-2.5"_s << u"-3"_s << u"-3"_s;
        QTest::newRow("n_8 no commas")
            << u"n_8"_s << u"12345678"_s << u"12345678"_s << u"12345678"_s;
        // With B, a zero value shows as an empty string, yet empty text still reads back as 0.
        QTest::newRow("n_8B zero blank") << u"n_8B"_s << u"0"_s << QString() << u"0"_s;
        QTest::newRow("n6 grouped") << u"n6"_s << u"12345"_s << u"12,345"_s << u"12345"_s;
        QTest::newRow("n10.2 places filled")
            << u"n10.2"_s << u"1234.5"_s << u"1,234.50"_s << u"1234.5"_s;
        // 999999.994 rounds down to .99 and still fits six digits. The fit test has the
        // contrasting case, where .995 rounds up into a seventh.
        QTest::newRow("n10.2 rounds")
            << u"n10.2"_s << u"999999.994"_s << u"999,999.99"_s << u"999999.99"_s;
        QTest::newRow("n10.1 half up") << u"n10.1"_s << u"12.25"_s << u"12.3"_s << u"12.3"_s;
        // Places are filled with trailing zeros: 0.0825 shows five places as 0.08250.
        QTest::newRow("n7.5 tax rate") << u"n7.5"_s << u"0.0825"_s << u"0.08250"_s << u"0.0825"_s;
        QTest::newRow("n7.5 half up") << u"n7.5"_s << u"0.123455"_s << u"0.12346"_s << u"0.12346"_s;
        QTest::newRow("n$-10.2 negative")
            << u"n$-10.2"_s << u"-1234.56"_s << u"-$1,234.56"_s << u"-1234.56"_s;
        QTest::newRow("n$-10.2 half up")
            << u"n$-10.2"_s << u"1234.565"_s << u"$1,234.57"_s << u"1234.57"_s;
        QTest::newRow("n$-10.2 half away below zero")
            << u"n$-10.2"_s << u"-1234.565"_s << u"-$1,234.57"_s << u"-1234.57"_s;
        // -0.004 rounds to zero cents, and the zero is shown without a minus sign; reading it back
        // gives 0.
        QTest::newRow("n$-10.2 below half a cent has no sign")
            << u"n$-10.2"_s << u"-0.004"_s << u"$0.00"_s << u"0"_s;
        QTest::newRow("n$-10.2 widest")
            << u"n$-10.2"_s << u"-9999.99"_s << u"-$9,999.99"_s << u"-9999.99"_s;
        QTest::newRow("N$-13.2") << u"N$-13.2"_s << u"123456.78"_s << u"$123,456.78"_s
                                 << u"123456.78"_s;
        QTest::newRow("n$10.2 widest")
            << u"n$10.2"_s << u"99999.99"_s << u"$99,999.99"_s << u"99999.99"_s;
        QTest::newRow("n$10.2 zero shown") << u"n$10.2"_s << u"0"_s << u"$0.00"_s << u"0"_s;
        QTest::newRow("N$-10.2B zero blank") << u"N$-10.2B"_s << u"0"_s << QString() << u"0"_s;
        // B applies to the rounded value: 0.004 becomes 0.00 and is therefore shown blank.
        QTest::newRow("N$-10.2B rounds to zero, blank")
            << u"N$-10.2B"_s << u"0.004"_s << QString() << u"0"_s;
        QTest::newRow("n-12.2B negative") << u"n-12.2B"_s << u"-5"_s << u"-5.00"_s << u"-5"_s;
        QTest::newRow("p phone") << u"p(<<<)###-####pb"_s << u"2015550100"_s << u"(201)555-0100"_s
                                 << u"2015550100"_s;
        // The < places are optional area-code digits. A seven-digit number leaves them as spaces
        // instead of zeros.
        QTest::newRow("p phone, no area code")
            << u"p(<<<)###-####pb"_s << u"5550100"_s << u"(   )555-0100"_s << u"5550100"_s;
        QTest::newRow("p phone zero blank")
            << u"p(<<<)###-####pb"_s << u"0"_s << QString() << u"0"_s;
        // A < place shows a leading zero as a space, so 0125550100 shows "( 12)" and reads back as
        // the number 125550100, which is the same value without its leading zero.
        QTest::newRow("P phone, leading zero in the area code")
            << u"P(<<<)###-####PB"_s << u"0125550100"_s << u"( 12)555-0100"_s << u"125550100"_s;
        // # places show zeros, so a seven-digit value fills the area code with 000.
        QTest::newRow("P phone zeros shown")
            << u"P(###)###-####PB"_s << u"5550100"_s << u"(000)555-0100"_s << u"5550100"_s;
        QTest::newRow("K template")
            << u"K(###)###-####KB"_s << u"2015550100"_s << u"(201)555-0100"_s << u"2015550100"_s;
        QTest::newRow("K template zero blank")
            << u"K(###)###-####KB"_s << u"0"_s << QString() << u"0"_s;
        // Without B, a zero value fills every # place with 0 instead of going blank.
        QTest::newRow("K template without B shows zeros")
            << u"K(###)-###-####K"_s << u"0"_s << u"(000)-000-0000"_s << u"0"_s;
        // Two < places and one #: 7 shows as "Page   7", with the two leading places as spaces.
        QTest::newRow("page 7") << u"pPage <<#p"_s << u"7"_s << u"Page   7"_s << u"7"_s;
        QTest::newRow("page 120") << u"pPage <<#p"_s << u"120"_s << u"Page 120"_s << u"120"_s;
    }
    void formatsNumbersAndReadsThemBack()
    {
        QFETCH(QString, notation);
        QFETCH(QString, value);
        QFETCH(QString, shown);
        QFETCH(QString, back);
        const Picture p = picture(notation);
        QCOMPARE(p.format(dec(value)), shown);
        // Successful output never exceeds the picture's width. Only the overflow marker uses
        // exactly the width.
        QVERIFY(shown.size() <= p.width());
        QString why;
        // why receives the reason text when parsing fails, so a failed read reports the parser's
        // own message.
        const std::optional<Decimal> read = p.parseNumber(shown, &why);
        QVERIFY2(read, qPrintable(why));
        // parseNumber returns its result at the picture's places (as readsTypedNumbers shows with
        // "1234.50"), so the expected value is rendered at the same places before comparing
        // strings.
        QCOMPARE(read->toString(), dec(back).toString(p.places()));
    }

    // Guards against whole numbers (account numbers, page numbers) being shown differently
    // from the same value as a decimal.
    void formatsIntegers()
    {
        // formatInteger applies the same rules as format: no commas for n_8, grouping and minus
        // for n-14, and the layout for the page picture.
        QCOMPARE(picture(u"n_8"_s).formatInteger(1042), u"1042"_s);
        QCOMPARE(picture(u"n-14"_s).formatInteger(-1042), u"-1,042"_s);
        QCOMPARE(picture(u"pPage <<#p"_s).formatInteger(3), u"Page   3"_s);
        // Leading zeros are accepted when reading a whole number.
        QCOMPARE(picture(u"n_8"_s).parseInteger(u"00001042"_s), 1042);
    }

    // Guards against a value that does not fit being cut (showing a smaller amount) or shown
    // without its minus sign: it must show as # over the picture's width.
    void marksValuesThatDoNotFit_data()
    {
        QTest::addColumn<QString>("notation");
        QTest::addColumn<QString>("value");

        // 100000 needs six integer digits, while n$-10.2 holds five for positive values.
        QTest::newRow("one digit too many") << u"n$-10.2"_s << u"100000"_s;
        // -10000 needs five digits after the minus, while the negative form holds four.
        QTest::newRow("one digit too many, negative") << u"n$-10.2"_s << u"-10000"_s;
        // 99999.995 rounds half away to 100000.00, which no longer fits. The overflow is judged
        // after rounding, not on the value as given.
        QTest::newRow("too many only after rounding") << u"n$-10.2"_s << u"99999.995"_s;
        // A picture without the minus flag cannot show a negative value at all, so it overflows
        // rather than dropping the sign.
        QTest::newRow("negative without a minus sign") << u"n$10.2"_s << u"-5"_s;
        QTest::newRow("negative in a plain number") << u"n_8"_s << u"-1"_s;
        QTest::newRow("plain number too wide") << u"n_8"_s << u"123456789"_s;
        // n7.5 holds one integer digit, so 10 does not fit.
        QTest::newRow("tax rate of 10") << u"n7.5"_s << u"10"_s;
        // Eleven digits exceed the layout's ten places.
        QTest::newRow("phone of eleven digits") << u"P(###)###-####PB"_s << u"12015550100"_s;
        QTest::newRow("negative phone") << u"K(###)###-####KB"_s << u"-5"_s;
        // Three digit places hold at most 999.
        QTest::newRow("page 1000") << u"pPage <<#p"_s << u"1000"_s;
    }
    void marksValuesThatDoNotFit()
    {
        QFETCH(QString, notation);
        QFETCH(QString, value);
        const Picture p = picture(notation);
        // Every value that does not fit shows as '#' repeated to the picture's width, never as a
        // cut or signless amount.
        QCOMPARE(p.format(dec(value)), QString(p.width(), u'#'));
    }

    // Guards against the usual ways of typing a number being refused, and against typed
    // values that are not rounded to the picture's places the same way as shown ones.
    void readsTypedNumbers_data()
    {
        QTest::addColumn<QString>("notation");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("value");

        // Typed values come back at the picture's places: 1234.5 reads as 1234.50.
        QTest::newRow("plain") << u"n$-10.2"_s << u"1234.5"_s << u"1234.50"_s;
        QTest::newRow("dollar and commas") << u"n$-10.2"_s << u"$1,234.50"_s << u"1234.50"_s;
        QTest::newRow("minus") << u"n$-10.2"_s << u"-3"_s << u"-3.00"_s;
        QTest::newRow("minus after dollar") << u"n$-10.2"_s << u"$-3"_s << u"-3.00"_s;
        // An amount in parentheses reads as negative.
        QTest::newRow("parentheses") << u"n$-10.2"_s << u"(12.50)"_s << u"-12.50"_s;
        // Spaces around and inside the typed text are ignored.
        QTest::newRow("spaces") << u"n$-10.2"_s << u"  $ 7 "_s << u"7.00"_s;
        QTest::newRow("point first") << u"n$-10.2"_s << u".5"_s << u"0.50"_s;
        // Blank input is read as zero, not refused.
        QTest::newRow("blank is zero") << u"n$-10.2"_s << QString() << u"0.00"_s;
        // Typed values are rounded the same way as shown ones: 1.005 becomes 1.01 and -1.005
        // becomes -1.01.
        QTest::newRow("rounds half up") << u"n$-10.2"_s << u"1.005"_s << u"1.01"_s;
        QTest::newRow("rounds half away below zero") << u"n$-10.2"_s << u"-1.005"_s << u"-1.01"_s;
        QTest::newRow("leading zeros") << u"n_8"_s << u"00012345"_s << u"12345"_s;
        // Grouping commas are accepted even in a picture that does not show them.
        QTest::newRow("commas in a plain picture") << u"n_8"_s << u"12,345"_s << u"12345"_s;
        // A fraction of zero is accepted in a whole-number picture. A nonzero fraction is refused
        // in the next table.
        QTest::newRow("whole number with zero fraction") << u"n_8"_s << u"12.00"_s << u"12"_s;
        QTest::newRow("tax rate") << u"n7.5"_s << u".0825"_s << u"0.08250"_s;
        QTest::newRow("phone with spaces")
            << u"K(###)###-####KB"_s << u"(201) 555-0100"_s << u"2015550100"_s;
        QTest::newRow("phone with dots")
            << u"K(###)###-####KB"_s << u"201.555.0100"_s << u"2015550100"_s;
        QTest::newRow("phone digits only")
            << u"K(###)###-####KB"_s << u"2015550100"_s << u"2015550100"_s;
        // The blank entry template, with underscores in every digit place, reads as zero.
        QTest::newRow("empty phone template")
            << u"K(###)###-####KB"_s << u"(___)___-____"_s << u"0"_s;
        QTest::newRow("phone without area code")
            << u"p(<<<)###-####pb"_s << u"555-0100"_s << u"5550100"_s;
        // The layout's own text is matched without regard to case.
        QTest::newRow("page text any case") << u"pPage <<#p"_s << u"page 12"_s << u"12"_s;
    }
    void readsTypedNumbers()
    {
        QFETCH(QString, notation);
        QFETCH(QString, input);
        QFETCH(QString, value);
        QString why;
        const std::optional<Decimal> read = picture(notation).parseNumber(input, &why);
        QVERIFY2(read, qPrintable(why));
        // The comparison is on the string form, which also checks the places the value carries.
        QCOMPARE(read->toString(), value);
    }

    // Guards against input that does not fit being stored anyway (cut, rounded into another
    // amount, its sign dropped) or refused without a reason the user can act on.
    void refusesInputThatDoesNotFit_data()
    {
        QTest::addColumn<QString>("notation");
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("reason");

        QTest::newRow("letters in a number") << u"n$-10.2"_s << u"12a"_s << u"is not a number"_s;
        // With a US locale the comma is a grouping mark. "12,50" is not taken as 12.50, and is
        // refused rather than read as 1250.
        QTest::newRow("comma in place of the point")
            << u"n10.2"_s << u"12,50"_s << u"is not a number"_s;
        QTest::newRow("two signs") << u"n-14"_s << u"--3"_s << u"is not a number"_s;
        QTest::newRow("sign alone") << u"n-14"_s << u"-"_s << u"is not a number"_s;
        // The limit in the message follows the sign: five digits for positive input and four for
        // negative input, the same as when formatting.
        QTest::newRow("too many integer digits")
            << u"n$-10.2"_s << u"100000"_s << u"at most 5 digits before the decimal point"_s;
        QTest::newRow("too many integer digits, negative")
            << u"n$-10.2"_s << u"-10000"_s << u"at most 4 digits before the decimal point"_s;
        // The check happens after rounding, as when formatting: 99999.995 would become 100000.00.
        QTest::newRow("too many only after rounding")
            << u"n$-10.2"_s << u"99999.995"_s << u"at most 5 digits"_s;
        // Twenty-two digits must still produce a digit-count reason, not some other failure.
        QTest::newRow("more digits than any number holds")
            << u"n10.2"_s << u"1234567890123456789012"_s << u"at most 6 digits"_s;
        QTest::newRow("plain number too wide") << u"n_8"_s << u"123456789"_s << u"at most 8"_s;
        QTest::newRow("negative without a minus sign")
            << u"n$10.2"_s << u"-5"_s << u"takes no negative numbers"_s;
        // A value in parentheses counts as negative and is refused in a picture without a minus
        // flag.
        QTest::newRow("negative in parentheses without a minus sign")
            << u"n$10.2"_s << u"(5)"_s << u"takes no negative numbers"_s;
        QTest::newRow("fraction in a whole number")
            << u"n_8"_s << u"12.5"_s << u"whole numbers only"_s;
        QTest::newRow("phone one digit short")
            << u"K(###)###-####KB"_s << u"(201) 555-010"_s << u"has 9 digits; type all 10"_s;
        QTest::newRow("phone one digit over")
            << u"K(###)###-####KB"_s << u"1 (201) 555-0100"_s << u"has 11 digits"_s;
        QTest::newRow("phone with letters")
            << u"K(###)###-####KB"_s << u"555-CALL"_s << u"type only the digits"_s;
        // With optional area-code places, the accepted range is seven to ten digits.
        QTest::newRow("phone too short for optional area code")
            << u"p(<<<)###-####pb"_s << u"555-010"_s << u"type 7 to 10 digits"_s;
        QTest::newRow("text too long") << u"s5"_s << u"Hello world"_s << u"At most 5 characters"_s;
    }
    void refusesInputThatDoesNotFit()
    {
        QFETCH(QString, notation);
        QFETCH(QString, input);
        QFETCH(QString, reason);
        const Picture p = picture(notation);
        QString why;
        // Text pictures are read with parseText and every other kind with parseNumber. Both report
        // their reason through the same why string.
        if (p.kind() == Picture::Kind::Text)
            QVERIFY(!p.parseText(input, &why));
        else
            QVERIFY(!p.parseNumber(input, &why));
        // The reason is checked by substring only, so the surrounding wording of a message can
        // change without breaking these rows.
        QVERIFY2(why.contains(reason), qPrintable(why));
    }

    // Guards against wrong date layouts, no date (0) not shown blank, and dates that do not
    // read back to the same day, in the fixed pictures and in regional long dates.
    void formatsDatesAndReadsThemBack_data()
    {
        QTest::addColumn<QString>("notation");
        QTest::addColumn<QString>("locale");
        // The value is a Julian day number, as produced by the day helper, or 0 for no date.
        QTest::addColumn<qint32>("value");
        QTest::addColumn<QString>("shown");

        QTest::newRow("d1") << u"d1"_s << u"en_US"_s << day(2026, 3, 5) << u"3/5/26"_s;
        QTest::newRow("d1 last century")
            << u"d1"_s << u"en_US"_s << day(1999, 12, 31) << u"12/31/99"_s;
        QTest::newRow("d2") << u"d2"_s << u"en_US"_s << day(2026, 3, 5) << u"03/05/2026"_s;
        QTest::newRow("d2 leap day")
            << u"d2"_s << u"en_US"_s << day(2024, 2, 29) << u"02/29/2024"_s;
        // Day 0 shows blank even without B in the picture, unlike a zero number.
        QTest::newRow("d1 no date") << u"d1"_s << u"en_US"_s << 0 << QString();
        QTest::newRow("d2B no date") << u"d2B"_s << u"en_US"_s << 0 << QString();
        QTest::newRow("D17 US") << u"D17"_s << u"en_US"_s << day(2026, 3, 5)
                                << u"Thursday, March 5, 2026"_s;
        // Long dates follow the picture's locale, including its month and weekday names and its
        // word order.
        QTest::newRow("D17 German")
            << u"D17"_s << u"de_DE"_s << day(2026, 3, 5) << u"Donnerstag, 5. M\u00e4rz 2026"_s;
        QTest::newRow("D17 no date") << u"D17"_s << u"en_US"_s << 0 << QString();
    }
    void formatsDatesAndReadsThemBack()
    {
        QFETCH(QString, notation);
        QFETCH(QString, locale);
        QFETCH(qint32, value);
        QFETCH(QString, shown);
        const Picture p = picture(notation, locale);
        QCOMPARE(p.formatDate(value), shown);
        // Even the longest regional long date must fit within the picture's width.
        QVERIFY(shown.size() <= p.width());
        QString why;
        // The shown text must read back to the same day, including 0 from blank text.
        QCOMPARE(p.parseDate(shown, &why), std::optional<qint32>(value));
    }

    // Guards against the typed date forms being refused or a month and day swapped.
    void readsTypedDates_data()
    {
        // The "m/d" row expects the current year, so the year is taken from the clock when the
        // table is built.
        const int year = QDate::currentDate().year();
        QTest::addColumn<QString>("notation");
        QTest::addColumn<QString>("input");
        QTest::addColumn<qint32>("value");

        QTest::newRow("m/d/yy into d2") << u"d2"_s << u"3/5/26"_s << day(2026, 3, 5);
        QTest::newRow("mm/dd/yyyy into d1") << u"d1"_s << u"03/05/2026"_s << day(2026, 3, 5);
        // A date typed without a year lands in the current year.
        QTest::newRow("m/d is this year") << u"d2"_s << u"12/24"_s << day(year, 12, 24);
        QTest::newRow("dashes") << u"d2"_s << u"3-5-2026"_s << day(2026, 3, 5);
        // Numeric input is accepted by the long-date picture as well.
        QTest::newRow("numbers into the long date") << u"D17"_s << u"3/5/2026"_s << day(2026, 3, 5);
        // Blank input reads as no date (0), and why stays empty.
        QTest::newRow("blank is no date") << u"d2"_s << u"  "_s << 0;
    }
    void readsTypedDates()
    {
        QFETCH(QString, notation);
        QFETCH(QString, input);
        QFETCH(qint32, value);
        QString why;
        QCOMPARE(picture(notation).parseDate(input, &why), std::optional<qint32>(value));
        // Successful reads must leave why empty, so a warning attached to an accepted date also
        // fails the test.
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }

    // Guards against impossible dates being rolled into another day instead of refused.
    void refusesDatesThatDoNotExist_data()
    {
        QTest::addColumn<QString>("input");
        QTest::addColumn<QString>("reason");

        // Impossible dates are refused with the month, year and day named, not rolled forward into
        // March.
        QTest::newRow("30 February") << u"2/30/2026"_s << u"February 2026 has no day 30"_s;
        QTest::newRow("29 February, no leap year") << u"2/29/2027"_s << u"has no day 29"_s;
        QTest::newRow("day 0") << u"3/0/2026"_s << u"has no day 0"_s;
        QTest::newRow("month 13") << u"13/1/2026"_s << u"13 is not a month"_s;
        // Only two-digit and four-digit years are accepted.
        QTest::newRow("three-digit year") << u"1/2/203"_s << u"two or four digits"_s;
        QTest::newRow("year 0") << u"1/2/0000"_s << u"no year 0"_s;
        // Inputs with the wrong number of parts, or none at all, get the same hint naming the
        // accepted forms.
        QTest::newRow("four parts") << u"1/2/2026/4"_s << u"m/d/yy or mm/dd/yyyy"_s;
        QTest::newRow("one part") << u"12"_s << u"m/d/yy or mm/dd/yyyy"_s;
        QTest::newRow("words") << u"tomorrow"_s << u"m/d/yy or mm/dd/yyyy"_s;
    }
    void refusesDatesThatDoNotExist()
    {
        QFETCH(QString, input);
        QFETCH(QString, reason);
        QString why;
        QVERIFY(!picture(u"d2"_s).parseDate(input, &why));
        QVERIFY2(why.contains(reason), qPrintable(why));
    }

    // Guards against two-digit years all landing in one century (a promised date in 2030
    // typed as 30 read as 1930).
    void windowsTwoDigitYears_data()
    {
        QTest::addColumn<int>("yy");
        QTest::addColumn<int>("reference");
        QTest::addColumn<int>("year");

        // From these rows, the window runs from 80 years before the reference year to 19 years
        // after it. For reference 2026, 45 gives 2045 and 46 gives 1946.
        QTest::newRow("this year") << 26 << 2026 << 2026;
        QTest::newRow("19 years ahead") << 45 << 2026 << 2045;
        QTest::newRow("80 years back") << 46 << 2026 << 1946;
        QTest::newRow("99") << 99 << 2026 << 1999;
        QTest::newRow("00") << 0 << 2026 << 2000;
        // The window crosses the century boundary: with reference 2085 the range is 2005 to 2104,
        // so 04 gives 2104 and 05 gives 2005.
        QTest::newRow("window across a century, ahead") << 4 << 2085 << 2104;
        QTest::newRow("window across a century, back") << 5 << 2085 << 2005;
    }
    void windowsTwoDigitYears()
    {
        QFETCH(int, yy);
        QFETCH(int, reference);
        QFETCH(int, year);
        // The reference year is passed in, so the windowing is tested without depending on the
        // clock.
        QCOMPARE(Picture::expandTwoDigitYear(yy, reference), year);
    }

    // Guards against a list and a form showing one value differently: a real rounded twice,
    // a day number (or its digits kept as text) shown as a number, a phone kept with its
    // punctuation shown as "#"s, a blank joined field shown as zero, or a blank phone text
    // shown as "(000)000-0000".
    void formatsFieldValues_data()
    {
        QTest::addColumn<QString>("notation");
        // ShownValue holds whichever form a field keeps (an integer, a real, a decimal, text, or
        // nothing), and formatValue chooses the conversion from that form together with the
        // picture.
        QTest::addColumn<ShownValue>("value");
        QTest::addColumn<QString>("shown");
        // A whole number given to a date picture is taken as a day number.
        QTest::newRow("day number as a date")
            << u"d2"_s << ShownValue(qint64(day(2026, 12, 11))) << u"12/11/2026"_s;
        // A date kept as the digits of its day number in a text field.
        QTest::newRow("day number held as digits")
            << u"d2"_s << ShownValue(QString::number(day(2026, 3, 14))) << u"03/14/2026"_s;
        // Text of only spaces in a date picture with B means no date and shows blank.
        QTest::newRow("no day held as digits") << u"d2B"_s << ShownValue(u"  "_s) << QString();
        QTest::newRow("whole number") << u"n-14"_s << ShownValue(qint64(-1234)) << u"-1,234"_s;
        // 2.125 is exact in binary, so it is truly a half and rounds away from zero to 2.13.
        QTest::newRow("real, half away from zero") << u"n_6.2"_s << ShownValue(2.125) << u"2.13"_s;
        // 0.4951171875 is exact in binary: rounded once it is 0, rounded to cents first 1.
        QTest::newRow("real rounded once") << u"n_4"_s << ShownValue(0.4951171875) << u"0"_s;
        // A real value in a text picture is shown as its digits, not through any numeric layout.
        QTest::newRow("real in a text picture") << u"s10"_s << ShownValue(2.5) << u"2.5"_s;
        QTest::newRow("decimal") << u"n7.5"_s << ShownValue(dec(u"0.0725"_s)) << u"0.07250"_s;
        // Text longer than the picture is cut to its width: five characters here.
        QTest::newRow("text cut") << u"s5"_s << ShownValue(u"Springfield"_s) << u"Sprin"_s;
        // Phone text is reduced to its digits before being laid out again, so "(217) 555-0100"
        // loses its space and shows as "(217)555-0100".
        QTest::newRow("phone kept with punctuation")
            << u"P(###)###-####P"_s << ShownValue(u"(217) 555-0100"_s) << u"(217)555-0100"_s;
        QTest::newRow("phone as digits")
            << u"P(###)###-####P"_s << ShownValue(u"2175550100"_s) << u"(217)555-0100"_s;
        // An empty ShownValue shows blank, even though this picture has no B and would show
        // "$0.00" for a zero.
        QTest::newRow("blank joined field") << u"n$-10.2"_s << ShownValue() << QString();
        // Blank phone text shows blank instead of a zero-filled layout.
        QTest::newRow("blank phone text")
            << u"P(###)###-####P"_s << ShownValue(QString()) << QString();
        QTest::newRow("phone text of spaces")
            << u"P(###)###-####P"_s << ShownValue(u"   "_s) << QString();
    }
    void formatsFieldValues()
    {
        QFETCH(QString, notation);
        QFETCH(ShownValue, value);
        QFETCH(QString, shown);
        QCOMPARE(picture(notation).formatValue(value), shown);
    }

    // Guards against the time value's origin (midnight is 1, 0 is no time) being off by one
    // or the regional form not reading back.
    void formatsTimesAndReadsThemBack_data()
    {
        QTest::addColumn<QString>("locale");
        QTest::addColumn<QTime>("time");
        QTest::addColumn<QString>("shown");

        QTest::newRow("US afternoon") << u"en_US"_s << QTime(14, 30) << u"2:30 PM"_s;
        QTest::newRow("US midnight") << u"en_US"_s << QTime(0, 0) << u"12:00 AM"_s;
        QTest::newRow("German") << u"de_DE"_s << QTime(14, 30) << u"14:30"_s;
        QTest::newRow("last minute") << u"de_DE"_s << QTime(23, 59) << u"23:59"_s;
    }
    void formatsTimesAndReadsThemBack()
    {
        QFETCH(QString, locale);
        QFETCH(QTime, time);
        QFETCH(QString, shown);
        const Picture p = picture(u"T7"_s, locale);
        // The time value is hundredths of a second since midnight plus one, so that 0 can mean no
        // time. For example, 14:30 is 52,200,000 ms, which becomes 5,220,000 + 1 = 5,220,001.
        const qint32 value = Picture::timeValue(time);
        QCOMPARE(value, time.msecsSinceStartOfDay() / 10 + 1);
        // Locale data can put a narrow no-break space (U+202F) before AM/PM, so it is replaced
        // with an ordinary space to match the expected strings.
        QCOMPARE(p.formatTime(value).replace(QChar(0x202F), u' '), shown);
        QString why;
        // The regional form must parse back to the exact same time value.
        QCOMPARE(p.parseTime(shown, &why), std::optional<qint32>(value));
    }

    // Guards against no time (0) shown as midnight, values outside a day shown as a time, and
    // the plain typed forms being refused.
    void timeEdges()
    {
        const Picture p = picture(u"T7"_s);
        // Zero is no time and shows blank, while 1 is midnight.
        QCOMPARE(p.formatTime(0), QString());
        QCOMPARE(p.formatTime(1), u"12:00 AM"_s);
        // The last moment of a day gives 86,399,999 ms / 10 + 1 = 8,640,000, so 8,640,001 lies
        // outside any day and shows as '#' over the width.
        QCOMPARE(p.formatTime(8640001), QString(p.width(), u'#'));
        QCOMPARE(p.parseTime(u"14:30"_s), Picture::timeValue(QTime(14, 30)));
        // Both a 24-hour form and a lowercase am/pm form without a space are accepted.
        QCOMPARE(p.parseTime(u"2:30pm"_s), Picture::timeValue(QTime(14, 30)));
        // Blank input reads as 0, meaning no time.
        QCOMPARE(p.parseTime(u""_s), 0);
        QString why;
        // Hour 25 is refused, not wrapped to 01:00.
        QVERIFY(!p.parseTime(u"25:00"_s, &why));
        QVERIFY2(why.contains(u"is not a time"_s), qPrintable(why));
    }

    // Guards against text overflowing its picture, stored padding shown, and numbers shown
    // through a text picture (quantities printed through s5) being mangled.
    void formatsText()
    {
        // Text longer than s5 is cut to its first five characters.
        QCOMPARE(picture(u"s5"_s).formatText(u"Hello world"_s), u"Hello"_s);
        // Trailing padding in stored text is not shown.
        QCOMPARE(picture(u"S30"_s).formatText(u"Smith     "_s), u"Smith"_s);
        // Numbers printed through a text picture appear as plain digits.
        QCOMPARE(picture(u"s5"_s).formatInteger(12), u"12"_s);
        QCOMPARE(picture(u"s5"_s).parseText(u"Hello"_s), u"Hello"_s);
    }

    // Guards against a number kept in a text field (an order date as day-number digits)
    // not converting between its stored digits and the picture.
    void convertsNumbersKeptAsText()
    {
        const Picture date = picture(u"d2"_s);
        // The stored form is the decimal digits of the day number.
        const QString stored = QString::number(day(2026, 3, 5));
        QCOMPARE(date.formatText(stored), u"03/05/2026"_s);
        // Typed dates are converted back to day-number digits, so the stored text matches what
        // formatText expects.
        QCOMPARE(date.parseText(u"3/5/2026"_s), stored);
        // Empty text stays empty in both directions, rather than becoming day 0 digits.
        QCOMPARE(date.parseText(QString()), QString());
        QCOMPARE(date.formatText(QString()), QString());
        // A numeric picture reading into a text field stores the value at the picture's places,
        // without the dollar sign or commas.
        QCOMPARE(picture(u"n$-10.2"_s).parseText(u"$1,234.5"_s), u"1234.50"_s);
        // Text that is not a number overflows like a value that does not fit: ten '#', the width
        // of n$-10.2.
        QCOMPARE(picture(u"n$-10.2"_s).formatText(u"abc"_s), QString(10, u'#'));
    }

    // Guards against a validator that lets keystrokes past the picture through (an eleventh
    // digit, a third decimal), drops a character a number cannot hold (so that "1.5" became 15
    // and "4O.00" became 4.00 without a word) or blocks text on its way to a value.
    void validatesTyping_data()
    {
        QTest::addColumn<QString>("notation");
        QTest::addColumn<QString>("input");
        QTest::addColumn<int>("state");

        // The states are stored as ints so that a plain int column can hold them, and the enum is
        // cast back before comparing.
        const int ok = QValidator::Acceptable;
        const int partial = QValidator::Intermediate;
        const int refused = QValidator::Invalid;
        QTest::newRow("ten digits") << u"K(###)###-####KB"_s << u"(201)555-0100"_s << ok;
        QTest::newRow("blank template") << u"K(###)###-####KB"_s << u"(___)___-____"_s << ok;
        // A template that is only partly filled is Intermediate, so editing can continue while the
        // field cannot yet be accepted.
        QTest::newRow("six digits") << u"K(###)###-####KB"_s << u"(201)555-____"_s << partial;
        // An eleventh digit is refused at the keystroke, because the layout has only ten places.
        QTest::newRow("eleven digits") << u"K(###)###-####KB"_s << u"20155501001"_s << refused;
        QTest::newRow("letter in phone") << u"K(###)###-####KB"_s << u"20a"_s << refused;
        QTest::newRow("money") << u"n$-10.2"_s << u"-$1,234.5"_s << ok;
        QTest::newRow("minus alone") << u"n$-10.2"_s << u"-"_s << partial;
        // A letter in a number is Intermediate rather than Invalid, so the character stays visible
        // and parseNumber later reports why it is refused, instead of the letter being silently
        // dropped.
        QTest::newRow("letter in money") << u"n$-10.2"_s << u"12a"_s << partial;
        QTest::newRow("fifth integer digit") << u"n$-10.2"_s << u"12345"_s << ok;
        // The validator counts integer digits against the positive limit of five.
        QTest::newRow("sixth integer digit") << u"n$-10.2"_s << u"123456"_s << refused;
        // A third decimal place is more than n$-10.2 holds, and is refused at the keystroke.
        QTest::newRow("third decimal") << u"n$-10.2"_s << u"1.234"_s << refused;
        // A minus in a picture without one is still Intermediate, so the text stays and the
        // refusal reason comes from parsing.
        QTest::newRow("minus where none is shown") << u"n$10.2"_s << u"-"_s << partial;
        QTest::newRow("point in a whole number") << u"n_8"_s << u"1."_s << partial;
        QTest::newRow("letter O for a zero") << u"n$10.2"_s << u"4O.00"_s << partial;
        QTest::newRow("fraction in a whole number") << u"n-6"_s << u"1.5"_s << partial;
        QTest::newRow("date") << u"d2"_s << u"3/5/2026"_s << ok;
        // A date that has only been partly typed is Intermediate, while a letter or a fourth part
        // is refused outright.
        QTest::newRow("date on its way") << u"d2"_s << u"3/"_s << partial;
        QTest::newRow("letters in a date") << u"d2"_s << u"3/x"_s << refused;
        QTest::newRow("fourth date part") << u"d2"_s << u"3/5/26/"_s << refused;
        QTest::newRow("text that fits") << u"s5"_s << u"Hello"_s << ok;
        QTest::newRow("text too long") << u"s5"_s << u"Hello!"_s << refused;
    }
    void validatesTyping()
    {
        QFETCH(QString, notation);
        QFETCH(QString, input);
        QFETCH(int, state);
        PictureValidator validator(picture(notation));
        // The cursor is placed at the end, as if the whole input had just been typed.
        int pos = int(input.size());
        QCOMPARE(int(validator.validate(input, pos)), state);
    }

    // Guards against an entry template whose mask lets letters in, loses the layout's own
    // text (letters of "Page" being taken as mask codes) or gives text the picture cannot
    // read back.
    void entryTemplateTakesDigits_data()
    {
        QTest::addColumn<QString>("notation");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QString>("text");
        QTest::addColumn<qint64>("value");

        // The input mask skips letters in a digit place, so the stray a and x are dropped and the
        // ten digits fill the layout.
        QTest::newRow("ten digits, letters ignored") << u"K(###)###-####KB"_s << u"201a555x0100"_s
                                                     << u"(201)555-0100"_s << qint64(2015550100);
        QTest::newRow("template with a dash") << u"K(###)-###-####K"_s << u"2015550100"_s
                                              << u"(201)-555-0100"_s << qint64(2015550100);
        // The layout's own text "Page " is fixed in the mask, so only the digits are typed.
        QTest::newRow("page number") << u"pPage <<#p"_s << u"12"_s << u"Page 12"_s << qint64(12);
    }
    void entryTemplateTakesDigits()
    {
        QFETCH(QString, notation);
        QFETCH(QString, keys);
        QFETCH(QString, text);
        QFETCH(qint64, value);
        const Picture p = picture(notation);
        QLineEdit edit;
        // The mask is derived from the picture, and for these layouts it keeps the literal
        // characters around the digit places.
        edit.setInputMask(p.inputMask());
        // The validator is parented to the edit, so it is deleted along with it.
        edit.setValidator(new PictureValidator(p, &edit));
        // Starting at position 0 makes the typed keys fill the mask from its first digit place.
        edit.setCursorPosition(0);
        QTest::keyClicks(&edit, keys);
        QCOMPARE(edit.text(), text);
        QString why;
        // The text the widget produces must read back as the intended whole number through the
        // same picture.
        QCOMPARE(p.parseInteger(edit.text(), &why), std::optional<qint64>(value));
    }

    // Guards against an incomplete phone in the template being stored as a shorter number.
    void entryTemplateRefusesNineDigits()
    {
        const Picture p = picture(u"K(###)###-####KB"_s);
        QLineEdit edit;
        // Only the mask is set here, with no validator, so this checks that the mask alone reports
        // nine digits as incomplete.
        edit.setInputMask(p.inputMask());
        edit.setCursorPosition(0);
        // Nine digits leave the last place of the ten-digit layout empty.
        QTest::keyClicks(&edit, u"201555010"_s);
        QVERIFY(!edit.hasAcceptableInput());
        QString why;
        // Parsing the incomplete text must fail with a reason, not yield a nine-digit number.
        QVERIFY(!p.parseNumber(edit.text(), &why));
        QVERIFY2(why.contains(u"type all 10 digits"_s), qPrintable(why));
    }
};

// A full application object is created because the entry-template tests build QLineEdit widgets,
// unlike the GUI-less main used for the matcher tests.
QTEST_MAIN(TestPicture)
#include "tst_picture.moc"
