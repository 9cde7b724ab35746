#pragma once

#include <QSqlDatabase>
#include <QString>

struct CServerNote;

// A note's alarms as the service keeps them, in a table beside the notes (only notes that ever
// had alarms have a row). Answers to reminders (acknowledged up to, snoozed until) change no
// text: the row remembers the version of the note's last text change, so that an update based
// on a version since then is no conflict, and acknowledgements from several devices merge.
struct CServerNoteAlarms
{
    bool exists = false;
    QString alarms; // leads in minutes, comma-separated
    QString acknowledgedUpTo; // "yyyy-MM-dd hh:mm:ss" or empty
    QString snoozedUntil;
    qint64 textVersion = 0;

    bool isEmpty() const { return alarms.isEmpty() && acknowledgedUpTo.isEmpty() && snoozedUntil.isEmpty(); }

    // False when the database failed; a note without a row reads as empty.
    static bool read(QSqlDatabase &db, qint64 noteId, CServerNoteAlarms *out);
    static bool write(QSqlDatabase &db, qint64 userId, qint64 noteId, const CServerNoteAlarms &alarms);
    static bool remove(QSqlDatabase &db, qint64 userId, qint64 noteId);

    // The stored state with what a client sent: its leads and snooze, the later acknowledgement
    // of the two. A client that sent no alarm fields leaves them as they are.
    CServerNoteAlarms mergedWith(const CServerNote &sent) const;
};
