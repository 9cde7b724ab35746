// Note statements and the identity map.
#include "CDatabaseManager.h"

#include "CAttachmentItem.h"
#include "CListingRows.h"
#include "CNoteItem.h"
#include "CNoteTextIndex.h"
#include "CStoreQuery.h"
#include "CStoreTransaction.h"
#include "DateTimeText.h"

#include <QSignalBlocker>
#include <QVariant>

#include <optional>
#include <utility>

namespace {

// Column positions of "SELECT *" on notes.
enum NoteColumn {
    ColId = 0,
    ColServerId = 1,
    ColSetAt = 3,
    ColType = 4,
    ColTitle = 5,
    ColContent = 6,
    ColContentSize = 7,
    ColMd5 = 8,
    ColState = 9,
    ColServerVersion = 10, // added by a later version: older files get it on open
};

const char kInsertNote[] = "INSERT INTO notes (user_id, server_id, type, title, content, content_size, set_at, state, "
                           "md5) VALUES (:user_id, :server_id, :type, :title, :content, :content_size, :set_at, "
                           ":state, :md5)";
const char kInsertNoteWithVersion[] =
    "INSERT INTO notes (user_id, server_id, type, title, content, content_size, set_at, state, md5, server_version) "
    "VALUES (:user_id, :server_id, :type, :title, :content, :content_size, :set_at, :state, :md5, :server_version)";
// By server id, "+user_id" keeps the owner's column out of the index choice: without statistics
// SQLite would walk all the account's notes through the listing index to find one, for every note
// a pass writes.
const char kUpdateStateByServerId[] =
    "UPDATE notes SET state = :state WHERE server_id = :server_id AND +user_id = :owner";
const char kUpdateStateById[] = "UPDATE notes SET server_id = :server_id, state = :state WHERE id = :id";
const char kUpdateFieldsByServerId[] =
    "UPDATE notes SET user_id = :user_id, type = :type, title = :title,content_size = :content_size, md5 = :md5, "
    "set_at = :set_at, state = :state WHERE server_id = :server_id AND +user_id = :owner";
const char kUpdateFieldsById[] =
    "UPDATE notes SET server_id = :server_id, user_id = :user_id, type = :type, title = :title,content_size = "
    ":content_size, md5 = :md5, set_at = :set_at, state = :state WHERE id = :id";
const char kUpdateAllByServerId[] =
    "UPDATE notes SET user_id = :user_id, type = :type, title = :title,content = :content, content_size = "
    ":content_size, md5 = :md5, set_at = :set_at, state = :state WHERE server_id = :server_id AND +user_id = :owner";
const char kUpdateAllById[] =
    "UPDATE notes SET server_id = :server_id, user_id = :user_id, type = :type, title = :title,content = :content, "
    "content_size = :content_size, md5 = :md5, set_at = :set_at, state = :state WHERE id = :id";
const char kUpdateAllWithVersionByServerId[] =
    "UPDATE notes SET user_id = :user_id, type = :type, title = :title,content = :content, content_size = "
    ":content_size, md5 = :md5, set_at = :set_at, state = :state, server_version = :version WHERE server_id = "
    ":server_id AND +user_id = :owner";
const char kUpdateAllWithVersionById[] =
    "UPDATE notes SET server_id = :server_id, user_id = :user_id, type = :type, title = :title,content = :content, "
    "content_size = :content_size, md5 = :md5, set_at = :set_at, state = :state, server_version = :version WHERE id "
    "= :id";

// An error text is never empty, so that callers can tell failure from success.
QString errorText(const CStoreQuery &query)
{
    const QString text = query.lastError().text();
    return text.isEmpty() ? QStringLiteral(" ") : text;
}

} // namespace

void CDatabaseManager::adopt(CNoteItem *note)
{
    if (m_notes.contains(note)) {
        m_notes.reindex(note);
        return;
    }
    m_notes.append(note);
    // Listed notes belong to the store, as the ones it loads do, so none outlives it unowned.
    if (!note->parent())
        note->setParent(this);
    // A listed note deleted by someone else must not stay behind as a dangling pointer. The note
    // tells its store directly: a connection each would cost some 0.4 KB per loaded note. Only a
    // note another store watches already needs one.
    DeletionObserver *self = this;
    if (!note->deletionObserver())
        note->setDeletionObserver(self);
    else if (note->deletionObserver() != self)
        connect(note, &CNoteItem::isDeleting, this, [this, note] { m_notes.remove(note); });
}

void CDatabaseManager::release(CNoteItem *note)
{
    m_serverInserts.remove(note);
    m_notes.remove(note);
    stopWatching(note);
}

void CDatabaseManager::stopWatching(CNoteItem *note)
{
    const DeletionObserver *self = this;
    if (note->deletionObserver() == self)
        note->setDeletionObserver(nullptr);
    disconnect(note, nullptr, this, nullptr);
}

void CDatabaseManager::noteDestroyed(CNoteItem *note)
{
    m_serverInserts.remove(note);
    m_notes.remove(note);
}

bool CDatabaseManager::forgetNote(CNoteItem *note)
{
    if (!m_notes.contains(note))
        return false;
    release(note);
    return true;
}

CAttachmentItem *CDatabaseManager::findAttachmentByLocalId(int id) const
{
    for (const CNoteItem *note : m_notes.notes()) {
        if (CAttachmentItem *attachment = note->findAttachmentByLocalId(id))
            return attachment;
    }
    return nullptr;
}

QString CDatabaseManager::insertNote(CNoteItem *note)
{
    return insertRow(note, NoteFields::All);
}

QString CDatabaseManager::insertServerNote(CNoteItem *note)
{
    // A read-only older file has no version column: the note goes without it, as before.
    QString error = insertRow(note, m_notesHaveVersion ? NoteFields::AllWithVersion : NoteFields::All);
    if (!error.isEmpty() || !m_notes.contains(note))
        return error;
    leaveWrittenContentStored(note);
    if (note->parent() == this)
        m_serverInserts.insert(note);
    return error;
}

void CDatabaseManager::unloadServerInserts()
{
    const QSet<const CNoteItem *> written = std::exchange(m_serverInserts, {});
    for (const CNoteItem *each : written) {
        // Still ours and listed (a failed commit's notes were dropped by the caller already).
        auto *note = const_cast<CNoteItem *>(each);
        // Attachments live on the object only: a note with some stays.
        if (!m_notes.contains(note) || note->parent() != this || note->isFollowed() || !note->attachments().isEmpty())
            continue;
        m_unloadedLocalIds.insert(note->localId());
        if (note->serverId() > 0)
            m_unloadedServerIds.insert(note->serverId());
        release(note);
        note->forgetContentSource();
        delete note;
    }
}

void CDatabaseManager::forgetUnloaded()
{
    m_serverInserts.clear();
    m_unloadedLocalIds.clear();
    m_unloadedServerIds.clear();
}

CNoteItem *CDatabaseManager::findNoteByLocalId(int id)
{
    if (CNoteItem *note = m_notes.findByLocalId(id))
        return note;
    if (!m_unloadedLocalIds.contains(id))
        return nullptr;
    reloadUnloaded(NoteColumnKey::LocalId, id);
    return m_notes.findByLocalId(id);
}

CNoteItem *CDatabaseManager::findNoteByServerId(int id)
{
    if (CNoteItem *note = m_notes.findByServerId(id))
        return note;
    if (!m_unloadedServerIds.contains(id))
        return nullptr;
    reloadUnloaded(NoteColumnKey::ServerId, id);
    return m_notes.findByServerId(id);
}

QList<CNoteItem *> CDatabaseManager::findNotesByServerId(int id)
{
    if (m_unloadedServerIds.contains(id))
        reloadUnloaded(NoteColumnKey::ServerId, id);
    return m_notes.findAllByServerId(id);
}

void CDatabaseManager::reloadUnloaded(NoteColumnKey key, int value)
{
    (key == NoteColumnKey::LocalId ? m_unloadedLocalIds : m_unloadedServerIds).remove(value);
    if (!m_db.isOpen())
        return;
    // The unary plus keeps the account's listing index out of the choice, as for writes.
    const QString column = key == NoteColumnKey::LocalId ? QStringLiteral("id") : QStringLiteral("server_id");
    CListingRows rows(
        m_db, QStringLiteral("SELECT %1 FROM notes WHERE %2 = ? AND +user_id = ?").arg(listedColumns(), column));
    rows.bind(1, value);
    rows.bind(2, m_currentUserId);
    while (rows.next()) {
        if (m_notes.findByLocalId(rows.intAt(ColId)))
            continue;
        CNoteItem *note = noteFromRow(rows);
        m_unloadedLocalIds.remove(note->localId());
        adopt(note);
    }
}

void CDatabaseManager::leaveWrittenContentStored(CNoteItem *note)
{
    // Only our own children: settleStoredContent reaches them before the connection closes.
    if (note->parent() != this || note->isContentStored() || note->localId() < 1)
        return;
    ContentSource *source = this;
    note->leaveContentStored(source, note->contentSize(), note->md5());
}

QString CDatabaseManager::insertRow(CNoteItem *note, NoteFields fields)
{
    if (!m_db.isOpen())
        return notOpenError();
    CNoteTextIndex::WriteScope indexed(m_db, CNoteTextIndex::indexingOf(inTransaction(), indexesInBackground()));
    const bool withVersion = fields == NoteFields::AllWithVersion;
    CStoreQuery &query = statement(withVersion ? kInsertNoteWithVersion : kInsertNote);
    if (withVersion)
        query.bindValue(QStringLiteral(":server_version"), note->serverVersion());
    query.bindValue(QStringLiteral(":user_id"), m_currentUserId);
    query.bindValue(QStringLiteral(":server_id"), note->serverId());
    query.bindValue(QStringLiteral(":type"), note->type());
    query.bindValue(QStringLiteral(":title"), note->title());
    query.bindValue(QStringLiteral(":content"), note->content());
    query.bindValue(QStringLiteral(":content_size"), note->contentSize());
    query.bindValue(QStringLiteral(":set_at"), DateTimeText::format(note->setAt()));
    query.bindValue(QStringLiteral(":state"), note->state());
    query.bindValue(QStringLiteral(":md5"), note->md5());
    if (!query.exec() || query.numRowsAffected() < 1)
        return errorText(query);
    if (!indexed.written())
        return tr("The note could not be stored.");

    note->setLocalId(query.lastInsertId().toInt());
    adopt(note);
    // A new row has no alarm row to clear (ids are never given twice): only alarms are written.
    if (!note->alarms().isEmpty()) {
        QString error = writeAlarms(note->localId(), *note);
        if (!error.isEmpty())
            return error;
    }
    return writeRecurrence(note);
}

QString CDatabaseManager::updateNote(CNoteItem *note, bool stateOnly, bool byServerId, bool withoutContent)
{
    NoteFields fields = NoteFields::All;
    if (stateOnly)
        fields = NoteFields::State;
    else if (withoutContent)
        fields = NoteFields::AllButContent;
    return writeNote(note, fields, byServerId ? NoteKey::ServerId : NoteKey::LocalId);
}

QString CDatabaseManager::saveServerContent(CNoteItem *note)
{
    // A read-only older file has no version column: the content goes without it, as before.
    QString error = writeNote(note, m_notesHaveVersion ? NoteFields::AllWithVersion : NoteFields::All,
                              NoteKey::ServerId);
    if (error.isEmpty()) {
        if (CNoteItem *listed = m_notes.findByServerId(note->serverId()))
            leaveWrittenContentStored(listed);
    }
    return error;
}

QString CDatabaseManager::writeNote(CNoteItem *note, NoteFields fields, NoteKey key)
{
    const bool byServerId = key == NoteKey::ServerId;
    // The synchronisation sets ids on listed notes right before updating them.
    m_notes.reindex(note);

    const int id = byServerId ? note->serverId() : note->localId();
    CNoteItem *listed = byServerId ? m_notes.findByServerId(id) : m_notes.findByLocalId(id);
    // A note never uploaded has no server id to address it by; "server_id = 0" would hit every
    // unsent note.
    if (!listed || (byServerId && id < 1))
        return tr("No item with id %1.").arg(id);

    if (!m_db.isOpen())
        return notOpenError();

    // Content still in the row was not changed: writing it back would only risk an empty one.
    // (A server's content is set on the note before it is saved with its version.)
    if (fields == NoteFields::All && note->isContentStored())
        fields = NoteFields::AllButContent;
    const bool writesContent = fields == NoteFields::All || fields == NoteFields::AllWithVersion;
    const char *sql = nullptr;
    switch (fields) {
    case NoteFields::State:
        sql = byServerId ? kUpdateStateByServerId : kUpdateStateById;
        break;
    case NoteFields::AllButContent:
        sql = byServerId ? kUpdateFieldsByServerId : kUpdateFieldsById;
        break;
    case NoteFields::All:
        sql = byServerId ? kUpdateAllByServerId : kUpdateAllById;
        break;
    case NoteFields::AllWithVersion:
        sql = byServerId ? kUpdateAllWithVersionByServerId : kUpdateAllWithVersionById;
        break;
    }

    // A deletion made here goes to the trash at once (the row stays, hidden, until the server
    // has it); the deletion and its copy commit together.
    const bool deletedHere = fields == NoteFields::State && !byServerId && note->state() == StateDeleted;
    std::optional<CStoreTransaction> together;
    if (deletedHere || fields != NoteFields::State) {
        together.emplace(*this);
        // Only another writer holding the file keeps a transaction from starting: the write
        // would fail the same way.
        if (!together->isActive())
            return tr("The database is busy.");
    }
    if (fields != NoteFields::State)
        keepReplacedVersion(note, byServerId, writesContent);
    CNoteTextIndex::WriteScope indexed(m_db, CNoteTextIndex::indexingOf(inTransaction(), indexesInBackground()));
    CStoreQuery &query = statement(sql);
    query.bindValue(QStringLiteral(":server_id"), note->serverId());
    query.bindValue(QStringLiteral(":state"), note->state());
    // Server ids are only unique within one account: another local account's row may carry the same.
    if (byServerId)
        query.bindValue(QStringLiteral(":owner"), m_currentUserId);
    else
        query.bindValue(QStringLiteral(":id"), note->localId());
    if (fields != NoteFields::State) {
        query.bindValue(QStringLiteral(":user_id"), m_currentUserId);
        query.bindValue(QStringLiteral(":type"), note->type());
        query.bindValue(QStringLiteral(":title"), note->title());
        if (writesContent)
            query.bindValue(QStringLiteral(":content"), note->content());
        query.bindValue(QStringLiteral(":content_size"), note->contentSize());
        query.bindValue(QStringLiteral(":md5"), note->md5());
        query.bindValue(QStringLiteral(":set_at"), DateTimeText::format(note->setAt()));
        if (fields == NoteFields::AllWithVersion)
            query.bindValue(QStringLiteral(":version"), note->serverVersion());
    }
    if (!query.exec() || query.numRowsAffected() < 1)
        return errorText(query);
    if (!indexed.written())
        return tr("The note could not be stored.");
    if (fields != NoteFields::State) {
        QString alarmsError = writeAlarms(listed->localId(), *note);
        if (!alarmsError.isEmpty())
            return alarmsError;
    }
    if (deletedHere) {
        QString error = copyDeletedToTrash(note->localId());
        if (!error.isEmpty())
            return error;
    }
    if (together && !together->commit())
        return lastError().text().isEmpty() ? QStringLiteral(" ") : lastError().text();

    if (listed != note) {
        // Without content the object keeps the content its row still holds.
        listed->copyFrom(*note, writesContent);
        m_notes.reindex(listed);
    }
    return fields == NoteFields::State ? QString() : writeRecurrence(listed);
}

// Prepared at first use and kept: preparing is most of a small write's cost (the text index's
// triggers are compiled into every statement on notes).
CStoreQuery &CDatabaseManager::statement(const char *sql)
{
    // Looked up first: a query object costs a driver result to build, per call if built each time.
    auto found = m_statements.find(sql);
    if (found == m_statements.end())
        found = m_statements.try_emplace(sql, Statement{CStoreQuery(m_db), false}).first;
    Statement &kept = found->second;
    // A failed prepare is tried again next time; its exec reports the error meanwhile.
    if (!kept.prepared)
        kept.prepared = kept.query.prepare(QLatin1String(sql));
    return kept.query;
}

bool CDatabaseManager::removeNote(int localId)
{
    CNoteItem *note = m_notes.findByLocalId(localId);
    if (!note)
        return false;
    release(note);
    deleteNote(note);
    delete note;
    return true;
}

QString CDatabaseManager::listedColumns() const
{
    // Exactly the columns of the listing index: rows (and their HTML) are not read.
    QString columns = QStringLiteral("id, server_id, user_id, set_at, type, title, NULL, content_size, md5, state");
    if (m_notesHaveVersion)
        columns += QStringLiteral(", server_version");
    return columns + alarmsColumn();
}

bool CDatabaseManager::readContent(const CEntityItem &item, QByteArray &content)
{
    if (!m_db.isOpen())
        return false;
    CStoreQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT content FROM notes WHERE id = :id"));
    query.bindValue(QStringLiteral(":id"), item.localId());
    if (!query.exec() || !query.next())
        return false;
    content = query.value(0).toByteArray();
    return true;
}

void CDatabaseManager::settleStoredContent(StoredContent what)
{
    // Only notes made by noteFromRow leave their content here, and those are our children.
    for (QObject *child : children()) {
        auto *note = qobject_cast<CNoteItem *>(child);
        if (!note || !note->isContentStored())
            continue;
        if (what == StoredContent::Read)
            note->takeContentFromSource();
        else
            note->forgetContentSource();
    }
}

CNoteItem *CDatabaseManager::noteFromRow(const CListingRows &row)
{
    auto *note = new CNoteItem(this);
    fillFromRow(row, note);
    return note;
}

void CDatabaseManager::fillFromRow(const CListingRows &row, CNoteItem *note)
{
    // Nobody knows the note yet: its setters have nobody to tell.
    const QSignalBlocker quiet(note);
    note->setLocalId(row.intAt(ColId));
    note->setServerId(row.intAt(ColServerId));
    note->setType(row.intAt(ColType));
    note->setSetAt(DateTimeText::parse(row.textAt(ColSetAt)));
    note->setTitle(row.textAt(ColTitle));
    // The stored digest wins over a computed one, whatever it holds. The content is read when
    // first asked for.
    ContentSource *source = this;
    note->leaveContentStored(source, row.intAt(ColContentSize), row.textAt(ColMd5));
    note->setState(row.intAt(ColState));
    if (m_notesHaveVersion)
        note->setServerVersion(row.intAt(ColServerVersion));
    readAlarmsColumn(row, m_notesHaveVersion ? ColServerVersion + 1 : ColServerVersion, note);
    applyRecurrence(note);
}

int CDatabaseManager::notesInRange(const QDateTime &from, const QDateTime &to, QList<CNoteItem *> &out,
                                   bool visibleOnly)
{
    return listNotes(from.isValid() ? DateTimeText::format(from) : QString(),
                     to.isValid() ? DateTimeText::format(to) : QString(), out, visibleOnly);
}

int CDatabaseManager::notesOfDay(const QDate &date, QList<CNoteItem *> &out, bool visibleOnly)
{
    // Same bounds as 00:00:00 and 23:59:59 of the day, without a local-time conversion for each.
    const QString day = DateTimeText::formatDate(date);
    return listNotes(day + QLatin1String(" 00:00:00"), day + QLatin1String(" 23:59:59"), out, visibleOnly);
}

// Bounds are date-time texts, or null for no bound. Listing runs first over the ids alone: the
// month view asks for every day cell again and again, nearly always every row already has its
// object, and the rows are read in full only when some are new.
int CDatabaseManager::listNotes(const QString &from, const QString &to, QList<CNoteItem *> &out, bool visibleOnly)
{
    if (!m_db.isOpen())
        return int(out.size());
    handingOut();
    QString where = QStringLiteral(" FROM notes WHERE ");
    if (!from.isNull())
        where += QStringLiteral("set_at >= :from AND ");
    if (!to.isNull())
        where += QStringLiteral("set_at <= :to AND ");
    where += QStringLiteral("user_id = :user_id");

    const auto run = [&](CStoreQuery &query, const QString &columns) {
        query.setForwardOnly(true);
        if (!query.prepare(QLatin1String("SELECT ") + columns + where))
            return false;
        if (!from.isNull())
            query.bindValue(QStringLiteral(":from"), from);
        if (!to.isNull())
            query.bindValue(QStringLiteral(":to"), to);
        query.bindValue(QStringLiteral(":user_id"), m_currentUserId);
        return query.exec();
    };

    // With nothing loaded yet every row is new: go straight to the full rows.
    QList<CNoteItem *> known;
    if (m_notes.size() > 0) {
        CStoreQuery ids(m_db);
        if (!run(ids, QStringLiteral("id")))
            return int(out.size());
        bool complete = true;
        while (complete && ids.next()) {
            CNoteItem *note = m_notes.findByLocalId(ids.value(0).toInt());
            if (note)
                known.append(note);
            else
                complete = false;
        }
        if (complete) {
            for (CNoteItem *note : std::as_const(known)) {
                if (!visibleOnly || note->isVisible())
                    out.append(note);
            }
            return int(out.size());
        }
    }

    CListingRows rows(m_db, QLatin1String("SELECT ") + listedColumns() + where);
    int position = 1;
    if (!from.isNull())
        rows.bind(position++, from);
    if (!to.isNull())
        rows.bind(position++, to);
    rows.bind(position, m_currentUserId);
    while (rows.next()) {
        CNoteItem *note = m_notes.findByLocalId(rows.intAt(ColId));
        if (!note) {
            note = noteFromRow(rows);
            adopt(note);
        }
        if (!visibleOnly || note->isVisible())
            out.append(note);
    }
    return int(out.size());
}

void CDatabaseManager::loadAllNotes()
{
    // Into an empty map the whole account goes at once: its lookups are given their room first
    // (counted on the index by user), instead of growing again and again along the rows.
    if (m_db.isOpen() && m_notes.size() == 0) {
        CStoreQuery count(m_db);
        count.setForwardOnly(true);
        if (count.prepare(QStringLiteral("SELECT COUNT(*) FROM notes WHERE user_id = ?"))) {
            count.addBindValue(m_currentUserId);
            if (count.exec() && count.next())
                m_notes.reserve(count.value(0).toInt());
        }
    }
    QList<CNoteItem *> scratch;
    notesInRange(QDateTime(), QDateTime(), scratch, false);
}

void CDatabaseManager::loadUnsyncedNotes(const std::function<void(const CNoteItem &note)> &visitSynced)
{
    if (!m_db.isOpen())
        return;
    handingOut();
    QString sql = QLatin1String("SELECT ") + listedColumns() + QLatin1String(" FROM notes WHERE user_id = ?");
    if (!visitSynced)
        sql += QLatin1String(" AND (state <> ? OR server_id < 1)");
    CListingRows rows(m_db, sql);
    rows.bind(1, m_currentUserId);
    if (!visitSynced)
        rows.bind(2, int(StateSynced));
    while (rows.next()) {
        if (m_notes.findByLocalId(rows.intAt(ColId)))
            continue;
        if (rows.intAt(ColState) == StateSynced && rows.intAt(ColServerId) > 0) {
            if (visitSynced) {
                // A note of its own each time: the row's optional parts (alarms, repetition) are
                // only set where the row has them.
                CNoteItem note;
                fillFromRow(rows, &note);
                visitSynced(note);
            }
            continue;
        }
        CNoteItem *note = noteFromRow(rows);
        m_unloadedLocalIds.remove(note->localId());
        adopt(note);
    }
}

int CDatabaseManager::unsentNoteCountOfAllAccounts()
{
    if (!m_db.isOpen())
        return 0;
    CStoreQuery query(m_db);
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM notes WHERE state IN (:new, :modified, :deleted)"));
    query.bindValue(QStringLiteral(":new"), int(StateNew));
    query.bindValue(QStringLiteral(":modified"), int(StateModified));
    query.bindValue(QStringLiteral(":deleted"), int(StateDeleted));
    if (!query.exec() || !query.next())
        return 0;
    return query.value(0).toInt();
}
