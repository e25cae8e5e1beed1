/*
 * Keeps one optional printer choice in a function-local static guarded by a mutex, so every thread
 * reads and writes the same choice. paperFor() and applyTo() each take a copy through current()
 * before using it.
 */
#include "printerchoice.h"

#include <QMutex>
#include <QPrinter>
#include <QPrinterInfo>

namespace PrinterChoice {

namespace {

QMutex &lock()
{
    static QMutex m;
    return m;
}

std::optional<Choice> &stored()
{
    static std::optional<Choice> c;
    return c;
}

} // namespace

std::optional<Choice> current()
{
    const QMutexLocker locked(&lock());
    return stored();
}

void set(const Choice &choice)
{
    const QMutexLocker locked(&lock());
    stored() = choice;
}

void clear()
{
    const QMutexLocker locked(&lock());
    stored().reset();
}

QPageSize paperFor(const QPageSize &designed)
{
    const std::optional<Choice> c = current();
    // A chosen paper that is not valid falls back to the designed one.
    return c && c->paper.isValid() ? c->paper : designed;
}

void applyTo(QPrinter &printer)
{
    const std::optional<Choice> c = current();
    if (!c || c->printer.isEmpty())
        return;
    // A printer removed since it was chosen leaves the system's default in place.
    if (QPrinterInfo::availablePrinterNames().contains(c->printer))
        printer.setPrinterName(c->printer);
}

} // namespace PrinterChoice
