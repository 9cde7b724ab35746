// Backups of the whole file through SQLite's online backup, and restoring one after checks.
#include "CDatabaseManager.h"

#include "CNoteTextIndex.h"
#include "CSqliteBackup.h"
#include "CStoreFailures.h"
#include "CStoreQuery.h"
#include "CWalCheckpointer.h"

#include <QFile>
#include <QSqlDriver>
#include <QVariant>

#include <sqlite3.h>

// Gives null when the store is closed or the driver's handle is not SQLite's. The connection still
// belongs to the Qt driver, so callers must not close it.
void *CDatabaseManager::rawHandle() const
{
    if (!m_db.isOpen())
        return nullptr;
    const QVariant handle = m_db.driver()->handle();
    if (!handle.isValid() || qstrcmp(handle.typeName(), "sqlite3*") != 0)
        return nullptr;
    // The variant holds the pointer itself, so constData points to a pointer and is dereferenced
    // once. The type name checked above is what makes this cast valid.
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
    // The check comes before anything is dropped, so a refused file leaves the loaded notes and
    // the open store as they were.
    QString problem = CSqliteBackup::check(fileName, check);
    if (!problem.isEmpty())
        return problem;

    // The objects of the file that goes are dropped; whoever listed them lists again.
    for (CNoteItem *note : m_notes.notes())
        stopWatching(note);
    m_notes.clear();
    forgetUnloaded();
    settleStoredContent(StoredContent::Forget);
    // A statement left in the middle of its rows would hold a read transaction, and SQLite refuses
    // to start a backup into a connection that has one.
    m_statements.clear();
    m_trashStatements.clear();
    stopTextIndexer();
    m_checkpointer.reset();
    QString error = CSqliteBackup::copyFrom(fileName, connection);
    // The name is copied out first because openDatabase needs it to open the same file again.
    const QString name = m_db.databaseName();
    resetCurrentUser();
    // Reopening is tried even after a failed copy, because the notes, statements and helpers are
    // already gone by now. The copy's error is reported in preference to the one from opening.
    if (!openDatabase(name))
        return error.isEmpty() ? tr("The restored file could not be opened.") : error;
    return error;
}

QString CDatabaseManager::compact()
{
    if (!m_db.isOpen())
        return tr("The database is not open.");
    if (inTransaction())
        return tr("The store cannot be compacted inside a transaction.");
    // A file in WAL mode keeps its page size: the rewrite needs the rollback journal, which only
    // a connection alone with the file can switch to.
    stopTextIndexer();
    m_checkpointer.reset();
    // VACUUM fails while other statements of the connection are active, so the kept ones are
    // dropped first.
    m_statements.clear();
    m_trashStatements.clear();
    CNoteTextIndex(m_db).dropEarlierForm();
    QString error;
    {
        // Another connection refuses the switch: that is no failure of the file.
        const CStoreFailures::Upkeep upkeep(m_db.driver());
        CStoreQuery mode(m_db);
        if (!mode.exec(QStringLiteral("PRAGMA journal_mode = DELETE")) || !mode.next()
            || mode.value(0).toString().compare(QLatin1String("delete"), Qt::CaseInsensitive) != 0)
            error = tr("The store is in use elsewhere (another window or command): close it first.");
    }
    if (error.isEmpty()) {
        // For an existing file the new page size takes effect only through the VACUUM that
        // follows, and not in WAL mode.
        CStoreQuery(m_db).exec(QStringLiteral("PRAGMA page_size = %1").arg(kPageSize));
        CStoreQuery vacuum(m_db);
        if (!vacuum.exec(QStringLiteral("VACUUM")))
            error = tr("The store could not be compacted: %1").arg(vacuum.lastError().text());
    }
    {
        CStoreQuery mode(m_db);
        m_writeAheadLog = m_writeAheadLog && mode.exec(QStringLiteral("PRAGMA journal_mode = WAL")) && mode.next()
                          && mode.value(0).toString().compare(QLatin1String("wal"), Qt::CaseInsensitive) == 0;
    }
    // Both helpers were stopped above, so they are started again whether or not the rewrite
    // succeeded.
    startCheckpointer();
    startTextIndexer();
    return error;
}
