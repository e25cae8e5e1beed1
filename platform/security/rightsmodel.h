#pragma once

// The rights of every user on one procedure as a table: a row per user (its header is the login
// name), a column per named right of the procedure's access list, each cell a check box. Edits
// change only the named bits of a user's mask; bits without a name keep their stored values.

#include "accesslist.h"
#include "securityuser.h"

#include <QAbstractTableModel>

/// Users by named rights, checkable when editable; administrators show every right, read-only.
class RightsModel final : public QAbstractTableModel
{
    Q_OBJECT
public:
    struct Row
    {
        SecurityUser user;
        quint32 mask = 0;
    };

    /// Shows \p rows against the named rights of \p rights; \p editable allows checking.
    RightsModel(QList<Row> rows, AccessList rights, bool editable, QObject *parent = nullptr);

    int rowCount(const QModelIndex &parent = {}) const override;
    int columnCount(const QModelIndex &parent = {}) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation,
                        int role = Qt::DisplayRole) const override;
    Qt::ItemFlags flags(const QModelIndex &index) const override;
    bool setData(const QModelIndex &index, const QVariant &value, int role = Qt::EditRole) override;

    /// Returns true when the check boxes of non-administrators may be changed.
    bool isEditable() const { return m_editable; }
    /// The row's user and mask as edited so far.
    const Row &row(int row) const { return m_rows.at(row); }
    /// Rows whose mask differs from the one the model was given.
    QList<int> changedRows() const;

private:
    QList<Row> m_rows;
    QList<quint32> m_original;
    AccessList m_rights;
    bool m_editable;
};
