#include "CStoreQuery.h"

#include "CStoreFailures.h"

CStoreQuery::CStoreQuery(const QSqlDatabase &db)
    : QSqlQuery(db)
{
}

bool CStoreQuery::told(bool ok) const
{
    if (!ok && lastError().isValid())
        CStoreFailures::report(driver(), lastError());
    return ok;
}

bool CStoreQuery::exec(const QString &sql)
{
    return told(QSqlQuery::exec(sql));
}

bool CStoreQuery::exec()
{
    return told(QSqlQuery::exec());
}

bool CStoreQuery::prepare(const QString &sql)
{
    return told(QSqlQuery::prepare(sql));
}

bool CStoreQuery::next()
{
    return told(QSqlQuery::next());
}
