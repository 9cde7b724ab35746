/*
 * Keeps the waiting notes and attachments apart from the entry being sent, so that an interrupted
 * entry can return to the front and a note that goes away can be dropped from both places.
 */
#include "CUploadQueue.h"

#include "CAttachmentItem.h"
#include "CNoteItem.h"

#include <utility>

void CUploadQueue::putBack(CNoteItem *note)
{
    if (note && !m_notes.contains(note))
        m_notes.prepend(note);
}

CNoteItem *CUploadQueue::takeCurrent()
{
    return std::exchange(m_current, nullptr);
}

void CUploadQueue::leaveStep(Step step)
{
    // Any other step, such as CheckingVersion, stays as it is.
    if (m_step == step)
        m_step = Step::Sending;
}

void CUploadQueue::appendAttachmentsOf(const CNoteItem &note)
{
    for (CAttachmentItem *attachment : note.attachments())
        m_attachments.append(attachment);
}

void CUploadQueue::requeueCurrent()
{
    // The pointer is null if the attachment was deleted meanwhile.
    if (m_currentAttachment)
        m_attachments.prepend(m_currentAttachment);
    putBack(m_current);
    m_currentAttachment = nullptr;
    m_current = nullptr;
    m_step = Step::Sending;
}

void CUploadQueue::forget(CNoteItem *note)
{
    m_notes.removeAll(note);
    if (m_current == note)
        m_current = nullptr;
    // Reads the note's own list, so the note must still exist here.
    for (CAttachmentItem *attachment : note->attachments()) {
        m_attachments.removeAll(attachment);
        if (m_currentAttachment == attachment)
            m_currentAttachment = nullptr;
    }
}

void CUploadQueue::clear()
{
    m_notes.clear();
    m_current = nullptr;
    m_step = Step::Sending;
    m_attachments.clear();
    m_currentAttachment = nullptr;
}
