/*
 * Runs the prepared statement in the constructor and keeps libpq's result until destruction, while
 * the accessors read single cells out of it. A reader counts as failed until a row set has
 * arrived, so failed() has to be checked before any cell is read.
 */
#include "CPostgresReader.h"

#include "ServerLogging.h"

#include <libpq-fe.h>

#include <charconv>

CPostgresReader::CPostgresReader(pg_conn *connection, const char *statement, const QList<QByteArray> &parameters,
                                 Results results)
{
    if (!connection)
        return;
    QList<const char *> values;
    // The pointers borrow from `parameters`; without a length array libpq reads each value as
    // zero-terminated text.
    for (const QByteArray &parameter : parameters)
        values.append(parameter.constData());
    m_result = PQexecPrepared(connection, statement, int(values.size()), values.constData(), nullptr, nullptr,
                              results == Results::Binary ? 1 : 0);
    // A statement that returns no row set, such as a plain UPDATE, ends up here too.
    if (PQresultStatus(m_result) != PGRES_TUPLES_OK) {
        qCWarning(lcServer) << "query failed:" << PQresultErrorMessage(m_result);
        return;
    }
    m_rows = PQntuples(m_result);
    m_failed = false;
}

CPostgresReader::~CPostgresReader()
{
    PQclear(m_result);
}

bool CPostgresReader::isNull(int row, int column) const
{
    return PQgetisnull(m_result, row, column);
}

qint64 CPostgresReader::integer(int row, int column) const
{
    const char *text = PQgetvalue(m_result, row, column);
    qint64 value = 0;
    // Leaves 0 when the value is NULL or does not start with a number.
    std::from_chars(text, text + PQgetlength(m_result, row, column), value);
    return value;
}

QByteArray CPostgresReader::bytes(int row, int column) const
{
    return QByteArray(PQgetvalue(m_result, row, column), PQgetlength(m_result, row, column));
}

std::string_view CPostgresReader::text(int row, int column) const
{
    return std::string_view(PQgetvalue(m_result, row, column), size_t(PQgetlength(m_result, row, column)));
}
