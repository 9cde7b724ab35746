/*
 * Enters each tracked reply under its note's local id and lets the reply's finished() signal take
 * the entry out again; an insert that ended in an error also leaves its id in m_unanswered.
 */
#include "CInFlightLedger.h"

CInFlightLedger::CInFlightLedger(QObject *parent)
    : QObject(parent)
{
}

void CInFlightLedger::trackInsert(int localId, QNetworkReply *reply)
{
    if (!reply)
        return;
    m_inserts.insert(localId, reply);
    // A later insert of the same note replaces the entry, so the older reply's end must leave it
    // alone: hence the comparison before the removal.
    connect(reply, &QNetworkReply::finished, this, [this, localId, reply] {
        if (m_inserts.value(localId) == reply)
            m_inserts.remove(localId);
        // The server may have made the note all the same, with this attempt's text.
        if (reply->error() != QNetworkReply::NoError)
            m_unanswered.insert(localId);
        m_orphans.remove(localId);
        emit insertFinished();
    });
}

int CInFlightLedger::insertedBy(const QNetworkReply *reply) const
{
    int localId = 0;
    // Without the null check, a null reply would match an entry whose reply has been deleted.
    for (auto it = m_inserts.cbegin(); it != m_inserts.cend(); ++it) {
        if (reply && it.value() == reply)
            localId = it.key();
    }
    return localId;
}

void CInFlightLedger::trackUpdate(int localId, QNetworkReply *reply)
{
    if (!reply)
        return;
    m_updates.insert(localId, reply);
    connect(reply, &QNetworkReply::finished, this, [this, localId, reply] {
        if (m_updates.value(localId) == reply)
            m_updates.remove(localId);
    });
}

void CInFlightLedger::noteGone(int localId)
{
    if (m_inserts.contains(localId))
        m_orphans.insert(localId);
}

void CInFlightLedger::clear()
{
    m_inserts.clear();
    m_late.clear();
    m_keyless.clear();
    m_unanswered.clear();
    m_updates.clear();
}
