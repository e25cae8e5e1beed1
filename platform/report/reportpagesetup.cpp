/*
 * Fills in a page setup's paper geometry, in thousandths of an inch.
 */
#include "reportpagesetup.h"

#include <QMarginsF>

ReportPageSetup ReportPageSetup::letterForm()
{
    ReportPageSetup page;
    page.pageSize = QPageSize(QPageSize::Letter);
    page.header = QRect(490, 521, 7521, 1677);
    page.body = QRect(490, 2260, 7479, 7510);
    page.footer = QRect(521, 9833, 7490, 177);
    return page;
}

QSize ReportPageSetup::paperSize() const
{
    const QSizeF inches = pageSize.size(QPageSize::Inch);
    // Rounded to whole mils: Letter gives 8500 by 11000, and landscape swaps these to 11000 by
    // 8500.
    QSize mils(qRound(inches.width() * 1000), qRound(inches.height() * 1000));
    if (orientation == QPageLayout::Landscape)
        mils.transpose();
    return mils;
}

QRect ReportPageSetup::bodyRect() const
{
    if (!body.isEmpty())
        return body;
    const QSize paper = paperSize();
    // For Letter in portrait this gives QRect(500, 500, 7500, 10000).
    return QRect(500, 500, paper.width() - 1000, paper.height() - 1000);
}

QPageLayout ReportPageSetup::pageLayout() const
{
    // With zero margins the painter's origin is the paper's corner, which matches the coordinates
    // of every item.
    return QPageLayout(pageSize, orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
}
