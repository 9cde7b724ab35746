#include "CTextIndexer.h"

#include "CWalCheckpointer.h"

#include "CNoteTextIndex.h"

#include <QAtomicInt>
#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <chrono>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

CTextIndexer::CTextIndexer(const QString &fileName, QObject *parent)
    : QObject(parent)
    , m_fileName(fileName)
    , m_thread(QThread::create([this] { run(); }))
{
    m_thread->setObjectName(QStringLiteral("text indexer"));
    m_thread->start(QThread::LowPriority);
}

CTextIndexer::~CTextIndexer()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_stopping = true;
    }
    m_wake.notify_one();
    m_thread->wait();
}

void CTextIndexer::wake()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        m_wanted = true;
    }
    m_wake.notify_one();
}

void CTextIndexer::hold()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        ++m_holds;
    }
    // A gathering in progress ends at once.
    m_wake.notify_one();
}

void CTextIndexer::release()
{
    {
        const std::lock_guard<std::mutex> lock(m_mutex);
        if (m_holds > 0)
            --m_holds;
        // What was written meanwhile waits: look once the last hold has gone.
        m_wanted = true;
    }
    m_wake.notify_one();
}

bool CTextIndexer::waitForWork(bool awaitedLeft, bool &indexAwaited)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto woken = [this] { return m_stopping || (m_wanted && m_holds == 0); };
    for (;;) {
        indexAwaited = false;
        if (awaitedLeft && m_holds == 0) {
            // Timed out without a hold: the store has been quiet that long.
            indexAwaited = !m_wake.wait_for(lock, std::chrono::milliseconds(kAwaitedQuietMs), woken) && m_holds == 0;
        } else {
            m_wake.wait(lock, woken);
        }
        if (m_stopping)
            return false;
        if (indexAwaited)
            break;
        if (!m_wanted)
            continue; // held while waiting for the quiet: wait for the release
        // A pass commits page after page: gather them into one batch rather than one per page.
        // A hold meanwhile defers it until the release.
        if (m_wake.wait_for(lock, std::chrono::milliseconds(kGatherMs), [this] { return interrupted(); })) {
            if (m_stopping)
                return false;
            continue;
        }
        break;
    }
    m_wanted = false;
    return true;
}

void CTextIndexer::run()
{
    static QAtomicInt connections;
    const QString name = QStringLiteral("mirelo-text-index-%1").arg(connections.fetchAndAddRelaxed(1));
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
        // Short waits, so that a request to stop is seen while the store's writer holds the file.
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=100"));
        db.setDatabaseName(m_fileName);
        if (!db.open()) {
            qCWarning(lcStore) << "cannot open the store for the text index:" << db.lastError().text();
        } else {
            // The index can be made again from the notes: a power cut may take its last batch,
            // which then is stale again (both are in one transaction).
            QSqlQuery(db).exec(QStringLiteral("PRAGMA synchronous = NORMAL"));
            QSqlQuery(db).exec(QStringLiteral("PRAGMA journal_size_limit = %1").arg(CWalCheckpointer::kKeptLogBytes));
            CNoteTextIndex index(db);
            // An index of an earlier form goes first: its space is the index's to reuse.
            index.dropEarlierForm([this] { return bool(m_stopping); });
            const auto stopped = [this] { return interrupted(); };
            const auto report = [this](int done, int total) { emit progress(done, total); };
            bool awaitedLeft = false;
            bool indexAwaited = false;
            while (waitForWork(awaitedLeft, indexAwaited)) {
                const auto awaited = indexAwaited ? CNoteTextIndex::Awaited::Index : CNoteTextIndex::Awaited::Leave;
                if (index.catchUpDetached(awaited, stopped, report) == CNoteTextIndex::Outcome::Stopped) {
                    if (m_stopping)
                        break;
                    // Held: the rest waits for the release (which asks for a look again).
                    continue;
                }
                awaitedLeft = !indexAwaited && index.waitingCount(CNoteTextIndex::Awaited::Index) > 0;
            }
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(name);
}
