#pragma once

#include "reportband.h"
#include "reportfont.h"
#include "reportgroup.h"
#include "reportpagesetup.h"

#include <QList>
#include <QString>

#include <functional>

class ReportValues;

/// What a printout prints: its paper, its bands and the fonts they default to. Bands print in
/// this order: the report header once at the start, each group's header (outermost first) when
/// its group starts, a detail band per record, each group's footer (innermost first) when its
/// group ends, the report footer once at the end; the page header and footer on every page.
struct ReportLayout
{
    /// The title of the progress window, the preview and the PDF.
    QString title;
    ReportPageSetup page;
    ReportFont defaultFont{QStringLiteral("MS Sans Serif"), 8};

    ReportBand reportHeader;
    ReportBand pageHeader;
    /// Outermost first.
    QList<ReportGroup> groups;
    /// Printed in order for every record, each that its printWhen accepts.
    QList<ReportBand> details;
    ReportBand pageFooter;
    ReportBand reportFooter;

    /// Runs for every record after the footers and headers of its group change have printed
    /// and before its detail bands print and its values are added to the totals: the place to
    /// update what the report keeps from record to record.
    std::function<void(const ReportValues &)> beforeDetail;
};
