#pragma once

#include "CEntityItem.h"
#include "CNoteAlarms.h"
#include "CNoteRecurrence.h"

#include <QDateTime>
#include <QList>

class CAttachmentItem;
class CNoteEvents;

// A calendar note or schedule. The store keeps exactly one object per row (identity map);
// views hold pointers to it and follow its signals.
class CNoteItem : public CEntityItem
{
    Q_OBJECT
public:
    // Told of the note's destruction before any isDeleting slot runs. A store keeps many notes
    // and learns of each one's end this way, without a signal connection per note.
    class DeletionObserver
    {
    public:
        virtual void noteDestroyed(CNoteItem *note) = 0;

    protected:
        ~DeletionObserver() = default;
    };

    explicit CNoteItem(QObject *parent = nullptr);
    ~CNoteItem() override;

    DeletionObserver *deletionObserver() const { return m_deletionObserver; }
    void setDeletionObserver(DeletionObserver *observer) { m_deletionObserver = observer; }

    int type() const { return m_type; }
    void setType(int type);
    bool isNote() const { return m_type == TypeNote; }
    bool isSchedule() const { return m_type == TypeSchedule; }
    QString title() const { return m_title; }
    void setTitle(const QString &title);
    QDateTime setAt() const { return m_setAt; }
    void setSetAt(const QDateTime &setAt);
    // Alarms travel and compare with the note's other fields.
    const CNoteAlarms &alarms() const { return m_alarms; }
    void setAlarms(const CNoteAlarms &alarms);

    // How the note repeats (see CNoteRecurrence); empty for a plain note.
    const CNoteRecurrence &recurrence() const { return m_recurrence; }
    void setRecurrence(const CNoteRecurrence &recurrence);
    bool isSeries() const { return m_recurrence.isSeries(); }
    bool isOverride() const { return m_recurrence.isOverride(); }
    // The end of a schedule (of its first occurrence, for a series); invalid when it has none.
    QDateTime endAt() const { return m_endAt; }
    void setEndAt(const QDateTime &endAt);

    bool selected() const { return m_selected; }
    void setSelected(bool selected) { m_selected = selected; }
    bool seenOnServer() const { return m_seenOnServer; }
    void setSeenOnServer(bool seen) { m_seenOnServer = seen; }
    // The server's version of the note that the local text is based on (0: unknown). Only the
    // synchronisation sets it; copies and equality leave it out, so an editor's copy saved late
    // cannot carry an older version back.
    int serverVersion() const { return m_serverVersion; }
    void setServerVersion(int version) { m_serverVersion = version; }

    const QList<CAttachmentItem *> &attachments() const { return m_attachments; }
    // Replaces the owned attachments by fresh copies (without content) of the given ones.
    void setAttachments(const QList<CAttachmentItem *> &attachments);
    CAttachmentItem *findAttachmentByServerId(int id) const;
    CAttachmentItem *findAttachmentByLocalId(int id) const;

    // Someone listens to one of the note's signals (a view's chip, the upload queue): it holds
    // the note, which must not be unloaded under it.
    bool isFollowed() const;

    bool operator==(const CNoteItem &other) const;
    bool operator!=(const CNoteItem &other) const { return !(*this == other); }
    // Returns false and changes nothing when the notes are already equal.
    bool copyFrom(const CNoteItem &source, bool withContent);
    CNoteItem &operator=(const CNoteItem &source);

signals:
    // Before type, title or date change (views that show earlier values copy them here).
    void aboutToChange();
    void typeChanged();
    void titleChanged();
    void setAtChanged();
    void alarmsChanged();
    // The rule, exceptions, series or end changed.
    void recurrenceChanged();
    void attachmentListChanged();
    void dataChanged();
    void isDeleting();

protected:
    void stateChanged() override;

private:
    void clearAttachments();
    // aboutToChange, here and to CNoteEvents.
    void announceChange();
    // Where this note's changes are announced; null while its signals are blocked.
    CNoteEvents *announced() const;

    DeletionObserver *m_deletionObserver = nullptr;
    int m_type = TypeNote;
    bool m_selected = false;
    bool m_seenOnServer = false;
    int m_serverVersion = 0;
    QString m_title;
    QDateTime m_setAt;
    CNoteAlarms m_alarms;
    QDateTime m_endAt;
    CNoteRecurrence m_recurrence;
    QList<CAttachmentItem *> m_attachments;
};
