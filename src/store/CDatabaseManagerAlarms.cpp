// A note's alarms, kept in a table of their own beside the note's row: only notes with alarms
// have one, with the owner, type, date and title that reminders need, so the next due alarm is
// found without reading a note's row (a walk over thousands of them cost the start more than
// everything else together). Hidden notes are left out through their partial index.
#include "CDatabaseManager.h"

#include "CListingRows.h"
#include "CNoteItem.h"
#include "CStoreQuery.h"
#include "DateTimeText.h"
#include "ItemCodes.h"

#include <QLoggingCategory>
#include <QSqlError>
#include <QVariant>

#include <algorithm>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace {

// The primary key on note_id allows one row per note, which is what lets INSERT OR REPLACE act as
// an update. A NULL in acknowledged_up_to or snoozed_until means that no such time is set.
const char kAlarmsTable[] = "CREATE TABLE IF NOT EXISTS note_alarms(note_id INTEGER PRIMARY KEY, "
                            "alarms TEXT NOT NULL DEFAULT '', acknowledged_up_to TEXT, snoozed_until TEXT, "
                            "user_id INTEGER, type INTEGER, set_at TEXT, title TEXT)";
const char kAlarmsUserIndex[] = "CREATE INDEX IF NOT EXISTS note_alarms_user ON note_alarms(user_id)";
// However a note row goes, its alarms go with it, unless the note went to the trash: a restored
// note takes them back, and purging the trash removes them.
const char kAlarmsDeleteTrigger[] = "CREATE TRIGGER notes_alarms_ad AFTER DELETE ON notes "
                                    "WHEN old.id NOT IN (SELECT id FROM trash_notes) BEGIN "
                                    "DELETE FROM note_alarms WHERE note_id = old.id; END";
// Yields the trigger's own SQL as SQLite stored it, so addAlarmsDeleteTrigger can tell the forms
// apart by their text.
const char kAlarmsTriggerText[] = "SELECT sql FROM sqlite_master WHERE type = 'trigger' AND name = 'notes_alarms_ad'";
// The replace drops the old row first, so a column missing here would fall back to its default
// instead of keeping its value. Each change therefore has to bind the full set.
const char kWriteAlarms[] =
    "INSERT OR REPLACE INTO note_alarms (note_id, alarms, acknowledged_up_to, snoozed_until, user_id, type, set_at, "
    "title) VALUES (:id, :alarms, :acknowledged, :snoozed, :user_id, :type, :set_at, :title)";
// Per account and store: up to when this device's reminders were shown.
const char kReminderStateTable[] =
    "CREATE TABLE IF NOT EXISTS reminder_state(user_id INTEGER PRIMARY KEY, last_notified TEXT)";
const char kDeleteAlarms[] = "DELETE FROM note_alarms WHERE note_id = :id";

// An invalid time becomes NULL, not an empty text. Reading turns NULL back into an invalid
// QDateTime, so "not set" survives the round trip.
QVariant dateTimeCell(const QDateTime &at)
{
    return at.isValid() ? QVariant(DateTimeText::format(at)) : QVariant();
}

// One cell of a listing: "alarms|acknowledged|snoozed".
void readAlarmsText(const QString &cell, CNoteAlarms *alarms)
{
    // Empty parts are kept by split, so a cell "x||" still gives three parts, with both times
    // unset. With another number of parts, or offsets that setOffsetsText refuses, the times are
    // left untouched.
    const QStringList parts = cell.split(QLatin1Char('|'));
    if (parts.size() != 3 || !alarms->setOffsetsText(parts.at(0)))
        return;
    alarms->acknowledgedUpTo = parts.at(1).isEmpty() ? QDateTime() : DateTimeText::parse(parts.at(1));
    alarms->snoozedUntil = parts.at(2).isEmpty() ? QDateTime() : DateTimeText::parse(parts.at(2));
}

} // namespace

// Sets m_notesHaveAlarms, which the other methods here test before they touch these tables. It is
// true only when all three statements succeed; the chain stops at the first failure, so lastError
// belongs to the statement that failed.
void CDatabaseManager::addAlarmsTable()
{
    CStoreQuery query(m_db);
    m_notesHaveAlarms = query.exec(QLatin1String(kAlarmsTable)) && query.exec(QLatin1String(kAlarmsUserIndex))
                        && query.exec(QLatin1String(kReminderStateTable));
    if (!m_notesHaveAlarms)
        qCWarning(lcStore) << "cannot add the note alarms table:" << query.lastError().text();
}

// Has to run after addAlarmsTable, whose result it tests. The trigger is replaced only when its
// stored text lacks "trash_notes", so a file that already has the exception gets no schema change.
void CDatabaseManager::addAlarmsDeleteTrigger()
{
    if (!m_notesHaveAlarms)
        return;
    // Files made before the trash kept alarms have the trigger without the trash's exception.
    CStoreQuery current(m_db);
    if (current.exec(QLatin1String(kAlarmsTriggerText)) && current.next()
        && current.value(0).toString().contains(QLatin1String("trash_notes")))
        return;
    // Ends the read of the schema table before the statements below change that table.
    current.finish();
    CStoreQuery query(m_db);
    // The CREATE has no IF NOT EXISTS, so it would fail while a trigger of that name is still
    // there.
    if (!query.exec(QStringLiteral("DROP TRIGGER IF EXISTS notes_alarms_ad"))
        || !query.exec(QLatin1String(kAlarmsDeleteTrigger)))
        qCWarning(lcStore) << "cannot add the note alarms trigger:" << query.lastError().text();
}

// Gives a piece of a select list over notes, with its own leading comma. Without the table it
// gives NULL, so the column count and the positions after it stay the same. IFNULL is needed
// because joining with NULL in SQL makes the whole text NULL, which would lose the offsets of a
// note that was not snoozed.
QString CDatabaseManager::alarmsColumn() const
{
    if (!m_notesHaveAlarms)
        return QStringLiteral(", NULL");
    return QStringLiteral(", (SELECT alarms || '|' || IFNULL(acknowledged_up_to, '') || '|' || IFNULL(snoozed_until, "
                          "'') FROM note_alarms WHERE note_id = notes.id)");
}

void CDatabaseManager::readAlarmsColumn(const CListingRows &row, int column, CNoteItem *note)
{
    // NULL stands both for a note without a row and for a store without the table; in either case
    // the note's alarms are left as they are.
    const QString cell = row.textAt(column);
    if (cell.isNull())
        return;
    CNoteAlarms alarms;
    readAlarmsText(cell, &alarms);
    note->setAlarms(alarms);
}

// Returns an empty string on success, and also when the store has no alarms table; other text
// means failure. The owner written is the current account, not one taken from the note.
QString CDatabaseManager::writeAlarms(int localId, const CNoteItem &note)
{
    if (!m_notesHaveAlarms)
        return QString();
    const CNoteAlarms &alarms = note.alarms();
    // A note whose alarms were all removed loses its row, and the acknowledged and snoozed times
    // go with it. The delete statement has :id as its only placeholder, so the rest is bound for
    // the write alone.
    CStoreQuery &query = statement(alarms.isEmpty() ? kDeleteAlarms : kWriteAlarms);
    query.bindValue(QStringLiteral(":id"), localId);
    if (!alarms.isEmpty()) {
        query.bindValue(QStringLiteral(":alarms"), alarms.offsetsText());
        query.bindValue(QStringLiteral(":acknowledged"), dateTimeCell(alarms.acknowledgedUpTo));
        query.bindValue(QStringLiteral(":snoozed"), dateTimeCell(alarms.snoozedUntil));
        query.bindValue(QStringLiteral(":user_id"), m_currentUserId);
        query.bindValue(QStringLiteral(":type"), note.type());
        query.bindValue(QStringLiteral(":set_at"), DateTimeText::format(note.setAt()));
        query.bindValue(QStringLiteral(":title"), note.title());
    }
    if (!query.exec()) {
        const QString text = query.lastError().text();
        // A driver error without text becomes a single space, since an empty result would read as
        // success.
        return text.isEmpty() ? QStringLiteral(" ") : text;
    }
    return QString();
}

QList<CAlarmedNote> CDatabaseManager::alarmedNotes()
{
    QList<CAlarmedNote> out;
    if (!m_db.isOpen() || !m_notesHaveAlarms || m_currentUserId < 1)
        return out;
    // The binary search below relies on this list being in ascending order of id.
    const QList<int> hidden = storedHiddenOfAccount();
    // Occurrences an override stands in for ring as the override, not as the series.
    const QMultiHash<QString, QDateTime> overridden = overriddenStarts();
    // Rows of trashed notes stay in note_alarms, so the test against notes keeps them from
    // ringing.
    CListingRows rows(m_db, QStringLiteral("SELECT note_id, type, title, set_at, alarms, acknowledged_up_to, "
                                           "snoozed_until FROM note_alarms WHERE user_id = ? AND note_id IN "
                                           "(SELECT id FROM notes) ORDER BY note_id"));
    rows.bind(1, m_currentUserId);
    while (rows.next()) {
        if (!hidden.isEmpty() && std::binary_search(hidden.cbegin(), hidden.cend(), rows.intAt(0)))
            continue;
        CAlarmedNote note;
        note.localId = rows.intAt(0);
        note.type = rows.intAt(1);
        note.title = rows.textAt(2);
        note.setAt = DateTimeText::parse(rows.textAt(3));
        // A row whose offsets cannot be read is left out whole, without stopping the listing.
        if (!note.alarms.setOffsetsText(rows.textAt(4)))
            continue;
        const QString acknowledged = rows.textAt(5);
        const QString snoozed = rows.textAt(6);
        if (!acknowledged.isEmpty())
            note.alarms.acknowledgedUpTo = DateTimeText::parse(acknowledged);
        if (!snoozed.isEmpty())
            note.alarms.snoozedUntil = DateTimeText::parse(snoozed);
        // The rule comes from m_recurrence in memory, looked up by local id, not from this query.
        // A note without an entry there keeps the default rule and end.
        const auto repeats = m_recurrence.find(note.localId);
        if (repeats != m_recurrence.end()) {
            const CNoteRecurrence &recurrence = repeats->second.recurrence;
            note.endAt = repeats->second.endAt;
            note.rule = recurrence.rule;
            note.exceptions = recurrence.exceptions;
            // The starts of overrides are added to the series' own exceptions: two exceptions and
            // three overrides give five entries. An empty uid identifies no series, so it is not
            // looked up.
            if (recurrence.isSeries() && !recurrence.seriesUid.isEmpty())
                note.exceptions += overridden.values(recurrence.seriesUid);
        }
        out.append(note);
    }
    return out;
}

// An invalid time is returned alike for a closed store, no account, no row, a NULL cell or a
// failed query, so callers cannot tell these apart.
QDateTime CDatabaseManager::lastNotified()
{
    if (!m_db.isOpen() || !m_notesHaveAlarms || m_currentUserId < 1)
        return QDateTime();
    CStoreQuery query(m_db);
    query.prepare(QStringLiteral("SELECT last_notified FROM reminder_state WHERE user_id = :user"));
    query.bindValue(QStringLiteral(":user"), m_currentUserId);
    if (!query.exec() || !query.next() || query.value(0).isNull())
        return QDateTime();
    return DateTimeText::parse(query.value(0).toString());
}

// Keeps one row per account, replaced at each call. An invalid time is stored as NULL and read
// back by lastNotified as invalid. False means nothing was stored.
bool CDatabaseManager::setLastNotified(const QDateTime &at)
{
    if (!m_db.isOpen() || !m_notesHaveAlarms || m_currentUserId < 1)
        return false;
    CStoreQuery query(m_db);
    query.prepare(QStringLiteral("INSERT OR REPLACE INTO reminder_state (user_id, last_notified) VALUES (:user, :at)"));
    query.bindValue(QStringLiteral(":user"), m_currentUserId);
    query.bindValue(QStringLiteral(":at"), dateTimeCell(at));
    return query.exec();
}
