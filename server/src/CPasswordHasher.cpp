/*
 * Hashes and checks passwords through libsodium, with a counter under a mutex that bounds how many
 * run at once. A caller builds a Slot, tests held(), and passes it to hash(), verify() or
 * verifyAgainstDummy(); its destructor gives the place back. The constructor fixes the limits for
 * all later hashes.
 */
#include "CPasswordHasher.h"

#include <sodium.h>

#include <QThread>
#include <QtGlobal>

CPasswordHasher::Slot::Slot(const CPasswordHasher &hasher)
    : m_hasher(hasher)
{
    const std::lock_guard lock(m_hasher.m_slotMutex);
    if (m_hasher.m_freeSlots > 0) {
        --m_hasher.m_freeSlots;
        m_held = true;
    }
}

CPasswordHasher::Slot::~Slot()
{
    // A Slot that found no place must not return one, or m_freeSlots would grow past m_slots.
    if (!m_held)
        return;
    const std::lock_guard lock(m_hasher.m_slotMutex);
    ++m_hasher.m_freeSlots;
}

CPasswordHasher::CPasswordHasher()
    : CPasswordHasher(qEnvironmentVariableIntValue("MIRELO_SERVER_FAST_PWHASH") == 1, kDefaultMemoryBytes)
{
}

CPasswordHasher::CPasswordHasher(bool fast, qint64 memoryBytes)
{
    if (sodium_init() < 0)
        qFatal("libsodium could not be initialised");
    m_opsLimit = fast ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    m_memLimit = fast ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    // More slots than cores would only make each hash slower.
    const qint64 bySize = memoryBytes / qint64(crypto_pwhash_MEMLIMIT_INTERACTIVE);
    // 256 MiB at 64 MiB each gives 4 slots, cut to 2 on two cores; less than 64 MiB still gives 1.
    m_slots = int(qBound<qint64>(1, bySize, qint64(qMax(1, QThread::idealThreadCount()))));
    m_freeSlots = m_slots;
}

QByteArray CPasswordHasher::hash(const Slot &slot, const QByteArray &password) const
{
    Q_ASSERT(slot.held());
    char out[crypto_pwhash_STRBYTES] = {};
    if (crypto_pwhash_str_alg(out, password.constData(), static_cast<unsigned long long>(password.size()), m_opsLimit,
                              m_memLimit, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return {};
    return QByteArray(out);
}

bool CPasswordHasher::verify(const Slot &slot, const QByteArray &storedHash, const QByteArray &password) const
{
    Q_ASSERT(slot.held());
    // A string made by hash() fits crypto_pwhash_STRBYTES with its terminator, so a longer one
    // cannot match.
    if (storedHash.isEmpty() || storedHash.size() >= crypto_pwhash_STRBYTES)
        return false;
    return crypto_pwhash_str_verify(storedHash.constData(), password.constData(),
                                    static_cast<unsigned long long>(password.size()))
           == 0;
}

bool CPasswordHasher::needsRehash(const QByteArray &storedHash) const
{
    return crypto_pwhash_str_needs_rehash(storedHash.constData(), m_opsLimit, m_memLimit) != 0;
}

void CPasswordHasher::verifyAgainstDummy(const Slot &slot, const QByteArray &password) const
{
    // Threads that arrive together wait until the one dummy is made; later calls go straight to
    // verify().
    std::call_once(m_dummyOnce,
                   [this, &slot] { m_dummyHash = hash(slot, QByteArrayLiteral("mirelo-dummy-password")); });
    verify(slot, m_dummyHash, password);
}
