/*
 * Keeps rows in memory under row ids counted from 1, stored at index id - 1, with a deleted row's
 * slot emptied rather than removed. Each add, change, order change or removal rebuilds m_sorted,
 * the live ids in the current order, with the row id breaking ties. read() finds its start in
 * m_sorted by binary search on a keyset position, so a position still works after its row is gone,
 * and locate() searches the first order field the same way. prime(), load() and remove() work
 * through the public buffer id and the primeWorks and removeWorks switches.
 */
#include "memorylistsource.h"

#include <algorithm>

namespace {

/// Compares two field values: blanks first, numbers as numbers, text without regard to case.
int compareValues(const ListValue &a, const ListValue &b)
{
    // Variant index 0 ranks before everything and index 4 ranks after everything, so values of
    // different rank never reach the value comparison below.
    auto rank = [](const ListValue &v) { return v.index() == 0 ? 0 : v.index() == 4 ? 2 : 1; };
    if (rank(a) != rank(b))
        return rank(a) < rank(b) ? -1 : 1;
    if (a.index() == 0)
        return 0;
    if (const auto *s = std::get_if<QString>(&a))
        return s->compare(std::get<QString>(b), Qt::CaseInsensitive);
    // Ranked-equal numbers are compared as doubles, so qint64 3 against double 2.5 gives 3.0 > 2.5
    // and the result 1.
    auto number = [](const ListValue &v) -> double {
        if (const auto *i = std::get_if<qint64>(&v))
            return double(*i);
        if (const auto *d = std::get_if<double>(&v))
            return *d;
        return std::get<Decimal>(v).toDouble();
    };
    const double x = number(a), y = number(b);
    return x < y ? -1 : x > y ? 1 : 0;
}

// Gives the text of one value for searchText(); alternatives not listed here give an empty string.
QString plain(const ListValue &v)
{
    if (const auto *i = std::get_if<qint64>(&v))
        return QString::number(*i);
    if (const auto *d = std::get_if<double>(&v))
        return QString::number(*d);
    if (const auto *m = std::get_if<Decimal>(&v))
        return m->toString();
    if (const auto *s = std::get_if<QString>(&v))
        return *s;
    return {};
}

} // namespace

MemoryListSource::MemoryListSource(QStringList fields, QList<int> keyFields)
    : m_fields(std::move(fields))
    , m_keyFields(std::move(keyFields))
{
}

qint64 MemoryListSource::add(std::vector<ListValue> values)
{
    // The id is taken from the counter before the row is stored, so id n always sits at m_rows[n -
    // 1], and ids of deleted rows are never handed out again.
    const qint64 id = m_nextId++;
    m_rows.emplace_back(std::move(values));
    rebuild();
    return id;
}

void MemoryListSource::addMany(qint64 count,
                               const std::function<std::vector<ListValue>(qint64 i)> &make)
{
    // make() receives the new row's id minus one, which is 0 for the first row of a fresh source.
    // Only one rebuild() runs at the end, which is why this is faster than add().
    for (qint64 i = 0; i < count; ++i)
        m_rows.emplace_back(make(m_nextId++ - 1));
    rebuild();
}

// rowId and field are not checked, so the caller must pass a stored, undeleted row and a field
// inside it.
void MemoryListSource::change(qint64 rowId, int field, ListValue value)
{
    (*m_rows[size_t(rowId - 1)])[size_t(field)] = std::move(value);
    rebuild();
}

QList<ListOrder::Term> MemoryListSource::terms() const
{
    switch (m_order.kind) {
    case ListOrder::Kind::Storage:
        return {};
    // Sorts ascending on the row field mapped from the key number. A key number with no entry
    // falls back to field 0 through QList::value().
    case ListOrder::Kind::Key:
        return {{m_keyFields.value(m_order.key, 0), false}};
    case ListOrder::Kind::Fields:
        return m_order.terms;
    }
    return {};
}

MemoryListSource::Key MemoryListSource::keyOf(qint64 rowId) const
{
    Key k;
    k.rowId = rowId;
    const std::vector<ListValue> &v = values(rowId);
    for (const ListOrder::Term &t : terms())
        k.values.append(v[size_t(t.field)]);
    return k;
}

bool MemoryListSource::less(const Key &a, const Key &b) const
{
    const QList<ListOrder::Term> ts = terms();
    // Only the value prefix shared by both keys is compared; when that prefix is equal, the row id
    // decides.
    for (qsizetype i = 0; i < ts.size() && i < a.values.size() && i < b.values.size(); ++i) {
        const int c = compareValues(a.values[i], b.values[i]);
        if (c != 0)
            return ts[i].descending ? c > 0 : c < 0;
    }
    return a.rowId < b.rowId;
}

bool MemoryListSource::exists(qint64 rowId) const
{
    // Returns false for 0, which is the empty buffer, for ids past the end, and for deleted rows.
    return rowId > 0 && rowId <= qint64(m_rows.size()) && m_rows[size_t(rowId - 1)].has_value();
}

bool MemoryListSource::lessIds(qint64 a, qint64 b) const
{
    for (const ListOrder::Term &t : terms()) {
        const int c = compareValues(values(a)[size_t(t.field)], values(b)[size_t(t.field)]);
        if (c != 0)
            return t.descending ? c > 0 : c < 0;
    }
    return a < b;
}

void MemoryListSource::rebuild()
{
    m_sorted.clear();
    m_sorted.reserve(m_rows.size());
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i])
            m_sorted.push_back(qint64(i + 1));
    }
    // In storage order the ids are already ascending. Rows that already arrive in key order cost
    // only the is_sorted pass.
    if (m_order.kind != ListOrder::Kind::Storage &&
        !std::is_sorted(m_sorted.begin(), m_sorted.end(),
                        [this](qint64 a, qint64 b) { return lessIds(a, b); })) {
        std::sort(m_sorted.begin(), m_sorted.end(),
                  [this](qint64 a, qint64 b) { return lessIds(a, b); });
    }
}

void MemoryListSource::setOrder(const ListOrder &order)
{
    m_order = order;
    rebuild();
}

ListRow MemoryListSource::rowOf(qint64 rowId) const
{
    ListRow row;
    row.values = values(rowId);
    const Key k = keyOf(rowId);
    row.position = {k.values, rowId};
    return row;
}

bool MemoryListSource::read(const ListPosition &from, bool forward, bool inclusive, int rows,
                            ListPage &page)
{
    page = {};
    const qsizetype n = qsizetype(m_sorted.size());
    qsizetype i;
    if (from.isNull()) {
        i = forward ? 0 : n - 1;
    } else {
        // The first row not before the position, by its keys (the row may be gone).
        const Key k = keyOf(from);
        // Finds the first row not less than the position's key. With m_sorted [3, 1, 2] and a
        // position on row 1, i points at row 1. A forward exclusive read starts at row 2, and a
        // backward exclusive read starts at row 3. If row 1 was deleted, i points at the row that
        // follows its place, so a forward read starts there and a backward read starts one row
        // before.
        const auto it =
            std::lower_bound(m_sorted.begin(), m_sorted.end(), k,
                             [this](qint64 id, const Key &key) { return less(keyOf(id), key); });
        i = it - m_sorted.begin();
        const bool at = i < n && m_sorted[size_t(i)] == from.rowId;
        if (forward)
            i += (at && !inclusive) ? 1 : 0;
        else
            i -= (at && inclusive) ? 0 : 1;
    }
    const qsizetype step = forward ? 1 : -1;
    for (; i >= 0 && i < n && int(page.rows.size()) < rows; i += step)
        page.rows.push_back(rowOf(m_sorted[size_t(i)]));
    // True when the walk ran past either end, including when the last row read was the final one.
    page.atEnd = i < 0 || i >= n;
    rowsRead += qint64(page.rows.size());
    return true;
}

ListPosition MemoryListSource::locate(const QString &typed)
{
    if (m_sorted.empty())
        return {};
    const QList<ListOrder::Term> ts = terms();
    if (ts.isEmpty())
        return rowOf(m_sorted.front()).position;
    // The kind of probe follows the first sorted row's value. Text is kept as typed; otherwise the
    // text is trimmed and read as an integer, so "  42 " becomes 42 and non-numeric text becomes
    // 0.
    const ListValue first = values(m_sorted.front())[size_t(ts.first().field)];
    ListValue probe;
    if (std::holds_alternative<QString>(first))
        probe = typed;
    else
        probe = typed.trimmed().toLongLong();
    const bool descending = ts.first().descending;
    // The rows before the probe come first in the order, so a binary search finds the place.
    const auto it = std::partition_point(m_sorted.begin(), m_sorted.end(), [&](qint64 id) {
        const int c = compareValues(values(id)[size_t(ts.first().field)], probe);
        return descending ? c > 0 : c < 0;
    });
    // Typing past every row lands on the last row.
    return rowOf(it == m_sorted.end() ? m_sorted.back() : *it).position;
}

bool MemoryListSource::scan(const std::function<bool(const ListRow &row)> &visit)
{
    // Stops early when visit() returns false. Rows visited here do not count toward rowsRead.
    for (qint64 id : m_sorted) {
        if (!visit(rowOf(id)))
            break;
    }
    return true;
}

bool MemoryListSource::readAt(const QList<ListPosition> &at, std::vector<ListRow> &rows)
{
    rows.clear();
    for (const ListPosition &p : at) {
        // Positions of deleted or unknown rows are skipped, so rows can end up shorter than at.
        if (exists(p.rowId))
            rows.push_back(rowOf(p.rowId));
    }
    rowsRead += qint64(rows.size());
    return true;
}

QString MemoryListSource::searchText(const ListRow &row) const
{
    QStringList parts;
    for (const ListValue &v : row.values)
        parts.append(plain(v));
    return parts.join(u' ');
}

ListPosition MemoryListSource::currentPosition()
{
    if (!exists(buffer))
        return {};
    return rowOf(buffer).position;
}

bool MemoryListSource::prime()
{
    if (!primeWorks)
        return false;
    // The new record is written at once, as a reserved number is.
    buffer =
        add(primeValues.empty() ? std::vector<ListValue>(size_t(m_fields.size())) : primeValues);
    return true;
}

bool MemoryListSource::load(const ListPosition &at)
{
    if (!exists(at.rowId))
        return false;
    buffer = at.rowId;
    return true;
}

bool MemoryListSource::remove(const ListPosition &at)
{
    if (!removeWorks || !exists(at.rowId))
        return false;
    // Emptying the slot instead of erasing it keeps every other row id pointing at its own row.
    m_rows[size_t(at.rowId - 1)].reset();
    rebuild();
    return true;
}
