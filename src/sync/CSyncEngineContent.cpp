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

#include <QSet>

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

// A pass's next list page is on its way: its transaction can take the arrived contents along.
bool CSyncEngine::passAwaitsPage() const
{
    return m_operations.isRunning(OpSync) && m_operations.reply() && !m_operations.reply()->isFinished();
}

// Asks for a listed note's content and keeps the note until it comes. A note whose request
// ends without it (refused, or the server went away) leaves memory: the next pass lists it again.
void CSyncEngine::awaitContent(CNoteItem *remote)
{
    const int serverId = remote->serverId();
    QNetworkReply *reply = post(m_network.getNoteContent(serverId));
    if (!m_fetcher.await(remote, reply))
        return;
    trackSideReply(reply);
    m_fetcher.watch(reply, serverId);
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
