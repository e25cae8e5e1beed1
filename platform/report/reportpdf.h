#pragma once

#include "reportlayout.h"

#include <QString>

class ReportSource;

/// How writing a report straight to a PDF file ended.
enum class ReportPdfOutcome : quint8 { Written, ReadFailed, NoRecords, WriteFailed };

/// Lays out every record of \p source with \p layout on the printer's paper (reportPaper) and
/// writes the pages to the PDF file \p path, as the preview would show them, without a window.
/// Nothing is written when the source fails to read or holds no records.
ReportPdfOutcome writeReportPdf(ReportSource &source, ReportLayout layout, const QString &path);
