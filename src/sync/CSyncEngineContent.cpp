// Downloaded contents on their way into the store.
#include "CSyncEngine.h"

#include "CAttachmentItem.h"
#include "CDatabaseManager.h"
#include "CNetworkManager.h"
#include "CNoteItem.h"
#include "CNoteReconciler.h"
#include "CStoreTransaction.h"
#include "ItemCodes.h"
#include "RemoteProtocol.h"
#include "SyncAnswerValues.h"
#include "SyncLog.h"

#include <QSet>

#include <algorithm>
#include <optional>
#include <utility>

using namespace SyncAnswerValues;
using Instruction = CNoteReconciler::Instruction;

void CSyncEngine::handleContentAnswer(const CRemoteCall &call)
{
    const int serverId = decimal(call.value(RemoteField::noteId));
    if (serverId < 1)
        return;
    // Contents are written together: a page's worth in one transaction, or whatever arrived
    // when nothing else is on its way or the interval is up. While a pass waits for its next
    // page, a few pages' worth go together (or with that page's transaction, if it has one);
    // much text goes at once.
    const int batch = passAwaitsPage() ? 4 * CPassState::pageSize : CPassState::pageSize;
    if (m_fetcher.arrived(serverId, call.remainder(), decimal(call.value(RemoteField::version)), call.reply(), batch))
        storeArrivedContent();
}

// A get_note_contents answer: each content counts for the request its note was asked with.
void CSyncEngine::handleContentsAnswer(CRemoteCall &call)
{
    if (!call.answerFitsRequest()) {
        // Its awaited notes go when the call ends; the next pass lists them again.
        ++m_counts.ignored;
        qCWarning(lcSync) << "contents answer names notes its request did not ask for; ignored";
        return;
    }
    if (call.result() == ResultUnknownAction) {
        // A server without the call (one instance of several, say): one call per note from now on.
        m_pass.setBatchLimit(0);
        for (const int id : call.askedIds())
            m_fetcher.askAgain(id);
        return;
    }
    if (call.result() != ResultOk)
        return; // as a refused single content: the notes wait for the next pass
    CBatchContents &answer = call.contents();
    const int batch = passAwaitsPage() ? 4 * CPassState::pageSize : CPassState::pageSize;
    bool full = false;
    for (CBatchContents::Content &note : answer.notes) {
        full = m_fetcher.arrivedFor(note.id, std::move(note.html), note.version,
                                    m_fetcher.requestOf(call.reply(), note.id), batch)
               || full;
    }
    answer.notes.clear();
    // Left out for the answer's size: asked for again.
    for (const int id : std::as_const(answer.more))
        m_fetcher.askAgain(id);
    // A whole batch goes in one transaction, unless a page's transaction is about to take it.
    if (full || !passAwaitsPage())
        storeArrivedContent();
}

// A pass's next list page is on its way: its transaction can take the arrived contents along.
bool CSyncEngine::passAwaitsPage() const
{
    return m_operations.isRunning(OpSync) && m_pass.awaitsPages();
}

// A listed note new here waits for its content, which is asked for with the others wanted (see
// sendWantedContents). A note whose request ends without it (refused, or the server went away)
// leaves memory: the next pass lists it again.
void CSyncEngine::awaitContent(CNoteItem *remote)
{
    m_fetcher.awaitQueued(remote);
}

// Sends the wanted contents: in get_note_contents calls of up to the server's limit, a few at
// once (a part-full one waits while list pages still bring ids), or one call per note to a
// server without that call.
void CSyncEngine::sendWantedContents()
{
    const int limit = std::min(m_pass.batchLimit(), int(CPassState::maxBatchNotes));
    while (m_fetcher.hasWanted()) {
        if (limit <= 0) {
            const int serverId = m_fetcher.takeWanted(1).constFirst();
            QNetworkReply *reply = post(m_network.getNoteContent(serverId));
            if (!reply) {
                m_fetcher.forget(serverId);
                continue;
            }
            // The fetcher lets a note go before the count of side replies looks at the rest.
            if (m_fetcher.awaited(serverId))
                m_fetcher.sentSingly(reply, serverId);
            trackSideReply(reply);
            continue;
        }
        if (m_fetcher.batchesInFlight() >= CPassState::batchesInFlight
            || (m_fetcher.wantedCount() < limit && passAwaitsPage()))
            return;
        const QList<int> ids = m_fetcher.takeWanted(limit);
        QNetworkReply *reply = post(m_network.getNoteContents(ids));
        if (!reply) {
            for (const int id : ids)
                m_fetcher.forget(id);
            continue;
        }
        m_fetcher.sentBatch(reply, ids);
        trackSideReply(reply);
        // After the fetcher and the count of side replies have seen it end.
        connect(reply, &QNetworkReply::finished, this, &CSyncEngine::sendWantedContents);
    }
}

void CSyncEngine::storeArrivedContent()
{
    if (!m_fetcher.hasArrived())
        return;
    CStoreTransaction transaction(m_store, CStoreTransaction::Indexing::Batched,
                                  CStoreTransaction::Contents::ServerCopies);
    const QList<CNoteItem *> notes = m_fetcher.write();
    if (notes.isEmpty()) {
        // Nothing was wanted any more; the engine may be settled now.
        emit stateChanged();
        return;
    }
    if (!transaction.commit()) {
        // The rows still wait for their content, and notes new here were not written: the
        // objects leave memory (the next listing reads the stored rows, or the server's again).
        dropUnstored(notes);
        emit failure(tr("The notes could not be saved: %1").arg(m_store.lastError().text()));
        emit stateChanged();
        return;
    }
    QSet<QDate> days;
    contentStored(notes, days);
    for (const QDate &day : std::as_const(days))
        emit noteDateChanged(day);
    emit notesChanged();
    emit stateChanged();
    resumeListing();
}

// The contents' commit went through.
void CSyncEngine::contentStored(const QList<CNoteItem *> &notes, QSet<QDate> &days)
{
    m_counts.received += int(notes.size());
    for (const CNoteItem *note : notes)
        days.insert(note->setAt().date());
    // Notes new here are in their rows now; views read them from there when they show them.
    m_store.unloadServerInserts();
}
