#pragma once

#include <QByteArray>
#include <QList>
#include <QtGlobal>

#include <string_view>

struct pg_conn;
struct pg_result;

// Runs a statement prepared on a PostgreSQL connection (CServerDatabase::
// postgresStatement) and reads its rows straight from libpq's buffers, as
// text. QtSql would send every call as an EXECUTE text for the server to
// parse, and turn every value into a string and a variant.
class CPostgresReader
{
public:
    // Text: every value as PostgreSQL writes it. Binary: the values' own
    // bytes (raw for text and bytea; select numbers as text to read them).
    enum class Results { Text, Binary };

    // A null connection gives a reader that failed.
    CPostgresReader(pg_conn *connection, const char *statement, const QList<QByteArray> &parameters,
                    Results results = Results::Text);
    ~CPostgresReader();
    Q_DISABLE_COPY_MOVE(CPostgresReader)

    bool failed() const { return m_failed; }
    int rows() const { return m_rows; }

    bool isNull(int row, int column) const;
    qint64 integer(int row, int column) const;
    QByteArray bytes(int row, int column) const;
    // The same without a copy, valid while the reader lives.
    std::string_view text(int row, int column) const;

private:
    pg_result *m_result = nullptr;
    int m_rows = 0;
    bool m_failed = true;
};
