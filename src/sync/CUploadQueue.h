#pragma once

#include "CAttachmentItem.h"

#include <QList>
#include <QPointer>

class CNoteItem;

// The notes and attachments waiting to go up, and the entry going now with the step it is at.
// The queue keeps the store's own notes and reads their states when their turn comes; a note
// still has something to send while it is here.
class CUploadQueue
{
public:
    enum class Step {
        Sending, // the entry's own request is on its way
        WaitingForPass, // an insert or update of it sent by a pass is: it is looked at again after that answer
        CheckingVersion, // a deletion first asks for the note's version (see CSyncEngine::sendDeletion)
    };

    const QList<CNoteItem *> &notes() const { return m_notes; }
    bool contains(const CNoteItem *note) const { return m_notes.contains(const_cast<CNoteItem *>(note)); }
    bool isEmpty() const { return m_notes.isEmpty() && m_attachments.isEmpty(); }
    void append(CNoteItem *note) { m_notes.append(note); }
    void prepend(CNoteItem *note) { m_notes.prepend(note); }
    // The entry goes to the front again, unless it is queued already.
    void putBack(CNoteItem *note);
    void remove(CNoteItem *note) { m_notes.removeAll(note); }
    CNoteItem *takeFirst() { return m_notes.takeFirst(); }
    // Queued, or going now.
    bool hasChange(const CNoteItem *note) const { return m_current == note || contains(note); }

    // --- The entry going now.
    CNoteItem *current() const { return m_current; }
    void setCurrent(CNoteItem *note) { m_current = note; }
    CNoteItem *takeCurrent();
    Step step() const { return m_step; }
    void setStep(Step step) { m_step = step; }
    // Ends that step, if it is the one.
    void leaveStep(Step step);

    // --- Attachments (they belong to their note, which may replace them at any time).
    bool hasAttachments() const { return !m_attachments.isEmpty(); }
    void appendAttachmentsOf(const CNoteItem &note);
    CAttachmentItem *takeFirstAttachment() { return m_attachments.takeFirst(); }
    CAttachmentItem *currentAttachment() const { return m_currentAttachment; }
    void setCurrentAttachment(CAttachmentItem *attachment) { m_currentAttachment = attachment; }
    void clearAttachments() { m_attachments.clear(); }

    // The operation ended without its answer: what was going waits at the front again.
    void requeueCurrent();
    // The note (and its attachments) leave the queue.
    void forget(CNoteItem *note);
    void clear();

private:
    QList<CNoteItem *> m_notes;
    CNoteItem *m_current = nullptr;
    Step m_step = Step::Sending;
    QList<QPointer<CAttachmentItem>> m_attachments;
    QPointer<CAttachmentItem> m_currentAttachment;
};
