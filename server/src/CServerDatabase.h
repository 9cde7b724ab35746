#pragma once

#include <QSqlDatabase>
#include <QString>

// The service's SQLite file. QtSql connections belong to the thread that
// opened them, and the HTTP server answers on a pool of threads, so every
// thread gets its own connection on first use; SQLite (WAL, busy timeout)
// arbitrates between them.
class CServerDatabase
{
public:
    explicit CServerDatabase(QString path);
    ~CServerDatabase();
    Q_DISABLE_COPY_MOVE(CServerDatabase)

    // Creates the folder, the file and the tables when missing. Call once,
    // before serving.
    bool initialise(QString *error);

    // The calling thread's connection; invalid or closed when it could not open.
    QSqlDatabase connection() const;

    const QString &path() const { return m_path; }

private:
    QString m_path;
};
