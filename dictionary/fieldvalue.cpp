#include "fieldvalue.h"

#include <QLocale>

#include <algorithm>
#include <cstring>
#include <limits>

namespace {

int elementSize(const FieldDecl &f)
{
    return f.size / f.count;
}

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

QString decName(const FieldDecl &f)
{
    return QStringLiteral("dec(%1,%2)").arg(f.length).arg(f.places);
}

// True for an optional sign followed by digits (and, when \p decimal, thousands commas and one
// decimal point).
bool isNumeral(QStringView t, bool decimal)
{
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
    if (!v.fits(f.length, f.places) || !fieldcodec::encodeDec(p, f.length, v.unitsAt(f.places)))
        return refuse(QStringLiteral("is too large for %1").arg(decName(f)));
    return {};
}

FieldParse parseText(const FieldDecl &f, QStringView text, unsigned char *p)
{
    const QByteArray utf8 = text.toUtf8();
    auto *data = reinterpret_cast<char *>(p);
    if (f.kind == FieldKind::CText) {
        if (utf8.size() > f.length - 1)
            return refuse(QStringLiteral("is longer than the field (%1 bytes at most)").arg(f.length - 1));
        if (utf8.contains('\0'))
            return refuse(QStringLiteral("holds a zero character"));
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
    case FieldKind::Date:
        return QString::number(load<qint32>(p));
    case FieldKind::Real:
        return QString::number(load<double>(p), 'g', QLocale::FloatingPointShortest);
    case FieldKind::Dec:
        return Decimal(fieldcodec::decodeDec(p, f.length), f.places).toString(f.places);
    case FieldKind::Text: {
        const auto *c = reinterpret_cast<const char *>(p);
        return QString::fromUtf8(c, fieldcodec::trimmedLength(c, f.length));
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

FieldParse parseField(const FileDecl &decl, int field, QStringView text, unsigned char *record,
                      int element)
{
    const FieldDecl &f = decl.fields[field];
    if (f.kind == FieldKind::Group)
        return refuse(QStringLiteral("is a group, not a field"));
    Q_ASSERT(element >= 0 && element < f.count);
    unsigned char *p = record + f.offset + element * elementSize(f);
    switch (f.kind) {
    case FieldKind::Byte:
    case FieldKind::Short:
    case FieldKind::Long:
    case FieldKind::Date:
        return parseWhole(f, text.trimmed(), p);
    case FieldKind::Dec:
        return parseDec(f, text.trimmed(), p);
    case FieldKind::Real: {
        const QStringView t = text.trimmed();
        double v = 0;
        if (!t.isEmpty()) {
            bool ok = false;
            v = t.toDouble(&ok);
            if (!ok)
                return refuse(QStringLiteral("is not a number"));
        }
        store(p, v);
        return {};
    }
    case FieldKind::Text:
    case FieldKind::CText:
        return parseText(f, text, p);
    case FieldKind::Group:
        break;
    }
    return refuse(QStringLiteral("is a group, not a field"));
}

ShownValue shownField(const FieldDecl &d, const unsigned char *record)
{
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
