/*
 * Drives one prepared SQLite statement: bind the values, call next until it returns false, then
 * ask failed whether that was the end or an error. The statement belongs to the caller and is only
 * reset here, ready for its next use.
 */
#include "CSqliteReader.h"

#include "ServerLogging.h"

#include <sqlite3.h>

CSqliteReader::CSqliteReader(sqlite3_stmt *statement)
    : m_statement(statement)
    , m_failed(statement == nullptr)
{
}

CSqliteReader::~CSqliteReader()
{
    if (!m_statement)
        return;
    sqlite3_reset(m_statement);
    // A reset keeps bound values, so they are cleared separately.
    sqlite3_clear_bindings(m_statement);
}

void CSqliteReader::bind(int position, qint64 value)
{
    if (m_statement && sqlite3_bind_int64(m_statement, position, value) != SQLITE_OK)
        m_failed = true;
}

void CSqliteReader::bindText(int position, const QByteArray &utf8)
{
    // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's buffer may go before next runs.
    if (m_statement
        && sqlite3_bind_text(m_statement, position, utf8.constData(), int(utf8.size()), SQLITE_TRANSIENT) != SQLITE_OK)
        m_failed = true;
}

bool CSqliteReader::next()
{
    // A failed bind stops the query here, before it runs with a value missing.
    if (m_failed)
        return false;
    const int status = sqlite3_step(m_statement);
    if (status == SQLITE_ROW)
        return true;
    if (status != SQLITE_DONE) {
        m_failed = true;
        qCWarning(lcServer) << "query failed:" << sqlite3_errmsg(sqlite3_db_handle(m_statement));
    }
    return false;
}

bool CSqliteReader::isNull(int column) const
{
    return sqlite3_column_type(m_statement, column) == SQLITE_NULL;
}

qint64 CSqliteReader::integer(int column) const
{
    return sqlite3_column_int64(m_statement, column);
}

QByteArray CSqliteReader::bytes(int column) const
{
    // The pointer comes first: asking for it may convert the value, which changes its size.
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    // NULL and zero-length values both come back empty but not null; isNull tells them apart.
    return data ? QByteArray(data, size) : QByteArray("");
}

std::string_view CSqliteReader::text(int column) const
{
    const auto *data = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
    const int size = sqlite3_column_bytes(m_statement, column);
    return data ? std::string_view(data, size_t(size)) : std::string_view();
}
