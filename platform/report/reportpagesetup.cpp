#include "reportpagesetup.h"

#include <QMarginsF>

QSize ReportPageSetup::paperSize() const
{
    const QSizeF inches = pageSize.size(QPageSize::Inch);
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
    return QRect(500, 500, paper.width() - 1000, paper.height() - 1000);
}

QPageLayout ReportPageSetup::pageLayout() const
{
    return QPageLayout(pageSize, orientation, QMarginsF(0, 0, 0, 0), QPageLayout::Inch);
}
