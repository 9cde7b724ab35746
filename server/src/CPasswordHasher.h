#pragma once

#include <QByteArray>

#include <mutex>

// Argon2id password hashes in libsodium's self-describing string form.
// The cost is INTERACTIVE; setting MIRELO_SERVER_FAST_PWHASH=1 in the
// environment drops it to the minimum so that test runs stay quick.
class CPasswordHasher
{
public:
    // The memory hashes may take at once; each takes the INTERACTIVE amount (64 MiB).
    static constexpr qint64 kDefaultMemoryBytes = qint64(256) * 1024 * 1024;

    CPasswordHasher();
    CPasswordHasher(bool fast, qint64 memoryBytes);

    // Hashing runs only in one of a few slots, as many as the memory allows
    // (counted at the INTERACTIVE size also when testing). A call that finds
    // none free is answered "busy" at once rather than queued: waiting calls
    // would hold workers, and a burst of logins could take every one.
    class Slot
    {
    public:
        explicit Slot(const CPasswordHasher &hasher);
        ~Slot();
        Q_DISABLE_COPY_MOVE(Slot)
        bool held() const { return m_held; }

    private:
        const CPasswordHasher &m_hasher;
        bool m_held = false;
    };

    // Empty when hashing failed (out of memory).
    QByteArray hash(const Slot &slot, const QByteArray &password) const;
    bool verify(const Slot &slot, const QByteArray &storedHash, const QByteArray &password) const;
    // True when the stored hash was made with other limits than the current ones.
    bool needsRehash(const QByteArray &storedHash) const;
    // Costs about as much as verify(); used for unknown account names so that
    // the answer time does not tell which names exist.
    void verifyAgainstDummy(const Slot &slot, const QByteArray &password) const;

    int slotCount() const { return m_slots; }

private:
    unsigned long long m_opsLimit = 0;
    size_t m_memLimit = 0;
    mutable std::once_flag m_dummyOnce;
    mutable QByteArray m_dummyHash;
    mutable std::mutex m_slotMutex;
    mutable int m_freeSlots = 1;
    int m_slots = 1;
};
