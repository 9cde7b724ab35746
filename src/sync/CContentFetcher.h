#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QSet>
#include <QTimer>

class CDatabaseManager;
class CNoteItem;
class QNetworkReply;

// The notes' downloaded contents on their way into the store: listed notes new here wait (as
// children of the fetcher) for their content and are written once, whole; arrived contents are
// held back so that many go in one transaction. Each content request carries a number, so a
// note listed again meanwhile takes only the answer to its latest request.
class CContentFetcher : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CContentFetcher)
public:
    explicit CContentFetcher(CDatabaseManager &store, QObject *parent = nullptr);
    ~CContentFetcher() override;

    // A listed note new here whose content was asked for with this reply; the fetcher keeps it
    // until the content comes. Without a reply the note goes at once; false then.
    bool await(CNoteItem *remote, QNetworkReply *reply);
    // After the reply's other listeners: a request that ended without its content lets its
    // note go (the next pass lists it again).
    void watch(QNetworkReply *reply, int serverId);
    // A listed note new here whose content is to be asked for (want()); kept until it comes.
    void awaitQueued(CNoteItem *remote);
    // A content to ask for (once, however often it is wanted before it goes).
    void want(int serverId);
    bool hasWanted() const { return !m_wanted.isEmpty(); }
    int wantedCount() const { return int(m_wanted.size()); }
    // Up to limit wanted ids, in the order they were wanted.
    QList<int> takeWanted(int limit);
    // A get_note_contents call went for these ids: its answer counts for the requests they stand
    // for now; once it ends, awaited notes it brought nothing for (and that were not asked for
    // again meanwhile) go.
    void sentBatch(QNetworkReply *reply, const QList<int> &serverIds);
    // A single content call went for an awaited note (its request number goes on the reply).
    void sentSingly(QNetworkReply *reply, int serverId);
    int batchesInFlight() const { return int(m_batches.size()); }
    // Listed notes new here that wait for their contents.
    int awaitedCount() const { return int(m_awaiting.size()); }
    // The request number the batch call stands for with that note (0: none).
    quint64 requestOf(const QNetworkReply *reply, int serverId) const;
    // Asked for again (left out of an answer, or the call refused): a new request, wanted.
    void askAgain(int serverId);
    // A note here turned out to be that server note: its listed copy is not awaited any more.
    void forget(int serverId);
    // The note new here awaiting its content, if any.
    const CNoteItem *awaited(int serverId) const { return m_awaiting.value(serverId).note; }

    // A content answer. True when enough has arrived to write it now; otherwise it waits for
    // the interval (due()) or the caller's next write. batch: contents that may wait together.
    bool arrived(int serverId, QByteArray content, int version, const QNetworkReply *reply, int batch);
    // The same, with the request number the answer stands for.
    bool arrivedFor(int serverId, QByteArray content, int version, quint64 request, int batch);
    bool hasArrived() const { return !m_arrived.isEmpty(); }
    // Writes the held contents inside the caller's transaction; returns the notes written.
    QList<CNoteItem *> write();
    // Held contents and awaited notes go (a logout, a replaced store).
    void drop();

signals:
    // The interval is up: what arrived should be written.
    void due();

private:
    struct ArrivedContent
    {
        int serverId = 0;
        QByteArray content;
        int version = 0;
        quint64 request = 0; // see AwaitedNote
    };
    struct AwaitedNote
    {
        CNoteItem *note = nullptr;
        quint64 request = 0; // the number of its content request, carried by the answer
    };

    CDatabaseManager &m_store;
    QList<ArrivedContent> m_arrived;
    qsizetype m_arrivedBytes = 0;
    quint64 m_requests = 0;
    QHash<int, AwaitedNote> m_awaiting;
    QList<int> m_wanted;
    QSet<int> m_wantedSet;
    // Batch calls on their way: each note's request number as it was sent.
    QHash<const QNetworkReply *, QHash<int, quint64>> m_batches;
    QTimer m_timer;
};
