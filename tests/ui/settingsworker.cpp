// A second station for tst_settingsfile, run as a separate process.
//
//   settingsworker write <file> <section> <prefix> <count>
//       waits for a line on stdin, then writes keys <prefix>1..<prefix><count> of <section>,
//       one change each, with the value "<section>/<prefix><n>"; exits 1 if any write failed
//   settingsworker hold <file>
//       takes the settings file's lock, says "locked" and waits until it is killed

#include "settingsfile.h"

#include <QCoreApplication>
#include <QLockFile>
#include <QThread>

#include <cstdio>

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() == 3 && args[1] == QLatin1String("hold")) {
        QLockFile lock(args[2] + QStringLiteral(".lock"));
        if (!lock.tryLock(0))
            return 2;
        std::puts("locked");
        std::fflush(stdout);
        for (;;)
            QThread::sleep(1);
    }
    if (args.size() != 6 || args[1] != QLatin1String("write"))
        return 2;
    const QString section = args[3];
    const QString prefix = args[4];
    const int count = args[5].toInt();

    char line[16];
    if (!std::fgets(line, sizeof line, stdin))
        return 3;
    SettingsFile settings(args[2]);
    bool ok = true;
    for (int n = 1; n <= count; ++n) {
        const QString key = prefix + QString::number(n);
        ok = settings.setValue(section, key, section + u'/' + key) && ok;
    }
    return ok ? 0 : 1;
}
