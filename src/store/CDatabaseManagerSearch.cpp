// Text search over the words of the notes, through the index of CNoteTextIndex.
#include "CDatabaseManager.h"

#include "CListingRows.h"
#include "CNoteItem.h"
#include "CNoteTextIndex.h"

#include <QHash>
#include <QStringList>
#include <QVariant>

#include <algorithm>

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
    return CNoteTextIndex(m_db).catchUp(progress);
}

QList<CNoteItem *> CDatabaseManager::searchNotes(const QString &text, bool visibleOnly)
{
    QList<CNoteItem *> result;
    if (!m_db.isOpen() || text.isEmpty())
        return result;
    CNoteTextIndex index(m_db);
    // Whatever was written without us (or not indexed yet) is indexed before it is searched.
    QList<int> matches;
    if (!index.catchUp() || !index.search(m_currentUserId, text, matches))
        return searchWithoutIndex(text, visibleOnly);

    // Each match looked up once, and its visibility read while the note is at hand (a lookup
    // touches the note object: 100k of them cost more than the query). Rows not met yet become
    // objects of the identity map, read in chunks by id; hidden ones stay in it as a listing
    // keeps them.
    const auto listed = [visibleOnly](CNoteItem *note) {
        return note && (!visibleOnly || note->isVisible()) ? note : nullptr;
    };
    result.resize(matches.size());
    QList<qsizetype> missing;
    for (qsizetype i = 0; i < matches.size(); ++i) {
        CNoteItem *note = m_notes.findByLocalId(matches.at(i));
        if (!note)
            missing.append(i);
        result[i] = listed(note);
    }
    if (missing.size() > kScanFrom) {
        // Many new rows: one pass over the account's entries of the listing index costs less
        // than looking each of them up. Matches come in id order, so the missing ids are sorted.
        QList<int> missingIds;
        missingIds.reserve(missing.size());
        m_notes.reserve(int(m_notes.size() + missing.size()));
        for (const qsizetype i : std::as_const(missing))
            missingIds.append(matches.at(i));
        CListingRows rows(m_db, QStringLiteral("SELECT %1 FROM notes WHERE user_id = ?").arg(listedColumns()));
        rows.bind(1, m_currentUserId);
        while (rows.next()) {
            const int id = rows.intAt(0);
            if (std::binary_search(missingIds.cbegin(), missingIds.cend(), id) && !m_notes.findByLocalId(id))
                adopt(noteFromRow(rows));
        }
        for (const qsizetype i : std::as_const(missing))
            result[i] = listed(m_notes.findByLocalId(matches.at(i)));
        missing.clear();
    }
    for (qsizetype from = 0; from < missing.size(); from += kLoadChunk) {
        const qsizetype to = std::min(missing.size(), from + kLoadChunk);
        QStringList ids;
        for (qsizetype i = from; i < to; ++i)
            ids.append(QString::number(matches.at(missing.at(i))));
        CListingRows rows(
            m_db,
            QStringLiteral("SELECT %1 FROM notes WHERE id IN (%2)").arg(listedColumns(), ids.join(QLatin1Char(','))));
        while (rows.next()) {
            if (!m_notes.findByLocalId(rows.intAt(0)))
                adopt(noteFromRow(rows));
        }
        for (qsizetype i = from; i < to; ++i)
            result[missing.at(i)] = listed(m_notes.findByLocalId(matches.at(missing.at(i))));
    }
    result.removeAll(nullptr);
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
