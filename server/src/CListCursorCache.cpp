#include "CListCursorCache.h"

CListCursorCache::Cursor CListCursorCache::nearest(const Account &account, qint64 offset) const
{
    Cursor best;
    for (std::size_t i = 0; i < account.count; ++i) {
        const Cursor &cursor = account.cursors.at(i);
        if (cursor.offset <= offset && cursor.offset > best.offset)
            best = cursor;
    }
    return best;
}

CListCursorCache::Cursor CListCursorCache::find(qint64 userId, qint64 version, qint64 offset)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_accounts.find(userId);
    if (found == m_accounts.end() || found->second.version != version)
        return {};
    return nearest(found->second, offset);
}

CListCursorCache::Cursor CListCursorCache::findNewest(qint64 userId, qint64 offset, qint64 *version)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_accounts.find(userId);
    if (found == m_accounts.end()) {
        *version = -1;
        return {};
    }
    *version = found->second.version;
    return nearest(found->second, offset);
}

void CListCursorCache::store(qint64 userId, qint64 version, Cursor cursor)
{
    if (cursor.offset <= 0)
        return;
    const std::lock_guard<std::mutex> lock(m_mutex);
    auto found = m_accounts.find(userId);
    if (found == m_accounts.end()) {
        if (m_accounts.size() >= kAccounts) {
            m_accounts.erase(m_order.back());
            m_order.pop_back();
        }
        m_order.push_front(userId);
        found = m_accounts.emplace(userId, Account{}).first;
        found->second.version = version;
        found->second.used = m_order.begin();
    } else {
        m_order.splice(m_order.begin(), m_order, found->second.used);
    }
    Account &account = found->second;
    // A read of an older version (another thread's, racing a change) is of no more use.
    if (version < account.version)
        return;
    if (version > account.version) {
        account.version = version;
        account.count = 0;
        account.next = 0;
    }
    for (std::size_t i = 0; i < account.count; ++i) {
        if (account.cursors.at(i).offset == cursor.offset)
            return;
    }
    if (account.count < kPerAccount) {
        account.cursors.at(account.count++) = cursor;
    } else {
        account.cursors.at(account.next) = cursor;
        account.next = (account.next + 1) % kPerAccount;
    }
}
