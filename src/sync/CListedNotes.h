#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QHash>
#include <QList>

class CNoteItem;

// A pass's view of the notes here that are in step with the server and not in memory: per
// server id, the stored version and the fields the listing compares, packed into bytes. A listed
// note found unchanged here needs no object at all; any other is loaded and goes the usual way
// (CNoteReconciler::listed). Loading every note of a large account cost more than the rest of an
// unchanged pass.
class CListedNotes
{
public:
    // One of the store's synced rows with a server id that are not in its identity map, as
    // CDatabaseManager::loadUnsyncedNotes hands them out.
    void add(const CNoteItem &row);
    void clear() { m_rows = {}; }
    // Room for about as many rows as the server lists, instead of growing along them.
    void reserve(int rows) { m_rows.reserve(rows); }
    bool isEmpty() const { return m_rows.isEmpty(); }
    bool holds(int serverId) const { return m_rows.contains(serverId); }
    // Its rows are in memory now.
    void forget(int serverId) { m_rows.remove(serverId); }
    QList<int> serverIds() const { return m_rows.keys(); }

    // The listed note is its only stored row's fields and version exactly, so the comparison with
    // its object would be "nothing to do". False for a note not held here or held twice.
    bool isUnchanged(const CNoteItem &remote) const;

private:
    // Every field CNoteItem's equality compares besides the server id: the date-times as they
    // are, the rest in bytes (empty for a note compared as an object: attachments, a repetition).
    struct Row
    {
        int version = 0;
        QByteArray key;
        QDateTime setAt;
        QDateTime endAt;
        QDateTime acknowledgedUpTo;
        QDateTime snoozedUntil;
        bool single = true;
    };
    QHash<int, Row> m_rows;
};
