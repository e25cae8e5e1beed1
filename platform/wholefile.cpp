#include "wholefile.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>

namespace wholefile {

bool create(const QString &path,
            const std::function<bool(const QString &temporaryPath, QString *error)> &fill,
            QString *error)
{
    const QString temporary =
        QStringLiteral("%1.%2-%3.new")
            .arg(path)
            .arg(QCoreApplication::applicationPid())
            .arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
    const auto removeTemporary = [&] {
        // A journal a store may have left beside it goes too.
        QFile::remove(temporary + QStringLiteral("-journal"));
        QFile::remove(temporary);
    };
    {
        QFile f(temporary);
        if (!f.open(QIODevice::WriteOnly | QIODevice::NewOnly)) {
            *error = f.errorString();
            return false;
        }
        if (!f.setPermissions(SharedPermissions)) {
            *error = f.errorString();
            f.close();
            removeTemporary();
            return false;
        }
    }
    if (!fill(temporary, error)) {
        removeTemporary();
        return false;
    }
    // Renaming never replaces a file already there, so a store another station has just
    // created wins and this one is dropped.
    QFile finished(temporary);
    if (!finished.rename(path)) {
        const QString reason = finished.errorString();
        removeTemporary();
        if (QFileInfo::exists(path))
            return true;
        *error = reason;
        return false;
    }
    return true;
}

} // namespace wholefile
