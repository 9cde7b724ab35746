// The note commands and the queue entries they leave.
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

void CSyncEngine::queueUpload(CNoteItem *note)
{
    if (!note)
        return;
    // The queue keeps the store's own note and reads its state when its turn comes. An editor's
    // copy has handed its values to that note already and is not needed any more.
    CNoteItem *listed = m_store.findNoteByLocalId(note->localId());
    if (!listed)
        return;
    if (listed != note && !note->parent())
        note->deleteLater();
    connect(listed, &CNoteItem::isDeleting, this, &CSyncEngine::onQueuedNoteDeleting, Qt::UniqueConnection);
    if (!m_uploads.contains(listed))
        m_uploads.append(listed);
    m_operations.enqueue(OpUpload);
    processNextOperation();
}

void CSyncEngine::queueUnsent()
{
    // Only notes changed here have something to send: the others stay rows (the count is one
    // query).
    if (m_store.unsentNoteCount() > 0)
        m_store.loadUnsyncedNotes();
    const QList<CNoteItem *> notes = m_store.loadedNotes();
    // A note on its way (the queue's own, or a pass's) is not queued again: its answer would
    // take the second entry for a change made since, and send the same text once more.
    for (CNoteItem *note : notes) {
        if (hasSomethingToSend(note) && passMaySend(note))
            queueUpload(note);
    }
}

void CSyncEngine::sendWaiting()
{
    if (!hasAccount())
        return;
    // The count is one query; the notes are loaded only when some wait.
    if (m_store.unsentNoteCount() > 0)
        queueUnsent();
    keepUploadCode();
    processNextOperation();
}

CNoteItem *CSyncEngine::copyForEdit(const CNoteItem &note)
{
    auto *copy = new CNoteItem;
    copy->copyFrom(note, false);
    // copyFrom leaves equal notes alone, and equality ignores the local id
    copy->setLocalId(note.localId());
    copy->setContent(note.content());
    copy->setState(note.state() == StateNew ? StateNew : StateModified);
    return copy;
}

QString CSyncEngine::addNote(CNoteItem *note)
{
    QString error = m_store.insertNote(note);
    emit noteDateChanged(note->setAt().date());
    if (error.isEmpty())
        queueUpload(note);
    emit stateChanged();
    return error;
}

QString CSyncEngine::saveEdit(CNoteItem *copy)
{
    const CNoteItem *listed = m_store.findNoteByLocalId(copy->localId());
    const QDateTime before = listed ? listed->setAt() : copy->setAt();
    QString error = m_store.saveNote(copy);
    if (!error.isEmpty())
        return error;
    emit noteDateChanged(copy->setAt().date());
    if (before != copy->setAt())
        emit noteDateChanged(before.date());
    queueUpload(copy);
    emit stateChanged();
    return QString();
}

QString CSyncEngine::deleteNote(CNoteItem *note)
{
    const QDate date = note->setAt().date();
    if (note->serverId() < 1) {
        // Never reached the server: it goes for good, and nothing is sent.
        QString error = m_store.deleteNote(note);
        if (!error.isEmpty())
            return error;
        emit noteDateChanged(date);
        emit noteRemoved(note);
        forgetNote(note);
        m_store.removeNote(note->localId());
        emit stateChanged();
        return QString();
    }
    note->setState(StateDeleted);
    QString error = m_store.saveNoteState(note);
    if (!error.isEmpty())
        return error;
    emit noteDateChanged(date);
    queueUpload(note);
    emit stateChanged();
    return QString();
}

void CSyncEngine::onQueuedNoteDeleting()
{
    // Sent from the note's destructor: only its address and attachments are still of use.
    if (auto *note = static_cast<CNoteItem *>(sender()))
        forgetNote(note);
}

void CSyncEngine::forgetNote(CNoteItem *note)
{
    m_uploads.forget(note);
    // Deleted here before its insert was answered: the server's copy has to go as well.
    m_ledger.noteGone(note->localId());
}

void CSyncEngine::dropQueuedNotes()
{
    m_uploads.clear();
    m_operations.dequeueAll(OpUpload);
    m_ledger.clearOrphans();
}
