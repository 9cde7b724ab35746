#pragma once

#include "CFormFields.h"
#include "CListCursorCache.h"
#include "CListPageCache.h"
#include "CNoteStore.h"
#include "CRemoteAnswer.h"

#include <memory>
#include <optional>

class CServerDatabase;

// The note calls of an authenticated account.
class CNoteActions
{
public:
    // quotaBytes: the most note content one account may keep; 0 for no limit.
    CNoteActions(const CServerDatabase &database, qint64 quotaBytes);

    CRemoteAnswer amount(qint64 userId) const;
    // Checks the session itself, in the page's statement (or, for a page kept
    // from an earlier call, in the statement that checks it is still current):
    // nothing when the token digest names no live session of the account.
    // *language gets the session's language code.
    std::optional<CRemoteAnswer> listPage(qint64 userId, const QByteArray &tokenDigest, const CFormFields &fields,
                                          QByteArray *language) const;
    // Checks the session in the same statement, as listPage() does.
    std::optional<CRemoteAnswer> content(qint64 userId, const QByteArray &tokenDigest, const CFormFields &fields,
                                         QByteArray *language) const;
    // get_note_contents: the contents of up to kMaxBatchNotes notes, the session
    // checked once. Notes past kBatchAnswerBytes of content are left for
    // another call (listed in "more"); the first always goes.
    std::optional<CRemoteAnswer> contents(qint64 userId, const QByteArray &tokenDigest, const CFormFields &fields,
                                          QByteArray *language) const;
    // update_note_item: without "note_id" an insert, answered as insert_note_item.
    CRemoteAnswer store(qint64 userId, const CFormFields &fields) const;
    CRemoteAnswer remove(qint64 userId, const CFormFields &fields) const;
    CRemoteAnswer removeAttachment(qint64 userId, const CFormFields &fields) const;

    static constexpr qint64 kMaxPageSize = 100;
    static constexpr int kMaxBatchNotes = 50;
    // Whether get_note_contents is offered (a test switch answers as an older server would).
    static bool offersBatch();
    static constexpr qsizetype kBatchAnswerBytes = qsizetype(4) * 1024 * 1024;
    // What the kept list pages may take of the instance's memory.
    static constexpr std::size_t kPageCacheBytes = std::size_t(32) * 1024 * 1024;

private:
    void failFor(CRemoteAnswer *answer, CNoteStore::Outcome outcome) const;

    bool readPage(CNoteStore &store, const CListPageCache::Key &key, const QByteArray &tokenDigest,
                  std::string *notesJson, QByteArray *language, CNoteStore::Outcome *outcome) const;

    const CServerDatabase &m_database;
    qint64 m_quotaBytes = 0;
    std::unique_ptr<CListPageCache> m_pageCache;
    std::unique_ptr<CListCursorCache> m_cursors;
};
