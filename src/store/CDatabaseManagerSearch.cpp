// Text search over the words of the notes, through the index of CNoteTextIndex.
#include "CDatabaseManager.h"

#include "CListingRows.h"
#include "CNoteItem.h"
#include "CNoteTextIndex.h"
#include "CStoreFailures.h"
#include "CTextIndexer.h"

#include <QHash>
#include <QSqlDriver>
#include <QStringList>
#include <QVariant>

#include <algorithm>
#include <iterator>
#include <memory>

namespace {

constexpr int kLoadChunk = 500;
// Above this many rows to load, one scan of the account's notes instead of lookups by id.
constexpr int kScanFrom = 5000;

} // namespace

int CDatabaseManager::textIndexPending()
{
    if (!m_db.isOpen())
        return 0;
    return CNoteTextIndex(m_db).staleCount();
}

bool CDatabaseManager::buildTextIndex(const std::function<void(int done, int total)> &progress)
{
    if (!m_db.isOpen())
        return false;
    // Work the indexer's thread would do as well: a file it holds is no failure of the store.
    const CStoreFailures::Upkeep upkeep(m_db.driver());
    return CNoteTextIndex(m_db).catchUp(progress);
}

bool CDatabaseManager::searchIndex(const QString &text, QList<int> &matches)
{
    CNoteTextIndex index(m_db);
    // Without an indexer of its own, whatever was written without us (or not indexed yet) is
    // indexed before it is searched; a file that cannot be written is searched without the index.
    // Either way the search reads the notes still stale.
    const CStoreFailures::Upkeep upkeep(m_db.driver());
    if (!m_textIndexer && !index.catchUp())
        return false;
    // Notes written elsewhere (another program on the file) wake it too, once a search meets them.
    if (m_textIndexer)
        m_textIndexer->wake();
    return index.search(m_currentUserId, text, matches);
}

QList<CNoteItem *> CDatabaseManager::searchNotes(const QString &text, bool visibleOnly)
{
    if (!m_db.isOpen() || text.isEmpty())
        return {};
    QList<int> matches;
    if (!searchIndex(text, matches))
        return searchWithoutIndex(text, visibleOnly);
    QList<CNoteItem *> result = notesOf(matches);
    if (visibleOnly) {
        for (CNoteItem *&note : result) {
            if (note && !note->isVisible())
                note = nullptr;
        }
    }
    result.removeAll(nullptr);
    return result;
}

QList<int> CDatabaseManager::searchNoteIds(const QString &text)
{
    QList<int> matches;
    if (!m_db.isOpen() || text.isEmpty())
        return matches;
    if (!searchIndex(text, matches)) {
        const QList<CNoteItem *> found = searchWithoutIndex(text, true);
        for (const CNoteItem *note : found)
            matches.append(note->localId());
        return matches;
    }
    // A loaded note answers for itself (its state may be ahead of the file); the others by
    // their stored state.
    QList<int> stored;
    for (const int id : std::as_const(matches)) {
        if (!m_notes.findByLocalId(id))
            stored.append(id);
    }
    const QList<int> hidden = storedHiddenAmong(stored);
    QList<int> result;
    result.reserve(matches.size());
    for (const int id : std::as_const(matches)) {
        const CNoteItem *note = m_notes.findByLocalId(id);
        if (note ? note->isVisible() : !std::binary_search(hidden.cbegin(), hidden.cend(), id))
            result.append(id);
    }
    return result;
}

QList<CNoteItem *> CDatabaseManager::visibleNotesOf(const QList<int> &localIds)
{
    QList<CNoteItem *> result = notesOf(localIds);
    for (CNoteItem *&note : result) {
        if (note && !note->isVisible())
            note = nullptr;
    }
    return result;
}

QList<int> CDatabaseManager::storedHiddenOfAccount()
{
    // The partial index of hidden notes, named: SQLite would rather walk the covering listing
    // index, which reads every note's entry. A file without it (read-only, from an older
    // program) is walked that way.
    const QString hidden = QStringLiteral("SELECT id FROM notes %1 WHERE user_id = ? AND state IN (%2, %3)");
    const QString states[] = {QString::number(StateDeleted), QString::number(StateServerNew)};
    auto rows = std::make_unique<CListingRows>(
        m_db, hidden.arg(QStringLiteral("INDEXED BY notes_hidden"), states[0], states[1]));
    if (!rows->isValid())
        rows = std::make_unique<CListingRows>(m_db, hidden.arg(QString(), states[0], states[1]));
    rows->bind(1, m_currentUserId);
    QList<int> ids;
    while (rows->next())
        ids.append(rows->intAt(0));
    std::sort(ids.begin(), ids.end());
    return ids;
}

QList<int> CDatabaseManager::storedHiddenAmong(const QList<int> &sortedIds)
{
    QList<int> hidden;
    if (sortedIds.size() > kScanFrom) {
        // Many ids: the account's hidden notes, few, rather than a lookup per id.
        const QList<int> all = storedHiddenOfAccount();
        std::set_intersection(all.cbegin(), all.cend(), sortedIds.cbegin(), sortedIds.cend(),
                              std::back_inserter(hidden));
        return hidden;
    }
    for (qsizetype from = 0; from < sortedIds.size(); from += kLoadChunk) {
        QStringList ids;
        for (qsizetype i = from; i < std::min(sortedIds.size(), from + kLoadChunk); ++i)
            ids.append(QString::number(sortedIds.at(i)));
        CListingRows rows(m_db, QStringLiteral("SELECT id FROM notes WHERE id IN (%1) AND state IN (%2, %3)")
                                    .arg(ids.join(QLatin1Char(',')))
                                    .arg(int(StateDeleted))
                                    .arg(int(StateServerNew)));
        while (rows.next())
            hidden.append(rows.intAt(0));
    }
    std::sort(hidden.begin(), hidden.end());
    return hidden;
}

QList<CNoteItem *> CDatabaseManager::notesOf(const QList<int> &localIds)
{
    QList<CNoteItem *> result(localIds.size(), nullptr);
    if (!m_db.isOpen())
        return result;
    handingOut();
    // Each id looked up once. Rows not met yet become objects of the identity map, read in
    // chunks by id; hidden ones stay in it as a listing keeps them.
    QList<qsizetype> missing;
    for (qsizetype i = 0; i < localIds.size(); ++i) {
        result[i] = m_notes.findByLocalId(localIds.at(i));
        if (!result.at(i))
            missing.append(i);
    }
    if (missing.size() > kScanFrom) {
        // Many new rows: one pass over the account's entries of the listing index costs less
        // than looking each of them up.
        QList<int> missingIds;
        missingIds.reserve(missing.size());
        m_notes.reserve(int(m_notes.size() + missing.size()));
        for (const qsizetype i : std::as_const(missing))
            missingIds.append(localIds.at(i));
        std::sort(missingIds.begin(), missingIds.end());
        CListingRows rows(m_db, QStringLiteral("SELECT %1 FROM notes WHERE user_id = ?").arg(listedColumns()));
        rows.bind(1, m_currentUserId);
        while (rows.next()) {
            const int id = rows.intAt(0);
            if (std::binary_search(missingIds.cbegin(), missingIds.cend(), id) && !m_notes.findByLocalId(id))
                adopt(noteFromRow(rows));
        }
        for (const qsizetype i : std::as_const(missing))
            result[i] = m_notes.findByLocalId(localIds.at(i));
        missing.clear();
    }
    for (qsizetype from = 0; from < missing.size(); from += kLoadChunk) {
        const qsizetype to = std::min(missing.size(), from + kLoadChunk);
        QStringList ids;
        for (qsizetype i = from; i < to; ++i)
            ids.append(QString::number(localIds.at(missing.at(i))));
        // Ids kept by a listing may outlive the account they were listed for. The unary plus
        // keeps SQLite from walking the account's listing index instead of looking ids up.
        CListingRows rows(m_db, QStringLiteral("SELECT %1 FROM notes WHERE id IN (%2) AND +user_id = ?")
                                    .arg(listedColumns(), ids.join(QLatin1Char(','))));
        rows.bind(1, m_currentUserId);
        while (rows.next()) {
            if (!m_notes.findByLocalId(rows.intAt(0)))
                adopt(noteFromRow(rows));
        }
        for (qsizetype i = from; i < to; ++i)
            result[missing.at(i)] = m_notes.findByLocalId(localIds.at(missing.at(i)));
    }
    return result;
}

// A file the index could not be added to (opened read-only): the same answers, the slow way.
QList<CNoteItem *> CDatabaseManager::searchWithoutIndex(const QString &text, bool visibleOnly)
{
    QList<CNoteItem *> all;
    notesInRange(QDateTime(), QDateTime(), all, visibleOnly);
    const QString folded = CNoteTextIndex::fold(text);
    QList<CNoteItem *> result;
    for (CNoteItem *note : std::as_const(all)) {
        if (CNoteTextIndex::indexText(note->title(), note->content()).contains(folded))
            result.append(note);
    }
    std::sort(result.begin(), result.end(),
              [](const CNoteItem *a, const CNoteItem *b) { return a->localId() < b->localId(); });
    return result;
}
