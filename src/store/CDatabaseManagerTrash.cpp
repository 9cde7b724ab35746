// The trash: deleted notes kept, with content and attachments, in tables of their own.
#include "CDatabaseManager.h"

#include "CNoteTextIndex.h"
#include "CStoreFailures.h"
#include "CStoreQuery.h"
#include "CStoreTransaction.h"
#include "DateTimeText.h"

#include <QLoggingCategory>
#include <QSqlRecord>
#include <QVariant>

#include <algorithm>

// Moves notes between the live tables and their trash mirrors by SQL that copies whole rows, using
// the column lists that createTrashAndHistoryTables works out, so that must run first. A deletion
// copies the note and then removes its rows in one transaction. A restore either revives a row
// still waiting for its deletion to reach the server or inserts the copy under a new id and moves
// the dependent rows to it. A purge removes the copy, or strips it down to a marker while the
// note's row still exists. Changes to revisions and repetitions also reset m_historyBytes and
// m_recurrence, which are kept in memory.
Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace {

// Every other column mirrors one of notes (or attachments), added when the source has it: a
// trashed note comes back with every field a later version keeps.
const char kTrashNotesTable[] = "CREATE TABLE IF NOT EXISTS trash_notes(id INTEGER PRIMARY KEY, deleted_at TEXT NOT "
                                "NULL, origin INTEGER NOT NULL DEFAULT 0)";
// Helps emptyExpiredTrash, which compares deleted_at with its cutoff as text and so relies on the
// stored format sorting by time.
const char kTrashNotesIndex[] = "CREATE INDEX IF NOT EXISTS trash_notes_deleted ON trash_notes(deleted_at)";
const char kTrashAttachmentsTable[] = "CREATE TABLE IF NOT EXISTS trash_attachments(id INTEGER PRIMARY KEY)";
// The table is created with an id only; note_id comes from mirrorColumns, so this index can be
// made only after that has run.
const char kTrashAttachmentsIndex[] = "CREATE INDEX IF NOT EXISTS trash_attachments_note ON trash_attachments(note_id)";
// Nothing ties these rows to notes, so they outlive a deleted note and have to be removed
// explicitly. AUTOINCREMENT does not hand out an id again, so a higher id is a later row.
const char kRevisionsTable[] =
    "CREATE TABLE IF NOT EXISTS note_revisions(id INTEGER PRIMARY KEY AUTOINCREMENT, note_id INTEGER NOT NULL, "
    "user_id INTEGER, saved_at TEXT NOT NULL, origin INTEGER NOT NULL, size INTEGER NOT NULL DEFAULT 0, md5 TEXT, "
    "title TEXT, content BLOB)";
const char kRevisionsIndex[] = "CREATE INDEX IF NOT EXISTS note_revisions_note ON note_revisions(note_id, id)";

// The origin of a trash row kept only to tell that its note was deleted for good.
const int kPurgedMarker = 2;

// Callers take an empty string for success, so an error without text is returned as a space.
QString errorText(const CStoreQuery &query)
{
    const QString text = query.lastError().text();
    return text.isEmpty() ? QStringLiteral(" ") : text;
}

// Column names and declared types of a table, id left out.
QList<QPair<QString, QString>> columnsOf(const QSqlDatabase &db, const QString &table)
{
    QList<QPair<QString, QString>> columns;
    CStoreQuery query(db);
    query.setForwardOnly(true);
    if (!query.exec(QStringLiteral("PRAGMA table_info(%1)").arg(table)))
        return columns;
    while (query.next()) {
        const QString name = query.value(1).toString();
        // The statements built from these lists name the id themselves or leave it out on purpose,
        // to get a new one.
        if (name != QLatin1String("id"))
            columns.append({name, query.value(2).toString()});
    }
    return columns;
}

// Makes the mirror have every column of the source; the names the two share.
QStringList mirrorColumns(const QSqlDatabase &db, const QString &source, const QString &mirror)
{
    const QList<QPair<QString, QString>> wanted = columnsOf(db, source);
    const QList<QPair<QString, QString>> present = columnsOf(db, mirror);
    QStringList shared;
    for (const auto &column : wanted) {
        const bool has = std::any_of(present.cbegin(), present.cend(),
                                     [&](const QPair<QString, QString> &c) { return c.first == column.first; });
        if (!has) {
            CStoreQuery add(db);
            // Only name and type are taken over, not constraints or defaults: SQLite refuses to
            // add a NOT NULL column without a default, and rows already in the mirror simply read
            // NULL here.
            if (!add.exec(
                    QStringLiteral("ALTER TABLE %1 ADD COLUMN \"%2\" %3").arg(mirror, column.first, column.second))) {
                qCWarning(lcStore) << "cannot add" << column.first << "to" << mirror << add.lastError().text();
                // Left out of the shared names, so that copying goes on without this column
                // instead of failing as a whole.
                continue;
            }
        }
        // The quotes are part of the entry; whoever looks up a name in these lists has to include
        // them.
        shared.append(QLatin1Char('"') + column.first + QLatin1Char('"'));
    }
    return shared;
}

} // namespace

void CDatabaseManager::createTrashAndHistoryTables()
{
    for (const char *sql :
         {kTrashNotesTable, kTrashNotesIndex, kTrashAttachmentsTable, kRevisionsTable, kRevisionsIndex}) {
        CStoreQuery query(m_db);
        if (!query.exec(QLatin1String(sql)))
            qCWarning(lcStore) << "cannot create the trash or history:" << query.lastError().text();
    }
    // If this list stays empty, copyToTrash refuses to work, and so a deletion fails rather than
    // losing the note.
    m_noteColumns = mirrorColumns(m_db, QStringLiteral("notes"), QStringLiteral("trash_notes"));
    m_attachmentColumns = mirrorColumns(m_db, QStringLiteral("attachments"), QStringLiteral("trash_attachments"));
    CStoreQuery(m_db).exec(QLatin1String(kTrashAttachmentsIndex));
    // Set to -1 wherever revisions may have gone, so that an earlier figure is not used further.
    m_historyBytes = -1;

    CStoreQuery version(m_db);
    // The number is only ever raised: a file marked by a newer program keeps its higher version.
    if (version.exec(QStringLiteral("PRAGMA user_version")) && version.next()
        && version.value(0).toInt() < kSchemaVersion) {
        // Ends the read before the same connection writes the value.
        version.finish();
        CStoreQuery(m_db).exec(QStringLiteral("PRAGMA user_version = %1").arg(kSchemaVersion));
    }
}

CStoreQuery &CDatabaseManager::trashStatement(const QString &sql)
{
    // Looked up first: a query object costs a driver result to build, per call if built each time.
    auto found = m_trashStatements.find(sql);
    // Kept under the full SQL text, so variants of a statement get a query each. A second call
    // with the same text returns the same object, so its bindings and results must be done with by
    // then.
    if (found == m_trashStatements.end())
        found = m_trashStatements.try_emplace(sql, Statement{CStoreQuery(m_db), false}).first;
    Statement &kept = found->second;
    // A statement that could not be prepared stays marked as such and is tried again at the next
    // call.
    if (!kept.prepared)
        kept.prepared = kept.query.prepare(sql);
    return kept.query;
}

void CDatabaseManager::setClock(Clock clock)
{
    m_clock = std::move(clock);
}

QDateTime CDatabaseManager::now() const
{
    // Deletion times and the expiry cutoff both come from here, so a clock that has been set moves
    // them together; without one the system time counts.
    return m_clock ? m_clock() : QDateTime::currentDateTime();
}

// A copy already there (of an earlier deletion) is kept, with the time the note was first
// deleted, or replaced; Refresh replaces it only when the note differs from it (the note came
// back meanwhile) and never a marker of a note deleted for good.
QString CDatabaseManager::copyToTrash(int localId, TrashOrigin origin, TrashCopy copy)
{
    if (m_noteColumns.isEmpty())
        return tr("The trash cannot be written.");
    QStringList sourced;
    // Turns "title" into n."title", the column of the live note.
    for (const QString &column : std::as_const(m_noteColumns))
        sourced.append(QStringLiteral("n.") + column);
    QString condition;
    // IS treats two NULLs as equal. With a plain = a note without a title would not match its own
    // copy, which would then be replaced and get a new deletion time.
    if (copy == TrashCopy::Refresh)
        condition = QStringLiteral(" AND NOT EXISTS (SELECT 1 FROM trash_notes t WHERE t.id = n.id AND (t.origin = %1 "
                                   "OR (t.md5 IS n.md5 AND t.title IS n.title AND t.set_at IS n.set_at)))")
                        .arg(kPurgedMarker);
    // KeepEarlier becomes INSERT OR IGNORE: an existing copy with this id stays untouched and no
    // row counts as affected.
    const bool replace = copy != TrashCopy::KeepEarlier;
    CStoreQuery &query = trashStatement(
        QStringLiteral("INSERT OR %1 INTO trash_notes(id, deleted_at, origin, %2) SELECT n.id, ?, ?, %3 FROM notes n "
                       "WHERE n.id = ?%4")
            .arg(replace ? QStringLiteral("REPLACE") : QStringLiteral("IGNORE"), m_noteColumns.join(QLatin1Char(',')),
                 sourced.join(QLatin1Char(',')), condition));
    // Bound by position: deletion time, origin, then the note id in the WHERE clause.
    query.addBindValue(DateTimeText::format(now()));
    query.addBindValue(int(origin));
    query.addBindValue(localId);
    if (!query.exec())
        return errorText(query);
    // No row affected means that the earlier copy stayed, so its attachments must stay with it.
    if (query.numRowsAffected() > 0) {
        // Only a copy that replaced an earlier one can find that one's attachments there.
        if (replace) {
            // Replacing the note's row leaves its old attachments behind. If the earlier copy had
            // attachments 7 and 8 and the note now has only 8, number 7 would come back with a
            // restore.
            CStoreQuery &old = trashStatement(QStringLiteral("DELETE FROM trash_attachments WHERE note_id = ?"));
            old.addBindValue(localId);
            if (!old.exec())
                return errorText(old);
        }
        if (!m_attachmentColumns.isEmpty()) {
            const QString attachmentColumns = m_attachmentColumns.join(QLatin1Char(','));
            // Attachments keep their ids in the trash, so one already there is overwritten instead
            // of stopping the copy.
            CStoreQuery &attachments = trashStatement(QStringLiteral("INSERT OR REPLACE INTO trash_attachments(id, %1) "
                                                                     "SELECT id, %1 FROM attachments WHERE note_id = ?")
                                                          .arg(attachmentColumns));
            attachments.addBindValue(localId);
            if (!attachments.exec())
                return errorText(attachments);
        }
    }
    return QString();
}

// Opens no transaction of its own; trashNote wraps it in one, so that note, attachments and trash
// copy change together. The trash, history and repetition rows are not touched here.
QString CDatabaseManager::deleteRows(int localId)
{
    // Whoever still holds the note keeps its text once the row has gone.
    if (CNoteItem *held = m_notes.findByLocalId(localId))
        held->takeContentFromSource();
    // Opened before the row goes and asked after the deletes whether the text index could follow.
    // How it is indexed depends on an open transaction and on a background indexer.
    CNoteTextIndex::WriteScope indexed(m_db, CNoteTextIndex::indexingOf(inTransaction(), indexesInBackground()));
    CStoreQuery &query = statement("DELETE FROM notes WHERE id = :id");
    query.bindValue(QStringLiteral(":id"), localId);
    if (!query.exec())
        return errorText(query);
    CStoreQuery &attachments = statement("DELETE FROM attachments WHERE note_id = :id");
    attachments.bindValue(QStringLiteral(":id"), localId);
    if (!attachments.exec())
        return errorText(attachments);
    if (!indexed.written())
        return tr("The note could not be stored.");
    return QString();
}

QString CDatabaseManager::copyDeletedToTrash(int localId)
{
    // Only copies: the note's own row stays until its deletion is settled. Refresh leaves a purge
    // marker alone, so a note deleted for good does not reappear in the trash.
    return copyToTrash(localId, TrashOrigin::Here, TrashCopy::Refresh);
}

QString CDatabaseManager::deleteNote(CNoteItem *note)
{
    return trashNote(note, TrashOrigin::Here);
}

QString CDatabaseManager::trashNote(CNoteItem *note, TrashOrigin origin)
{
    if (!m_db.isOpen())
        return notOpenError();
    CStoreTransaction transaction(*this);
    if (!transaction.isActive())
        return tr("The database is busy.");
    // A note deleted here was copied when it was deleted; a removal by the server's answer
    // keeps that copy (and its time). A note another device deleted replaces any earlier copy.
    QString error = copyToTrash(note->localId(), origin,
                                origin == TrashOrigin::OtherDevice ? TrashCopy::Replace : TrashCopy::KeepEarlier);
    // The copy is selected from the notes table, so it must be made before the row is deleted; if
    // copying fails, the note stays.
    if (error.isEmpty())
        error = deleteRows(note->localId());
    // An error without text gets a general message, as an empty result would read as success.
    if (error.isEmpty() && !transaction.commit())
        error = lastError().text().isEmpty() ? tr("The note could not be moved to the trash.") : lastError().text();
    return error;
}

// Deletes without making a trash copy. Failing to clear the history or the repetition does not
// stop it; the result tells only whether the note's own rows went.
QString CDatabaseManager::purgeNote(CNoteItem *note)
{
    if (!m_db.isOpen())
        return notOpenError();
    CStoreQuery &history = statement("DELETE FROM note_revisions WHERE note_id = :id");
    history.bindValue(QStringLiteral(":id"), note->localId());
    if (history.exec() && history.numRowsAffected() > 0)
        m_historyBytes = -1;
    CStoreQuery &repetition = statement("DELETE FROM note_recurrence WHERE note_id = :id");
    repetition.bindValue(QStringLiteral(":id"), note->localId());
    // The map entry goes only if the row did, so the two stay in step.
    if (repetition.exec())
        forgetRecurrence(note->localId());
    return deleteRows(note->localId());
}

// Attachments go first, as their notes are found through trash_notes. A marker is dropped once its
// note has left the notes table: there is no deletion left to wait for. Errors are not reported.
void CDatabaseManager::dropStaleTrash()
{
    // A deletion the server refused (the note changed elsewhere) brought the note back; its copy
    // in the trash is of no use.
    CStoreQuery(m_db).exec(
        QStringLiteral("DELETE FROM trash_attachments WHERE note_id IN (SELECT t.id FROM trash_notes t "
                       "JOIN notes n ON n.id = t.id WHERE n.state <> %1)")
            .arg(int(StateDeleted)));
    // Looked up by id for each trashed note: a list of every note's id would read the whole
    // notes table (contents and all) on each start.
    CStoreQuery(m_db).exec(QStringLiteral("DELETE FROM trash_notes WHERE EXISTS (SELECT 1 FROM notes n WHERE n.id = "
                                          "trash_notes.id AND n.state <> %1)")
                               .arg(int(StateDeleted)));
    CStoreQuery(m_db).exec(
        QStringLiteral("DELETE FROM trash_notes WHERE origin = %1 AND id NOT IN (SELECT id FROM notes)")
            .arg(kPurgedMarker));
    // The history of notes gone for good elsewhere (an older program keeps none of it).
    CStoreQuery orphans(m_db);
    if (orphans.exec(
            QStringLiteral("DELETE FROM note_revisions WHERE note_id NOT IN (SELECT id FROM notes) AND note_id "
                           "NOT IN (SELECT id FROM trash_notes)"))
        && orphans.numRowsAffected() > 0)
        m_historyBytes = -1;
}

QList<CDatabaseManager::TrashedNote> CDatabaseManager::trashedNotes(const QString &text)
{
    QList<TrashedNote> result;
    if (!m_db.isOpen() || m_noteColumns.isEmpty())
        return result;
    // Text of blanks only counts as no search and lists everything.
    const bool searching = !text.trimmed().isEmpty();
    const QString folded = CNoteTextIndex::fold(text.trimmed());
    CStoreQuery query(m_db);
    query.setForwardOnly(true);
    // Contents are read only for a search, where they become column 8. The NOT EXISTS part hides
    // the copy of a note that is back in use, even before dropStaleTrash removes it.
    query.prepare(
        QStringLiteral(
            "SELECT t.id, t.server_id, t.type, t.title, t.set_at, t.deleted_at, t.origin, t.md5%1 "
            "FROM trash_notes t WHERE t.user_id = ? AND t.origin <> %2 AND NOT EXISTS (SELECT 1 FROM notes n WHERE "
            "n.id = t.id AND n.state <> ?) ORDER BY t.deleted_at DESC, t.id DESC")
            .arg(searching ? QStringLiteral(", t.content") : QString())
            .arg(kPurgedMarker));
    query.addBindValue(m_currentUserId);
    query.addBindValue(int(StateDeleted));
    if (!query.exec())
        return result;
    while (query.next()) {
        TrashedNote note;
        note.localId = query.value(0).toInt();
        note.serverId = query.value(1).toInt();
        note.type = query.value(2).toInt();
        note.title = query.value(3).toString();
        note.setAt = DateTimeText::parse(query.value(4).toString());
        note.deletedAt = DateTimeText::parse(query.value(5).toString());
        // Any stored value other than OtherDevice is shown as deleted here.
        note.origin = query.value(6).toInt() == int(TrashOrigin::OtherDevice) ? TrashOrigin::OtherDevice
                                                                              : TrashOrigin::Here;
        note.md5 = query.value(7).toString();
        // Title and content are folded together as for searchWithoutIndex, so both searches match
        // alike.
        if (searching && !CNoteTextIndex::indexText(note.title, query.value(8).toByteArray()).contains(folded))
            continue;
        result.append(note);
    }
    return result;
}

// Returns the live note, or null with a reason in error, if given. There are two ways: a note
// still stored as deleted only changes its state and keeps its id; one that is gone is inserted
// from its copy under a new id.
CNoteItem *CDatabaseManager::restoreFromTrash(int localId, QString *error)
{
    const auto failWith = [error](const QString &text) -> CNoteItem * {
        if (error)
            *error = text.isEmpty() ? QStringLiteral(" ") : text;
        return nullptr;
    };
    if (!m_db.isOpen())
        return failWith(notOpenError());
    CStoreQuery probe(m_db);
    // The LEFT JOIN tells the two cases apart: n.id is NULL when the row has gone. A marker, a
    // copy of another account or a note already back in use gives no row and so an error.
    probe.prepare(QStringLiteral("SELECT t.id, n.id FROM trash_notes t LEFT JOIN notes n ON n.id = t.id WHERE t.id = ? "
                                 "AND t.user_id = ? AND t.origin <> ? AND (n.id IS NULL OR n.state = ?)"));
    probe.addBindValue(localId);
    probe.addBindValue(m_currentUserId);
    probe.addBindValue(kPurgedMarker);
    probe.addBindValue(int(StateDeleted));
    if (!probe.exec() || !probe.next())
        return failWith(tr("The trash holds no note %1.").arg(localId));
    const bool stillStored = !probe.value(1).isNull();
    // Closes the read before the transaction begins.
    probe.finish();

    CStoreTransaction transaction(*this);
    if (!transaction.isActive())
        return failWith(tr("The database is busy."));
    int restoredId = localId;
    if (stillStored) {
        // Its deletion has not reached the server: the note there is still this one, sent again
        // as a change.
        CStoreQuery state(m_db);
        state.prepare(QStringLiteral("UPDATE notes SET state = ? WHERE id = ?"));
        state.addBindValue(int(StateModified));
        state.addBindValue(localId);
        if (!state.exec())
            return failWith(errorText(state));
    } else {
        // Gone from the server: sent as a new note. A new local id, as the server may remember
        // inserts by the old one.
        QStringList columns = m_noteColumns;
        QStringList values = m_noteColumns;
        // Replaces a copied column by a fixed value in the SELECT list: with "server_id" and
        // "title" the statement reads SELECT 0,"title". A column the mirror lacks is skipped.
        const auto set = [&](const char *column, const QString &value) {
            const qsizetype at = columns.indexOf(QLatin1Char('"') + QLatin1String(column) + QLatin1Char('"'));
            if (at >= 0)
                values[at] = value;
        };
        set("server_id", QStringLiteral("0"));
        set("state", QString::number(int(StateNew)));
        set("server_version", QStringLiteral("NULL"));
        // Indexed within this transaction rather than in the background, so note and index entry
        // are committed together.
        CNoteTextIndex::WriteScope indexed(m_db, CNoteTextIndex::Indexing::BeforeCommit);
        CStoreQuery insert(m_db);
        insert.prepare(QStringLiteral("INSERT INTO notes(%1) SELECT %2 FROM trash_notes WHERE id = ?")
                           .arg(columns.join(QLatin1Char(',')), values.join(QLatin1Char(','))));
        insert.addBindValue(localId);
        if (!insert.exec() || insert.numRowsAffected() < 1)
            return failWith(errorText(insert));
        // The column list holds no id, so SQLite has assigned one. The steps below need it to
        // attach the dependent rows.
        restoredId = insert.lastInsertId().toInt();
        if (!indexed.written())
            return failWith(tr("The note could not be stored."));
        QStringList attachmentValues = m_attachmentColumns;
        const qsizetype noteColumn = m_attachmentColumns.indexOf(QStringLiteral("\"note_id\""));
        if (noteColumn >= 0 && !m_attachmentColumns.isEmpty()) {
            // The same substitution: if note 12 comes back as 40, the SELECT yields 40 as note_id
            // while the WHERE clause still looks for 12.
            attachmentValues[noteColumn] = QString::number(restoredId);
            CStoreQuery attachments(m_db);
            attachments.prepare(
                QStringLiteral("INSERT INTO attachments(%1) SELECT %2 FROM trash_attachments WHERE "
                               "note_id = ?")
                    .arg(m_attachmentColumns.join(QLatin1Char(',')), attachmentValues.join(QLatin1Char(','))));
            attachments.addBindValue(localId);
            if (!attachments.exec())
                return failWith(errorText(attachments));
        }
        // The history and the calendar identity (a file imported again updates this note) follow it.
        for (const char *sql : {"UPDATE note_revisions SET note_id = ? WHERE note_id = ?",
                                "UPDATE calendar_links SET note_id = ? WHERE note_id = ?",
                                "UPDATE note_recurrence SET note_id = ? WHERE note_id = ?",
                                "UPDATE note_alarms SET note_id = ? WHERE note_id = ?"}) {
            CStoreQuery follow(m_db);
            follow.prepare(QLatin1String(sql));
            // New id first, then the old one, in the order of the placeholders.
            follow.addBindValue(restoredId);
            follow.addBindValue(localId);
            if (!follow.exec())
                return failWith(errorText(follow));
        }
    }
    // Done on both ways: once the note is live again, its copy must not remain in the trash.
    for (const char *sql :
         {"DELETE FROM trash_attachments WHERE note_id = ?", "DELETE FROM trash_notes WHERE id = ?"}) {
        CStoreQuery drop(m_db);
        drop.prepare(QLatin1String(sql));
        drop.addBindValue(localId);
        if (!drop.exec())
            return failWith(errorText(drop));
    }
    if (!transaction.commit())
        return failWith(lastError().text());
    // The repetition rows changed their note ids.
    m_recurrence.clear();
    loadRecurrenceRows();

    CNoteItem *note = m_notes.findByLocalId(restoredId);
    if (note) {
        // An object already in memory does not see the UPDATE made in the table, so its state is
        // set to match.
        note->setState(stillStored ? StateModified : StateNew);
        return note;
    }
    // value(0) gives null for an empty list, so a note that could not be loaded ends in the error
    // below.
    note = notesOf({restoredId}).value(0);
    if (!note)
        return failWith(tr("The trash holds no note %1.").arg(localId));
    return note;
}

// The condition may hold one placeholder at most. Each statement contains the subselect once, so
// the value is bound once for each. An empty result means success.
QString CDatabaseManager::purgeTrashRows(const QString &where, const QVariant &value)
{
    if (!m_db.isOpen())
        return notOpenError();
    CStoreTransaction transaction(*this);
    if (!transaction.isActive())
        return tr("The database is busy.");
    const QString ids = QStringLiteral("SELECT id FROM trash_notes WHERE ") + where;
    // A note whose deletion has not reached the server yet leaves a marker without its text:
    // the server's answer would otherwise put it in the trash again.
    const QString statements[] = {
        QStringLiteral("DELETE FROM note_revisions WHERE note_id IN (%1)"),
        QStringLiteral("DELETE FROM calendar_links WHERE note_id IN (%1) AND note_id NOT IN (SELECT id FROM notes)"),
        QStringLiteral("DELETE FROM note_recurrence WHERE note_id IN (%1) AND note_id NOT IN (SELECT id FROM notes)"),
        QStringLiteral("DELETE FROM note_alarms WHERE note_id IN (%1) AND note_id NOT IN (SELECT id FROM notes)"),
        QStringLiteral("DELETE FROM trash_attachments WHERE note_id IN (%1)"),
        QStringLiteral("UPDATE trash_notes SET origin = ") + QString::number(kPurgedMarker)
            + QStringLiteral(", title = NULL, content = NULL WHERE id IN (%1) AND id IN (SELECT id FROM notes)"),
        QStringLiteral("DELETE FROM trash_notes WHERE id IN (%1) AND id NOT IN (SELECT id FROM notes)"),
    };
    // Order matters: ids are found through trash_notes, so its rows are changed last. Say 5 is
    // still in notes and 6 is not: both lose revisions and attachments, 5 becomes a marker without
    // title and content, and 6 loses its links, repetition, alarms and trash row.
    for (const QString &sql : statements) {
        CStoreQuery query(m_db);
        query.prepare(sql.arg(ids));
        // An invalid value stands for a condition without a placeholder.
        if (value.isValid())
            query.addBindValue(value);
        if (!query.exec())
            return errorText(query);
    }
    if (!transaction.commit())
        return lastError().text().isEmpty() ? QStringLiteral(" ") : lastError().text();
    m_historyBytes = -1;
    m_recurrence.clear();
    loadRecurrenceRows();
    return QString();
}

QString CDatabaseManager::purgeTrashed(int localId)
{
    bool found = false;
    // Asking the list limits this to notes the current account can see in its trash; markers and
    // notes back in use are not found.
    for (const TrashedNote &note : trashedNotes()) {
        if (note.localId == localId)
            found = true;
    }
    if (!found)
        return tr("The trash holds no note %1.").arg(localId);
    // The state is checked again in the statements, so that a note in use does not lose its
    // history.
    return purgeTrashRows(
        QStringLiteral("id = ? AND id NOT IN (SELECT id FROM notes WHERE state <> %1)").arg(int(StateDeleted)),
        localId);
}

QString CDatabaseManager::emptyTrash()
{
    // Markers match too: one whose note is still stored stays a marker, the others are deleted.
    return purgeTrashRows(
        QStringLiteral("user_id = ? AND id NOT IN (SELECT id FROM notes WHERE state <> %1)").arg(int(StateDeleted)),
        m_currentUserId);
}

// Returns how many notes went, for all accounts together, and 0 if the purge failed. Fewer than 1
// day turns expiry off.
int CDatabaseManager::emptyExpiredTrash(int days)
{
    if (!m_db.isOpen() || days < 1 || m_noteColumns.isEmpty())
        return 0;
    const CStoreFailures::Upkeep upkeep(m_db.driver());
    // Needed first: the condition below does not look at the state of the live note, so copies of
    // notes back in use must be gone before counting and purging.
    dropStaleTrash();
    // With 30 days on 31 March the cutoff is 1 March at the same time of day; only copies deleted
    // before that go.
    const QString cutoff = DateTimeText::format(now().addDays(-days));
    CStoreQuery count(m_db);
    count.prepare(
        QStringLiteral("SELECT count(*) FROM trash_notes WHERE deleted_at < ? AND origin <> %1").arg(kPurgedMarker));
    count.addBindValue(cutoff);
    if (!count.exec() || !count.next())
        return 0;
    // Counted beforehand, as purgeTrashRows reports only success or an error and the rows are gone
    // afterwards.
    const int expired = count.value(0).toInt();
    count.finish();
    if (expired > 0
        && !purgeTrashRows(QStringLiteral("deleted_at < ? AND origin <> %1").arg(kPurgedMarker), cutoff).isEmpty())
        return 0;
    return expired;
}
