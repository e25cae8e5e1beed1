#pragma once

// Printing without a window: a report source laid out and written to a PDF file exactly as the
// print preview would show it.

#include <QString>

class ReportSource;
struct ReportLayout;

/// How writing a report to a PDF file ended.
enum class ReportPdfOutcome : quint8 {
    Written,
    ReadFailed,  ///< the source failed while it was read (it said so); nothing written
    NoRecords,   ///< the source gave no record; nothing written
    WriteFailed, ///< the file could not be written
};

/// Reads every record of \p source into \p layout, on the paper of the printer chosen for the
/// program (reportPaper), and writes the pages to the PDF file \p path (see
/// ReportRenderer::writePdf); for WriteFailed \p error names the file and says why.
ReportPdfOutcome writeReportPdf(ReportSource &source, ReportLayout layout, const QString &path,
                                QString *error);
