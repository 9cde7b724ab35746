#pragma once

#include <QDateTime>
#include <QSqlDatabase>
#include <QStringList>
#include <QTemporaryDir>
#include <QVariantList>

class CNoteItem;

namespace StoreTest {

// A fresh working directory per test, error boxes recorded instead of shown, fast password
// hashing. Restores everything on destruction.
class Sandbox
{
public:
    Sandbox();
    ~Sandbox();
    Sandbox(const Sandbox &) = delete;
    Sandbox &operator=(const Sandbox &) = delete;

    QString path(const QString &name) const { return m_dir.filePath(name); }
    QStringList errorBoxes; // "title|text" of every box the store raised

private:
    QTemporaryDir m_dir;
    QString m_oldCwd;
};

// A second, independent connection to a database file, for building old files and checking rows.
class RawDb
{
public:
    explicit RawDb(const QString &file);
    ~RawDb();
    RawDb(const RawDb &) = delete;
    RawDb &operator=(const RawDb &) = delete;

    bool exec(const QString &sql, const QVariantList &binds = {});
    QList<QVariantList> rows(const QString &sql, const QVariantList &binds = {});
    QVariant value(const QString &sql, const QVariantList &binds = {});
    QString lastError() const { return m_lastError; }
    QSqlDatabase &db() { return m_db; }

private:
    QString m_name;
    QSqlDatabase m_db;
    QString m_lastError;
};

QDateTime at(const QString &text);
// A parentless note as the editor would hand it over.
CNoteItem *newNote(const QString &title, const QString &setAt, const QByteArray &content = QByteArray(), int state = 1,
                   int serverId = 0, int type = 1);

} // namespace StoreTest
