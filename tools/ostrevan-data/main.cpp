// ostrevan-data: the shop administrator's command-line access to the data files of a working
// folder (see DataTool::usage()).

#include "datatool.h"
#include "filemodes.h"

#include <QCoreApplication>
#include <QTextStream>

#include <cstdio>

int main(int argc, char *argv[])
{
    filemodes::keepWithinGroup();
    QCoreApplication app(argc, argv);
    QTextStream out(stdout);
    QTextStream err(stderr);
    const int status = DataTool::run(app.arguments().mid(1), out, err);
    out.flush();
    err.flush();
    return status;
}
