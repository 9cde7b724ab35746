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

std::size_t CListPageCache::cost(std::size_t capacity)
{
    // Beside the text (and its terminating zero): the shared string with its
    // control block, the map's node and bucket, the order list's node, and
    // the allocator's header on each of the four allocations.
    constexpr std::size_t kHeader = 16;
    constexpr std::size_t kOverhead = sizeof(std::string) + 2 * sizeof(void *) + sizeof(Key) + sizeof(Entry)
                                      + 3 * sizeof(void *) + sizeof(Key) + 2 * sizeof(void *) + 4 * kHeader;
    return capacity + 1 + kOverhead;
}

std::size_t CListPageCache::bytesHeld()
{
    const std::lock_guard<std::mutex> lock(m_mutex);
    return m_bytes;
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

void CListPageCache::store(const Key &key, qint64 version, std::string json, CListCursorCache::Cursor end)
{
    const std::size_t size = cost(json.capacity());
    // One page must not push out all the others.
    const bool keep = size <= m_maxBytes / 4;
    auto page = keep ? std::make_shared<const std::string>(std::move(json)) : nullptr;
    const std::lock_guard<std::mutex> lock(m_mutex);
    const auto found = m_pages.find(key);
    if (!keep) {
        // What was kept for the key is older: it goes too.
        if (found != m_pages.end() && found->second.page.version <= version) {
            m_bytes -= found->second.cost;
            m_order.erase(found->second.used);
            m_pages.erase(found);
        }
        return;
    }
    if (found != m_pages.end()) {
        // Two threads may read the same page at once: the newer version stays.
        if (found->second.page.version > version)
            return;
        m_bytes -= found->second.cost;
        found->second.page = {version, std::move(page), end};
        found->second.cost = size;
        m_order.splice(m_order.begin(), m_order, found->second.used);
    } else {
        m_order.push_front(key);
        m_pages.emplace(key, Entry{{version, std::move(page), end}, m_order.begin(), size});
    }
    m_bytes += size;
    while (m_bytes > m_maxBytes && !m_order.empty()) {
        const auto oldest = m_pages.find(m_order.back());
        m_bytes -= oldest->second.cost;
        m_pages.erase(oldest);
        m_order.pop_back();
    }
}
