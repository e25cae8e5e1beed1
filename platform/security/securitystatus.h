#pragma once

// The answer of every security store operation that can be refused.

#include <QString>

enum class SecurityCode : quint8
{
    Ok,
    WrongLogin,        ///< unknown login name or wrong password (the two are not told apart)
    Throttled,         ///< too many failed attempts for this login name; wait and try again
    NotAllowed,        ///< only an administrator may do this
    InvalidLoginName,  ///< the login name is empty, too long or holds control characters
    PasswordTooShort,  ///< the password is shorter than the minimum length
    Duplicate,         ///< another user already has this login name
    NotFound,          ///< the user is gone
    LastAdministrator, ///< the last administrator cannot be removed or lose the flag
    OwnAccount,        ///< an administrator cannot remove or demote their own account
    AlreadySetUp,      ///< the store already holds users, so there is no first run
    StoreFailed,       ///< the store could not be read or written
    StoreBusy,         ///< another process held the store for longer than the wait
    StoreMissing,      ///< the store file does not exist (and was not to be created)
    StoreDamaged,      ///< the store file is empty or not a store
};

/// The outcome of a security operation: a code, words for the user, and its by-products.
struct SecurityStatus
{
    SecurityCode code = SecurityCode::Ok;
    QString text;        ///< shown to the user; never holds a password or a hash
    qint64 userId = 0;   ///< the user logged in or created, when the operation gives one
    int waitSeconds = 0; ///< for Throttled: how long until the next attempt is taken

    bool ok() const { return code == SecurityCode::Ok; }
};
