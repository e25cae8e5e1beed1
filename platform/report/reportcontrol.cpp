/*
 * Builds report controls through named constructors, each setting the kind and placement, and
 * turns a control's value into printed text. valueFor() takes the expression's result or else the
 * named field. textFor() then passes that value through the formatter, the page-number caption or
 * defaultText(). pictureFormatter() captures a Picture by value and chooses how to feed it from
 * the picture's kind and the value's type.
 */
#include "reportcontrol.h"

#include "decimal.h"
#include "picture.h"
#include "reportvalues.h"

#include <QDate>
#include <QTime>

using namespace Qt::StringLiterals;

ReportControl ReportControl::text(QRect rect, QString caption)
{
    ReportControl c;
    c.kind = ReportControlKind::Text;
    c.rect = rect;
    c.caption = std::move(caption);
    return c;
}

ReportControl ReportControl::field(QRect rect, QString name)
{
    ReportControl c;
    c.kind = ReportControlKind::Field;
    c.rect = rect;
    c.fieldName = std::move(name);
    return c;
}

// A computed control is a Field control with an expression, and valueFor() prefers the expression
// over fieldName.
ReportControl ReportControl::computed(QRect rect, Expression expression)
{
    ReportControl c;
    c.kind = ReportControlKind::Field;
    c.rect = rect;
    c.expression = std::move(expression);
    return c;
}

ReportControl ReportControl::pageNumber(QRect rect)
{
    ReportControl c;
    c.kind = ReportControlKind::PageNumber;
    c.rect = rect;
    return c;
}

ReportControl ReportControl::box(QRect rect)
{
    ReportControl c;
    c.kind = ReportControlKind::Box;
    c.rect = rect;
    return c;
}

ReportControl ReportControl::line(QPoint from, QPoint to)
{
    ReportControl c;
    c.kind = ReportControlKind::Line;
    c.ends = QLine(from, to);
    return c;
}

ReportControl &ReportControl::pictured(QStringView notation)
{
    const std::optional<Picture> picture = Picture::parse(notation);
    // Where Q_ASSERT_X is compiled out, an undefined notation leaves the formatter as it was.
    Q_ASSERT_X(picture, "ReportControl::pictured", "a picture the notation does not define");
    if (picture)
        formatter = pictureFormatter(*picture);
    return *this;
}

ReportControl::Formatter ReportControl::pictureFormatter(const Picture &picture)
{
    return [picture](const QVariant &value) -> QString {
        const int type = value.typeId();
        const bool isDecimal = value.metaType() == QMetaType::fromType<Decimal>();
        // Date and time pictures take numbers: a QDate becomes its Julian day, a QTime goes
        // through Picture::timeValue(), a Decimal through unitsAt(0), and anything else through
        // toInt().
        switch (picture.kind()) {
        case Picture::Kind::Text:
            return picture.formatText(defaultText(value));
        case Picture::Kind::Date:
            if (type == QMetaType::QDate)
                return picture.formatDate(qint32(value.toDate().toJulianDay()));
            if (isDecimal)
                return picture.formatDate(qint32(value.value<Decimal>().unitsAt(0)));
            return picture.formatDate(value.toInt());
        case Picture::Kind::Time:
            if (type == QMetaType::QTime)
                return picture.formatTime(Picture::timeValue(value.toTime()));
            if (isDecimal)
                return picture.formatTime(qint32(value.value<Decimal>().unitsAt(0)));
            return picture.formatTime(value.toInt());
        case Picture::Kind::Number:
        case Picture::Kind::Layout:
            break;
        }
        // Number and layout pictures arrive here. A Decimal is formatted exactly and a double is
        // rounded once to the picture's places. A null value prints as a zero Decimal does, and
        // any other type prints as a whole number through toLongLong().
        if (isDecimal)
            return picture.format(value.value<Decimal>());
        switch (type) {
        case QMetaType::Double:
        case QMetaType::Float:
            return picture.format(Decimal::fromDouble(value.toDouble(), picture.places()));
        case QMetaType::QString:
            // Text held for a number or a layout: a phone kept as typed shows its digits
            // through the layout, and a blank one shows blank.
            return picture.formatValue(ShownValue(value.toString()));
        case QMetaType::UnknownType:
            return picture.format(Decimal());
        default:
            return picture.formatInteger(value.toLongLong());
        }
    };
}

QVariant ReportControl::valueFor(const ReportValues &record) const
{
    if (expression)
        return expression(record);
    return record.value(fieldName);
}

QString ReportControl::textFor(const QVariant &value) const
{
    // A formatter also replaces the page-number caption, so a formatted page number prints only
    // the formatter's text.
    if (formatter)
        return formatter(value);
    if (kind == ReportControlKind::PageNumber)
        return u"Page "_s + value.toString();
    return defaultText(value);
}

QString ReportControl::defaultText(const QVariant &value)
{
    if (value.metaType() == QMetaType::fromType<Decimal>())
        return value.value<Decimal>().toString();
    if (value.typeId() == QMetaType::QString) {
        // Text fields are padded with spaces to their length; the padding is not text.
        QString s = value.toString();
        qsizetype end = s.size();
        while (end > 0 && s.at(end - 1) == u' ')
            --end;
        s.truncate(end);
        return s;
    }
    return value.toString();
}
