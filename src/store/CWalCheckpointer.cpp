#include "CWalCheckpointer.h"

#include <QLoggingCategory>

#include <sqlite3.h>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

CWalCheckpointer::CWalCheckpointer(sqlite3 *connection, const QString &fileName)
    : m_connection(connection)
    , m_fileName(fileName)
    , m_thread([this] { run(); })
{
    // Takes the place of SQLite's automatic checkpoint on this connection.
    sqlite3_wal_hook(m_connection, &CWalCheckpointer::onCommit, this);
}

CWalCheckpointer::~CWalCheckpointer()
{
    // SQLite has one hook slot per connection, so this also removes onCommit(). It comes first, so
    // that no later commit calls into a destroyed object.
    sqlite3_wal_autocheckpoint(m_connection, kFrames);
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread.join();
}

int CWalCheckpointer::onCommit(void *self, sqlite3 *connection, const char *database, int frames)
{
    auto *checkpointer = static_cast<CWalCheckpointer *>(self);
    if (checkpointer->m_commitListener)
        checkpointer->m_commitListener();
    if (frames >= kFramesInline) {
        sqlite3_wal_checkpoint_v2(connection, database, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    } else if (frames >= checkpointer->m_frames) {
        {
            const std::lock_guard<std::mutex> lock(checkpointer->m_mutex);
            checkpointer->m_wanted = true;
        }
        checkpointer->m_wake.notify_one();
    }
    return SQLITE_OK;
}

void CWalCheckpointer::run()
{
    sqlite3 *own = nullptr;
    for (;;) {
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_wanted || m_stopping; });
            if (m_stopping)
                break;
            // Cleared before the checkpoint, so a commit that arrives during it asks for another
            // round. Several requests before this point merge into one.
            m_wanted = false;
        }
        if (!own) {
            const QByteArray name = m_fileName.toUtf8();
            if (sqlite3_open_v2(name.constData(), &own, SQLITE_OPEN_READWRITE | SQLITE_OPEN_NOMUTEX, nullptr)
                != SQLITE_OK) {
                qCWarning(lcStore) << "cannot open the store for checkpoints:" << sqlite3_errmsg(own);
                // SQLite usually hands back a handle even when opening fails, and it must be
                // closed; the next request then tries again.
                sqlite3_close(own);
                own = nullptr;
                continue; // the connection checkpoints itself once the log is long
            }
            // The same durability as the store's own checkpoints.
            sqlite3_exec(own, "PRAGMA synchronous = FULL", nullptr, nullptr, nullptr);
        }
        sqlite3_wal_checkpoint_v2(own, nullptr, SQLITE_CHECKPOINT_PASSIVE, nullptr, nullptr);
    }
    // Not the file's last connection (the store's is still open): closing does not checkpoint.
    sqlite3_close(own);
}
