#pragma once

#include <QPageSize>

/// The paper a report is laid out on: the default paper of the system's default printer, or
/// \p designed when the system knows no printer (a headless machine, a PDF written by a tool).
/// The one place where reports take their paper from the printer, so that a printer chosen
/// for the whole program is honoured by every report alike.
QPageSize reportPaper(const QPageSize &designed);
