/*
 * Judges typed text against an entry's Picture as it changes, and tidies it when the entry is
 * left. validate sends number, layout and date pictures to their own checks and refuses text
 * pictures past their width; time pictures go to reads(), which tries the Picture's parse function
 * for the kind. Invalid refuses the keystroke. Intermediate keeps text on screen that may still
 * become a value, or that the form must later refuse with its reason.
 */
#include "picturevalidator.h"

using namespace Qt::StringLiterals;

namespace {

// Only ASCII digits count; the number check treats any other digit as a strange character.
bool isAsciiDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

} // namespace

PictureValidator::PictureValidator(Picture picture, QObject *parent)
    : QValidator(parent)
    , m_picture(std::move(picture))
{
}

QValidator::State PictureValidator::validate(QString &input, int &) const
{
    switch (m_picture.kind()) {
    case Picture::Kind::Text:
        return input.size() <= m_picture.width() ? Acceptable : Invalid;
    case Picture::Kind::Number:
        return validateNumber(input);
    case Picture::Kind::Layout:
        return validateLayout(input);
    case Picture::Kind::Date:
        return validateDate(input);
    case Picture::Kind::Time:
        break;
    }
    // Time pictures have no keystroke check: text they cannot read yet stays Intermediate, never
    // Invalid.
    return reads(input) ? Acceptable : Intermediate;
}

void PictureValidator::fixup(QString &input) const
{
    switch (m_picture.kind()) {
    case Picture::Kind::Text:
        input.truncate(m_picture.width());
        return;
    case Picture::Kind::Date:
        // Text the picture cannot read is left as typed, so the form can refuse it with a reason.
        if (const std::optional<qint32> day = m_picture.parseDate(input))
            input = m_picture.formatDate(*day);
        return;
    case Picture::Kind::Time:
        if (const std::optional<qint32> time = m_picture.parseTime(input))
            input = m_picture.formatTime(*time);
        return;
    case Picture::Kind::Number:
    case Picture::Kind::Layout:
        if (const std::optional<Decimal> value = m_picture.parseNumber(input))
            input = m_picture.format(*value);
        return;
    }
}

bool PictureValidator::reads(const QString &input) const
{
    switch (m_picture.kind()) {
    case Picture::Kind::Date:
        return m_picture.parseDate(input).has_value();
    case Picture::Kind::Time:
        return m_picture.parseTime(input).has_value();
    default:
        return m_picture.parseNumber(input).has_value();
    }
}

QValidator::State PictureValidator::validateNumber(const QString &input) const
{
    // A character the picture cannot hold (a letter, a point in a whole number, a minus where
    // none is shown) stays on screen, so that leaving the entry refuses the text with a
    // message rather than the keystroke vanishing and another number being stored.
    const QString allowed = u"0123456789,.$+- ()"_s;
    int whole = 0;
    int fraction = 0;
    bool point = false;
    bool strange = false;
    for (QChar c : input) {
        if (!allowed.contains(c)) {
            strange = true;
        } else if (c == u'.') {
            // A second point, or any point when the picture has no places, makes the text strange.
            strange = strange || point || m_picture.places() == 0;
            point = true;
        } else if (isAsciiDigit(c)) {
            if (point)
                ++fraction;
            else if (whole > 0 || c != u'0')
                ++whole;
        }
    }
    // Too many integer digits always refuse the keystroke, and leading zeros are not counted, so
    // "007" counts as 1. Extra places refuse only text with no strange character: with 2 places,
    // "1.234" is Invalid.
    if (whole > m_picture.positiveDigits() ||
        (!strange && m_picture.places() > 0 && fraction > m_picture.places()))
        return Invalid;
    return !strange && reads(input) ? Acceptable : Intermediate;
}

QValidator::State PictureValidator::validateLayout(const QString &input) const
{
    int digits = 0;
    for (QChar c : input)
        if (isAsciiDigit(c))
            ++digits;
    if (digits > m_picture.integerDigits())
        return Invalid;
    if (reads(input))
        return Acceptable;
    // Text that would be read once its digits were complete is on its way; any other text
    // holds a character the layout never takes.
    QString probe;
    for (QChar c : input)
        if (!isAsciiDigit(c))
            probe += c;
    // Replacing the digits with a full set of ones tests only the punctuation typed so far.
    probe += QString(m_picture.integerDigits(), u'1');
    return m_picture.parseNumber(probe) ? Intermediate : Invalid;
}

QValidator::State PictureValidator::validateDate(const QString &input) const
{
    const bool numeric = std::all_of(input.begin(), input.end(), [](QChar c) {
        return isAsciiDigit(c) || c == u'/' || c == u'-' || c == u'.' || c == u' ';
    });
    if (!numeric && m_picture.dateTimeFormat() != 17)
        return Invalid;
    // m/d/y needs at most two separators, so a third one is refused.
    if (numeric && (input.count(u'/') + input.count(u'-') + input.count(u'.')) > 2)
        return Invalid;
    return reads(input) ? Acceptable : Intermediate;
}
