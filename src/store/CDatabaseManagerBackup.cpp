// Backups of the whole file through SQLite's online backup, and restoring one after checks.
#include "CDatabaseManager.h"

#include "CSqliteBackup.h"
#include "CWalCheckpointer.h"

#include <QFile>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

void *CDatabaseManager::rawHandle() const
{
    if (!m_db.isOpen())
        return nullptr;
    const QVariant handle = m_db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    return *static_cast<sqlite3 *const *>(handle.constData());
}

QString CDatabaseManager::backupTo(const QString &fileName)
{
    auto *connection = static_cast<sqlite3 *>(rawHandle());
    if (!connection)
        return notOpenError().isEmpty() ? tr("The database is not open.") : notOpenError();
    if (inTransaction())
        return tr("A backup cannot start inside a transaction.");
    return CSqliteBackup::copyTo(connection, fileName);
}

QString CDatabaseManager::restoreFrom(const QString &fileName)
{
    auto *connection = static_cast<sqlite3 *>(rawHandle());
    if (!connection)
        return tr("The database is not open.");
    if (inTransaction())
        return tr("A backup cannot be restored inside a transaction.");
    CSqliteBackup::Check check;
    check.requiredTable = QStringLiteral("notes");
    check.highestVersion = kSchemaVersion;
    QString problem = CSqliteBackup::check(fileName, check);
    if (!problem.isEmpty())
        return problem;

    // The objects of the file that goes are dropped; whoever listed them lists again.
    for (CNoteItem *note : m_notes.notes())
        stopWatching(note);
    m_notes.clear();
    forgetUnloaded();
    settleStoredContent(StoredContent::Forget);
    m_statements.clear();
    m_trashStatements.clear();
    stopTextIndexer();
    m_checkpointer.reset();
    QString error = CSqliteBackup::copyFrom(fileName, connection);
    const QString name = m_db.databaseName();
    resetCurrentUser();
    if (!openDatabase(name))
        return error.isEmpty() ? tr("The restored file could not be opened.") : error;
    return error;
}
