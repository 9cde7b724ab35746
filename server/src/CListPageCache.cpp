/*
 * Keeps finished JSON pages in a map and their keys in a list ordered by last use; each map entry
 * holds an iterator into that list, so a page can be moved to the front without a search. The map,
 * the list and the byte total must change together, under the one mutex. find() does not judge
 * versions: the caller compares the version it gets back.
 */
#include "CListPageCache.h"

#include <functional>

std::size_t CListPageCache::KeyHash::operator()(const Key &key) const
{
    std::size_t hash = std::hash<qint64>()(key.userId);
    hash = hash * 31 + std::hash<qint64>()(key.offset);
    return hash * 31 + std::hash<qint64>()(key.number);
}

CListPageCache::CListPageCache(std::size_t maxBytes)
    : m_maxBytes(maxBytes)
{
}

CListPageCache::Page CListPageCache::find(const Key &key)
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_pages.find(key);
    if (found == m_pages.end())
        return {};
    // splice() relinks the node without copying it, so the stored iterator stays valid.
    m_order.splice(m_order.begin(), m_order, found->second.used);
    return found->second.page;
}

void CListPageCache::store(const Key &key, qint64 version, std::string json)
{
    // Read before json is moved from. With a limit of 1000 bytes, a page of 250 is kept and one of
    // 251 is not.
    const std::size_t size = json.size();
    // One page must not push out all the others.
    const bool keep = size <= m_maxBytes / 4;
    auto page = keep ? std::make_shared<const std::string>(std::move(json)) : nullptr;
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_pages.find(key);
    if (!keep) {
        // What was kept for the key is older: it goes too.
        if (found != m_pages.end() && found->second.page.version <= version) {
            m_bytes -= found->second.page.json->size();
            m_order.erase(found->second.used);
            m_pages.erase(found);
        }
        return;
    }
    if (found != m_pages.end()) {
        // Two threads may read the same page at once: the newer version stays.
        if (found->second.page.version > version)
            return;
        // Only the old size comes off here; the new one is added below for both branches.
        m_bytes -= found->second.page.json->size();
        found->second.page = {version, std::move(page)};
        m_order.splice(m_order.begin(), m_order, found->second.used);
    } else {
        m_order.push_front(key);
        m_pages.emplace(key, Entry{{version, std::move(page)}, m_order.begin()});
    }
    m_bytes += size;
    while (m_bytes > m_maxBytes && !m_order.empty()) {
        // The page just stored is at the front and takes at most a quarter of the limit, so older
        // ones make room for it.
        const auto oldest = m_pages.find(m_order.back());
        m_bytes -= oldest->second.page.json->size();
        m_pages.erase(oldest);
        m_order.pop_back();
    }
}
