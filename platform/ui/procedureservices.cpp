/*
 * Shows a window through the show callback, or alone and deleted on close.
 */
#include "procedureservices.h"

#include <QWidget>

void ProcedureServices::showWindow(QWidget *window) const
{
    if (show) {
        show(window);
        return;
    }
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
}
