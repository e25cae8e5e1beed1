#pragma once

#include "listcolumn.h"

#include <QStyledItemDelegate>

/// Draws the cells of a list: the text indented as its column says, over the list's
/// wallpaper, and a right border after columns that have one.
class ListItemDelegate final : public QStyledItemDelegate
{
    Q_OBJECT

public:
    explicit ListItemDelegate(QObject *parent = nullptr);

    void setColumns(const QList<ListColumn> &columns) { m_columns = columns; }
    void paint(QPainter *painter, const QStyleOptionViewItem &option,
               const QModelIndex &index) const override;

private:
    QList<ListColumn> m_columns;
};
