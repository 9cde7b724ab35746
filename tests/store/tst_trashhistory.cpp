// The trash, note history and backups of the store.
#include "CDatabaseManager.h"
#include "CNoteItem.h"
#include "CSqliteBackup.h"
#include "DateTimeText.h"
#include "StoreTestSupport.h"

#include <QFile>
#include <QTest>

#include <sqlite3.h>

#include <atomic>
#include <memory>
#include <thread>

using namespace StoreTest;

// Qt Test calls init() and cleanup() around each test and each data row, so every case starts with
// an empty store, one logged-in user and a clock that moves only when the test moves it. Checks go
// through the manager where possible, and through a second raw connection where the tables
// themselves matter.
class TestTrashHistory : public QObject
{
    Q_OBJECT

    std::unique_ptr<Sandbox> m_box;
    // Declared after m_box, so it is also destroyed before it: the database file lives in the
    // sandbox and has to be closed first.
    std::unique_ptr<CDatabaseManager> m_db;
    // The manager's clock reads this through the lambda set in init(), which captures this, so
    // assigning a new time takes effect at the next reading.
    QDateTime m_now;

    QString fileName() const { return m_box->path(CDatabaseManager::defaultFileName()); }
    // Returns null when the insert fails, and frees the note then. An inserted note is not freed
    // by the tests; they go on using the pointer.
    CNoteItem *add(const QString &title, const QByteArray &content, int state = StateNew, int serverId = 0)
    {
        CNoteItem *note = newNote(title, QStringLiteral("2026-03-14 09:00:00"), content, state, serverId);
        if (!m_db->insertNote(note).isEmpty()) {
            delete note;
            return nullptr;
        }
        return note;
    }
    // Errors come back as text, so an empty string means success. A failing QCOMPARE leaves only
    // this helper, not the test that called it.
    void save(CNoteItem *note, const QString &title, const QByteArray &content)
    {
        note->setTitle(title);
        note->setContent(content);
        QCOMPARE(m_db->saveNote(note), QString());
    }
    // Two null dates leave the range open at both ends, so the tests get every live note whatever
    // its date.
    QList<CNoteItem *> listed()
    {
        QList<CNoteItem *> notes;
        m_db->notesInRange(QDateTime(), QDateTime(), notes, true);
        return notes;
    }

private slots:
    // The clock is set before the file is opened, so that times read from the start on are the
    // test's. The user is the first row of a fresh users table, which is why raw SQL in the tests
    // writes user_id 1.
    void init()
    {
        m_box = std::make_unique<Sandbox>();
        m_now = at(QStringLiteral("2027-01-02 12:00:00"));
        m_db = std::make_unique<CDatabaseManager>();
        m_db->setClock([this] { return m_now; });
        QVERIFY(m_db->openDatabase(QString()));
        QCOMPARE(m_db->saveUser(QStringLiteral("ann"), QStringLiteral("pw"), 11), QString());
    }
    void cleanup()
    {
        m_db.reset();
        m_box.reset();
    }

    // A deletion here: at once for a note the server never had, after the server's answer for
    // one it has (meanwhile the row stays, hidden). Either way an older program reading the
    // notes table sees no live note, and the text is kept in the trash.
    void deletedNoteGoesToTheTrash_data()
    {
        QTest::addColumn<int>("serverId");
        QTest::addColumn<bool>("answered");
        // Without a server id there is no answer to wait for; the answered flag is not looked at
        // in this row.
        QTest::newRow("never sent") << 0 << false;
        QTest::newRow("deletion not yet sent") << 7 << false;
        QTest::newRow("deletion answered by the server") << 7 << true;
    }
    void deletedNoteGoesToTheTrash()
    {
        QFETCH(int, serverId);
        QFETCH(bool, answered);
        const QByteArray content = "<p>card <img src=\"data:image/png;base64,iVBORw0KGgo=\"></p>";
        CNoteItem *note = add(QStringLiteral("dentist"), content, serverId ? StateSynced : StateNew, serverId);
        QVERIFY(note);
        const int id = note->localId();
        // A second connection to the same file shows what the tables hold, independent of what the
        // manager keeps in memory.
        RawDb raw(fileName());
        // The attachment, the calendar link and the alarm hang on the note only by its note_id.
        // They are put in by hand to see that trash and restore carry them along.
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO attachments (server_id, note_id, filename, content) VALUES (0, ?, "
                                        "'a.png', x'89504e47')"),
                         {id}));
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO calendar_links (note_id, user_id, uid) VALUES (?, 1, 'uid-1')"),
                         {id}));
        QVERIFY(raw.exec(QStringLiteral("INSERT INTO note_alarms (note_id, alarms, user_id, type, set_at, title) "
                                        "VALUES (?, '15', 1, 2, '2026-03-14 09:30:00', 'dentist')"),
                         {id}));
        // Moves the clock away from the time the note was added, so that the deletedAt check below
        // can only pass with the time of the deletion.
        m_now = m_now.addSecs(60);
        if (serverId == 0) {
            m_db->removeNote(id);
        } else {
            // For a note with a server id, saving the deleted state is already enough to put it in
            // the trash. The later removeNote, standing for the server's answer, must leave a
            // single entry with the same time.
            note->setState(StateDeleted);
            QCOMPARE(m_db->saveNoteState(note), QString());
            if (answered)
                m_db->removeNote(id);
        }

        QVERIFY(listed().isEmpty());
        QVERIFY(m_db->searchNotes(QStringLiteral("card")).isEmpty());
        const QList<CDatabaseManager::TrashedNote> trash = m_db->trashedNotes();
        QCOMPARE(trash.size(), 1);
        // The trash entry keeps the local id of the note, and that id is the key for restoring and
        // purging.
        QCOMPARE(trash.first().localId, id);
        QCOMPARE(trash.first().title, QStringLiteral("dentist"));
        QCOMPARE(trash.first().deletedAt, m_now);
        QCOMPARE(trash.first().origin, CDatabaseManager::TrashOrigin::Here);
        // The title is "dentist", so a hit for "CARD" shows that the trash search looks at the
        // text as well and ignores case.
        QCOMPARE(m_db->trashedNotes(QStringLiteral("CARD")).size(), 1);
        QCOMPARE(m_db->trashedNotes(QStringLiteral("nothing")).size(), 0);

        // What an older program reads: no live note.
        QCOMPARE(
            raw.value(QStringLiteral("SELECT count(*) FROM notes WHERE user_id = 1 AND state NOT IN (3, 4)")).toInt(),
            0);
        // The bytes must be the same as those saved, with the embedded image neither cut out nor
        // rewritten.
        QCOMPARE(raw.value(QStringLiteral("SELECT content FROM trash_notes WHERE id = ?"), {id}).toByteArray(),
                 content);
        QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM trash_attachments WHERE note_id = ?"), {id}).toInt(),
                 1);
        // A trashed note does not ring.
        for (const CAlarmedNote &alarmed : m_db->alarmedNotes())
            QVERIFY(alarmed.localId != id);

        QString error;
        CNoteItem *back = m_db->restoreFromTrash(id, &error);
        QVERIFY2(back, qPrintable(error));
        // With server id 7 and no answer yet, the server still has the note, so it comes back as
        // modified and keeps id 7. Once the deletion was answered, 7 means nothing any more: the
        // note comes back as new with server id 0, like one never sent.
        QCOMPARE(back->state(), int(serverId && !answered ? StateModified : StateNew));
        QCOMPARE(back->serverId(), serverId && !answered ? serverId : 0);
        QCOMPARE(back->content(), content);
        // Compares pointers: the note returned by the restore is the very object the manager lists
        // from now on.
        QCOMPARE(listed(), QList<CNoteItem *>{back});
        QVERIFY(m_db->trashedNotes().isEmpty());
        // The side rows are looked up by the restored note's own local id, since that need not be
        // the old one.
        QCOMPARE(
            raw.value(QStringLiteral("SELECT count(*) FROM attachments WHERE note_id = ?"), {back->localId()}).toInt(),
            1);
        QCOMPARE(
            raw.value(QStringLiteral("SELECT uid FROM calendar_links WHERE note_id = ?"), {back->localId()}).toString(),
            QStringLiteral("uid-1"));
        QCOMPARE(
            raw.value(QStringLiteral("SELECT alarms FROM note_alarms WHERE note_id = ?"), {back->localId()}).toString(),
            QStringLiteral("15"));
        // Restoring uses up the trash entry, so a second try with the same id gives null.
        QVERIFY(!m_db->restoreFromTrash(id, &error));
    }

    void removedByAPassIsMarkedAsOtherDevice()
    {
        CNoteItem *note = add(QStringLiteral("plan"), "<p>x</p>", StateSynced, 3);
        QVERIFY(note);
        const int id = note->localId();
        // The note is put in the trash with its origin before it is removed. The removal that
        // follows must neither add a second entry nor turn the origin into Here.
        QCOMPARE(m_db->trashNote(note, CDatabaseManager::TrashOrigin::OtherDevice), QString());
        m_db->removeNote(id);
        const QList<CDatabaseManager::TrashedNote> trash = m_db->trashedNotes();
        QCOMPARE(trash.size(), 1);
        QCOMPARE(trash.first().origin, CDatabaseManager::TrashOrigin::OtherDevice);
    }

    // Deleted for good while the deletion still waits for the server: the answer must not put
    // the note in the trash again.
    void purgedStaysPurged()
    {
        CNoteItem *note = add(QStringLiteral("plan"), "<p>x</p>", StateSynced, 3);
        const int id = note->localId();
        note->setState(StateDeleted);
        QCOMPARE(m_db->saveNoteState(note), QString());
        // Takes the text out of the trash while the row in notes still waits for the server; an
        // empty string means an entry was purged.
        QCOMPARE(m_db->purgeTrashed(id), QString());
        QVERIFY(m_db->trashedNotes().isEmpty());
        m_db->removeNote(id);
        QVERIFY(m_db->trashedNotes().isEmpty());
        // With no entry left under this id, purging reports an error instead of passing silently.
        QVERIFY(!m_db->purgeTrashed(id).isEmpty());
    }

    // A duplicate dropped for good takes its history along; so does a note an older program
    // deleted, at the next start.
    void historyOfNotesGoneForGoodGoes()
    {
        CNoteItem *note = add(QStringLiteral("dup"), "<p>a</p>");
        // Each of the two notes is saved once over its first text, so each has one revision.
        save(note, QStringLiteral("dup"), "<p>b</p>");
        CNoteItem *other = add(QStringLiteral("other"), "<p>a</p>");
        save(other, QStringLiteral("other"), "<p>b</p>");
        QCOMPARE(m_db->purgeNote(note), QString());
        QVERIFY(m_db->revisionsOf(note->localId()).isEmpty());
        RawDb raw(fileName());
        // Deletes the row behind the manager's back, as a program that knows nothing of
        // note_revisions would. The revision stays behind without a note, which the count of 1
        // confirms.
        QVERIFY(raw.exec(QStringLiteral("DELETE FROM notes WHERE id = ?"), {other->localId()}));
        QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM note_revisions")).toInt(), 1);
        // Besides expired entries this also sweeps revisions that belong to no note. The note
        // itself does not turn up in the trash, as its text was gone before the manager could keep
        // it.
        m_db->emptyExpiredTrash(30);
        QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM note_revisions")).toInt(), 0);
        QVERIFY(m_db->trashedNotes().isEmpty());
    }

    void trashEmptiesItselfAfterThePeriod_data()
    {
        QTest::addColumn<int>("daysLater");
        QTest::addColumn<int>("left");
        QTest::newRow("29 days: kept") << 29 << 1;
        // The test adds 60 seconds to the days, so this row lies just past the limit, and the
        // 29-day row almost a day short of it.
        QTest::newRow("30 days and a minute: emptied") << 30 << 0;
        QTest::newRow("a year: emptied") << 365 << 0;
    }
    void trashEmptiesItselfAfterThePeriod()
    {
        QFETCH(int, daysLater);
        QFETCH(int, left);
        CNoteItem *note = add(QStringLiteral("old"), "<p>a</p>");
        const int id = note->localId();
        save(note, QStringLiteral("old"), "<p>b</p>");
        QCOMPARE(m_db->revisionsOf(id).size(), 1);
        m_db->removeNote(id);
        m_now = m_now.addDays(daysLater).addSecs(60);
        // The return value is the number of entries emptied: 0 when the note is left, 1 when it is
        // gone.
        QCOMPARE(m_db->emptyExpiredTrash(30), 1 - left);
        QCOMPARE(m_db->trashedNotes().size(), left);
        RawDb raw(fileName());
        // The history of a trashed note lives as long as its trash entry, so that a restore still
        // finds it, and goes together with it.
        QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM note_revisions")).toInt(), left);
    }

    void savesKeepTheReplacedVersion_data()
    {
        QTest::addColumn<int>("saves");
        QTest::addColumn<int>("minutesApart");
        QTest::addColumn<int>("kept");
        QTest::newRow("one save") << 1 << 0 << 1;
        // Saves at minutes 0, 2, 4, 6 and 8 fall into one ten-minute span and leave a single
        // revision.
        QTest::newRow("saves within ten minutes coalesce") << 5 << 2 << 1;
        QTest::newRow("saves eleven minutes apart") << 4 << 11 << 4;
        // An hour apart, 60 saves span two and a half days. More than 50 revisions may stay as
        // long as they are younger than 30 days.
        QTest::newRow("60 within 30 days: all kept") << 60 << 60 << 60;
        // Over 60 days only about half of the revisions are younger than 30 days, yet 50 stay: a
        // revision goes only when it is both too old and not among the newest 50.
        QTest::newRow("60 a day apart: the newest 50") << 60 << 24 * 60 << 50;
        QTest::newRow("40 a week apart: 40, as there are fewer than 50") << 40 << 7 * 24 * 60 << 40;
    }
    void savesKeepTheReplacedVersion()
    {
        QFETCH(int, saves);
        QFETCH(int, minutesApart);
        QFETCH(int, kept);
        CNoteItem *note = add(QStringLiteral("t"), "v0");
        // Save i replaces the text of save i - 1, and the replaced text is what becomes a
        // revision: four separate saves leave v0 to v3 in the history and v4 in the note.
        for (int i = 1; i <= saves; ++i) {
            save(note, QStringLiteral("t"), "v" + QByteArray::number(i));
            m_now = m_now.addSecs(qint64(minutesApart) * 60);
        }
        // A save that changes nothing keeps nothing.
        m_now = m_now.addDays(1);
        // A day has passed, so coalescing cannot be what hides this save; it must be recognised by
        // its unchanged title and content.
        save(note, QStringLiteral("t"), note->content());
        const QList<CDatabaseManager::Revision> revisions = m_db->revisionsOf(note->localId());
        QCOMPARE(revisions.size(), kept);
        QString title;
        QByteArray content;
        QVERIFY(m_db->readRevision(note->localId(), revisions.first().revision, &title, &content));
        // Revisions are listed newest first. For separate saves the newest holds the text before
        // the last one, v3 after four saves. For coalesced saves it stays at v0, the text from
        // before the burst, not one of the steps in between.
        QCOMPARE(content, minutesApart >= 10 ? "v" + QByteArray::number(saves - 1) : QByteArray("v0"));
        QCOMPARE(revisions.first().md5, CEntityItem::md5Of(content));
        QCOMPARE(revisions.first().origin, CDatabaseManager::RevisionOrigin::Here);
    }

    void historyStaysWithinItsSizeLimit()
    {
        const QByteArray big(10000, 'x');
        // Room for four texts of about 10000 bytes: four of 10002 bytes make 40008, a fifth would
        // go past 45000.
        m_db->setHistorySizeLimit(45000);
        CNoteItem *note = add(QStringLiteral("t"), big);
        for (int i = 0; i < 20; ++i) {
            // Eleven minutes keep each save out of the ten-minute span of the one before;
            // otherwise coalescing would hold the history small and the limit would not be tested.
            m_now = m_now.addSecs(qint64(11) * 60);
            save(note, QStringLiteral("t"), big + QByteArray::number(i));
        }
        QVERIFY(m_db->historyBytes() <= 45000);
        QCOMPARE(m_db->revisionsOf(note->localId()).size(), 4);
        // The newest revisions are the ones kept.
        QByteArray content;
        QVERIFY(m_db->readRevision(note->localId(), m_db->revisionsOf(note->localId()).first().revision, nullptr,
                                   &content));
        // The last save wrote the suffix 19 over the text with 18, so 18 is the newest replaced
        // version.
        QCOMPARE(content, big + "18");
    }

    // The server's version replacing the one here, and a conflict's losing text, are marked so.
    void revisionsTellTheirOrigin()
    {
        CNoteItem *note = add(QStringLiteral("t"), "mine", StateSynced, 5);
        auto *remote = newNote(QStringLiteral("t"), QStringLiteral("2026-03-14 09:00:00"), "theirs", StateSynced, 5);
        // The local id ties the server's version to the note already stored, so that its content
        // is replaced and no second note appears.
        remote->setLocalId(note->localId());
        QCOMPARE(m_db->saveServerContent(remote), QString());
        // Saving does not take over the object; it still belongs to the test.
        delete remote;
        m_now = m_now.addSecs(60);
        note->setContent("mine again");
        note->setState(StateModified);
        QCOMPARE(m_db->saveNote(note), QString());
        // Keeps the note's present text as a revision without replacing anything, unlike a save,
        // which keeps the text it overwrites.
        QCOMPARE(m_db->keepRevision(note, CDatabaseManager::RevisionOrigin::Conflict), QString());
        const QList<CDatabaseManager::Revision> revisions = m_db->revisionsOf(note->localId());
        // All three fall within one minute and are still separate, so revisions of different
        // origin do not coalesce. Newest first they are the conflict's "mine again", "theirs"
        // replaced here, and "mine" replaced by the server.
        QCOMPARE(revisions.size(), 3);
        QCOMPARE(revisions.at(0).origin, CDatabaseManager::RevisionOrigin::Conflict);
        QCOMPARE(revisions.at(0).md5, CEntityItem::md5Of("mine again"));
        QCOMPARE(revisions.at(1).origin, CDatabaseManager::RevisionOrigin::Here);
        QCOMPARE(revisions.at(2).origin, CDatabaseManager::RevisionOrigin::OtherDevice);
        QCOMPARE(revisions.at(2).md5, CEntityItem::md5Of("mine"));
    }

    // A file of the earlier schema (no trash, no history) gets the tables and keeps its notes.
    void olderFileGetsTheNewTables()
    {
        // Closes the store made by init(), as this test works on a file of its own.
        m_db.reset();
        const QString file = m_box->path(QStringLiteral("old.mirelo"));
        {
            RawDb raw(file);
            // The users table stays empty, and the file has none of the trash or history tables.
            // The block ends before the manager opens the file, which closes this connection.
            QVERIFY(raw.exec(QStringLiteral("CREATE TABLE users(id INTEGER PRIMARY KEY AUTOINCREMENT, server_id "
                                            "INTEGER,account TEXT, password TEXT, nickname TEXT, email TEXT, birthday "
                                            "TEXT,update_at TEXT)")));
            QVERIFY(
                raw.exec(QStringLiteral("CREATE TABLE notes(id INTEGER PRIMARY KEY AUTOINCREMENT, server_id INTEGER, "
                                        "user_id INTEGER,set_at TEXT, type INTEGER, title TEXT, content BLOB, "
                                        "content_size TEXT,md5 TEXT, state INTEGER)")));
            QVERIFY(
                raw.exec(QStringLiteral("CREATE TABLE attachments(id INTEGER PRIMARY KEY AUTOINCREMENT, server_id "
                                        "INTEGER, note_id INTEGER,filename TEXT,content BLOB, content_size TEXT,md5 "
                                        "TEXT)")));
            QVERIFY(
                raw.exec(QStringLiteral("INSERT INTO notes (server_id, user_id, set_at, type, title, content, state) "
                                        "VALUES (4, 1, '2026-03-14 09:00:00', 1, 'kept', '<p>k</p>', 0)")));
        }
        m_db = std::make_unique<CDatabaseManager>();
        m_db->setClock([this] { return m_now; });
        QVERIFY(m_db->openDatabase(file));
        // The first user of the empty table gets id 1, the user_id of the note inserted above;
        // that makes the note show up in the listing.
        QCOMPARE(m_db->saveUser(QStringLiteral("ann"), QStringLiteral("pw"), 11), QString());
        QList<CNoteItem *> notes = listed();
        QCOMPARE(notes.size(), 1);
        m_db->removeNote(notes.first()->localId());
        QCOMPARE(m_db->trashedNotes().size(), 1);
        QString error;
        CNoteItem *back = m_db->restoreFromTrash(m_db->trashedNotes().first().localId, &error);
        QVERIFY2(back, qPrintable(error));
        QCOMPARE(back->content(), QByteArray("<p>k</p>"));
        RawDb raw(file);
        // Opening has raised the schema version in the file, so the next start finds it up to
        // date.
        QCOMPARE(raw.value(QStringLiteral("PRAGMA user_version")).toInt(), CDatabaseManager::kSchemaVersion);
    }

    // Another connection keeps writing while the backup runs: the copy is whole and of one moment.
    void backupWhileAnotherConnectionWrites()
    {
        for (int i = 0; i < 50; ++i)
            QVERIFY(add(QStringLiteral("n%1").arg(i), QByteArray(2000, 'a')));
        std::atomic<bool> stop{false};
        std::atomic<int> written{0};
        const QByteArray path = QFile::encodeName(fileName());
        // The thread has its own SQLite connection and shares only the two atomics with the test.
        // It makes no Qt Test checks; a failed insert is simply not counted.
        std::thread writer([&] {
            sqlite3 *db = nullptr;
            if (sqlite3_open(path.constData(), &db) != SQLITE_OK)
                return;
            // Waits up to five seconds for a lock held by the backup instead of failing at once.
            sqlite3_busy_timeout(db, 5000);
            while (!stop) {
                if (sqlite3_exec(db,
                                 "INSERT INTO notes (server_id, user_id, set_at, type, title, content, state) VALUES "
                                 "(0, 1, '2026-03-15 09:00:00', 1, 'w', randomblob(3000), 1)",
                                 nullptr, nullptr, nullptr)
                    == SQLITE_OK)
                    ++written;
            }
            sqlite3_close(db);
        });
        // Waits for at least 21 foreign rows, so the backup starts in the middle of the writing
        // and holds no fewer than 50 + 21 notes.
        QVERIFY(QTest::qWaitFor([&] { return written > 20; }, 10000));
        const QString backup = m_box->path(QStringLiteral("copy.mirelo"));
        const QString error = m_db->backupTo(backup);
        // Gives the writer time to commit more rows after the copy is done, which the strict upper
        // bound below needs.
        QTest::qWait(20);
        stop = true;
        // Joined before the backup's result is compared: a failing QCOMPARE returns from the test,
        // and destroying a thread that is still joinable ends the process.
        writer.join();
        QCOMPARE(error, QString());
        QCOMPARE(CSqliteBackup::check(backup, {QStringLiteral("notes"), CDatabaseManager::kSchemaVersion}), QString());
        int copied = 0;
        {
            RawDb raw(backup);
            copied = raw.value(QStringLiteral("SELECT count(*) FROM notes")).toInt();
        }
        QVERIFY(copied >= 70);
        // The counter is final after the join, so 50 + written is the whole store. Fewer rows in
        // the copy show that writing really went on past the copy's moment.
        QVERIFY(copied < 50 + written);

        QCOMPARE(m_db->restoreFrom(backup), QString());
        // The users come from the backup as well, so a restore ends the login and the test has to
        // log in again before it can list notes.
        QVERIFY(!m_db->isLoggedIn());
        QVERIFY(m_db->checkLogin(QStringLiteral("ann"), QStringLiteral("pw")));
        QCOMPARE(listed().size(), copied);
    }

    // A backup keeps the page size of the file it was made of, and a file with a write-ahead log
    // keeps its own: a restore across the two sizes still takes the backup whole.
    void restoreAcrossPageSizes_data()
    {
        QTest::addColumn<int>("storePages");
        QTest::addColumn<int>("backupPages");
        QTest::newRow("an older program's backup into a new store") << CDatabaseManager::kPageSize << 4096;
        QTest::newRow("a new store's backup into an older file") << 4096 << CDatabaseManager::kPageSize;
        QTest::newRow("same size") << CDatabaseManager::kPageSize << CDatabaseManager::kPageSize;
    }
    void restoreAcrossPageSizes()
    {
        QFETCH(int, storePages);
        QFETCH(int, backupPages);
        // SQLite does not change the page size of a file in WAL mode, so the journal mode goes to
        // DELETE first. The new size takes effect only with VACUUM; after that the wanted journal
        // mode is set and the size read back.
        const auto resize = [](const QString &file, int pages, const QString &journal) {
            RawDb raw(file);
            return raw.exec(QStringLiteral("PRAGMA journal_mode = DELETE"))
                   && raw.exec(QStringLiteral("PRAGMA page_size = %1").arg(pages)) && raw.exec(QStringLiteral("VACUUM"))
                   && raw.exec(QStringLiteral("PRAGMA journal_mode = %1").arg(journal))
                   && raw.value(QStringLiteral("PRAGMA page_size")).toInt() == pages;
        };
        {
            RawDb raw(fileName());
            QCOMPARE(raw.value(QStringLiteral("PRAGMA page_size")).toInt(), CDatabaseManager::kPageSize);
        }
        if (storePages != CDatabaseManager::kPageSize) {
            // The manager has to let go of the file, as leaving WAL mode and VACUUM need it
            // without other users.
            m_db.reset();
            QVERIFY(resize(fileName(), storePages, QStringLiteral("WAL")));
            m_db = std::make_unique<CDatabaseManager>();
            QVERIFY(m_db->openDatabase(QString()));
            QVERIFY(m_db->checkLogin(QStringLiteral("ann"), QStringLiteral("pw")));
        }
        for (int i = 0; i < 40; ++i)
            QVERIFY(add(QStringLiteral("n%1").arg(i), QStringLiteral("<p>kept %1</p>").arg(i).toUtf8()));
        const QString backup = m_box->path(QStringLiteral("copy.mirelo"));
        QCOMPARE(m_db->backupTo(backup), QString());
        // A fresh backup has the page size of its store, so it is rewritten only for the rows
        // where the sizes differ. DELETE mode leaves it as a single file without a log beside it.
        if (backupPages != storePages)
            QVERIFY(resize(backup, backupPages, QStringLiteral("DELETE")));
        // Written after the backup, so the restore must take it away: 40 notes are left, not 41,
        // and a search no longer finds it.
        QVERIFY(add(QStringLiteral("after the backup"), "<p>gone</p>"));

        QCOMPARE(m_db->restoreFrom(backup), QString());
        QVERIFY(m_db->checkLogin(QStringLiteral("ann"), QStringLiteral("pw")));
        QCOMPARE(listed().size(), 40);
        QCOMPARE(m_db->searchNotes(QStringLiteral("kept 17")).size(), 1);
        QVERIFY(m_db->searchNotes(QStringLiteral("gone")).isEmpty());
        RawDb raw(fileName());
        // The store keeps its own page size; only the contents come from the backup.
        QCOMPARE(raw.value(QStringLiteral("PRAGMA page_size")).toInt(), storePages);
        QCOMPARE(raw.value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        // The working file of the restore must not stay behind next to the store.
        QVERIFY(!QFile::exists(fileName() + QStringLiteral(".restore.part")));
    }

    // An older file (pages of 4 KiB, space left free by what it deleted) is rewritten in this
    // program's page size with nothing lost; not while another connection has it open.
    void compactRewritesAnOlderFile()
    {
        m_db.reset();
        {
            RawDb raw(fileName());
            QVERIFY(raw.exec(QStringLiteral("PRAGMA journal_mode = DELETE")));
            QVERIFY(raw.exec(QStringLiteral("PRAGMA page_size = 4096")));
            QVERIFY(raw.exec(QStringLiteral("VACUUM")));
            QVERIFY(raw.exec(QStringLiteral("PRAGMA journal_mode = WAL")));
        }
        m_db = std::make_unique<CDatabaseManager>();
        QVERIFY(m_db->openDatabase(QString()));
        QVERIFY(m_db->checkLogin(QStringLiteral("ann"), QStringLiteral("pw")));
        for (int i = 0; i < 60; ++i)
            QVERIFY(add(QStringLiteral("n%1").arg(i),
                        QStringLiteral("<p>kept %1</p>").arg(i).toUtf8() + QByteArray(3000, 'x')));
        // A large note that is then removed; emptying the trash as well is what takes its text out
        // of the file and leaves free pages.
        CNoteItem *gone = add(QStringLiteral("gone"), QByteArray(200000, 'y'));
        QVERIFY(gone);
        QVERIFY(m_db->removeNote(gone->localId()));
        QCOMPARE(m_db->emptyTrash(), QString());
        {
            RawDb other(fileName());
            // SQLite opens a file lazily, so a real read is needed before this connection counts
            // as a user of the store.
            QVERIFY(other.value(QStringLiteral("SELECT count(*) FROM notes")).isValid());
            const QString refused = m_db->compact();
            QVERIFY2(refused.contains(QStringLiteral("in use elsewhere")), qPrintable(refused));
            QCOMPARE(listed().size(), 60);
        }
        {
            RawDb raw(fileName());
            // Without free pages beforehand, the count of 0 at the end would prove nothing.
            QVERIFY(raw.value(QStringLiteral("PRAGMA freelist_count")).toInt() > 0);
        }
        QCOMPARE(m_db->compact(), QString());
        // Unlike a restore, compacting keeps the user logged in, as the contents are the same.
        QVERIFY(m_db->isLoggedIn());
        QCOMPARE(listed().size(), 60);
        QCOMPARE(m_db->searchNotes(QStringLiteral("kept 42")).size(), 1);
        // Writing and finding a new note shows that the manager works on the rewritten file and
        // the search index still follows.
        QVERIFY(add(QStringLiteral("after"), "<p>written after</p>"));
        QCOMPARE(m_db->searchNotes(QStringLiteral("written after")).size(), 1);
        QVERIFY(m_db->indexesInBackground());
        RawDb raw(fileName());
        QCOMPARE(raw.value(QStringLiteral("PRAGMA page_size")).toInt(), CDatabaseManager::kPageSize);
        QCOMPARE(raw.value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
        QCOMPARE(raw.value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
        QCOMPARE(raw.value(QStringLiteral("PRAGMA freelist_count")).toInt(), 0);
    }

    void restoreRefusesWhatItCannotUse_data()
    {
        QTest::addColumn<QString>("damage");
        // A part of the error text the user must see, so each kind of damage is told apart and not
        // only refused.
        QTest::addColumn<QString>("says");
        QTest::newRow("newer schema") << "newer"
                                      << "newer version";
        QTest::newRow("truncated") << "truncate"
                                   << "damaged";
        QTest::newRow("not a database") << "garbage"
                                        << "not a backup";
        QTest::newRow("another program's database") << "foreign"
                                                    << "not a backup";
        QTest::newRow("missing") << "missing"
                                 << "No backup file";
    }
    void restoreRefusesWhatItCannotUse()
    {
        QFETCH(QString, damage);
        QFETCH(QString, says);
        // About 200000 bytes of content, so that cutting the file in half below takes away pages
        // with data.
        for (int i = 0; i < 200; ++i)
            QVERIFY(add(QStringLiteral("n%1").arg(i), QByteArray(1000, 'b')));
        const QString backup = m_box->path(QStringLiteral("copy.mirelo"));
        QCOMPARE(m_db->backupTo(backup), QString());
        if (damage == QLatin1String("newer")) {
            RawDb raw(backup);
            QVERIFY(raw.exec(QStringLiteral("PRAGMA user_version = %1").arg(CDatabaseManager::kSchemaVersion + 1)));
        } else if (damage == QLatin1String("truncate")) {
            QFile file(backup);
            QVERIFY(file.resize(file.size() / 2));
        } else if (damage == QLatin1String("garbage")) {
            QFile file(backup);
            // Opening for writing only empties the file, so nothing of the backup is left under
            // the 5000 bytes.
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(QByteArray(5000, 'g'));
        } else if (damage == QLatin1String("foreign")) {
            // Removed first so that the result is a sound SQLite file that merely lacks this
            // program's tables.
            QFile::remove(backup);
            RawDb raw(backup);
            QVERIFY(raw.exec(QStringLiteral("CREATE TABLE other(x)")));
        } else {
            QFile::remove(backup);
        }
        CNoteItem *after = add(QStringLiteral("after the backup"), "<p>z</p>");
        QVERIFY(after);
        const QString error = m_db->restoreFrom(backup);
        QVERIFY2(error.contains(says), qPrintable(error));
        // Nothing changed.
        QVERIFY(m_db->isLoggedIn());
        // The 200 notes and the one added after the backup are all there; a restore that had gone
        // through would have left no more than 200.
        QCOMPARE(listed().size(), 201);
    }
};

// Runs with a QCoreApplication, so no display is needed. The moc file is included below because
// the Q_OBJECT class is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestTrashHistory)
#include "tst_trashhistory.moc"
