#pragma once

#include <QtGlobal>

class CDatabaseManager;

// Groups the store's writes into one SQLite transaction, so that a page of notes costs one sync
// to disk instead of one per statement. Left without commit() (an error, an early return), the
// writes are rolled back.
//
// Transactions nest: an inner one joins the outermost, and only the outermost commits. An inner
// one left uncommitted dooms the whole: the outer commit() then rolls back and returns false.
//
// A rollback undoes rows only. Objects the store handed out keep what the writes set on them
// (a new local id, a state), so a caller whose commit fails must treat the whole batch as not done.
class CStoreTransaction
{
public:
    // When the notes written are put into the text index: in the commit, or (for a stream of
    // writes such as a pass's pages) together with later ones once enough wait; see
    // CDatabaseManager::TextIndexing. The outermost transaction decides.
    enum class Indexing { AtCommit, Batched };
    // Whether the commit waits for the disk: always for this program's own changes; not for
    // copies of what the server holds (see CDatabaseManager::Durability). The outermost decides.
    enum class Contents { Local, ServerCopies };
    explicit CStoreTransaction(CDatabaseManager &store, Indexing indexing = Indexing::AtCommit,
                               Contents contents = Contents::Local);
    ~CStoreTransaction();
    CStoreTransaction(const CStoreTransaction &) = delete;
    CStoreTransaction &operator=(const CStoreTransaction &) = delete;

    // False when the store is not open or SQLite refused to begin.
    bool isActive() const { return m_active; }
    // True when the writes are on disk (or, for an inner transaction, joined the outer one).
    bool commit();
    void rollback();

private:
    CDatabaseManager &m_store;
    bool m_active = false;
};
