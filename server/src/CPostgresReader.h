#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

struct pg_conn;
struct pg_result;

// Runs a statement prepared on a PostgreSQL connection (CServerDatabase::
// postgresStatement) and reads its rows straight from libpq's buffers, as
// text. QtSql would send every call as an EXECUTE text for the server to
// parse, and turn every value into a string and a variant.
class CPostgresReader
{
public:
    // A null connection gives a reader that failed.
    CPostgresReader(pg_conn *connection, const char *statement, const QList<QByteArray> &parameters);
    ~CPostgresReader();
    Q_DISABLE_COPY_MOVE(CPostgresReader)

    bool failed() const { return m_failed; }
    int rows() const { return m_rows; }

    bool isNull(int row, int column) const;
    qint64 integer(int row, int column) const;
    QByteArray bytes(int row, int column) const;

private:
    pg_result *m_result = nullptr;
    int m_rows = 0;
    bool m_failed = true;
};
