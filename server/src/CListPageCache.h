#pragma once

#include "CListCursorCache.h"

#include <QtGlobal>

#include <cstddef>
#include <list>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>

// List pages already written as JSON, by account, offset and size, each with
// the account's data version it was read at. Every change of an account moves
// that version in the change's own transaction, and the version is read with
// the session check of every call, so a kept page goes out only while it is
// still what the database holds, whichever instance made the change. Unchanged
// accounts are the usual case: each pass of each device lists every page.
// Shared by the worker threads; the least recently used pages go first. The
// budget counts what a page really holds: its text's allocation and the
// bookkeeping around it, so that many small pages cannot outgrow it.
class CListPageCache
{
public:
    explicit CListPageCache(std::size_t maxBytes);

    struct Key
    {
        qint64 userId = 0;
        qint64 offset = 0;
        qint64 number = 0;
        bool operator==(const Key &other) const
        {
            return userId == other.userId && offset == other.offset && number == other.number;
        }
    };
    struct Page
    {
        qint64 version = 0;
        std::shared_ptr<const std::string> json;
        CListCursorCache::Cursor end; // where the page ended, for the listing's next page
    };

    // The page kept for key, whatever its version; an empty json when none.
    Page find(const Key &key);
    void store(const Key &key, qint64 version, std::string json, CListCursorCache::Cursor end = {});

    // The bytes a page of this text capacity holds in the cache.
    static std::size_t cost(std::size_t capacity);
    std::size_t bytesHeld();

private:
    struct KeyHash
    {
        std::size_t operator()(const Key &key) const;
    };
    using Order = std::list<Key>;
    struct Entry
    {
        Page page;
        Order::iterator used;
        std::size_t cost = 0;
    };

    std::mutex m_mutex;
    std::unordered_map<Key, Entry, KeyHash> m_pages;
    Order m_order; // most recently used first
    std::size_t m_bytes = 0;
    const std::size_t m_maxBytes;
};
