/*
 * Tests how CDatabaseManager opens, creates, upgrades and removes its SQLite file. Most tests
 * prepare a file, either through RawDb or through a first manager that is closed again, then open
 * it with a new manager and compare tables, rows or raw bytes with what was there before. The
 * failure tests make the file or its directory unusable and check the single error box, the error
 * text and that nothing on disk changed. Each test runs in its own Sandbox, whose working
 * directory holds public.mirelo, the file used when the name passed is empty.
 */
#include "CDatabaseManager.h"
#include "CNoteItem.h"
#include "StoreTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTest>

#include <memory>

using namespace StoreTest;

namespace {

// Differs from kUsersTable only in the missing update_at column, which is what marks a file as
// outdated.
const char kOldUsersTable[] =
    "CREATE TABLE users(id INTEGER PRIMARY KEY AUTOINCREMENT, server_id INTEGER,account TEXT, "
    "password TEXT, nickname TEXT, email TEXT, birthday TEXT)";
// Compared letter by letter with sqlite_master, where SQLite keeps the text of the statement, so
// even the uneven spaces after the commas matter.
const char kUsersTable[] = "CREATE TABLE users(id INTEGER PRIMARY KEY AUTOINCREMENT, server_id INTEGER,account TEXT, "
                           "password TEXT, nickname TEXT, email TEXT, birthday TEXT,update_at TEXT)";
// The table without server_version, used to build old files; a new file has to match
// kNotesTableNow instead.
const char kNotesTable[] = "CREATE TABLE notes(id INTEGER PRIMARY KEY AUTOINCREMENT, server_id INTEGER, user_id "
                           "INTEGER,set_at TEXT, type INTEGER, title TEXT, content BLOB, content_size TEXT,md5 TEXT, "
                           "state INTEGER)";
// The server version of each note's text came later, added to the table in place.
const char kNotesTableNow[] = "CREATE TABLE notes(id INTEGER PRIMARY KEY AUTOINCREMENT, server_id INTEGER, user_id "
                              "INTEGER,set_at TEXT, type INTEGER, title TEXT, content BLOB, content_size TEXT,md5 "
                              "TEXT, state INTEGER, server_version INTEGER)";
// Serves both for building old files and for checking new ones, as this table is the same in both.
const char kAttachmentsTable[] = "CREATE TABLE attachments(id INTEGER PRIMARY KEY AUTOINCREMENT, server_id INTEGER, "
                                 "note_id INTEGER,filename TEXT,content BLOB, content_size TEXT,md5 TEXT)";

// A file that cannot be opened gives an empty array, the same as an empty file.
QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The fixed order lets two dumps be compared row by row. Columns added to a table in place come
// last in SELECT *, so the older ones keep their positions.
QList<QVariantList> dump(RawDb &raw, const QString &table)
{
    return raw.rows(QStringLiteral("SELECT * FROM %1 ORDER BY id").arg(table));
}

// A file as an earlier version left it: users without update_at, unsent local changes included.
void writeOldFormatFile(const QString &path)
{
    // Closed on return, so the store later opens the file with no other connection on it.
    RawDb raw(path);
    QVERIFY(raw.exec(QLatin1String(kOldUsersTable)));
    QVERIFY(raw.exec(QLatin1String(kNotesTable)));
    QVERIFY(raw.exec(QLatin1String(kAttachmentsTable)));
    QVERIFY(raw.exec(QStringLiteral("INSERT INTO users (server_id, account, password) VALUES (11, 'ann', 'secret'), "
                                    "(12, 'bob', 'hunter2')")));
    const QString insertNote = QStringLiteral("INSERT INTO notes (server_id, user_id, set_at, type, title, content, "
                                              "content_size, md5, state) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)");
    // One note per state, 0 to 5. The table is new, so local ids run from 1 to 6 and state n gets
    // id n + 1. Server ids are 100 + n, except for state 1, a new note the server has not seen,
    // which gets 0: state 1 is local id 2 with server id 0, state 3 is local id 4 with server id
    // 103.
    for (int state = 0; state <= 5; ++state) {
        const QByteArray content = QByteArray("<p>note in state ") + QByteArray::number(state) + "</p>";
        QVERIFY(raw.exec(insertNote,
                         {state == 1 ? 0 : 100 + state, 1, QStringLiteral("2013-05-0%1 10:00:00").arg(state + 1), 1,
                          QStringLiteral("state %1").arg(state), content, content.size(), CEntityItem::md5Of(content),
                          state}));
    }
    // Belongs to the second user, so it must survive the upgrade yet stay out of ann's list.
    QVERIFY(raw.exec(insertNote, {200, 2, QStringLiteral("2013-05-01 10:00:00"), 2, QStringLiteral("bob's"),
                                  QByteArray("b"), 1, CEntityItem::md5Of("b"), 2}));
    QVERIFY(
        raw.exec(QStringLiteral("INSERT INTO attachments (server_id, note_id, filename, content, content_size, md5) "
                                "VALUES (7, 1, 'a.png', x'89504e47', 4, 'x')")));
}

} // namespace

class TestDatabaseSchema : public QObject
{
    Q_OBJECT
private slots:
    // Runs before every test and every data row, so each one starts in an empty directory.
    void init() { m_box = std::make_unique<Sandbox>(); }
    void cleanup() { m_box.reset(); }

    void firstStartCreatesTablesAsWritten();
    void upgradeKeepsEveryRowOfOlderFile();
    void noteVersionIsKeptPerNote();
    void missingTablesAreAddedAndRowsKept();
    void secondStartChangesNothing();
    void tableNameMatchIsCaseSensitive();
    void badLocationFailsWithoutTouchingFiles_data();
    void badLocationFailsWithoutTouchingFiles();
    void outdatedFileThatCannotBeUpgradedFailsToOpen();
    void lockedDatabaseLosesNothing();
    void clearLocalDataStartsWithEmptyFile();

private:
    // Tests declare their managers as locals, which are gone before cleanup() deletes the
    // directory under them.
    std::unique_ptr<Sandbox> m_box;
};

void TestDatabaseSchema::firstStartCreatesTablesAsWritten()
{
    CDatabaseManager db;
    // An empty name selects public.mirelo in the current directory, as the check for the file
    // below shows.
    QVERIFY(db.openDatabase(QString()));
    QVERIFY(db.usersTableCreated());
    QVERIFY(m_box->errorBoxes.isEmpty());
    QVERIFY(QFile::exists(m_box->path(QStringLiteral("public.mirelo"))));

    RawDb raw(m_box->path(QStringLiteral("public.mirelo")));
    const QString sql = QStringLiteral("SELECT sql FROM sqlite_master WHERE type = 'table' AND name = ?");
    QCOMPARE(raw.value(sql, {QStringLiteral("users")}).toString(), QLatin1String(kUsersTable));
    QCOMPARE(raw.value(sql, {QStringLiteral("notes")}).toString(), QLatin1String(kNotesTableNow));
    QCOMPARE(raw.value(sql, {QStringLiteral("attachments")}).toString(), QLatin1String(kAttachmentsTable));
    // The month page's day queries go through the index, not a scan of every note.
    const QList<QVariantList> plan = raw.rows(
        QStringLiteral("EXPLAIN QUERY PLAN SELECT * FROM notes WHERE set_at >= ? AND set_at <= ? AND user_id = ?"),
        {QStringLiteral("2024-01-01 00:00:00"), QStringLiteral("2024-01-01 23:59:59"), 1});
    QVERIFY(!plan.isEmpty());
    // The last column of a plan row is its readable description; a full scan would say SCAN
    // without an index, and the text is printed on failure.
    QVERIFY2(plan.first().last().toString().contains(QLatin1String("USING INDEX")),
             qPrintable(plan.first().last().toString()));
}

void TestDatabaseSchema::upgradeKeepsEveryRowOfOlderFile()
{
    const QString path = m_box->path(QStringLiteral("public.mirelo"));
    writeOldFormatFile(path);
    QList<QVariantList> users, notes, attachments;
    {
        // Takes the snapshot before the upgrade and closes the connection at the end of the block,
        // so the store has the file to itself.
        RawDb raw(path);
        users = dump(raw, QStringLiteral("users"));
        notes = dump(raw, QStringLiteral("notes"));
        attachments = dump(raw, QStringLiteral("attachments"));
    }

    CDatabaseManager db;
    QVERIFY(db.openDatabase(QString()));
    QVERIFY(!db.usersTableCreated());
    // The flag is down again once the column has been added, so it tells the state after opening,
    // not what was found.
    QVERIFY(!db.usersTableOutdated());
    QVERIFY(m_box->errorBoxes.isEmpty());
    {
        RawDb raw(path);
        QList<QVariantList> upgradedUsers = dump(raw, QStringLiteral("users"));
        // Brings the old rows to the new width, 7 columns plus one, so the sizes can be compared
        // directly.
        for (QVariantList &row : users)
            row << QVariant(); // update_at reads empty: the next pulse starts a full synchronisation
        QCOMPARE(upgradedUsers.size(), users.size());
        for (int i = 0; i < users.size(); ++i) {
            QCOMPARE(upgradedUsers.at(i).size(), users.at(i).size());
            // Checked on its own because the comparison below covers only columns 0 to 6, the ones
            // the old table had.
            QVERIFY(upgradedUsers.at(i).last().isNull());
            QCOMPARE(upgradedUsers.at(i).mid(0, 7), users.at(i).mid(0, 7));
        }
        // Notes gain an empty version: their updates go without a base until a pass tells it.
        const QList<QVariantList> upgradedNotes = dump(raw, QStringLiteral("notes"));
        QCOMPARE(upgradedNotes.size(), notes.size());
        for (int i = 0; i < notes.size(); ++i) {
            // Ten columns become eleven, with server_version at the end.
            QCOMPARE(upgradedNotes.at(i).size(), notes.at(i).size() + 1);
            QVERIFY(upgradedNotes.at(i).last().isNull());
            QCOMPARE(upgradedNotes.at(i).mid(0, notes.at(i).size()), notes.at(i));
        }
        QCOMPARE(dump(raw, QStringLiteral("attachments")), attachments);
        // Writes by server id find their row through an index instead of a table scan.
        QCOMPARE(raw.value(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'notes_server_id'")).toString(),
                 QStringLiteral("CREATE INDEX notes_server_id ON notes(server_id)"));
    }

    // The upgraded file is usable: the old clear-text login works, unsent notes are listed.
    QVERIFY(db.checkLogin(QStringLiteral("ann"), QStringLiteral("secret")));
    // The NULL left by the upgrade reads as an empty string, and the next line shows that the new
    // column can be written.
    QCOMPARE(db.currentUpdateAt(), QString());
    QVERIFY(db.setUpdateAt(QStringLiteral("2024-01-01 00:00:00")));
    db.loadAllNotes();
    // Ann's six notes, whatever their state; the seventh row in the table is bob's.
    QCOMPARE(db.loadedNotes().size(), 6);
    // Local id 2 is the note written with state 1, so an unsent note is still marked as new after
    // the upgrade.
    QCOMPARE(db.findNoteByLocalId(2)->state(), int(StateNew));
    // A NULL version reads as 0.
    QCOMPARE(db.findNoteByLocalId(1)->serverVersion(), 0);
}

// Sets a version on one of two notes, saves that note again through a copy, then reopens the file
// to see what was really stored.
void TestDatabaseSchema::noteVersionIsKeptPerNote()
{
    const QString path = m_box->path(QStringLiteral("public.mirelo"));
    {
        CDatabaseManager db;
        QVERIFY(db.openDatabase(QString()));
        // The saving calls return an error text, so an empty string means success.
        QCOMPARE(db.saveUser(QStringLiteral("ann"), QStringLiteral("pw"), 3), QString());
        QVERIFY(db.checkLogin(QStringLiteral("ann"), QStringLiteral("pw")));
        std::unique_ptr<CNoteItem> a(newNote(QStringLiteral("a"), QStringLiteral("2024-01-01 10:00:00"), "a"));
        std::unique_ptr<CNoteItem> b(newNote(QStringLiteral("b"), QStringLiteral("2024-01-01 11:00:00"), "b"));
        QCOMPARE(db.insertNote(a.get()), QString());
        QCOMPARE(db.insertNote(b.get()), QString());
        // Set on the object first, then written by a call of its own; the ordinary saveNote()
        // below must leave the stored version alone.
        a->setServerVersion(7);
        QCOMPARE(db.saveServerVersion(a.get()), QString());
        // An editor's copy saved later carries no version back.
        CNoteItem copy;
        copy.copyFrom(*a, true);
        // Points the copy at the row of a, so saveNote() changes that row.
        copy.setLocalId(a->localId());
        copy.setTitle(QStringLiteral("a, edited"));
        QCOMPARE(db.saveNote(&copy), QString());
        // The note in memory must keep its version too, not just the row.
        QCOMPARE(a->serverVersion(), 7);
    }
    // A new manager has nothing in memory, so the values below come from the file.
    CDatabaseManager db;
    QVERIFY(db.openDatabase(QString()));
    QVERIFY(db.checkLogin(QStringLiteral("ann"), QStringLiteral("pw")));
    db.loadAllNotes();
    QCOMPARE(db.loadedNotes().size(), 2);
    // The new title proves that the copy was saved, and the 7 below that the save did not reset
    // the version. Note a, set at 10:00, comes before b at 11:00.
    QCOMPARE(db.loadedNotes().at(0)->title(), QStringLiteral("a, edited"));
    QCOMPARE(db.loadedNotes().at(0)->serverVersion(), 7);
    // Note b never had a version saved.
    QCOMPARE(db.loadedNotes().at(1)->serverVersion(), 0);
}

// Starts from a file that has only a current users table, so opening has to add notes and
// attachments without touching the row already there.
void TestDatabaseSchema::missingTablesAreAddedAndRowsKept()
{
    const QString path = m_box->path(QStringLiteral("public.mirelo"));
    {
        RawDb raw(path);
        QVERIFY(raw.exec(QLatin1String(kUsersTable)));
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO users (account, password, update_at) VALUES ('ann', 'x', 's1')")));
    }
    CDatabaseManager db;
    QVERIFY(db.openDatabase(QString()));
    // False although other tables were created: the flag speaks of the users table alone.
    QVERIFY(!db.usersTableCreated());
    RawDb raw(path);
    QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE type = 'table' AND name IN "
                                      "('notes', 'attachments')"))
                 .toInt(),
             2);
    // The stamp must stay, because an empty update_at would start a full synchronisation.
    QCOMPARE(raw.value(QStringLiteral("SELECT update_at FROM users WHERE account = 'ann'")).toString(),
             QStringLiteral("s1"));
}

// Opening a current file must be repeatable: no table or index is added twice and no row is
// rewritten.
void TestDatabaseSchema::secondStartChangesNothing()
{
    const QString path = m_box->path(QStringLiteral("public.mirelo"));
    {
        CDatabaseManager db;
        QVERIFY(db.openDatabase(QString()));
        QCOMPARE(db.saveUser(QStringLiteral("ann"), QStringLiteral("pw"), 3), QString());
        std::unique_ptr<CNoteItem> note(newNote(QStringLiteral("t"), QStringLiteral("2024-01-01 10:00:00"), "c"));
        QCOMPARE(db.insertNote(note.get()), QString());
    }
    QList<QVariantList> schema, users, notes;
    {
        RawDb raw(path);
        // Takes in indexes as well as tables, sorted by name so the order of creation does not
        // matter.
        schema = raw.rows(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name"));
        users = dump(raw, QStringLiteral("users"));
        notes = dump(raw, QStringLiteral("notes"));
    }
    CDatabaseManager db;
    QVERIFY(db.openDatabase(QString()));
    QVERIFY(!db.usersTableCreated());
    RawDb raw(path);
    QCOMPARE(raw.rows(QStringLiteral("SELECT type, name, sql FROM sqlite_master ORDER BY name")), schema);
    QCOMPARE(dump(raw, QStringLiteral("users")), users);
    QCOMPARE(dump(raw, QStringLiteral("notes")), notes);
}

// The file holds a table called USERS with only two columns. Opening still succeeds, and both the
// table and its row must come out as they went in.
void TestDatabaseSchema::tableNameMatchIsCaseSensitive()
{
    const QString path = m_box->path(QStringLiteral("public.mirelo"));
    {
        RawDb raw(path);
        QVERIFY(raw.exec(QStringLiteral("CREATE TABLE USERS(id INTEGER, account TEXT)")));
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO USERS VALUES (1, 'ann')")));
    }
    CDatabaseManager db;
    QVERIFY(db.openDatabase(QString()));
    // The users statement ran (and failed: SQLite's names are not case-sensitive), so no
    // upgrade was attempted on a table this program did not write.
    QVERIFY(db.usersTableCreated());
    RawDb raw(path);
    QCOMPARE(raw.rows(QStringLiteral("SELECT * FROM USERS")), (QList<QVariantList>{{1, QStringLiteral("ann")}}));
    // SQLite compares text values by case, unlike table names, so the lookup has to spell USERS as
    // it was created.
    QCOMPARE(raw.value(QStringLiteral("SELECT sql FROM sqlite_master WHERE name = 'USERS'")).toString(),
             QStringLiteral("CREATE TABLE USERS(id INTEGER, account TEXT)"));
}

// The first column picks the obstacle that the test sets up, the second is a piece of the error
// text expected from the database, matched without regard to case.
void TestDatabaseSchema::badLocationFailsWithoutTouchingFiles_data()
{
    QTest::addColumn<QString>("kind");
    QTest::addColumn<QString>("errorPart");
    QTest::newRow("text file") << "text"
                               << "not a database";
    QTest::newRow("small binary file") << "binary"
                                       << "not a database";
    QTest::newRow("missing directory") << "missing"
                                       << "open";
    QTest::newRow("directory in place of the file") << "directory"
                                                    << "open";
    QTest::newRow("read-only directory") << "readonly"
                                         << "open";
}

// Sets up one obstacle per row, tries to open the database there, then calls the main operations
// on the closed store. The directory listing and the file content must be the same at the end.
void TestDatabaseSchema::badLocationFailsWithoutTouchingFiles()
{
    QFETCH(QString, kind);
    QFETCH(QString, errorPart);
    QString name = QStringLiteral("public.mirelo");
    QByteArray original;
    if (kind == QLatin1String("text")) {
        // 30 bytes repeated 200 times make 6000, well past the 100-byte header SQLite looks at;
        // the binary case has only 6 bytes and is shorter than the header.
        original = QByteArray("My own notes, not a database.\n").repeated(200);
    } else if (kind == QLatin1String("binary")) {
        original = QByteArray::fromHex("00ff10203040");
    } else if (kind == QLatin1String("missing")) {
        // Neither directory exists, and opening must not create them; the listing at the end would
        // show "nowhere".
        name = QStringLiteral("nowhere/deeper/public.mirelo");
    } else if (kind == QLatin1String("directory")) {
        // Takes the database's own name, so the path exists but is not a file.
        QVERIFY(QDir().mkdir(name));
    } else {
        QVERIFY(QDir().mkdir(QStringLiteral("locked")));
        // Readable and enterable but not writable, so SQLite cannot create the file inside.
        QFile::setPermissions(QStringLiteral("locked"), QFile::ReadOwner | QFile::ExeOwner);
        // Tries a real write, because root may write here in spite of the permissions and the case
        // would then prove nothing.
        QFile probe(QStringLiteral("locked/probe"));
        if (probe.open(QIODevice::WriteOnly)) {
            probe.close();
            probe.remove();
            QSKIP("running with rights that ignore directory permissions (root)");
        }
        name = QStringLiteral("locked/public.mirelo");
    }
    if (!original.isEmpty()) {
        QFile f(name);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(original);
    }
    // Taken after the setup, so it already holds the files and directories made above.
    const QStringList before = QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot);

    CDatabaseManager db;
    QVERIFY(!db.openDatabase(name));
    // Comparing the whole list also proves that the box appears just once.
    QCOMPARE(m_box->errorBoxes, QStringList{QStringLiteral("Error|Fail to open database.")});
    QVERIFY2(db.lastError().text().contains(errorPart, Qt::CaseInsensitive), qPrintable(db.lastError().text()));
    QVERIFY(!db.isOpen());

    // The store stays usable as an object: everything fails, nothing crashes, nothing is written.
    std::unique_ptr<CNoteItem> note(newNote(QStringLiteral("t"), QStringLiteral("2024-01-01 10:00:00"), "c"));
    // A closed store answers with a text of its own instead of passing a query to the database.
    QCOMPARE(db.insertNote(note.get()), QStringLiteral("The database is not open."));
    QList<CNoteItem *> out;
    QCOMPARE(db.notesOfDay(QDate(2024, 1, 1), out, true), 0);
    QVERIFY(db.searchNotes(QStringLiteral("t"), true).isEmpty());
    QVERIFY(!db.saveUser(QStringLiteral("ann"), QStringLiteral("pw"), 1).isEmpty());
    QVERIFY(!db.checkLogin(QStringLiteral("ann"), QStringLiteral("pw")));
    // Refuses as well, so a foreign file that merely has the database's name is not deleted.
    QVERIFY(!db.removeDatabaseFile());

    if (!original.isEmpty())
        QCOMPARE(fileBytes(name), original);
    QCOMPARE(QDir::current().entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    // Gives the directory its write right back before the sandbox cleans up.
    if (kind == QLatin1String("readonly"))
        QFile::setPermissions(QStringLiteral("locked"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

// Without the update_at column no login could work; say so instead of opening half-way.
void TestDatabaseSchema::outdatedFileThatCannotBeUpgradedFailsToOpen()
{
    const QString path = m_box->path(QStringLiteral("public.mirelo"));
    writeOldFormatFile(path);
    // Only the file loses its write right. SQLite can still open it for reading, so the trouble
    // shows when the upgrade tries to write.
    QFile::setPermissions(path, QFile::ReadOwner | QFile::ReadGroup | QFile::ReadOther);
    QFile probe(path);
    // ReadWrite does not truncate, so the probe leaves the content as it was even when it
    // succeeds.
    if (probe.open(QIODevice::ReadWrite))
        QSKIP("running with rights that ignore file permissions (root)");
    const QByteArray original = fileBytes(path);

    CDatabaseManager db;
    QVERIFY(!db.openDatabase(QString()));
    QCOMPARE(m_box->errorBoxes, QStringList{QStringLiteral("Error|Fail to open database.")});
    // SQLite's own wording for a refused write, which shows that the failure came from the upgrade
    // and not from finding the file.
    QVERIFY2(db.lastError().text().contains(QLatin1String("readonly")), qPrintable(db.lastError().text()));
    QCOMPARE(fileBytes(path), original);
}

// Another connection holds the file; SQLite treats it exactly like another process.
void TestDatabaseSchema::lockedDatabaseLosesNothing()
{
    // Covers two moments: the file is locked before the store opens it, and locked while the store
    // is already in use.
    const QString path = m_box->path(QStringLiteral("public.mirelo"));
    {
        CDatabaseManager db;
        QVERIFY(db.openDatabase(QString()));
        QCOMPARE(db.saveUser(QStringLiteral("ann"), QStringLiteral("pw"), 3), QString());
        std::unique_ptr<CNoteItem> note(newNote(QStringLiteral("kept"), QStringLiteral("2024-01-01 10:00:00"), "c"));
        QCOMPARE(db.insertNote(note.get()), QString());
    }
    // Read after the first manager is gone, so the bytes are those of a finished file.
    const QByteArray original = fileBytes(path);

    RawDb locker(path);
    // EXCLUSIVE takes the lock at once; a plain BEGIN would wait until the first statement needs
    // it.
    QVERIFY(locker.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    {
        CDatabaseManager db;
        QVERIFY(!db.openDatabase(QString()));
        QCOMPARE(m_box->errorBoxes, QStringList{QStringLiteral("Error|Fail to open database.")});
        QVERIFY2(db.lastError().text().contains(QLatin1String("locked")), qPrintable(db.lastError().text()));
    }
    // Must come before the file is opened again below, or that would fail too.
    QVERIFY(locker.exec(QStringLiteral("ROLLBACK")));
    QCOMPARE(fileBytes(path), original);

    // Locked while in use: the write fails with the database's text; nothing changes.
    CDatabaseManager db;
    QVERIFY(db.openDatabase(QString()));
    QVERIFY(db.checkLogin(QStringLiteral("ann"), QStringLiteral("pw")));
    // Loads the list while the file is free, so there is a known size of 1 to compare after the
    // failed insert.
    db.loadAllNotes();
    QCOMPARE(db.loadedNotes().size(), 1);
    QVERIFY(locker.exec(QStringLiteral("BEGIN EXCLUSIVE")));
    std::unique_ptr<CNoteItem> note(newNote(QStringLiteral("new"), QStringLiteral("2024-01-01 11:00:00"), "d"));
    const QString error = db.insertNote(note.get());
    QVERIFY2(error.contains(QLatin1String("locked")), qPrintable(error));
    // The id stays 0, so the note does not look stored after a failed write.
    QCOMPARE(note->localId(), 0);
    QCOMPARE(db.loadedNotes().size(), 1);
    QVERIFY(locker.exec(QStringLiteral("ROLLBACK")));
    // Joins all titles into one string: had the insert gone through, it would read "kept,new".
    QCOMPARE(locker.value(QStringLiteral("SELECT group_concat(title) FROM notes")).toString(), QStringLiteral("kept"));
}

// Fills a file with a user, a stamp and a note, deletes it while the manager lives on, then opens
// again with the same object to see that neither file nor memory kept anything.
void TestDatabaseSchema::clearLocalDataStartsWithEmptyFile()
{
    const QString path = m_box->path(QStringLiteral("public.mirelo"));
    CDatabaseManager db;
    QVERIFY(db.openDatabase(QString()));
    QCOMPARE(db.saveUser(QStringLiteral("ann"), QStringLiteral("pw"), 3), QString());
    // No checkLogin() comes first: saving the user is enough for the calls that need a current
    // one.
    QVERIFY(db.setUpdateAt(QStringLiteral("stamp")));
    std::unique_ptr<CNoteItem> note(newNote(QStringLiteral("t"), QStringLiteral("2024-01-01 10:00:00"), "c"));
    QCOMPARE(db.insertNote(note.get()), QString());

    // Drops the user held in memory before the file goes; the checks below expect no stamp and no
    // login to be left.
    db.resetCurrentUser();
    QVERIFY(db.removeDatabaseFile());
    QVERIFY(!QFile::exists(path));
    QCOMPARE(db.currentUpdateAt(), QString());
    // The file is gone, so this call creates it anew, and without an error box.
    QVERIFY(db.openDatabase(QString()));
    QVERIFY(!db.isLoggedIn());
    QVERIFY(db.loadedNotes().isEmpty());
    // Counts through a separate connection, so the zeros come from the file and not from the
    // manager's lists.
    RawDb raw(path);
    QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM notes")).toInt(), 0);
    QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM users")).toInt(), 0);
    QVERIFY(m_box->errorBoxes.isEmpty());
}

// Needs no display, as error boxes go to the sandbox's list.
QTEST_GUILESS_MAIN(TestDatabaseSchema)
#include "tst_databaseschema.moc"
