// ostrevan-print: writes a printout to a PDF file without a window (see PrintTool::usage()).

#include "filemodes.h"
#include "printtool.h"

#include <QGuiApplication>
#include <QTextStream>

int main(int argc, char *argv[])
{
    filemodes::keepWithinGroup();
    // Laying out text needs fonts, not a screen: the tool runs on machines without a display.
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    QGuiApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status = PrintTool::run(app.arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return status;
}
