#pragma once

#include "reportdocument.h"

#include <QImage>
#include <QString>
#include <QStringList>

class QFont;
class QPagedPaintDevice;
class QPaintDevice;
class QPainter;

/// Paints report pages on any paint device: a printer, a PDF writer, the print preview or an
/// image. Places in thousandths of an inch become device pixels at the device's resolution,
/// and fonts keep their size in points, so a page looks the same on paper and on screen.
class ReportRenderer final
{
public:
    /// Paints \p page with \p painter, the paper's top-left corner at the device's origin.
    static void paintPage(QPainter &painter, const ReportPage &page);
    /// Paints the pages of \p document on \p device, which \p painter is painting on, a new
    /// device page for each; only the device's page ranges when \p honourPageRanges.
    static void paintDocument(QPainter &painter, QPagedPaintDevice &device,
                              const ReportDocument &document, bool honourPageRanges);
    /// Writes \p document to the PDF file \p path, replacing only a PDF file already there,
    /// under a temporary name that takes \p path once the file is complete. False, with
    /// \p error naming the file and saying why, when it is refused or cannot be written.
    static bool writePdf(const ReportDocument &document, const QString &path,
                         QString *error = nullptr);
    /// Page \p index of \p document as a white image at \p dpi dots per inch.
    static QImage pageImage(const ReportDocument &document, qsizetype index, int dpi);

    /// The lines of \p text that print in a box \p width by \p height device pixels of
    /// \p device: split at line breaks, broken at word boundaries (or inside a word longer
    /// than a line) when \p wrap, each line otherwise cut at the right edge; lines below the
    /// box are left out, but the first line always prints.
    static QStringList fittingLines(const QString &text, const QFont &font,
                                    const QPaintDevice *device, qreal width, qreal height,
                                    bool wrap);
};
