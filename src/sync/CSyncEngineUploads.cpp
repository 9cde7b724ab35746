// The upload queue and the inserts, updates and deletions a pass sends, with their answers.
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

// Entries left behind by an ended upload operation run with the next queued one.
void CSyncEngine::keepUploadCode()
{
    if (!m_uploads.isEmpty() && !m_operations.isQueued(OpUpload))
        m_operations.enqueueFirst(OpUpload);
}

bool CSyncEngine::hasQueuedChange(const CNoteItem *note) const
{
    return m_uploads.hasChange(note);
}

// A pass leaves notes with a queue entry to the queue, which runs right after it, and never
// sends a second insert of a note.
bool CSyncEngine::passMaySend(const CNoteItem *note) const
{
    return !hasQueuedChange(note) && !m_ledger.isSending(note->localId());
}

CNoteReconciler::Local CSyncEngine::localFacts(const CNoteItem *note) const
{
    CNoteReconciler::Local facts;
    facts.maySend = note && passMaySend(note);
    return facts;
}

// At most one update of a note is on its way.
QNetworkReply *CSyncEngine::sendUpdate(const CNoteItem *note)
{
    if (refuseOverfullNote(note))
        return nullptr;
    QNetworkReply *reply = post(m_network.updateNote(note));
    if (!reply)
        return nullptr;
    m_ledger.trackUpdate(note->localId(), reply);
    return reply;
}

// The server refuses a note with more attachments than it takes: it is not sent at all, and
// stays unsent here until some go.
bool CSyncEngine::refuseOverfullNote(const CNoteItem *note)
{
    const auto count = note->attachments().size();
    if (count <= RemoteLimit::maxAttachments)
        return false;
    emit failure(tr("The note \"%1\" has %2 attachments and cannot be sent: a note can have at most %3.")
                     .arg(note->title())
                     .arg(count)
                     .arg(RemoteLimit::maxAttachments));
    return true;
}

// A pass may be waiting for the last insert to be answered.
void CSyncEngine::onInsertFinished()
{
    if (!m_ledger.hasInsertsInFlight() && m_operations.next() == OpSync)
        processNextOperation();
    emit stateChanged();
}

// The key lets the server answer a repeated insert (the first one's answer was lost) with the
// note it made then instead of a second one.
QNetworkReply *CSyncEngine::sendInsert(const CNoteItem *note)
{
    if (refuseOverfullNote(note))
        return nullptr;
    QString key;
    if (!m_ledger.isKeyless(note->localId())) {
        const QString device = m_store.deviceId();
        if (!device.isEmpty())
            key = device + QLatin1Char(':') + QString::number(note->localId());
    }
    QNetworkReply *reply = post(m_network.insertNoteItem(note, key));
    m_ledger.trackInsert(note->localId(), reply);
    return reply;
}

// A note made here, deleted on another device and renewed here (its edit kept) has a key the
// server knows as deleted: it answers "not found". The note goes once more, without a key.
bool CSyncEngine::resendWithoutKey(const CRemoteCall &call)
{
    const QNetworkReply *answered = call.reply();
    const int localId = m_ledger.insertedBy(answered);
    CNoteItem *note = localId > 0 ? m_store.findNoteByLocalId(localId) : nullptr;
    if (!note || note->state() != StateNew || m_ledger.isKeyless(localId))
        return false;
    m_ledger.markKeyless(localId);
    m_ledger.insertAnswered(localId);
    QNetworkReply *reply = sendInsert(note);
    // The queue waited for that answer (its own insert, or a pass's): it waits for this one.
    if (m_operations.isRunning(OpUpload) && m_operations.reply() == answered)
        trackOperationReply(reply);
    return true;
}

// A note whose insert was answered while it was out of the store (after a logout) takes its
// server id now; sending it as new again would create it twice.
void CSyncEngine::adoptLateInsert(CNoteItem *note)
{
    const int serverId = m_ledger.lateInsertOf(note->localId());
    if (serverId == 0 || note->serverId() > 0)
        return;
    note->setServerId(serverId);
    m_ledger.lateInsertTaken(note->localId());
    m_store.noteIdsChanged(note);
    if (note->state() == StateNew)
        note->setState(hasQueuedChange(note) ? StateModified : StateSynced);
    m_store.saveNoteState(note);
}

bool CSyncEngine::sendForState(CNoteItem *note)
{
    m_uploads.leaveStep(CUploadQueue::Step::WaitingForPass);
    adoptLateInsert(note);
    // An insert of this note is on its way (sent by a pass): wait for its answer, which brings
    // the server id, then look at the note again.
    // An update of it sent by a pass is waited for the same way: the older edit must not land last.
    QNetworkReply *inFlight = m_ledger.insertOf(note->localId());
    if (!inFlight || inFlight->isFinished())
        inFlight = m_ledger.updateOf(note->localId());
    if (inFlight && !inFlight->isFinished()) {
        m_uploads.setStep(CUploadQueue::Step::WaitingForPass);
        trackOperationReply(inFlight);
        return true;
    }
    QNetworkReply *reply = nullptr;
    switch (note->state()) {
    case StateNew:
        reply = sendInsert(note);
        break;
    case StateModified:
        reply = sendUpdate(note);
        break;
    case StateDeleted:
        return sendDeletion(note);
    default:
        return false; // nothing to send for this state
    }
    trackOperationReply(reply);
    return reply != nullptr;
}

bool CSyncEngine::uploadNext()
{
    if (m_operations.isRunning(OpNone))
        m_operations.run(OpUpload);
    if (!m_operations.isRunning(OpUpload))
        return false;
    while (m_uploads.hasAttachments()) {
        CAttachmentItem *attachment = m_uploads.takeFirstAttachment();
        // Attachment files never leave this program; only a deletion has a request.
        if (attachment && attachment->state() == StateDeleted) {
            m_uploads.setCurrentAttachment(attachment);
            trackOperationReply(post(m_network.deleteAttachmentItem(attachment)));
            return true;
        }
    }
    while (!m_uploads.notes().isEmpty()) {
        m_uploads.setCurrent(m_uploads.takeFirst());
        if (sendForState(m_uploads.current()))
            return true;
        m_uploads.setCurrent(nullptr);
    }
    m_operations.run(OpNone);
    m_operations.clearReply();
    emit stateChanged();
    return false;
}

// A refused upload: the rest of the queue waits for the next command.
void CSyncEngine::stopUploads(const QString &error)
{
    m_operations.run(OpNone);
    keepUploadCode();
    emit stateChanged();
    emit failure(error);
}

void CSyncEngine::handleUploadAnswer(const CRemoteCall &call)
{
    const QString action = call.action();
    const CNoteReconciler::Upload upload = action == kInsertAnswer   ? CNoteReconciler::Upload::Insert
                                           : action == kUpdateAnswer ? CNoteReconciler::Upload::Update
                                                                     : CNoteReconciler::Upload::Deletion;
    const Instruction step = CNoteReconciler::uploadAnswer(upload, call.result());
    if (step == Instruction::ResendWithoutKey && resendWithoutKey(call))
        return;
    const bool ok = step == Instruction::TakeAnswer;
    const bool conflict = step == Instruction::KeepConflictCopy || step == Instruction::RestoreServerVersion;
    // The token is no longer accepted: nothing was stored, the change waits for a new login.
    const bool refused = step == Instruction::RetryAfterLogin;
    const QString error = call.error();
    // The note the request was sent for (the answer, checked, names the same one or none).
    const int localId = call.hasSubject() ? call.subject().localId : decimal(call.value(RemoteField::noteLocalId));
    // The queue's own answer; any other one came from a pass.
    const bool own = m_operations.isRunning(OpUpload) && isOperationAnswer();
    if (own) {
        m_operations.clearReply();
        if (m_uploads.step() == CUploadQueue::Step::WaitingForPass || refused) {
            // That was the pass's insert, or the session ended: the entry is looked at again.
            m_uploads.putBack(m_uploads.current());
        } else if (m_uploads.current() && ok) {
            // The note's attachments go next, before the following note.
            m_uploads.appendAttachmentsOf(*m_uploads.current());
        }
        m_uploads.setCurrent(nullptr);
        m_uploads.setCurrentAttachment(nullptr);
        m_uploads.leaveStep(CUploadQueue::Step::WaitingForPass);
    }
    if (ok) {
        if (action == kInsertAnswer)
            m_ledger.insertAnswered(localId);
        ++m_counts.sent;
        m_sessionRefused = false;
        applyUploadAnswer(call, localId);
    } else if (step == Instruction::RestoreServerVersion) {
        keepDeletedNoteChangedElsewhere(localId);
    } else if (step == Instruction::KeepConflictCopy) {
        keepConflictingEdit(localId);
    }
    if (own) {
        if (ok || conflict) {
            uploadNext();
            processNextOperation();
        } else {
            m_operations.run(OpNone);
            m_uploads.clearAttachments();
            keepUploadCode();
            // The rest of the queue waits for the next command, but a pass asked for meanwhile
            // is that command: it must not wait behind the refused entries for another one.
            if (!refused && m_operations.dequeueOne(OpSync)) {
                m_operations.enqueueFirst(OpSync);
                processNextOperation();
            }
        }
    }
    emit stateChanged();
    if (ok)
        emit notesChanged();
    else if (refused)
        refuseForSession(call.result());
    else if (!conflict)
        emit failure(error);
}

void CSyncEngine::applyUploadAnswer(const CRemoteCall &call, int localId)
{
    const QString action = call.action();
    CNoteItem *note = m_store.findNoteByLocalId(localId);
    const int serverId = decimal(call.value(RemoteField::noteId));
    if (!note) {
        if (action != kInsertAnswer || serverId < 1)
            return;
        if (m_ledger.takeOrphan(localId)) {
            CNoteItem gone;
            gone.setServerId(serverId); // local id 0: its answer names no note here
            trackSideReply(post(m_network.deleteNoteItem(&gone)));
        } else {
            m_ledger.keepLateInsert(localId, serverId);
        }
        return;
    }
    const QDate date = note->setAt().date();
    if (action == kDeleteAnswer) {
        // Only a deletion made here goes: a note brought back meanwhile stays.
        if (note->state() != StateDeleted)
            return;
        emit noteRemoved(note);
        forgetNote(note);
        m_store.removeNote(localId);
    } else {
        bool requeue = false;
        // The text just sent is that version's; a change queued since is based on it.
        takeServerVersion(note, decimal(call.value(RemoteField::version)));
        if (action == kInsertAnswer) {
            dropListedCopy(note, serverId);
            note->setServerId(serverId);
            m_store.noteIdsChanged(note);
            // A repeated key is answered with the note an earlier, unanswered attempt made: it
            // holds that attempt's text, and the note may have been edited since. The text
            // goes once more as an update. The server says so; the attempt may also have been
            // made before this program was restarted, when nothing here remembers it.
            const bool repeated = m_ledger.takeUnanswered(localId)
                                  || call.value(RemoteField::repeated).trimmed() == QLatin1String("1");
            requeue = repeated && note->state() != StateDeleted && !hasQueuedChange(note);
        }
        // A change made after this request was sent still waits in the queue: the note stays
        // changed (a deletion stays a deletion) until that entry has gone out.
        if (note->state() != StateDeleted)
            note->setState(requeue || hasQueuedChange(note) ? StateModified : StateSynced);
        m_store.saveNoteState(note);
        // Queued only now: the queue may send at once, and must send an update, not the insert.
        if (requeue)
            queueUpload(note);
    }
    emit noteDateChanged(date);
}

// A repeated insert was answered with the note an earlier attempt made, which a pass may have
// listed and taken over (or be waiting for) meanwhile: that copy is this note, and goes unless
// it was changed here.
void CSyncEngine::dropListedCopy(CNoteItem *note, int serverId)
{
    // Listed new, its content still on its way: written, it would be a second note.
    m_fetcher.forget(serverId);
    CNoteItem *copy = m_store.findNoteByServerId(serverId);
    if (!copy || copy == note || copy->state() == StateModified || copy->state() == StateDeleted)
        return;
    const QDate date = copy->setAt().date();
    m_store.purgeNote(copy);
    emit noteRemoved(copy);
    forgetNote(copy);
    emit noteDateChanged(date);
    m_store.removeNote(copy->localId());
}

void CSyncEngine::takeServerVersion(CNoteItem *note, int version)
{
    if (note->serverVersion() == version)
        return;
    note->setServerVersion(version);
    m_store.saveServerVersion(note);
}

void CSyncEngine::handleAttachmentAnswer(const CRemoteCall &call)
{
    const QString action = call.action();
    if (action != QLatin1String(RemoteAction::deleteAttachment)) {
        if (CAttachmentItem *a = m_store.findAttachmentByLocalId(decimal(call.value(RemoteField::localId))))
            a->setState(StateSynced);
        return;
    }
    // Our own deletion request: go on with the queue (a failure is reported, the rest waits).
    if (!m_operations.isRunning(OpUpload) || !isOperationAnswer())
        return;
    m_operations.clearReply();
    m_uploads.setCurrentAttachment(nullptr);
    if (call.result() != ResultOk) {
        stopUploads(call.error());
        return;
    }
    uploadNext();
    processNextOperation();
}
