#pragma once

#include "CServerNote.h"

#include <QList>
#include <QSqlDatabase>

// Notes and attachments of the accounts. Every operation is bounded by the
// account id, so no id a caller sends reaches another account's rows.
class CWriteTransaction;

class CNoteStore
{
public:
    enum class Outcome { Done, NotFound, Failed };

    explicit CNoteStore(const QSqlDatabase &db);

    // -1 on failure.
    qint64 count(qint64 userId);
    // Notes in id order, without content, each with its attachments.
    bool page(qint64 userId, qint64 offset, qint64 number, QList<CServerNote> *notes);
    Outcome content(qint64 userId, qint64 noteId, QByteArray *content);

    // The note's id is ignored and the new one written into *noteId.
    Outcome insert(qint64 userId, const CServerNote &note, qint64 *noteId);
    // Updates the note with note.id; its attachment list becomes note.attachments.
    Outcome update(qint64 userId, const CServerNote &note);
    Outcome remove(qint64 userId, qint64 noteId);
    Outcome removeAttachment(qint64 userId, qint64 attachmentId);

private:
    Outcome deleteOwned(CWriteTransaction &transaction, qint64 userId, const QString &sql, qint64 id);
    bool loadAttachments(qint64 noteId, QList<CServerAttachment> *attachments);
    bool writeAttachments(qint64 userId, qint64 noteId, const QList<CServerAttachment> &attachments);

    QSqlDatabase m_db;
};
