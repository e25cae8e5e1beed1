#pragma once

// The rows of a list read from the data files: a primary file, the files joined to it, a range
// and a filter, in storage order, a key's order or an order of row fields. Pages are read by
// keyset from a row's position, so a page costs the same anywhere in a large file.
//
// The view opens nothing: the window that owns it opens the primary file with its relations
// (which opens the joined files too) before the first read and closes it after the last. A
// joined file that is not open reads as a missing record.

#include "filedecl.h"
#include "listsource.h"
#include "storage.h"

#include <QByteArray>
#include <QList>
#include <QStringList>

#include <functional>
#include <vector>

class Context;
class FileManager;
class RecordCodec;

class RecordView final : public ListSource
{
public:
    /// A view over \p primary in \p ctx's buffers; \p ctx must outlive the view.
    RecordView(Context &ctx, FileId primary);
    ~RecordView() override;
    RecordView(const RecordView &) = delete;
    RecordView &operator=(const RecordView &) = delete;

    FileId primary() const { return m_primary; }

    /// Joins \p related, read by its key \p key whose components take the values of the
    /// primary file's fields \p primaryFields (converted between number and text as needed).
    /// A row whose related record is missing keeps blank values for its fields.
    void addJoin(FileId related, int key, const QList<int> &primaryFields);
    /// Adds a row field: field \p field of the primary file or of a joined file. Returns its
    /// index among the row fields.
    int addField(FileId file, int field);
    /// As addField(), by the field's name with or without prefix; -1 when \p file has none.
    int addField(FileId file, QStringView name);

    /// Keeps the view to the rows whose first components of key \p key equal the values that
    /// \p values gives at each read (a parent's number, for example). Read in that key's
    /// order the range is a bounded seek; in any other order the store matches the values.
    void setRange(int key, std::function<QList<ListValue>()> values);
    void setRange(int key, const QList<ListValue> &values);
    void clearRange();
    /// Keeps only the rows for which \p accept answers true; it is called with the row in the
    /// primary and joined files' buffers (other buffers as the caller left them). The buffers
    /// are put back after every read.
    void setFilter(std::function<bool()> accept);

    QStringList fieldNames() const override;
    /// Orders by storage, by a key (its index in the primary file's declaration) or by row
    /// fields. Fields of joined files cannot order rows: such terms are left out (and the
    /// order without them is what order() gives); text terms compare without regard to case.
    void setOrder(const ListOrder &order) override;
    ListOrder order() const override { return m_order; }
    bool canOrderBy(const ListOrder &order) const override;

    bool read(const ListPosition &from, bool forward, bool inclusive, int rows,
              ListPage &page) override;
    /// Locates on the first component of the order after the range's components; in storage
    /// order, which has none, it gives the first row.
    ListPosition locate(const QString &typed) override;
    /// \p visit is called while the store reads a batch: it must not read through this view.
    bool scan(const std::function<bool(const ListRow &row)> &visit) override;
    qint64 countHint() override;
    qint64 changeCounter() override;
    bool readAt(const QList<ListPosition> &at, std::vector<ListRow> &rows) override;
    QString searchText(const ListRow &row) const override;

    ListPosition currentPosition() override;
    /// The place of the values the primary buffer holds in the current order: its stored
    /// record, or where such a record would stand; null when the buffer holds no key values
    /// (a cleared buffer).
    ListPosition bufferPosition();
    /// Primes the primary file with the range's values in the new record's range fields
    /// before insert defaults and numbering apply.
    bool prime() override;
    /// Reads the row into the primary buffer and its joined records into theirs.
    bool load(const ListPosition &at) override;
    /// Deletes the row through the primary file's relation manager, without asking first.
    bool remove(const ListPosition &at) override;

private:
    struct Join
    {
        FileId file;
        int key = 0;
        QList<int> primaryFields;
    };
    struct Field
    {
        int join = -1; ///< -1: the primary file
        const FieldDecl *decl = nullptr;
        FileId file;
        int field = 0;
    };
    /// The store's side of the current order and range for one read.
    struct Plan;
    /// A place to read from: store values of the order's components, or none.
    struct From
    {
        QList<StoreValue> values;
        bool useRowId = false;
        qint64 rowId = 0;
    };
    /// Buffers of the primary and joined files as they were before a read.
    struct Saved;

    FileManager &file(FileId id) const;
    Plan plan() const;
    /// Reads rows of plan \p p from \p from and hands each to \p take (which returns false
    /// to stop), up to \p want rows (0: all). With \p lookahead one more row is read to tell
    /// whether the order ends after them (\p atEnd). False after a read error it has shown.
    bool scanRows(const Plan &p, From from, bool forward, bool inclusive, int want, bool lookahead,
                  const std::function<bool(ListRow &&row)> &take, bool *atEnd);
    /// Finds the row fields that show the components of \p p's positions.
    void setComponentFields(Plan &p) const;
    /// With the primary record in its buffer: reads the joined records into theirs (blank
    /// when missing), marked as the buffers' current records when \p current.
    void readJoins(bool current);
    /// Whether the primary buffer's record lies in the range.
    bool inRange(const Plan &p) const;
    /// With the primary record in its buffer: applies the range, reads the joined records and
    /// applies the filter; false when the row is not in the view.
    bool prepareRow(const Plan &p);
    /// The row now in the buffers.
    ListRow makeRow(const Plan &p, qint64 rowId) const;
    ListPosition positionOf(const Plan &p, const unsigned char *record, qint64 rowId) const;
    From fromPosition(const Plan &p, const ListPosition &at) const;
    ListValue valueOf(const Field &f) const;
    /// Runs \p work inside read transactions on the stores of the primary and joined files
    /// from the \p from-th on, so that a batch of reads takes each file's lock once.
    StoreStatus locked(const std::function<StoreStatus()> &work, int from = 0);
    Saved save() const;
    void restore(const Saved &s);
    /// Reads stored row \p rowId into the primary buffer (marked current when \p current);
    /// false after a read error it has shown.
    bool readStored(qint64 rowId, bool current, bool *found);

    Context &m_ctx;
    FileId m_primary;
    const FileDecl &m_decl;
    const RecordCodec &m_codec;
    std::vector<Join> m_joins;
    std::vector<bool> m_joinFound; ///< per join: whether the row now read has its record
    std::vector<Field> m_fields;
    ListOrder m_order;
    int m_rangeKey = -1;
    std::function<QList<ListValue>()> m_rangeValues;
    std::function<bool()> m_filter;
    QStringList m_storageNames; ///< the stores read: the primary file's, then the joined ones
};
