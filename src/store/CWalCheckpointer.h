#pragma once

#include <QString>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <utility>

struct sqlite3;

// Copies the write-ahead log of a store's connection into its file on a thread of its own.
// A checkpoint syncs the log and the file (some 12 ms each on this disk), which SQLite would
// otherwise do inside the commit that crosses its threshold, on the thread that waits for the
// network during a pass. The checkpoints here are passive: they never wait for, nor hold up,
// the connection's readers and writers. Should this thread fall behind, the connection itself
// checkpoints once the log grows much longer.
class CWalCheckpointer
{
public:
    // Starts watching the commits of connection, an open handle on fileName in WAL mode.
    CWalCheckpointer(sqlite3 *connection, const QString &fileName);
    // Waits for a checkpoint in progress, and leaves the connection's commits as they were.
    ~CWalCheckpointer();
    CWalCheckpointer(const CWalCheckpointer &) = delete;
    CWalCheckpointer &operator=(const CWalCheckpointer &) = delete;

    // Frames in the log from which a commit asks this thread for a checkpoint (SQLite's own
    // threshold), and from which the committing connection checkpoints itself.
    static constexpr int kFrames = 1000;
    // Called on the committing thread after each commit of the connection has ended (the write
    // lock released); empty for none.
    void setCommitListener(std::function<void()> listener) { m_commitListener = std::move(listener); }
    static constexpr int kFramesInline = 16 * kFrames;
    // During a long stream of writes (a first pass) this thread waits for more frames: each
    // checkpoint syncs both files, and copies pages that the next commits write again.
    static constexpr int kFramesBulk = 8 * kFrames;
    // What a writing connection leaves of the log once a checkpoint has let it start over: SQLite
    // keeps the file's whole length otherwise, and with large pages a first pass grows it to
    // hundreds of MB (PRAGMA journal_size_limit, set on every connection that writes).
    static constexpr long long kKeptLogBytes = 32LL * 1024 * 1024;
    enum class Pace { Normal, Bulk };
    // From the thread that commits.
    void setPace(Pace pace) { m_frames = pace == Pace::Bulk ? kFramesBulk : kFrames; }

private:
    static int onCommit(void *self, sqlite3 *connection, const char *database, int frames);
    void run();

    sqlite3 *m_connection;
    std::atomic<int> m_frames{kFrames};
    std::function<void()> m_commitListener;
    QString m_fileName;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    bool m_wanted = false;
    bool m_stopping = false;
    std::thread m_thread;
};
