/*
 * Runs a whole report without a window. The layout, taken by value, gets the printer's paper and
 * every record goes through the paginator. A read failure is reported even after some records were
 * laid out, and only a source that neither failed nor came up empty is finished and rendered.
 */
#include "reportpdf.h"

#include "reportlayout.h"
#include "reportpaginator.h"
#include "reportpaper.h"
#include "reportrenderer.h"
#include "reportsource.h"

ReportPdfOutcome writeReportPdf(ReportSource &source, ReportLayout layout, const QString &path,
                                QString *error)
{
    layout.page.pageSize = reportPaper(layout.page.pageSize);
    ReportPaginator paginator(layout);
    while (source.next())
        paginator.add(source);
    if (source.failed())
        return ReportPdfOutcome::ReadFailed;
    if (paginator.recordCount() == 0)
        return ReportPdfOutcome::NoRecords;
    if (!ReportRenderer::writePdf(paginator.finish(), path, error))
        return ReportPdfOutcome::WriteFailed;
    return ReportPdfOutcome::Written;
}
