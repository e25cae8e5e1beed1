#pragma once

#include "reportfont.h"

#include <QLine>
#include <QRect>
#include <QString>

/// One thing printed on a page, placed in thousandths of an inch from the paper's top-left
/// corner: a text with its font and alignment, a box or a rule.
struct ReportItem
{
    enum class Kind : quint8
    {
        Text,
        Box,
        Line
    };

    Kind kind = Kind::Text;
    QRect rect;
    QLine line;
    QString text;
    ReportFont font;
    Qt::Alignment alignment = Qt::AlignLeft | Qt::AlignTop;
    bool wrap = false;
    int penWidth = 10;
};
