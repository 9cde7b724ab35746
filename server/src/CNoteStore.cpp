#include "CNoteStore.h"

#include "CAccountStore.h"
#include "CWriteTransaction.h"
#include "ServerLogging.h"

#include <QDateTime>
#include <QSet>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

namespace {

bool run(QSqlQuery &query)
{
    if (query.exec())
        return true;
    qCWarning(lcServer) << "query failed:" << query.lastError().text();
    return false;
}

// QtSql binds a null byte array as SQL NULL; keep empty values empty instead.
QVariant blob(const QByteArray &bytes)
{
    return bytes.isNull() ? QVariant(QByteArray("")) : QVariant(bytes);
}

void bindNoteFields(QSqlQuery &query, const CServerNote &note)
{
    query.bindValue(QStringLiteral(":local_id"), note.localId);
    query.bindValue(QStringLiteral(":title"), note.title.isNull() ? QStringLiteral("") : note.title);
    query.bindValue(QStringLiteral(":public_type"), note.publicType);
    query.bindValue(QStringLiteral(":set_at"), note.setAt);
    query.bindValue(QStringLiteral(":type"), note.type);
    query.bindValue(QStringLiteral(":content"), blob(note.content));
    query.bindValue(QStringLiteral(":content_size"), qint64(note.content.size()));
    query.bindValue(QStringLiteral(":md5"), QString::fromLatin1(note.md5));
    query.bindValue(QStringLiteral(":updated_at"), QDateTime::currentMSecsSinceEpoch());
}

} // namespace

CNoteStore::CNoteStore(const QSqlDatabase &db)
    : m_db(db)
{
}

qint64 CNoteStore::count(qint64 userId)
{
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT COUNT(*) FROM notes WHERE user_id = ?"));
    query.addBindValue(userId);
    if (!run(query) || !query.next())
        return -1;
    return query.value(0).toLongLong();
}

bool CNoteStore::page(qint64 userId, qint64 offset, qint64 number, QList<CServerNote> *notes)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT id, local_id, title, public_type, set_at, type, content_size, md5"
                                 " FROM notes WHERE user_id = ? ORDER BY id LIMIT ? OFFSET ?"));
    query.addBindValue(userId);
    query.addBindValue(number);
    query.addBindValue(offset);
    if (!run(query))
        return false;
    while (query.next()) {
        CServerNote note;
        note.id = query.value(0).toLongLong();
        note.localId = query.value(1).toLongLong();
        note.title = query.value(2).toString();
        note.publicType = query.value(3).toLongLong();
        note.setAt = query.value(4).toString();
        note.type = query.value(5).toLongLong();
        note.contentSize = query.value(6).toLongLong();
        note.md5 = query.value(7).toString().toLatin1();
        notes->append(note);
    }
    query.finish();
    for (CServerNote &note : *notes) {
        if (!loadAttachments(note.id, &note.attachments))
            return false;
    }
    return true;
}

bool CNoteStore::loadAttachments(qint64 noteId, QList<CServerAttachment> *attachments)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT id, local_id, file_name, content_size, md5"
                                 " FROM attachments WHERE note_id = ? ORDER BY id"));
    query.addBindValue(noteId);
    if (!run(query))
        return false;
    while (query.next()) {
        CServerAttachment attachment;
        attachment.id = query.value(0).toLongLong();
        attachment.localId = query.value(1).toLongLong();
        attachment.fileName = query.value(2).toString();
        attachment.contentSize = query.value(3).toLongLong();
        attachment.md5 = query.value(4).toString().toUtf8();
        attachments->append(attachment);
    }
    return true;
}

CNoteStore::Outcome CNoteStore::content(qint64 userId, qint64 noteId, QByteArray *content)
{
    QSqlQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT content FROM notes WHERE id = ? AND user_id = ?"));
    query.addBindValue(noteId);
    query.addBindValue(userId);
    if (!run(query))
        return Outcome::Failed;
    if (!query.next())
        return Outcome::NotFound;
    *content = query.value(0).toByteArray();
    return Outcome::Done;
}

CNoteStore::Outcome CNoteStore::insert(qint64 userId, const CServerNote &note, qint64 *noteId)
{
    CWriteTransaction transaction(m_db);
    if (!transaction.isActive())
        return Outcome::Failed;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "INSERT INTO notes (user_id, local_id, title, public_type, set_at, type, content, content_size, md5,"
        " updated_at) VALUES (:user_id, :local_id, :title, :public_type, :set_at, :type, :content,"
        " :content_size, :md5, :updated_at)"));
    query.bindValue(QStringLiteral(":user_id"), userId);
    bindNoteFields(query, note);
    if (!run(query))
        return Outcome::Failed;
    const qint64 id = query.lastInsertId().toLongLong();
    if (!writeAttachments(userId, id, note.attachments) || !CAccountStore::bumpDataVersion(m_db, userId))
        return Outcome::Failed;
    if (!transaction.commit())
        return Outcome::Failed;
    *noteId = id;
    return Outcome::Done;
}

CNoteStore::Outcome CNoteStore::update(qint64 userId, const CServerNote &note)
{
    CWriteTransaction transaction(m_db);
    if (!transaction.isActive())
        return Outcome::Failed;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral(
        "UPDATE notes SET local_id = :local_id, title = :title, public_type = :public_type, set_at = :set_at,"
        " type = :type, content = :content, content_size = :content_size, md5 = :md5, updated_at = :updated_at"
        " WHERE id = :id AND user_id = :user_id"));
    bindNoteFields(query, note);
    query.bindValue(QStringLiteral(":id"), note.id);
    query.bindValue(QStringLiteral(":user_id"), userId);
    if (!run(query))
        return Outcome::Failed;
    if (query.numRowsAffected() < 1)
        return Outcome::NotFound;
    if (!writeAttachments(userId, note.id, note.attachments) || !CAccountStore::bumpDataVersion(m_db, userId))
        return Outcome::Failed;
    return transaction.commit() ? Outcome::Done : Outcome::Failed;
}

bool CNoteStore::writeAttachments(qint64 userId, qint64 noteId, const QList<CServerAttachment> &attachments)
{
    // The sent list replaces the stored one: known ids of this note are
    // updated, others are added with fresh ids, and unlisted ones go.
    QSet<qint64> existing;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("SELECT id FROM attachments WHERE note_id = ?"));
    query.addBindValue(noteId);
    if (!run(query))
        return false;
    while (query.next())
        existing.insert(query.value(0).toLongLong());
    query.finish();

    QSet<qint64> kept;
    for (const CServerAttachment &attachment : attachments) {
        const bool known = existing.contains(attachment.id) && !kept.contains(attachment.id);
        if (known) {
            query.prepare(QStringLiteral("UPDATE attachments SET local_id = ?, file_name = ?, content_size = ?,"
                                         " md5 = ? WHERE id = ?"));
        } else {
            query.prepare(QStringLiteral("INSERT INTO attachments (local_id, file_name, content_size, md5,"
                                         " note_id, user_id) VALUES (?, ?, ?, ?, ?, ?)"));
        }
        query.addBindValue(attachment.localId);
        query.addBindValue(attachment.fileName.isNull() ? QStringLiteral("") : attachment.fileName);
        query.addBindValue(attachment.contentSize);
        query.addBindValue(QString::fromUtf8(attachment.md5));
        if (known) {
            query.addBindValue(attachment.id);
            kept.insert(attachment.id);
        } else {
            query.addBindValue(noteId);
            query.addBindValue(userId);
        }
        if (!run(query))
            return false;
    }
    for (const qint64 id : std::as_const(existing)) {
        if (kept.contains(id))
            continue;
        query.prepare(QStringLiteral("DELETE FROM attachments WHERE id = ?"));
        query.addBindValue(id);
        if (!run(query))
            return false;
    }
    return true;
}

// Runs one owner-checked DELETE of the account's rows inside the open transaction and
// finishes the call: nothing deleted is "not found", anything deleted moves the stamp.
CNoteStore::Outcome CNoteStore::deleteOwned(CWriteTransaction &transaction, qint64 userId, const QString &sql,
                                            qint64 id)
{
    QSqlQuery query(m_db);
    query.prepare(sql);
    query.addBindValue(id);
    query.addBindValue(userId);
    if (!run(query))
        return Outcome::Failed;
    if (query.numRowsAffected() < 1)
        return Outcome::NotFound;
    if (!CAccountStore::bumpDataVersion(m_db, userId))
        return Outcome::Failed;
    return transaction.commit() ? Outcome::Done : Outcome::Failed;
}

CNoteStore::Outcome CNoteStore::remove(qint64 userId, qint64 noteId)
{
    CWriteTransaction transaction(m_db);
    if (!transaction.isActive())
        return Outcome::Failed;
    QSqlQuery query(m_db);
    query.prepare(QStringLiteral("DELETE FROM attachments WHERE note_id = ? AND user_id = ?"));
    query.addBindValue(noteId);
    query.addBindValue(userId);
    if (!run(query))
        return Outcome::Failed;
    return deleteOwned(transaction, userId, QStringLiteral("DELETE FROM notes WHERE id = ? AND user_id = ?"), noteId);
}

CNoteStore::Outcome CNoteStore::removeAttachment(qint64 userId, qint64 attachmentId)
{
    CWriteTransaction transaction(m_db);
    if (!transaction.isActive())
        return Outcome::Failed;
    return deleteOwned(transaction, userId, QStringLiteral("DELETE FROM attachments WHERE id = ? AND user_id = ?"),
                       attachmentId);
}
