#pragma once

#include <QDate>
#include <QString>

#include <memory>

// The reference of the calendar benchmarks: the store's day query run raw, once per day, every
// column copied out, through SQLite's C API (or a second QtSql connection where its development
// files were missing at build time).
class CRawDayQueries
{
public:
    explicit CRawDayQueries(const QString &path);
    ~CRawDayQueries();
    CRawDayQueries(const CRawDayQueries &) = delete;
    CRawDayQueries &operator=(const CRawDayQueries &) = delete;

    // Rows of the `count` days from `first` (user 1).
    int days(const QDate &first, int count);

private:
    struct Connection;
    std::unique_ptr<Connection> m_connection;
};
