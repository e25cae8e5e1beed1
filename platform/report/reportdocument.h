#pragma once

#include "reportpage.h"
#include "reportpagesetup.h"

#include <QList>
#include <QString>

/// The pages of a finished report, ready to preview, print or write to PDF.
struct ReportDocument
{
    QString title;
    ReportPageSetup page;
    QList<ReportPage> pages;

    bool isEmpty() const { return pages.isEmpty(); }
};
