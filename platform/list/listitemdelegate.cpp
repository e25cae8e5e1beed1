/*
 * Paints list cells from a copy of the column declarations indexed by model column. A cell in a
 * non-centred column with a positive indent is drawn in two passes: the background and selection
 * band with no text, then the text by hand in a narrowed rectangle. Other cells use the base
 * painting. Each declared column with rightBorder then gets a line on its right edge, whichever
 * path drew the cell.
 */
#include "listitemdelegate.h"

#include "dialogunits.h"

#include <QPainter>

ListItemDelegate::ListItemDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void ListItemDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option,
                             const QModelIndex &index) const
{
    const int c = index.column();
    if (c < 0 || c >= m_columns.size()) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    const ListColumn &column = m_columns[c];
    QStyleOptionViewItem opt = option;
    if (column.indent > 0 && column.align != ListColumn::Align::Center) {
        const int px = DialogUnits::forFont(option.font).toPixelsX(column.indent);
        // The selection band keeps the full cell; only the text moves in.
        initStyleOption(&opt, index);
        const QWidget *widget = option.widget;
        QStyle *style = widget ? widget->style() : nullptr;
        if (style) {
            QStyleOptionViewItem band = opt;
            band.text.clear();
            style->drawControl(QStyle::CE_ItemViewItem, &band, painter, widget);
            QStyleOptionViewItem text = opt;
            text.backgroundBrush = Qt::NoBrush;
            // The focus frame is left to the band pass, so it is not drawn a second time inside
            // the narrowed rectangle.
            text.state &= ~QStyle::State_HasFocus;
            if (column.align == ListColumn::Align::Left)
                text.rect.setLeft(text.rect.left() + px);
            else
                text.rect.setRight(text.rect.right() - px);
            // Only the text is drawn again, so the selection is not painted twice.
            const QRect textRect =
                style->subElementRect(QStyle::SE_ItemViewItemText, &text, widget);
            painter->save();
            painter->setFont(text.font);
            const QPalette::ColorRole role =
                (opt.state & QStyle::State_Selected) ? QPalette::HighlightedText : QPalette::Text;
            painter->setPen(opt.palette.color(role));
            const QString shown =
                painter->fontMetrics().elidedText(text.text, Qt::ElideRight, textRect.width());
            painter->drawText(textRect, int(text.displayAlignment), shown);
            painter->restore();
        } else {
            // Without a widget there is no style to split the passes, so the indent is not
            // applied.
            QStyledItemDelegate::paint(painter, option, index);
        }
    } else {
        QStyledItemDelegate::paint(painter, opt, index);
    }
    if (column.rightBorder) {
        painter->save();
        painter->setPen(option.palette.color(QPalette::Mid));
        // Uses option.rect, the full cell, so the border stays at the cell edge even when the text
        // was indented.
        painter->drawLine(option.rect.topRight(), option.rect.bottomRight());
        painter->restore();
    }
}
