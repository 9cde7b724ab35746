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
    m_deletionChecked = note->serverVersion() > 0;
    QNetworkReply *reply = replyIfPosted(m_deletionChecked ? m_network.getNoteContent(note->serverId())
                                                           : m_network.deleteNoteItem(note));
    trackOperationReply(reply);
    if (!reply)
        m_deletionChecked = false;
    return reply != nullptr;
}

void CSyncEngine::handleDeletionCheck()
{
    m_operationReply = nullptr;
    m_deletionChecked = false;
    CNoteItem *note = std::exchange(m_uploadNote, nullptr);
    const int result = m_network.result();
    const auto goOn = [this] {
        uploadNext();
        processNextOperation();
        emit stateChanged();
    };
    const int version = m_network.value(QLatin1String(RemoteField::version)).trimmed().toInt();
    switch (CNoteReconciler::deletionCheck(note, result, version)) {
    case CNoteReconciler::Instruction::RetryAfterLogin:
        m_uploadQueue.prepend(note);
        m_pendingOperation = OpNone;
        keepUploadCode();
        refuseForSession();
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
        stopUploads(m_network.error());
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
    m_uploadNote = note;
    QNetworkReply *reply = replyIfPosted(m_network.deleteNoteItem(note));
    trackOperationReply(reply);
    if (!reply) {
        m_uploadNote = nullptr;
        m_uploadQueue.prepend(note);
        m_pendingOperation = OpNone;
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
    m_uploadQueue.removeAll(note);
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
