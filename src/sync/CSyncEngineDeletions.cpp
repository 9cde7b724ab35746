// Deletions made here of notes that may have been changed on another device meanwhile.
#include "CSyncEngine.h"

#include "CDatabaseManager.h"
#include "CNetworkManager.h"
#include "CNoteItem.h"
#include "CNoteReconciler.h"
#include "RemoteProtocol.h"

// A deletion goes only while the server's note is still the version this device last received:
// an edit made on another device meanwhile, never seen here, must not go with it. The version is
// asked for first (older servers delete whatever the version), and the deletion itself carries
// it, so an edit landing in between is kept too. A note whose version is unknown (kept by an
// older version of this program) is deleted as before.
bool CSyncEngine::sendDeletion(CNoteItem *note)
{
    const bool check = note->serverVersion() > 0;
    if (check)
        m_uploads.setStep(CUploadQueue::Step::CheckingVersion);
    QNetworkReply *reply = post(check ? m_network.getNoteContent(note->serverId()) : m_network.deleteNoteItem(note));
    trackOperationReply(reply);
    if (!reply)
        m_uploads.leaveStep(CUploadQueue::Step::CheckingVersion);
    return reply != nullptr;
}

void CSyncEngine::handleDeletionCheck(const CRemoteCall &call)
{
    m_operations.clearReply();
    m_uploads.leaveStep(CUploadQueue::Step::CheckingVersion);
    CNoteItem *note = m_uploads.takeCurrent();
    const int result = call.result();
    const auto goOn = [this] {
        uploadNext();
        processNextOperation();
        emit stateChanged();
    };
    const int version = call.value(RemoteField::version).trimmed().toInt();
    switch (CNoteReconciler::deletionCheck(note, result, version)) {
    case CNoteReconciler::Instruction::RetryAfterLogin:
        m_uploads.prepend(note);
        m_operations.run(OpNone);
        keepUploadCode();
        refuseForSession(result);
        return;
    case CNoteReconciler::Instruction::RemoveLocal: {
        // Gone from the server already: nothing left to send.
        const QDate date = note->setAt().date();
        emit noteRemoved(note);
        forgetNote(note);
        m_store.removeNote(note->localId());
        emit noteDateChanged(date);
        goOn();
        return;
    }
    case CNoteReconciler::Instruction::ReportFailure:
        stopUploads(call.error());
        return;
    case CNoteReconciler::Instruction::RestoreServerVersion:
        restoreChangedElsewhere(note);
        goOn();
        return;
    case CNoteReconciler::Instruction::SendDeletion:
        break;
    default:
        goOn();
        return;
    }
    m_uploads.setCurrent(note);
    QNetworkReply *reply = post(m_network.deleteNoteItem(note));
    trackOperationReply(reply);
    if (!reply) {
        m_uploads.setCurrent(nullptr);
        m_uploads.prepend(note);
        m_operations.run(OpNone);
        keepUploadCode();
        emit stateChanged();
    }
}

// A deletion of a note changed on another device since: that version comes back instead of
// going. The next pass takes over its fields and text.
void CSyncEngine::restoreChangedElsewhere(CNoteItem *note)
{
    note->setState(StateServerModified);
    m_store.saveNoteState(note);
    m_uploads.remove(note);
    ++m_counts.conflicts;
    emit noteDateChanged(note->setAt().date());
    emit notesChanged();
    requestPass();
}

// The server refused a deletion: the note changed there since the version it was based on.
void CSyncEngine::keepDeletedNoteChangedElsewhere(int localId)
{
    CNoteItem *note = m_store.findNoteByLocalId(localId);
    if (note && note->state() == StateDeleted)
        restoreChangedElsewhere(note);
}
