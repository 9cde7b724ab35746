/*
 * Holds a note's fields and reports changes on two paths, the note's own signals and the shared
 * CNoteEvents. The setters of type, title, dates and recurrence announce first, then assign, then
 * emit, so a listener can still read the old value. copyFrom takes over a whole note and is what
 * sends noteDataChanged; a single setter does not. Attachments belong to the note and are replaced
 * as objects, not updated in place.
 */
#include "CNoteItem.h"

#include "CAttachmentItem.h"
#include "CNoteEvents.h"

#include <QMetaMethod>

#include <algorithm>
#include <utility>

CNoteItem::CNoteItem(QObject *parent)
    : CEntityItem(parent)
{
}

// The observer is told even while signals are blocked, the other listeners are not. Attachments go
// last, so all of them can still be read during these calls.
CNoteItem::~CNoteItem()
{
    // Listeners may still read the note's fields while they let go of it.
    if (m_deletionObserver)
        m_deletionObserver->noteDestroyed(this);
    emit isDeleting();
    if (CNoteEvents *events = announced())
        emit events->noteDeleting(this);
    clearAttachments();
}

bool CNoteItem::isFollowed() const
{
    const QMetaObject *meta = metaObject();
    // Counting from method 0 includes inherited signals, so a connection to QObject's destroyed
    // makes the note followed too.
    for (int i = 0; i < meta->methodCount(); ++i) {
        const QMetaMethod method = meta->method(i);
        if (method.methodType() == QMetaMethod::Signal && isSignalConnected(method))
            return true;
    }
    return false;
}

void CNoteItem::setType(int type)
{
    announceChange();
    m_type = type;
    emit typeChanged();
}

void CNoteItem::setTitle(const QString &title)
{
    announceChange();
    m_title = title;
    emit titleChanged();
}

void CNoteItem::setSetAt(const QDateTime &setAt)
{
    announceChange();
    m_setAt = setAt;
    emit setAtChanged();
}

void CNoteItem::setAlarms(const CNoteAlarms &alarms)
{
    // Unlike the other setters, this one is silent for an equal value and sends no aboutToChange.
    if (m_alarms == alarms)
        return;
    m_alarms = alarms;
    emit alarmsChanged();
}

void CNoteItem::setRecurrence(const CNoteRecurrence &recurrence)
{
    announceChange();
    m_recurrence = recurrence;
    emit recurrenceChanged();
}

void CNoteItem::setEndAt(const QDateTime &endAt)
{
    announceChange();
    m_endAt = endAt;
    // The end has no signal of its own; listeners learn of it through recurrenceChanged.
    emit recurrenceChanged();
}

// Blocking the note's signals does not silence CNoteEvents, which is a separate object, hence the
// test here.
CNoteEvents *CNoteItem::announced() const
{
    // Blocked signals stay unannounced too.
    return signalsBlocked() ? nullptr : CNoteEvents::instance();
}

void CNoteItem::announceChange()
{
    emit aboutToChange();
    if (CNoteEvents *events = announced())
        emit events->noteAboutToChange(this);
}

void CNoteItem::stateChanged()
{
    if (CNoteEvents *events = announced())
        emit events->noteStateChanged(this);
}

void CNoteItem::clearAttachments()
{
    // The member is emptied before the objects are deleted, so code that runs during their
    // destruction finds no dead pointers in attachments().
    const QList<CAttachmentItem *> old = std::exchange(m_attachments, {});
    qDeleteAll(old);
}

void CNoteItem::setAttachments(const QList<CAttachmentItem *> &attachments)
{
    // Copy first: the source list may be our own.
    QList<CAttachmentItem *> copies;
    copies.reserve(attachments.size());
    for (const CAttachmentItem *source : attachments) {
        auto *copy = new CAttachmentItem(this);
        copy->copyFrom(*source);
        copies.append(copy);
    }
    // Pointers to the old attachments are dead from here on, even where an equal copy takes their
    // place.
    clearAttachments();
    m_attachments = copies;
    emit attachmentListChanged();
}

CAttachmentItem *CNoteItem::findAttachmentByServerId(int id) const
{
    for (CAttachmentItem *a : m_attachments) {
        if (a->serverId() == id)
            return a;
    }
    return nullptr;
}

CAttachmentItem *CNoteItem::findAttachmentByLocalId(int id) const
{
    for (CAttachmentItem *a : m_attachments) {
        if (a->localId() == id)
            return a;
    }
    return nullptr;
}

bool CNoteItem::operator==(const CNoteItem &other) const
{
    if (!CEntityItem::operator==(other) || m_type != other.m_type || m_title != other.m_title
        || m_setAt != other.m_setAt || m_endAt != other.m_endAt || m_recurrence != other.m_recurrence
        || m_alarms != other.m_alarms || m_attachments.size() != other.m_attachments.size())
        return false;
    // Order does not count: each attachment looks through the whole other list for an equal one
    // with the same server id.
    for (const CAttachmentItem *mine : m_attachments) {
        const auto match = [mine](const CAttachmentItem *theirs) {
            return theirs->serverId() == mine->serverId() && *theirs == *mine;
        };
        if (std::none_of(other.m_attachments.begin(), other.m_attachments.end(), match))
            return false;
    }
    return true;
}

bool CNoteItem::copyFrom(const CNoteItem &source, bool withContent)
{
    if (*this == source)
        return false;
    // Must precede the first write, as type and the base fields change without their setters.
    // setTitle and setSetAt announce again, when the type is already the new one, so earlier
    // values are complete only at this first call.
    announceChange();
    CEntityItem::copyFrom(source, withContent);
    m_type = source.m_type;
    emit typeChanged();
    setTitle(source.m_title);
    setSetAt(source.m_setAt);
    // Assigned directly rather than through the setters, so that one recurrenceChanged covers
    // both, with both in place.
    m_endAt = source.m_endAt;
    m_recurrence = source.m_recurrence;
    emit recurrenceChanged();
    setAlarms(source.m_alarms);
    setAttachments(source.m_attachments);
    // Comes after every field is copied; slots of the signals above may still see a half-copied
    // note.
    emit dataChanged();
    if (CNoteEvents *events = announced())
        emit events->noteDataChanged(this);
    return true;
}

CNoteItem &CNoteItem::operator=(const CNoteItem &source)
{
    if (this != &source)
        copyFrom(source, true);
    return *this;
}
