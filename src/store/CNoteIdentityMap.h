#pragma once

#include <QHash>
#include <QList>
#include <QVarLengthArray>

class CNoteItem;

// The ordered list of the note objects the store has handed out, with hashes by local id and by
// server id so that lookups do not walk the list. A lookup answers exactly what a walk of the list
// in order would: the first note whose id equals the argument.
//
// The hashes record the ids a note had when it was added or last reindexed. Ids change only
// through the store (insert, update) or right before an update by the synchronisation; whoever
// changes an id of a listed note must call reindex() before the next lookup by the new id.
// A note whose id changed away from a key is never returned for that key.
class CNoteIdentityMap
{
public:
    const QList<CNoteItem *> &notes() const { return m_notes; }
    int size() const { return int(m_notes.size()); }
    bool contains(const CNoteItem *note) const { return m_entries.contains(note); }

    // Appends the note, or only reindexes it when it is listed already.
    void append(CNoteItem *note);
    bool remove(const CNoteItem *note);
    void clear();
    // Room for this many notes in all, before a large batch is appended.
    void reserve(int size);
    void reindex(CNoteItem *note);

    CNoteItem *findByLocalId(int id) const;
    CNoteItem *findByServerId(int id) const;
    // Every note with this server id, in list order.
    QList<CNoteItem *> findAllByServerId(int id) const;

private:
    // Notes under one id, in list order; almost always exactly one.
    using Bucket = QVarLengthArray<CNoteItem *, 1>;
    using Index = QHash<int, Bucket>;
    struct Entry
    {
        quint64 order = 0;
        int localId = 0;
        int serverId = 0;
    };

    void insertInBucket(Index &index, int id, CNoteItem *note, quint64 order);
    static void removeFromBucket(Index &index, int id, const CNoteItem *note);

    QList<CNoteItem *> m_notes;
    QHash<const CNoteItem *, Entry> m_entries;
    Index m_byLocalId;
    Index m_byServerId;
    quint64 m_nextOrder = 0;
};
