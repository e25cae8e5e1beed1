/*
 * Presents users' masks as a grid of check boxes, one row per user and one column per named right,
 * using each right's bit to read and write the mask. The constructor copies the masks it was given
 * so changedRows() can report what editing changed. flags() decides which cells can be checked,
 * and setData() relies on it to refuse the others.
 */
#include "rightsmodel.h"

RightsModel::RightsModel(QList<Row> rows, AccessList rights, bool editable, QObject *parent)
    : QAbstractTableModel(parent)
    , m_rows(std::move(rows))
    , m_rights(std::move(rights))
    , m_editable(editable)
{
    for (const Row &r : m_rows)
        m_original.append(r.mask);
}

int RightsModel::rowCount(const QModelIndex &parent) const
{
    // The table is flat: only the invalid root index has rows or columns.
    return parent.isValid() ? 0 : int(m_rows.size());
}

int RightsModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_rights.namedRights().size());
}

QVariant RightsModel::data(const QModelIndex &index, int role) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return {};
    const Row &r = m_rows.at(index.row());
    const AccessList::Right &right = m_rights.namedRights().at(index.column());
    switch (role) {
    case Qt::CheckStateRole:
        // For a right with bit 2 and a mask of 5 (binary 101), (5 >> 2) & 1 is 1, so the box is
        // checked.
        return (r.mask >> right.bit) & 1u ? Qt::Checked : Qt::Unchecked;
    case Qt::ToolTipRole:
        if (r.user.administrator)
            return QStringLiteral("An administrator holds every right.");
        return {};
    default:
        return {};
    }
}

QVariant RightsModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (role != Qt::DisplayRole || section < 0)
        return {};
    if (orientation == Qt::Horizontal) {
        if (section >= m_rights.namedRights().size())
            return {};
        return m_rights.namedRights().at(section).name;
    }
    if (section >= m_rows.size())
        return {};
    const SecurityUser &u = m_rows.at(section).user;
    return u.administrator ? QStringLiteral("%1 (Administrator)").arg(u.loginName) : u.loginName;
}

Qt::ItemFlags RightsModel::flags(const QModelIndex &index) const
{
    if (!checkIndex(index, CheckIndexOption::IndexIsValid))
        return Qt::NoItemFlags;
    Qt::ItemFlags f = Qt::ItemIsSelectable | Qt::ItemNeverHasChildren;
    // Administrator rows are neither enabled nor checkable, so they stay greyed even in an
    // editable model.
    if (m_rows.at(index.row()).user.administrator)
        return f;
    f |= Qt::ItemIsEnabled;
    if (m_editable)
        f |= Qt::ItemIsUserCheckable;
    return f;
}

bool RightsModel::setData(const QModelIndex &index, const QVariant &value, int role)
{
    if (role != Qt::CheckStateRole || !checkIndex(index, CheckIndexOption::IndexIsValid) ||
        !(flags(index) & Qt::ItemIsUserCheckable))
        return false;
    Row &r = m_rows[index.row()];
    const quint32 bit = 1u << m_rights.namedRights().at(index.column()).bit;
    const quint32 mask =
        static_cast<Qt::CheckState>(value.toInt()) == Qt::Checked ? r.mask | bit : r.mask & ~bit;
    if (mask != r.mask) {
        r.mask = mask;
        Q_EMIT dataChanged(index, index, {Qt::CheckStateRole});
    }
    return true;
}

QList<int> RightsModel::changedRows() const
{
    QList<int> changed;
    // A mask that is edited and then set back to its original value does not count as changed.
    for (int i = 0; i < m_rows.size(); ++i)
        if (m_rows.at(i).mask != m_original.at(i))
            changed.append(i);
    return changed;
}
