#pragma once

#include <QHash>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QSet>

// The inserts and updates on their way to the server, by local id, and what is known of inserts
// whose answers came late, never, or for a note that went meanwhile: so that a note is never
// created twice on the server, and an older edit never lands after a newer one.
class CInFlightLedger : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CInFlightLedger)
public:
    explicit CInFlightLedger(QObject *parent = nullptr);

    // --- Inserts
    void trackInsert(int localId, QNetworkReply *reply);
    bool hasInsertsInFlight() const { return !m_inserts.isEmpty(); }
    // The insert of the note still on its way, or null.
    QNetworkReply *insertOf(int localId) const { return m_inserts.value(localId); }
    // The note whose insert this reply is; 0 for none.
    int insertedBy(const QNetworkReply *reply) const;
    // The insert was answered (or is sent again): it is no longer on its way.
    void insertAnswered(int localId) { m_inserts.remove(localId); }

    // --- Updates; at most one of a note is on its way.
    void trackUpdate(int localId, QNetworkReply *reply);
    QNetworkReply *updateOf(int localId) const { return m_updates.value(localId); }

    // An insert or an update of the note is on its way.
    bool isSending(int localId) const { return m_inserts.contains(localId) || m_updates.contains(localId); }

    // --- The note left the store while its insert was on its way: the server's copy goes too.
    void noteGone(int localId);
    bool takeOrphan(int localId) { return m_orphans.remove(localId); }
    void clearOrphans() { m_orphans.clear(); }

    // --- Inserts answered while their note was out of the store (after a logout): the server id
    // is taken over when the note is next looked at, so it is not sent twice.
    void keepLateInsert(int localId, int serverId) { m_late.insert(localId, serverId); }
    bool hasLateInserts() const { return !m_late.isEmpty(); }
    int lateInsertOf(int localId) const { return m_late.value(localId); }
    void lateInsertTaken(int localId) { m_late.remove(localId); }

    // --- An insert without an answer: the server may have made the note anyway.
    bool takeUnanswered(int localId) { return m_unanswered.remove(localId); }

    // --- The server refused the insert's key as that of a deleted note: it goes without one.
    bool isKeyless(int localId) const { return m_keyless.contains(localId); }
    void markKeyless(int localId) { m_keyless.insert(localId); }

    // The store file was replaced: local ids start again.
    void clear();

signals:
    // An insert's reply finished, answered or not.
    void insertFinished();

private:
    QHash<int, QPointer<QNetworkReply>> m_inserts;
    QHash<int, QPointer<QNetworkReply>> m_updates;
    QSet<int> m_orphans;
    QHash<int, int> m_late;
    QSet<int> m_unanswered;
    QSet<int> m_keyless;
};
