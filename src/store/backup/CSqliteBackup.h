#pragma once

#include <QString>

struct sqlite3;

// Whole-file copies of SQLite databases through SQLite's online backup: a consistent snapshot
// while other connections, in this process or another, go on writing. Used by the store and by
// the server. Each function returns an error text, empty on success.
class CSqliteBackup
{
public:
    // Writes the snapshot to a temporary file beside fileName, checks it, then renames it over
    // fileName: a failed backup leaves no half-written file behind.
    static QString copyTo(sqlite3 *source, const QString &fileName);
    // Opens fileName (a database file) and backs it up to fileName's target.
    static QString copyFile(const QString &databaseFile, const QString &fileName);

    struct Check
    {
        // A table the file must have to be a backup of this kind of database.
        QString requiredTable;
        // The highest user_version this program understands.
        int highestVersion = 0;
    };
    // Opens the file read-only and checks it: an SQLite database, PRAGMA integrity_check "ok",
    // the required table present, a schema version not above the highest.
    static QString check(const QString &fileName, const Check &check);
    // Replaces the destination connection's database with the file's contents, in the
    // destination's page size.
    static QString copyFrom(const QString &fileName, sqlite3 *destination);
    // The database's page size in bytes; 0 when it cannot be read.
    static int pageSize(sqlite3 *db);
};
