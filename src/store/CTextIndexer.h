#pragma once

#include <QObject>
#include <QString>

#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

class QThread;

// Brings the search index (CNoteTextIndex) up to date on a thread and SQLite connection of its
// own, so that note writes only mark their notes stale: after or beside a pass or an import, in
// large batches, each written in a short transaction (the store's writer waits for one at most).
// Searches stay complete meanwhile; they read the stale notes themselves.
class CTextIndexer : public QObject
{
    Q_OBJECT
public:
    // Starts on fileName, an SQLite file in WAL mode, and indexes what is stale already.
    explicit CTextIndexer(const QString &fileName, QObject *parent = nullptr);
    // Stops between two notes and waits for the thread: what is not written stays stale.
    ~CTextIndexer() override;
    CTextIndexer(const CTextIndexer &) = delete;
    CTextIndexer &operator=(const CTextIndexer &) = delete;

    // Something was committed: look for stale notes (any thread).
    void wake();
    // While held (any thread, counted), no batch starts and one in progress stops between notes:
    // a long stream of writes (a first pass) is not slowed by the index's reads, locks and log
    // growth. Its notes stay stale meanwhile (searches read them) and are indexed in one
    // catch-up once the last hold is released.
    void hold();
    void release();

    // Commits that come in meanwhile join the batch started after a wake.
    static constexpr int kGatherMs = 200;
    // Notes still waiting for their content are indexed once the store has been quiet this long:
    // their content is about to replace the title alone.
    static constexpr int kAwaitedQuietMs = 1500;

signals:
    // From the indexer's thread: done of total stale notes of the catch-up in progress;
    // done == total when it has ended.
    void progress(int done, int total);

private:
    void run();
    bool interrupted() const { return m_stopping || m_holds > 0; }
    bool waitForWork(bool awaitedLeft, bool &indexAwaited);

    QString m_fileName;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_wanted = true;
    std::atomic<bool> m_stopping{false};
    std::atomic<int> m_holds{0};
    std::unique_ptr<QThread> m_thread;
};
