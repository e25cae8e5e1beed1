/*
 * Holds a sliding window of rows from a ListSource and shows it as a table, with cells formatted
 * by each column's parsed picture. toFirst, toLast and locate replace the window with one or two
 * pages. fetchForward and fetchBackward grow it at one end and trim the other end to at most page
 * size times max pages. While a kept order is set, page reads walk that scored list and fetch rows
 * by position. m_atStart and m_atEnd record whether the window touches each end, so fetches stop
 * there.
 */
#include "listmodel.h"

#include <algorithm>

namespace {

// Decimal is right-aligned like Right; its indent from the right edge is applied by the delegate.
Qt::Alignment alignmentOf(ListColumn::Align a)
{
    switch (a) {
    case ListColumn::Align::Left:
        return Qt::AlignLeft | Qt::AlignVCenter;
    case ListColumn::Align::Center:
        return Qt::AlignHCenter | Qt::AlignVCenter;
    case ListColumn::Align::Right:
    case ListColumn::Align::Decimal:
        return Qt::AlignRight | Qt::AlignVCenter;
    }
    return Qt::AlignLeft | Qt::AlignVCenter;
}

} // namespace

ListModel::ListModel(ListSource &source, QObject *parent)
    : QAbstractTableModel(parent)
    , m_source(source)
{
}

void ListModel::setColumns(const QList<ListColumn> &columns)
{
    beginResetModel();
    m_columns = columns;
    m_pictures.clear();
    for (const ListColumn &c : columns)
        m_pictures.push_back(c.picture.isEmpty() ? std::nullopt : Picture::parse(c.picture));
    endResetModel();
}

void ListModel::setPageSize(int rows)
{
    // At least one row, so no read asks for zero rows.
    m_pageSize = std::max(1, rows);
}

void ListModel::setMaxPages(int pages)
{
    // Three pages at least: the one looked at and one on either side of it.
    m_maxPages = std::max(3, pages);
}

int ListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rows.size());
}

int ListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_columns.size());
}

QVariant ListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.model() != this || index.row() >= rowCount() ||
        index.column() >= columnCount())
        return {};
    const ListColumn &column = m_columns[index.column()];
    switch (role) {
    case Qt::DisplayRole: {
        const ListRow &r = m_rows[size_t(index.row())];
        // A computed column reads the whole row, so its field index is not checked.
        if (column.compute)
            return displayText(index.column(), column.compute(r.values));
        if (column.field < 0 || size_t(column.field) >= r.values.size())
            return QString();
        return displayText(index.column(), r.values[size_t(column.field)]);
    }
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignmentOf(column.align));
    case Qt::DecorationRole: {
        if (!column.icon)
            return {};
        const QIcon icon = column.icon(m_rows[size_t(index.row())].values);
        return icon.isNull() ? QVariant() : QVariant(icon);
    }
    default:
        return {};
    }
}

QVariant ListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation != Qt::Horizontal || section < 0 || section >= m_columns.size())
        return {};
    const ListColumn &column = m_columns[section];
    switch (role) {
    case Qt::DisplayRole:
        return column.heading;
    case Qt::TextAlignmentRole:
        return QVariant::fromValue(alignmentOf(column.headingAlign));
    default:
        return {};
    }
}

int ListModel::rowOf(const ListPosition &at) const
{
    // The row id names a row in every order, the kept one included.
    for (size_t i = 0; i < m_rows.size(); ++i) {
        if (m_rows[i].position.rowId == at.rowId)
            return int(i);
    }
    return -1;
}

QString ListModel::displayText(int column, const ListValue &value) const
{
    const Picture *p =
        column >= 0 && size_t(column) < m_pictures.size() && m_pictures[size_t(column)]
            ? &*m_pictures[size_t(column)]
            : nullptr;
    return p ? p->formatValue(value) : plainText(value);
}

bool ListModel::readPage(const ListPosition &from, bool forward, bool inclusive, int rows,
                         ListPage &page)
{
    page = {};
    // The page is cleared first, so readKept fills an empty page.
    if (m_kept)
        return readKept(from, forward, inclusive, rows, page);
    return m_source.read(from, forward, inclusive, rows, page);
}

bool ListModel::readKept(const ListPosition &from, bool forward, bool inclusive, int rows,
                         ListPage &page)
{
    const std::vector<ScoredPosition> &order = m_kept->order;
    const qsizetype n = qsizetype(order.size());
    const qsizetype step = forward ? 1 : -1;
    qsizetype i = forward ? 0 : n - 1;
    // A null start, or one not in the kept order, starts at the first entry (the last when reading
    // backward).
    if (!from.isNull()) {
        const auto found = m_kept->indexOf.constFind(from.rowId);
        // E.g. a start at index 5 read forward and not inclusive begins at 6; read backward it
        // begins at 4.
        if (found != m_kept->indexOf.constEnd())
            i = *found + (inclusive ? 0 : step);
    }
    // Rows gone since the order was made are left out, so read on until the page is full.
    while (int(page.rows.size()) < rows && i >= 0 && i < n) {
        QList<ListPosition> chunk;
        for (; chunk.size() < rows - qsizetype(page.rows.size()) && i >= 0 && i < n; i += step)
            chunk.append(order[size_t(i)].position);
        std::vector<ListRow> got;
        // readAt can return fewer rows than asked for; the loop then reads on.
        if (!m_source.readAt(chunk, got))
            return false;
        for (ListRow &r : got)
            page.rows.push_back(std::move(r));
    }
    // The end is reported once the index leaves the order, including when the page filled on the
    // very last entry.
    page.atEnd = i < 0 || i >= n;
    return true;
}

void ListModel::resetWith(std::deque<ListRow> rows, bool atStart, bool atEnd)
{
    beginResetModel();
    m_rows = std::move(rows);
    m_atStart = atStart;
    m_atEnd = atEnd;
    endResetModel();
}

bool ListModel::toFirst()
{
    return toEnd(true);
}

bool ListModel::toLast()
{
    return toEnd(false);
}

bool ListModel::toEnd(bool first)
{
    ListPage page;
    if (!readPage({}, first, true, m_pageSize, page))
        return false;
    std::deque<ListRow> rows;
    // Backward pages come nearest first.
    for (ListRow &r : page.rows) {
        if (first)
            rows.push_back(std::move(r));
        else
            rows.push_front(std::move(r));
    }
    // A forward read from the start is always at the start, and also at the end if it ran out,
    // e.g. 30 rows with page size 50.
    resetWith(std::move(rows), first || page.atEnd, !first || page.atEnd);
    return true;
}

int ListModel::locate(const ListPosition &at)
{
    if (at.isNull())
        return toFirst() && !m_rows.empty() ? 0 : -1;
    ListPage after;
    // If either read fails, the window is left unchanged and the row of at in it, or -1, is
    // returned.
    if (!readPage(at, true, true, m_pageSize, after))
        return rowOf(at);
    ListPage before;
    // The backward page starts exclusively at the first row read, so the pages meet without a gap
    // or a repeat; with nothing at or after at, it reads back from at inclusively and the target
    // is the last row.
    const ListPosition &from = after.rows.empty() ? at : after.rows.front().position;
    if (!readPage(from, false, after.rows.empty(), m_pageSize, before))
        return rowOf(at);
    std::deque<ListRow> rows;
    for (auto it = before.rows.rbegin(); it != before.rows.rend(); ++it)
        rows.push_back(std::move(*it));
    // E.g. 20 rows before and 50 after give found = 20, the first row of the after page.
    const int found = after.rows.empty() ? int(rows.size()) - 1 : int(rows.size());
    for (ListRow &r : after.rows)
        rows.push_back(std::move(r));
    resetWith(std::move(rows), before.atEnd, after.rows.empty() || after.atEnd);
    return m_rows.empty() ? -1 : found;
}

int ListModel::fetchForward()
{
    return fetch(true);
}

int ListModel::fetchBackward()
{
    return fetch(false);
}

int ListModel::fetch(bool forward)
{
    // Nothing is fetched past a known end or into an empty window; toFirst or locate must fill it
    // first.
    if ((forward ? m_atEnd : m_atStart) || m_rows.empty())
        return 0;
    ListPage page;
    // Reads exclusively from the outermost row, so that row is not repeated.
    if (!readPage(forward ? m_rows.back().position : m_rows.front().position, forward, false,
                  m_pageSize, page))
        return 0;
    const int got = int(page.rows.size());
    if (got > 0) {
        const int first = forward ? int(m_rows.size()) : 0;
        beginInsertRows({}, first, first + got - 1);
        // Backward pages come nearest first.
        for (ListRow &r : page.rows) {
            if (forward)
                m_rows.push_back(std::move(r));
            else
                m_rows.push_front(std::move(r));
        }
        endInsertRows();
    }
    (forward ? m_atEnd : m_atStart) = page.atEnd || got == 0;
    // The cap is pageSize * maxPages, e.g. 50 * 3 = 150; with 150 rows and 50 more fetched
    // forward, 50 are dropped from the top.
    const int excess = int(m_rows.size()) - m_pageSize * m_maxPages;
    if (excess > 0) {
        // Rows are trimmed at the far end, which then no longer touches the source's edge.
        const int first = forward ? 0 : int(m_rows.size()) - excess;
        beginRemoveRows({}, first, first + excess - 1);
        if (forward)
            m_rows.erase(m_rows.begin(), m_rows.begin() + excess);
        else
            m_rows.erase(m_rows.end() - excess, m_rows.end());
        endRemoveRows();
        (forward ? m_atStart : m_atEnd) = false;
    }
    // Reports how many rows changed before the first one: a forward fetch removed excess rows at
    // the top (negative), a backward fetch inserted got rows there; trimming after a backward
    // fetch is at the bottom and does not count.
    const int shifted = forward ? -std::max(0, excess) : got;
    if (shifted != 0)
        Q_EMIT rowsShiftedAtStart(shifted);
    return got;
}

void ListModel::setKeptOrder(std::vector<ScoredPosition> order)
{
    m_kept = KeptOrder{std::move(order), {}};
    reindexKept();
    // Setting an order reloads the window from its first entry at once; clearKeptOrder leaves the
    // window as it is.
    toFirst();
}

void ListModel::clearKeptOrder()
{
    m_kept.reset();
}

const std::vector<ListModel::ScoredPosition> &ListModel::keptOrder() const
{
    // A static empty vector lets a reference be returned when no order is kept.
    static const std::vector<ScoredPosition> none;
    return m_kept ? m_kept->order : none;
}

void ListModel::reindexKept()
{
    // Every insert or erase shifts later indexes, so the whole index is rebuilt each time.
    m_kept->indexOf.clear();
    m_kept->indexOf.reserve(qsizetype(m_kept->order.size()));
    for (size_t i = 0; i < m_kept->order.size(); ++i)
        m_kept->indexOf.insert(m_kept->order[i].position.rowId, qsizetype(i));
}

void ListModel::removeFromKeptOrder(const ListPosition &at)
{
    if (!m_kept)
        return;
    const auto found = m_kept->indexOf.constFind(at.rowId);
    if (found == m_kept->indexOf.constEnd())
        return;
    m_kept->order.erase(m_kept->order.begin() + *found);
    reindexKept();
}

void ListModel::placeInKeptOrder(const ListPosition &at, int score)
{
    if (!m_kept || at.isNull())
        return;
    // Removing first leaves one entry per row id when a row is scored again.
    removeFromKeptOrder(at);
    std::vector<ScoredPosition> &order = m_kept->order;
    // The order runs by descending score, and upper_bound puts the new entry after equal scores,
    // e.g. a new 7 in 9, 7, 7, 3 goes just before 3.
    const auto place = std::upper_bound(order.begin(), order.end(), score,
                                        [](int s, const ScoredPosition &e) { return s > e.score; });
    order.insert(place, ScoredPosition{score, at});
    reindexKept();
}
