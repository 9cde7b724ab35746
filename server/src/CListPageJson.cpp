#include "CListPageJson.h"

#include "CJsonWriter.h"

namespace {

// The key comes with its punctuation, as in ,"type": and is copied unescaped.
void appendMember(std::string *out, std::string_view key, qint64 number)
{
    out->append(key);
    CJsonWriter::appendNumber(out, number);
}

void appendMember(std::string *out, std::string_view key, std::string_view utf8)
{
    out->append(key);
    CJsonWriter::appendQuoted(out, utf8);
}

} // namespace

CListPageJson::CListPageJson(std::string *out)
    : m_out(out)
{
    *m_out += '[';
}

void CListPageJson::beginNote(const Note &note)
{
    if (!m_firstNote)
        *m_out += ',';
    m_firstNote = false;
    // Each note opens its own attachments array, whose first element again takes no comma.
    m_firstAttachment = true;
    appendMember(m_out, "{\"id\":", note.id);
    appendMember(m_out, ",\"type\":", note.type);
    appendMember(m_out, ",\"set_at\":", note.setAt);
    appendMember(m_out, ",\"title\":", note.title);
    appendMember(m_out, ",\"md5\":", note.md5);
    appendMember(m_out, ",\"content_size\":", note.contentSize);
    m_out->append(",\"attachments\":[");
}

void CListPageJson::addAttachment(const Attachment &attachment)
{
    if (!m_firstAttachment)
        *m_out += ',';
    m_firstAttachment = false;
    appendMember(m_out, "{\"id\":", attachment.id);
    appendMember(m_out, ",\"filename\":", attachment.fileName);
    appendMember(m_out, ",\"md5\":", attachment.md5);
    appendMember(m_out, ",\"content_size\":", attachment.contentSize);
    *m_out += '}';
}

void CListPageJson::appendAlarms()
{
    appendMember(m_out, ",\"alarms\":", m_alarms.alarms);
    if (m_alarms.stored) {
        appendMember(m_out, ",\"acknowledged_up_to\":", m_alarms.acknowledgedUpTo);
        appendMember(m_out, ",\"snoozed_until\":", m_alarms.snoozedUntil);
    }
    m_alarms = Alarms();
}

void CListPageJson::endNote(qint64 version)
{
    appendMember(m_out, "],\"version\":", version);
    appendAlarms();
    *m_out += '}';
}

void CListPageJson::endNote(qint64 version, const Recurrence &recurrence)
{
    appendMember(m_out, "],\"version\":", version);
    const std::pair<std::string_view, std::string_view> members[] = {
        {",\"rrule\":", recurrence.rule},           {",\"exdates\":", recurrence.exceptions},
        {",\"series_uid\":", recurrence.seriesUid}, {",\"recurrence_id\":", recurrence.recurrenceId},
        {",\"end_at\":", recurrence.endAt},
    };
    for (const auto &[key, value] : members) {
        if (!value.empty())
            appendMember(m_out, key, value);
    }
    appendAlarms();
    *m_out += '}';
}

void CListPageJson::finish()
{
    *m_out += ']';
}
