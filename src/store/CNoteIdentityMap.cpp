/*
 * Keeps the note list, the recorded entries and the two id hashes in step. An entry holds the ids
 * a note is filed under, and removal goes by these, since the note's own ids may have changed
 * meanwhile. Its order number, given once by append(), puts a refiled note back in its place among
 * notes sharing an id. The note objects are not owned: removing or clearing deletes none.
 */
#include "CNoteIdentityMap.h"

#include "CNoteItem.h"

#include <algorithm>

void CNoteIdentityMap::append(CNoteItem *note)
{
    if (contains(note)) {
        reindex(note);
        return;
    }
    // The counter only grows, through clear() as well, so a later note has the higher order.
    const Entry entry{m_nextOrder++, note->localId(), note->serverId()};
    m_notes.append(note);
    m_entries.insert(note, entry);
    // Appended last, so it goes to the end of its buckets.
    m_byLocalId[entry.localId].append(note);
    m_byServerId[entry.serverId].append(note);
}

bool CNoteIdentityMap::remove(const CNoteItem *note)
{
    const auto it = m_entries.constFind(note);
    if (it == m_entries.cend())
        return false;
    removeFromBucket(m_byLocalId, it->localId, note);
    removeFromBucket(m_byServerId, it->serverId, note);
    // Erased last: both removals above read the recorded ids through this iterator.
    m_entries.erase(it);
    // From the end: the notes that leave soonest are the ones a pass has just written.
    const qsizetype at = m_notes.lastIndexOf(note);
    if (at >= 0)
        m_notes.removeAt(at);
    return true;
}

void CNoteIdentityMap::clear()
{
    m_notes.clear();
    m_entries.clear();
    m_byLocalId.clear();
    m_byServerId.clear();
}

void CNoteIdentityMap::reserve(int size)
{
    m_notes.reserve(size);
    m_entries.reserve(size);
    m_byLocalId.reserve(size);
    m_byServerId.reserve(size);
}

void CNoteIdentityMap::reindex(CNoteItem *note)
{
    const auto it = m_entries.find(note);
    if (it == m_entries.end())
        return;
    // A note filed under local id 0 that now has 7 leaves bucket 0 for bucket 7; its place in the
    // list stays.
    if (it->localId != note->localId()) {
        removeFromBucket(m_byLocalId, it->localId, note);
        it->localId = note->localId();
        insertInBucket(m_byLocalId, it->localId, note, it->order);
    }
    if (it->serverId != note->serverId()) {
        removeFromBucket(m_byServerId, it->serverId, note);
        it->serverId = note->serverId();
        insertInBucket(m_byServerId, it->serverId, note, it->order);
    }
}

CNoteItem *CNoteIdentityMap::findByLocalId(int id) const
{
    const auto it = m_byLocalId.constFind(id);
    if (it == m_byLocalId.cend())
        return nullptr;
    for (CNoteItem *note : *it) {
        // The bucket may be out of date until reindex(), so the note's present id decides.
        if (note->localId() == id)
            return note;
    }
    return nullptr;
}

CNoteItem *CNoteIdentityMap::findByServerId(int id) const
{
    const auto it = m_byServerId.constFind(id);
    if (it == m_byServerId.cend())
        return nullptr;
    for (CNoteItem *note : *it) {
        if (note->serverId() == id)
            return note;
    }
    return nullptr;
}

QList<CNoteItem *> CNoteIdentityMap::findAllByServerId(int id) const
{
    QList<CNoteItem *> found;
    const auto it = m_byServerId.constFind(id);
    if (it == m_byServerId.cend())
        return found;
    for (CNoteItem *note : *it) {
        if (note->serverId() == id)
            found.append(note);
    }
    return found;
}

void CNoteIdentityMap::insertInBucket(Index &index, int id, CNoteItem *note, quint64 order)
{
    Bucket &bucket = index[id];
    // Keep list order inside the bucket so that the first match stays the first in the list.
    const auto pos = std::lower_bound(bucket.begin(), bucket.end(), order,
                                      [this](const CNoteItem *n, quint64 o) { return m_entries.value(n).order < o; });
    // With orders 2 and 9 in the bucket, a note of order 5 goes between them.
    bucket.insert(pos, note);
}

void CNoteIdentityMap::removeFromBucket(Index &index, int id, const CNoteItem *note)
{
    const auto it = index.find(id);
    if (it == index.end())
        return;
    Bucket &bucket = *it;
    const auto pos = std::find(bucket.begin(), bucket.end(), note);
    if (pos != bucket.end())
        bucket.erase(pos);
    // Empty buckets go, so that ids no longer in use do not pile up in the hash.
    if (bucket.isEmpty())
        index.erase(it);
}
