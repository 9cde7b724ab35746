#pragma once

#include <QtGlobal>

#include <string>
#include <string_view>

// Writes the "notes" array of a list page straight from the database's row
// buffers into the answer: the most frequent large answer, so no per-note
// objects and no copies of the values on the way. Texts are the stored UTF-8.
class CListPageJson
{
public:
    // Appends to *out, which must outlive this writer; the array starts at once.
    explicit CListPageJson(std::string *out);

    struct Note
    {
        qint64 id;
        qint64 type;
        std::string_view setAt;
        std::string_view title;
        std::string_view md5;
        qint64 contentSize;
    };
    struct Attachment
    {
        qint64 id;
        std::string_view fileName;
        qint64 contentSize;
        std::string_view md5;
    };

    // A note's alarm fields; null views when the note has no alarms row.
    struct Alarms
    {
        std::string_view alarms;
        std::string_view acknowledgedUpTo;
        std::string_view snoozedUntil;
        bool stored = false;
    };

    // A note's fields up to its attachments, which follow one by one.
    void beginNote(const Note &note);
    void addAttachment(const Attachment &attachment);
    // How the note repeats; each empty text is left out.
    struct Recurrence
    {
        std::string_view rule;
        std::string_view exceptions;
        std::string_view seriesUid;
        std::string_view recurrenceId;
        std::string_view endAt;
    };
    void endNote(qint64 version);
    // The same, with the note's repetition keys after the usual ones.
    void endNote(qint64 version, const Recurrence &recurrence);
    // The next note's alarm keys, written after all its others: "alarms" always (empty for a note
    // without), the answers when stored.
    void setAlarms(const Alarms &alarms) { m_alarms = alarms; }
    // Closes the array.
    void finish();

private:
    void appendAlarms();

    std::string *m_out;
    Alarms m_alarms;
    bool m_firstNote = true;
    bool m_firstAttachment = true;
};
