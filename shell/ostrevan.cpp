// The program entry: program-wide objects, start-up, the frame, shut-down.

#include "main.h"
#include "program.h"
#include "widgetmessagesink.h"

#include <QApplication>
#include <QDir>

int main(int argc, char *argv[])
{
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ostrevan"));
    QApplication::setOrganizationName(QStringLiteral("Ostrevan"));
    QApplication::setQuitOnLastWindowClosed(false);

    WidgetMessageSink messages;
    Program program(QDir::currentPath(), messages);
    Main *frame = program.startUp();
    QObject::connect(frame, &Main::finished, &app, &QApplication::quit, Qt::QueuedConnection);
    const int status = app.exec();
    program.shutDown();
    return status;
}
