#pragma once

#include "listsource.h"

#include <QHash>

#include <optional>

/// A ListSource over rows held in memory, for the list component's tests: rows of plain
/// fields, orders by key (a row field per key number, ties in storage order), by storage or
/// by fields, read with keyset positions like a stored file. It counts the rows it reads so
/// that a test can see how much the list asked for, and has a buffer for load, prime and the
/// form's save.
class MemoryListSource final : public ListSource
{
public:
    /// \p fields are the row field names; \p keyFields gives the row field of each key number.
    MemoryListSource(QStringList fields, QList<int> keyFields);

    /// Stores a row; returns its row id (storage order).
    qint64 add(std::vector<ListValue> values);
    /// Stores \p count rows made by \p make(i) at once, faster than add() one by one.
    void addMany(qint64 count, const std::function<std::vector<ListValue>(qint64 i)> &make);
    void change(qint64 rowId, int field, ListValue value);
    qint64 rowCountStored() const { return qint64(m_sorted.size()); }

    QStringList fieldNames() const override { return m_fields; }
    void setOrder(const ListOrder &order) override;
    ListOrder order() const override { return m_order; }
    bool read(const ListPosition &from, bool forward, bool inclusive, int rows,
              ListPage &page) override;
    ListPosition locate(const QString &typed) override;
    bool scan(const std::function<bool(const ListRow &row)> &visit) override;
    qint64 countHint() override { return qint64(m_sorted.size()); }
    bool readAt(const QList<ListPosition> &at, std::vector<ListRow> &rows) override;
    QString searchText(const ListRow &row) const override;
    ListPosition currentPosition() override;
    bool prime() override;
    bool load(const ListPosition &at) override;
    bool remove(const ListPosition &at) override;

    /// Rows handed out by read() and readAt() since the last reset.
    qint64 rowsRead = 0;
    /// The row id in the buffer (loaded, primed or saved); 0 when none.
    qint64 buffer = 0;
    /// Answers of prime(), load() and remove() (a refusal the source would have shown).
    bool primeWorks = true;
    bool removeWorks = true;
    /// Fields a primed row gets.
    std::vector<ListValue> primeValues;

private:
    /// The sort key of a row in the current order: the order's values, then the row id.
    struct Key
    {
        QList<ListValue> values;
        qint64 rowId = 0;
    };
    bool less(const Key &a, const Key &b) const;
    bool lessIds(qint64 a, qint64 b) const;
    bool exists(qint64 rowId) const;
    const std::vector<ListValue> &values(qint64 rowId) const { return *m_rows[size_t(rowId - 1)]; }
    Key keyOf(qint64 rowId) const;
    Key keyOf(const ListPosition &p) const { return {p.keyValues, p.rowId}; }
    ListRow rowOf(qint64 rowId) const;
    void rebuild();
    QList<ListOrder::Term> terms() const;

    QStringList m_fields;
    QList<int> m_keyFields;
    ListOrder m_order;
    qint64 m_nextId = 1;
    std::vector<std::optional<std::vector<ListValue>>>
        m_rows;                   ///< by row id - 1; empty when deleted
    std::vector<qint64> m_sorted; ///< row ids in the current order
};
