// Synchronisation engine of the main window: the operation queue, full passes over the
// server's note list, the upload queue and the dispatch of every server answer.
#include "CMainFrame.h"

#include "CAttachmentItem.h"
#include "CCalendarView.h"
#include "CDlgFind.h"
#include "CNoteItem.h"

#include <QMessageBox>
#include <QProgressBar>
#include <QStatusBar>

#include <utility>

namespace {

int decimal(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

} // namespace

void CMainFrame::onSync()
{
    operationQueue.append(OpSync);
    processNextOperation();
}

void CMainFrame::queueUpload(CNoteItem *note)
{
    uploadQueue.append(note);
    operationQueue.append(OpUpload);
    processNextOperation();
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
            startFullPass();
            return;
        }
        if (uploadNext())
            return;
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
    // Connected after the network manager, so a delivered answer has been handled first.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (operationReply == reply && reply->error() != QNetworkReply::NoError)
            abandonOperation();
    });
}

// The awaited answer never came (server down, timeout): end the operation, keep what
// was queued, and let the user synchronise again.
void CMainFrame::abandonOperation()
{
    operationReply = nullptr;
    if (pendingOperation == OpUpload) {
        if (uploadNote) {
            uploadQueue.prepend(uploadNote);
            uploadNote = nullptr;
        }
        uploadAttachment = nullptr;
        operationQueue.prepend(OpUpload);
    }
    const bool wasPass = pendingOperation == OpSync;
    pendingOperation = OpNone;
    if (wasPass) {
        netManager.clearResults();
        setSyncProgressVisible(false);
    }
    statusBar->clearMessage();
    refreshUiState();
}

void CMainFrame::startFullPass()
{
    if (!netManager.amount(serverAmount)) {
        trackOperationReply(sent(netManager.currentReply()));
        return;
    }
    if (serverAmount == 0) {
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
    dbManager.loadAllNotes();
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
            const QDate before = local->setAt().date();
            const int state = remote->md5() != local->md5() ? StateServerModified : StateSynced;
            if (state == StateServerModified)
                netManager.getNoteContent(remote->serverId());
            local->setState(state);
            remote->setState(state);
            remote->setLocalId(local->localId());
            dbManager.updateNote(remote, false, true, true);
            if (before != remote->setAt().date())
                calendarView->refreshDate(before);
            calendarView->refreshDate(remote->setAt().date());
        } else {
            sendFromPass(local, sent(netManager.updateNoteItem(local, true)));
        }
    }
    const int count = int(page.size());
    for (CNoteItem *note : std::as_const(adopted))
        page.removeOne(note);

    for (CNoteItem *local : dbManager.loadedNotes()) {
        for (CNoteItem *remote : std::as_const(page)) {
            if (remote->serverId() != local->serverId())
                continue;
            local->setSeenOnServer(true);
            if (local->state() == StateDeleted)
                netManager.deleteNoteItem(remote);
            break;
        }
    }
    setSyncProgress(pageOffset + count);
    netManager.setNoteListReceived(false);

    if (count < pageSize) {
        finishFullPass();
        statusBar->clearMessage();
        pendingOperation = OpNone;
        operationReply = nullptr;
        processNextOperation();
        setSyncProgressVisible(false);
        findPane->onFind();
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
            if (!insertsInFlight.contains(note->localId()))
                sendFromPass(note, sent(netManager.updateNoteItem(note, false)));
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

// Uploads sent by a pass are answered like the upload queue's own; remember inserts so
// no second insert of the same note goes out before the first is answered.
void CMainFrame::sendFromPass(CNoteItem *note, QNetworkReply *reply)
{
    if (note->state() != StateNew || !reply)
        return;
    const int localId = note->localId();
    insertsInFlight.insert(localId, reply);
    connect(reply, &QNetworkReply::finished, this, [this, localId, reply] {
        if (insertsInFlight.value(localId) != reply)
            return;
        insertsInFlight.remove(localId);
        processNextOperation();
    });
}

bool CMainFrame::sendForState(CNoteItem *note)
{
    QNetworkReply *reply = nullptr;
    switch (note->state()) {
    case StateNew:
        if (QNetworkReply *inFlight = insertsInFlight.value(note->localId())) {
            // Its insertion is already on its way: that answer is this entry's answer.
            trackOperationReply(inFlight);
            return true;
        }
        reply = sent(netManager.updateNoteItem(note, false));
        sendFromPass(note, reply);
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
    return true;
}

bool CMainFrame::uploadNext()
{
    if (pendingOperation == OpNone)
        pendingOperation = OpUpload;
    if (pendingOperation != OpUpload)
        return false;
    while (!attachmentQueue.isEmpty()) {
        uploadAttachment = attachmentQueue.takeFirst();
        // Attachment files never leave this program; only a deletion has a request.
        if (uploadAttachment->state() == StateDeleted) {
            trackOperationReply(sent(netManager.deleteAttachmentItem(uploadAttachment)));
            return true;
        }
        uploadAttachment = nullptr;
    }
    while (!uploadQueue.isEmpty()) {
        uploadNote = uploadQueue.takeFirst();
        if (sendForState(uploadNote))
            return true;
        releaseUploadRecord(uploadNote);
        uploadNote = nullptr;
    }
    pendingOperation = OpNone;
    operationReply = nullptr;
    refreshUiState();
    return false;
}

// Edited copies belong to the queue; the store's own notes stay with the store.
void CMainFrame::releaseUploadRecord(CNoteItem *note)
{
    if (note && note->parent() != &dbManager && !uploadQueue.contains(note))
        note->deleteLater();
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
}

void CMainFrame::dropQueuedNotes()
{
    for (CNoteItem *note : std::as_const(uploadQueue))
        releaseUploadRecord(note);
    uploadQueue.clear();
    operationQueue.removeAll(OpUpload);
    releaseUploadRecord(uploadNote);
    uploadNote = nullptr;
    attachmentQueue.clear();
    uploadAttachment = nullptr;
    insertsInFlight.clear();
}

void CMainFrame::failOperation(const QString &error)
{
    showError(error);
    pendingOperation = OpNone;
    operationReply = nullptr;
    setSyncProgressVisible(false);
    processNextOperation();
}

void CMainFrame::onServerDbManagerReadyReadyfinished()
{
    const QString action = netManager.action();
    if (action == QLatin1String("register") || action == QLatin1String("login")) {
        handleLoginAnswer();
        return;
    }
    if (action == QLatin1String("user_pulse")) {
        handlePulseAnswer();
        return;
    }
    if (!hasAnyLogin())
        return;
    if (action == QLatin1String("get_note_list_by_offset"))
        handleListAnswer();
    else if (action == QLatin1String("get_amount_of_notes"))
        handleAmountAnswer();
    else if (action == QLatin1String("insert_note_item") || action == QLatin1String("update_note_item")
             || action == QLatin1String("delete_note_item"))
        handleUploadAnswer();
    else if (action == QLatin1String("get_note_content"))
        handleContentAnswer();
    else if (action == QLatin1String("insert_attachment_item") || action == QLatin1String("update_attachment_item")
             || action == QLatin1String("delete_attachment_item"))
        handleAttachmentAnswer();
}

void CMainFrame::handleListAnswer()
{
    if (pendingOperation != OpSync)
        return; // a page nobody waits for any more
    if (netManager.result() == 0)
        syncPage();
    else
        failOperation(netManager.error());
}

void CMainFrame::handleAmountAnswer()
{
    if (pendingOperation != OpSync)
        return;
    if (netManager.result() == 0)
        startFullPass();
    else
        failOperation(netManager.error());
}

void CMainFrame::handleUploadAnswer()
{
    const QString action = netManager.action();
    const bool ok = netManager.result() == 0;
    const int localId = decimal(netManager.value(QStringLiteral("note_local_id")));
    // The queue's own answer names the note it sent; anything else came from a pass.
    const bool queueAnswer = pendingOperation == OpUpload
        && (uploadAttachment || (uploadNote && uploadNote->localId() == localId));

    if (queueAnswer) {
        if (uploadAttachment) {
            uploadAttachment = nullptr;
        } else {
            // The note's attachments go next, before the following note.
            attachmentQueue = uploadNote->attachments();
            releaseUploadRecord(std::exchange(uploadNote, nullptr));
        }
    }
    if (ok) {
        if (CNoteItem *note = dbManager.findNoteByLocalId(localId)) {
            const QDate date = note->setAt().date();
            if (action == QLatin1String("delete_note_item")) {
                findPane->removeNoteRow(note);
                forgetNote(note);
                dbManager.removeNote(localId);
            } else {
                note->setState(StateSynced);
                if (action == QLatin1String("insert_note_item")) {
                    note->setServerId(decimal(netManager.value(QStringLiteral("note_id"))));
                    dbManager.noteIdsChanged(note);
                }
                dbManager.updateNote(note, true, false, true);
            }
            calendarView->refreshDate(date);
        }
        insertsInFlight.remove(localId);
        if (queueAnswer) {
            operationReply = nullptr;
            uploadNext();
            processNextOperation();
        }
        findPane->refreshIfListingMonth();
    } else {
        if (queueAnswer) {
            pendingOperation = OpNone;
            operationReply = nullptr;
            attachmentQueue.clear();
        }
        showError(netManager.error());
    }
    refreshUiState();
}

void CMainFrame::handleContentAnswer()
{
    const int serverId = decimal(netManager.value(QStringLiteral("note_id")));
    if (serverId < 1)
        return;
    CNoteItem *note = dbManager.findNoteByServerId(serverId);
    if (!note)
        return;
    const int previous = note->state();
    note->setState(StateSynced);
    QByteArray content = netManager.remainder();
    const qsizetype nul = content.indexOf('\0');
    if (nul >= 0)
        content.truncate(nul);
    note->setContent(QString::fromUtf8(content).toUtf8());
    dbManager.updateNote(note, false, true, false);
    calendarView->refreshDate(note->setAt().date());
    if (previous != StateSynced)
        findPane->refreshIfListingMonth();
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
    if (pendingOperation != OpUpload || !uploadAttachment)
        return;
    uploadAttachment = nullptr;
    operationReply = nullptr;
    if (netManager.result() != 0) {
        pendingOperation = OpNone;
        showError(netManager.error());
        refreshUiState();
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
