// Synchronisation engine of the main window: the operation queue, full passes over the
// server's note list, the upload queue and the dispatch of every server answer.
//
// Uploads go out from two places, the queue and the passes, and their answers arrive in any
// order. Every answer is matched to its note by the local id it carries and updates that note
// the same way, whoever sent it. A note still has something to send while an entry for it
// waits in the queue; an answer then leaves it changed instead of synchronised.
#include "CMainFrame.h"

#include "CAttachmentItem.h"
#include "CCalendarView.h"
#include "CDlgFind.h"
#include "CNoteItem.h"

#include <QProgressBar>
#include <QSet>
#include <QStatusBar>
#include <QTimer>

#include <utility>

namespace {

int decimal(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

const QLatin1String kInsertAnswer("insert_note_item");
const QLatin1String kUpdateAnswer("update_note_item");
const QLatin1String kDeleteAnswer("delete_note_item");

} // namespace

void CMainFrame::onSync()
{
    // One waiting pass covers every reason to run one.
    if (!operationQueue.contains(OpSync))
        operationQueue.append(OpSync);
    processNextOperation();
}

void CMainFrame::queueUpload(CNoteItem *note)
{
    if (!note)
        return;
    // The queue keeps the store's own note and reads its state when its turn comes. An editor's
    // copy has handed its values to that note already and is not needed any more.
    CNoteItem *listed = dbManager.findNoteByLocalId(note->localId());
    if (!listed)
        return;
    if (listed != note && !note->parent())
        note->deleteLater();
    connect(listed, &CNoteItem::isDeleting, this, &CMainFrame::onQueuedNoteDeleting, Qt::UniqueConnection);
    if (!uploadQueue.contains(listed))
        uploadQueue.append(listed);
    operationQueue.append(OpUpload);
    processNextOperation();
}

void CMainFrame::onQueuedNoteDeleting()
{
    // Sent from the note's destructor: only its address and attachments are still of use.
    if (auto *note = static_cast<CNoteItem *>(sender()))
        forgetNote(note);
}

void CMainFrame::processNextOperation()
{
    while (pendingOperation == OpNone && !operationQueue.isEmpty()) {
        // A pass must not list a note whose insertion is still on its way: it would come
        // back as a second note.
        if (operationQueue.first() == OpSync && !insertsInFlight.isEmpty())
            return;
        pendingOperation = operationQueue.takeFirst();
        if (pendingOperation == OpSync) {
            netManager.clearResults(); // every pass asks for the amount afresh
            refreshUiState();
            startFullPass();
            return;
        }
        if (uploadNext()) {
            refreshUiState();
            return;
        }
    }
}

QNetworkReply *CMainFrame::sent(bool ok) const
{
    return ok ? netManager.currentReply() : nullptr;
}

void CMainFrame::trackOperationReply(QNetworkReply *reply)
{
    operationReply = reply;
    if (!reply)
        return;
    // Runs after the network manager has handled the answer: a reply still awaited then never
    // brought a usable answer (server down, timeout, cut body).
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (operationReply == reply)
            abandonOperation();
    });
}

// Only one reply is inside its finished notification at a time, and handlers let go of the
// operation's reply before they show any box: so the operation's reply, once finished, is the
// one whose answer is being handled.
bool CMainFrame::isOperationAnswer() const
{
    return operationReply && operationReply->isFinished();
}

// The awaited answer never came: end the operation, keep what was queued, and let the user
// synchronise again.
void CMainFrame::abandonOperation()
{
    operationReply = nullptr;
    const int operation = std::exchange(pendingOperation, int(OpNone));
    if (operation == OpUpload) {
        if (uploadAttachment)
            attachmentQueue.prepend(uploadAttachment);
        if (uploadNote && !uploadQueue.contains(uploadNote))
            uploadQueue.prepend(uploadNote);
        uploadAttachment = nullptr;
        uploadNote = nullptr;
        uploadWaitsForInsert = false;
        keepUploadCode();
    }
    if (operation == OpSync) {
        netManager.clearResults();
        setSyncProgressVisible(false);
    }
    statusBar->clearMessage();
    refreshUiState();
}

// Entries left behind by an ended upload operation run with the next queued one.
void CMainFrame::keepUploadCode()
{
    if ((!uploadQueue.isEmpty() || !attachmentQueue.isEmpty()) && !operationQueue.contains(OpUpload))
        operationQueue.prepend(OpUpload);
}

bool CMainFrame::hasQueuedChange(const CNoteItem *note) const
{
    return uploadNote == note || uploadQueue.contains(const_cast<CNoteItem *>(note));
}

// A pass leaves notes with a queue entry to the queue, which runs right after it, and never
// sends a second insert of a note.
bool CMainFrame::passMaySend(const CNoteItem *note) const
{
    return !hasQueuedChange(note) && !insertsInFlight.contains(note->localId());
}

void CMainFrame::trackInsert(int localId, QNetworkReply *reply)
{
    if (!reply)
        return;
    insertsInFlight.insert(localId, reply);
    connect(reply, &QNetworkReply::finished, this, [this, localId, reply] {
        if (insertsInFlight.value(localId) == reply)
            insertsInFlight.remove(localId);
        orphanInserts.remove(localId);
        // A pass may be waiting for the last insert to be answered.
        if (insertsInFlight.isEmpty() && !operationQueue.isEmpty() && operationQueue.first() == OpSync)
            processNextOperation();
    });
}

void CMainFrame::sendNewNotes(bool unseenOnly)
{
    for (CNoteItem *note : dbManager.loadedNotes()) {
        if (note->state() == StateNew && !(unseenOnly && note->seenOnServer()) && passMaySend(note))
            trackInsert(note->localId(), sent(netManager.updateNoteItem(note, false)));
    }
}

void CMainFrame::startFullPass()
{
    if (!netManager.amount(serverAmount)) {
        trackOperationReply(netManager.currentReply());
        return;
    }
    dbManager.loadAllNotes();
    if (!lateInserts.isEmpty()) {
        for (CNoteItem *note : dbManager.loadedNotes())
            adoptLateInsert(note);
    }
    if (serverAmount <= 0) {
        // An empty server account leaves the local notes as they are; new ones still go up.
        sendNewNotes(false);
        pendingOperation = OpNone;
        operationReply = nullptr;
        refreshUiState();
        processNextOperation();
        return;
    }
    progressBar->setRange(0, serverAmount);
    setSyncProgress(0);
    setSyncProgressVisible(true);
    statusBar->showMessage(tr("Synchronizing with server..."));
    for (CNoteItem *note : dbManager.loadedNotes())
        note->setSeenOnServer(false);
    pageOffset = 0;
    syncPage();
}

void CMainFrame::syncPage()
{
    if (!netManager.noteListReceived()) {
        trackOperationReply(sent(netManager.getNoteListByOffset(pageOffset, pageSize)));
        return;
    }
    setSyncProgress(pageOffset);
    QList<CNoteItem *> &page = netManager.noteList();
    QList<CNoteItem *> adopted;
    for (CNoteItem *remote : std::as_const(page)) {
        CNoteItem *local = dbManager.findNoteByServerId(remote->serverId());
        if (!local) {
            remote->setState(StateServerNew);
            remote->setSeenOnServer(true);
            dbManager.insertNote(remote);
            adopted.append(remote);
            netManager.getNoteContent(remote->serverId());
        } else if (*local == *remote) {
            continue;
        } else if (local->state() == StateSynced || local->state() == StateServerNew
                   || local->state() == StateServerModified) {
            // The server wins. A note taken over earlier whose content never arrived (the
            // download failed) still needs it, even when the digest has not changed since.
            const QDate before = local->setAt().date();
            int state = StateSynced;
            if (remote->md5() != local->md5() || local->state() != StateSynced) {
                state = local->state() == StateServerNew ? StateServerNew : StateServerModified;
                netManager.getNoteContent(remote->serverId());
            }
            local->setState(state);
            remote->setState(state);
            remote->setLocalId(local->localId());
            dbManager.updateNote(remote, false, true, true);
            if (before != remote->setAt().date())
                calendarView->refreshDate(before);
            calendarView->refreshDate(remote->setAt().date());
        } else if (local->state() != StateDeleted && passMaySend(local)) {
            // The local change wins. A deletion is sent below only: an update first could
            // bring the note back if the deletion then failed.
            netManager.updateNoteItem(local, true);
        }
    }
    const int count = int(page.size());
    for (CNoteItem *note : std::as_const(adopted))
        page.removeOne(note);

    QSet<int> listed;
    for (const CNoteItem *remote : std::as_const(page))
        listed.insert(remote->serverId());
    for (CNoteItem *local : dbManager.loadedNotes()) {
        if (!listed.contains(local->serverId()))
            continue;
        local->setSeenOnServer(true);
        // Sent with the local note's ids, so that the answer removes it here at once.
        if (local->state() == StateDeleted && passMaySend(local))
            netManager.deleteNoteItem(local);
    }
    setSyncProgress(pageOffset + count);
    netManager.setNoteListReceived(false);

    if (count < pageSize) {
        finishFullPass();
        pendingOperation = OpNone;
        operationReply = nullptr;
        setSyncProgressVisible(false);
        findPane->onFind();
        processNextOperation();
        return;
    }
    pageOffset += pageSize;
    syncPage();
}

void CMainFrame::finishFullPass()
{
    QList<CNoteItem *> purge;
    for (CNoteItem *note : dbManager.loadedNotes()) {
        if (note->seenOnServer())
            continue;
        if (note->state() == StateNew) {
            if (passMaySend(note))
                trackInsert(note->localId(), sent(netManager.updateNoteItem(note, false)));
        } else {
            purge.append(note);
        }
    }
    for (CNoteItem *note : std::as_const(purge)) {
        const QDate date = note->setAt().date();
        dbManager.deleteNote(note);
        findPane->removeNoteRow(note);
        forgetNote(note);
        calendarView->refreshDate(date);
        dbManager.removeNote(note->localId());
    }
    dbManager.setUpdateAt(serverStamp);
}

// A note whose insert was answered while it was out of the store (after a logout) takes its
// server id now; sending it as new again would create it twice.
void CMainFrame::adoptLateInsert(CNoteItem *note)
{
    const auto late = lateInserts.constFind(note->localId());
    if (late == lateInserts.cend() || note->serverId() > 0)
        return;
    note->setServerId(late.value());
    lateInserts.erase(late);
    dbManager.noteIdsChanged(note);
    if (note->state() == StateNew)
        note->setState(hasQueuedChange(note) ? StateModified : StateSynced);
    dbManager.updateNote(note, true, false, true);
}

bool CMainFrame::sendForState(CNoteItem *note)
{
    uploadWaitsForInsert = false;
    adoptLateInsert(note);
    // An insert of this note is on its way (sent by a pass): wait for its answer, which brings
    // the server id, then look at the note again.
    QNetworkReply *inFlight = insertsInFlight.value(note->localId());
    if (inFlight && !inFlight->isFinished()) {
        uploadWaitsForInsert = true;
        trackOperationReply(inFlight);
        return true;
    }
    QNetworkReply *reply = nullptr;
    switch (note->state()) {
    case StateNew:
        reply = sent(netManager.updateNoteItem(note, false));
        trackInsert(note->localId(), reply);
        break;
    case StateModified:
        reply = sent(netManager.updateNoteItem(note, true));
        break;
    case StateDeleted:
        reply = sent(netManager.deleteNoteItem(note));
        break;
    default:
        return false; // nothing to send for this state
    }
    trackOperationReply(reply);
    return reply != nullptr;
}

bool CMainFrame::uploadNext()
{
    if (pendingOperation == OpNone)
        pendingOperation = OpUpload;
    if (pendingOperation != OpUpload)
        return false;
    while (!attachmentQueue.isEmpty()) {
        CAttachmentItem *attachment = attachmentQueue.takeFirst();
        // Attachment files never leave this program; only a deletion has a request.
        if (attachment && attachment->state() == StateDeleted) {
            uploadAttachment = attachment;
            trackOperationReply(sent(netManager.deleteAttachmentItem(attachment)));
            return true;
        }
    }
    while (!uploadQueue.isEmpty()) {
        uploadNote = uploadQueue.takeFirst();
        if (sendForState(uploadNote))
            return true;
        uploadNote = nullptr;
    }
    pendingOperation = OpNone;
    operationReply = nullptr;
    refreshUiState();
    return false;
}

void CMainFrame::forgetNote(CNoteItem *note)
{
    uploadQueue.removeAll(note);
    if (uploadNote == note)
        uploadNote = nullptr;
    for (CAttachmentItem *attachment : note->attachments()) {
        attachmentQueue.removeAll(attachment);
        if (uploadAttachment == attachment)
            uploadAttachment = nullptr;
    }
    // Deleted here before its insert was answered: the server's copy has to go as well.
    if (insertsInFlight.contains(note->localId()))
        orphanInserts.insert(note->localId());
}

void CMainFrame::dropQueuedNotes()
{
    uploadQueue.clear();
    operationQueue.removeAll(OpUpload);
    uploadNote = nullptr;
    uploadWaitsForInsert = false;
    attachmentQueue.clear();
    uploadAttachment = nullptr;
    orphanInserts.clear();
}

void CMainFrame::failOperation(const QString &error)
{
    pendingOperation = OpNone;
    operationReply = nullptr;
    setSyncProgressVisible(false);
    showError(error);
    processNextOperation();
}

void CMainFrame::onServerDbManagerReadyReadyfinished()
{
    const QString action = netManager.action();
    if (action.isEmpty()) {
        // The answer did not parse. Only the running operation waits for it.
        if (isOperationAnswer()) {
            const QString error = netManager.error();
            abandonOperation();
            showError(error);
        }
        return;
    }
    if (action == QLatin1String("register") || action == QLatin1String("login")) {
        handleLoginAnswer();
        return;
    }
    if (action == QLatin1String("user_pulse")) {
        handlePulseAnswer();
        return;
    }
    if (!hasAnyLogin()) {
        // An insert answered after a logout: the server has that note now.
        if (action == kInsertAnswer && netManager.result() == 0)
            applyUploadAnswer(action, decimal(netManager.value(QStringLiteral("note_local_id"))));
        return;
    }
    if (action == QLatin1String("get_note_list_by_offset"))
        handleListAnswer();
    else if (action == QLatin1String("get_amount_of_notes"))
        handleAmountAnswer();
    else if (action == kInsertAnswer || action == kUpdateAnswer || action == kDeleteAnswer)
        handleUploadAnswer();
    else if (action == QLatin1String("get_note_content"))
        handleContentAnswer();
    else if (action == QLatin1String("insert_attachment_item") || action == QLatin1String("update_attachment_item")
             || action == QLatin1String("delete_attachment_item"))
        handleAttachmentAnswer();
}

void CMainFrame::handleListAnswer()
{
    if (pendingOperation != OpSync || !isOperationAnswer())
        return; // a page nobody waits for any more
    operationReply = nullptr;
    if (netManager.result() == 0)
        syncPage();
    else
        failOperation(netManager.error());
}

void CMainFrame::handleAmountAnswer()
{
    if (pendingOperation != OpSync || !isOperationAnswer())
        return;
    operationReply = nullptr;
    if (netManager.result() == 0)
        startFullPass();
    else
        failOperation(netManager.error());
}

void CMainFrame::handleUploadAnswer()
{
    const QString action = netManager.action();
    const bool ok = netManager.result() == 0;
    const QString error = netManager.error();
    const int localId = decimal(netManager.value(QStringLiteral("note_local_id")));
    // The queue's own answer; any other one came from a pass.
    const bool own = pendingOperation == OpUpload && isOperationAnswer();
    if (own) {
        operationReply = nullptr;
        if (uploadWaitsForInsert) {
            // That was the pass's insert: the entry is looked at again now.
            if (uploadNote && !uploadQueue.contains(uploadNote))
                uploadQueue.prepend(uploadNote);
        } else if (uploadNote && ok) {
            // The note's attachments go next, before the following note.
            for (CAttachmentItem *attachment : uploadNote->attachments())
                attachmentQueue.append(attachment);
        }
        uploadNote = nullptr;
        uploadAttachment = nullptr;
        uploadWaitsForInsert = false;
    }
    if (ok) {
        if (action == kInsertAnswer)
            insertsInFlight.remove(localId);
        applyUploadAnswer(action, localId);
    }
    if (own) {
        if (ok) {
            uploadNext();
            processNextOperation();
        } else {
            pendingOperation = OpNone;
            attachmentQueue.clear();
            keepUploadCode();
        }
    }
    refreshUiState();
    if (ok)
        requestFindRefresh();
    else
        showError(error);
}

void CMainFrame::applyUploadAnswer(const QString &action, int localId)
{
    CNoteItem *note = dbManager.findNoteByLocalId(localId);
    const int serverId = decimal(netManager.value(QStringLiteral("note_id")));
    if (!note) {
        if (action != kInsertAnswer || serverId < 1)
            return;
        if (orphanInserts.remove(localId)) {
            CNoteItem gone;
            gone.setServerId(serverId); // local id 0: its answer names no note here
            netManager.deleteNoteItem(&gone);
        } else {
            lateInserts.insert(localId, serverId);
        }
        return;
    }
    const QDate date = note->setAt().date();
    if (action == kDeleteAnswer) {
        findPane->removeNoteRow(note);
        forgetNote(note);
        dbManager.removeNote(localId);
    } else {
        if (action == kInsertAnswer) {
            note->setServerId(serverId);
            dbManager.noteIdsChanged(note);
        }
        // A change made after this request was sent still waits in the queue: the note stays
        // changed (a deletion stays a deletion) until that entry has gone out.
        if (note->state() != StateDeleted)
            note->setState(hasQueuedChange(note) ? StateModified : StateSynced);
        dbManager.updateNote(note, true, false, true);
    }
    calendarView->refreshDate(date);
}

void CMainFrame::handleContentAnswer()
{
    const int serverId = decimal(netManager.value(QStringLiteral("note_id")));
    if (serverId < 1)
        return;
    CNoteItem *note = dbManager.findNoteByServerId(serverId);
    if (!note)
        return;
    // Only a note taken over from the server waits for its content. Any other has been changed
    // here since it was asked for (the local version wins and goes up), or has had its content
    // already: a late or repeated answer must not overwrite it.
    if (note->state() != StateServerNew && note->state() != StateServerModified)
        return;
    note->setState(StateSynced);
    QByteArray content = netManager.remainder();
    const qsizetype nul = content.indexOf('\0');
    if (nul >= 0)
        content.truncate(nul);
    note->setContent(QString::fromUtf8(content).toUtf8());
    dbManager.updateNote(note, false, true, false);
    calendarView->refreshDate(note->setAt().date());
    requestFindRefresh();
}

// Re-listing the month costs as much as the month has notes; a pass brings one answer per note.
void CMainFrame::requestFindRefresh()
{
    if (std::exchange(findRefreshPending, true))
        return;
    QTimer::singleShot(100, this, [this] {
        findRefreshPending = false;
        findPane->refreshIfListingMonth();
    });
}

void CMainFrame::handleAttachmentAnswer()
{
    const QString action = netManager.action();
    if (action != QLatin1String("delete_attachment_item")) {
        if (CAttachmentItem *a = dbManager.findAttachmentByLocalId(decimal(netManager.value(QStringLiteral("local_id")))))
            a->setState(StateSynced);
        return;
    }
    // Our own deletion request: go on with the queue (a failure is shown, the rest waits).
    if (pendingOperation != OpUpload || !isOperationAnswer())
        return;
    operationReply = nullptr;
    uploadAttachment = nullptr;
    if (netManager.result() != 0) {
        const QString error = netManager.error();
        pendingOperation = OpNone;
        keepUploadCode();
        refreshUiState();
        showError(error);
        return;
    }
    uploadNext();
    processNextOperation();
}

void CMainFrame::setSyncProgress(int value)
{
    progressBar->setValue(value);
    setStatusTip(value < 100 ? tr("Synchronizing from server...") : QString());
}

void CMainFrame::setSyncProgressVisible(bool visible)
{
    progressBar->setVisible(visible);
    if (!visible)
        statusBar->clearMessage();
    refreshUiState();
}
