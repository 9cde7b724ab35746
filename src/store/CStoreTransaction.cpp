/*
 * Ties a store transaction to a C++ scope: the constructor begins it, commit() or rollback() ends
 * it, and the destructor rolls back what is still active.
 */
#include "CStoreTransaction.h"

#include "CDatabaseManager.h"

CStoreTransaction::CStoreTransaction(CDatabaseManager &store, Indexing indexing, Contents contents)
    : m_store(store)
    , m_active(store.beginTransaction(indexing == Indexing::Batched ? CDatabaseManager::TextIndexing::Batched
                                                                    : CDatabaseManager::TextIndexing::AtCommit,
                                      contents == Contents::ServerCopies ? CDatabaseManager::Durability::ServerCopies
                                                                         : CDatabaseManager::Durability::Local))
{
}

CStoreTransaction::~CStoreTransaction()
{
    rollback();
}

bool CStoreTransaction::commit()
{
    if (!m_active)
        return false;
    // Cleared before the result is known, so that even after a failed commit the destructor does
    // not end the transaction a second time.
    m_active = false;
    return m_store.endTransaction(CDatabaseManager::TransactionEnd::Commit);
}

void CStoreTransaction::rollback()
{
    if (!m_active)
        return;
    m_active = false;
    m_store.endTransaction(CDatabaseManager::TransactionEnd::Rollback);
}
