#pragma once

#include <QSqlError>

#include <functional>

class QSqlDriver;

// Where the store's statements tell that the file or the disk under it failed them: a damaged
// page, a write the disk refused, a file that cannot be written or that another process holds.
// One watcher per connection (its driver), called on the thread that ran the statement. Errors of
// the statement itself (a table an older file lacks, a unique key) stay with the caller, which
// expects them.
class CStoreFailures
{
public:
    using Watcher = std::function<void(const QSqlError &error)>;
    static void watch(const QSqlDriver *driver, Watcher watcher);
    static void unwatch(const QSqlDriver *driver);
    // Tells the connection's watcher when the error is a failure of the file or the disk.
    static void report(const QSqlDriver *driver, const QSqlError &error);
    static bool isStorageFailure(const QSqlError &error);

    // Upkeep the file can go without for now (the trash's expiry, the text index's catch-up): a
    // read-only file or another process holding it fails it without failing the command.
    // Damage and disk errors are told all the same.
    class Upkeep
    {
    public:
        explicit Upkeep(const QSqlDriver *driver);
        ~Upkeep();
        Upkeep(const Upkeep &) = delete;
        Upkeep &operator=(const Upkeep &) = delete;

    private:
        const QSqlDriver *m_driver = nullptr;
    };
};
