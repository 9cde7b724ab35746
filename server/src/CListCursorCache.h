#pragma once

#include <QtGlobal>

#include <array>
#include <cstddef>
#include <list>
#include <mutex>
#include <unordered_map>

// Where the list pages of an account ended: after `offset` notes in id order
// the last one had `lastId`, at the account's data version they were read at.
// A later page then starts from the nearest such place with a range walk
// (id > lastId) and skips only the notes between, where an offset alone
// would walk every note before it: a whole listing costs its notes, not
// their square. Every change of the account moves its data version, so a
// place is used only while its notes are still the ones before it.
// Shared by the worker threads. Bounded: kAccounts accounts (least recently
// used out first), kPerAccount places each, of the newest version only.
class CListCursorCache
{
public:
    struct Cursor
    {
        qint64 offset = 0; // 0: none, start from the first note
        qint64 lastId = 0;
    };

    static constexpr std::size_t kAccounts = 1024;
    static constexpr std::size_t kPerAccount = 32;

    // The place nearest at or before offset, kept at the version; none if none is.
    Cursor find(qint64 userId, qint64 version, qint64 offset);
    // The newest version kept for the account (-1 for none) and its place
    // nearest at or before offset: for a back end that compares the version
    // in the page's own statement.
    Cursor findNewest(qint64 userId, qint64 offset, qint64 *version);
    void store(qint64 userId, qint64 version, Cursor cursor);

private:
    struct Account
    {
        qint64 version = 0;
        std::array<Cursor, kPerAccount> cursors{};
        std::size_t count = 0;
        std::size_t next = 0; // the slot written next once all are used
        std::list<qint64>::iterator used;
    };
    Cursor nearest(const Account &account, qint64 offset) const;

    std::mutex m_mutex;
    std::unordered_map<qint64, Account> m_accounts;
    std::list<qint64> m_order; // most recently used first
};
