#pragma once

#include "CFormFields.h"
#include "CServerNote.h"

#include <QString>

// Reads and checks the note fields of an update_note_item call.
class CNoteFormReader
{
public:
    explicit CNoteFormReader(const CFormFields &fields);

    // withServerId: the call changes an existing note and must name it in "note_id".
    bool read(bool withServerId, CServerNote *note);
    const QString &error() const { return m_error; }
    // The note was refused for its size (too many attachments), not for a malformed field.
    bool tooLarge() const { return m_tooMany; }

    static constexpr int kMaxClientKeyBytes = 128;
    // Five form fields each: with the note's own they stay within the HTTP
    // library's 1,024 parts of a request.
    static constexpr int kMaxAttachments = 200;
    static const QString kTooManyAttachments;
    // Alarms: at most this many a note, each at most four weeks before the start.
    static constexpr int kMaxAlarms = 32;
    static constexpr int kMaxAlarmMinutes = 4 * 7 * 24 * 60;
    // Each repetition field (a long list of exceptions is the largest).
    static constexpr int kMaxRecurrenceFieldBytes = 65536;

private:
    bool readAttachments(QList<CServerAttachment> *attachments);
    // "base_version" of a change, "client_key" of an insert.
    bool readConditions(bool withServerId, CServerNote *note);
    // "alarms", "acknowledged_up_to" and "snoozed_until".
    bool readAlarms(CServerNote *note);
    bool readRecurrence(CServerNote *note);
    bool fail(const QString &error);

    const CFormFields &m_fields;
    QString m_error;
    bool m_tooMany = false;
};
