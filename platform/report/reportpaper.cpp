/*
 * Chooses the paper from the default printer, falling back to the designed size when there is no
 * printer or its page size is invalid.
 */
#include "reportpaper.h"

#include <QPrinterInfo>

QPageSize reportPaper(const QPageSize &designed)
{
    const QPrinterInfo printer = QPrinterInfo::defaultPrinter();
    if (printer.isNull())
        return designed;
    const QPageSize paper = printer.defaultPageSize();
    return paper.isValid() ? paper : designed;
}
