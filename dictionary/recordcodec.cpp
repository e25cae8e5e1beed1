/*
 * Maps one file's packed record layout to the typed columns of its stored table, and back. The
 * constructor derives the layout once: a column for each non-group field in declaration order,
 * then a text column for each memo, then an index for each key over its components' columns.
 * encode and decode walk the fields in that same order, using m_fieldColumn to find each field's
 * column. value, keyValues, converted and assign handle one field at a time, all choosing the
 * stored type with columnType. The codec keeps a reference to the declaration, so the declaration
 * must outlive it.
 */
#include "recordcodec.h"

#include <cstring>

namespace {

// A field repeated more than once is stored as one blob of its raw bytes, whatever its kind. A
// single field is stored as Real if it is a real, as Text if it is text or ctext, and as Integer
// for every other kind, Dec and Date among them.
ColumnType columnType(const FieldDecl &f)
{
    if (f.count > 1)
        return ColumnType::Blob;
    switch (f.kind) {
    case FieldKind::Real:
        return ColumnType::Real;
    case FieldKind::Text:
    case FieldKind::CText:
        return ColumnType::Text;
    default:
        return ColumnType::Integer;
    }
}

// Short and Long values are copied with memcpy in host byte order, so an unaligned field offset
// does no harm. Dec goes through fieldcodec::decodeDec over the field's length. Any kind without a
// case reads as 0.
qint64 readInteger(const FieldDecl &f, const unsigned char *p)
{
    switch (f.kind) {
    case FieldKind::Byte:
        return *p;
    case FieldKind::Short: {
        qint16 v;
        std::memcpy(&v, p, 2);
        return v;
    }
    case FieldKind::Long:
    case FieldKind::Date: {
        qint32 v;
        std::memcpy(&v, p, 4);
        return v;
    }
    case FieldKind::Dec:
        return fieldcodec::decodeDec(p, f.length);
    default:
        return 0;
    }
}

// Refuses a value the field cannot hold rather than truncating it. For example, 300 into a Byte
// (0..255) returns false and leaves the bytes untouched. Short and Long are signed 16- and 32-bit.
// Dec's limit is whatever fieldcodec::encodeDec accepts, and any other kind is always refused.
bool writeInteger(const FieldDecl &f, unsigned char *p, qint64 v)
{
    switch (f.kind) {
    case FieldKind::Byte:
        if (v < 0 || v > 255)
            return false;
        *p = static_cast<unsigned char>(v);
        return true;
    case FieldKind::Short: {
        if (v < -32768 || v > 32767)
            return false;
        const qint16 s = static_cast<qint16>(v);
        std::memcpy(p, &s, 2);
        return true;
    }
    case FieldKind::Long:
    case FieldKind::Date: {
        if (v < INT32_MIN || v > INT32_MAX)
            return false;
        const qint32 l = static_cast<qint32>(v);
        std::memcpy(p, &l, 4);
        return true;
    }
    case FieldKind::Dec:
        return fieldcodec::encodeDec(p, f.length, v);
    default:
        return false;
    }
}

// The view points into the record bytes, so it is only valid while those bytes stay unchanged.
// Ctext is measured with ctextLength and text with trimmedLength, both over f.length.
QByteArrayView textOf(const FieldDecl &f, const unsigned char *p)
{
    const auto *c = reinterpret_cast<const char *>(p);
    if (f.kind == FieldKind::CText)
        return QByteArrayView(c, fieldcodec::ctextLength(c, f.length));
    return QByteArrayView(c, fieldcodec::trimmedLength(c, f.length));
}

// Text that is a whole number (after trimming), or 0.
qint64 numberOfText(QByteArrayView t)
{
    // Text that fails toLongLong gives 0, for example "12.5", "abc" or a number too large for
    // qint64.
    bool ok = false;
    const qint64 v = t.trimmed().toLongLong(&ok);
    return ok ? v : 0;
}

// A memo cut to its longest length. A cut between the two halves of a surrogate pair would
// store a '?' for the character, so the whole character goes instead.
QStringView memoText(QStringView memo, int maxLength)
{
    // Example: with maxLength 3, if unit 2 is a high surrogate, n drops to 2 and the memo keeps
    // two units. The limit counts UTF-16 units, not bytes.
    if (memo.size() <= maxLength)
        return memo;
    qsizetype n = maxLength;
    if (n > 0 && memo[n - 1].isHighSurrogate())
        --n;
    return memo.first(n);
}

} // namespace

// m_fieldColumn gets exactly one entry per declared field, so field indexes can be used on it
// directly. For fields A, G (a group) and B it becomes {0, -1, 1}, and memo columns then start at
// 2.
RecordCodec::RecordCodec(const FileDecl &decl) : m_decl(decl)
{
    for (const FieldDecl &f : decl.fields) {
        if (f.kind == FieldKind::Group) {
            m_fieldColumn.append(-1);
            continue;
        }
        m_fieldColumn.append(int(m_layout.columns.size()));
        m_layout.columns.append({QByteArray(f.name), columnType(f)});
    }
    // Memo m is always stored at column m_memoColumn0 + m, right after the last field column.
    m_memoColumn0 = int(m_layout.columns.size());
    for (const MemoDecl &m : decl.memos)
        m_layout.columns.append({QByteArray("memo_") + m.name, ColumnType::Text});
    for (const KeyDecl &k : decl.keys) {
        IndexDef ix;
        ix.name = k.name.toUtf8();
        ix.unique = k.unique();
        ix.noCase = k.noCase();
        // Key components are field indexes and are turned into their column numbers here.
        for (int c : k.components)
            ix.columns.append(m_fieldColumn[c]);
        m_layout.indexes.append(ix);
    }
}

// The loop order and the skipping of groups mirror the constructor, so each value goes to the
// column built for it.
void RecordCodec::encode(const unsigned char *record, const QStringList &memos, RowWriter &out) const
{
    for (int i = 0; i < m_decl.fields.size(); ++i) {
        const FieldDecl &f = m_decl.fields[i];
        const int col = m_fieldColumn[i];
        if (col < 0)
            continue;
        const unsigned char *p = record + f.offset;
        // A repeated field is written as a whole blob of f.size bytes and is never split per
        // element.
        if (f.count > 1) {
            out.blob(col, QByteArrayView(reinterpret_cast<const char *>(p), f.size));
            continue;
        }
        switch (f.kind) {
        case FieldKind::Real: {
            double d;
            std::memcpy(&d, p, 8);
            out.real(col, d);
            break;
        }
        case FieldKind::Text:
        case FieldKind::CText:
            out.text(col, textOf(f, p));
            break;
        default:
            out.integer(col, readInteger(f, p));
        }
    }
    // If the list has fewer entries than the declaration has memos, each missing memo is stored as
    // empty text. An over-long memo is cut by memoText before UTF-8 conversion.
    for (int m = 0; m < m_decl.memos.size(); ++m) {
        const QByteArray utf8 = m < memos.size()
                                    ? memoText(memos[m], m_decl.memos[m].maxLength).toUtf8()
                                    : QByteArray();
        out.text(m_memoColumn0 + m, utf8);
    }
}

// The inverse of encode. It overwrites every non-group field of record and replaces the whole memo
// list.
void RecordCodec::decode(const RowReader &in, unsigned char *record, QStringList &memos) const
{
    for (int i = 0; i < m_decl.fields.size(); ++i) {
        const FieldDecl &f = m_decl.fields[i];
        const int col = m_fieldColumn[i];
        if (col < 0)
            continue;
        unsigned char *p = record + f.offset;
        if (f.count > 1) {
            const QByteArrayView b = in.blob(col);
            // Zero-filling first means a short stored blob leaves the rest of the field zero.
            // Bytes beyond f.size are dropped.
            std::memset(p, 0, f.size);
            fieldcodec::copyBytes(p, b, std::min<qsizetype>(b.size(), f.size));
            continue;
        }
        switch (f.kind) {
        case FieldKind::Real: {
            const double d = in.real(col);
            std::memcpy(p, &d, 8);
            break;
        }
        case FieldKind::Text:
            fieldcodec::assignText(reinterpret_cast<char *>(p), f.length, in.text(col));
            break;
        case FieldKind::CText:
            fieldcodec::assignCText(reinterpret_cast<char *>(p), f.length, in.text(col));
            break;
        default:
            // A stored integer the field cannot hold leaves the field zero rather than partly
            // written.
            if (!writeInteger(f, p, in.integer(col)))
                std::memset(p, 0, f.size);
        }
    }
    const int n = int(m_decl.memos.size());
    // The list is resized to the declared memo count, so extra entries are dropped and missing
    // ones are added.
    if (memos.size() != n)
        memos.resize(n);
    for (int m = 0; m < n; ++m) {
        const QByteArrayView t = in.text(m_memoColumn0 + m);
        // Empty stored text becomes a null QString.
        memos[m] = t.isEmpty() ? QString() : QString::fromUtf8(t);
    }
}

StoreValue RecordCodec::value(const unsigned char *record, int field) const
{
    const FieldDecl &f = m_decl.fields[field];
    const unsigned char *p = record + f.offset;
    // Unlike encode, which skips groups, this returns a group's raw bytes as a blob, the same way
    // an array is returned.
    if (f.count > 1 || f.kind == FieldKind::Group)
        return StoreValue::ofBlob(QByteArray(reinterpret_cast<const char *>(p), f.size));
    switch (f.kind) {
    case FieldKind::Real: {
        double d;
        std::memcpy(&d, p, 8);
        return StoreValue::ofReal(d);
    }
    case FieldKind::Text:
    case FieldKind::CText:
        return StoreValue::ofText(textOf(f, p).toByteArray());
    default:
        return StoreValue::ofInteger(readInteger(f, p));
    }
}

QList<StoreValue> RecordCodec::keyValues(const unsigned char *record, const KeyDecl &key,
                                         int parts) const
{
    QList<StoreValue> v;
    // A negative parts value means every component. Otherwise only the leading parts components
    // are read.
    const int n = parts < 0 ? int(key.components.size()) : parts;
    for (int i = 0; i < n; ++i)
        v.append(value(record, key.components[i]));
    return v;
}

StoreValue RecordCodec::converted(int field, const StoreValue &v) const
{
    const FieldDecl &f = m_decl.fields[field];
    const ColumnType want = columnType(f);
    // The value is turned into bytes first: integers as digits, reals with 15 significant digits.
    // Those bytes are written into a scratch buffer by the same assign routine the field uses,
    // then read back with textOf. The result is therefore exactly what the field would hold, cut
    // to its length (at most 8192 bytes).
    if (want == ColumnType::Text) {
        QByteArray t = v.type == ColumnType::Text      ? v.text
                       : v.type == ColumnType::Integer ? QByteArray::number(v.integer)
                                                       : QByteArray::number(v.real, 'g', 15);
        char buf[8192];
        const int n = std::min<int>(f.length, sizeof buf);
        if (f.kind == FieldKind::CText)
            fieldcodec::assignCText(buf, n, t);
        else
            fieldcodec::assignText(buf, n, t);
        FieldDecl g = f;
        g.length = n;
        return StoreValue::ofText(textOf(g, reinterpret_cast<unsigned char *>(buf)).toByteArray());
    }
    // Text is read with numberOfText, so non-numbers become 0. A real is truncated toward zero by
    // the cast, so 3.9 becomes 3.
    if (want == ColumnType::Integer) {
        if (v.type == ColumnType::Text)
            return StoreValue::ofInteger(numberOfText(v.text));
        if (v.type == ColumnType::Real)
            return StoreValue::ofInteger(qint64(v.real));
        return v;
    }
    if (want == ColumnType::Real) {
        if (v.type == ColumnType::Text)
            return StoreValue::ofReal(v.text.trimmed().toDouble());
        if (v.type == ColumnType::Integer)
            return StoreValue::ofReal(double(v.integer));
    }
    // A blob target, or a value already of the target type, is returned unchanged.
    return v;
}

bool RecordCodec::assign(unsigned char *record, int field, const StoreValue &v) const
{
    const FieldDecl &f = m_decl.fields[field];
    unsigned char *p = record + f.offset;
    // Converting first means the switch goes by the field's stored type, not by the type of v.
    const StoreValue c = converted(field, v);
    switch (c.type) {
    case ColumnType::Text:
        if (f.kind == FieldKind::CText)
            fieldcodec::assignCText(reinterpret_cast<char *>(p), f.length, c.text);
        else
            fieldcodec::assignText(reinterpret_cast<char *>(p), f.length, c.text);
        // Text and real writes always report success. Text that is too long is cut by the assign
        // routine instead of being refused.
        return true;
    case ColumnType::Real:
        std::memcpy(p, &c.real, 8);
        return true;
    case ColumnType::Integer:
        return writeInteger(f, p, c.integer);
    case ColumnType::Blob:
        // A blob longer than the field is refused. A shorter one is zero-padded.
        if (c.text.size() > f.size)
            return false;
        std::memset(p, 0, f.size);
        fieldcodec::copyBytes(p, c.text, c.text.size());
        return true;
    }
    return false;
}

void RecordCodec::clear(unsigned char *record) const
{
    for (const FieldDecl &f : m_decl.fields) {
        if (f.kind == FieldKind::Group)
            continue;
        unsigned char *p = record + f.offset;
        // Only Text is padded with spaces. CText and all other non-Dec kinds are zeroed.
        if (f.kind == FieldKind::Text) {
            std::memset(p, ' ', f.size);
        } else if (f.kind == FieldKind::Dec) {
            // Each element of a Dec array is encoded as zero, with elements f.size / f.count bytes
            // apart. For example, count 3 and size 12 put them at offsets 0, 4 and 8.
            for (int e = 0; e < f.count; ++e)
                fieldcodec::encodeDec(p + e * (f.size / f.count), f.length, 0);
        } else {
            std::memset(p, 0, f.size);
        }
    }
}

bool RecordCodec::addFormerName(QStringView label, QStringView formerName)
{
    // Drops everything up to and including the first colon, so "Cus:Name" becomes "Name".
    const auto bare = [](QStringView n) {
        const qsizetype colon = n.indexOf(u':');
        return colon < 0 ? n : n.mid(colon + 1);
    };
    int column = -1;
    // An alias names the fields with its own prefix; its codec is its file's.
    const int field = m_decl.fieldIndex(bare(label));
    // Fields are matched first. Memos are compared without regard to case, and if several match,
    // the last one wins.
    if (field >= 0) {
        column = m_fieldColumn[field];
    } else {
        for (int m = 0; m < m_decl.memos.size(); ++m)
            if (bare(label).compare(QLatin1String(m_decl.memos[m].name), Qt::CaseInsensitive) == 0)
                column = memoColumn(m);
    }
    // A name that resolves to a group also gives column -1 and so returns false.
    if (column < 0)
        return false;
    const QByteArray name = bare(formerName).toUtf8();
    // formerNames is indexed by column and only grown as far as the highest column given a former
    // name.
    if (m_layout.formerNames.size() <= column)
        m_layout.formerNames.resize(column + 1);
    QList<QByteArray> &names = m_layout.formerNames[column];
    // A former name equal to the column's current name (ignoring case), or one already listed, is
    // not added again, but the call still returns true.
    if (name.compare(m_layout.columns[column].name, Qt::CaseInsensitive) != 0 && !names.contains(name))
        names.append(name);
    return true;
}
