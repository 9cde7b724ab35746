#pragma once

#include <QByteArray>
#include <QString>
#include <QtGlobal>

class QSqlDatabase;
class QSqlDriver;
struct sqlite3_stmt;

// A forward-only statement stepped straight through SQLite, for listings of many rows: QSqlQuery
// turns every cell into a QVariant, which costs more than SQLite's own stepping. Positions of
// bound values count from 1, columns from 0, as in SQLite.
class CListingRows
{
    Q_DISABLE_COPY_MOVE(CListingRows)
public:
    // Invalid when the connection is not an open SQLite one or the statement does not compile.
    CListingRows(const QSqlDatabase &db, const QString &sql);
    ~CListingRows();

    bool isValid() const { return m_statement != nullptr; }
    void bind(int position, int value);
    void bind(int position, const QString &text);
    // False at the end and on an error.
    bool next();
    // Stepped to the end without an error.
    bool isDone() const { return m_done; }
    int intAt(int column) const;
    // Null for a NULL cell.
    QString textAt(int column) const;
    // Null for a NULL cell.
    QByteArray bytesAt(int column) const;

private:
    // Told when the file fails the listing (see CStoreFailures).
    void tell(int result, const char *what) const;

    const QSqlDriver *m_driver = nullptr;
    sqlite3_stmt *m_statement = nullptr;
    bool m_done = false;
};
