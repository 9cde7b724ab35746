/*
 * Prepares one SQL text on the SQLite connection behind a QSqlDatabase and hands out its rows cell
 * by cell. Callers test isValid(), bind the values, call next() until it returns false, then ask
 * isDone() whether the end or an error stopped it. The connection is borrowed and the statement
 * owned, so the object must go before the connection closes.
 */
#include "CListingRows.h"

#include "CStoreFailures.h"

#include <QLoggingCategory>
#include <QSqlDatabase>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

CListingRows::CListingRows(const QSqlDatabase &db, const QString &sql)
{
    if (!db.isOpen())
        return;
    const QVariant handle = db.driver()->handle();
    // The cast below holds only for a handle of exactly this type; other drivers keep something
    // else in the variant.
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return;
    sqlite3 *connection = *static_cast<sqlite3 *const *>(handle.constData());
    if (!connection)
        return;
    // Set before preparing, because tell() passes it on if that fails.
    m_driver = db.driver();
    const QByteArray text = sql.toUtf8();
    const int prepared = sqlite3_prepare_v2(connection, text.constData(), int(text.size()), &m_statement, nullptr);
    if (prepared != SQLITE_OK) {
        qCWarning(lcStore) << "cannot prepare a listing:" << sqlite3_errmsg(connection);
        tell(prepared, sqlite3_errmsg(connection));
        sqlite3_finalize(m_statement);
        m_statement = nullptr;
    }
}

CListingRows::~CListingRows()
{
    sqlite3_finalize(m_statement);
}

void CListingRows::bind(int position, int value)
{
    if (m_statement)
        sqlite3_bind_int(m_statement, position, value);
}

void CListingRows::bind(int position, const QString &text)
{
    if (!m_statement)
        return;
    const QByteArray bytes = text.toUtf8();
    // SQLITE_TRANSIENT makes SQLite copy the text: bytes is gone when this method returns.
    sqlite3_bind_text(m_statement, position, bytes.constData(), int(bytes.size()), SQLITE_TRANSIENT);
}

bool CListingRows::next()
{
    if (!m_statement)
        return false;
    const int result = sqlite3_step(m_statement);
    if (result == SQLITE_ROW)
        return true;
    m_done = result == SQLITE_DONE;
    if (!m_done) {
        qCWarning(lcStore) << "a listing failed:" << sqlite3_errmsg(sqlite3_db_handle(m_statement));
        tell(result, sqlite3_errmsg(sqlite3_db_handle(m_statement)));
    }
    return false;
}

void CListingRows::tell(int result, const char *what) const
{
    CStoreFailures::report(m_driver, QSqlError(QStringLiteral("Unable to list"), QString::fromUtf8(what),
                                               QSqlError::StatementError, QString::number(result)));
}

// Cells may be read only after next() returned true.
int CListingRows::intAt(int column) const
{
    return sqlite3_column_int(m_statement, column);
}

QString CListingRows::textAt(int column) const
{
    const auto *text = reinterpret_cast<const char *>(sqlite3_column_text(m_statement, column));
    if (!text)
        return QString();
    // The length is asked for after the text, so it counts UTF-8 bytes: "é" gives 2.
    return QString::fromUtf8(text, sqlite3_column_bytes(m_statement, column));
}

QByteArray CListingRows::bytesAt(int column) const
{
    const auto *bytes = static_cast<const char *>(sqlite3_column_blob(m_statement, column));
    if (!bytes)
        return QByteArray();
    return QByteArray(bytes, sqlite3_column_bytes(m_statement, column));
}
