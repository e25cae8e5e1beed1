#pragma once

#include "listcolumn.h"

#include <QHeaderView>

/// The heading row of a list: each heading aligned and indented as its column says, and the
/// group headings drawn across the neighbouring columns of one group above their headings.
class ListHeaderView final : public QHeaderView
{
    Q_OBJECT

public:
    explicit ListHeaderView(QWidget *parent = nullptr);

    void setColumns(const QList<ListColumn> &columns);
    /// True when some column has a group heading (the heading row is then two lines high).
    bool hasGroups() const;

    QSize sizeHint() const override;

protected:
    void paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const override;
    void paintEvent(QPaintEvent *event) override;

private:
    QList<ListColumn> m_columns;
};
