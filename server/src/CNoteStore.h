#pragma once

#include <optional>
#include <string>

#include "CListCursorCache.h"
#include "CServerNote.h"

#include <QList>
#include <QSqlDatabase>

// Notes and attachments of the accounts. Every operation is bounded by the
// account id, so no id a caller sends reaches another account's rows.
//
// Every change starts by moving the account's data stamp: on PostgreSQL that
// locks the account's row, so changes of one account from several instances
// run one after the other and the version checks below see settled rows.
class CServerDatabase;

class CNoteStore
{
public:
    // NoSession: the token digest names no live session of the account.
    enum class Outcome { Done, NotFound, NoSession, Conflict, QuotaExceeded, Failed };

    // quotaBytes: the most note content one account may keep; 0 for no limit.
    explicit CNoteStore(const CServerDatabase &database, qint64 quotaBytes = 0);

    // -1 on failure.
    qint64 count(qint64 userId);
    // Notes in id order, without content, each with its attachments, read
    // together with the session check (one statement, so one round trip to a
    // database server; one read transaction on SQLite) and appended to
    // *notesJson as the answer's JSON array: NoSession, or Done with
    // *language set to the session's language code.
    // *dataVersion gets the account's data version the page was read at (see CListPageCache).
    Outcome sessionPage(const QByteArray &tokenDigest, qint64 userId, qint64 offset, qint64 number,
                        std::string *notesJson, QByteArray *language, qint64 *dataVersion);
    // Pages start from where earlier pages ended, kept here (see CListCursorCache), and
    // leave where they end; without it every page walks all notes before its offset.
    void useListCursors(CListCursorCache *cursors) { m_cursors = cursors; }
    // Where the last page sessionPage() read ended; none when it held no notes.
    CListCursorCache::Cursor pageEnd() const { return m_pageEnd; }
    // The session check alone, with the account's data version: NoSession, or Done.
    Outcome sessionVersion(const QByteArray &tokenDigest, qint64 userId, QByteArray *language, qint64 *dataVersion);
    // A note's content, read in one statement with the session check as the
    // page is: NoSession, NotFound (*language set), or Done.
    Outcome sessionContent(const QByteArray &tokenDigest, qint64 userId, qint64 noteId, QByteArray *content,
                           qint64 *version, QByteArray *language);

    // A note's content without a session check (the caller made it once for
    // the whole call): NotFound, or Done.
    Outcome content(qint64 userId, qint64 noteId, QByteArray *content, qint64 *version);

    // Adds the note and writes its new id and version into *note. With a
    // client key already used by the account nothing is added: *note gets the
    // id and version of the note made then, or NotFound when it was deleted.
    Outcome insert(qint64 userId, CServerNote *note);
    // Updates the note with note->id; its attachment list becomes note->attachments.
    // note->version receives the new version, or the current one on a Conflict.
    Outcome update(qint64 userId, CServerNote *note);
    // With a base version, a note changed since that version stays (Conflict, *current set).
    Outcome remove(qint64 userId, qint64 noteId, std::optional<qint64> baseVersion = std::nullopt,
                   qint64 *current = nullptr);
    Outcome removeAttachment(qint64 userId, qint64 attachmentId);

private:
    Outcome sqliteSessionPage(const QByteArray &tokenDigest, qint64 userId, qint64 offset, qint64 number,
                              std::string *notesJson, QByteArray *language, qint64 *dataVersion);
    Outcome readSqliteSession(const QByteArray &tokenDigest, qint64 userId, QByteArray *language, qint64 *dataVersion);
    Outcome readSqlitePage(const QByteArray &tokenDigest, qint64 userId, qint64 offset, qint64 number,
                           std::string *notesJson, QByteArray *language, qint64 *dataVersion);
    Outcome postgresSessionPage(const QByteArray &tokenDigest, qint64 userId, qint64 offset, qint64 number,
                                std::string *notesJson, QByteArray *language, qint64 *dataVersion);
    Outcome insertedBefore(qint64 userId, CServerNote *note);
    // Moves the account's content total by `change`; *over tells whether it now exceeds the quota.
    bool addContentBytes(qint64 userId, qint64 change, bool *over);
    bool writeAttachments(qint64 userId, qint64 noteId, const QList<CServerAttachment> &attachments);
    // Whether the sent attachments are other than the stored ones; false when the database failed.
    bool attachmentsDiffer(qint64 noteId, const QList<CServerAttachment> &sent, bool *differ);
    // The sent repetition replaces the stored one; nothing sent (an older client) keeps it.
    bool writeRecurrence(qint64 userId, qint64 noteId, const std::optional<CServerRecurrence> &recurrence);

    // Keeps where a page read at the version ended: `notes` notes from offset, the last lastId.
    void keepCursor(qint64 userId, qint64 version, qint64 offset, qint64 notes, qint64 lastId);

    const CServerDatabase &m_database;
    QSqlDatabase m_db;
    qint64 m_quotaBytes = 0;
    CListCursorCache *m_cursors = nullptr;
    CListCursorCache::Cursor m_pageEnd;
};
