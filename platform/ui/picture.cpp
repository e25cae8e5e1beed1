/*
 * Reads a picture notation into a Picture and then uses it both to show stored values and to read
 * what the user types. parse picks the kind from the first letter (p and k layouts, s text, n
 * numbers, d dates, t times) and fills the widths, digit counts and flags that the format and
 * parse methods read afterwards. Dates are held as Julian day numbers and times as hundredths of a
 * second plus one; in both, 0 means blank. The parse methods return nullopt on input they refuse
 * and, when given a why pointer, a sentence telling the user what was wrong.
 */
#include "picture.h"

#include <QDate>

#include <algorithm>
#include <limits>

using namespace Qt::StringLiterals;

namespace {

// Hundredths of a second in a day, 8,640,000; time values run from 1 to this because timeValue
// adds 1, keeping 0 free for blank.
constexpr qint32 TimeValuesPerDay = 24 * 60 * 60 * 100;

// Reads the decimal digits at \p pos; a width may not start with 0, which in this notation
// would ask for zero fill, a fill no field of the system uses.
std::optional<int> readCount(QStringView text, qsizetype &pos, bool allowLeadingZero)
{
    // Values past 255 are refused as soon as they pass it, so a long run of digits cannot
    // overflow; allowLeadingZero is passed only for the count of decimal places, so that ".0" is
    // read there.
    const qsizetype start = pos;
    int value = 0;
    while (pos < text.size() && text[pos].unicode() >= u'0' && text[pos].unicode() <= u'9') {
        value = value * 10 + (text[pos].unicode() - u'0');
        if (value > 255)
            return std::nullopt;
        ++pos;
    }
    if (pos == start || (!allowLeadingZero && text[start] == u'0'))
        return std::nullopt;
    return value;
}

bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

// Characters a number with \p digits integer digits takes when grouped by three.
int groupedLength(int digits, bool grouping)
{
    // A comma precedes each full group of three after the first: 7 digits take 7 + 6/3 = 9
    // characters, as in 1,234,567.
    return grouping ? digits + (digits - 1) / 3 : digits;
}

QString grouped(QStringView digits)
{
    QString out;
    out.reserve(digits.size() + digits.size() / 3);
    for (qsizetype i = 0; i < digits.size(); ++i) {
        // Commas are placed by counting from the right: for "1234567" one goes before indexes 1
        // and 4, where 6 and 3 digits remain.
        if (i > 0 && (digits.size() - i) % 3 == 0)
            out += u',';
        out += digits[i];
    }
    return out;
}

enum class NumberError
{
    None,
    NotNumber,
    TooManyDigits
};

// Reads a typed amount: optional parentheses for a negative, a sign and a dollar sign in
// either order, then digits with thousands commas and a decimal point.
std::optional<Decimal> readAmount(QStringView input, NumberError &error)
{
    // error starts as NotNumber so that every early return reports it, and becomes None only once
    // a value is read.
    error = NumberError::NotNumber;
    QStringView s = input.trimmed();
    bool negative = false;
    bool sawSign = false;
    // Parentheses around the whole text mark a negative and count as the sign, so "(-5)" stops
    // below with its '-' in front of the digits.
    if (s.size() >= 2 && s.front() == u'(' && s.back() == u')') {
        negative = sawSign = true;
        s = s.mid(1, s.size() - 2).trimmed();
    }
    bool sawDollar = false;
    // Takes at most one sign and one dollar sign, in either order and with spaces between: "-$5",
    // "$ -5" and "+$5" all reach the digits; "$$5" stops at its second '$'.
    while (!s.isEmpty()) {
        const QChar c = s.front();
        if ((c == u'-' || c == u'+') && !sawSign) {
            sawSign = true;
            negative = c == u'-';
        } else if (c == u'$' && !sawDollar) {
            sawDollar = true;
        } else {
            break;
        }
        s = s.mid(1).trimmed();
    }
    if (s.isEmpty() || !(isAsciiDigit(s.front()) || s.front() == u'.'))
        return std::nullopt;
    const std::optional<Decimal> value = Decimal::parse(s);
    if (!value) {
        // A well-formed number refused only for its length is too large, not misspelt.
        int digits = 0;
        // Counts the significant digits before the point, leading zeros and commas not counted:
        // "0001234567890123456789" has 19 and reports TooManyDigits, while a refused text with 18
        // or fewer reports NotNumber.
        for (QChar c : s.left(s.indexOf(u'.') < 0 ? s.size() : s.indexOf(u'.')))
            if (isAsciiDigit(c) && (digits > 0 || c != u'0'))
                ++digits;
        if (digits > 18)
            error = NumberError::TooManyDigits;
        return std::nullopt;
    }
    error = NumberError::None;
    return negative ? -*value : *value;
}

void setWhy(QString *why, const QString &text)
{
    if (why)
        *why = text;
}

QString quoted(QStringView text)
{
    return u"\""_s + text.trimmed().toString() + u"\""_s;
}

// Narrow and no-break spaces of some regional time formats read as ordinary spaces, so that
// what the user types with the space bar matches.
QString plainSpaces(QStringView text)
{
    QString out = text.toString();
    out.replace(QChar(0x202F), u' ');
    out.replace(QChar(0x00A0), u' ');
    return out;
}

} // namespace

std::optional<Picture> Picture::parse(QStringView notation, const QLocale &regional)
{
    if (notation.isEmpty())
        return std::nullopt;
    Picture p;
    p.m_notation = notation.toString();
    p.m_regional = regional;
    const QChar lead = notation.front();
    const char16_t letter = lead.toLower().unicode();

    if (letter == u'p' || letter == u'k') {
        // The layout is everything between the two delimiters of the same letter and case.
        QStringView layout;
        // Either the last character repeats the first, as in "p###-####p", or a trailing B or b
        // after it asks for zero to show blank; any other ending is not a picture.
        if (notation.size() >= 2 && notation.back() == lead) {
            layout = notation.mid(1, notation.size() - 2);
        } else if (notation.size() >= 3 && (notation.back() == u'B' || notation.back() == u'b') &&
                   notation[notation.size() - 2] == lead) {
            layout = notation.mid(1, notation.size() - 3);
            p.m_blank = true;
        } else {
            return std::nullopt;
        }
        // Each # or < is a digit place; the < places before the first # are counted in
        // m_leadingOptional, the digits a user may leave out and that show as spaces while zero:
        // "<<<###" has 6 places, 3 of them optional.
        int slots = 0;
        bool seenFixed = false;
        for (QChar c : layout) {
            if (c == u'#' || c == u'<') {
                ++slots;
                if (c == u'#')
                    seenFixed = true;
                else if (!seenFixed)
                    ++p.m_leadingOptional;
            }
        }
        // At most 18 digit places, so the digits typed into a layout always fit the qint64 that
        // toLongLong gives.
        if (slots == 0 || slots > 18)
            return std::nullopt;
        p.m_kind = Kind::Layout;
        p.m_layout = layout.toString();
        p.m_width = int(layout.size());
        p.m_intDigits = slots;
        p.m_entryTemplate = letter == u'k';
        return p;
    }

    QStringView body = notation.mid(1);
    // A trailing B or b asks for zero to show blank; s pictures refuse it below.
    if (!body.isEmpty() && (body.back() == u'B' || body.back() == u'b')) {
        p.m_blank = true;
        body.chop(1);
    }
    qsizetype pos = 0;

    if (letter == u's') {
        const std::optional<int> width = readCount(body, pos, false);
        // The width must be the whole rest of the body: "s30" holds 30 characters, while "s030"
        // and "s30x" are refused.
        if (!width || pos != body.size() || p.m_blank)
            return std::nullopt;
        p.m_kind = Kind::Text;
        p.m_width = *width;
        return p;
    }

    if (letter == u'n') {
        bool sign = false, dollar = false, plain = false;
        // Flags come before the width, each at most once and in any order: '-' allows negatives,
        // '$' adds a dollar sign, '_' turns off thousands commas.
        for (; pos < body.size(); ++pos) {
            const QChar c = body[pos];
            if (c == u'-' && !sign)
                sign = true;
            else if (c == u'$' && !dollar)
                dollar = true;
            else if (c == u'_' && !plain)
                plain = true;
            else
                break;
        }
        const std::optional<int> width = readCount(body, pos, false);
        if (!width)
            return std::nullopt;
        int places = 0;
        if (pos < body.size() && body[pos] == u'.') {
            ++pos;
            const std::optional<int> p2 = readCount(body, pos, true);
            // At most 17 places, which leaves digitsIn room for at least one integer digit within
            // its 18.
            if (!p2 || *p2 > 17)
                return std::nullopt;
            places = *p2;
        }
        if (pos != body.size())
            return std::nullopt;
        p.m_kind = Kind::Number;
        p.m_width = *width;
        p.m_places = places;
        p.m_signed = sign;
        p.m_currency = dollar;
        p.m_grouping = !plain;
        // A negative value needs a place for its minus sign; a positive one shows its digits
        // there instead, so that every amount of the picture's width shows whole.
        const int room = *width - (dollar ? 1 : 0) - (places ? places + 1 : 0);
        const auto digitsIn = [&](int characters) {
            int digits = 0;
            // digits < 18 - places keeps integer and decimal digits together within 18.
            while (digits < 18 - places && groupedLength(digits + 1, p.m_grouping) <= characters)
                ++digits;
            return digits;
        };
        p.m_intDigits = digitsIn(room - (sign ? 1 : 0));
        p.m_positiveDigits = digitsIn(room);
        // A width too small for one digit after the sign, dollar and places, such as "n-$3.2", is
        // refused.
        if (p.m_intDigits == 0)
            return std::nullopt;
        return p;
    }

    if (letter == u'd' || letter == u't') {
        const std::optional<int> format = readCount(body, pos, false);
        if (!format || pos != body.size())
            return std::nullopt;
        p.m_format = *format;
        if (letter == u'd') {
            p.m_kind = Kind::Date;
            if (*format == 1) {
                p.m_width = 8;
            } else if (*format == 2) {
                p.m_width = 10;
            } else if (*format == 17) {
                // Seven days in each month give every weekday and month name.
                for (int month = 1; month <= 12; ++month)
                    for (int day = 20; day < 27; ++day)
                        p.m_width = std::max(
                            p.m_width,
                            int(regional.toString(QDate(2000, month, day), QLocale::LongFormat)
                                    .size()));
            } else {
                return std::nullopt;
            }
        } else {
            // Only t7 is a time picture; its width is the longest short time the locale writes,
            // measured at minute 59 of every hour so that both halves of the day and two-digit
            // hours are seen.
            if (*format != 7)
                return std::nullopt;
            p.m_kind = Kind::Time;
            for (int hour = 0; hour < 24; ++hour)
                p.m_width =
                    std::max(p.m_width,
                             int(regional.toString(QTime(hour, 59), QLocale::ShortFormat).size()));
        }
        return p;
    }
    return std::nullopt;
}

Qt::Alignment Picture::alignment() const
{
    switch (m_kind) {
    case Kind::Number:
    case Kind::Date:
    case Kind::Time:
        return Qt::AlignRight;
    case Kind::Text:
    case Kind::Layout:
        break;
    }
    return Qt::AlignLeft;
}

QString Picture::takes() const
{
    switch (m_kind) {
    case Kind::Text:
        return u"at most %1 characters"_s.arg(m_width);
    case Kind::Date:
        return u"dates such as 3/15/2024"_s;
    case Kind::Time:
        return u"times such as 14:30"_s;
    case Kind::Layout:
        return u"%1 digits"_s.arg(m_intDigits);
    case Kind::Number:
        break;
    }
    QString text = m_places == 0   ? u"whole numbers"_s
                   : m_places == 1 ? u"numbers with 1 decimal place"_s
                                   : u"numbers with %1 decimal places"_s.arg(m_places);
    if (!m_signed)
        text += u" of 0 or more"_s;
    // The largest value is m_intDigits + m_places nines at m_places: 4 integer digits and 2 places
    // give 999999 at 2 places, which formatNumber shows as 9,999.99 when no dollar sign is asked
    // for.
    if (m_intDigits + m_places <= 18) {
        qint64 largest = 0;
        for (int i = 0; i < m_intDigits + m_places; ++i)
            largest = largest * 10 + 9;
        text += u" up to "_s + formatNumber(Decimal(largest, m_places)).trimmed();
    }
    return text;
}

QString Picture::format(const Decimal &value) const
{
    switch (m_kind) {
    case Kind::Number:
        return formatNumber(value);
    case Kind::Layout:
        return formatLayout(value);
    case Kind::Text:
        return formatText(value.toString());
    case Kind::Date:
    case Kind::Time: {
        // The value's units at 0 places must be 0 or more and fit a qint32 to be a day or time
        // number; otherwise overflow() is returned.
        const qint64 whole = value.unitsAt(0);
        if (whole < 0 || whole > std::numeric_limits<qint32>::max())
            return overflow();
        return m_kind == Kind::Date ? formatDate(qint32(whole)) : formatTime(qint32(whole));
    }
    }
    return {};
}

QString Picture::formatNumber(const Decimal &value) const
{
    // Rounds to the picture's places first, so a value that rounds to zero shows blank when
    // m_blank is set.
    const Decimal r = value.rounded(m_places);
    if (r.isZero() && m_blank)
        return {};
    const bool negative = r.isNegative();
    // Negatives are checked against m_intDigits, which leaves a place for the minus, and positives
    // against m_positiveDigits.
    const int digits = negative ? m_intDigits : m_positiveDigits;
    if ((negative && !m_signed) || !r.fits(digits + m_places, m_places))
        return overflow();
    QString plain = r.toString(m_places);
    // The minus is dropped here and written back ahead of the dollar sign, giving "-$1,234.50"
    // rather than "$-1,234.50".
    if (negative)
        plain.remove(0, 1);
    // With no places the whole text is the integer part; otherwise everything from the point on is
    // appended as it stands.
    const qsizetype point = m_places ? plain.indexOf(u'.') : plain.size();
    const QStringView whole = QStringView(plain).left(point);
    QString out;
    if (negative)
        out += u'-';
    if (m_currency)
        out += u'$';
    out += m_grouping ? grouped(whole) : whole.toString();
    out += QStringView(plain).mid(point);
    return out;
}

QString Picture::formatLayout(const Decimal &value) const
{
    const Decimal r = value.rounded(0);
    if (r.isZero() && m_blank)
        return {};
    if (r.isNegative() || !r.fits(m_intDigits, 0))
        return overflow();
    // Zero-padded to one digit per place, so next walks the digits in step with the # and <
    // places: 5551234 in "(<<<) ###-####" pads to 0005551234 and shows as "(   ) 555-1234".
    const QString digits = r.toString(0).rightJustified(m_intDigits, u'0');
    QString out;
    out.reserve(m_layout.size());
    qsizetype next = 0;
    bool leading = true;
    for (QChar c : m_layout) {
        if (c != u'#' && c != u'<') {
            out += c;
            continue;
        }
        const QChar d = digits[next++];
        if (d != u'0')
            leading = false;
        // A < place shows a space only while every digit so far is zero; a # always shows its
        // digit, and a < after the first non-zero digit shows its zero.
        out += (c == u'<' && leading) ? QChar(u' ') : d;
    }
    return out;
}

QString Picture::formatText(QStringView text) const
{
    if (m_kind == Kind::Text) {
        // Stored text is padded with spaces; the padding is not part of what is shown.
        qsizetype end = std::min<qsizetype>(text.size(), m_width);
        while (end > 0 && text[end - 1] == u' ')
            --end;
        return text.left(end).toString();
    }
    // For number, layout, date and time pictures the text is read as a decimal: blank text is
    // formatted as zero, and text Decimal::parse refuses gives overflow().
    const QStringView trimmed = text.trimmed();
    if (trimmed.isEmpty())
        return format(Decimal());
    const std::optional<Decimal> value = Decimal::parse(trimmed);
    return value ? format(*value) : overflow();
}

QString Picture::formatValue(const ShownValue &value) const
{
    // Dispatches on the alternative the ShownValue holds; integers and reals on date and time
    // pictures are converted to qint32 and taken as day or time numbers.
    if (const auto *i = std::get_if<qint64>(&value)) {
        switch (m_kind) {
        case Kind::Date:
            return formatDate(qint32(*i));
        case Kind::Time:
            return formatTime(qint32(*i));
        default:
            return formatInteger(*i);
        }
    }
    if (const auto *d = std::get_if<Decimal>(&value))
        return format(*d);
    if (const auto *r = std::get_if<double>(&value)) {
        switch (m_kind) {
        case Kind::Date:
            return formatDate(qint32(*r));
        case Kind::Time:
            return formatTime(qint32(*r));
        case Kind::Text:
            return formatText(plainText(value));
        default:
            return format(Decimal::fromDouble(*r, m_places));
        }
    }
    if (const auto *t = std::get_if<QString>(&value)) {
        if (m_kind == Kind::Date) {
            // A day number kept as its digits in a text field; any other text stays as it is.
            const QString digits = t->trimmed();
            // Blank text counts as day 0, which formatDate shows blank; text that is not a whole
            // number falls through to formatText.
            bool ok = digits.isEmpty();
            const qint32 day = ok ? 0 : digits.toInt(&ok);
            if (ok)
                return formatDate(day);
        }
        if (m_kind != Kind::Layout)
            return formatText(*t);
        QString digits;
        // Only the digits of the stored text are kept, so "(555) 123-4567" formats the same as
        // "5551234567".
        for (QChar c : *t)
            if (c >= u'0' && c <= u'9')
                digits += c;
        // A phone kept as text and left blank is no number: it shows blank, not as zeros.
        if (digits.isEmpty())
            return {};
        return formatText(digits);
    }
    return {};
}

QString Picture::formatDate(qint32 day) const
{
    // A day number on a picture of another kind is shown as a plain number through format.
    if (m_kind != Kind::Date)
        return format(Decimal::fromInt(day));
    if (day == 0)
        return {};
    const QDate date = QDate::fromJulianDay(day);
    if (!date.isValid() || date.year() < 1 || date.year() > 9999)
        return overflow();
    // Format 1 writes m/d/yy without leading zeros, such as 3/5/24; format 2 writes 03/05/2024;
    // the remaining case, which parse admits only as 17, writes the regional long date.
    switch (m_format) {
    case 1:
        return u"%1/%2/%3"_s.arg(date.month())
            .arg(date.day())
            .arg(date.year() % 100, 2, 10, QChar(u'0'));
    case 2:
        return u"%1/%2/%3"_s.arg(date.month(), 2, 10, QChar(u'0'))
            .arg(date.day(), 2, 10, QChar(u'0'))
            .arg(date.year(), 4, 10, QChar(u'0'));
    default:
        return m_regional.toString(date, QLocale::LongFormat);
    }
}

QString Picture::formatTime(qint32 time) const
{
    if (m_kind != Kind::Time)
        return format(Decimal::fromInt(time));
    if (time == 0)
        return {};
    // toQTime gives an invalid time for values outside 1 to TimeValuesPerDay, and those show as
    // overflow().
    const QTime clock = toQTime(time);
    if (!clock.isValid())
        return overflow();
    return m_regional.toString(clock, QLocale::ShortFormat);
}

std::optional<Decimal> Picture::parseNumber(QStringView input, QString *why) const
{
    switch (m_kind) {
    case Kind::Number:
        return parseNumberText(input, why);
    case Kind::Layout:
        return parseLayoutText(input, why);
    case Kind::Date:
        // Dates and times come back as their day or time number, with blank input giving 0.
        if (const std::optional<qint32> day = parseDate(input, why))
            return Decimal::fromInt(*day);
        return std::nullopt;
    case Kind::Time:
        if (const std::optional<qint32> time = parseTime(input, why))
            return Decimal::fromInt(*time);
        return std::nullopt;
    case Kind::Text:
        break;
    }
    // Text pictures have no number rule of their own: blank is zero and any amount readAmount
    // accepts is taken.
    if (input.trimmed().isEmpty())
        return Decimal();
    NumberError error;
    const std::optional<Decimal> value = readAmount(input, error);
    if (!value)
        setWhy(why, u"%1 is not a number."_s.arg(quoted(input)));
    return value;
}

std::optional<qint64> Picture::parseInteger(QStringView input, QString *why) const
{
    const std::optional<Decimal> value = parseNumber(input, why);
    if (!value)
        return std::nullopt;
    // A fraction is refused rather than rounded, so "2.5" fails here.
    if (value->rounded(0) != *value) {
        setWhy(why, u"%1 is not a whole number."_s.arg(quoted(input)));
        return std::nullopt;
    }
    return value->unitsAt(0);
}

std::optional<Decimal> Picture::parseNumberText(QStringView input, QString *why) const
{
    // Blank input is zero at the picture's places, not a refusal.
    if (input.trimmed().isEmpty())
        return Decimal(0, m_places);
    NumberError error;
    const std::optional<Decimal> typed = readAmount(input, error);
    const auto tooLarge = [&](int digits) {
        return u"%1 does not fit: this field holds at most %2 digits before the decimal point."_s
            .arg(quoted(input))
            .arg(digits);
    };
    if (!typed) {
        // When readAmount refused the text only for its length, the message names
        // m_positiveDigits, the most any value of this field may have.
        setWhy(why, error == NumberError::TooManyDigits
                        ? tooLarge(m_positiveDigits)
                        : u"%1 is not a number."_s.arg(quoted(input)));
        return std::nullopt;
    }
    // With no places a fraction is refused instead of rounded; with places, extra decimals are
    // rounded to m_places before the range checks.
    if (m_places == 0 && typed->rounded(0) != *typed) {
        setWhy(why, u"%1 is not a whole number; this field takes whole numbers only."_s.arg(
                        quoted(input)));
        return std::nullopt;
    }
    const Decimal value = typed->rounded(m_places);
    if (value.isNegative() && !m_signed) {
        setWhy(why, u"%1 is negative; this field takes no negative numbers."_s.arg(quoted(input)));
        return std::nullopt;
    }
    // The same limits formatNumber applies, so every value accepted here shows without overflow.
    const int digits = value.isNegative() ? m_intDigits : m_positiveDigits;
    if (!value.fits(digits + m_places, m_places)) {
        setWhy(why, tooLarge(digits));
        return std::nullopt;
    }
    return Decimal(value.unitsAt(m_places), m_places);
}

std::optional<Decimal> Picture::parseLayoutText(QStringView input, QString *why) const
{
    QString digits;
    for (QChar c : input) {
        if (isAsciiDigit(c)) {
            digits += c;
            continue;
        }
        // Separators the user may type instead of the layout's own, and the layout's text.
        const bool literal = c != u'#' && c != u'<' && m_layout.contains(c, Qt::CaseInsensitive);
        if (c.isSpace() || c == u'_' || u"()-./+"_s.contains(c) || literal)
            continue;
        setWhy(why, u"%1 cannot be read: type only the digits."_s.arg(quoted(input)));
        return std::nullopt;
    }
    if (digits.isEmpty())
        return Decimal();
    const int most = m_intDigits;
    // For "<<<###-####" a user may type 7 to 10 digits, since the three < before the first # may
    // be left out.
    const int least = m_intDigits - m_leadingOptional;
    if (digits.size() < least || digits.size() > most) {
        setWhy(why, least == most ? u"%1 has %2 digits; type all %3 digits."_s.arg(quoted(input))
                                        .arg(digits.size())
                                        .arg(most)
                                  : u"%1 has %2 digits; type %3 to %4 digits."_s.arg(quoted(input))
                                        .arg(digits.size())
                                        .arg(least)
                                        .arg(most));
        return std::nullopt;
    }
    return Decimal(digits.toLongLong(), 0);
}

std::optional<qint32> Picture::parseDate(QStringView input, QString *why) const
{
    const QStringView s = input.trimmed();
    if (s.isEmpty())
        return 0;
    // Text made only of digits, separators and spaces is read as m/d/y; any other text is first
    // tried against the regional long and short formats, and only for format 17.
    const bool numeric = std::all_of(s.begin(), s.end(), [](QChar c) {
        return isAsciiDigit(c) || c == u'/' || c == u'-' || c == u'.' || c == u' ';
    });
    if (!numeric && m_kind == Kind::Date && m_format == 17) {
        for (const QLocale::FormatType type : {QLocale::LongFormat, QLocale::ShortFormat}) {
            const QDate date =
                m_regional.toDate(plainSpaces(s), plainSpaces(m_regional.dateFormat(type)));
            if (date.isValid())
                return qint32(date.toJulianDay());
        }
    }
    // Regional text that matches neither format falls through to the numeric reader, which then
    // reports the m/d/yy message.
    return parseNumericDate(s, why);
}

std::optional<qint32> Picture::parseNumericDate(QStringView s, QString *why) const
{
    const QString shape = u"%1 is not a date: type it as m/d/yy or mm/dd/yyyy."_s.arg(quoted(s));
    QList<QStringView> parts;
    qsizetype start = 0;
    // Splits on '/', '-' and '.', trimming each part: "3/15/2024" gives 3, 15 and 2024, while
    // "3/15" gives two parts and the current year.
    for (qsizetype i = 0; i <= s.size(); ++i) {
        if (i == s.size() || s[i] == u'/' || s[i] == u'-' || s[i] == u'.') {
            parts.append(s.mid(start, i - start).trimmed());
            start = i + 1;
        }
    }
    if (parts.size() < 2 || parts.size() > 3) {
        setWhy(why, shape);
        return std::nullopt;
    }
    int numbers[3] = {0, 0, 0};
    for (qsizetype i = 0; i < parts.size(); ++i) {
        const QStringView part = parts[i];
        const qsizetype most = i == 2 ? 4 : 2;
        if (part.isEmpty() || part.size() > most ||
            !std::all_of(part.begin(), part.end(), isAsciiDigit)) {
            setWhy(why, shape);
            return std::nullopt;
        }
        numbers[i] = part.toInt();
    }
    const int month = numbers[0];
    const int day = numbers[1];
    const int thisYear = QDate::currentDate().year();
    int year = thisYear;
    if (parts.size() == 3) {
        const qsizetype yearDigits = parts[2].size();
        if (yearDigits == 3) {
            setWhy(why,
                   u"%1 is not a date: type the year with two or four digits."_s.arg(quoted(s)));
            return std::nullopt;
        }
        // One- and two-digit years go through expandTwoDigitYear; a four-digit "0000" gives year
        // 0, which is refused next.
        year = yearDigits <= 2 ? expandTwoDigitYear(numbers[2], thisYear) : numbers[2];
        if (year < 1) {
            setWhy(why, u"%1 is not a date: there is no year 0."_s.arg(quoted(s)));
            return std::nullopt;
        }
    }
    if (month < 1 || month > 12) {
        setWhy(why, u"%1 is not a date: %2 is not a month."_s.arg(quoted(s)).arg(month));
        return std::nullopt;
    }
    // QDate::isValid catches day 0 and days past the month's end, February 29 of a year that is
    // not a leap year among them.
    if (!QDate::isValid(year, month, day)) {
        setWhy(why, u"%1 is not a date: %2 %3 has no day %4."_s.arg(quoted(s))
                        .arg(QLocale::c().monthName(month))
                        .arg(year)
                        .arg(day));
        return std::nullopt;
    }
    return qint32(QDate(year, month, day).toJulianDay());
}

std::optional<qint32> Picture::parseTime(QStringView input, QString *why) const
{
    const QString s = plainSpaces(input.trimmed());
    if (s.isEmpty())
        return 0;
    // The regional formats with the region's names for the day's halves, then the plain
    // forms anyone types.
    for (const QLocale::FormatType type : {QLocale::ShortFormat, QLocale::LongFormat}) {
        const QTime time = m_regional.toTime(s, plainSpaces(m_regional.timeFormat(type)));
        if (time.isValid())
            return timeValue(time);
    }
    // Then fixed forms: 24-hour "H:mm" and "H:mm:ss", and 12-hour forms with AP with or without a
    // space, so "2 PM" reads as 14:00.
    for (const QString &format : {u"H:mm"_s, u"H:mm:ss"_s, u"h:mm AP"_s, u"h:mmAP"_s,
                                  u"h:mm:ss AP"_s, u"h:mm:ssAP"_s, u"h AP"_s, u"hAP"_s}) {
        const QTime time = QTime::fromString(s, format);
        if (time.isValid())
            return timeValue(time);
    }
    setWhy(why, u"%1 is not a time: type it as h:mm, for example 14:30 or 2:30 PM."_s.arg(
                    quoted(input)));
    return std::nullopt;
}

std::optional<QString> Picture::parseText(QStringView input, QString *why) const
{
    switch (m_kind) {
    case Kind::Text:
        if (input.size() > m_width) {
            setWhy(why, u"At most %1 characters fit here; %2 were typed."_s.arg(m_width).arg(
                            input.size()));
            return std::nullopt;
        }
        return input.toString();
    case Kind::Date:
    case Kind::Time: {
        const std::optional<qint32> value =
            m_kind == Kind::Date ? parseDate(input, why) : parseTime(input, why);
        if (!value)
            return std::nullopt;
        // A date or time is stored as the decimal digits of its number, and 0, the blank value, as
        // empty text, which reads back as blank.
        return *value ? QString::number(*value) : QString();
    }
    case Kind::Number:
    case Kind::Layout:
        break;
    }
    const std::optional<Decimal> value = parseNumber(input, why);
    if (!value)
        return std::nullopt;
    return value->toString(m_places);
}

QString Picture::inputMask() const
{
    if (m_kind != Kind::Layout)
        return {};
    QString mask;
    // In QLineEdit masks '9' requires a digit and '0' permits one, so # places must be filled and
    // < places may stay empty.
    for (QChar c : m_layout) {
        if (c == u'#') {
            mask += u'9';
        } else if (c == u'<') {
            mask += u'0';
        } else {
            // Characters with a meaning in a mask are escaped to stand for themselves.
            if (u"AaNnXx90DdHhBb#><!{}[];\\"_s.contains(c))
                mask += u'\\';
            mask += c;
        }
    }
    // ";_" shows unfilled places as underscores, which parseLayoutText skips when reading the text
    // back.
    return mask + u";_"_s;
}

int Picture::expandTwoDigitYear(int yy, int referenceYear)
{
    // Picks the year ending in yy within the hundred years that start 80 before referenceYear:
    // with 2024, first is 1944, so 50 gives 1950 and 30 gives 2030.
    const int first = referenceYear - 80;
    int year = first - first % 100 + yy;
    if (year < first)
        year += 100;
    return year;
}

qint32 Picture::timeValue(QTime time)
{
    // Hundredths of a second since midnight plus one, so midnight is 1 and 0 stays blank: 14:30
    // gives 5,220,000 + 1; an invalid time gives 0.
    return time.isValid() ? qint32(time.msecsSinceStartOfDay() / 10 + 1) : 0;
}

QTime Picture::toQTime(qint32 time)
{
    // Undoes timeValue; 0, negatives and values past one day give an invalid time.
    if (time < 1 || time > TimeValuesPerDay)
        return {};
    return QTime::fromMSecsSinceStartOfDay((time - 1) * 10);
}
