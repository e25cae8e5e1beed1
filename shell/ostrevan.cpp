// The program entry: program-wide objects, start-up, the frame, shut-down.

#include "filemodes.h"
#include "main.h"
#include "program.h"
#include "storesignin.h"
#include "widgetmessagesink.h"

#include <QApplication>
#include <QDir>
#include <QTextStream>

#include <cstdio>

namespace {

// On a platform that shows no windows (offscreen, minimal) nobody could answer a message box,
// and the process would wait where no one sees it: messages go to standard error instead, each
// answered as its Escape button would answer it.
class StandardErrorSink final : public MessageSink
{
public:
    bool show(const Message &m) override
    {
        QString text = m.text;
        text.replace(u'|', u'\n');
        QTextStream err(stderr);
        err << m.title << ": " << text << '\n';
        return m.buttons == MessageButtons::Ok;
    }
};

bool showsWindows()
{
    const QString platform = QGuiApplication::platformName();
    return platform != QLatin1StringView("offscreen") && platform != QLatin1StringView("minimal");
}

} // namespace

int main(int argc, char *argv[])
{
    filemodes::keepWithinGroup();
    QApplication app(argc, argv);
    QApplication::setApplicationName(QStringLiteral("Ostrevan"));
    QApplication::setOrganizationName(QStringLiteral("Ostrevan"));
    QApplication::setQuitOnLastWindowClosed(false);

    WidgetMessageSink boxes;
    StandardErrorSink standardError;
    MessageSink &messages = showsWindows() ? static_cast<MessageSink &>(boxes) : standardError;
    Program program(QDir::currentPath(), messages);
    // Connected before the frame opens: a login refused at once ends the frame before
    // startUp() returns.
    QObject::connect(&program, &Program::ended, &app, &QCoreApplication::exit,
                     Qt::QueuedConnection);
    const auto leave = [&app] {
        QMetaObject::invokeMethod(
            &app, [] { QCoreApplication::exit(); }, Qt::QueuedConnection);
    };
    // The store is opened first: a server may want a password, asked for in a window whose
    // answer continues the start-up.
    StoreSignIn signIn(QDir::currentPath(), messages, showsWindows());
    signIn.start([&](std::unique_ptr<StorageFolder> storage) {
        if (!storage)
            return leave();
        program.setStorage(std::move(storage));
        program.startUp([&](Main *frame) {
            if (!frame)
                leave();
        });
    });
    app.exec();
    program.shutDown();
    return program.exitStatus();
}
