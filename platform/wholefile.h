#pragma once

// Creating a shared file whole or not at all. The data files and the security store live in a
// folder that several workstations use at once: a file that appears there must never be empty
// or half written, and a failure (a full disk) must leave nothing behind.

#include <QFileDevice>
#include <QString>

#include <functional>

namespace wholefile {

/// Owner and group may read and write; nobody else may do either. A working folder is shared
/// by the members of one group, and its files hold personal data.
constexpr QFileDevice::Permissions SharedPermissions =
    QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
    QFileDevice::WriteGroup;

/// Creates \p path: an empty file is made under a temporary name beside it with
/// SharedPermissions (whatever the process's file-creation mask), \p fill writes it (returning
/// false with the reason in its argument when it cannot), and the finished file takes its name
/// in one step. When another process created \p path meanwhile, that file stays and counts as
/// success. On failure no file is left behind and \p error holds the reason.
bool create(const QString &path,
            const std::function<bool(const QString &temporaryPath, QString *error)> &fill,
            QString *error);

} // namespace wholefile
