/*
 * Converts the fields of a raw record buffer to text and back. formatField and shownField find a
 * field's bytes at its offset plus element times element size and decode them by kind. parseField
 * trims the text and, for fields that hold a date or a time, first tries the ISO form; otherwise
 * it hands the text to parseWhole, parseDec, the real branch or parseText. Each of these checks
 * the whole value before writing, so a refused text leaves the record's bytes as they were.
 * readIsoDate and readIsoTime answer with Written so that text not in the ISO form falls back to
 * the plain number, while a well-formed but impossible date or time is refused.
 */
#include "fieldvalue.h"

#include <QDate>
#include <QLocale>
#include <QTime>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Bytes of one element: for an array of four Longs (size 16, count 4) this is 4; for a plain field
// count is 1, so it is the whole size.
int elementSize(const FieldDecl &f)
{
    return f.size / f.count;
}

// Records are packed with alignment 1, so values are copied out with memcpy instead of being read
// through a cast pointer that might be misaligned.
template <typename T> T load(const unsigned char *p)
{
    T v;
    std::memcpy(&v, p, sizeof v);
    return v;
}

template <typename T> void store(unsigned char *p, T v)
{
    std::memcpy(p, &v, sizeof v);
}

// For length 7 and places 2 this gives "dec(7,2)", the notation used in refusal messages.
QString decName(const FieldDecl &f)
{
    return QStringLiteral("dec(%1,%2)").arg(f.length).arg(f.places);
}

// True for an optional sign followed by digits (and, when \p decimal, thousands commas and one
// decimal point).
bool isNumeral(QStringView t, bool decimal)
{
    // With decimal set, "-1,234.5" passes; commas are accepted only before the point, a second
    // point fails, and "+" alone fails because no digit was seen. The ASCII test rejects other
    // scripts' digits that QChar::isDigit accepts.
    if (!t.isEmpty() && (t[0] == u'-' || t[0] == u'+'))
        t = t.mid(1);
    bool digit = false;
    bool point = false;
    for (QChar c : t) {
        if (c.isDigit() && c.unicode() < 128)
            digit = true;
        else if (decimal && c == u'.' && !point)
            point = true;
        else if (!(decimal && c == u',' && !point))
            return false;
    }
    return digit;
}

FieldParse refuse(QString reason)
{
    return FieldParse{std::move(reason)};
}

// 8,640,000 hundredths of a second; time values run from 1 (midnight) to this number, because 0 is
// kept for no time.
constexpr qint32 TimeValuesPerDay = 24 * 60 * 60 * 100;

// The digits of \p t read as a number, or -1 when it is empty, holds anything but digits or
// more of them than a day number has.
int digitsValue(QStringView t)
{
    // Nine digits at most keep v within int, since 999,999,999 is below 2^31. Signs, spaces and
    // empty text all give -1.
    if (t.isEmpty() || t.size() > 9)
        return -1;
    int v = 0;
    for (QChar c : t) {
        if (c < u'0' || c > u'9')
            return -1;
        v = v * 10 + (c.unicode() - u'0');
    }
    return v;
}

// "2026-12-12" for a day number in the years 1 to 9999; empty for any other.
QString isoDate(qint64 day)
{
    // 2440588 gives "1970-01-01"; a day whose year falls outside 1 to 9999 gives empty text, so
    // the caller prints its digits.
    const QDate d = QDate::fromJulianDay(day);
    if (!d.isValid() || d.year() < 1 || d.year() > 9999)
        return {};
    return d.toString(Qt::ISODate);
}

// "14:05:09" for a time value of a day, with ".25" when it has hundredths; empty for any other.
QString isoTime(qint32 time)
{
    // Undoes the +1 offset: 5070926 gives 5070925 hundredths, 50709 seconds, so 14:05:09 and then
    // ".25". A value of 1 is "00:00:00".
    if (time < 1 || time > TimeValuesPerDay)
        return {};
    const qint32 hundredths = time - 1;
    const qint32 seconds = hundredths / 100;
    QString text = QStringLiteral("%1:%2:%3")
                       .arg(seconds / 3600, 2, 10, QChar(u'0'))
                       .arg(seconds / 60 % 60, 2, 10, QChar(u'0'))
                       .arg(seconds % 60, 2, 10, QChar(u'0'));
    if (hundredths % 100)
        text += QStringLiteral(".%1").arg(hundredths % 100, 2, 10, QChar(u'0'));
    return text;
}

// No: the text is not in the form, so the caller reads it as a plain number. Wrong: the form
// matched but names no date or time, so it is refused. Yes: the value was written.
enum class Written
{
    No,
    Yes,
    Wrong
};

// Reads "YYYY-MM-DD" into \p day; No when \p t has not that form.
Written readIsoDate(QStringView t, qint32 *day)
{
    if (t.size() != 10 || t[4] != u'-' || t[7] != u'-')
        return Written::No;
    const int year = digitsValue(t.left(4));
    const int month = digitsValue(t.mid(5, 2));
    const int dayOfMonth = digitsValue(t.mid(8, 2));
    if (year < 0 || month < 0 || dayOfMonth < 0)
        return Written::No;
    // A year of 0 and an impossible day such as "2026-02-30" are in the form but no date, so they
    // are Wrong rather than read as numbers.
    if (year < 1 || !QDate::isValid(year, month, dayOfMonth))
        return Written::Wrong;
    *day = qint32(QDate(year, month, dayOfMonth).toJulianDay());
    return Written::Yes;
}

// Reads "HH:MM", "HH:MM:SS" or "HH:MM:SS.cc" into \p time; No when \p t has none of these forms.
Written readIsoTime(QStringView t, qint32 *time)
{
    // Lengths 6, 7 and 9 are rejected: "14:05:09." has an empty fraction, which digitsValue
    // refuses. A one-digit fraction is tenths, so ".5" becomes 50 hundredths.
    if (t.size() < 5 || t[2] != u':')
        return Written::No;
    const int hour = digitsValue(t.left(2));
    const int minute = digitsValue(t.mid(3, 2));
    int second = 0;
    int hundredths = 0;
    if (hour < 0 || minute < 0)
        return Written::No;
    if (t.size() > 5) {
        if (t.size() < 8 || t[5] != u':' || (second = digitsValue(t.mid(6, 2))) < 0)
            return Written::No;
        if (t.size() > 8) {
            const QStringView fraction = t.mid(9);
            if (t[8] != u'.' || fraction.size() > 2 || (hundredths = digitsValue(fraction)) < 0)
                return Written::No;
            if (fraction.size() == 1)
                hundredths *= 10;
        }
    }
    // "24:00" and "12:60" match the form, so they are Wrong rather than falling back to a plain
    // number.
    if (hour > 23 || minute > 59 || second > 59)
        return Written::Wrong;
    *time = ((hour * 60 + minute) * 60 + second) * 100 + hundredths + 1;
    return Written::Yes;
}

// The default branch covers Long and Date, both four bytes. An empty text stores 0; the caller has
// already trimmed the text.
FieldParse parseWhole(const FieldDecl &f, QStringView text, unsigned char *p)
{
    qint64 lowest = 0;
    qint64 highest = 0;
    switch (f.kind) {
    case FieldKind::Byte:
        lowest = 0;
        highest = 255;
        break;
    case FieldKind::Short:
        lowest = std::numeric_limits<qint16>::min();
        highest = std::numeric_limits<qint16>::max();
        break;
    default:
        lowest = std::numeric_limits<qint32>::min();
        highest = std::numeric_limits<qint32>::max();
        break;
    }
    qint64 v = 0;
    if (!text.isEmpty()) {
        bool ok = false;
        v = text.toLongLong(&ok);
        // toLongLong fails both for non-numbers and for more digits than 64 bits hold; isNumeral
        // tells the two apart so the message fits.
        if (!ok) {
            // Digits too many for 64 bits are a number all the same, only out of range.
            if (!isNumeral(text, false))
                return refuse(QStringLiteral("is not a whole number"));
            return refuse(QStringLiteral("is out of range (%1 to %2)").arg(lowest).arg(highest));
        }
    }
    if (v < lowest || v > highest)
        return refuse(QStringLiteral("is out of range (%1 to %2)").arg(lowest).arg(highest));
    switch (f.kind) {
    case FieldKind::Byte:
        *p = static_cast<unsigned char>(v);
        break;
    case FieldKind::Short:
        store(p, static_cast<qint16>(v));
        break;
    default:
        store(p, static_cast<qint32>(v));
        break;
    }
    return {};
}

// A blank text stores the default-constructed Decimal, which parseField's contract describes as
// zero.
FieldParse parseDec(const FieldDecl &f, QStringView text, unsigned char *p)
{
    Decimal v;
    if (!text.isEmpty()) {
        const std::optional<Decimal> parsed = Decimal::parse(text);
        if (!parsed) {
            // Decimal reads at most 18 digits; more digits are a number all the same.
            if (!isNumeral(text, true))
                return refuse(QStringLiteral("is not a decimal number"));
            return refuse(QStringLiteral("has too many digits for %1").arg(decName(f)));
        }
        v = *parsed;
    }
    // A value the field cannot keep exactly is refused, never rounded on its way in.
    if (v.rounded(f.places) != v) {
        // Finds the decimal places the value really has: for 1.2500 with scale 4, rounding to 3
        // and to 2 places keeps the value and rounding to 1 gives 1.3, so places ends at 2.
        // Because rounding to f.places changes v, places always stays above f.places.
        int places = v.scale();
        while (v.rounded(places - 1) == v)
            --places;
        return refuse(QStringLiteral("has %1 decimal %2; %3 keeps %4")
                          .arg(places)
                          .arg(places == 1 ? QStringLiteral("place") : QStringLiteral("places"))
                          .arg(decName(f))
                          .arg(f.places == 0 ? QStringLiteral("none") : QString::number(f.places)));
    }
    // encodeDec writes its bytes only when the units fit the digits, so a refusal here also leaves
    // the field untouched.
    if (!v.fits(f.length, f.places) || !fieldcodec::encodeDec(p, f.length, v.unitsAt(f.places)))
        return refuse(QStringLiteral("is too large for %1").arg(decName(f)));
    return {};
}

// With lineBreaks set, which only memos use, line feed, carriage return and tab are allowed. An
// escape (0x1B) is reported as "U+001B".
FieldParse refuseControls(QStringView text, bool lineBreaks)
{
    for (QChar c : text)
        if (isControlCharacter(c) && !(lineBreaks && (c == u'\n' || c == u'\r' || c == u'\t')))
            return refuse(
                QStringLiteral("holds a control character (U+%1)")
                    .arg(QString::number(c.unicode(), 16).rightJustified(4, u'0').toUpper()));
    return {};
}

// The limit is in UTF-8 bytes, not characters, and an over-long text is refused rather than cut,
// so the assign calls below always receive text that fits. A ctext(9) field takes 8 bytes, keeping
// one for the terminating zero.
FieldParse parseText(const FieldDecl &f, QStringView text, unsigned char *p)
{
    if (FieldParse controls = refuseControls(text, false); !controls)
        return controls;
    const QByteArray utf8 = text.toUtf8();
    auto *data = reinterpret_cast<char *>(p);
    if (f.kind == FieldKind::CText) {
        if (utf8.size() > f.length - 1)
            return refuse(
                QStringLiteral("is longer than the field (%1 bytes at most)").arg(f.length - 1));
        fieldcodec::assignCText(data, f.length, utf8);
        return {};
    }
    if (utf8.size() > f.length)
        return refuse(QStringLiteral("is longer than the field (%1 bytes at most)").arg(f.length));
    fieldcodec::assignText(data, f.length, utf8);
    return {};
}

} // namespace

QString formatField(const FileDecl &decl, int field, const unsigned char *record, int element)
{
    const FieldDecl &f = decl.fields[field];
    Q_ASSERT(f.kind != FieldKind::Group && element >= 0 && element < f.count);
    const unsigned char *p = record + f.offset + element * elementSize(f);
    switch (f.kind) {
    case FieldKind::Byte:
        return QString::number(*p);
    case FieldKind::Short:
        return QString::number(load<qint16>(p));
    case FieldKind::Long:
    case FieldKind::Date: {
        const qint32 v = load<qint32>(p);
        // A Date field's declaration marks it as holding a date, so plain digits come only from a
        // Long marked as a value.
        if (f.holds == FieldHolds::Value)
            return QString::number(v);
        // No date or time is blank; a value outside the calendar or the day keeps its digits.
        if (v == 0)
            return {};
        const QString iso = f.holds == FieldHolds::Time ? isoTime(v) : isoDate(v);
        return iso.isEmpty() ? QString::number(v) : iso;
    }
    case FieldKind::Real:
        // The shortest digits that convert back to the same double, so formatting and then parsing
        // keeps the value exact.
        return QString::number(load<double>(p), 'g', QLocale::FloatingPointShortest);
    case FieldKind::Dec:
        // toString(f.places) always writes the field's places, for example 5.00 in a dec(7,2).
        return Decimal(fieldcodec::decodeDec(p, f.length), f.places).toString(f.places);
    case FieldKind::Text: {
        const auto *c = reinterpret_cast<const char *>(p);
        const QString text = QString::fromUtf8(c, fieldcodec::trimmedLength(c, f.length));
        // The digits of a day number kept as text; any other text is written as it is.
        if (f.holds == FieldHolds::Date) {
            // digitsValue gives -1 for text that is not all digits, and day 0 is no date; in both
            // cases the stored text is returned unchanged.
            const int day = digitsValue(text);
            if (const QString iso = day > 0 ? isoDate(day) : QString(); !iso.isEmpty())
                return iso;
        }
        return text;
    }
    case FieldKind::CText: {
        const auto *c = reinterpret_cast<const char *>(p);
        return QString::fromUtf8(c, fieldcodec::ctextLength(c, f.length));
    }
    case FieldKind::Group:
        break;
    }
    return {};
}

bool isControlCharacter(QChar c)
{
    const char16_t u = c.unicode();
    // C0 is 0x00 to 0x1F, DEL is 0x7F and C1 is 0x80 to 0x9F.
    return u < 0x20 || (u >= 0x7F && u < 0xA0);
}

FieldParse checkMemo(const MemoDecl &memo, QStringView text)
{
    // The length is counted in UTF-16 code units, while text fields are limited in UTF-8 bytes.
    if (text.size() > memo.maxLength)
        return refuse(
            QStringLiteral("is longer than the memo (%1 characters at most)").arg(memo.maxLength));
    return refuseControls(text, true);
}

FieldParse parseField(const FileDecl &decl, int field, QStringView text, unsigned char *record,
                      int element)
{
    const FieldDecl &f = decl.fields[field];
    if (f.kind == FieldKind::Group)
        return refuse(QStringLiteral("is a group, not a field"));
    Q_ASSERT(element >= 0 && element < f.count);
    unsigned char *p = record + f.offset + element * elementSize(f);
    // The ISO attempt uses the trimmed text; on No the switch below reads the original text,
    // trimmed again by each branch except Text and CText, which keep their spaces.
    if (f.holds != FieldHolds::Value) {
        // A date or a time in its ISO form; any other text is read as the field's plain value.
        const QStringView t = text.trimmed();
        qint32 value = 0;
        const bool time = f.holds == FieldHolds::Time;
        const Written read = time ? readIsoTime(t, &value) : readIsoDate(t, &value);
        if (read == Written::Wrong)
            return refuse(time ? QStringLiteral("is no time of day (HH:MM:SS)")
                               : QStringLiteral("is no date of the calendar (YYYY-MM-DD)"));
        if (read == Written::Yes) {
            // A text field holding a date keeps the day number as decimal digits, the form
            // formatField reads back; parseText still checks that the digits fit the field.
            if (f.kind == FieldKind::Text || f.kind == FieldKind::CText)
                return parseText(f, QString::number(value), p);
            store(p, value);
            return {};
        }
    }
    switch (f.kind) {
    case FieldKind::Byte:
    case FieldKind::Short:
    case FieldKind::Long:
    case FieldKind::Date:
        // Date fields read a plain day number as a whole number of four bytes.
        return parseWhole(f, text.trimmed(), p);
    case FieldKind::Dec:
        return parseDec(f, text.trimmed(), p);
    case FieldKind::Real: {
        const QStringView t = text.trimmed();
        double v = 0;
        if (!t.isEmpty()) {
            bool ok = false;
            v = t.toDouble(&ok);
            // A text that fails to convert but still yields a non-finite result gets the
            // finiteness message instead of the not-a-number one.
            if (!ok && !std::isfinite(v))
                return refuse(QStringLiteral("is not a finite number"));
            if (!ok)
                return refuse(QStringLiteral("is not a number"));
        }
        // Catches texts that convert successfully to an infinity or NaN.
        if (!std::isfinite(v))
            return refuse(QStringLiteral("is not a finite number"));
        // The bound is inclusive: 999999.99 is stored and 1000000 is refused.
        if (std::abs(v) > RealLimit)
            return refuse(QStringLiteral("is out of range (%1 to %2)")
                              .arg(-RealLimit, 0, 'f', 2)
                              .arg(RealLimit, 0, 'f', 2));
        store(p, v);
        return {};
    }
    case FieldKind::Text:
    case FieldKind::CText:
        return parseText(f, text, p);
    case FieldKind::Group:
        break;
    }
    // Reached only for a group, which is already refused at the top.
    return refuse(QStringLiteral("is a group, not a field"));
}

ShownValue shownField(const FieldDecl &d, const unsigned char *record)
{
    // Only single fields are shown; an array or a group gives an empty ShownValue.
    if (d.kind == FieldKind::Group || d.count > 1)
        return {};
    const unsigned char *p = record + d.offset;
    switch (d.kind) {
    case FieldKind::Byte:
        return qint64(*p);
    case FieldKind::Short: {
        qint16 v;
        std::memcpy(&v, p, 2);
        return qint64(v);
    }
    case FieldKind::Long:
    // A date comes back as its raw day number, not as a date.
    case FieldKind::Date: {
        qint32 v;
        std::memcpy(&v, p, 4);
        return qint64(v);
    }
    case FieldKind::Real: {
        double v;
        std::memcpy(&v, p, 8);
        return v;
    }
    case FieldKind::Dec:
        return Decimal(fieldcodec::decodeDec(p, d.length), d.places);
    case FieldKind::Text: {
        const auto *c = reinterpret_cast<const char *>(p);
        return QString::fromUtf8(c, fieldcodec::trimmedLength(c, d.length));
    }
    case FieldKind::CText: {
        const auto *c = reinterpret_cast<const char *>(p);
        return QString::fromUtf8(c, fieldcodec::ctextLength(c, d.length));
    }
    case FieldKind::Group:
        break;
    }
    return {};
}
