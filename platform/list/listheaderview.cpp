/*
 * Draws a horizontal header from a copy of the list's column declarations, indexed by logical
 * section. paintSection draws each heading, pushed into the lower half when its column is grouped.
 * paintEvent then paints one box per run of adjacent grouped sections into the upper half.
 * sizeHint doubles the height whenever any group exists, which is what leaves that upper half
 * free.
 */
#include "listheaderview.h"

#include "dialogunits.h"

#include <QPainter>
#include <QStyleOptionHeader>

ListHeaderView::ListHeaderView(QWidget *parent)
    : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setSectionsMovable(true);
    setHighlightSections(false);
}

void ListHeaderView::setColumns(const QList<ListColumn> &columns)
{
    m_columns = columns;
    // Groups change the header's height, so the geometry is recomputed and not just repainted.
    updateGeometry();
    viewport()->update();
}

bool ListHeaderView::hasGroups() const
{
    for (const ListColumn &c : m_columns) {
        if (!c.group.isEmpty())
            return true;
    }
    return false;
}

QSize ListHeaderView::sizeHint() const
{
    QSize s = QHeaderView::sizeHint();
    if (hasGroups())
        s.setHeight(s.height() * 2);
    return s;
}

void ListHeaderView::paintSection(QPainter *painter, const QRect &rect, int logicalIndex) const
{
    if (!rect.isValid())
        return;
    const ListColumn *column =
        logicalIndex >= 0 && logicalIndex < m_columns.size() ? &m_columns[logicalIndex] : nullptr;
    QStyleOptionHeader opt;
    initStyleOption(&opt);
    initStyleOptionForIndex(&opt, logicalIndex);
    opt.rect = rect;
    // Under a group heading the column's own heading takes the lower half.
    if (column && !column->group.isEmpty())
        opt.rect.setTop(rect.top() + rect.height() / 2);
    style()->drawControl(QStyle::CE_HeaderSection, &opt, painter, this);

    QStyleOptionHeader label = opt;
    label.rect = style()->subElementRect(QStyle::SE_HeaderLabel, &opt, this);
    // Left moves the label's left edge in, Right and Decimal move its right edge in, and Center
    // ignores the indent; the dialog units are converted with the header's own font.
    if (column && column->headingIndent > 0) {
        const int px = DialogUnits::forFont(font()).toPixelsX(column->headingIndent);
        if (column->headingAlign == ListColumn::Align::Left)
            label.rect.setLeft(label.rect.left() + px);
        else if (column->headingAlign != ListColumn::Align::Center)
            label.rect.setRight(label.rect.right() - px);
    }
    style()->drawControl(QStyle::CE_HeaderLabel, &label, painter, this);
    // The arrow is drawn after the label so the label does not cover it.
    if (opt.sortIndicator != QStyleOptionHeader::None) {
        QStyleOptionHeader arrow = opt;
        arrow.rect = style()->subElementRect(QStyle::SE_HeaderArrow, &opt, this);
        style()->drawPrimitive(QStyle::PE_IndicatorHeaderArrow, &arrow, painter, this);
    }
}

void ListHeaderView::paintEvent(QPaintEvent *event)
{
    QHeaderView::paintEvent(event);
    if (!hasGroups())
        return;
    QPainter painter(viewport());
    const int half = viewport()->height() / 2;
    // One box over each run of neighbouring shown columns of the same group.
    int v = 0;
    // Walks visual positions, so a run follows the order the sections were dragged into; moving a
    // column away from its group splits that group's box in two.
    while (v < count()) {
        const int first = logicalIndex(v);
        const QString group = first < m_columns.size() ? m_columns[first].group : QString();
        int left = sectionViewportPosition(first);
        int right = left;
        int w = v;
        for (; w < count(); ++w) {
            const int l = logicalIndex(w);
            // A section with no declared column or a different group ends the run; hidden sections
            // stay in the run but do not widen it.
            if (l >= m_columns.size() || m_columns[l].group != group)
                break;
            if (!isSectionHidden(l))
                right = sectionViewportPosition(l) + sectionSize(l);
        }
        // A run that stopped at once (a first section with no declaration) still advances one
        // section, so the loop cannot stall.
        if (w == v)
            w = v + 1;
        // right stays equal to left when no section in the run is shown, so ungrouped runs and
        // wholly hidden runs draw nothing.
        if (!group.isEmpty() && right > left) {
            QStyleOptionHeader opt;
            initStyleOption(&opt);
            opt.rect = QRect(left, 0, right - left, half);
            opt.text = group;
            opt.textAlignment = Qt::AlignCenter;
            opt.position = QStyleOptionHeader::Middle;
            opt.sortIndicator = QStyleOptionHeader::None;
            style()->drawControl(QStyle::CE_Header, &opt, &painter, this);
        }
        v = w;
    }
}
