/*
 * Presents one file's record buffer and memos, within a context, as a form record addressed by
 * integer handles. Handles below the field count are fields; the handles after them are memos.
 * Reads go through the codec, except Dec fields, which are decoded straight into Decimal with the
 * field's places. Writes convert the form value into the field's kind with the helpers below and
 * return refusal text, or an empty string when the value was stored. Saving sends a plain insert
 * to the file manager, and changes and reserved-record inserts to the relation manager. snapshot,
 * restore and valueIn stream the raw record bytes and then the memo list, in the same order.
 */
#include "recordform.h"

#include "context.h"
#include "fieldvalue.h"
#include "filemanager.h"
#include "recordcodec.h"
#include "relationmanager.h"

#include <QDataStream>
#include <QIODevice>

#include <cmath>

namespace {

// Date is among these kinds, so a date is edited as its stored integer.
bool isWhole(FieldKind k)
{
    return k == FieldKind::Byte || k == FieldKind::Short || k == FieldKind::Long ||
           k == FieldKind::Date;
}

// An empty value and blank text count as 0. A Decimal is accepted only when rounding it to 0
// places leaves it unchanged, so 2.00 is accepted and 2.5 refused. A double must be finite, whole
// and below 9e15 in size so that the cast is exact. On refusal, *why is set and nullopt returned.
std::optional<qint64> wholeOf(const FormValue &v, QString *why)
{
    if (std::holds_alternative<std::monostate>(v))
        return 0;
    if (const auto *i = std::get_if<qint64>(&v))
        return *i;
    if (const auto *d = std::get_if<Decimal>(&v)) {
        if (d->rounded(0) == *d)
            return d->unitsAt(0);
    } else if (const auto *r = std::get_if<double>(&v)) {
        if (std::isfinite(*r) && std::trunc(*r) == *r && std::abs(*r) < 9.0e15)
            return qint64(*r);
    } else if (const auto *t = std::get_if<QString>(&v)) {
        const QString s = t->trimmed();
        if (s.isEmpty())
            return 0;
        bool ok = false;
        const qint64 n = s.toLongLong(&ok);
        if (ok)
            return n;
    }
    *why = QStringLiteral("is not a whole number");
    return std::nullopt;
}

// An empty value and blank text give a default Decimal. A double is converted at the field's
// places. Once the other alternatives have been tested, the value is read as QString.
std::optional<Decimal> decimalOf(const FormValue &v, int places, QString *why)
{
    if (std::holds_alternative<std::monostate>(v))
        return Decimal();
    if (const auto *i = std::get_if<qint64>(&v))
        return Decimal::fromInt(*i);
    if (const auto *d = std::get_if<Decimal>(&v))
        return *d;
    if (const auto *r = std::get_if<double>(&v))
        return Decimal::fromDouble(*r, places);
    const QString s = std::get<QString>(v).trimmed();
    if (s.isEmpty())
        return Decimal();
    if (std::optional<Decimal> d = Decimal::parse(s))
        return d;
    *why = QStringLiteral("is not a decimal number");
    return std::nullopt;
}

std::optional<double> realOf(const FormValue &v, QString *why)
{
    if (std::holds_alternative<std::monostate>(v))
        return 0.0;
    if (const auto *i = std::get_if<qint64>(&v))
        return double(*i);
    if (const auto *d = std::get_if<Decimal>(&v))
        return d->toDouble();
    if (const auto *r = std::get_if<double>(&v))
        return *r;
    const QString s = std::get<QString>(v).trimmed();
    if (s.isEmpty())
        return 0.0;
    bool ok = false;
    const double r = s.toDouble(&ok);
    if (ok)
        return r;
    *why = QStringLiteral("is not a number");
    return std::nullopt;
}

// Integers become digits, Decimals are written at places, and reals get 15 significant digits. An
// empty value gives empty text.
QString textOf(const FormValue &v, int places)
{
    if (const auto *i = std::get_if<qint64>(&v))
        return QString::number(*i);
    if (const auto *d = std::get_if<Decimal>(&v))
        return d->toString(places);
    if (const auto *r = std::get_if<double>(&v))
        return QString::number(*r, 'g', 15);
    if (const auto *t = std::get_if<QString>(&v))
        return *t;
    return {};
}

} // namespace

RecordBinding::RecordBinding(Context &ctx, FileId id)
    : m_file(ctx.file(id))
    , m_relations(ctx.relations(id))
    , m_decl(m_file.decl())
{
}

int RecordBinding::fieldIndex(QStringView name) const
{
    const int f = m_decl.fieldIndex(name);
    // Groups and arrays get no handle, since they cannot be edited as one value.
    if (f >= 0)
        return m_decl.fields[f].kind == FieldKind::Group || m_decl.fields[f].count > 1 ? -1 : f;
    const qsizetype colon = name.indexOf(u':');
    const QStringView bare = colon >= 0 ? name.mid(colon + 1) : name;
    for (int m = 0; m < m_decl.memos.size(); ++m) {
        // Memo names are matched without their prefix and without regard to case. Memo m gets
        // handle fields.size() + m, so with 10 fields, memo 1 is handle 11.
        if (bare.compare(QLatin1StringView(m_decl.memos[m].name), Qt::CaseInsensitive) == 0)
            return int(m_decl.fields.size()) + m;
    }
    return -1;
}

FormFieldInfo RecordBinding::fieldInfo(int field) const
{
    if (field >= m_decl.fields.size())
        return {FormFieldKind::Memo, m_decl.memos[field - int(m_decl.fields.size())].maxLength, 0};
    const FieldDecl &f = m_decl.fields[field];
    switch (f.kind) {
    case FieldKind::Date:
        return {FormFieldKind::Date, 0, 0};
    case FieldKind::Real:
        return {FormFieldKind::Real, 0, 0};
    case FieldKind::Dec:
        return {FormFieldKind::Decimal, f.length, f.places};
    case FieldKind::Text:
        return {FormFieldKind::Text, f.length, 0};
    case FieldKind::CText:
        // Ctext reports one less than its declared length, matching the room setValue allows for
        // it.
        return {FormFieldKind::Text, f.length - 1, 0};
    default:
        return {FormFieldKind::Integer, 0, 0};
    }
}

FormValue RecordBinding::read(const unsigned char *record, const QStringList &memos,
                              int field) const
{
    if (field >= m_decl.fields.size())
        return memos.value(field - int(m_decl.fields.size()));
    const FieldDecl &f = m_decl.fields[field];
    if (f.kind == FieldKind::Dec)
        return Decimal(fieldcodec::decodeDec(record + f.offset, f.length), f.places);
    const StoreValue v = m_file.codec().value(record, field);
    switch (v.type) {
    case ColumnType::Integer:
        return v.integer;
    case ColumnType::Real:
        return v.real;
    default:
        return QString::fromUtf8(v.text);
    }
}

FormValue RecordBinding::value(int field) const
{
    return read(m_file.record(), m_file.memos(), field);
}

QString RecordBinding::setValue(int field, const FormValue &value)
{
    QString why;
    if (field >= m_decl.fields.size()) {
        const int m = field - int(m_decl.fields.size());
        const QString text = textOf(value, 0);
        // The memo limit counts UTF-16 units of the value's text.
        if (text.size() > m_decl.memos[m].maxLength)
            return QStringLiteral("is longer than %1 characters").arg(m_decl.memos[m].maxLength);
        m_file.memo(m) = text;
        return {};
    }
    const FieldDecl &f = m_decl.fields[field];
    unsigned char *record = m_file.record();
    if (isWhole(f.kind)) {
        const std::optional<qint64> n = wholeOf(value, &why);
        if (!n)
            return why;
        // assign refuses values outside the field's width, for example 70000 into a Short.
        if (!m_file.codec().assign(record, field, StoreValue::ofInteger(*n)))
            return QStringLiteral("is out of range for the field");
        return {};
    }
    switch (f.kind) {
    case FieldKind::Dec: {
        const std::optional<Decimal> d = decimalOf(value, f.places, &why);
        if (!d)
            return why;
        // The declared range is checked first, then the digit count, and only after both is the
        // field written. A refused value therefore leaves the field as it was.
        if (const FieldParse inRange = checkRange(f, *d); !inRange)
            return inRange.refusal;
        if (!d->fits(f.length, f.places) ||
            !fieldcodec::encodeDec(record + f.offset, f.length, d->unitsAt(f.places)))
            return QStringLiteral("has too many digits for the field");
        return {};
    }
    case FieldKind::Real: {
        const std::optional<double> r = realOf(value, &why);
        if (!r)
            return why;
        // Real writes are not checked, since the codec's assign always accepts a real.
        m_file.codec().assign(record, field, StoreValue::ofReal(*r));
        return {};
    }
    case FieldKind::Text:
    case FieldKind::CText: {
        const QByteArray utf8 = textOf(value, 0).toUtf8();
        // Room is counted in UTF-8 bytes, so a non-ASCII character can take several bytes of it.
        // Ctext gets one byte less than its length.
        const int room = f.kind == FieldKind::CText ? f.length - 1 : f.length;
        if (utf8.size() > room)
            return QStringLiteral("is longer than the field (%1 characters at most)").arg(room);
        m_file.codec().assign(record, field, StoreValue::ofText(utf8));
        return {};
    }
    default:
        return QStringLiteral("cannot be edited");
    }
}

FormSaveResult RecordBinding::save(Request request)
{
    // Only an insert whose record is reserved goes through the relation manager here. A plain
    // insert goes through the file manager, and a change goes through the relation manager's
    // update.
    if (request == Request::Insert && m_file.isReserved()) {
        // Lines may already be stored under the reserved record's number: storing it as an
        // update with the referential rules carries them to a number changed meanwhile, in
        // the same transaction.
        if (const Result r = m_relations.storeInserted(); !r)
            return FormSaveResult::failed(r.message());
        return FormSaveResult::ok();
    }
    const Result r = request == Request::Insert ? m_file.insert() : m_relations.update();
    if (r)
        return FormSaveResult::ok();
    return FormSaveResult::failed(r.message());
}

void RecordBinding::cancel(Request request)
{
    // The delete rules take lines already stored under the reserved record with it.
    if (request == Request::Insert)
        m_relations.cancelInsert();
}

FormSaveResult RecordBinding::update()
{
    if (const Result r = m_relations.update(); !r)
        return FormSaveResult::failed(r.message());
    return FormSaveResult::ok();
}

void RecordBinding::keepInserted()
{
    m_file.endReservation();
}

bool RecordBinding::reread()
{
    // True when reget reports success.
    return bool(m_file.reget());
}

QByteArray RecordBinding::snapshot() const
{
    QByteArray copy;
    QDataStream out(&copy, QIODevice::WriteOnly);
    // Exactly layoutBytes() bytes are written, then the memo list. restore and valueIn read them
    // back in that order.
    out << QByteArray(reinterpret_cast<const char *>(m_file.record()), m_decl.layoutBytes())
        << m_file.memos();
    return copy;
}

void RecordBinding::restore(const QByteArray &snapshot)
{
    QDataStream in(snapshot);
    QByteArray record;
    QStringList memos;
    in >> record >> memos;
    // A snapshot of a different size, or one that cannot be read, leaves the buffer and memos
    // untouched.
    if (record.size() != m_decl.layoutBytes())
        return;
    std::memcpy(m_file.record(), record.constData(), record.size());
    m_file.memos() = memos;
}

FormValue RecordBinding::valueIn(const QByteArray &snapshot, int field) const
{
    QDataStream in(snapshot);
    QByteArray record;
    QStringList memos;
    in >> record >> memos;
    if (record.size() != m_decl.layoutBytes())
        return {};
    // Reads from the snapshot's copy, so the live buffer is never touched.
    return read(reinterpret_cast<const unsigned char *>(record.constData()), memos, field);
}
