#pragma once

// Password hashing with Argon2id through libsodium. Passwords are compared as the UTF-8 bytes of
// their canonical (NFC) form, so that a password typed through different input methods matches.

#include <QByteArray>
#include <QString>

/// Makes and checks Argon2id password hashes in libsodium's self-describing string form.
class PasswordHasher final
{
public:
    /// The work each new hash costs; verification reads the cost from the stored string.
    enum class Cost : quint8
    {
        Interactive,     ///< libsodium's interactive limits: the cost for real use
        TestOnlyMinimum, ///< the lowest limits libsodium accepts: for tests only, never in use
    };

    /// Prepares libsodium; aborts the process when the library cannot start (no safe fallback).
    explicit PasswordHasher(Cost cost = Cost::Interactive);

    /// The cost of the hashes this hasher makes.
    Cost cost() const { return m_cost; }

    /// Returns the Argon2id string ("$argon2id$...") for \p password; empty when out of memory.
    QByteArray hash(const QString &password) const;

    /// Returns true when \p password matches the stored string \p stored; false for any other
    /// string, including one that is not an Argon2id hash.
    bool verify(const QByteArray &stored, const QString &password) const;

    /// Returns true when \p stored was made with other limits than this hasher's cost.
    bool needsRehash(const QByteArray &stored) const;

private:
    Cost m_cost;
};
