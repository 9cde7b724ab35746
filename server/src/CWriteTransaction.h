#pragma once

#include <QSqlDatabase>

// BEGIN ... COMMIT, rolled back when left uncommitted. On SQLite the write
// lock is taken up front, so the busy timeout covers the wait for it instead of
// a later lock upgrade failing with SQLITE_BUSY.
class CWriteTransaction
{
public:
    explicit CWriteTransaction(const QSqlDatabase &db);
    ~CWriteTransaction();
    Q_DISABLE_COPY_MOVE(CWriteTransaction)

    bool isActive() const { return m_active; }
    bool commit();

private:
    QSqlDatabase m_db;
    bool m_active = false;
};
