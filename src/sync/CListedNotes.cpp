#include "CListedNotes.h"

#include "CNoteItem.h"

#include <cstring>

namespace {

// The key's fields in one order, written by CKeyWriter and checked in place by CKeyMatcher, so
// that a listed note is compared without building its key.
template<typename Sink> void keyFields(Sink &sink, const CNoteItem &note)
{
    sink.number(note.state());
    sink.number(note.type());
    sink.text(note.md5());
    sink.text(note.title());
    const QList<int> &leads = note.alarms().minutesBefore;
    sink.number(qint32(leads.size()));
    for (const int minutes : leads)
        sink.number(minutes);
}

class CKeyWriter
{
public:
    explicit CKeyWriter(QByteArray &key)
        : m_key(key)
    {
    }
    void number(qint32 value) { m_key.append(reinterpret_cast<const char *>(&value), sizeof value); }
    void text(const QString &text)
    {
        number(qint32(text.size()));
        if (!text.isEmpty())
            m_key.append(reinterpret_cast<const char *>(text.constData()), text.size() * qsizetype(sizeof(QChar)));
    }

private:
    QByteArray &m_key;
};

class CKeyMatcher
{
public:
    explicit CKeyMatcher(const QByteArray &key)
        : m_key(key)
    {
    }
    void number(qint32 value) { compare(&value, sizeof value); }
    void text(const QString &text)
    {
        number(qint32(text.size()));
        compare(text.constData(), size_t(text.size()) * sizeof(QChar));
    }
    bool matches() const { return m_same && m_at == m_key.size(); }

private:
    void compare(const void *bytes, size_t size)
    {
        if (!m_same || size == 0)
            return;
        if (m_key.size() - m_at < qsizetype(size) || std::memcmp(m_key.constData() + m_at, bytes, size) != 0) {
            m_same = false;
            return;
        }
        m_at += qsizetype(size);
    }

    const QByteArray &m_key;
    qsizetype m_at = 0;
    bool m_same = true;
};

// Attachments are matched in any order, repetitions have lists of their own: those notes are
// compared as objects.
bool hasKey(const CNoteItem &note)
{
    return note.attachments().isEmpty() && note.recurrence().isEmpty();
}

} // namespace

void CListedNotes::add(const CNoteItem &note)
{
    const auto found = m_rows.find(note.serverId());
    if (found != m_rows.end()) {
        found->single = false;
        return;
    }
    Row row;
    row.version = note.serverVersion();
    if (hasKey(note)) {
        CKeyWriter writer(row.key);
        keyFields(writer, note);
    }
    row.setAt = note.setAt();
    row.endAt = note.endAt();
    row.acknowledgedUpTo = note.alarms().acknowledgedUpTo;
    row.snoozedUntil = note.alarms().snoozedUntil;
    m_rows.insert(note.serverId(), row);
}

bool CListedNotes::isUnchanged(const CNoteItem &remote) const
{
    const auto found = m_rows.constFind(remote.serverId());
    if (found == m_rows.cend() || !found->single || found->key.isEmpty() || !hasKey(remote))
        return false;
    // A version the row lacks is taken (CNoteReconciler: RecordVersion).
    if (remote.serverVersion() > 0 && found->version != remote.serverVersion())
        return false;
    // Date-times by their own equality (the same instant, or both invalid).
    if (remote.setAt() != found->setAt || remote.endAt() != found->endAt
        || remote.alarms().acknowledgedUpTo != found->acknowledgedUpTo
        || remote.alarms().snoozedUntil != found->snoozedUntil)
        return false;
    CKeyMatcher matcher(found->key);
    keyFields(matcher, remote);
    return matcher.matches();
}
