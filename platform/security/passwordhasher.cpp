#include "passwordhasher.h"

#include <sodium.h>

#include <cstdlib>

namespace {

constexpr QByteArrayView Argon2idPrefix = "$argon2id$";

unsigned long long opsLimit(PasswordHasher::Cost cost)
{
    return cost == PasswordHasher::Cost::Interactive ? crypto_pwhash_OPSLIMIT_INTERACTIVE
                                                     : crypto_pwhash_OPSLIMIT_MIN;
}

size_t memLimit(PasswordHasher::Cost cost)
{
    return cost == PasswordHasher::Cost::Interactive ? crypto_pwhash_MEMLIMIT_INTERACTIVE
                                                     : crypto_pwhash_MEMLIMIT_MIN;
}

// The password's bytes, wiped when they go out of scope so that they do not linger in freed
// memory. The QString the caller holds is beyond our reach.
class PasswordBytes final
{
public:
    explicit PasswordBytes(const QString &password)
        : m_bytes(password.normalized(QString::NormalizationForm_C).toUtf8())
    {
    }
    ~PasswordBytes() { sodium_memzero(m_bytes.data(), size_t(m_bytes.size())); }
    PasswordBytes(const PasswordBytes &) = delete;
    PasswordBytes &operator=(const PasswordBytes &) = delete;

    const char *data() const { return m_bytes.constData(); }
    unsigned long long size() const { return (unsigned long long)m_bytes.size(); }

private:
    QByteArray m_bytes;
};

} // namespace

PasswordHasher::PasswordHasher(Cost cost)
    : m_cost(cost)
{
    // sodium_init is idempotent and thread-safe; it fails only when the system offers no
    // source of randomness, and hashing without salt would be worse than stopping.
    if (sodium_init() < 0)
        std::abort();
}

QByteArray PasswordHasher::hash(const QString &password) const
{
    const PasswordBytes bytes(password);
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str_alg(out, bytes.data(), bytes.size(), opsLimit(m_cost), memLimit(m_cost),
                              crypto_pwhash_ALG_ARGON2ID13) != 0)
        return {};
    return QByteArray(out);
}

bool PasswordHasher::verify(const QByteArray &stored, const QString &password) const
{
    if (!stored.startsWith(Argon2idPrefix))
        return false;
    const PasswordBytes bytes(password);
    return crypto_pwhash_str_verify(stored.constData(), bytes.data(), bytes.size()) == 0;
}

bool PasswordHasher::needsRehash(const QByteArray &stored) const
{
    if (!stored.startsWith(Argon2idPrefix))
        return true;
    return crypto_pwhash_str_needs_rehash(stored.constData(), opsLimit(m_cost), memLimit(m_cost)) !=
           0;
}
