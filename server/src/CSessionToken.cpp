/*
 * Makes login tokens from libsodium's random generator, derives the digest that stands for a token
 * in storage, and checks a token's form. Both outputs pass through toHex.
 */
#include "CSessionToken.h"

#include <sodium.h>

namespace {
constexpr int kTokenBytes = 16;

QByteArray toHex(const unsigned char *data, size_t size)
{
    // sodium_bin2hex also writes a closing NUL: 16 bytes need 33 places, and chop leaves 32
    // digits.
    QByteArray hex(static_cast<qsizetype>(size * 2 + 1), '\0');
    sodium_bin2hex(hex.data(), static_cast<size_t>(hex.size()), data, size);
    hex.chop(1);
    return hex;
}
} // namespace

QByteArray CSessionToken::generate()
{
    unsigned char bytes[kTokenBytes];
    randombytes_buf(bytes, sizeof bytes);
    return toHex(bytes, sizeof bytes);
}

QByteArray CSessionToken::digest(const QByteArray &token)
{
    // Unkeyed, so equal tokens always give equal digests.
    unsigned char out[crypto_generichash_BYTES];
    crypto_generichash(out, sizeof out, reinterpret_cast<const unsigned char *>(token.constData()),
                       static_cast<unsigned long long>(token.size()), nullptr, 0);
    return toHex(out, sizeof out);
}

// Checks form only; upper-case digits are refused.
bool CSessionToken::isWellFormed(const QByteArray &token)
{
    if (token.size() != kTokenBytes * 2)
        return false;
    for (const char c : token) {
        if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f')))
            return false;
    }
    return true;
}
