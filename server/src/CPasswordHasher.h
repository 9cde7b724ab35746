#pragma once

#include <QByteArray>

#include <condition_variable>
#include <mutex>

// Argon2id password hashes in libsodium's self-describing string form.
// The cost is INTERACTIVE; setting MIRELO_SERVER_FAST_PWHASH=1 in the
// environment drops it to the minimum so that test runs stay quick.
class CPasswordHasher
{
public:
    CPasswordHasher();
    explicit CPasswordHasher(bool fast);

    // Empty when hashing failed (out of memory).
    QByteArray hash(const QByteArray &password) const;
    bool verify(const QByteArray &storedHash, const QByteArray &password) const;
    // True when the stored hash was made with other limits than the current ones.
    bool needsRehash(const QByteArray &storedHash) const;
    // Costs about as much as verify(); used for unknown account names so that
    // the answer time does not tell which names exist.
    void verifyAgainstDummy(const QByteArray &password) const;

private:
    // At most a few hashes run at once (64 MiB each): a burst of logins then
    // waits its turn instead of taking every core and the memory from other calls.
    class Slot
    {
    public:
        explicit Slot(const CPasswordHasher &hasher);
        ~Slot();
        Q_DISABLE_COPY_MOVE(Slot)

    private:
        const CPasswordHasher &m_hasher;
    };

    unsigned long long m_opsLimit = 0;
    size_t m_memLimit = 0;
    mutable std::once_flag m_dummyOnce;
    mutable QByteArray m_dummyHash;
    mutable std::mutex m_slotMutex;
    mutable std::condition_variable m_slotFree;
    mutable int m_freeSlots = 2;
};
