#include "sqlitepages.h"

#include <QFile>
#include <QSet>

#include <cstring>
#include <functional>
#include <limits>

// The file format: a 100-byte header on page 1, then pages of one size, each a b-tree page
// (table or index, interior or leaf), an overflow page, or a free page listed from the header.
// A table leaf cell holds the record's size, its row id and the record (a header of serial
// types, then the values), the end of a large record on a chain of overflow pages.

namespace sqlitepages {

namespace {

constexpr quint8 IndexInterior = 2;
constexpr quint8 TableInterior = 5;
constexpr quint8 IndexLeaf = 10;
constexpr quint8 TableLeaf = 13;

quint32 be16(const uchar *p)
{
    return (quint32(p[0]) << 8) | p[1];
}

quint32 be32(const uchar *p)
{
    return (quint32(p[0]) << 24) | (quint32(p[1]) << 16) | (quint32(p[2]) << 8) | p[3];
}

// Reads a variable-length integer at \p p (no further than \p end); false when it runs over.
bool varint(const uchar *&p, const uchar *end, qint64 *value)
{
    quint64 v = 0;
    for (int i = 0; i < 9; ++i) {
        if (p >= end)
            return false;
        const uchar b = *p++;
        if (i == 8) {
            v = (v << 8) | b;
            break;
        }
        v = (v << 7) | (b & 0x7f);
        if (!(b & 0x80))
            break;
    }
    *value = qint64(v);
    return true;
}

class File
{
public:
    File(const QByteArray &bytes, int pageSize, int usable)
        : m_bytes(bytes)
        , m_pageSize(pageSize)
        , m_usable(usable)
    {
    }

    qint64 pages() const { return m_bytes.size() / m_pageSize; }
    int usable() const { return m_usable; }

    /// Page \p no (from 1), or nullptr past the end of the file.
    const uchar *page(qint64 no) const
    {
        if (no < 1 || no > pages())
            return nullptr;
        return reinterpret_cast<const uchar *>(m_bytes.constData()) + (no - 1) * m_pageSize;
    }

    /// The b-tree page header's offset in page \p no.
    static int headerAt(qint64 no) { return no == 1 ? 100 : 0; }

    /// The type of b-tree page \p no when its header and cell pointers hold together; 0 otherwise.
    quint8 btreeType(qint64 no) const
    {
        const uchar *p = page(no);
        if (!p)
            return 0;
        const int h = headerAt(no);
        const quint8 type = p[h];
        if (type != IndexInterior && type != TableInterior && type != IndexLeaf &&
            type != TableLeaf)
            return 0;
        const int headerSize = (type == TableLeaf || type == IndexLeaf) ? 8 : 12;
        const quint32 cells = be16(p + h + 3);
        const quint32 pointersEnd = h + headerSize + 2 * cells;
        if (pointersEnd > quint32(m_usable))
            return 0;
        for (quint32 i = 0; i < cells; ++i) {
            const quint32 at = be16(p + h + headerSize + 2 * i);
            if (at < pointersEnd || at >= quint32(m_usable))
                return 0;
        }
        return type;
    }

    quint32 cellCount(qint64 no) const { return be16(page(no) + headerAt(no) + 3); }

    const uchar *cell(qint64 no, quint32 i) const
    {
        const uchar *p = page(no);
        const int h = headerAt(no);
        const int headerSize = (p[h] == TableLeaf || p[h] == IndexLeaf) ? 8 : 12;
        return p + be16(p + h + headerSize + 2 * i);
    }

    const uchar *pageEnd(qint64 no) const { return page(no) + m_usable; }

    /// The payload of the table leaf cell \p i of page \p no, with its row id; false when its
    /// sizes do not fit the page or a page of its overflow chain is missing.
    bool leafCell(qint64 no, quint32 i, qint64 *rowId, QByteArray *payload) const
    {
        const uchar *p = cell(no, i);
        const uchar *end = pageEnd(no);
        qint64 size = 0;
        if (!varint(p, end, &size) || !varint(p, end, rowId) || size < 0 || size > (1 << 30))
            return false;
        const qint64 maxLocal = m_usable - 35;
        qint64 local = size;
        if (size > maxLocal) {
            const qint64 minLocal = (qint64(m_usable - 12) * 32 / 255) - 23;
            const qint64 k = minLocal + (size - minLocal) % (m_usable - 4);
            local = k <= maxLocal ? k : minLocal;
        }
        if (p + local + (local < size ? 4 : 0) > end)
            return false;
        payload->resize(size);
        std::memcpy(payload->data(), p, size_t(local));
        qint64 done = local;
        quint32 next = local < size ? be32(p + local) : 0;
        QSet<quint32> seen;
        while (done < size) {
            const uchar *o = page(next);
            if (!o || seen.contains(next))
                return false;
            seen.insert(next);
            const qint64 take = std::min<qint64>(size - done, m_usable - 4);
            std::memcpy(payload->data() + done, o + 4, size_t(take));
            done += take;
            next = be32(o);
        }
        return true;
    }

private:
    const QByteArray &m_bytes;
    int m_pageSize;
    int m_usable;
};

// Decodes a record's values; false when its header does not describe its bytes.
bool decodeRecord(const QByteArray &payload, QList<Value> *values)
{
    const uchar *start = reinterpret_cast<const uchar *>(payload.constData());
    const uchar *end = start + payload.size();
    const uchar *p = start;
    qint64 headerSize = 0;
    if (!varint(p, end, &headerSize) || headerSize < 1 || headerSize > payload.size())
        return false;
    const uchar *headerEnd = start + headerSize;
    const uchar *body = headerEnd;
    values->clear();
    while (p < headerEnd) {
        qint64 type = 0;
        if (!varint(p, headerEnd, &type) || type == 10 || type == 11 || type < 0)
            return false;
        Value v;
        qint64 size = 0;
        if (type >= 12) {
            size = (type - 12) / 2;
            v.kind = type % 2 ? Value::Kind::Text : Value::Kind::Blob;
        } else if (type == 7) {
            size = 8;
            v.kind = Value::Kind::Real;
        } else if (type >= 1 && type <= 6) {
            static constexpr int sizes[] = {0, 1, 2, 3, 4, 6, 8};
            size = sizes[type];
            v.kind = Value::Kind::Integer;
        } else if (type == 8 || type == 9) {
            v.kind = Value::Kind::Integer;
            v.integer = type - 8;
        }
        if (body + size > end)
            return false;
        if (v.kind == Value::Kind::Integer && size > 0) {
            qint64 n = (body[0] & 0x80) ? -1 : 0;
            for (qint64 i = 0; i < size; ++i)
                n = qint64(quint64(n) << 8) | body[i];
            v.integer = n;
        } else if (v.kind == Value::Kind::Real) {
            quint64 bits = 0;
            for (int i = 0; i < 8; ++i)
                bits = (bits << 8) | body[i];
            std::memcpy(&v.real, &bits, 8);
        } else if (v.kind == Value::Kind::Text || v.kind == Value::Kind::Blob) {
            v.bytes = QByteArray(reinterpret_cast<const char *>(body), size);
        }
        body += size;
        values->append(std::move(v));
    }
    return body == end;
}

// True when \p values are a record of a table with \p columns: the row id's alias empty, an
// integer version, and every other value of its column's kind (an integral real may be stored
// as an integer).
bool fits(const QList<Value> &values, const QList<Column> &columns)
{
    if (values.size() != columns.size() || values.size() < 2)
        return false;
    if (values[0].kind != Value::Kind::Null || values[1].kind != Value::Kind::Integer)
        return false;
    for (int i = 2; i < values.size(); ++i) {
        const Value::Kind k = values[i].kind;
        switch (columns[i].kind) {
        case ColumnKind::Integer:
            if (k != Value::Kind::Integer && k != Value::Kind::Null)
                return false;
            break;
        case ColumnKind::Real:
            if (k != Value::Kind::Integer && k != Value::Kind::Real && k != Value::Kind::Null)
                return false;
            break;
        case ColumnKind::Text:
            if (k != Value::Kind::Text && k != Value::Kind::Null)
                return false;
            break;
        case ColumnKind::Blob:
            break;
        }
    }
    return true;
}

// The page size that makes the most pages of \p bytes b-tree pages.
int guessPageSize(const QByteArray &bytes)
{
    int best = 4096;
    qint64 bestPages = -1;
    for (int size = 512; size <= 65536; size *= 2) {
        const File f(bytes, size, size);
        qint64 valid = 0;
        for (qint64 no = 2; no <= f.pages(); ++no)
            valid += f.btreeType(no) != 0;
        if (valid > bestPages) {
            bestPages = valid;
            best = size;
        }
    }
    return best;
}

// Calls \p leaf for every table leaf page of the tree rooted at \p root, with the row ids it
// may hold (above \p low, up to \p high); \p lost for every child page that is no b-tree page,
// with its range. Pages reached go into \p reached.
void walk(const File &f, qint64 root, qint64 low, qint64 high, QSet<qint64> *reached,
          const std::function<void(qint64 page)> &leaf,
          const std::function<void(qint64 low, qint64 high)> &lost)
{
    if (reached->contains(root)) {
        lost(low, high);
        return;
    }
    reached->insert(root);
    const quint8 type = f.btreeType(root);
    if (type == TableLeaf) {
        leaf(root);
        return;
    }
    if (type != TableInterior) {
        lost(low, high);
        return;
    }
    qint64 from = low;
    const quint32 cells = f.cellCount(root);
    for (quint32 i = 0; i < cells; ++i) {
        const uchar *c = f.cell(root, i);
        const quint32 child = be32(c);
        const uchar *p = c + 4;
        qint64 key = 0;
        if (!varint(p, f.pageEnd(root), &key) || key < from) {
            lost(from, high);
            return;
        }
        walk(f, child, from, key, reached, leaf, lost);
        from = key;
    }
    walk(f, be32(f.page(root) + File::headerAt(root) + 8), from, high, reached, leaf, lost);
}

// The free pages listed from the header; stops at a list page that does not hold together.
QSet<qint64> freePages(const File &f, quint32 firstTrunk)
{
    QSet<qint64> free;
    quint32 trunk = firstTrunk;
    while (trunk && !free.contains(trunk)) {
        const uchar *p = f.page(trunk);
        if (!p)
            break;
        const quint32 leaves = be32(p + 4);
        if (leaves > quint32(f.usable() / 4 - 2))
            break;
        free.insert(trunk);
        for (quint32 i = 0; i < leaves; ++i)
            free.insert(be32(p + 8 + 4 * i));
        trunk = be32(p);
    }
    return free;
}

ColumnKind kindOf(const QByteArray &type)
{
    const QByteArray t = type.toUpper();
    if (t.contains("INT"))
        return ColumnKind::Integer;
    if (t.contains("CHAR") || t.contains("CLOB") || t.contains("TEXT"))
        return ColumnKind::Text;
    if (t.contains("REAL") || t.contains("FLOA") || t.contains("DOUB"))
        return ColumnKind::Real;
    return ColumnKind::Blob;
}

} // namespace

QList<Column> columnsOf(const QByteArray &sql)
{
    QList<Column> columns;
    const qsizetype open = sql.indexOf('(');
    const qsizetype close = sql.lastIndexOf(')');
    if (open < 0 || close <= open)
        return columns;
    const QByteArray body = sql.mid(open + 1, close - open - 1);
    QList<QByteArray> parts;
    QByteArray part;
    bool quote = false;
    int depth = 0;
    for (const char c : body) {
        if (c == '"')
            quote = !quote;
        else if (!quote && c == '(')
            ++depth;
        else if (!quote && c == ')')
            --depth;
        if (!quote && depth == 0 && c == ',') {
            parts.append(part.trimmed());
            part.clear();
        } else {
            part += c;
        }
    }
    parts.append(part.trimmed());
    for (const QByteArray &p : std::as_const(parts)) {
        Column c;
        qsizetype typeAt = 0;
        if (p.startsWith('"')) {
            qsizetype i = 1;
            for (; i < p.size(); ++i) {
                if (p[i] == '"' && i + 1 < p.size() && p[i + 1] == '"') {
                    c.name += '"';
                    ++i;
                } else if (p[i] == '"') {
                    break;
                } else {
                    c.name += p[i];
                }
            }
            typeAt = i + 1;
        } else {
            typeAt = p.indexOf(' ');
            c.name = p.left(typeAt < 0 ? p.size() : typeAt);
            typeAt = typeAt < 0 ? p.size() : typeAt;
        }
        c.kind = kindOf(p.mid(typeAt).trimmed().split(' ').value(0));
        columns.append(c);
    }
    return columns;
}

bool read(const QString &path, const QByteArray &table, const QList<Column> &fallback, Scan *scan)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray bytes = file.readAll();
    if (bytes.size() < 512)
        return false;
    const uchar *header = reinterpret_cast<const uchar *>(bytes.constData());
    int pageSize = int(be16(header + 16));
    if (pageSize == 1)
        pageSize = 65536;
    scan->headerWhole = std::memcmp(header, "SQLite format 3\0", 16) == 0 && pageSize >= 512 &&
                        pageSize <= 65536 && (pageSize & (pageSize - 1)) == 0 && header[20] < 64;
    if (!scan->headerWhole)
        pageSize = guessPageSize(bytes);
    const File f(bytes, pageSize, pageSize - (scan->headerWhole ? header[20] : 0));
    scan->pageSize = pageSize;

    // The catalogue (rooted at page 1) names the table's root page and columns, and the
    // numbering table the highest row id given.
    qint64 root = 0;
    qint64 sequenceRoot = 0;
    QSet<qint64> catalogue;
    const auto leafRecords = [&](qint64 page,
                                 const std::function<void(qint64, const QList<Value> &)> &take) {
        for (quint32 i = 0; i < f.cellCount(page); ++i) {
            qint64 rowId = 0;
            QByteArray payload;
            QList<Value> values;
            if (f.leafCell(page, i, &rowId, &payload) && decodeRecord(payload, &values))
                take(rowId, values);
        }
    };
    const auto ignore = [](qint64, qint64) {};
    walk(
        f, 1, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(), &catalogue,
        [&](qint64 page) {
            leafRecords(page, [&](qint64, const QList<Value> &v) {
                if (v.size() < 5 || v[1].kind != Value::Kind::Text ||
                    v[3].kind != Value::Kind::Integer)
                    return;
                if (v[1].bytes == table && v[4].kind == Value::Kind::Text) {
                    root = v[3].integer;
                    scan->columns = columnsOf(v[4].bytes);
                } else if (v[1].bytes == "sqlite_sequence") {
                    sequenceRoot = v[3].integer;
                }
            });
        },
        ignore);
    if (scan->columns.size() < 2)
        scan->columns = fallback;
    if (sequenceRoot > 0) {
        QSet<qint64> reached;
        walk(
            f, sequenceRoot, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
            &reached,
            [&](qint64 page) {
                leafRecords(page, [&](qint64, const QList<Value> &v) {
                    if (v.size() == 2 && v[0].bytes == table && v[1].kind == Value::Kind::Integer)
                        scan->highestRowId = std::max(scan->highestRowId, v[1].integer);
                });
            },
            ignore);
    }

    const auto take = [&](qint64 rowId, const QList<Value> &values) {
        auto it = scan->records.find(rowId);
        if (it == scan->records.end())
            scan->records.insert(rowId, values);
        else if (values[1].integer > it->at(1).integer)
            *it = values;
    };
    // Cells that do not decode are lost records; a leaf page that cannot be read at all held
    // at least one.
    const auto readLeaf = [&](qint64 page) {
        for (quint32 i = 0; i < f.cellCount(page); ++i) {
            qint64 rowId = 0;
            QByteArray payload;
            QList<Value> values;
            if (f.leafCell(page, i, &rowId, &payload) && decodeRecord(payload, &values) &&
                fits(values, scan->columns))
                take(rowId, values);
            else
                ++scan->lostAtLeast;
        }
    };
    QSet<qint64> reached;
    QList<std::pair<qint64, qint64>> lostRanges;
    bool treeKnown = root > 0 && f.btreeType(root) != 0;
    if (treeKnown)
        walk(f, root, std::numeric_limits<qint64>::min(), std::numeric_limits<qint64>::max(),
             &reached, readLeaf, [&](qint64 low, qint64 high) {
                 lostRanges.append({low, high});
             });

    // Table leaf pages the tree does not reach: those cut off by a damaged page above them (or
    // every one, when the tree cannot be found). Free pages are left out as far as the list of
    // them can be read, and a cut-off page's records only count within the row ids that the
    // tree lost, so that a record deleted long ago does not come back.
    const QSet<qint64> free = scan->headerWhole ? freePages(f, be32(header + 32)) : QSet<qint64>{};
    const auto inLostRange = [&](qint64 rowId) {
        if (!treeKnown)
            return true;
        for (const auto &[low, high] : std::as_const(lostRanges))
            if (rowId > low && rowId <= high)
                return true;
        return false;
    };
    for (qint64 no = 1; no <= f.pages(); ++no) {
        if (reached.contains(no) || catalogue.contains(no) || free.contains(no) ||
            f.btreeType(no) != TableLeaf)
            continue;
        for (quint32 i = 0; i < f.cellCount(no); ++i) {
            qint64 rowId = 0;
            QByteArray payload;
            QList<Value> values;
            if (f.leafCell(no, i, &rowId, &payload) && decodeRecord(payload, &values) &&
                fits(values, scan->columns) && inLostRange(rowId))
                take(rowId, values);
        }
    }
    for (auto it = scan->records.cbegin(); it != scan->records.cend(); ++it)
        scan->highestRowId = std::max(scan->highestRowId, it.key());
    // Each range of row ids the tree lost held at least one record unless some came back from a
    // page cut off below it, and at most as many as its row ids up to the highest one given.
    if (!treeKnown) {
        scan->lostAtMost = std::max<qint64>(0, scan->highestRowId - scan->records.size());
        return true;
    }
    scan->lostAtMost = scan->lostAtLeast;
    for (const auto &[low, high] : std::as_const(lostRanges)) {
        const qint64 from = std::max<qint64>(low, 0);
        const qint64 to = std::min(high, scan->highestRowId);
        qint64 found = 0;
        for (auto it = scan->records.cbegin(); it != scan->records.cend(); ++it)
            found += it.key() > from && it.key() <= to;
        if (found == 0 && to > from)
            ++scan->lostAtLeast;
        scan->lostAtMost += std::max<qint64>(0, to - from - found);
    }
    return true;
}

} // namespace sqlitepages
