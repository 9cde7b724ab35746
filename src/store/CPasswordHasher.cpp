/*
 * Turns a password into an Argon2id string with hash() and checks a password against such a string
 * with verify(). The work limits are one value shared by the whole process: hash() spends them and
 * needsRehash() compares a stored string with them. Whatever calls into libsodium passes
 * sodiumReady() first, and without it returns an empty or false result.
 */
#include "CPasswordHasher.h"

#include <sodium.h>

#include <QByteArray>

namespace {

struct Limits
{
    unsigned long long ops = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    size_t mem = crypto_pwhash_MEMLIMIT_INTERACTIVE;
};

Limits &limits()
{
    static Limits current;
    return current;
}

// sodium_init() returns 0 the first time, 1 when it was already done and -1 on failure, so both 0
// and 1 count as ready. The answer is kept for the life of the process.
bool sodiumReady()
{
    static const bool ready = sodium_init() >= 0;
    return ready;
}

} // namespace

QString CPasswordHasher::hash(const QString &password)
{
    if (!sodiumReady())
        return QString();
    const QByteArray clear = password.toUtf8();
    char out[crypto_pwhash_STRBYTES];
    if (crypto_pwhash_str(out, clear.constData(), size_t(clear.size()), limits().ops, limits().mem) != 0)
        return QString();
    return QString::fromLatin1(out);
}

bool CPasswordHasher::isHash(const QString &stored)
{
    return stored.startsWith(QLatin1String("$argon2id$")) || stored.startsWith(QLatin1String("$argon2i$"));
}

// The salt and limits are read out of the stored string, so hashes made under earlier limits still
// verify after setLimits().
bool CPasswordHasher::verify(const QString &stored, const QString &password)
{
    if (!isHash(stored) || !sodiumReady())
        return false;
    const QByteArray hashed = stored.toLatin1();
    const QByteArray clear = password.toUtf8();
    return crypto_pwhash_str_verify(hashed.constData(), clear.constData(), size_t(clear.size())) == 0;
}

QByteArray CPasswordHasher::fingerprint(const QString &password)
{
    if (!sodiumReady())
        return QByteArray();
    static const QByteArray key = [] {
        QByteArray bytes(crypto_generichash_KEYBYTES, Qt::Uninitialized);
        randombytes_buf(bytes.data(), size_t(bytes.size()));
        return bytes;
    }();
    const QByteArray clear = password.toUtf8();
    QByteArray out(crypto_generichash_BYTES, Qt::Uninitialized);
    crypto_generichash(reinterpret_cast<unsigned char *>(out.data()), size_t(out.size()),
                       reinterpret_cast<const unsigned char *>(clear.constData()), size_t(clear.size()),
                       reinterpret_cast<const unsigned char *>(key.constData()), size_t(key.size()));
    return out;
}

bool CPasswordHasher::needsRehash(const QString &stored)
{
    if (!sodiumReady())
        return false;
    const QByteArray hashed = stored.toLatin1();
    // Nonzero covers 1 for other limits and -1 for a string libsodium cannot parse, so clear text
    // gives true as well.
    return crypto_pwhash_str_needs_rehash(hashed.constData(), limits().ops, limits().mem) != 0;
}

void CPasswordHasher::setLimits(unsigned long long opsLimit, size_t memLimit)
{
    limits() = Limits{opsLimit, memLimit};
}

void CPasswordHasher::resetLimits()
{
    limits() = Limits{};
}

void CPasswordHasher::useFastLimitsForTesting()
{
    setLimits(crypto_pwhash_OPSLIMIT_MIN, crypto_pwhash_MEMLIMIT_MIN);
}
