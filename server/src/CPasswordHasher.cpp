/*
 * Makes and checks password hashes with libsodium, holding a Slot for as long as each computation
 * runs. A thread that finds no free slot sleeps until another thread's Slot is destroyed. The
 * limits are set once in the constructor, so what the const methods change is the slot count and
 * the dummy hash, each with its own guard.
 */
#include "CPasswordHasher.h"

#include <sodium.h>

#include <QThread>
#include <QtGlobal>

CPasswordHasher::Slot::Slot(const CPasswordHasher &hasher)
    : m_hasher(hasher)
{
    std::unique_lock lock(m_hasher.m_slotMutex);
    // The lock ends with this constructor, so the mutex guards only the count and is not held
    // while hashing.
    m_hasher.m_slotFree.wait(lock, [this] { return m_hasher.m_freeSlots > 0; });
    --m_hasher.m_freeSlots;
}

CPasswordHasher::Slot::~Slot()
{
    {
        // The inner block releases the mutex before the notify, so the woken thread need not wait
        // for it.
        std::lock_guard lock(m_hasher.m_slotMutex);
        ++m_hasher.m_freeSlots;
    }
    m_hasher.m_slotFree.notify_one();
}

CPasswordHasher::CPasswordHasher()
    : CPasswordHasher(qEnvironmentVariableIntValue("MIRELO_SERVER_FAST_PWHASH") == 1)
{
}

CPasswordHasher::CPasswordHasher(bool fast)
{
    if (sodium_init() < 0)
        qFatal("libsodium could not be initialised");
    m_opsLimit = fast ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE;
    m_memLimit = fast ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE;
    // At least one slot, since with none every hash would wait forever.
    m_freeSlots = qMax(1, QThread::idealThreadCount());
}

QByteArray CPasswordHasher::hash(const QByteArray &password) const
{
    char out[crypto_pwhash_STRBYTES] = {};
    const Slot slot(*this);
    if (crypto_pwhash_str_alg(out, password.constData(), static_cast<unsigned long long>(password.size()), m_opsLimit,
                              m_memLimit, crypto_pwhash_ALG_ARGON2ID13)
        != 0)
        return {};
    return QByteArray(out);
}

bool CPasswordHasher::verify(const QByteArray &storedHash, const QByteArray &password) const
{
    // crypto_pwhash_STRBYTES counts the terminating zero, so a valid hash is shorter.
    if (storedHash.isEmpty() || storedHash.size() >= crypto_pwhash_STRBYTES)
        return false;
    const Slot slot(*this);
    return crypto_pwhash_str_verify(storedHash.constData(), password.constData(),
                                    static_cast<unsigned long long>(password.size()))
           == 0;
}

bool CPasswordHasher::needsRehash(const QByteArray &storedHash) const
{
    return crypto_pwhash_str_needs_rehash(storedHash.constData(), m_opsLimit, m_memLimit) != 0;
}

void CPasswordHasher::verifyAgainstDummy(const QByteArray &password) const
{
    // hash() gives its slot back before verify() takes one, so this cannot block itself even with
    // a single slot.
    std::call_once(m_dummyOnce, [this] { m_dummyHash = hash(QByteArrayLiteral("mirelo-dummy-password")); });
    verify(m_dummyHash, password);
}
