#pragma once

#include <QPageSize>
#include <QString>

#include <optional>

class QPrinter;

/// The printer chosen in "Printer Setup", kept for the whole program: every report laid out
/// and every preview and printout opened afterwards uses that printer and its paper. Until a
/// choice is made, reports keep the paper they were designed for and print on the system's
/// default printer.
namespace PrinterChoice {

struct Choice
{
    /// The printer's name as the system knows it; empty for the system's default printer.
    QString printer;
    /// The paper loaded in that printer.
    QPageSize paper;
};

/// The choice last made, if any.
std::optional<Choice> current();
/// Makes \p choice the printer of every later report.
void set(const Choice &choice);
/// Forgets the choice (the state before "Printer Setup" was used).
void clear();

/// The paper a report designed for \p designed is laid out on: the chosen paper, if any.
QPageSize paperFor(const QPageSize &designed);
/// Points \p printer at the chosen printer, when one was chosen and is still installed.
void applyTo(QPrinter &printer);

} // namespace PrinterChoice
