#pragma once

// Printing without a window: writes a printout of the data files of a working folder to a PDF
// file, exactly as the print preview would show it, for a shop that mails or archives its
// estimates and for scripts.

#include <QString>
#include <QStringList>

class QTextStream;

namespace PrintTool {

/// Exit statuses of the tool.
enum Status : int {
    Written = 0,
    Refused = 1,    ///< no such record, nothing to print, or the PDF could not be written
    UsageError = 2, ///< the command line names no such kind or lacks an argument
};

/// Runs the command line \p args (without the program's name); messages go to \p err.
int run(const QStringList &args, QTextStream &out, QTextStream &err);
QString usage();

} // namespace PrintTool
