#pragma once

#include "SyncCounts.h"

#include <QHash>
#include <QSet>
#include <QString>

#include <algorithm>
#include <optional>

class QNetworkReply;

// Where the running full pass stands: the server's note count once asked for, the pages on their
// way and the offset of the next one, the notes the list left out whose existence is being asked for, the counts at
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

    // List pages asked for at once, the amount being known.
    static constexpr int pagesInFlight = 8;
    // The offset of the next page to ask for.
    int offset() const { return m_offset; }
    void firstPage()
    {
        m_offset = 0;
        m_listed.clear();
        m_pages.clear();
        m_listingEnded = false;
        m_listedCount = 0;
    }
    // Another page may go: fewer than pagesInFlight on their way, and the list not known to end
    // before its offset.
    bool wantsPage() const { return !m_listingEnded && m_pages.size() < m_pagesInFlight && m_offset < amount(); }
    void setPagesInFlight(int pages) { m_pagesInFlight = std::max(1, pages); }
    void pageSent(QNetworkReply *reply)
    {
        m_pages.insert(reply);
        m_offset += pageSize;
    }
    bool isPage(QNetworkReply *reply) const { return m_pages.contains(reply); }
    // False when the reply was none of this pass's pages (any more).
    bool pageEnded(QNetworkReply *reply) { return m_pages.remove(reply); }
    bool awaitsPages() const { return !m_pages.isEmpty(); }
    void dropPages() { m_pages.clear(); }
    // A page of count notes was read; a short one ends the list.
    void pageRead(int count)
    {
        m_listedCount += count;
        if (count < pageSize)
            m_listingEnded = true;
    }
    int listedCount() const { return m_listedCount; }
    // Every page was read: the list ended at the amount or at a short page.
    bool listingDone() const { return m_pages.isEmpty() && (m_listingEnded || m_offset >= amount()); }

    // get_note_contents calls: the most ids this client puts in one, and how many go at once
    // (beside the pages: the connections to a server are shared).
    static constexpr int maxBatchNotes = 50;
    static constexpr int batchesInFlight = 4;
    // Listed notes new here held while they wait for their contents: past this many, no further
    // page is asked for until some are written (the list is read far faster than contents are
    // stored, and every waiting note is held in memory).
    static constexpr int maxAwaitedNotes = 8 * maxBatchNotes;
    // The most ids of a get_note_contents call the server takes (its amount answer tells); 0 for a
    // server without that call, whose contents are asked for one by one.
    int batchLimit() const { return m_batchLimit; }
    void setBatchLimit(int limit) { m_batchLimit = limit; }
    // Notes the pass's pages named; false when the id was listed before in this pass.
    bool markListed(int serverId)
    {
        const auto before = m_listed.size();
        m_listed.insert(serverId);
        return m_listed.size() != before;
    }
    bool wasListed(int serverId) const { return m_listed.contains(serverId); }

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
    QSet<QNetworkReply *> m_pages;
    bool m_listingEnded = false;
    int m_listedCount = 0;
    int m_batchLimit = 0;
    int m_pagesInFlight = pagesInFlight;
    QHash<QNetworkReply *, int> m_confirmations;
    QSet<int> m_listed;
    SyncCounts m_startCounts;
    QString m_serverStamp;
};
