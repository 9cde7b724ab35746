/*
 * Builds the form of each call about notes and attachments and hands it to post() with the action
 * name. Every form starts with the credentials, and fields that came later to the protocol follow
 * the older ones. After a successful post the calls about particular notes record on m_currentCall
 * which note or ids they concern; this has to follow post(), which makes that call the current
 * one. A null item or an empty id list returns false with nothing posted.
 */
#include "CNetworkManager.h"

#include "CAttachmentItem.h"
#include "NoteAlarmFields.h"
#include "CFormBody.h"
#include "CNoteItem.h"
#include "NetworkManagerFields.h"

using namespace NetworkManagerFields;

// The calls about notes and attachments.

bool CNetworkManager::getAmountOfNotes()
{
    CFormBody body;
    addCredentials(body);
    return post(QLatin1String(RemoteAction::amountOfNotes), body);
}

bool CNetworkManager::getNoteListByOffset(int offset, int number)
{
    CFormBody body;
    addCredentials(body);
    // Both numbers go out as given, without a range check.
    body.add(RemoteField::offset, offset);
    body.add(RemoteField::number, number);
    return post(QLatin1String(RemoteAction::noteListByOffset), body);
}

bool CNetworkManager::getNoteContent(int noteId)
{
    CFormBody body;
    addCredentials(body);
    body.add(RemoteField::noteId, noteId);
    if (!post(QLatin1String(RemoteAction::noteContent), body))
        return false;
    // A temporary note that carries just the server id, since setSubject() takes its ids from a
    // note. The form held no local id, hence the false below.
    CNoteItem asked;
    asked.setServerId(noteId);
    setSubject(asked, true, false);
    return true;
}

bool CNetworkManager::getNoteContents(const QList<int> &noteIds)
{
    if (noteIds.isEmpty())
        return false;
    QByteArray ids;
    for (const int id : noteIds) {
        // The comma goes before every id but the first: 4, 9 and 12 become "4,9,12". Order and
        // duplicates are kept.
        if (!ids.isEmpty())
            ids += ',';
        ids += QByteArray::number(id);
    }
    CFormBody body;
    addCredentials(body);
    body.add(RemoteField::noteIds, ids);
    if (!post(QLatin1String(RemoteAction::noteContents), body))
        return false;
    // The pointer is a QPointer and is null if the call is already gone; the request still counts
    // as posted then.
    if (m_currentCall)
        m_currentCall->m_askedIds = noteIds;
    return true;
}

// The two flags tell which of the note's ids the form really carried. Mind the order: the
// parameters name the server id first, the initializer below puts the local one first. Both are
// bool, so a swap would compile unnoticed.
void CNetworkManager::setSubject(const CNoteItem &note, bool sentServerId, bool sentLocalId)
{
    if (m_currentCall)
        m_currentCall->setSubject({note.localId(), note.serverId(), sentLocalId, sentServerId});
}

// Shared by updates and inserts, so both send the same fields in the same order. What tells them
// apart is added by the callers.
void CNetworkManager::addNoteFields(CFormBody &body, const CNoteItem &note) const
{
    body.add(RemoteField::noteLocalId, note.localId());
    body.add(RemoteField::title, note.title());
    body.add(RemoteField::publicType, QByteArray("0"));
    body.add(RemoteField::setAt, note.setAt().toString(dateTimeFormat()));
    body.add(RemoteField::type, note.type());
    body.add(RemoteField::content, note.content());
    body.add(RemoteField::contentSize, note.contentSize());
    body.add(RemoteField::md5, note.md5());
    // Each attachment adds one entry to each of five repeated fields, so two attachments give ten
    // entries. Entries of one attachment share only their position; skipping a field for one of
    // them would shift those after it.
    for (const CAttachmentItem *attachment : note.attachments()) {
        body.add(RemoteField::attachmentIds, attachment->serverId());
        body.add(RemoteField::attachmentLocalIds, attachment->localId());
        body.add(RemoteField::attachmentFileNames, attachment->fileName());
        body.add(RemoteField::attachmentContentSizes, attachment->contentSize());
        body.add(RemoteField::attachmentMd5s, attachment->md5());
    }
    // Repetition, after every usual field (older servers ignore it). Always sent, so that a
    // rule taken away here is taken away there too.
    const CNoteRecurrence &recurrence = note.recurrence();
    body.add(RemoteField::rrule, recurrence.rule);
    body.add(RemoteField::exdates, recurrence.exceptionsText());
    body.add(RemoteField::seriesUid, recurrence.seriesUid);
    // A date that is not set goes out as empty text, so the field is still present and can clear
    // an earlier value.
    body.add(RemoteField::recurrenceId,
             recurrence.recurrenceId.isValid() ? recurrence.recurrenceId.toString(dateTimeFormat()) : QString());
    body.add(RemoteField::endAt, note.endAt().isValid() ? note.endAt().toString(dateTimeFormat()) : QString());
    NoteAlarmFields::add(body, note);
}

bool CNetworkManager::updateNoteItem(const CNoteItem *note, bool isUpdate)
{
    if (!note)
        return false;
    CFormBody body;
    addCredentials(body);
    // The note id is what makes this an update. With isUpdate false it is left out and the same
    // action serves as an insert.
    if (isUpdate)
        body.add(RemoteField::noteId, note->serverId());
    addNoteFields(body, *note);
    // After every field of today's request: the server then refuses the update if the note was
    // changed elsewhere since that version. Without a known version the last writer wins.
    if (isUpdate && note->serverVersion() > 0)
        body.add(RemoteField::baseVersion, note->serverVersion());
    if (!post(QLatin1String(RemoteAction::updateNote), body))
        return false;
    // The server id counts as sent only for an update, matching the noteId field above.
    setSubject(*note, isUpdate, true);
    return true;
}

bool CNetworkManager::insertNoteItem(const CNoteItem *note, const QString &clientKey)
{
    if (!note)
        return false;
    CFormBody body;
    addCredentials(body);
    addNoteFields(body, *note);
    // After every field of today's request: older servers ignore it.
    if (!clientKey.isEmpty())
        body.add(RemoteField::clientKey, clientKey);
    // An insert is posted under the update action too; its form simply has no note id.
    if (!post(QLatin1String(RemoteAction::updateNote), body))
        return false;
    setSubject(*note, false, true);
    return true;
}

bool CNetworkManager::deleteNoteItem(const CNoteItem *note)
{
    if (!note)
        return false;
    CFormBody body;
    addCredentials(body);
    body.add(RemoteField::noteId, note->serverId());
    body.add(RemoteField::noteLocalId, note->localId());
    // After today's fields; the server keeps a note changed since this version (older servers
    // ignore it and delete).
    if (note->serverVersion() > 0)
        body.add(RemoteField::baseVersion, note->serverVersion());
    if (!post(QLatin1String(RemoteAction::deleteNote), body))
        return false;
    // Both ids were in the form, so both flags are true.
    setSubject(*note, true, true);
    return true;
}

bool CNetworkManager::deleteAttachmentItem(const CAttachmentItem *attachment)
{
    if (!attachment)
        return false;
    CFormBody body;
    addCredentials(body);
    // Only the server id identifies the attachment; its local id is not sent. No subject is
    // recorded afterwards, as that describes a note.
    body.add(RemoteField::attachmentId, attachment->serverId());
    return post(QLatin1String(RemoteAction::deleteAttachment), body);
}
