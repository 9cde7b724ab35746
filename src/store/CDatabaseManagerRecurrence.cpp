// How notes repeat and when schedules end: one row per such note in a table of its own, so that
// the notes table and its listing index stay as older programs know them. An older program shows
// a series once, at its first date, and its edits of the note keep the row (keyed by note id).
// A note moved to the trash keeps its row (a restored one takes it along); a row whose note is
// gone (purged, or deleted by an older program) is never listed and goes at the next open.
#include "CDatabaseManager.h"

#include "CNoteItem.h"
#include "CStoreQuery.h"
#include "DateTimeText.h"

#include <QLoggingCategory>
#include <QSignalBlocker>
#include <QSqlError>
#include <QVariant>

// Works with two copies of the same data: the note_recurrence table and the map m_recurrence,
// keyed by note id. Opening the table fills the map, and from then on questions about series and
// overrides are answered from it, with notesOf called only to turn the ids found into note
// objects. A write goes to the table first and reaches the map once the statement has succeeded.
// The map must be cleared and loaded again whenever rows are changed behind it, as the trash does.
Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace {

const char kRecurrenceTable[] =
    "CREATE TABLE IF NOT EXISTS note_recurrence(note_id INTEGER PRIMARY KEY, rule TEXT, exceptions TEXT, "
    "series_uid TEXT, recurrence_id TEXT, end_at TEXT)";
const char kDropOrphans[] = "DELETE FROM note_recurrence WHERE note_id NOT IN (SELECT id FROM notes) AND note_id NOT "
                            "IN (SELECT id FROM trash_notes)";
// REPLACE works on the primary key note_id and writes the whole row anew, so every column has to
// be bound on each write.
const char kWriteRecurrence[] =
    "INSERT OR REPLACE INTO note_recurrence(note_id, rule, exceptions, series_uid, "
    "recurrence_id, end_at) VALUES (:id, :rule, :exceptions, :uid, :recurrence_id, :end_at)";
const char kDeleteRecurrence[] = "DELETE FROM note_recurrence WHERE note_id = :id";

// An invalid time becomes a null string, which optionalDateTime turns back into an invalid time on
// loading.
QString optionalText(const QDateTime &at)
{
    return at.isValid() ? DateTimeText::format(at) : QString();
}

QDateTime optionalDateTime(const QString &text)
{
    return text.isEmpty() ? QDateTime() : DateTimeText::parse(text);
}

} // namespace

void CDatabaseManager::openRecurrenceTable()
{
    // Cleared here because loadRecurrenceRows only adds or overwrites entries.
    m_recurrence.clear();
    CStoreQuery query(m_db);
    m_recurrenceTable = query.exec(QLatin1String(kRecurrenceTable));
    if (!m_recurrenceTable) {
        // A read-only older file: read what is there, if anything.
        m_recurrenceTable = m_db.tables(QSql::Tables).contains(QStringLiteral("note_recurrence"));
        if (!m_recurrenceTable)
            qCWarning(lcStore) << "cannot make the repetition table:" << query.lastError().text();
    }
    // Made before this (the trash's table comes with the notes' tables); without it nothing goes.
    CStoreQuery(m_db).exec(QLatin1String(kDropOrphans));
    loadRecurrenceRows();
}

void CDatabaseManager::loadRecurrenceRows()
{
    if (!m_recurrenceTable)
        return;
    CStoreQuery query(m_db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("SELECT note_id, rule, exceptions, series_uid, recurrence_id, end_at FROM "
                                   "note_recurrence")))
        return;
    while (query.next()) {
        RecurrenceRow row;
        row.recurrence.rule = query.value(1).toString();
        row.recurrence.exceptions = CNoteRecurrence::exceptionsFromText(query.value(2).toString());
        row.recurrence.seriesUid = query.value(3).toString();
        row.recurrence.recurrenceId = optionalDateTime(query.value(4).toString());
        row.endAt = optionalDateTime(query.value(5).toString());
        m_recurrence[query.value(0).toInt()] = row;
    }
}

void CDatabaseManager::applyRecurrence(CNoteItem *note) const
{
    // A note without a row is left as it is, not reset.
    const auto found = m_recurrence.find(note->localId());
    if (found == m_recurrence.end())
        return;
    // Filling in stored values is no edit, so listeners of the note must not hear of it.
    const QSignalBlocker quiet(note);
    note->setRecurrence(found->second.recurrence);
    note->setEndAt(found->second.endAt);
}

QString CDatabaseManager::writeRecurrence(const CNoteItem *note)
{
    const int id = note->localId();
    const auto found = m_recurrence.find(id);
    const bool empty = note->recurrence().isEmpty() && !note->endAt().isValid();
    // Without a row there is nothing to do if the note is empty too; with one, if both parts are
    // equal. So a note that lost its rule but still has a row goes on, and the row is deleted.
    if (found == m_recurrence.end()
            ? empty
            : found->second.recurrence == note->recurrence() && found->second.endAt == note->endAt())
        return QString();
    // Reached only when something has to change, so plain notes can be saved even without the
    // table.
    if (!m_recurrenceTable)
        return tr("This store cannot keep repetitions.");
    CStoreQuery &query = statement(empty ? kDeleteRecurrence : kWriteRecurrence);
    query.bindValue(QStringLiteral(":id"), id);
    if (!empty) {
        query.bindValue(QStringLiteral(":rule"), note->recurrence().rule);
        query.bindValue(QStringLiteral(":exceptions"), note->recurrence().exceptionsText());
        query.bindValue(QStringLiteral(":uid"), note->recurrence().seriesUid);
        query.bindValue(QStringLiteral(":recurrence_id"), optionalText(note->recurrence().recurrenceId));
        query.bindValue(QStringLiteral(":end_at"), optionalText(note->endAt()));
    }
    if (!query.exec()) {
        const QString text = query.lastError().text();
        // An empty string means success to the caller, hence a space for an error without text.
        return text.isEmpty() ? QStringLiteral(" ") : text;
    }
    if (empty)
        m_recurrence.erase(id);
    else
        m_recurrence[id] = RecurrenceRow{note->recurrence(), note->endAt()};
    return QString();
}

void CDatabaseManager::forgetRecurrence(int localId)
{
    m_recurrence.erase(localId);
}

// The map gives the candidates, and the loaded note is asked again because it may differ from its
// row. The day counts in full: with 10 March as last, a series first set at 23:00 that day is
// included. Results come in order of note id.
QList<CNoteItem *> CDatabaseManager::seriesStartingBy(const QDate &last)
{
    QList<int> ids;
    for (const auto &entry : m_recurrence) {
        if (entry.second.recurrence.isSeries())
            ids.append(entry.first);
    }
    std::sort(ids.begin(), ids.end());
    QList<CNoteItem *> out;
    for (CNoteItem *note : notesOf(ids)) {
        if (note && note->isSeries() && note->setAt().date() <= last)
            out.append(note);
    }
    return out;
}

QList<CNoteItem *> CDatabaseManager::overridesOf(const QString &seriesUid)
{
    QList<int> ids;
    for (const auto &entry : m_recurrence) {
        if (entry.second.recurrence.isOverride() && entry.second.recurrence.seriesUid == seriesUid)
            ids.append(entry.first);
    }
    std::sort(ids.begin(), ids.end());
    QList<CNoteItem *> out;
    for (CNoteItem *note : notesOf(ids)) {
        if (note && note->isOverride())
            out.append(note);
    }
    return out;
}

CNoteItem *CDatabaseManager::findSeries(const QString &seriesUid)
{
    if (seriesUid.isEmpty())
        return nullptr;
    for (const auto &entry : m_recurrence) {
        if (entry.second.recurrence.isSeries() && entry.second.recurrence.seriesUid == seriesUid) {
            const QList<CNoteItem *> found = notesOf({entry.first});
            // A row whose note cannot be loaded, such as one in the trash, does not end the
            // search; another row may carry the same uid.
            if (!found.isEmpty() && found.front())
                return found.front();
        }
    }
    return nullptr;
}

// Read from the rows alone, without loading notes, so ids of trashed notes can be among them, and
// both series and overrides count.
QMultiHash<QString, int> CDatabaseManager::notesWithSeriesUids(const QSet<QString> &seriesUids) const
{
    QMultiHash<QString, int> out;
    if (seriesUids.isEmpty())
        return out;
    for (const auto &entry : m_recurrence) {
        if (seriesUids.contains(entry.second.recurrence.seriesUid))
            out.insert(entry.second.recurrence.seriesUid, entry.first);
    }
    return out;
}

QMultiHash<QString, QDateTime> CDatabaseManager::overriddenStarts() const
{
    // A multi-hash, as one series can have several overrides: changed dates of 3 and 10 March give
    // two entries under the same uid.
    QMultiHash<QString, QDateTime> out;
    for (const auto &entry : m_recurrence) {
        if (entry.second.recurrence.isOverride())
            out.insert(entry.second.recurrence.seriesUid, entry.second.recurrence.recurrenceId);
    }
    return out;
}
