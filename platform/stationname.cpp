/*
 * Keeps the login of the program's user in one process-wide record behind a mutex and builds from
 * it the "host (login)" name that other stations see, using the operating system's account while
 * no login is set. setStationLogin copies the watcher map under the lock and calls the watchers
 * only after letting it go, so a watcher may call holderName, watchHolderName or unwatchHolderName
 * without deadlocking. Handles count up from 1 and are not reused.
 */
#include "stationname.h"

#include <QMutex>
#include <QSysInfo>

#include <map>
#include <pwd.h>
#include <unistd.h>

namespace {

struct Names
{
    QMutex mutex;
    QString login;
    int nextHandle = 1;
    std::map<int, std::function<void()>> watchers;
};

Names &names()
{
    // Function-local static: built on first use, then shared by every caller.
    static Names n;
    return n;
}

QByteArray systemAccount()
{
    // Tried in order: USER, LOGNAME, the password entry of the user id, and at last the number of
    // the user id itself, so the result is never empty.
    QByteArray account = qgetenv("USER");
    if (account.isEmpty())
        account = qgetenv("LOGNAME");
    if (account.isEmpty())
        if (const passwd *pw = ::getpwuid(::getuid()); pw && pw->pw_name)
            account = pw->pw_name;
    if (account.isEmpty())
        account = QByteArray::number(::getuid());
    return account;
}

} // namespace

QByteArray holderName()
{
    QString login;
    {
        QMutexLocker lock(&names().mutex);
        login = names().login;
    }
    const QByteArray who = login.isEmpty() ? systemAccount() : login.toUtf8();
    return QSysInfo::machineHostName().toUtf8() + " (" + who + ')';
}

bool onThisWorkstation(const QString &holder)
{
    // The " (" makes this a match on the whole host name: on host "counter-2", the holder
    // "counter-20 (clerk)" does not start with "counter-2 (" and is not counted as this
    // workstation.
    return holder.startsWith(QSysInfo::machineHostName() + QStringLiteral(" ("));
}

void setStationLogin(const QString &login)
{
    std::map<int, std::function<void()>> watchers;
    {
        QMutexLocker lock(&names().mutex);
        // Setting the same login again notifies no watcher.
        if (names().login == login)
            return;
        names().login = login;
        // Copied so that the watchers run after the lock is released.
        watchers = names().watchers;
    }
    for (const auto &[handle, renamed] : watchers)
        renamed();
}

int watchHolderName(std::function<void()> renamed)
{
    QMutexLocker lock(&names().mutex);
    const int handle = names().nextHandle++;
    names().watchers.emplace(handle, std::move(renamed));
    return handle;
}

void unwatchHolderName(int handle)
{
    QMutexLocker lock(&names().mutex);
    names().watchers.erase(handle);
}
