// Text search over the words of the notes, through the index of CNoteTextIndex.
#include "CDatabaseManager.h"

#include "CNoteItem.h"
#include "CNoteTextIndex.h"

#include <QHash>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <algorithm>

namespace {

constexpr int kLoadChunk = 500;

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
    for (qsizetype from = 0; from < missing.size(); from += kLoadChunk) {
        const qsizetype to = std::min(missing.size(), from + kLoadChunk);
        QStringList ids;
        for (qsizetype i = from; i < to; ++i)
            ids.append(QString::number(matches.at(missing.at(i))));
        QSqlQuery query(m_db);
        query.setForwardOnly(true);
        if (query.exec(QStringLiteral("SELECT %1 FROM notes WHERE id IN (%2)")
                           .arg(listedColumns(), ids.join(QLatin1Char(','))))) {
            while (query.next()) {
                if (!m_notes.findByLocalId(query.value(0).toInt()))
                    adopt(noteFromRow(query));
            }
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
