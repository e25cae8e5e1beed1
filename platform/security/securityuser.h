#pragma once

#include <QString>

/// One user of the security store as the windows list it (no password hash).
struct SecurityUser
{
    qint64 id = 0;
    QString loginName;
    bool administrator = false;
};
