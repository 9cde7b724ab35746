#pragma once

#include <QSqlQuery>

// A statement of the store: a QSqlQuery that tells CStoreFailures when the file or the disk
// fails it. QSqlQuery's calls are not virtual, so a statement counts only when it is declared as
// one (also through references): every statement of the store is.
class CStoreQuery : public QSqlQuery
{
public:
    explicit CStoreQuery(const QSqlDatabase &db);

    bool exec(const QString &sql);
    bool exec();
    bool prepare(const QString &sql);
    // False at the end of the rows, and on a failure (then told).
    bool next();

private:
    bool told(bool ok) const;
};
