/*
 * Lists the rows of a primary file, each of which can be widened with fields from related files
 * found by key (joins). Callers add joins and fields, then set a range, a filter and an order.
 * Each read builds a Plan from that state, and scanRows reads the primary table in batches. It
 * decodes each row into the files' own record buffers, checks the range and filter, reads the
 * joins, and turns the buffers into a ListRow whose position lets a later read resume. read,
 * locate, scan and readAt save every buffer first and restore it afterwards. load and remove leave
 * the row loaded as current.
 */
#include "recordview.h"

#include "context.h"
#include "database.h"
#include "fieldvalue.h"
#include "filemanager.h"
#include "recordcodec.h"
#include "relationmanager.h"

#include <QLocale>
#include <QRegularExpression>

#include <algorithm>
#include <cstring>

namespace {

// The batch size when a scan asks for no row limit (want 0).
constexpr int ScanBatch = 512;
// A filtered page reads at least this many rows a time, so that rows left out cost few seeks.
constexpr int FilteredBatch = 64;
// The cap for the doubling of filtered batches in scanRows.
constexpr int MaxFilteredBatch = 1024;

ListValue listValueOf(const StoreValue &v)
{
    switch (v.type) {
    case ColumnType::Integer:
        return v.integer;
    case ColumnType::Real:
        return v.real;
    case ColumnType::Text:
    // Blob bytes are shown as if they were UTF-8 text.
    case ColumnType::Blob:
        return QString::fromUtf8(v.text);
    }
    return {};
}

// The inverse of listValueOf() for the values a position carries.
StoreValue storeValueOf(const ListValue &v)
{
    if (const auto *i = std::get_if<qint64>(&v))
        return StoreValue::ofInteger(*i);
    if (const auto *d = std::get_if<double>(&v))
        return StoreValue::ofReal(*d);
    if (const auto *s = std::get_if<QString>(&v))
        return StoreValue::ofText(s->toUtf8());
    // A Decimal is carried as its integer units.
    if (const auto *x = std::get_if<Decimal>(&v))
        return StoreValue::ofInteger(x->units());
    return StoreValue::ofInteger(0);
}

// \p v as field \p field of \p codec's file stores it: a number into a decimal field counts
// whole units, text and numbers convert as the codec converts them.
StoreValue fieldValueOf(const RecordCodec &codec, const FieldDecl &f, int field, const ListValue &v)
{
    // A Dec field always gets integer units at the field's places. Text that does not parse
    // becomes a default Decimal rather than failing.
    if (f.kind == FieldKind::Dec) {
        Decimal d;
        if (const auto *x = std::get_if<Decimal>(&v))
            d = *x;
        else if (const auto *i = std::get_if<qint64>(&v))
            d = Decimal::fromInt(*i);
        else if (const auto *r = std::get_if<double>(&v))
            d = Decimal::fromDouble(*r, f.places);
        else if (const auto *s = std::get_if<QString>(&v))
            d = Decimal::parse(s->trimmed()).value_or(Decimal());
        return StoreValue::ofInteger(d.unitsAt(f.places));
    }
    if (const auto *x = std::get_if<Decimal>(&v))
        return codec.converted(field, StoreValue::ofText(x->toString().toUtf8()));
    return codec.converted(field, storeValueOf(v));
}

// The value a typed locator text stands for in field \p f: its text without trailing spaces,
// or the number at its start.
StoreValue typedValueOf(const RecordCodec &codec, const FieldDecl &f, int field,
                        const QString &typed)
{
    if (f.kind == FieldKind::Text || f.kind == FieldKind::CText) {
        QString t = typed;
        while (t.endsWith(QLatin1Char(' ')))
            t.chop(1);
        return StoreValue::ofText(t.toUtf8());
    }
    // Takes an optional sign, digits and an optional fraction from the start of the text after
    // blanks, so " -12.7abc" gives "-12.7".
    static const QRegularExpression number(QStringLiteral("^\\s*([-+]?\\d*(?:\\.\\d*)?)"));
    QString digits = number.match(typed).captured(1);
    // Nothing matched, or only a sign or a point, counts as 0.
    if (digits.isEmpty() || digits == QLatin1String("-") || digits == QLatin1String("+") ||
        digits == QLatin1String("."))
        digits = QStringLiteral("0");
    if (f.kind == FieldKind::Dec || f.kind == FieldKind::Real)
        return fieldValueOf(codec, f, field, ListValue(digits));
    const qsizetype point = digits.indexOf(QLatin1Char('.'));
    // Integer fields keep the part before the point, so "-12.7" becomes -12. Text such as "-.5"
    // leaves "-", which does not parse and reads as 0.
    return StoreValue::ofInteger(digits.left(point < 0 ? digits.size() : point).toLongLong());
}

bool sameValue(const StoreValue &a, const StoreValue &b, bool noCase)
{
    // The types must match, so Integer 12 and Real 12.0 are different. noCase affects only text;
    // blobs are compared byte for byte.
    if (a.type != b.type)
        return false;
    switch (a.type) {
    case ColumnType::Integer:
        return a.integer == b.integer;
    case ColumnType::Real:
        return a.real == b.real;
    case ColumnType::Text:
        return a.text.compare(b.text, noCase ? Qt::CaseInsensitive : Qt::CaseSensitive) == 0;
    case ColumnType::Blob:
        return a.text == b.text;
    }
    return false;
}

bool isText(const FieldDecl &f)
{
    return f.kind == FieldKind::Text || f.kind == FieldKind::CText;
}

} // namespace

struct RecordView::Plan
{
    // When keyed is false, the rows come from an ordered scan with terms and match instead.
    bool keyed = false; ///< read with the store's index scan of key \p index
    int index = -1;
    QList<OrderTerm> terms;     ///< otherwise: the ordered scan's terms
    QList<ColumnMatch> match;   ///< and the range as matched columns
    QList<int> components;      ///< primary fields that make up a position
    QList<int> componentFields; ///< per component: the row field showing it, or -1
    QList<StoreValue> range;    ///< the range's values, converted to their fields
    // Field indexes of the range key's leading components, one for each entry in range.
    QList<int> rangeFields;
    bool rangeNoCase = false;
};

struct RecordView::Saved
{
    // Entry 0 is the primary file, then each join in the order it was added.
    std::vector<QByteArray> records;
    std::vector<QStringList> memos;
};

RecordView::RecordView(Context &ctx, FileId primary)
    : m_ctx(ctx)
    , m_primary(primary)
    , m_decl(ctx.file(primary).decl())
    , m_codec(ctx.file(primary).codec())
    , m_storageNames{ctx.file(primary).storageFileName()}
{
}

RecordView::~RecordView() = default;

FileManager &RecordView::file(FileId id) const
{
    return m_ctx.file(id);
}

void RecordView::addJoin(FileId related, int key, const QList<int> &primaryFields)
{
    m_joins.push_back({related, key, primaryFields});
    // m_joinFound runs parallel to m_joins. Each storage file is listed only once, however many
    // joins use it.
    m_joinFound.push_back(false);
    const QString name = file(related).storageFileName();
    if (!m_storageNames.contains(name))
        m_storageNames.append(name);
}

StoreStatus RecordView::locked(const std::function<StoreStatus()> &work, int from)
{
    // Each level opens a read transaction on one storage file and calls the next, so work runs
    // innermost with every file locked. For names [A, B] this is readTransaction(A,
    // readTransaction(B, work)).
    if (from == m_storageNames.size())
        return work();
    return m_ctx.database().storage().readTransaction(m_storageNames[from],
                                                      [&] { return locked(work, from + 1); });
}

int RecordView::addField(FileId fileId, int field)
{
    Field f;
    f.file = fileId;
    f.field = field;
    f.decl = &file(fileId).decl().fields[field];
    if (fileId != m_primary) {
        const auto it = std::find_if(m_joins.begin(), m_joins.end(),
                                     [&](const Join &j) { return j.file == fileId; });
        // A related file's fields can only be added after its join. The field records that join's
        // index.
        Q_ASSERT(it != m_joins.end());
        f.join = int(it - m_joins.begin());
    }
    m_fields.push_back(f);
    return int(m_fields.size()) - 1;
}

int RecordView::addField(FileId fileId, QStringView name)
{
    const int field = file(fileId).decl().fieldIndex(name);
    // An unknown name adds nothing and returns -1.
    return field < 0 ? -1 : addField(fileId, field);
}

void RecordView::setRange(int key, std::function<QList<ListValue>()> values)
{
    m_rangeKey = key;
    // The values are a function called at every plan(), so the range follows values that change
    // between reads.
    m_rangeValues = std::move(values);
}

void RecordView::setRange(int key, const QList<ListValue> &values)
{
    // The fixed values are captured by copy.
    setRange(key, [values] { return values; });
}

void RecordView::clearRange()
{
    m_rangeKey = -1;
    m_rangeValues = nullptr;
}

void RecordView::setFilter(std::function<bool()> accept)
{
    m_filter = std::move(accept);
}

QStringList RecordView::fieldNames() const
{
    QStringList names;
    for (const Field &f : m_fields)
        names.append(file(f.file).decl().fieldName(f.field));
    return names;
}

bool RecordView::canOrderBy(const ListOrder &order) const
{
    switch (order.kind) {
    case ListOrder::Kind::Storage:
        return true;
    case ListOrder::Kind::Key:
        return order.key >= 0 && order.key < m_decl.keys.size();
    case ListOrder::Kind::Fields:
        return !order.terms.isEmpty() &&
               std::all_of(order.terms.begin(), order.terms.end(), [&](const ListOrder::Term &t) {
                   if (t.field < 0 || t.field >= int(m_fields.size()))
                       return false;
                   const Field &f = m_fields[t.field];
                   // Ordering by fields accepts only single, stored fields of the primary file.
                   return f.join < 0 && m_codec.column(f.field) >= 0 && f.decl->count == 1;
               });
    }
    return false;
}

void RecordView::setOrder(const ListOrder &order)
{
    if (order.kind == ListOrder::Kind::Fields) {
        QList<ListOrder::Term> kept;
        // Each term is checked alone and unusable ones are dropped. If none remain, the order
        // falls back to storage order.
        for (const ListOrder::Term &t : order.terms)
            if (canOrderBy(ListOrder::byFields({t})))
                kept.append(t);
        m_order = kept.isEmpty() ? ListOrder::storage() : ListOrder::byFields(kept);
        return;
    }
    m_order = canOrderBy(order) ? order : ListOrder::storage();
}

RecordView::Plan RecordView::plan() const
{
    Plan p;
    if (m_rangeKey >= 0 && m_rangeValues) {
        const KeyDecl &k = m_decl.keys[m_rangeKey];
        const QList<ListValue> values = m_rangeValues();
        // Values beyond the key's component count are ignored. Fewer values give a range on a
        // leading part of the key.
        const int n = int(std::min(values.size(), k.components.size()));
        p.rangeNoCase = k.noCase();
        for (int i = 0; i < n; ++i) {
            const int field = k.components[i];
            p.rangeFields.append(field);
            p.range.append(fieldValueOf(m_codec, m_decl.fields[field], field, values[i]));
        }
    }
    // A keyed scan is used only when the range, if there is one, is on the same key, because the
    // index then holds the range as a prefix.
    if (m_order.kind == ListOrder::Kind::Key &&
        (p.rangeFields.isEmpty() || m_rangeKey == m_order.key)) {
        p.keyed = true;
        p.index = m_order.key;
        p.components = m_decl.keys[m_order.key].components;
        setComponentFields(p);
        return p;
    }
    // Otherwise the range becomes equality matches on columns, and the order terms come from the
    // key's components (ascending) or from the field terms. Storage order has no terms and no
    // components.
    for (int i = 0; i < p.rangeFields.size(); ++i)
        p.match.append({m_codec.column(p.rangeFields[i]), p.range[i], p.rangeNoCase});
    if (m_order.kind == ListOrder::Kind::Key) {
        const KeyDecl &k = m_decl.keys[m_order.key];
        for (int field : k.components)
            p.terms.append({m_codec.column(field), false, k.noCase()});
        p.components = k.components;
    } else if (m_order.kind == ListOrder::Kind::Fields) {
        for (const ListOrder::Term &t : m_order.terms) {
            const Field &f = m_fields[t.field];
            p.terms.append({m_codec.column(f.field), t.descending, isText(*f.decl)});
            p.components.append(f.field);
        }
    }
    setComponentFields(p);
    return p;
}

ListPosition RecordView::positionOf(const Plan &p, const unsigned char *record, qint64 rowId) const
{
    ListPosition pos;
    pos.rowId = rowId;
    for (int field : p.components)
        pos.keyValues.append(listValueOf(m_codec.value(record, field)));
    return pos;
}

void RecordView::setComponentFields(Plan &p) const
{
    // A component shown as a row field of the same type shares that field's value.
    for (int field : p.components) {
        // Dec fields are never shared, since the position needs the codec's stored value of the
        // component.
        int shown = -1;
        for (size_t i = 0; i < m_fields.size() && shown < 0; ++i)
            if (m_fields[i].join < 0 && m_fields[i].field == field &&
                m_fields[i].decl->kind != FieldKind::Dec)
                shown = int(i);
        p.componentFields.append(shown);
    }
}

RecordView::From RecordView::fromPosition(const Plan &p, const ListPosition &at) const
{
    From f;
    for (const ListValue &v : at.keyValues)
        f.values.append(storeValueOf(v));
    // The row id breaks ties only when every component has a value. In storage order there are no
    // components, so the row id alone places the read.
    f.useRowId = f.values.size() == p.components.size();
    f.rowId = at.rowId;
    return f;
}

RecordView::Saved RecordView::save() const
{
    Saved s;
    const auto keep = [&](FileId id) {
        const FileManager &f = file(id);
        // Copies layoutBytes() of each buffer along with its memo list.
        s.records.emplace_back(reinterpret_cast<const char *>(f.record()), f.decl().layoutBytes());
        s.memos.push_back(f.memos());
    };
    keep(m_primary);
    for (const Join &j : m_joins)
        keep(j.file);
    return s;
}

void RecordView::restore(const Saved &s)
{
    const auto put = [&](FileId id, size_t i) {
        FileManager &f = file(id);
        std::memcpy(f.record(), s.records[i].constData(), s.records[i].size());
        f.memos() = s.memos[i];
    };
    put(m_primary, 0);
    for (size_t j = 0; j < m_joins.size(); ++j)
        put(m_joins[j].file, j + 1);
}

void RecordView::readJoins(bool current)
{
    const unsigned char *record = file(m_primary).record();
    for (size_t j = 0; j < m_joins.size(); ++j) {
        const Join &join = m_joins[j];
        FileManager &related = file(join.file);
        const RecordCodec &rc = related.codec();
        const KeyDecl &key = related.decl().keys[join.key];
        bool found = false;
        qint64 rowId = 0, version = 0;
        if (StoreTable *table = related.table()) {
            QList<StoreValue> values;
            for (int i = 0; i < join.primaryFields.size(); ++i)
                values.append(
                    rc.converted(key.components[i], m_codec.value(record, join.primaryFields[i])));
            // A failed lookup reads as a missing record: the row stays, its joined fields blank.
            table->findEqual(join.key, values, 0, 1, [&](const RowReader &r, qint64 id, qint64 v) {
                rc.decode(r, related.record(), related.memos());
                found = true;
                rowId = id;
                version = v;
                // Returning false after the first match keeps only one related row.
                return false;
            });
        }
        if (!found) {
            // Without a match, the related buffer is cleared so it shows nothing left over from an
            // earlier row.
            rc.clear(related.record());
            for (QString &m : related.memos())
                m.clear();
        }
        if (current && found)
            related.setCurrent(rowId, version);
        else if (current)
            related.forgetCurrent();
        m_joinFound[j] = found;
    }
}

bool RecordView::inRange(const Plan &p) const
{
    const unsigned char *record = file(m_primary).record();
    for (int i = 0; i < p.rangeFields.size(); ++i)
        if (!sameValue(m_codec.value(record, p.rangeFields[i]), p.range[i], p.rangeNoCase))
            return false;
    return true;
}

bool RecordView::prepareRow(const Plan &p)
{
    // The range is checked before the joins are read, and the filter runs last so it can look at
    // joined fields.
    if (!inRange(p))
        return false;
    readJoins(false);
    return !m_filter || m_filter();
}

ListValue RecordView::valueOf(const Field &f) const
{
    // A field from a join that found nothing shows as an empty value.
    if (f.join >= 0 && !m_joinFound[f.join])
        return {};
    return shownField(*f.decl, file(f.file).record());
}

ListRow RecordView::makeRow(const Plan &p, qint64 rowId) const
{
    ListRow row;
    row.values.reserve(m_fields.size());
    for (const Field &f : m_fields)
        row.values.push_back(valueOf(f));
    // When every component is a shown field, the position reuses the row's values instead of
    // reading the codec again.
    if (!p.componentFields.contains(-1)) {
        row.position.rowId = rowId;
        for (int shown : p.componentFields)
            row.position.keyValues.append(row.values[shown]);
    } else {
        row.position = positionOf(p, file(m_primary).record(), rowId);
    }
    return row;
}

// Calls take for each accepted row until want rows have been taken (0 means no limit), take
// returns false, or the rows run out. With lookahead, one more accepted row is read but not taken,
// and it only tells that more rows exist. *atEnd is set only when the store ran out. Returns false
// after recording the error on the primary file.
bool RecordView::scanRows(const Plan &p, From from, bool forward, bool inclusive, int want,
                          bool lookahead, const std::function<bool(ListRow &&row)> &take,
                          bool *atEnd)
{
    FileManager &primary = file(m_primary);
    StoreTable *table = primary.table();
    if (!table) {
        primary.fail(1, QStringLiteral("File Not Open"));
        return false;
    }
    const RecordCodec &cd = m_codec;
    // In a keyed range the index starts at the range values, so the first row outside the range
    // ends the scan. In other orders the range is applied as matches.
    const bool leaves = p.keyed && !p.rangeFields.isEmpty();
    int got = 0;
    *atEnd = false;
    // A filter that leaves out long runs of rows is met with larger and larger batches.
    int filtered = FilteredBatch;
    for (;;) {
        int batch = ScanBatch;
        if (want > 0) {
            // The batch is the rows still wanted, plus one for lookahead. With a filter it is at
            // least 64, doubling each batch up to 1024. For example, 20 wanted with lookahead
            // gives 21 unfiltered, or 64, then 128 and so on when filtered.
            batch = std::max(want - got + (lookahead ? 1 : 0), m_filter ? filtered : 1);
            filtered = std::min(filtered * 2, MaxFilteredBatch);
        }
        int scanned = 0;
        bool full = false, left = false, stopped = false;
        qint64 lastId = 0;
        QList<StoreValue> lastValues;
        const RowVisitor visit = [&](const RowReader &r, qint64 id, qint64) {
            ++scanned;
            cd.decode(r, primary.record(), primary.memos());
            lastId = id;
            if (!prepareRow(p)) {
                // Reading in the range's key, the first row outside it ends the range.
                left = leaves && !inRange(p);
                return !left;
            }
            // With lookahead, an accepted row after the want-th ends the scan without being taken.
            if (want > 0 && got == want) {
                full = true;
                return false;
            }
            // Without lookahead, the want-th row is taken and then ends the scan.
            if (want > 0 && !lookahead && got + 1 == want)
                full = true;
            ++got;
            if (!take(makeRow(p, id))) {
                stopped = true;
                return false;
            }
            return !full;
        };
        const auto batchRead = [&] {
            if (p.keyed)
                return table->scan(p.index, from.values, from.useRowId, from.rowId, forward,
                                   inclusive, batch, visit);
            return table->scanOrdered(p.terms, p.match, from.values, from.useRowId, from.rowId,
                                      forward, inclusive, batch, visit);
        };
        // A read from a row may take two statements (the rows tied with it, then the rows
        // after), and joins one lookup a row: those share one lock of each file.
        const StoreStatus st = from.useRowId || !m_joins.empty() ? locked(batchRead) : batchRead();
        if (!st.ok()) {
            primary.fail(1, st.text);
            return false;
        }
        if (full || stopped)
            return true;
        // A batch that returns fewer rows than asked means the store has no more.
        if (left || scanned < batch) {
            *atEnd = true;
            return true;
        }
        // The next batch resumes just after the last row scanned, even one the filter left out, so
        // no row is visited twice.
        for (int field : p.components)
            lastValues.append(cd.value(primary.record(), field));
        from = {lastValues, true, lastId};
        inclusive = false;
    }
}

bool RecordView::read(const ListPosition &from, bool forward, bool inclusive, int rows,
                      ListPage &page)
{
    page = {};
    // Zero or negative rows gives an empty page and success.
    if (rows <= 0)
        return true;
    const Plan p = plan();
    From start;
    if (from.isNull()) {
        // A keyed range starts at its own values.
        if (p.keyed)
            start.values = p.range;
        // A read from no position always includes its first row.
        inclusive = true;
    } else {
        start = fromPosition(p, from);
    }
    // Scanning overwrites the file buffers, so they are restored whatever the outcome.
    const Saved saved = save();
    bool atEnd = false;
    page.rows.reserve(size_t(rows));
    const bool ok = scanRows(
        p, start, forward, inclusive, rows, true,
        [&](ListRow &&row) {
            page.rows.push_back(std::move(row));
            return true;
        },
        &atEnd);
    restore(saved);
    page.atEnd = atEnd;
    return ok;
}

ListPosition RecordView::locate(const QString &typed)
{
    const Plan p = plan();
    From start;
    if (p.keyed)
        start.values = p.range;
    // A keyed range fixes the leading components, so the typed text applies to the next one. In
    // other orders it applies to the first.
    const int at = p.keyed ? int(p.range.size()) : 0;
    // A key that orders letters by case puts "Sa" after "SM": the search starts at the typed
    // text in capitals, before which no row is at or after it without regard to case, and
    // passes over the rows that are after it only by their case.
    int foldedField = -1;
    QByteArray folded;
    if (at < p.components.size()) {
        const int field = p.components[at];
        StoreValue value = typedValueOf(m_codec, m_decl.fields[field], field, typed);
        if (p.keyed && value.type == ColumnType::Text && !m_decl.keys[p.index].noCase()) {
            value.text = QString::fromUtf8(value.text).toUpper().toUtf8();
            folded = value.text;
            foldedField = field;
        }
        start.values.append(value);
    }
    const Saved saved = save();
    ListPosition found;
    bool atEnd = false;
    const auto first = [&](ListRow &&row) {
        if (foldedField >= 0) {
            const StoreValue v = m_codec.value(file(m_primary).record(), foldedField);
            // Rows whose folded value is still below the typed capitals are passed over.
            if (QString::fromUtf8(v.text).toUpper().toUtf8() < folded)
                return true;
        }
        found = row.position;
        return false;
    };
    // With folding there is no row limit, so the scan continues until a row is accepted.
    bool ok = scanRows(p, start, true, true, foldedField >= 0 ? 0 : 1, false, first, &atEnd);
    // If no row is at or after the typed value, a single row read backward from the range's start,
    // or from no values, is used instead.
    if (ok && found.isNull()) {
        start = {};
        if (p.keyed)
            start.values = p.range;
        ok = scanRows(p, start, false, true, 1, false, first, &atEnd);
    }
    restore(saved);
    return found;
}

bool RecordView::scan(const std::function<bool(const ListRow &row)> &visit)
{
    const Plan p = plan();
    From start;
    if (p.keyed)
        start.values = p.range;
    const Saved saved = save();
    bool atEnd = false;
    const bool ok = scanRows(
        p, start, true, true, 0, false, [&](ListRow &&row) { return visit(row); }, &atEnd);
    restore(saved);
    return ok;
}

qint64 RecordView::changeCounter()
{
    FileManager &primary = file(m_primary);
    // -1 tells the caller that no counter is available while the file is closed.
    if (!primary.isOpen())
        return -1;
    return m_ctx.database().storage().changeCounter(primary.storageFileName());
}

qint64 RecordView::countHint()
{
    StoreTable *table = file(m_primary).table();
    qint64 rows = -1;
    // A count of the whole table is wrong once a filter or range leaves rows out, so it is then
    // -1.
    if (!table || m_filter || m_rangeKey >= 0 || !table->count(&rows).ok())
        return -1;
    return rows;
}

bool RecordView::readStored(qint64 rowId, bool current, bool *found)
{
    // *found stays false when no row has that id. That is not an error, and the call still returns
    // true.
    FileManager &primary = file(m_primary);
    *found = false;
    StoreTable *table = primary.table();
    if (!table) {
        primary.fail(1, QStringLiteral("File Not Open"));
        return false;
    }
    qint64 version = 0;
    const StoreStatus st = table->read(rowId, [&](const RowReader &r, qint64, qint64 v) {
        m_codec.decode(r, primary.record(), primary.memos());
        version = v;
        *found = true;
        return false;
    });
    if (!st.ok()) {
        primary.fail(1, st.text);
        return false;
    }
    if (*found && current)
        primary.setCurrent(rowId, version);
    return true;
}

bool RecordView::readAt(const QList<ListPosition> &at, std::vector<ListRow> &rows)
{
    rows.clear();
    const Plan p = plan();
    const Saved saved = save();
    bool ok = true;
    // Every read shares one set of locks. Rows that are gone, out of range or filtered out are
    // dropped, so rows can be shorter than at. A failed read stops the loop.
    locked([&] {
        for (const ListPosition &pos : at) {
            bool found = false;
            if (!(ok = readStored(pos.rowId, false, &found)))
                break;
            if (found && prepareRow(p))
                rows.push_back(makeRow(p, pos.rowId));
        }
        return StoreStatus::success();
    });
    restore(saved);
    return ok;
}

QString RecordView::searchText(const ListRow &row) const
{
    QString text;
    for (size_t i = 0; i < row.values.size(); ++i) {
        // Values are joined by single spaces, and an empty value adds only its separator.
        if (i)
            text += QLatin1Char(' ');
        const ListValue &v = row.values[i];
        if (const auto *n = std::get_if<qint64>(&v))
            text += QString::number(*n);
        else if (const auto *d = std::get_if<double>(&v))
            text += QString::number(*d, 'g', QLocale::FloatingPointShortest);
        else if (const auto *x = std::get_if<Decimal>(&v))
            text += x->toString();
        else if (const auto *s = std::get_if<QString>(&v))
            text += *s;
    }
    return text;
}

ListPosition RecordView::currentPosition()
{
    const FileManager &primary = file(m_primary);
    // Position 0 means the file has no current record.
    if (primary.position() == 0)
        return {};
    return positionOf(plan(), primary.record(), primary.position());
}

ListPosition RecordView::bufferPosition()
{
    const FileManager &primary = file(m_primary);
    const int bytes = m_decl.layoutBytes();
    QByteArray cleared(bytes, '\0');
    m_codec.clear(reinterpret_cast<unsigned char *>(cleared.data()));
    // A buffer byte-equal to a cleared record counts as no position. Memos are not compared.
    if (std::memcmp(cleared.constData(), primary.record(), size_t(bytes)) == 0)
        return {};
    // Row 1 is before every stored row of equal values.
    return positionOf(plan(), primary.record(), std::max<qint64>(primary.position(), 1));
}

bool RecordView::prime()
{
    FileManager &primary = file(m_primary);
    m_codec.clear(primary.record());
    for (QString &m : primary.memos())
        m.clear();
    const Plan p = plan();
    for (int i = 0; i < p.rangeFields.size(); ++i)
        m_codec.assign(primary.record(), p.rangeFields[i], p.range[i]);
    // The buffer is cleared and given the range's values, so the record being primed lies in the
    // current range.
    return primary.prime(true).isOk();
}

bool RecordView::load(const ListPosition &at)
{
    FileManager &primary = file(m_primary);
    bool found = false;
    // The row becomes the primary's current record, and readJoins then makes the related rows
    // current too.
    if (!readStored(at.rowId, true, &found))
        return false;
    if (!found) {
        primary.fail(1, QStringLiteral("Record Not Found"));
        return false;
    }
    readJoins(true);
    return true;
}

bool RecordView::remove(const ListPosition &at)
{
    // Loading first puts the row into the buffer as the current record before the relation manager
    // removes it.
    if (!load(at))
        return false;
    return m_ctx.relations(m_primary).remove(false).isOk();
}
