// The full pass: the amount, the pages (one transaction each), then the notes the list left out.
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

#include <algorithm>
#include <optional>
#include <utility>

using namespace SyncAnswerValues;
using Instruction = CNoteReconciler::Instruction;

void CSyncEngine::askForContent(int serverId)
{
    m_fetcher.want(serverId);
}

// Every note made here and not sent yet goes (an empty server account lists nothing to wait for).
void CSyncEngine::sendNewNotes()
{
    for (CNoteItem *note : m_store.loadedNotes()) {
        if (note->state() == StateNew && passMaySend(note))
            sendInsert(note);
    }
}

void CSyncEngine::startFullPass()
{
    if (!m_pass.knowsAmount()) {
        trackOperationReply(post(m_network.getAmountOfNotes()));
        return;
    }
    const int serverAmount = m_pass.amount();
    // Notes in step with the server stay rows (m_listed) unless the list says they changed.
    m_listed.clear();
    m_listed.reserve(std::max(serverAmount, 0));
    m_store.loadUnsyncedNotes([this](const CNoteItem &row) { m_listed.add(row); });
    if (m_ledger.hasLateInserts()) {
        for (CNoteItem *note : m_store.loadedNotes())
            adoptLateInsert(note);
    }
    if (serverAmount <= 0) {
        // An empty server account leaves the local notes as they are; new ones still go up.
        m_listed.clear();
        sendNewNotes();
        m_operations.run(OpNone);
        m_operations.clearReply();
        emit passFinished(true, passSummary());
        emit stateChanged();
        processNextOperation();
        return;
    }
    emit passStarted(serverAmount);
    emit passProgress(0, serverAmount);
    emit statusText(tr("Synchronizing with server..."));
    for (CNoteItem *note : m_store.loadedNotes())
        note->setSeenOnServer(false);
    m_pass.firstPage();
    syncPage();
}

// Asks for the next pages, up to CPassState::pagesInFlight at once: the amount is known, so
// their offsets are too. A page whose call ends without an answer interrupts the pass. While
// many listed notes wait for their contents, no page goes (resumeListing).
void CSyncEngine::syncPage()
{
    while (m_pass.wantsPage() && m_fetcher.awaitedCount() < CPassState::maxAwaitedNotes) {
        QNetworkReply *reply = post(m_network.getNoteListByOffset(m_pass.offset(), CPassState::pageSize));
        if (!reply) {
            abandonOperation();
            return;
        }
        m_pass.pageSent(reply);
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            if (m_pass.pageEnded(reply) && m_operations.isRunning(OpSync))
                abandonOperation();
        });
    }
}

void CSyncEngine::resumeListing()
{
    if (m_operations.isRunning(OpSync) && m_pass.knowsAmount() && !m_pass.listingDone())
        syncPage();
}

void CSyncEngine::endListing()
{
    m_pass.dropPages();
    sendWantedContents();
}

// A server that keeps no alarms lists none: the notes here keep theirs.
void CSyncEngine::keepLocalAlarms(const QList<CNoteItem *> &page) const
{
    if (m_network.noteListHasAlarms())
        return;
    for (CNoteItem *remote : page) {
        if (const CNoteItem *local = m_store.findNoteByServerId(remote->serverId()))
            remote->setAlarms(local->alarms());
    }
}

// The listed notes whose rows are not found unchanged (see CListedNotes) come into memory before
// anything looks at them. A server that leaves out alarms or repetition has the local ones put
// into its notes, from their objects: then every row of the page is loaded.
void CSyncEngine::loadListedNotes(const QList<CNoteItem *> &page, bool carriesRepetition)
{
    if (m_listed.isEmpty())
        return;
    const bool comparable = carriesRepetition && m_network.noteListHasAlarms();
    for (const CNoteItem *remote : page) {
        const int serverId = remote->serverId();
        if (comparable && m_listed.isUnchanged(*remote) && !m_store.loadedNoteByServerId(serverId))
            continue;
        if (!m_listed.holds(serverId))
            continue;
        m_store.loadNotesWithServerId(serverId);
        m_listed.forget(serverId);
    }
}

// A page of the list (the network manager's, see CRemoteCall::notes) arrived.
void CSyncEngine::takePage(QList<CNoteItem *> &page)
{
    // The flag read with this very page: its notes are the manager's list still.
    keepLocalAlarms(page);
    const int serverAmount = m_pass.amount();
    // Ids are listed in order, each once: a page longer than asked for, or naming a note again,
    // comes from a server that cannot be followed (it could list without end).
    if (page.size() > CPassState::pageSize) {
        failOperation(tr("The server sent a list page longer than asked for; the synchronisation was stopped."));
        return;
    }
    for (const CNoteItem *remote : std::as_const(page)) {
        if (!m_pass.markListed(remote->serverId())) {
            failOperation(
                tr("The server listed note %1 twice; the synchronisation was stopped.").arg(remote->serverId()));
            return;
        }
    }
    emit passProgress(m_pass.listedCount(), serverAmount);
    QList<CNoteItem *> adopted;
    // Notes changed by this page, with the days to show again once its writes are on disk.
    QList<CNoteItem *> changed;
    QList<QDate> days;
    QList<int> wanted;
    int received = 0;
    // A page that changes notes here writes them, and the contents that arrived since the last
    // write, in one transaction; one that brings only new notes (they wait for their contents)
    // or nothing new (an unchanged pass) opens none. Everything it writes comes from the server
    // (local changes only go out from here), so its commit need not wait for the disk.
    std::optional<CStoreTransaction> transaction;
    QList<CNoteItem *> contented;
    if (pageWrites(page)) {
        transaction.emplace(m_store, CStoreTransaction::Indexing::Batched, CStoreTransaction::Contents::ServerCopies);
        contented = m_fetcher.write();
    }
    for (CNoteItem *remote : std::as_const(page)) {
        // Still a row: its fields and version are the listed ones (loadListedNotes). A lookup
        // would read an unloaded one again.
        if (m_listed.holds(remote->serverId()))
            continue;
        CNoteItem *local = m_store.findNoteByServerId(remote->serverId());
        const CNoteItem *awaited = local ? nullptr : m_fetcher.awaited(remote->serverId());
        const Instruction step = CNoteReconciler::listed(local, *remote, awaited, localFacts(local));
        switch (step) {
        case Instruction::AwaitContent:
            // New here: written once its content has arrived.
            awaitContent(remote);
            adopted.append(remote);
            break;
        case Instruction::RecordVersion:
            local->setServerVersion(remote->serverVersion());
            m_store.saveServerVersion(local);
            break;
        case Instruction::TakeServerFields:
        case Instruction::TakeServerFieldsAwaitContent: {
            const QDate before = local->setAt().date();
            int state = StateSynced;
            if (step == Instruction::TakeServerFieldsAwaitContent) {
                state = local->state() == StateServerNew ? StateServerNew : StateServerModified;
                wanted.append(remote->serverId());
            } else {
                ++received;
            }
            local->setState(state);
            remote->setState(state);
            remote->setLocalId(local->localId());
            m_store.saveServerCopy(remote);
            // A text still to download brings its own version with it.
            if (state == StateSynced && remote->serverVersion() > 0) {
                local->setServerVersion(remote->serverVersion());
                m_store.saveServerVersion(local);
            }
            changed.append(local);
            if (before != remote->setAt().date())
                days.append(before);
            days.append(remote->setAt().date());
            break;
        }
        case Instruction::SendUpdate:
            trackSideReply(sendUpdate(local));
            break;
        default:
            break;
        }
    }
    if (transaction && !transaction->commit()) {
        // Nothing of the page reached the disk. The objects already hold the server's values:
        // they leave memory, so that the next pass compares against the stored rows again.
        dropUnstored(changed);
        QList<CNoteItem *> unstored;
        for (CNoteItem *note : contented) {
            if (!changed.contains(note))
                unstored.append(note);
        }
        dropUnstored(unstored);
        failOperation(tr("The notes could not be saved: %1").arg(m_store.lastError().text()));
        return;
    }
    m_counts.received += received;
    for (int serverId : std::as_const(wanted))
        askForContent(serverId);
    QSet<QDate> shownDays(days.cbegin(), days.cend());
    contentStored(contented, shownDays);
    for (const QDate &day : std::as_const(shownDays))
        emit noteDateChanged(day);
    if (!contented.isEmpty())
        emit notesChanged();

    const int count = int(page.size());
    for (CNoteItem *note : std::as_const(adopted))
        page.removeOne(note);

    // Only the listed notes are looked at, by server id: walking every loaded note for each
    // page made the pass quadratic.
    for (const CNoteItem *remote : std::as_const(page)) {
        if (m_listed.holds(remote->serverId()))
            continue;
        for (CNoteItem *local : m_store.findNotesByServerId(remote->serverId())) {
            local->setSeenOnServer(true);
            // Sent with the local note's ids, so that the answer removes it here at once.
            if (CNoteReconciler::afterListing(*local, localFacts(local)) == Instruction::SendDeletion)
                trackSideReply(post(m_network.deleteNoteItem(local)));
        }
    }
    m_pass.pageRead(count);
    emit passProgress(std::min(m_pass.listedCount(), serverAmount), serverAmount);
    sendWantedContents();

    // The pass ends at the amount the server gave, or at a short page if that comes first, once
    // every page asked for is read.
    if (m_pass.listingDone()) {
        sendWantedContents();
        if (finishFullPass())
            completePass();
        return;
    }
    syncPage();
}

// Whether syncPage() writes anything for the page: a listed note here differs, or brings a
// version its unchanged note lacks. (New notes wait for their contents, which are written in
// batches of their own, or along with such a page.)
bool CSyncEngine::pageWrites(const QList<CNoteItem *> &page) const
{
    for (const CNoteItem *remote : page) {
        const CNoteItem *local = m_listed.holds(remote->serverId()) ? nullptr
                                                                    : m_store.findNoteByServerId(remote->serverId());
        if (!local)
            continue;
        if (!(*local == *remote) || (remote->serverVersion() > 0 && local->serverVersion() != remote->serverVersion()))
            return true;
    }
    return false;
}

// Notes whose changed values never reached the disk leave memory; the next listing reads their
// stored rows again.
void CSyncEngine::dropUnstored(const QList<CNoteItem *> &notes)
{
    for (CNoteItem *note : notes) {
        const QDate date = note->setAt().date();
        emit noteRemoved(note);
        forgetNote(note);
        m_store.forgetNote(note);
        emit noteDateChanged(date);
        delete note;
    }
}

void CSyncEngine::endPass()
{
    emit statusText(QString());
    emit passFinished(true, passSummary());
    emit stateChanged();
}

QString CSyncEngine::passSummary() const
{
    return tr("%1 received, %2 sent, %3 removed, %4 conflicts")
        .arg(m_counts.received - m_pass.startCounts().received)
        .arg(m_counts.sent - m_pass.startCounts().sent)
        .arg(m_counts.removed - m_pass.startCounts().removed)
        .arg(m_counts.conflicts - m_pass.startCounts().conflicts);
}

bool CSyncEngine::finishFullPass()
{
    // A note missing from the list may still be on the server: offset paging skips one when a
    // note before it is deleted between two pages. Each is asked for before anything goes; one
    // still a row comes into memory for it.
    for (const int serverId : m_listed.serverIds()) {
        if (!m_pass.wasListed(serverId))
            m_store.loadNotesWithServerId(serverId);
    }
    m_listed.clear();
    for (CNoteItem *note : m_store.loadedNotes()) {
        // An object made after its listing (a note this pass wrote, shown again) was listed too.
        if (note->serverId() > 0 && m_pass.wasListed(note->serverId()))
            note->setSeenOnServer(true);
        if (note->seenOnServer())
            continue;
        const Instruction step = CNoteReconciler::unlisted(*note, localFacts(note));
        if (step == Instruction::SendInsert)
            sendInsert(note);
        else if (step == Instruction::ConfirmGone)
            confirmGone(note);
    }
    m_store.setUpdateAt(m_pass.serverStamp());
    return !m_pass.isConfirming();
}

void CSyncEngine::confirmGone(CNoteItem *note)
{
    QNetworkReply *reply = post(m_network.getNoteContent(note->serverId()));
    if (!reply)
        return;
    m_pass.confirm(reply, note->localId());
    trackSideReply(reply);
    // After the answer, or without one (server down): the pass ends once every note is settled;
    // a note without a clear answer stays for the next pass.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (!m_pass.confirmationEnded(reply))
            return;
        if (!m_pass.isConfirming() && m_operations.isRunning(OpSync))
            completePass();
    });
}

void CSyncEngine::completePass()
{
    m_operations.run(OpNone);
    m_operations.clearReply();
    // Contents that came before the last page are written now, not after the batch interval.
    if (!m_operations.hasSideReplies())
        storeArrivedContent();
    endPass();
    processNextOperation();
}

void CSyncEngine::handleConfirmation(int localId, const CRemoteCall &call)
{
    CNoteItem *note = m_store.findNoteByLocalId(localId);
    const Instruction step = CNoteReconciler::existenceAnswer(note, call.result());
    if (step == Instruction::SendAsNew) {
        // Deleted on another device while edited here: the user's text goes up again as a
        // new note instead of going with the server's copy.
        note->setServerId(0);
        note->setState(StateNew);
        m_store.noteIdsChanged(note);
        m_store.saveNoteState(note);
        takeServerVersion(note, 0);
        if (passMaySend(note))
            sendInsert(note);
        return;
    }
    if (step != Instruction::RemoveLocal)
        return;
    const QDate date = note->setAt().date();
    m_store.trashNote(note, CDatabaseManager::TrashOrigin::OtherDevice);
    emit noteRemoved(note);
    forgetNote(note);
    emit noteDateChanged(date);
    m_store.removeNote(note->localId());
    ++m_counts.removed;
    emit notesChanged();
}

void CSyncEngine::handleListAnswer(CRemoteCall &call)
{
    if (!m_operations.isRunning(OpSync) || !m_pass.pageEnded(call.reply()))
        return; // a page nobody waits for any more
    if (call.result() == ResultOk) {
        loadListedNotes(call.notes(), call.carriesRepetition());
        if (!call.carriesRepetition())
            keepLocalRepetition(call.notes());
        takePage(call.notes());
    } else if (!refuseForSession(call.result()))
        failOperation(call.error());
}

void CSyncEngine::handleAmountAnswer(const CRemoteCall &call)
{
    if (!m_operations.isRunning(OpSync) || !isOperationAnswer())
        return;
    m_operations.clearReply();
    if (call.result() == ResultOk) {
        m_sessionRefused = false;
        // No amount in an accepted answer counts as an empty account.
        const QString amount = call.value(RemoteField::amount);
        m_pass.setAmount(amount.isEmpty() ? -1 : amount.toInt());
        // A server without the batch call says nothing of it: contents go one call each.
        m_pass.setBatchLimit(std::clamp(decimal(call.value(RemoteField::contentsBatch)), 0, CPassState::maxBatchNotes));
        startFullPass();
    } else if (!refuseForSession(call.result())) {
        failOperation(call.error());
    }
}
