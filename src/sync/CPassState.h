#pragma once

#include "SyncCounts.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <optional>

class QNetworkReply;

// Where the running full pass stands: the server's note count once asked for, the offset of
// the next page, the notes the list left out whose existence is being asked for, the counts at
// its start (for its summary) and the server's data stamp it records when it ends.
class CPassState
{
public:
    static constexpr int pageSize = 10;

    // A new pass: it asks for the amount afresh.
    void start(const SyncCounts &counts)
    {
        forgetAmount();
        m_startCounts = counts;
    }
    const SyncCounts &startCounts() const { return m_startCounts; }

    // The server's data stamp from the latest pulse; a finished pass records it.
    void setServerStamp(const QString &stamp) { m_serverStamp = stamp; }
    const QString &serverStamp() const { return m_serverStamp; }

    bool knowsAmount() const { return m_amount.has_value(); }
    int amount() const { return m_amount.value_or(0); }
    void setAmount(int amount) { m_amount = amount; }
    void forgetAmount() { m_amount.reset(); }

    int offset() const { return m_offset; }
    void firstPage()
    {
        m_offset = 0;
        m_listed.clear();
    }
    // Notes the pass's pages named; false when the id was listed before in this pass.
    bool markListed(int serverId)
    {
        const auto before = m_listed.size();
        m_listed.insert(serverId);
        return m_listed.size() != before;
    }
    bool wasListed(int serverId) const { return m_listed.contains(serverId); }
    void nextPage() { m_offset += pageSize; }

    // Content requests asking whether a note the list left out still exists, to its local id.
    void confirm(QNetworkReply *reply, int localId) { m_confirmations.insert(reply, localId); }
    bool isConfirmation(QNetworkReply *reply) const { return m_confirmations.contains(reply); }
    int confirmationOf(QNetworkReply *reply) const { return m_confirmations.value(reply); }
    // False when the reply was none (any more).
    bool confirmationEnded(QNetworkReply *reply) { return m_confirmations.remove(reply); }
    bool isConfirming() const { return !m_confirmations.isEmpty(); }
    void dropConfirmations() { m_confirmations.clear(); }

private:
    std::optional<int> m_amount;
    int m_offset = 0;
    QHash<QNetworkReply *, int> m_confirmations;
    QSet<int> m_listed;
    SyncCounts m_startCounts;
    QString m_serverStamp;
};
