/*
 * Keeps the alarm state of a note as one row of note_alarms and works out what a client's write
 * makes of it. mergedWith touches no database: it builds on a state that read has loaded, and its
 * result lasts only once handed to write, which replaces the stored texts and version together.
 * The queries run on the caller's connection and so belong to a transaction open there.
 */
#include "CServerNoteAlarms.h"

#include "CServerNote.h"

#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

bool run(QSqlQuery &query)
{
    if (query.exec())
        return true;
    qWarning() << "note alarms query failed:" << query.lastError().text();
    return false;
}

} // namespace

bool CServerNoteAlarms::read(QSqlDatabase &db, qint64 noteId, CServerNoteAlarms *out)
{
    *out = CServerNoteAlarms();
    // The reset above means a failed query leaves defaults behind, not values from an earlier
    // call.
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "SELECT alarms, acknowledged_up_to, snoozed_until, text_version FROM note_alarms WHERE note_id = ?"));
    query.addBindValue(noteId);
    if (!run(query))
        return false;
    // No row is a success too; exists stays false and tells the two cases apart.
    if (!query.next())
        return true;
    out->exists = true;
    out->alarms = query.value(0).toString();
    out->acknowledgedUpTo = query.value(1).toString();
    out->snoozedUntil = query.value(2).toString();
    out->textVersion = query.value(3).toLongLong();
    return true;
}

// Inserts or overwrites by note_id. On a conflict user_id is not updated, so a row keeps the
// account it was created with.
bool CServerNoteAlarms::write(QSqlDatabase &db, qint64 userId, qint64 noteId, const CServerNoteAlarms &alarms)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral(
        "INSERT INTO note_alarms (note_id, user_id, alarms, acknowledged_up_to, snoozed_until, text_version)"
        " VALUES (?, ?, ?, ?, ?, ?) ON CONFLICT (note_id) DO UPDATE SET alarms = excluded.alarms,"
        " acknowledged_up_to = excluded.acknowledged_up_to, snoozed_until = excluded.snoozed_until,"
        " text_version = excluded.text_version"));
    query.addBindValue(noteId);
    query.addBindValue(userId);
    // Qt binds a null QString as SQL NULL, so null texts are stored as empty ones.
    query.addBindValue(alarms.alarms.isNull() ? QStringLiteral("") : alarms.alarms);
    query.addBindValue(alarms.acknowledgedUpTo.isNull() ? QStringLiteral("") : alarms.acknowledgedUpTo);
    query.addBindValue(alarms.snoozedUntil.isNull() ? QStringLiteral("") : alarms.snoozedUntil);
    query.addBindValue(alarms.textVersion);
    return run(query);
}

// Succeeds as well when no row matches both the note and the account.
bool CServerNoteAlarms::remove(QSqlDatabase &db, qint64 userId, qint64 noteId)
{
    QSqlQuery query(db);
    query.prepare(QStringLiteral("DELETE FROM note_alarms WHERE note_id = ? AND user_id = ?"));
    query.addBindValue(noteId);
    query.addBindValue(userId);
    return run(query);
}

CServerNoteAlarms CServerNoteAlarms::mergedWith(const CServerNote &sent) const
{
    // The copy carries exists and textVersion over unchanged; a caller that changed the note's
    // text has to set textVersion itself.
    CServerNoteAlarms merged = *this;
    if (!sent.alarms)
        return merged;
    merged.alarms = *sent.alarms;
    // The texts sort as the instants they name.
    if (sent.acknowledgedUpTo > merged.acknowledgedUpTo)
        merged.acknowledgedUpTo = sent.acknowledgedUpTo;
    // The snooze is replaced even by an empty one, while the acknowledgement only moves forward.
    // With 09:00 acknowledged, a snooze sent for 08:30 the same day is cleared below, and one for
    // 09:10 stays.
    merged.snoozedUntil = sent.snoozedUntil;
    // A snooze answered since, here or on another device, is over.
    if (!merged.snoozedUntil.isEmpty() && merged.snoozedUntil <= merged.acknowledgedUpTo)
        merged.snoozedUntil.clear();
    return merged;
}
