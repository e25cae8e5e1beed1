#pragma once

#include "reportfont.h"

#include <QLine>
#include <QRect>
#include <QString>
#include <QVariant>

#include <functional>
#include <optional>

class Picture;
class ReportValues;

/// The rectangle at (\p x, \p y) reaching to the right edge \p right, \p height high: the place
/// of a control that lines up on its right edge with the others of its column, as amounts do.
inline QRect spanTo(int x, int y, int right, int height = 200)
{
    return QRect(x, y, right - x, height);
}

/// What a control prints.
enum class ReportControlKind : quint8
{
    Text,       ///< a fixed caption
    Field,      ///< a field of the record, a computed value or a total, formatted
    PageNumber, ///< the number of the page it prints on
    Box,        ///< the outline of its rectangle
    Line        ///< a straight rule between two points
};

/// What a total control adds up over the detail records.
enum class ReportTotalKind : quint8
{
    None,
    Sum,  ///< the sum of the control's value: exact when the values are Decimal
    Count ///< the number of detail records
};

/// The records a total runs over before it starts again from zero.
enum class ReportTotalScope : quint8
{
    Group, ///< those of the group whose header or footer holds the control
    Page,  ///< those printed on the page
    Report ///< every record of the run
};

/// One control of a report band, placed in thousandths of an inch from the band's top-left
/// corner. Made by the static functions and adjusted by the chained setters:
///
///     ReportControl::field({7198, 0, 750, 229}, u"WOR:TOTAL"_s).aligned(Qt::AlignRight)
///
/// A text prints in its rectangle and never beyond: a single-line text is cut at the right
/// edge, a wrapped one breaks at word boundaries (inside a word too long for a line) and loses
/// the lines that do not fit its height.
struct ReportControl
{
    /// Turns a value into the text printed, for example through a display picture.
    using Formatter = std::function<QString(const QVariant &)>;
    /// Computes a value from the record being printed (and from whatever the report keeps).
    using Expression = std::function<QVariant(const ReportValues &)>;

    ReportControlKind kind = ReportControlKind::Text;
    QRect rect;
    QLine ends;                     ///< the two ends of a Line control
    QString caption;                ///< the text of a Text control
    QString fieldName;              ///< the field a Field control prints or a total adds up
    Expression expression;          ///< when set, the value in place of fieldName
    Formatter formatter;            ///< when empty, defaultText()
    std::optional<ReportFont> font; ///< when empty, the report's default font
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wrap = false;
    int penWidth = 10; ///< of boxes and lines, in thousandths of an inch
    ReportTotalKind total = ReportTotalKind::None;
    ReportTotalScope totalScope = ReportTotalScope::Group;

    static ReportControl text(QRect rect, QString caption);
    static ReportControl field(QRect rect, QString name);
    static ReportControl computed(QRect rect, Expression expression);
    /// Prints "Page" and the page number unless formatted() says otherwise; the value
    /// formatted is the page number as an int.
    static ReportControl pageNumber(QRect rect);
    static ReportControl box(QRect rect);
    static ReportControl line(QPoint from, QPoint to);
    /// A horizontal rule \p length long starting at (\p x, \p y).
    static ReportControl rule(int x, int y, int length) { return line({x, y}, {x + length, y}); }

    ReportControl &withFont(ReportFont f)
    {
        font = std::move(f);
        return *this;
    }
    ReportControl &aligned(Qt::Alignment a)
    {
        alignment = a;
        return *this;
    }
    ReportControl &wrapped()
    {
        wrap = true;
        return *this;
    }
    ReportControl &formatted(Formatter f)
    {
        formatter = std::move(f);
        return *this;
    }
    /// Formats the value through the display picture \p picture (see Picture).
    ReportControl &pictured(const Picture &picture)
    {
        formatter = pictureFormatter(picture);
        return *this;
    }
    /// Formats the value through the display picture written \p notation, such as `n$-10.2`;
    /// a picture the notation does not define is a mistake in the layout and asserts.
    ReportControl &pictured(QStringView notation);
    ReportControl &withPen(int width)
    {
        penWidth = width;
        return *this;
    }
    /// Makes the control print the sum of its value over the records of \p scope.
    ReportControl &summed(ReportTotalScope scope = ReportTotalScope::Group)
    {
        total = ReportTotalKind::Sum;
        totalScope = scope;
        return *this;
    }
    /// Makes the control print how many records \p scope holds.
    ReportControl &counted(ReportTotalScope scope = ReportTotalScope::Group)
    {
        total = ReportTotalKind::Count;
        totalScope = scope;
        return *this;
    }

    /// The value of this control for \p record: the expression's result, else the field's.
    QVariant valueFor(const ReportValues &record) const;
    /// The text printed for \p value: the formatter's, else defaultText().
    QString textFor(const QVariant &value) const;

    /// Shows a value through \p picture: Decimal, whole numbers and doubles (rounded once to
    /// the picture's places) as numbers or layouts; day numbers or a QDate through a date
    /// picture; time values or a QTime through a time picture; text through a text picture.
    /// No value shows as zero does.
    static Formatter pictureFormatter(const Picture &picture);
    /// Text of a value without a picture: Decimal as plain digits with its own places ("12.50"),
    /// text without its trailing padding, numbers and others as QVariant writes them.
    static QString defaultText(const QVariant &value);
};
