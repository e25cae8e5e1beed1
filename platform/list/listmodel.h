#pragma once

#include "listcolumn.h"
#include "listsource.h"
#include "picture.h"

#include <QAbstractTableModel>
#include <QHash>

#include <deque>
#include <optional>
#include <vector>

/// The rows of a list as a table model: a window of a few pages read from a ListSource around
/// the rows being looked at, never the whole source, so that a list of a million rows opens,
/// pages and locates as fast as a short one and holds no more memory. The window grows a page
/// at a time at the end the user moves towards and drops pages at the other end.
///
/// Besides the source's own orders it pages through an order kept here, a list of positions
/// (the relevance order of a fuzzy search), reading those rows with ListSource::readAt().
class ListModel final : public QAbstractTableModel
{
    Q_OBJECT

public:
    /// Rows kept at most: maxPages() pages of pageSize() rows.
    explicit ListModel(ListSource &source, QObject *parent = nullptr);

    ListSource &source() const { return m_source; }

    void setColumns(const QList<ListColumn> &columns);
    const QList<ListColumn> &columns() const { return m_columns; }

    void setPageSize(int rows);
    int pageSize() const { return m_pageSize; }
    void setMaxPages(int pages);
    int maxPages() const { return m_maxPages; }

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;

    /// The row at window index \p row; \p row must be within rowCount().
    const ListRow &row(int row) const { return m_rows[size_t(row)]; }
    /// The window index of the row at \p at, or -1 when it is not in the window.
    int rowOf(const ListPosition &at) const;
    /// The text column \p column shows for \p value, through the column's picture.
    QString displayText(int column, const ListValue &value) const;

    /// True when no row comes before the window's first row (after its last row).
    bool atStart() const { return m_atStart; }
    bool atEnd() const { return m_atEnd; }

    /// Reloads the window from the first rows of the order; returns false after a read error.
    bool toFirst();
    /// Reloads the window with the last rows of the order.
    bool toLast();
    /// Reloads the window around the row at \p at, or the first row after it when it is gone,
    /// or the last row when none is after it; returns the window index of that row (-1 when
    /// the list is empty).
    int locate(const ListPosition &at);
    /// Reads the next page after the window's last row (the page before its first row) and
    /// drops as many rows at the other end as the window then holds too many; returns the
    /// number of rows read (0 at the end or after a read error).
    int fetchForward();
    int fetchBackward();

    /// A row of an order kept here and its score; higher scores come first.
    struct ScoredPosition
    {
        int score = 0;
        ListPosition position;
    };
    /// Pages through \p order (sorted best first) instead of the source's order, until
    /// clearKeptOrder(); reloads from the first row.
    void setKeptOrder(std::vector<ScoredPosition> order);
    void clearKeptOrder();
    bool hasKeptOrder() const { return m_kept.has_value(); }
    /// Takes the row at \p at out of the kept order (after it was deleted).
    void removeFromKeptOrder(const ListPosition &at);
    /// Puts the row at \p at into the kept order after every row scoring \p score or more,
    /// taking it out of its old place first (after a form added or changed it).
    void placeInKeptOrder(const ListPosition &at, int score);
    /// The kept order, best first; empty without one.
    const std::vector<ScoredPosition> &keptOrder() const;

Q_SIGNALS:
    /// Rows were put before the window's first row (taken from it when negative); views that
    /// scroll by rows move their scroll position by as much to keep showing the same rows.
    void rowsShiftedAtStart(int rows);

private:
    struct KeptOrder
    {
        std::vector<ScoredPosition> order;
        QHash<qint64, qsizetype> indexOf; ///< by row id
    };

    int fetch(bool forward);
    bool toEnd(bool first);
    bool readPage(const ListPosition &from, bool forward, bool inclusive, int rows, ListPage &page);
    bool readKept(const ListPosition &from, bool forward, bool inclusive, int rows, ListPage &page);
    void reindexKept();
    void resetWith(std::deque<ListRow> rows, bool atStart, bool atEnd);

    ListSource &m_source;
    QList<ListColumn> m_columns;
    std::vector<std::optional<Picture>> m_pictures;
    int m_pageSize = 40;
    int m_maxPages = 5;
    std::deque<ListRow> m_rows;
    bool m_atStart = true;
    bool m_atEnd = true;
    std::optional<KeptOrder> m_kept;
};
