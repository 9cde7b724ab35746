/*
 * Opens a transaction on construction and rolls it back on destruction unless commit() succeeded;
 * m_active carries that state between the three.
 */
#include "CWriteTransaction.h"

#include "ServerLogging.h"
#include "SqlDialect.h"

#include <QSqlError>
#include <QSqlQuery>

CWriteTransaction::CWriteTransaction(const QSqlDatabase &db)
    : m_db(db)
{
    QSqlQuery query(m_db);
    m_active = query.exec(SqlDialect::beginWrite(m_db));
    if (!m_active)
        qCWarning(lcServer) << "cannot begin a transaction:" << query.lastError().text();
}

CWriteTransaction::~CWriteTransaction()
{
    if (!m_active)
        return;
    QSqlQuery query(m_db);
    query.exec(QStringLiteral("ROLLBACK"));
}

bool CWriteTransaction::commit()
{
    if (!m_active)
        return false;
    QSqlQuery query(m_db);
    if (!query.exec(QStringLiteral("COMMIT"))) {
        qCWarning(lcServer) << "cannot commit:" << query.lastError().text();
        return false;
    }
    // Cleared only after COMMIT succeeds, so a failed commit still ends in the destructor's
    // ROLLBACK.
    m_active = false;
    return true;
}
