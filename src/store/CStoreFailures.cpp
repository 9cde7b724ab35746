#include "CStoreFailures.h"

#include <QHash>
#include <QMutex>

#include <sqlite3.h>

namespace {

struct Watched
{
    CStoreFailures::Watcher watcher;
    int upkeep = 0;
};

// Connections live on several threads (the window's, a backup's): the table is shared.
QMutex &tableLock()
{
    static QMutex lock;
    return lock;
}

QHash<const QSqlDriver *, Watched> &table()
{
    static QHash<const QSqlDriver *, Watched> watched;
    return watched;
}

int primaryCode(const QSqlError &error)
{
    bool ok = false;
    const int code = error.nativeErrorCode().toInt(&ok);
    return ok ? code & 0xff : SQLITE_OK;
}

// A file that cannot be written now, as opposed to one that is broken.
bool isRefusal(int code)
{
    return code == SQLITE_READONLY || code == SQLITE_BUSY || code == SQLITE_LOCKED;
}

} // namespace

void CStoreFailures::watch(const QSqlDriver *driver, Watcher watcher)
{
    if (!driver)
        return;
    const QMutexLocker locker(&tableLock());
    table().insert(driver, Watched{std::move(watcher), 0});
}

void CStoreFailures::unwatch(const QSqlDriver *driver)
{
    const QMutexLocker locker(&tableLock());
    table().remove(driver);
}

bool CStoreFailures::isStorageFailure(const QSqlError &error)
{
    switch (primaryCode(error)) {
    case SQLITE_PERM:
    case SQLITE_BUSY:
    case SQLITE_LOCKED:
    case SQLITE_NOMEM:
    case SQLITE_READONLY:
    case SQLITE_IOERR:
    case SQLITE_CORRUPT:
    case SQLITE_FULL:
    case SQLITE_CANTOPEN:
    case SQLITE_PROTOCOL:
    case SQLITE_TOOBIG:
    case SQLITE_NOLFS:
    case SQLITE_NOTADB:
        return true;
    default:
        return false;
    }
}

void CStoreFailures::report(const QSqlDriver *driver, const QSqlError &error)
{
    if (!driver || !isStorageFailure(error))
        return;
    Watcher watcher;
    {
        const QMutexLocker locker(&tableLock());
        const auto found = table().constFind(driver);
        if (found == table().constEnd() || (found->upkeep > 0 && isRefusal(primaryCode(error))))
            return;
        watcher = found->watcher;
    }
    // Outside the lock: the watcher may run statements of its own.
    if (watcher)
        watcher(error);
}

CStoreFailures::Upkeep::Upkeep(const QSqlDriver *driver)
    : m_driver(driver)
{
    const QMutexLocker locker(&tableLock());
    const auto found = table().find(m_driver);
    if (found != table().end())
        ++found->upkeep;
}

CStoreFailures::Upkeep::~Upkeep()
{
    const QMutexLocker locker(&tableLock());
    const auto found = table().find(m_driver);
    if (found != table().end() && found->upkeep > 0)
        --found->upkeep;
}
