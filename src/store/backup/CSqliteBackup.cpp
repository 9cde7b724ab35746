/*
 * Copies whole SQLite databases between a live connection and a file, in either direction, and
 * tests whether a file can serve as a backup. Backup and restore both end in one helper that
 * drives SQLite's backup API, while single-value queries go through another. Errors travel up as
 * text, where empty means success, and the public functions wrap them in a translated sentence.
 * Connections opened here close at the end of their scope, so the inner blocks decide when a file
 * is released for the rename or removal that follows.
 */
#include "CSqliteBackup.h"

#include <QCoreApplication>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

namespace {

// The class is no QObject and has no tr() of its own; the fixed context keeps its messages
// together for the translators.
QString tr(const char *text)
{
    return QCoreApplication::translate("CSqliteBackup", text);
}

// Closes the connection it holds, whatever happened.
class CConnection
{
public:
    CConnection(const QString &fileName, int flags)
    {
        // SQLite usually hands out a handle even when opening fails. It carries the error text and
        // must still be closed, which is why the destructor closes without looking at m_result;
        // closing a null handle does nothing.
        m_result = sqlite3_open_v2(QFile::encodeName(fileName).constData(), &m_db, flags, nullptr);
        if (m_result == SQLITE_OK)
            sqlite3_busy_timeout(m_db, 5000);
    }
    ~CConnection() { sqlite3_close(m_db); }
    CConnection(const CConnection &) = delete;
    CConnection &operator=(const CConnection &) = delete;
    bool isOpen() const { return m_result == SQLITE_OK; }
    sqlite3 *handle() const { return m_db; }
    QString error() const
    {
        // Without a handle (SQLite could not allocate one) only the result code is left to explain
        // the failure.
        return m_db ? QString::fromUtf8(sqlite3_errmsg(m_db)) : QString::fromUtf8(sqlite3_errstr(m_result));
    }

private:
    sqlite3 *m_db = nullptr;
    int m_result = SQLITE_ERROR;
};

// The whole source in one step: SQLite holds a read transaction for it, so the copy is of one
// moment; in WAL mode writers go on meanwhile.
QString runBackup(sqlite3 *destination, sqlite3 *source)
{
    sqlite3_backup *backup = sqlite3_backup_init(destination, "main", source, "main");
    if (!backup)
        return QString::fromUtf8(sqlite3_errmsg(destination));
    int result = SQLITE_OK;
    do {
        // -1 asks for all remaining pages in one call. Busy and locked are passing states, so the
        // step is tried again after 20 ms; done or any other code ends the loop.
        result = sqlite3_backup_step(backup, -1);
        if (result == SQLITE_BUSY || result == SQLITE_LOCKED)
            sqlite3_sleep(20);
    } while (result == SQLITE_OK || result == SQLITE_BUSY || result == SQLITE_LOCKED);
    // Finish must run after a failure too: it frees the backup object and ends its transactions.
    // The outcome is already in result.
    sqlite3_backup_finish(backup);
    if (result != SQLITE_DONE)
        return QString::fromUtf8(sqlite3_errstr(result));
    return QString();
}

// Runs one statement and stores the first column of its first row; later rows are not read. No row
// is no error and leaves value untouched. Pass a null value only for statements that return no
// row, since a row would then count as a failure.
QString singleText(sqlite3 *db, const char *sql, QString *value)
{
    sqlite3_stmt *statement = nullptr;
    if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK)
        return QString::fromUtf8(sqlite3_errmsg(db));
    const int step = sqlite3_step(statement);
    QString error;
    if (step == SQLITE_ROW && value)
        *value = QString::fromUtf8(reinterpret_cast<const char *>(sqlite3_column_text(statement, 0)));
    else if (step != SQLITE_DONE)
        error = QString::fromUtf8(sqlite3_errmsg(db));
    sqlite3_finalize(statement);
    return error;
}

} // namespace

QString CSqliteBackup::copyTo(sqlite3 *source, const QString &fileName)
{
    if (!source)
        return tr("The database is not open.");
    const QString temporary = fileName + QStringLiteral(".part");
    // A leftover from an interrupted run would otherwise be opened as the target.
    QFile::remove(temporary);
    {
        CConnection target(temporary, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE);
        if (!target.isOpen())
            return tr("Cannot write %1: %2").arg(fileName, target.error());
        const QString error = runBackup(target.handle(), source);
        if (!error.isEmpty()) {
            QFile::remove(temporary);
            return tr("The backup failed: %1").arg(error);
        }
        // The copy is a file of its own: no log beside it.
        sqlite3_exec(target.handle(), "PRAGMA journal_mode = DELETE", nullptr, nullptr, nullptr);
    }
    // QFile::rename does not overwrite, so the old file has to go first. This happens only after
    // the copy has succeeded and its connection is closed; until then an earlier backup stays in
    // place.
    QFile::remove(fileName);
    if (!QFile::rename(temporary, fileName)) {
        QFile::remove(temporary);
        return tr("Cannot write %1.").arg(fileName);
    }
    return QString();
}

QString CSqliteBackup::copyFile(const QString &databaseFile, const QString &fileName)
{
    // Gives a missing file or a directory a clear message before SQLite is asked to open it.
    if (!QFileInfo(databaseFile).isFile())
        return tr("No database file %1.").arg(databaseFile);
    CConnection source(databaseFile, SQLITE_OPEN_READONLY);
    if (!source.isOpen())
        return tr("Cannot open %1: %2").arg(databaseFile, source.error());
    return copyTo(source.handle(), fileName);
}

QString CSqliteBackup::check(const QString &fileName, const Check &check)
{
    if (!QFileInfo(fileName).isFile())
        return tr("No backup file %1.").arg(fileName);
    // Opening succeeds for nearly any readable file, as SQLite reads the content only with the
    // first query. A text file is therefore refused by the integrity check below, not here.
    CConnection backup(fileName, SQLITE_OPEN_READONLY);
    if (!backup.isOpen())
        return tr("%1 is not a backup: %2").arg(fileName, backup.error());
    QString result;
    QString error = singleText(backup.handle(), "PRAGMA integrity_check", &result);
    if (!error.isEmpty())
        return tr("%1 is not a backup or is damaged: %2").arg(fileName, error);
    // A sound database answers with the single row "ok"; otherwise the first problem found becomes
    // part of the message.
    if (result != QLatin1String("ok"))
        return tr("%1 is damaged: %2").arg(fileName, result);
    if (!check.requiredTable.isEmpty()) {
        QString count;
        const QByteArray sql = "SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name = '"
                               + check.requiredTable.toUtf8() + "'";
        error = singleText(backup.handle(), sql.constData(), &count);
        // The count arrives as text. A table name is unique in a schema, so it is "1" or "0".
        if (!error.isEmpty() || count != QLatin1String("1"))
            return tr("%1 is not a backup of this program's data.").arg(fileName);
    }
    QString version;
    error = singleText(backup.handle(), "PRAGMA user_version", &version);
    if (!error.isEmpty())
        return tr("%1 is not a backup: %2").arg(fileName, error);
    // Older schemas pass: with a highest version of 7, files of version 5 and 7 are accepted and 8
    // is refused.
    if (version.toInt() > check.highestVersion)
        return tr("%1 was written by a newer version (schema %2; this one reads up to %3): update first.")
            .arg(fileName)
            .arg(version.toInt())
            .arg(check.highestVersion);
    return QString();
}

// The 0 for a null or unreadable database makes copyFrom skip the resizing.
int CSqliteBackup::pageSize(sqlite3 *db)
{
    QString size;
    if (!db || !singleText(db, "PRAGMA page_size", &size).isEmpty())
        return 0;
    return size.toInt();
}

QString CSqliteBackup::copyFrom(const QString &fileName, sqlite3 *destination)
{
    if (!destination)
        return tr("The database is not open.");
    CConnection source(fileName, SQLITE_OPEN_READONLY);
    if (!source.isOpen())
        return tr("Cannot open %1: %2").arg(fileName, source.error());
    // A file with a write-ahead log keeps its page size: a backup of another size (an older
    // program's, or one made before the store changed its pages) is copied to this one first.
    const int wanted = pageSize(destination);
    // For example, a destination of 8192 and a backup of 4096: the backup is rewritten with
    // 8192-byte pages beside the destination's file, and that copy is restored.
    if (wanted > 0 && pageSize(source.handle()) != wanted) {
        const QString resized = QString::fromUtf8(sqlite3_db_filename(destination, "main"))
                                + QStringLiteral(".restore.part");
        // VACUUM INTO refuses a target that already has content.
        QFile::remove(resized);
        QString error = singleText(source.handle(),
                                   QByteArray("PRAGMA page_size = " + QByteArray::number(wanted)).constData(), nullptr);
        if (error.isEmpty()) {
            // A quote in the path is doubled to stay inside the SQL string: it's becomes it''s.
            const QByteArray into = "VACUUM INTO '" + QFile::encodeName(resized).replace('\'', "''") + "'";
            error = singleText(source.handle(), into.constData(), nullptr);
        }
        if (error.isEmpty()) {
            // The block closes this connection before the file is removed below.
            CConnection copy(resized, SQLITE_OPEN_READONLY);
            error = copy.isOpen() ? runBackup(destination, copy.handle()) : copy.error();
        }
        QFile::remove(resized);
        return error.isEmpty() ? QString() : tr("The restore failed: %1").arg(error);
    }
    const QString error = runBackup(destination, source.handle());
    return error.isEmpty() ? QString() : tr("The restore failed: %1").arg(error);
}
