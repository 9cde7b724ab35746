#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <string_view>

struct sqlite3_stmt;

// Runs a kept SQLite statement and reads its rows straight from SQLite's
// buffers. Resets the statement when it goes, which ends its read transaction
// (a statement left running would pin an old snapshot and make the
// connection's next write fail as busy).
class CSqliteReader
{
public:
    // A null statement gives a reader whose next() fails.
    explicit CSqliteReader(sqlite3_stmt *statement);
    ~CSqliteReader();
    Q_DISABLE_COPY_MOVE(CSqliteReader)

    // Positions count from 1, as in SQLite's ?NNN.
    void bind(int position, qint64 value);
    void bindText(int position, const QByteArray &utf8);

    // True with a row; false after the last one or on an error (see failed()).
    bool next();
    bool failed() const { return m_failed; }

    bool isNull(int column) const;
    qint64 integer(int column) const;
    // Text or blob columns as their stored bytes.
    QByteArray bytes(int column) const;
    // The same without a copy: valid until the next step, reset or access to this column.
    std::string_view text(int column) const;

private:
    sqlite3_stmt *m_statement = nullptr;
    bool m_failed = false;
};
