// Note history: the versions that saves replaced, kept as revisions.
#include "CDatabaseManager.h"

#include "CStoreQuery.h"
#include "DateTimeText.h"

#include <QLoggingCategory>
#include <QVariant>

// Copies the title and content a note has in its row into note_revisions, and lists and reads
// those copies. writeNote has the old text kept just before its UPDATE replaces it, while
// keepRevision keeps the present text on request. Both compare the row with the newest revision
// first and then go through insertRevision, which also prunes. They share m_historyBytes, the
// running total of revision sizes, where a negative value means it must be counted again.
Q_DECLARE_LOGGING_CATEGORY(lcStore)

namespace {

// The note as its row still holds it. The CNoteItem being saved already carries the new text, so
// the old one can only come from here.
struct StoredText
{
    int localId = 0;
    int userId = 0;
    int state = 0;
    QString title;
    QByteArray content;
};

// The condition is pasted into the SQL, so it must be fixed text with a question mark for each of
// the values, which are bound in order. A failed query and a missing row both give false and leave
// the output as it was.
bool readStored(const QSqlDatabase &db, const QString &where, const QVariantList &values, StoredText *text)
{
    CStoreQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT id, user_id, state, title, content FROM notes WHERE ") + where);
    for (const QVariant &value : values)
        query.addBindValue(value);
    if (!query.exec() || !query.next())
        return false;
    text->localId = query.value(0).toInt();
    text->userId = query.value(1).toInt();
    text->state = query.value(2).toInt();
    text->title = query.value(3).toString();
    text->content = query.value(4).toByteArray();
    return true;
}

struct LatestRevision
{
    bool exists = false;
    // Can be invalid when the stored text does not parse; keepReplacedVersion then does not treat
    // the revision as recent.
    QDateTime savedAt;
    int origin = 0;
    QString title;
    QString md5;
};

// Newest means the highest id, not the latest saved_at, so a changed clock does not alter which
// one is compared. If nothing is found or the query fails, exists stays false.
LatestRevision latestOf(const QSqlDatabase &db, int localId)
{
    LatestRevision latest;
    CStoreQuery query(db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral(
        "SELECT saved_at, origin, title, md5 FROM note_revisions WHERE note_id = ? ORDER BY id DESC LIMIT 1"));
    query.addBindValue(localId);
    if (query.exec() && query.next()) {
        latest.exists = true;
        latest.savedAt = DateTimeText::parse(query.value(0).toString());
        latest.origin = query.value(1).toInt();
        latest.title = query.value(2).toString();
        latest.md5 = query.value(3).toString();
    }
    return latest;
}

} // namespace

// Must run before the UPDATE, in the same transaction, because it reads the old text from the row.
// It returns nothing: a revision that cannot be kept does not stop the save.
void CDatabaseManager::keepReplacedVersion(const CNoteItem *note, bool byServerId, bool writesContent)
{
    Q_UNUSED(writesContent)
    StoredText stored;
    const bool found = byServerId ? readStored(m_db, QStringLiteral("server_id = ? AND +user_id = ?"),
                                               {note->serverId(), m_currentUserId}, &stored)
                                  : readStored(m_db, QStringLiteral("id = ?"), {note->localId()}, &stored);
    // A note whose content never arrived has no text of its own to keep.
    if (!found || stored.state == StateServerNew || (stored.title.isEmpty() && stored.content.isEmpty()))
        return;
    // The digest is computed from the stored bytes, not taken from the row's md5 column. If title
    // and digest both match the note, the save changes neither and there is nothing to keep.
    const QString storedMd5 = CEntityItem::md5Of(stored.content);
    if (stored.title == note->title() && storedMd5 == note->md5())
        return;
    const RevisionOrigin origin = byServerId ? RevisionOrigin::OtherDevice : RevisionOrigin::Here;
    const LatestRevision latest = latestOf(m_db, stored.localId);
    // The time runs from the last kept revision, not from the last save. With a window of 10
    // minutes and a revision kept at 10:00, saves at 10:04 and 10:09 keep nothing (240 and 540
    // seconds are below 600), while one at 10:10 does. A different origin ends the window at once,
    // so a server write right after a local one still keeps the local text.
    if (latest.exists) {
        if (latest.title == stored.title && latest.md5 == storedMd5)
            return; // kept already
        // Saves in quick succession keep the version before the first of them.
        if (latest.origin == int(origin) && latest.savedAt.isValid()
            && latest.savedAt.secsTo(now()) < qint64(kRevisionCoalesceMinutes) * 60)
            return;
    }
    insertRevision(stored.localId, origin);
}

// Unlike keepReplacedVersion this has no time window and reports failure to the caller; an empty
// string means the text is kept, whether newly or already.
QString CDatabaseManager::keepRevision(const CNoteItem *note, RevisionOrigin origin)
{
    if (!m_db.isOpen())
        return notOpenError();
    StoredText stored;
    if (!readStored(m_db, QStringLiteral("id = ?"), {note->localId()}, &stored))
        return tr("No item with id %1.").arg(note->localId());
    const LatestRevision latest = latestOf(m_db, stored.localId);
    if (latest.exists && latest.title == stored.title && latest.md5 == CEntityItem::md5Of(stored.content)) {
        if (latest.origin == int(origin))
            return QString();
        // The same text, now known to be a conflict's losing side: say so.
        CStoreQuery mark(m_db);
        // The highest id of the note is the same row latestOf compared, so only that revision
        // changes its origin.
        mark.prepare(QStringLiteral("UPDATE note_revisions SET origin = ? WHERE id = (SELECT max(id) FROM "
                                    "note_revisions WHERE note_id = ?)"));
        mark.addBindValue(int(origin));
        mark.addBindValue(stored.localId);
        return mark.exec() ? QString() : mark.lastError().text();
    }
    return insertRevision(stored.localId, origin) ? QString() : tr("The revision could not be kept.");
}

// Reads the row again and copies what it holds now, so the caller must not have updated the note
// yet.
bool CDatabaseManager::insertRevision(int localId, RevisionOrigin origin)
{
    CStoreQuery read(m_db);
    read.setForwardOnly(true);
    read.prepare(QStringLiteral("SELECT user_id, title, content FROM notes WHERE id = ?"));
    read.addBindValue(localId);
    if (!read.exec() || !read.next())
        return false;
    const QString title = read.value(1).toString();
    const QByteArray content = read.value(2).toByteArray();
    const int userId = read.value(0).toInt();
    // The values were copied out above, because they cannot be read from the query once it is
    // finished.
    read.finish();
    // Counted in bytes, with the title as UTF-8: 100 bytes of content under the title "Zoë" make
    // 104, not 103.
    const qint64 size = content.size() + title.toUtf8().size();

    CStoreQuery insert(m_db);
    insert.prepare(QStringLiteral("INSERT INTO note_revisions(note_id, user_id, saved_at, origin, size, md5, title, "
                                  "content) VALUES (?, ?, ?, ?, ?, ?, ?, ?)"));
    insert.addBindValue(localId);
    insert.addBindValue(userId);
    insert.addBindValue(DateTimeText::format(now()));
    insert.addBindValue(int(origin));
    insert.addBindValue(size);
    insert.addBindValue(CEntityItem::md5Of(content));
    insert.addBindValue(title);
    insert.addBindValue(content);
    if (!insert.exec()) {
        qCWarning(lcStore) << "cannot keep a revision:" << insert.lastError().text();
        return false;
    }
    // An uncounted total must stay negative: adding 104 to -1 would give 103 and pass for a real
    // count.
    if (m_historyBytes >= 0)
        m_historyBytes += size;
    // Pruning comes after the insert, so the new revision is this note's highest id and is the one
    // spared.
    pruneRevisions(localId);
    return true;
}

qint64 CDatabaseManager::historyBytes()
{
    if (m_historyBytes >= 0)
        return m_historyBytes;
    CStoreQuery query(m_db);
    if (query.exec(QStringLiteral("SELECT total(size) FROM note_revisions")) && query.next())
        m_historyBytes = qint64(query.value(0).toDouble());
    // After a failed count the member is still negative: the caller gets 0 and the next call
    // counts again.
    return std::max<qint64>(m_historyBytes, 0);
}

// At most kRevisionsKept or kRevisionDaysKept per note, whichever keeps more; then the oldest
// of all go until the total fits the size limit (the newest revision of this note stays).
void CDatabaseManager::pruneRevisions(int localId)
{
    // A row goes only if it is both too old and outside the newest ones. With limits of 3
    // revisions and 30 days, ages of 40, 35, 20, 10 and 1 days lose the first two; ages of 20, 15,
    // 10, 5 and 1 lose none. The dates are compared as texts, so both sides must come from the
    // same DateTimeText format.
    CStoreQuery perNote(m_db);
    perNote.prepare(QStringLiteral("DELETE FROM note_revisions WHERE note_id = ? AND saved_at < ? AND id NOT IN "
                                   "(SELECT id FROM note_revisions WHERE note_id = ? ORDER BY id DESC LIMIT ?)"));
    perNote.addBindValue(localId);
    perNote.addBindValue(DateTimeText::format(now().addDays(-kRevisionDaysKept)));
    perNote.addBindValue(localId);
    perNote.addBindValue(kRevisionsKept);
    // The sizes of the deleted rows are not known here, so the total is counted afresh.
    if (perNote.exec() && perNote.numRowsAffected() > 0)
        m_historyBytes = -1;

    // A limit of zero or less means no size limit, and then nothing is counted.
    if (m_historySizeLimit <= 0 || historyBytes() <= m_historySizeLimit)
        return;
    // Counted again: another program on the file may have added or removed revisions.
    m_historyBytes = -1;
    qint64 total = historyBytes();
    CStoreQuery newest(m_db);
    newest.prepare(QStringLiteral("SELECT max(id) FROM note_revisions WHERE note_id = ?"));
    newest.addBindValue(localId);
    const int keep = newest.exec() && newest.next() ? newest.value(0).toInt() : 0;
    newest.finish();
    // The ids are collected first and deleted once the reading query is finished, so the table
    // does not change under it.
    QList<int> doomed;
    CStoreQuery oldest(m_db);
    oldest.setForwardOnly(true);
    oldest.prepare(QStringLiteral("SELECT id, size FROM note_revisions ORDER BY id"));
    if (!oldest.exec())
        return;
    // Goes through the revisions of all notes and accounts, oldest first. With a limit of 100 and
    // sizes 20, 25 and 85, the total falls from 130 to 110 and then to 85, where it stops. The
    // spared revision may alone exceed the limit, so the total can stay above it.
    while (total > m_historySizeLimit && oldest.next()) {
        if (oldest.value(0).toInt() == keep)
            continue;
        doomed.append(oldest.value(0).toInt());
        total -= oldest.value(1).toLongLong();
    }
    oldest.finish();
    CStoreQuery drop(m_db);
    drop.prepare(QStringLiteral("DELETE FROM note_revisions WHERE id = ?"));
    for (const int id : std::as_const(doomed)) {
        drop.addBindValue(id);
        drop.exec();
    }
    m_historyBytes = total;
}

// Newest first and without the content, which readRevision fetches for a single revision.
QList<CDatabaseManager::Revision> CDatabaseManager::revisionsOf(int localId)
{
    QList<Revision> result;
    if (!m_db.isOpen())
        return result;
    CStoreQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT id, saved_at, origin, title, md5, size FROM note_revisions WHERE note_id = ? "
                                 "AND user_id = ? ORDER BY id DESC"));
    query.addBindValue(localId);
    query.addBindValue(m_currentUserId);
    if (!query.exec())
        return result;
    while (query.next()) {
        Revision revision;
        revision.revision = query.value(0).toInt();
        revision.localId = localId;
        revision.savedAt = DateTimeText::parse(query.value(1).toString());
        const int origin = query.value(2).toInt();
        // A stored number that is neither of the other two origins is shown as Here.
        revision.origin = origin == int(RevisionOrigin::Conflict)      ? RevisionOrigin::Conflict
                          : origin == int(RevisionOrigin::OtherDevice) ? RevisionOrigin::OtherDevice
                                                                       : RevisionOrigin::Here;
        revision.title = query.value(3).toString();
        revision.md5 = query.value(4).toString();
        revision.size = query.value(5).toLongLong();
        result.append(revision);
    }
    return result;
}

// The revision must belong to both the given note and the current user, so an id from another
// account finds nothing. On false the outputs are left untouched; either pointer may be null if
// that part is not wanted.
bool CDatabaseManager::readRevision(int localId, int revision, QString *title, QByteArray *content)
{
    if (!m_db.isOpen())
        return false;
    CStoreQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(
        QStringLiteral("SELECT title, content FROM note_revisions WHERE id = ? AND note_id = ? AND user_id = ?"));
    query.addBindValue(revision);
    query.addBindValue(localId);
    query.addBindValue(m_currentUserId);
    if (!query.exec() || !query.next())
        return false;
    if (title)
        *title = query.value(0).toString();
    if (content)
        *content = query.value(1).toByteArray();
    return true;
}
