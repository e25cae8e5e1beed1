#pragma once

#include "decimal.h"
#include "shownvalue.h"

#include <QLocale>
#include <QString>
#include <QStringView>
#include <QTime>

#include <optional>

/// A display picture: how one field is shown in lists, forms and printouts, and how typed text
/// is read back into the field's value. Pictures are written without a leading marker; letter
/// case of the picture letters does not matter except where noted.
///
/// Text    `s30`, `S30`: text cut to 30 characters; left-aligned.
/// Number  `n` then any of `$` (dollar sign), `-` (minus sign for negatives), `_` (no thousands
///         commas), then the width, then `.` and the decimal places, then `B`:
///         `n-14`, `n_8`, `n10.2`, `n7.5`, `n$-10.2`, `N$-13.2`, `n$10.2`, `n_8B`.
///         The width counts every character shown: sign, dollar sign, commas and point, so a
///         positive value has the minus sign's place for a digit (`n$-10.2` shows $99,999.99
///         and -$9,999.99). A plain
///         `n14` groups thousands with commas; `_` leaves them out. Negatives read "-$1,234.56".
///         Values are rounded to the places, halves away from zero. Right-aligned.
/// Date    `d1` m/d/yy, `d2` mm/dd/yyyy, `d17` the regional long date; right-aligned. Values
///         are day numbers (Julian day numbers); 0 is no date and shows blank.
/// Time    `t7` the regional short time; right-aligned. Values are hundredths of a second since
///         midnight plus one (1 is midnight, 8640000 is 23:59:59.99); 0 is no time, blank.
/// Layout  `p(<<<)###-####pb`, `P(###)###-####PB`, `K(###)###-####KB`, `pPage <<#p`: the text
///         between two equal delimiter letters (`p`, `P`, `k` or `K`, same case at both ends) is
///         a layout in which `#` is a digit, `<` a digit shown as a space while it is a leading
///         zero, and every other character is shown as written. The value's digits fill the
///         digit places from the right. `K` marks an entry template (see inputMask()).
///         Left-aligned.
///
/// A trailing `B` (or `b`) shows blank when the value, rounded to the picture, is zero.
///
/// A value the picture cannot show honestly, such as one with more integer digits than the
/// picture holds, a negative value in a picture without a minus sign or a day number outside
/// the years 1 to 9999, is shown as `#` repeated over the picture's width: never cut, never
/// with its sign dropped.
///
/// Reading typed text back takes what format gives as well as plain typed forms, and refuses
/// text that does not fit the picture with a reason for the user; blank text is 0 (no value).
class Picture final
{
public:
    enum class Kind
    {
        Text,
        Number,
        Date,
        Time,
        Layout
    };

    /// Reads a picture such as `n$-10.2` or `P(###)###-####PB`; \p regional gives the formats
    /// of `d17` and `t7`. Returns nothing for a picture this notation does not define (an
    /// unknown letter or date format, zero fill, a width too small for one digit).
    static std::optional<Picture> parse(QStringView notation,
                                        const QLocale &regional = QLocale::system());

    /// The picture as written.
    QString notation() const { return m_notation; }
    Kind kind() const { return m_kind; }
    /// Characters the picture shows at most.
    int width() const { return m_width; }
    /// Where the text sits in its box: numbers, dates and times right, text and layouts left.
    Qt::Alignment alignment() const;
    bool blankWhenZero() const { return m_blank; }

    /// Decimal places of a number picture (0 for the other kinds).
    int places() const { return m_places; }
    /// Integer digits a number picture holds for a negative value (beside its minus sign, when
    /// the picture has one); digit places of a layout.
    int integerDigits() const { return m_intDigits; }
    /// Integer digits a number picture holds for a positive value, which shows a digit where a
    /// negative one shows its minus sign; digit places of a layout.
    int positiveDigits() const { return m_kind == Kind::Number ? m_positiveDigits : m_intDigits; }
    bool allowsNegative() const { return m_signed; }
    bool showsCurrency() const { return m_currency; }
    bool groupsThousands() const { return m_grouping; }
    /// True for `K` layouts, the templates the user types digits into.
    bool isEntryTemplate() const { return m_entryTemplate; }
    /// The format number of a date (1, 2, 17) or time (7) picture; 0 for the other kinds.
    int dateTimeFormat() const { return m_format; }

    /// What the picture takes, to finish "Qty takes ...": "whole numbers of 0 or more up to
    /// 9,999", "numbers with 2 decimal places up to $99,999.99", "dates such as 3/15/2024".
    QString takes() const;

    /// Shows \p value: numbers and layouts as such, dates and times from the integer part,
    /// text pictures the plain number cut to the width.
    QString format(const Decimal &value) const;
    QString formatInteger(qint64 value) const { return format(Decimal::fromInt(value)); }
    /// Text pictures cut \p text to the width; the other kinds read it as a stored plain number
    /// (blank is 0) and show that, or `#` marks when it is no number.
    QString formatText(QStringView text) const;
    QString formatDate(qint32 day) const;
    /// Shows a field's value as lists and forms do: whole numbers as dates, times or numbers by
    /// the picture's kind, reals rounded once to the picture's places, text cut to a text
    /// picture or its digits laid out in a layout (a phone kept with its punctuation); nothing,
    /// and text without a digit under a layout, is blank.
    QString formatValue(const ShownValue &value) const;
    QString formatTime(qint32 time) const;

    /// Reads a number typed or shown through this picture: "1234.5", "$1,234.50", "-3",
    /// "(12.50)" (negative), and for layouts the digits of "(201) 555-0100". Rounds to the
    /// picture's places. Returns nothing, with the reason in \p why, for text that is no
    /// number, a fraction in a whole-number picture, a negative in a picture without a minus
    /// sign, more integer digits than the picture holds, or a layout with the wrong count of
    /// digits. Date and time pictures give their day number or time value.
    std::optional<Decimal> parseNumber(QStringView input, QString *why = nullptr) const;
    std::optional<qint64> parseInteger(QStringView input, QString *why = nullptr) const;
    /// Reads a date as m/d/yy, m/d/yyyy, mm/dd/yyyy or m/d (this year), with `/`, `-` or `.`
    /// between the parts; `d17` also takes the regional long and short dates. Two-digit years
    /// fall in the window of expandTwoDigitYear(). Blank is 0 (no date). Returns nothing, with
    /// the reason in \p why, for text that is no date or names a day the calendar lacks.
    std::optional<qint32> parseDate(QStringView input, QString *why = nullptr) const;
    /// Reads a time as the regional short time, "14:30", "2:30 PM" or "14:30:15". Blank is 0.
    std::optional<qint32> parseTime(QStringView input, QString *why = nullptr) const;
    /// Reads text for a text picture, refusing more characters than the width. Other kinds
    /// read the input as their value and answer its plain stored form ("1234.50", a day
    /// number's digits), the form of a number kept in a text field.
    std::optional<QString> parseText(QStringView input, QString *why = nullptr) const;

    /// For layouts, a line-edit input mask that shows the template with `_` in the digit
    /// places and takes only digits there (`#` required, `<` optional); empty for other kinds.
    QString inputMask() const;

    /// The year of a two-digit year \p yy: the one in the hundred years from 80 years before
    /// \p referenceYear to 19 years after it.
    static int expandTwoDigitYear(int yy, int referenceYear);
    /// The time value of \p time (an invalid time gives 0, no time).
    static qint32 timeValue(QTime time);
    /// The clock time of a time value; invalid for 0 and for values outside a day.
    static QTime toQTime(qint32 time);

private:
    Picture() = default;

    QString overflow() const { return QString(m_width, u'#'); }
    QString formatNumber(const Decimal &value) const;
    QString formatLayout(const Decimal &value) const;
    std::optional<Decimal> parseNumberText(QStringView input, QString *why) const;
    std::optional<Decimal> parseLayoutText(QStringView input, QString *why) const;
    std::optional<qint32> parseNumericDate(QStringView input, QString *why) const;

    QString m_notation;
    Kind m_kind = Kind::Text;
    int m_width = 0;
    bool m_blank = false;
    // Numbers.
    int m_places = 0;
    int m_intDigits = 0;
    int m_positiveDigits = 0;
    bool m_signed = false;
    bool m_currency = false;
    bool m_grouping = true;
    // Dates and times: 1, 2 or 17; 7.
    int m_format = 0;
    // Layouts.
    QString m_layout;
    int m_leadingOptional = 0;
    bool m_entryTemplate = false;
    QLocale m_regional;
};
