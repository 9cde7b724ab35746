#include "CListedNotes.h"

#include "CDatabaseManager.h"
#include "CNoteItem.h"

namespace {

template<typename T> void put(QByteArray &key, T value)
{
    key.append(reinterpret_cast<const char *>(&value), sizeof value);
}

void putText(QByteArray &key, const QString &text)
{
    put(key, qint32(text.size()));
    key.append(reinterpret_cast<const char *>(text.constData()), text.size() * qsizetype(sizeof(QChar)));
}

// Two date-times are equal when both are invalid or they name the same instant.
void putTime(QByteArray &key, const QDateTime &at)
{
    if (!at.isValid()) {
        put(key, char(0));
        return;
    }
    put(key, char(1));
    put(key, at.toMSecsSinceEpoch());
}

} // namespace

void CListedNotes::read(CDatabaseManager &store)
{
    m_rows.clear();
    store.visitStoredSyncedNotes([this](const CNoteItem &note) {
        const auto found = m_rows.find(note.serverId());
        if (found != m_rows.end()) {
            found->single = false;
            return;
        }
        m_rows.insert(note.serverId(), Row{note.serverVersion(), keyOf(note), true});
    });
}

bool CListedNotes::isUnchanged(const CNoteItem &remote) const
{
    const auto found = m_rows.constFind(remote.serverId());
    if (found == m_rows.cend() || !found->single || found->key.isEmpty())
        return false;
    // A version the row lacks is taken (CNoteReconciler: RecordVersion).
    if (remote.serverVersion() > 0 && found->version != remote.serverVersion())
        return false;
    return keyOf(remote) == found->key;
}

QByteArray CListedNotes::keyOf(const CNoteItem &note)
{
    // Attachments are matched in any order, repetitions have lists of their own: those notes are
    // compared as objects.
    if (!note.attachments().isEmpty() || !note.recurrence().isEmpty())
        return QByteArray();
    const QString title = note.title();
    const QString md5 = note.md5();
    const CNoteAlarms &alarms = note.alarms();
    QByteArray key;
    key.reserve(64 + 2 * (title.size() + md5.size()) + 4 * alarms.minutesBefore.size());
    put(key, qint32(note.state()));
    put(key, qint32(note.type()));
    putText(key, md5);
    putText(key, title);
    putTime(key, note.setAt());
    putTime(key, note.endAt());
    put(key, qint32(alarms.minutesBefore.size()));
    for (const int minutes : alarms.minutesBefore)
        put(key, qint32(minutes));
    putTime(key, alarms.acknowledgedUpTo);
    putTime(key, alarms.snoozedUntil);
    return key;
}
