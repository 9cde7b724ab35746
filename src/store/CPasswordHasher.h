#pragma once

#include <QByteArray>
#include <QString>

// Local password protection: Argon2id strings from libsodium
// ("$argon2id$v=19$m=...,t=...,p=...$salt$hash"), random salt per call.
class CPasswordHasher
{
public:
    // Empty when hashing failed (out of memory); the clear password is then never stored.
    static QString hash(const QString &password);
    // True when `stored` is a hash of `password`. Never true for a clear-text value.
    static bool verify(const QString &stored, const QString &password);
    // True when `stored` has the form of a hash (as opposed to a clear-text password of an
    // earlier version).
    static bool isHash(const QString &stored);
    // True when a hash was made with other limits than the current ones.
    static bool needsRehash(const QString &stored);
    // A digest that tells, within this process, whether a password is one checked before:
    // keyed with a random key of the process, so it is worth nothing outside it.
    static QByteArray fingerprint(const QString &password);

    // Tests lower the limits to stay fast; production keeps libsodium's interactive limits.
    static void setLimits(unsigned long long opsLimit, size_t memLimit);
    static void resetLimits();
    static void useFastLimitsForTesting();
};
