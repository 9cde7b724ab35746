/*
 * Runs a note store against an SQLite file in a sandbox and checks what it does from two sides:
 * through the objects it hands out, and through a second, raw connection that reads and writes the
 * same file behind its back. Most tests plant rows with addRow, let the store list, look up, save
 * or delete notes, then compare object identity, contents and the stored row. The shared fixture
 * is rebuilt around each test function and each of its data rows, with one user logged in under id
 * 1, which the planted rows rely on. Later tests look at SQLite itself: transactions, query plans,
 * the write-ahead log and disk syncing.
 */
#include "CAttachmentItem.h"
#include "CDatabaseManager.h"
#include "CWalCheckpointer.h"
#include "CNoteItem.h"
#include "CStoreTransaction.h"
#include "DateTimeText.h"
#include "StoreTestSupport.h"

#include <QFileInfo>
#include <QPointer>
#include <QSignalSpy>
#include <QSqlDriver>
#include <QTest>

#include <sqlite3.h>

#include <algorithm>
#include <memory>

using namespace StoreTest;

namespace {

// Sorted so that comparisons do not depend on the order of a listing. Expected lists must
// therefore be written in sorted order too, such as "deleted", "loaded", "other day". The list
// must hold no null pointers, since each entry is dereferenced.
QStringList titlesOf(const QList<CNoteItem *> &notes)
{
    QStringList titles;
    for (const CNoteItem *n : notes)
        titles << n->title();
    titles.sort();
    return titles;
}

} // namespace

// QTest calls the private slots in the order they are declared and treats init, cleanup and names
// ending in _data specially. A new test must be a private slot without parameters; addRow and
// storeConnection stay outside that section, so they are not run as tests.
class TestNoteStore : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void serverIdWritesStayInTheCurrentAccount();
    void cleanup();

    void insertAdoptsNoteAndWritesRow();
    void insertedNoteDiesWithTheStore();
    void listingsReturnSameObjects();
    void visibleOnlyWithholdsHiddenNotesButKeepsThem_data();
    void visibleOnlyWithholdsHiddenNotesButKeepsThem();
    void repeatedListingKeepsHiddenNotesHidden_data();
    void repeatedListingKeepsHiddenNotesHidden();
    void rangeBounds_data();
    void rangeBounds();
    void notesOfOtherUsersNeverListed();
    void loadedNoteKeepsStoredMd5();
    void listedNoteReadsContentWhenAsked_data();
    void listedNoteReadsContentWhenAsked();
    void serverCopyReadsItsRowOnceWritten_data();
    void serverCopyReadsItsRowOnceWritten();
    void updateNoteWritesWhatFlagsSay_data();
    void updateNoteWritesWhatFlagsSay();
    void serverContentKeepsItsVersion_data();
    void serverContentKeepsItsVersion();
    void updateNoteOfUnknownIdWritesNothing_data();
    void updateNoteOfUnknownIdWritesNothing();
    void updateNoteOfVanishedRowReportsError();
    void uploadConfirmationMakesNoteFindableByServerId();
    void deleteNoteOfMissingRowStillDeletesAttachments();
    void removeNoteDropsRowAndObject();
    void removeNoteOfUnknownIdKeepsRow();
    void deletedObjectLeavesIdentityMap();
    void resetCurrentUserEmptiesMapButKeepsObjects();
    void deletedNoteLeavesTheStore_data();
    void deletedNoteLeavesTheStore();
    void searchFindsTitleAndContent_data();
    void searchFindsTitleAndContent();
    void searchWithholdsHiddenNotesAndFindsUnloaded();
    void dateTextParsesLikeQt_data();
    void dateTextParsesLikeQt();
    void transactionsCommitOrRollBackTogether_data();
    void transactionsCommitOrRollBackTogether();
    void writesByServerIdUseAnIndex();
    void logShrinksOnceCheckpointed();
    void serverCopiesDoNotWaitForTheDisk_data();
    void serverCopiesDoNotWaitForTheDisk();
    void logGoesIntoTheFileBesideTheWrites();

private:
    // The defaults give an ordinary visible note: no content, state 0, never uploaded (server id
    // 0), and a digest that matches the content.
    int addRow(int userId, const QString &title, const QString &setAt, const QByteArray &content = {}, int state = 0,
               int serverId = 0, const QString &md5 = QString());
    // Declared in this order so that, should cleanup not have run, destruction goes the same way:
    // the raw connection, then the store, then the sandbox that holds their file.
    std::unique_ptr<Sandbox> m_box;
    std::unique_ptr<CDatabaseManager> m_db;
    std::unique_ptr<RawDb> m_raw;
    QSqlDatabase storeConnection();
};

// Builds a new sandbox, store and user for the coming test, so local ids start afresh and tests
// may rely on them, as updateNoteOfUnknownIdWritesNothing does with id 17.
void TestNoteStore::init()
{
    m_box = std::make_unique<Sandbox>();
    m_db = std::make_unique<CDatabaseManager>();
    QVERIFY(m_db->openDatabase(QString()));
    // Like the other saving calls here, this returns an error text, and an empty one means
    // success. It also leaves the saved user logged in, as the next check shows.
    QCOMPARE(m_db->saveUser(QStringLiteral("ann"), QStringLiteral("pw"), 11), QString());
    // The tests pass 1 to addRow as the owner, so the first user has to get exactly this id.
    QCOMPARE(m_db->currentUserId(), 1);
    // Opened after the store, which sets up the file and its tables; addRow needs the notes table
    // to exist.
    m_raw = std::make_unique<RawDb>(m_box->path(CDatabaseManager::defaultFileName()));
}

// Both connections must close before the sandbox goes, because their file lives in it. Some tests
// reset the store or the raw connection themselves; resetting an empty pointer again does nothing.
void TestNoteStore::cleanup()
{
    m_raw.reset();
    m_db.reset();
    m_box.reset();
}

// Inserts through the raw connection, so the store has no object for the row until it lists or
// loads it. A null md5 is replaced by the digest of the content, while a given one is stored as it
// is, even if it does not match.
int TestNoteStore::addRow(int userId, const QString &title, const QString &setAt, const QByteArray &content, int state,
                          int serverId, const QString &md5)
{
    const QString digest = md5.isNull() ? CEntityItem::md5Of(content) : md5;
    // The type is fixed at 1, which updateNoteWritesWhatFlagsSay later expects to read back as
    // TypeNote.
    const bool ok = m_raw->exec(QStringLiteral("INSERT INTO notes (server_id, user_id, set_at, type, title, content, "
                                               "content_size, md5, state) VALUES (?, ?, ?, 1, ?, ?, ?, ?, ?)"),
                                {serverId, userId, setAt, title, content, content.size(), digest, state});
    // A failed insert only leaves a warning. The function then still returns the highest id
    // present, which belongs to an earlier row, or 0 for an empty table.
    if (!ok)
        qWarning() << m_raw->lastError();
    // The highest id is that of the new row as long as ids grow with each insert, which holds for
    // the way these tests fill the table.
    return m_raw->value(QStringLiteral("SELECT max(id) FROM notes")).toInt();
}

// Inserting must take over the passed object itself instead of making a copy: lookup, the loaded
// list and a later listing are each compared with the same pointer.
void TestNoteStore::insertAdoptsNoteAndWritesRow()
{
    CNoteItem *note = newNote(QStringLiteral("Dentist"), QStringLiteral("2024-05-06 09:30:00"),
                              QByteArray("<p>teeth</p>"), StateNew, 0, TypeSchedule);
    QCOMPARE(m_db->insertNote(note), QString());
    QVERIFY(note->localId() > 0);
    QCOMPARE(m_db->findNoteByLocalId(note->localId()), note);
    QCOMPARE(m_db->loadedNotes(), QList<CNoteItem *>{note});

    const QList<QVariantList> rows = m_raw->rows(QStringLiteral("SELECT * FROM notes"));
    QCOMPARE(rows.size(), 1);
    // Columns are read by position: 0 id, 1 server id, 2 user, 3 date, 4 type, 5 title, 6 content,
    // 7 content size, 8 md5, 9 state. A column put between them would shift these checks and those
    // in updateNoteWritesWhatFlagsSay.
    const QVariantList &r = rows.first();
    QCOMPARE(r.at(0).toInt(), note->localId());
    QCOMPARE(r.at(1).toInt(), 0);
    QCOMPARE(r.at(2).toInt(), 1);
    QCOMPARE(r.at(3).toString(), QStringLiteral("2024-05-06 09:30:00"));
    QCOMPARE(r.at(4).toInt(), int(TypeSchedule));
    QCOMPARE(r.at(5).toString(), QStringLiteral("Dentist"));
    QCOMPARE(r.at(6).toByteArray(), QByteArray("<p>teeth</p>"));
    // The stored size counts the bytes of the content, markup included: 3 for the opening tag, 5
    // for the word and 4 for the closing tag make 12.
    QCOMPARE(r.at(7).toString(), QStringLiteral("12"));
    QCOMPARE(r.at(8).toString(), note->md5());
    QCOMPARE(r.at(9).toInt(), int(StateNew));

    // The listing meets the row of the adopted object and hands out that very object.
    QList<CNoteItem *> day;
    QCOMPARE(m_db->notesOfDay(QDate(2024, 5, 6), day, true), 1);
    QCOMPARE(day.first(), note);
    // The note may be deleted by hand although the store owns it: the store drops it from its
    // lists, as deletedNoteLeavesTheStore checks, and Qt takes it from its parent, so it is not
    // deleted twice.
    delete note;
}

// One row has one object. Listing it again must return the object already handed out, with its
// unsaved changes, and must not read the row into a new one.
void TestNoteStore::listingsReturnSameObjects()
{
    addRow(1, QStringLiteral("a"), QStringLiteral("2024-01-10 08:00:00"), "x");
    addRow(1, QStringLiteral("b"), QStringLiteral("2024-01-10 23:59:59"), "y");
    // Midnight belongs to the new day, so this row must stay out of the listing of the 10th, while
    // the one at 23:59:59 is still in it.
    addRow(1, QStringLiteral("next day"), QStringLiteral("2024-01-11 00:00:00"));

    QList<CNoteItem *> first;
    QCOMPARE(m_db->notesOfDay(QDate(2024, 1, 10), first, true), 2);
    QCOMPARE(titlesOf(first), (QStringList{"a", "b"}));
    // Changed on the object only, not saved. If the second listing read the row again, the old
    // title would come back.
    first.first()->setTitle(QStringLiteral("changed in memory"));

    QList<CNoteItem *> second{nullptr}; // the listing appends to what is there
    // The result counts the whole list, not just what was appended: the null entry already there
    // plus two notes gives 3.
    QCOMPARE(m_db->notesOfDay(QDate(2024, 1, 10), second, true), 3);
    second.removeFirst();
    QCOMPARE(second, first);
    QCOMPARE(first.first()->title(), QStringLiteral("changed in memory"));
    QCOMPARE(first.first()->parent(), m_db.get());

    // Loading everything adds an object for the third row alone. The two already loaded stay the
    // same objects and keep their place at the front.
    m_db->loadAllNotes();
    QCOMPARE(m_db->loadedNotes().size(), 3);
    QCOMPARE(m_db->loadedNotes().mid(0, 2), first);
}

void TestNoteStore::visibleOnlyWithholdsHiddenNotesButKeepsThem_data()
{
    QTest::addColumn<int>("hiddenState");
    QTest::newRow("deleted") << int(StateDeleted);
    QTest::newRow("server new") << int(StateServerNew);
}

// Asking for visible notes filters the result, not what gets loaded: the hidden row still receives
// its object, which can be looked up and which the unfiltered listing then returns.
void TestNoteStore::visibleOnlyWithholdsHiddenNotesButKeepsThem()
{
    QFETCH(int, hiddenState);
    const int hidden = addRow(1, QStringLiteral("hidden"), QStringLiteral("2024-02-01 10:00:00"), {}, hiddenState, 5);
    const int shown = addRow(1, QStringLiteral("shown"), QStringLiteral("2024-02-01 11:00:00"));

    QList<CNoteItem *> visible;
    QCOMPARE(m_db->notesOfDay(QDate(2024, 2, 1), visible, true), 1);
    QCOMPARE(visible.first()->localId(), shown);
    CNoteItem *hiddenNote = m_db->findNoteByLocalId(hidden);
    QVERIFY(hiddenNote);
    // Two rows, two objects. The same count after the second listing shows that it made no
    // duplicates.
    QCOMPARE(m_db->loadedNotes().size(), 2);

    QList<CNoteItem *> all;
    QCOMPARE(m_db->notesOfDay(QDate(2024, 2, 1), all, false), 2);
    QVERIFY(all.contains(hiddenNote));
    QVERIFY(all.contains(visible.first()));
    QCOMPARE(m_db->loadedNotes().size(), 2);
}

// The first listing reads full rows; once every row of the day has its object, the next one
// takes the ids-only path. Both must withhold what waits for content or is deleted, also when
// the state changed on the object after it was loaded.
void TestNoteStore::repeatedListingKeepsHiddenNotesHidden_data()
{
    QTest::addColumn<int>("rowState");
    QTest::addColumn<int>("stateAfterFirstListing"); // -1: unchanged
    QTest::addColumn<bool>("visibleFirst");
    QTest::addColumn<bool>("visibleSecond");
    QTest::newRow("synced") << int(StateSynced) << -1 << true << true;
    QTest::newRow("new") << int(StateNew) << -1 << true << true;
    QTest::newRow("modified") << int(StateModified) << -1 << true << true;
    QTest::newRow("deleted") << int(StateDeleted) << -1 << false << false;
    QTest::newRow("waits for content") << int(StateServerNew) << -1 << false << false;
    QTest::newRow("server modified") << int(StateServerModified) << -1 << true << true;
    // In the last three rows the state changes on the object after the first listing while the row
    // keeps its old state. The object has to win: here the row still says StateServerNew, yet the
    // note must appear.
    QTest::newRow("content arrives") << int(StateServerNew) << int(StateSynced) << false << true;
    QTest::newRow("deleted after listing") << int(StateSynced) << int(StateDeleted) << true << false;
    QTest::newRow("content asked again") << int(StateSynced) << int(StateServerNew) << true << false;
}

// Lists the day twice and then the whole month, so the same note is judged on the first reading,
// on the path for rows that already have objects, and by the range query.
void TestNoteStore::repeatedListingKeepsHiddenNotesHidden()
{
    QFETCH(int, rowState);
    QFETCH(int, stateAfterFirstListing);
    QFETCH(bool, visibleFirst);
    QFETCH(bool, visibleSecond);
    const int id = addRow(1, QStringLiteral("n"), QStringLiteral("2024-03-05 10:00:00"), {}, rowState, 9);
    addRow(1, QStringLiteral("neighbour"), QStringLiteral("2024-03-05 12:00:00"));
    const QDate day(2024, 3, 5);

    // Compares by local id and not by pointer, so it can also answer for a note that was withheld
    // and has no entry in the list.
    const auto listed = [&](const QList<CNoteItem *> &notes) {
        return std::any_of(notes.cbegin(), notes.cend(), [id](const CNoteItem *n) { return n->localId() == id; });
    };
    QList<CNoteItem *> first;
    m_db->notesOfDay(day, first, true);
    QCOMPARE(listed(first), visibleFirst);
    // Both rows must have objects by now, whether shown or not, otherwise the next listing would
    // not take the path for loaded days.
    QCOMPARE(m_db->loadedNotes().size(), 2);
    // The state is set on the object without saving, so a filter that looked at the row alone
    // would give the wrong answer in the second listing.
    if (stateAfterFirstListing >= 0)
        m_db->findNoteByLocalId(id)->setState(stateAfterFirstListing);

    QList<CNoteItem *> second;
    m_db->notesOfDay(day, second, true);
    QCOMPARE(listed(second), visibleSecond);
    QList<CNoteItem *> range;
    m_db->notesInRange(at(QStringLiteral("2024-03-01 00:00:00")), at(QStringLiteral("2024-03-31 23:59:59")), range,
                       true);
    QCOMPARE(listed(range), visibleSecond);
    QList<CNoteItem *> all;
    // Without the visibility filter both notes come back, whatever the state.
    QCOMPARE(m_db->notesOfDay(day, all, false), 2);
}

void TestNoteStore::rangeBounds_data()
{
    QTest::addColumn<QString>("from");
    QTest::addColumn<QString>("to");
    QTest::addColumn<QStringList>("titles");
    // Both bounds are inclusive: note 2 lies exactly on the lower bound and note 3 exactly on the
    // upper one. The rows that leave a bound out expect that side to be open.
    QTest::newRow("both") << "2024-03-02 00:00:00"
                          << "2024-03-03 12:00:00" << QStringList{"2", "3"};
    QTest::newRow("from only") << "2024-03-03 12:00:00" << QString() << QStringList{"3", "4"};
    QTest::newRow("to only") << QString() << "2024-03-02 00:00:00" << QStringList{"1", "2"};
    QTest::newRow("neither") << QString() << QString() << QStringList{"1", "2", "3", "4"};
    // A range that ends before it starts gives an empty list. The bounds are not swapped.
    QTest::newRow("empty range") << "2024-03-05 00:00:00"
                                 << "2024-03-04 00:00:00" << QStringList{};
}

void TestNoteStore::rangeBounds()
{
    QFETCH(QString, from);
    QFETCH(QString, to);
    QFETCH(QStringList, titles);
    addRow(1, QStringLiteral("1"), QStringLiteral("2024-03-01 23:59:59"));
    addRow(1, QStringLiteral("2"), QStringLiteral("2024-03-02 00:00:00"));
    addRow(1, QStringLiteral("3"), QStringLiteral("2024-03-03 12:00:00"));
    addRow(1, QStringLiteral("4"), QStringLiteral("2024-12-31 23:59:59"));

    QList<CNoteItem *> out;
    // The output list starts empty, so the returned length equals the number of notes found.
    QCOMPARE(m_db->notesInRange(at(from), at(to), out, true), int(titles.size()));
    QCOMPARE(titlesOf(out), titles);
}

// Ownership has to hold on three separate paths: the day listing, loading all notes, and the
// search. Hidden notes are asked for as well, so nothing but the owner can keep the other two rows
// out.
void TestNoteStore::notesOfOtherUsersNeverListed()
{
    addRow(1, QStringLiteral("mine"), QStringLiteral("2024-04-01 10:00:00"), "shared word");
    addRow(2, QStringLiteral("theirs"), QStringLiteral("2024-04-01 10:00:00"), "shared word");
    addRow(0, QStringLiteral("nobody's"), QStringLiteral("2024-04-01 10:00:00"), "shared word");

    QList<CNoteItem *> day;
    m_db->notesOfDay(QDate(2024, 4, 1), day, false);
    QCOMPARE(titlesOf(day), QStringList{"mine"});
    m_db->loadAllNotes();
    QCOMPARE(titlesOf(m_db->loadedNotes()), QStringList{"mine"});
    QCOMPARE(titlesOf(m_db->searchNotes(QStringLiteral("shared"), false)), QStringList{"mine"});
}

void TestNoteStore::loadedNoteKeepsStoredMd5()
{
    // The digest deliberately does not belong to the content. Had loading computed it from "body",
    // the comparison below would fail.
    const int id = addRow(1, QStringLiteral("t"), QStringLiteral("2024-04-02 10:00:00"), "body", 0, 3,
                          QStringLiteral("0123456789abcdef0123456789abcdef"));
    m_db->loadAllNotes();
    CNoteItem *note = m_db->findNoteByLocalId(id);
    QVERIFY(note);
    QCOMPARE(note->md5(), QStringLiteral("0123456789abcdef0123456789abcdef"));
    QCOMPARE(note->content(), QByteArray("body"));
    // The size of "body" in bytes.
    QCOMPARE(note->contentSize(), 4);
    QCOMPARE(note->serverId(), 3);
    QCOMPARE(note->setAt(), at(QStringLiteral("2024-04-02 10:00:00")));
    QCOMPARE(note->title(), QStringLiteral("t"));
}

// Listings leave the content in the file until someone asks for it; whatever happens to the
// note meanwhile, it never gets an empty or another note's content, nor writes one.
enum class ListedBy { Search, Month };
// What happens between listing a note and reading its content. Each value is a case in the switch
// of listedNoteReadsContentWhenAsked.
enum class Then { Open, SaveTitle, SaveEditorCopy, SaveStateOnly, DeleteElsewhere, ListAgain, Reopen, LogOut };
// QTest passes column values through Qt's meta-type system, so the enums used as columns are
// declared to it. The macro has to stand outside any namespace.
Q_DECLARE_METATYPE(ListedBy)
Q_DECLARE_METATYPE(CStoreTransaction::Contents)
Q_DECLARE_METATYPE(Then)

void TestNoteStore::listedNoteReadsContentWhenAsked_data()
{
    QTest::addColumn<ListedBy>("listing");
    QTest::addColumn<Then>("then");
    QTest::addColumn<QByteArray>("content"); // what the object gives
    QTest::addColumn<QByteArray>("stored"); // what its row holds afterwards ("-": no row)
    const QByteArray body("<p>walnut cake</p>");
    for (const ListedBy listing : {ListedBy::Search, ListedBy::Month}) {
        const char *by = listing == ListedBy::Search ? "search" : "month";
        // Starts a data row and already fills its first column with the listing; each call below
        // streams the other three. Eight calls for two listings make 16 rows.
        const auto row = [&](const char *name) -> QTestData & { return QTest::addRow("%s, %s", by, name) << listing; };
        row("opened") << Then::Open << body << body;
        row("title saved") << Then::SaveTitle << body << body;
        row("editor's copy saved") << Then::SaveEditorCopy << body << body;
        row("state saved") << Then::SaveStateOnly << body << body;
        // The one case in which the content is really lost: the row was removed through the other
        // connection before anybody had read it.
        row("deleted elsewhere") << Then::DeleteElsewhere << QByteArray() << QByteArray("-");
        row("listed again") << Then::ListAgain << body << body;
        row("store opens another file") << Then::Reopen << body << body;
        row("account logs out") << Then::LogOut << body << body;
    }
}

// Lists the note by the chosen path, checks that its content is still in the file, lets something
// happen to it, then compares what the object gives with what the row holds.
void TestNoteStore::listedNoteReadsContentWhenAsked()
{
    QFETCH(ListedBy, listing);
    QFETCH(Then, then);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, stored);
    const int id = addRow(1, QStringLiteral("cake"), QStringLiteral("2024-08-01 10:00:00"), "<p>walnut cake</p>");
    // Hidden beside it: waits for its content, which must not be listed by any path.
    addRow(1, QStringLiteral("pending"), QStringLiteral("2024-08-01 11:00:00"), {}, StateServerNew, 5);
    // Run again by the ListAgain case, so both listings take the same path with the same
    // arguments.
    const auto list = [&] {
        if (listing == ListedBy::Search)
            return m_db->searchNotes(QStringLiteral("cake"));
        QList<CNoteItem *> notes;
        m_db->notesInRange(at(QStringLiteral("2024-08-01 00:00:00")), at(QStringLiteral("2024-08-31 23:59:59")), notes,
                           true);
        return notes;
    };
    const QList<CNoteItem *> first = list();
    QCOMPARE(titlesOf(first), QStringList{"cake"});
    CNoteItem *note = first.first();
    // Size and digest are known without reading the content. Here 3 + 11 + 4 bytes make 18.
    QVERIFY(note->isContentStored());
    QCOMPARE(note->contentSize(), 18);
    QCOMPARE(note->md5(), CEntityItem::md5Of("<p>walnut cake</p>"));

    switch (then) {
    case Then::Open:
        break;
    case Then::SaveTitle:
        note->setTitle(QStringLiteral("walnut cake"));
        QCOMPARE(m_db->saveNote(note), QString());
        break;
    // The copy is taken while the content is still in the file. Saving it under the new title must
    // leave the stored content in place instead of overwriting it with nothing.
    case Then::SaveEditorCopy: {
        CNoteItem copy;
        copy.copyFrom(*note, true);
        copy.setTitle(QStringLiteral("walnut cake"));
        QCOMPARE(m_db->saveNote(&copy), QString());
        break;
    }
    case Then::SaveStateOnly:
        note->setState(StateModified);
        QCOMPARE(m_db->saveNoteState(note), QString());
        break;
    case Then::DeleteElsewhere:
        // Deleted behind the store's back: the listed object still exists and has no way of
        // knowing, until it asks for its content or is saved.
        QVERIFY(m_raw->exec(QStringLiteral("DELETE FROM notes WHERE id = ?"), {id}));
        QCOMPARE(note->content(), QByteArray());
        // The row is gone: saving must neither succeed nor bring it back empty.
        QVERIFY(!m_db->saveNote(note).isEmpty());
        break;
    case Then::ListAgain: {
        const QList<CNoteItem *> second = list();
        // Compares pointers, so the second listing has to return the same object and not just an
        // equal note.
        QCOMPARE(second, first);
        break;
    }
    case Then::Reopen:
        // From here on the store works on another file, in which this note does not exist. The
        // object must still give the content it had in the first one; the raw connection keeps
        // looking at the first file.
        QVERIFY(m_db->openDatabase(m_box->path(QStringLiteral("other.mirelo"))));
        break;
    case Then::LogOut:
        // The store forgets its loaded notes, yet an object somebody still holds has to be able to
        // give its content.
        m_db->resetCurrentUser();
        break;
    }
    // In most cases this is the first time the content is asked for. Once it has been read, the
    // note no longer reports it as merely stored.
    QCOMPARE(note->content(), content);
    if (!content.isEmpty())
        QVERIFY(!note->isContentStored());
    const QVariant row = m_raw->value(QStringLiteral("SELECT content FROM notes WHERE id = ?"), {id});
    // A missing row gives an invalid value and is shown as "-", which keeps it apart from a row
    // whose content is empty.
    QCOMPARE(row.isValid() ? row.toByteArray() : QByteArray("-"), stored);
    // The pending note accounts for one row. The other is there unless it was deleted, and no case
    // may add a third.
    QCOMPARE(m_raw->value(QStringLiteral("SELECT count(*) FROM notes")).toInt(), stored == "-" ? 1 : 2);
}

namespace {

// What happens to a note taken over from the server once its batch is written and unloaded.
enum class AfterWrite {
    FindByServerId, // a lookup reads the row again
    FindByLocalId,
    EditAndSave, // the fresh object is edited: its row takes the edit, nothing else
    ListedBeforeUnload, // a listing handed it out: it stays the same object
    Followed, // someone listens to it: it stays
    WithAttachments, // attachments live on the object: it stays
    ContentChangedWhileHeld, // a later content arrives while a holder keeps the object
    TrashedWhileHeld, // its row goes to the trash while a holder keeps the object
    ChangedAfterUnload, // a later content arrives for the unloaded note
    LogOut, // the account logs out: nothing of it is found
};

} // namespace

// Placed after the unnamed namespace has closed, because the macro cannot be used inside one,
// although the enum itself lives there.
Q_DECLARE_METATYPE(AfterWrite)

void TestNoteStore::serverCopyReadsItsRowOnceWritten_data()
{
    QTest::addColumn<AfterWrite>("after");
    // True where something holds on to the object when the store unloads. Otherwise the object is
    // deleted and a later lookup builds a new one from the row.
    QTest::addColumn<bool>("sameObject"); // the object written is the one found afterwards
    QTest::addColumn<QByteArray>("content"); // what the found (or held) object gives
    QTest::addColumn<QByteArray>("stored"); // what its row holds afterwards ("-": no row)
    const QByteArray first("<p>from the server</p>");
    QTest::newRow("found by server id") << AfterWrite::FindByServerId << false << first << first;
    QTest::newRow("found by local id") << AfterWrite::FindByLocalId << false << first << first;
    QTest::newRow("found, edited, saved")
        << AfterWrite::EditAndSave << false << QByteArray("<p>edited</p>") << QByteArray("<p>edited</p>");
    QTest::newRow("listed before unloading") << AfterWrite::ListedBeforeUnload << true << first << first;
    QTest::newRow("followed") << AfterWrite::Followed << true << first << first;
    QTest::newRow("with attachments") << AfterWrite::WithAttachments << true << first << first;
    QTest::newRow("content changed while held")
        << AfterWrite::ContentChangedWhileHeld << true << QByteArray("<p>second</p>") << QByteArray("<p>second</p>");
    // The object outlives its row here: it still gives the first content although nothing is left
    // in the notes table.
    QTest::newRow("trashed while held") << AfterWrite::TrashedWhileHeld << true << first << QByteArray("-");
    QTest::newRow("changed after unloading")
        << AfterWrite::ChangedAfterUnload << false << QByteArray("<p>second</p>") << QByteArray("<p>second</p>");
    // The empty expected content stands for "nothing is found". The row itself stays in the file
    // with its content.
    QTest::newRow("account logs out") << AfterWrite::LogOut << false << QByteArray() << first;
}

// Follows a note from the server through its life in the store: inserted, its content left to the
// file, unloaded if nobody needs it, then found again. Before unloading, some cases give the
// object a holder that must keep it alive.
void TestNoteStore::serverCopyReadsItsRowOnceWritten()
{
    QFETCH(AfterWrite, after);
    QFETCH(bool, sameObject);
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, stored);
    auto *written = new CNoteItem;
    written->setServerId(70);
    written->setTitle(QStringLiteral("listed"));
    written->setSetAt(at(QStringLiteral("2024-09-02 08:00:00")));
    written->setContent("<p>from the server</p>");
    written->setServerVersion(3);
    if (after == AfterWrite::WithAttachments) {
        auto *file = new CAttachmentItem(written);
        file->setFileName(QStringLiteral("a.txt"));
        // The item passed in is deleted right after the call, and the note still has to count one
        // attachment at the end.
        written->setAttachments({file});
        delete file;
    }
    QCOMPARE(m_db->insertServerNote(written), QString());
    // Kept apart because the object may be gone after unloading, and the id is then the way back
    // to the row.
    const int localId = written->localId();
    // The content is left to the file as soon as the row is written, while size and digest stay on
    // the object: 3 + 15 + 4 bytes make 22.
    QVERIFY(written->isContentStored());
    QCOMPARE(written->contentSize(), 22);
    QCOMPARE(written->md5(), CEntityItem::md5Of("<p>from the server</p>"));
    // Becomes null when the object is deleted, so it can tell after unloading whether the note
    // survived.
    QPointer<CNoteItem> held = written;

    int heard = 0;
    if (after == AfterWrite::ListedBeforeUnload || after == AfterWrite::ContentChangedWhileHeld
        || after == AfterWrite::TrashedWhileHeld) {
        // A view shows the day: it holds the note from now on.
        QList<CNoteItem *> shown;
        m_db->notesOfDay(QDate(2024, 9, 2), shown, true);
        QCOMPARE(shown, QList<CNoteItem *>{written});
    } else if (after == AfterWrite::Followed) {
        // A connected signal counts as a holder. The title never changes in this test, so the
        // counter must still be 0 at the end.
        connect(written, &CNoteItem::titleChanged, this, [&heard] { ++heard; });
    }
    // Deletes the objects of notes inserted from the server that nobody holds. Pointers to such
    // notes must not be used afterwards; they have to be looked up again.
    m_db->unloadServerInserts();
    QCOMPARE(bool(held), sameObject);

    CNoteItem *found = nullptr;
    switch (after) {
    case AfterWrite::FindByLocalId:
        found = m_db->findNoteByLocalId(localId);
        break;
    case AfterWrite::EditAndSave:
        // A new object built from the row. Once edited it is saved like any other note, and the
        // row must take the new content.
        found = m_db->findNoteByServerId(70);
        QVERIFY(found);
        found->setContent("<p>edited</p>");
        found->setState(StateModified);
        QCOMPARE(m_db->saveNote(found), QString());
        break;
    case AfterWrite::ContentChangedWhileHeld:
    case AfterWrite::ChangedAfterUnload: {
        // As the synchronisation writes a content: on the object the store lists.
        found = m_db->findNoteByServerId(70);
        QVERIFY(found);
        // State, content and version are set first, then written in one call. Afterwards the
        // content is left to the file again, as after the insert.
        found->setState(StateSynced);
        found->setContent("<p>second</p>");
        found->setServerVersion(4);
        QCOMPARE(m_db->saveServerContent(found), QString());
        QVERIFY(found->isContentStored());
        break;
    }
    case AfterWrite::TrashedWhileHeld:
        // Takes the row away, but not the object, which the listing has handed out. It must go on
        // giving its title, content and digest.
        QCOMPARE(m_db->deleteNote(held), QString());
        found = held;
        break;
    case AfterWrite::LogOut:
        m_db->resetCurrentUser();
        found = m_db->findNoteByServerId(70);
        break;
    default:
        found = m_db->findNoteByServerId(70);
        break;
    }
    if (content.isEmpty()) {
        QVERIFY(!found);
    } else {
        QVERIFY(found);
        QCOMPARE(found == written, sameObject);
        QCOMPARE(found->localId(), localId);
        QCOMPARE(found->title(), QStringLiteral("listed"));
        QCOMPARE(found->content(), content);
        QCOMPARE(found->md5(), CEntityItem::md5Of(content));
        // The attachments are part of what must survive unloading; the other cases never had one.
        QCOMPARE(found->attachments().size(), after == AfterWrite::WithAttachments ? 1 : 0);
        // One object per row: the next lookup gives the same.
        if (after != AfterWrite::TrashedWhileHeld)
            QCOMPARE(m_db->findNoteByLocalId(localId), found);
    }
    const QVariant row = m_raw->value(QStringLiteral("SELECT content FROM notes WHERE id = ?"), {localId});
    QCOMPARE(row.isValid() ? row.toByteArray() : QByteArray("-"), stored);
    QCOMPARE(heard, 0);
}

// Three rules stand behind the rows: fields are written unless stateOnly is set; content is
// written if neither stateOnly nor withoutContent is set; the server id is written when the row is
// addressed by local id. The state is written in each case.
void TestNoteStore::updateNoteWritesWhatFlagsSay_data()
{
    QTest::addColumn<bool>("stateOnly");
    QTest::addColumn<bool>("byServerId");
    QTest::addColumn<bool>("withoutContent");
    QTest::addColumn<bool>("fieldsWritten");
    QTest::addColumn<bool>("contentWritten");
    QTest::addColumn<bool>("serverIdWritten");
    // stateOnly by server id cannot change the server id it is addressed by.
    QTest::newRow("state only, by server id") << true << true << true << false << false << false;
    QTest::newRow("state only, by local id") << true << false << false << false << false << true;
    QTest::newRow("fields, by server id") << false << true << true << true << false << false;
    QTest::newRow("fields, by local id") << false << false << true << true << false << true;
    QTest::newRow("all, by server id") << false << true << false << true << true << false;
    QTest::newRow("all, by local id") << false << false << false << true << true << true;
}

// The passed note is a separate copy with new values, as the editor or the synchronisation
// hands it over; the row gets what the statement writes, the listed object follows by copyFrom.
void TestNoteStore::updateNoteWritesWhatFlagsSay()
{
    QFETCH(bool, stateOnly);
    QFETCH(bool, byServerId);
    QFETCH(bool, withoutContent);
    QFETCH(bool, fieldsWritten);
    QFETCH(bool, contentWritten);
    QFETCH(bool, serverIdWritten);

    // The row starts with server id 40. The copy below carries 41 when it is addressed by local
    // id, so a written server id shows, and 40 when the server id is the address.
    const int id = addRow(1, QStringLiteral("old"), QStringLiteral("2024-06-01 10:00:00"), "old body", StateSynced, 40);
    m_db->loadAllNotes();
    CNoteItem *listed = m_db->findNoteByLocalId(id);
    QVERIFY(listed);
    // Watches the listed object: one update must lead to exactly one signal for its data and one
    // for its state, even though several values change.
    QSignalSpy dataSpy(listed, &CNoteItem::dataChanged);
    QSignalSpy stateSpy(listed, &CEntityItem::itemStateChanged);

    std::unique_ptr<CNoteItem> copy(newNote(QStringLiteral("new"), QStringLiteral("2024-06-02 11:00:00"), "new body",
                                            StateModified, byServerId ? 40 : 41, TypeSchedule));
    copy->setLocalId(id);
    QCOMPARE(m_db->updateNote(copy.get(), stateOnly, byServerId, withoutContent), QString());

    const QVariantList row = m_raw->rows(QStringLiteral("SELECT * FROM notes WHERE id = ?"), {id}).value(0);
    QCOMPARE(row.at(9).toInt(), int(StateModified));
    QCOMPARE(row.at(1).toInt(), serverIdWritten ? 41 : 40);
    QCOMPARE(row.at(5).toString(), fieldsWritten ? QStringLiteral("new") : QStringLiteral("old"));
    QCOMPARE(row.at(3).toString(),
             fieldsWritten ? QStringLiteral("2024-06-02 11:00:00") : QStringLiteral("2024-06-01 10:00:00"));
    QCOMPARE(row.at(4).toInt(), fieldsWritten ? int(TypeSchedule) : int(TypeNote));
    // The digest goes with the fields, not with the content. After a write without content, the
    // row therefore holds the copy's digest beside the old content.
    QCOMPARE(row.at(8).toString(), fieldsWritten ? copy->md5() : CEntityItem::md5Of("old body"));
    QCOMPARE(row.at(6).toByteArray(), contentWritten ? QByteArray("new body") : QByteArray("old body"));

    // The shown object takes every value of the copy; the content only where the row got it.
    QCOMPARE(listed->title(), QStringLiteral("new"));
    QCOMPARE(listed->state(), int(StateModified));
    QCOMPARE(listed->md5(), copy->md5());
    // Unlike the other values, the content follows the row: the listed object must not show one
    // that was not written.
    QCOMPARE(listed->content(), contentWritten ? QByteArray("new body") : QByteArray("old body"));
    QCOMPARE(dataSpy.count(), 1);
    QCOMPARE(stateSpy.count(), 1);
    QCOMPARE(m_db->findNoteByLocalId(id), listed);
    // The lookup by server id has to follow a change of that id, for example from 40 to 41, and
    // still lead to the same object.
    QCOMPARE(m_db->findNoteByServerId(listed->serverId()), listed);
}

void TestNoteStore::serverContentKeepsItsVersion_data()
{
    QTest::addColumn<int>("stored");
    QTest::addColumn<int>("arrived");
    QTest::newRow("first version") << 0 << 7;
    QTest::newRow("newer version") << 5 << 6;
    // An arriving version replaces the stored one even when it is lower: 5 becomes 0. The greater
    // of the two is not kept.
    QTest::newRow("server without versions") << 5 << 0;
}

// A downloaded content and the version it came with are written together, by server id.
void TestNoteStore::serverContentKeepsItsVersion()
{
    QFETCH(int, stored);
    QFETCH(int, arrived);
    const int id = addRow(1, QStringLiteral("listed"), QStringLiteral("2024-06-01 10:00:00"), QByteArray(),
                          StateServerNew, 40);
    // addRow does not set the version, so it is put in separately, and before loading, because the
    // object takes it from the row.
    QVERIFY(m_raw->exec(QStringLiteral("UPDATE notes SET server_version = ? WHERE id = ?"), {stored, id}));
    m_db->loadAllNotes();
    CNoteItem *note = m_db->findNoteByServerId(40);
    QVERIFY(note);
    QCOMPARE(note->serverVersion(), stored);
    note->setState(StateSynced);
    note->setContent("<p>arrived</p>");
    note->setServerVersion(arrived);
    QCOMPARE(m_db->saveServerContent(note), QString());

    const QVariantList row =
        m_raw->rows(QStringLiteral("SELECT content, state, server_version FROM notes WHERE id = ?"), {id}).value(0);
    QCOMPARE(row.at(0).toByteArray(), QByteArray("<p>arrived</p>"));
    QCOMPARE(row.at(1).toInt(), int(StateSynced));
    QCOMPARE(row.at(2).toInt(), arrived);
}

void TestNoteStore::updateNoteOfUnknownIdWritesNothing_data()
{
    QTest::addColumn<bool>("byServerId");
    QTest::addColumn<int>("localId");
    QTest::addColumn<int>("serverId");
    QTest::addColumn<QString>("error");
    // Row 17 is in the file but its object has been deleted. What counts for an update is whether
    // the store lists the note, not whether the row exists.
    QTest::newRow("local id not loaded") << false << 17 << 40 << "No item with id 17.";
    QTest::newRow("server id not loaded") << true << 1 << 99 << "No item with id 99.";
    // Addressing by server id 0 would rewrite every unsent note.
    QTest::newRow("never uploaded, by server id") << true << 1 << 0 << "No item with id 0.";
}

void TestNoteStore::updateNoteOfUnknownIdWritesNothing()
{
    QFETCH(bool, byServerId);
    QFETCH(int, localId);
    QFETCH(int, serverId);
    QFETCH(QString, error);
    // Two notes with server id 0, so an update that used 0 as an address would change both of them
    // and show in the comparison.
    addRow(1, QStringLiteral("kept"), QStringLiteral("2024-06-01 10:00:00"), "body", StateNew, 0);
    addRow(1, QStringLiteral("kept too"), QStringLiteral("2024-06-01 10:00:00"), "body", StateNew, 0);
    // Fills up the local ids to 17, with server ids 43 to 57. Neither 40 nor 99 is among them.
    for (int i = 3; i <= 17; ++i)
        addRow(1, QStringLiteral("kept"), QStringLiteral("2024-06-01 10:00:00"), "body", StateSynced, 40 + i);
    QList<CNoteItem *> some;
    // Open at both ends and without the visibility filter, so all 17 rows get their objects.
    m_db->notesInRange(QDateTime(), QDateTime(), some, false);
    delete m_db->findNoteByLocalId(17); // listed no more, row still there

    std::unique_ptr<CNoteItem> copy(
        newNote(QStringLiteral("new"), QStringLiteral("2024-06-02 11:00:00"), "x", StateSynced, serverId));
    copy->setLocalId(localId);
    // Compares the whole table before and after, so a write to any row is noticed, not just one to
    // the addressed row.
    const QList<QVariantList> before = m_raw->rows(QStringLiteral("SELECT * FROM notes ORDER BY id"));
    QCOMPARE(m_db->updateNote(copy.get(), false, byServerId, false), error);
    QCOMPARE(m_raw->rows(QStringLiteral("SELECT * FROM notes ORDER BY id")), before);
}

// The note is still listed but its row has gone through the other connection. An update that
// changes no row must come back as an error and not pass for a success.
void TestNoteStore::updateNoteOfVanishedRowReportsError()
{
    const int id = addRow(1, QStringLiteral("t"), QStringLiteral("2024-06-01 10:00:00"));
    m_db->loadAllNotes();
    CNoteItem *listed = m_db->findNoteByLocalId(id);
    QVERIFY(m_raw->exec(QStringLiteral("DELETE FROM notes")));
    listed->setState(StateModified);
    const QString error = m_db->updateNote(listed, false, false, false);
    QVERIFY(!error.isEmpty());
}

// The synchronisation sets the server id on the listed note, then writes state and id.
void TestNoteStore::uploadConfirmationMakesNoteFindableByServerId()
{
    CNoteItem *note = newNote(QStringLiteral("new"), QStringLiteral("2024-06-01 10:00:00"), "b", StateNew);
    QCOMPARE(m_db->insertNote(note), QString());
    note->setState(StateSynced);
    note->setServerId(77);
    // Writes state and server id without touching the other fields, which works because the row is
    // addressed by local id.
    QCOMPARE(m_db->updateNote(note, true, false, true), QString());
    QCOMPARE(m_db->findNoteByServerId(77), note);
    // Server id 0 means "not uploaded" and can belong to many notes, so it never serves as a key
    // for a lookup.
    QCOMPARE(m_db->findNoteByServerId(0), nullptr);
    QCOMPARE(m_raw->value(QStringLiteral("SELECT server_id FROM notes")).toInt(), 77);
    delete note;
}

// There is no row in the notes table at all. Deleting still succeeds and removes the attachments
// filed under the note's id 5, but leaves those of note 6.
void TestNoteStore::deleteNoteOfMissingRowStillDeletesAttachments()
{
    QVERIFY(
        m_raw->exec(QStringLiteral("INSERT INTO attachments (note_id, filename) VALUES (5, 'a.txt'), (6, 'b.txt')")));
    // A plain local object that the store has never seen; the local id is what ties it to the
    // attachments.
    CNoteItem ghost;
    ghost.setLocalId(5);
    QCOMPARE(m_db->deleteNote(&ghost), QString());
    QCOMPARE(m_raw->value(QStringLiteral("SELECT group_concat(filename) FROM attachments")).toString(),
             QStringLiteral("b.txt"));
}

// Removing by id takes away three things together: the row, its attachments and the loaded object.
// Pointers to the note are invalid afterwards.
void TestNoteStore::removeNoteDropsRowAndObject()
{
    const int id = addRow(1, QStringLiteral("gone"), QStringLiteral("2024-06-01 10:00:00"));
    addRow(1, QStringLiteral("stays"), QStringLiteral("2024-06-01 10:00:00"));
    QVERIFY(m_raw->exec(QStringLiteral("INSERT INTO attachments (note_id, filename) VALUES (?, 'a.txt')"), {id}));
    m_db->loadAllNotes();
    QPointer<CNoteItem> note = m_db->findNoteByLocalId(id);
    QVERIFY(note);

    QVERIFY(m_db->removeNote(id));
    QVERIFY(note.isNull());
    QCOMPARE(m_db->findNoteByLocalId(id), nullptr);
    QCOMPARE(titlesOf(m_db->loadedNotes()), QStringList{"stays"});
    QCOMPARE(m_raw->value(QStringLiteral("SELECT count(*) FROM notes")).toInt(), 1);
    QCOMPARE(m_raw->value(QStringLiteral("SELECT count(*) FROM attachments")).toInt(), 0);
}

// "Unknown" means that the store has no object for the id. The fifth row exists, but nothing has
// been loaded, so removal fails and the row stays.
void TestNoteStore::removeNoteOfUnknownIdKeepsRow()
{
    for (int i = 0; i < 5; ++i)
        addRow(1, QStringLiteral("row"), QStringLiteral("2024-06-01 10:00:00"));
    QVERIFY(!m_db->removeNote(5));
    QCOMPARE(m_raw->value(QStringLiteral("SELECT count(*) FROM notes WHERE id = 5")).toInt(), 1);
}

void TestNoteStore::deletedObjectLeavesIdentityMap()
{
    const int id = addRow(1, QStringLiteral("t"), QStringLiteral("2024-06-01 10:00:00"));
    QList<CNoteItem *> day;
    m_db->notesOfDay(QDate(2024, 6, 1), day, true);
    delete day.first();
    // The lookup gives null although the row is still there: it does not read back a note whose
    // object was deleted from outside. Notes put away by unloadServerInserts behave differently,
    // as serverCopyReadsItsRowOnceWritten shows.
    QCOMPARE(m_db->findNoteByLocalId(id), nullptr);
    QVERIFY(m_db->loadedNotes().isEmpty());

    day.clear();
    // A listing does read the file and builds a new object for the row.
    QCOMPARE(m_db->notesOfDay(QDate(2024, 6, 1), day, true), 1);
    QCOMPARE(day.first()->title(), QStringLiteral("t"));
}

void TestNoteStore::insertedNoteDiesWithTheStore()
{
    // An editor's new note has no parent; once inserted the store owns it, like the notes it loads.
    QPointer<CNoteItem> note = newNote(QStringLiteral("Dentist"), QStringLiteral("2024-05-06 09:30:00"));
    QVERIFY(!note->parent());
    QCOMPARE(m_db->insertNote(note), QString());
    m_db.reset();
    QVERIFY(note.isNull());
}

// Logging out empties the store's list but deletes no objects, so a view that still shows a note
// keeps a valid pointer.
void TestNoteStore::resetCurrentUserEmptiesMapButKeepsObjects()
{
    addRow(1, QStringLiteral("t"), QStringLiteral("2024-06-01 10:00:00"));
    m_db->loadAllNotes();
    QPointer<CNoteItem> note = m_db->loadedNotes().first();
    m_db->resetCurrentUser();
    QVERIFY(m_db->loadedNotes().isEmpty());
    QVERIFY(!note.isNull());
    QCOMPARE(note->title(), QStringLiteral("t"));
    QVERIFY(!m_db->isLoggedIn());
}

// The store learns of a note's end through the note itself: whichever goes first, the store
// keeps no dangling pointer and no note calls a store that is gone or no longer lists it.
enum class NoteEnd { WhileListed, AfterForget, AfterUserReset, AfterStoreGone };
Q_DECLARE_METATYPE(NoteEnd)

void TestNoteStore::deletedNoteLeavesTheStore_data()
{
    QTest::addColumn<NoteEnd>("end");
    QTest::newRow("listed") << NoteEnd::WhileListed;
    QTest::newRow("forgotten first") << NoteEnd::AfterForget;
    QTest::newRow("user reset first") << NoteEnd::AfterUserReset;
    QTest::newRow("store gone first") << NoteEnd::AfterStoreGone;
}

// Deletes a note in different relations to the store: still listed, already forgotten, after a
// logout, or together with the store. The later checks use the store, so the last case returns
// early.
void TestNoteStore::deletedNoteLeavesTheStore()
{
    QFETCH(NoteEnd, end);
    auto *note = newNote(QStringLiteral("kept"), QStringLiteral("2024-06-01 10:00:00"));
    QCOMPARE(m_db->insertNote(note), QString());
    const int localId = note->localId();
    if (end == NoteEnd::AfterForget)
        QVERIFY(m_db->forgetNote(note));
    if (end == NoteEnd::AfterUserReset)
        m_db->resetCurrentUser();
    if (end == NoteEnd::AfterStoreGone) {
        // Inserted notes belong to the store and go with it, without calling it back.
        QPointer<CNoteItem> owned(note);
        m_db.reset();
        QVERIFY(owned.isNull());
        return;
    }
    // In the second and third case the store no longer lists the note, and its end must pass
    // without any effect on the store.
    delete note;
    QVERIFY(m_db->loadedNotes().isEmpty());
    QCOMPARE(m_db->findNoteByLocalId(localId), nullptr);
    // Nobody is logged in any more, so there is no account whose notes could be listed.
    if (end == NoteEnd::AfterUserReset)
        return;
    // The row is still there and comes back as a fresh object.
    QList<CNoteItem *> day;
    QCOMPARE(m_db->notesOfDay(QDate(2024, 6, 1), day, false), 1);
    QCOMPARE(day.first()->localId(), localId);
}

void TestNoteStore::searchFindsTitleAndContent_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("word in content only") << "walnut" << QStringList{"recipe"};
    QTest::newRow("word in title") << "recipe" << QStringList{"recipe"};
    QTest::newRow("ASCII case-insensitive") << "WALNUT" << QStringList{"recipe"};
    // The stored word begins with a capital umlaut. SQLite's own LIKE ignores case for ASCII
    // letters only, so it would miss this one.
    QTest::newRow("non-ASCII case-insensitive") << QString::fromUtf8("äpfel") << QStringList{"fruit"};
    QTest::newRow("non-ASCII exact") << QString::fromUtf8("Äpfel") << QStringList{"fruit"};
    QTest::newRow("quote") << "Ann's" << QStringList{"Ann's birthday"};
    // Must be taken as plain text: if it became part of the statement, the condition would match
    // each row.
    QTest::newRow("quote cannot end the statement") << "' OR 1=1 --" << QStringList{};
    // Must not match "10x off", which it would if the percent sign kept its meaning as a wildcard.
    // Likewise "a_c" below must not match "abc".
    QTest::newRow("percent is ordinary") << "10%" << QStringList{"10% off"};
    QTest::newRow("percent alone is ordinary") << "%" << QStringList{"10% off"};
    QTest::newRow("underscore is ordinary") << "a_c" << QStringList{"a_c"};
    QTest::newRow("text after a zero byte is not content") << "hidden" << QStringList{};
}

void TestNoteStore::searchFindsTitleAndContent()
{
    QFETCH(QString, text);
    QFETCH(QStringList, titles);
    addRow(1, QStringLiteral("recipe"), QStringLiteral("2024-06-01 10:00:00"), "<p>Walnut cake</p>");
    addRow(1, QStringLiteral("fruit"), QStringLiteral("2024-06-01 10:00:00"),
           QString::fromUtf8("<p>Äpfel</p>").toUtf8());
    addRow(1, QStringLiteral("Ann's birthday"), QStringLiteral("2024-06-01 10:00:00"));
    addRow(1, QStringLiteral("10% off"), QStringLiteral("2024-06-01 10:00:00"));
    addRow(1, QStringLiteral("10x off"), QStringLiteral("2024-06-01 10:00:00"));
    addRow(1, QStringLiteral("abc"), QStringLiteral("2024-06-01 10:00:00"));
    addRow(1, QStringLiteral("a_c"), QStringLiteral("2024-06-01 10:00:00"));
    // The length is given because the constructor would otherwise stop at the zero byte. 8 bytes
    // of markup, the zero byte and 6 letters make 15.
    addRow(1, QStringLiteral("zero"), QStringLiteral("2024-06-01 10:00:00"), QByteArray("<p>x</p>\0hidden", 15));
    m_db->loadAllNotes();

    QCOMPARE(titlesOf(m_db->searchNotes(text, true)), titles);
    // No search text may change the table: the eight rows from above are still there.
    QCOMPARE(m_raw->value(QStringLiteral("SELECT count(*) FROM notes")).toInt(), 8);
}

void TestNoteStore::searchWithholdsHiddenNotesAndFindsUnloaded()
{
    addRow(1, QStringLiteral("loaded"), QStringLiteral("2024-06-01 10:00:00"), "needle");
    addRow(1, QStringLiteral("deleted"), QStringLiteral("2024-06-01 10:00:00"), "needle", StateDeleted, 4);
    addRow(1, QStringLiteral("other day"), QStringLiteral("2024-07-01 10:00:00"), "needle");
    QList<CNoteItem *> day;
    // Loads the notes of one day only. "other day" has no object yet, so the search has to find it
    // in the file.
    m_db->notesOfDay(QDate(2024, 6, 1), day, true);

    QCOMPARE(titlesOf(m_db->searchNotes(QStringLiteral("needle"), true)), (QStringList{"loaded", "other day"}));
    QCOMPARE(titlesOf(m_db->searchNotes(QStringLiteral("needle"), false)),
             (QStringList{"deleted", "loaded", "other day"}));
}

void TestNoteStore::dateTextParsesLikeQt_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("plain") << "2024-06-01 10:00:00";
    QTest::newRow("end of day") << "2023-12-31 23:59:59";
    QTest::newRow("leap day") << "2024-02-29 00:00:00";
    // A year with leading zeros must keep all four digits when it is formatted again.
    QTest::newRow("early year") << "0042-03-04 05:06:07";
    QTest::newRow("no leap day") << "2023-02-29 00:00:00";
    QTest::newRow("hour 24") << "2024-06-01 24:00:00";
    QTest::newRow("letters") << "2024-0a-01 10:00:00";
    QTest::newRow("date only") << "2024-06-01";
    QTest::newRow("T separator") << "2024-06-01T10:00:00";
    QTest::newRow("empty") << "";
}

// Takes Qt's own parser as the measure: the store's date parser has to accept and reject the same
// texts and give the same values. Accepted texts must also come out unchanged when formatted.
void TestNoteStore::dateTextParsesLikeQt()
{
    QFETCH(QString, text);
    const QDateTime expected = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    const QDateTime parsed = DateTimeText::parse(text);
    QCOMPARE(parsed.isValid(), expected.isValid());
    QCOMPARE(parsed, expected);
    if (expected.isValid())
        QCOMPARE(DateTimeText::format(parsed), text);
}

// A transaction is kept only if the outer one commits and, where there is an inner one, that one
// commits too.
void TestNoteStore::transactionsCommitOrRollBackTogether_data()
{
    QTest::addColumn<bool>("nested");
    QTest::addColumn<bool>("innerCommits");
    QTest::addColumn<bool>("outerCommits");
    QTest::addColumn<bool>("committed");
    QTest::newRow("commit") << false << false << true << true;
    QTest::newRow("left without commit") << false << false << false << false;
    QTest::newRow("nested, both commit") << true << true << true << true;
    // An inner transaction left without commit spoils the outer one as well, whose commit then
    // returns false.
    QTest::newRow("nested, inner left") << true << false << true << false;
    QTest::newRow("nested, outer left") << true << true << false << false;
}

// Makes two changes inside the transaction, one new row and one changed title, and lets the raw
// connection count them before and after the end. Either both arrive or neither does.
void TestNoteStore::transactionsCommitOrRollBackTogether()
{
    QFETCH(bool, nested);
    QFETCH(bool, innerCommits);
    QFETCH(bool, outerCommits);
    QFETCH(bool, committed);
    const int kept = addRow(1, QStringLiteral("kept"), QStringLiteral("2024-04-01 10:00:00"), "x", StateSynced, 40);
    m_db->loadAllNotes();
    CNoteItem *listed = m_db->findNoteByLocalId(kept);
    std::unique_ptr<CNoteItem> fresh(newNote(QStringLiteral("fresh"), QStringLiteral("2024-04-02 10:00:00"), "y"));
    const QString countSql = QStringLiteral("SELECT count(*) FROM notes WHERE title IN ('fresh', 'changed')");
    {
        CStoreTransaction outer(*m_db);
        QVERIFY(outer.isActive());
        QVERIFY(m_db->inTransaction());
        QCOMPARE(m_db->insertNote(fresh.get()), QString());
        {
            // Null when the case has no nesting. Leaving this block destroys the inner
            // transaction, which without a commit counts as a rollback.
            std::unique_ptr<CStoreTransaction> inner(nested ? new CStoreTransaction(*m_db) : nullptr);
            listed->setTitle(QStringLiteral("changed"));
            QCOMPARE(m_db->saveServerContent(listed), QString());
            if (inner && innerCommits)
                QVERIFY(inner->commit());
        }
        // Nothing is visible to another connection before the outermost commit.
        QCOMPARE(m_raw->value(countSql).toInt(), 0);
        // Without this call the outer transaction is rolled back when its block ends.
        if (outerCommits)
            QCOMPARE(outer.commit(), committed);
    }
    QVERIFY(!m_db->inTransaction());
    // 2 stands for the new row and the changed one; 1 would mean that only half of the work was
    // kept.
    QCOMPARE(m_raw->value(countSql).toInt(), committed ? 2 : 0);

    // The store takes plain writes again afterwards.
    std::unique_ptr<CNoteItem> later(newNote(QStringLiteral("later"), QStringLiteral("2024-04-03 10:00:00")));
    QCOMPARE(m_db->insertNote(later.get()), QString());
    QCOMPARE(m_raw->value(QStringLiteral("SELECT count(*) FROM notes WHERE title = 'later'")).toInt(), 1);
}

// The store's own connection, for what only it can tell (its settings, the statements it runs).
QSqlDatabase TestNoteStore::storeConnection()
{
    const QString file = m_box->path(CDatabaseManager::defaultFileName());
    for (const QString &name : QSqlDatabase::connectionNames()) {
        // The second argument keeps Qt from opening the connection just because it is looked up.
        const QSqlDatabase db = QSqlDatabase::database(name, false);
        // The raw connection points at the same file and has to be left out by name. If no other
        // connection matches, the function returns an invalid QSqlDatabase.
        if (name != m_raw->db().connectionName() && QFileInfo(db.databaseName()).absoluteFilePath() == file)
            return db;
    }
    return QSqlDatabase();
}

// The statements a pass runs to write listed notes and their contents, as SQLite plans them: each
// finds its note through the server id index. With the owner's column indexable too, SQLite
// walked all the account's notes through the listing index, for every note (a quadratic pass).
void TestNoteStore::writesByServerIdUseAnIndex()
{
    QCOMPARE(m_raw->value(QStringLiteral("PRAGMA journal_mode")).toString(), QStringLiteral("wal"));
    for (int i = 0; i < 50; ++i)
        addRow(1, QStringLiteral("n%1").arg(i), QStringLiteral("2024-04-01 10:00:00"), "x", StateSynced, 100 + i);
    // Its server id, 40, lies outside the 100 to 149 of the rows above, so the statements concern
    // this one note.
    const int id = addRow(1, QStringLiteral("listed"), QStringLiteral("2024-04-01 10:00:00"), {}, StateServerNew, 40);
    m_db->loadAllNotes();
    CNoteItem *note = m_db->findNoteByLocalId(id);
    QVERIFY(note);

    QStringList written;
    // The driver hands out its handle as a QVariant that contains an sqlite3 pointer. constData
    // points at that pointer, hence the extra dereference.
    sqlite3 *handle = *static_cast<sqlite3 *const *>(storeConnection().driver()->handle().constData());
    QVERIFY(handle);
    // Captures nothing, because SQLite takes a plain C function pointer; the list to fill comes in
    // through the context argument instead.
    const auto collect = [](unsigned, void *context, void *statement, void *) -> int {
        // Gives the statement with its bound values filled in, so that another connection can plan
        // it without binding anything. The text belongs to SQLite's allocator and is released with
        // sqlite3_free.
        char *sql = sqlite3_expanded_sql(static_cast<sqlite3_stmt *>(statement));
        const QString text = QString::fromUtf8(sql);
        sqlite3_free(sql);
        if (text.startsWith(QLatin1String("UPDATE notes")))
            static_cast<QStringList *>(context)->append(text);
        return 0;
    };
    sqlite3_trace_v2(handle, SQLITE_TRACE_STMT, collect, &written);
    note->setTitle(QStringLiteral("listed, changed"));
    note->setState(StateServerModified);
    QCOMPARE(m_db->saveServerCopy(note), QString());
    note->setContent(QByteArray("<p>arrived</p>"));
    note->setState(StateSynced);
    QCOMPARE(m_db->saveServerContent(note), QString());
    // Turned off as soon as both writes are done, since the callback holds a pointer to a local
    // list.
    sqlite3_trace_v2(handle, 0, nullptr, nullptr);

    // A statement is reported again for each trigger program it runs.
    written.removeDuplicates();
    // One statement for saveServerCopy and one for saveServerContent.
    QCOMPARE(written.size(), 2);
    for (const QString &sql : std::as_const(written)) {
        QString plan;
        // The fourth column of the plan is the readable description of a step, which names the
        // index used.
        for (const QVariantList &row : m_raw->rows(QStringLiteral("EXPLAIN QUERY PLAN ") + sql))
            plan += row.value(3).toString() + QLatin1Char(';');
        QVERIFY2(plan.contains(QLatin1String("notes_server_id")), qPrintable(sql + QLatin1String(" -> ") + plan));
    }
}

// A first pass leaves a long log behind (its checkpoints come late); once checkpointed, the
// store's next write starts it over and cuts the file back instead of keeping its whole length.
void TestNoteStore::logShrinksOnceCheckpointed()
{
    // SQLite keeps the write-ahead log beside the database, under the same name with this ending.
    const QString log = storeConnection().databaseName() + QStringLiteral("-wal");
    // These writes check nothing in: only the store's connection may start the log over. The
    // search index waits meanwhile (its reads would keep the log from starting over).
    m_db->beginBulkWrites();
    m_raw->value(QStringLiteral("PRAGMA wal_autocheckpoint = 0"));
    // 64 rows of 1 MiB each make the log at least 64 MiB long, which the next check needs to be
    // more than twice the length that may be kept.
    const QByteArray picture(1024 * 1024, 'p');
    for (int i = 0; i < 64; ++i)
        addRow(1, QStringLiteral("n%1").arg(i), QStringLiteral("2024-04-01 10:00:00"), picture, StateSynced, 100 + i);
    QVERIFY2(QFileInfo(log).size() > 2 * CWalCheckpointer::kKeptLogBytes,
             qPrintable(QString::number(QFileInfo(log).size())));
    // Copies the log into the database file but leaves the log at its full length. Only the write
    // that follows may shorten it.
    m_raw->value(QStringLiteral("PRAGMA wal_checkpoint(PASSIVE)"));

    CNoteItem *note = newNote(QStringLiteral("after"), QStringLiteral("2024-05-06 09:30:00"), QByteArray("<p>x</p>"),
                              StateNew, 0, TypeNote);
    QCOMPARE(m_db->insertNote(note), QString());
    // Ends what beginBulkWrites began; the two calls belong together.
    m_db->endBulkWrites();
    QVERIFY2(QFileInfo(log).size() <= CWalCheckpointer::kKeptLogBytes,
             qPrintable(QString::number(QFileInfo(log).size())));
}

void TestNoteStore::serverCopiesDoNotWaitForTheDisk_data()
{
    QTest::addColumn<CStoreTransaction::Contents>("contents");
    QTest::addColumn<bool>("commits");
    QTest::addColumn<int>("inside");
    // 2 is FULL: the log is synced at the commit; 1 is NORMAL.
    QTest::newRow("local, committed") << CStoreTransaction::Contents::Local << true << 2;
    QTest::newRow("server copies, committed") << CStoreTransaction::Contents::ServerCopies << true << 1;
    QTest::newRow("server copies, rolled back") << CStoreTransaction::Contents::ServerCopies << false << 1;
}

// Only copies of the server's notes go without waiting for the disk; whatever follows, this
// program's own changes above all, waits again.
void TestNoteStore::serverCopiesDoNotWaitForTheDisk()
{
    QFETCH(CStoreTransaction::Contents, contents);
    QFETCH(bool, commits);
    QFETCH(int, inside);
    // The synchronous setting belongs to a connection, so the raw one could not tell what the
    // store has set.
    QSqlDatabase store = storeConnection();
    const auto level = [&store] {
        QSqlQuery query(store);
        // A failed query gives -1, which cannot be taken for one of the expected levels.
        return query.exec(QStringLiteral("PRAGMA synchronous")) && query.next() ? query.value(0).toInt() : -1;
    };
    QCOMPARE(level(), 2);
    std::unique_ptr<CNoteItem> note(newNote(QStringLiteral("copy"), QStringLiteral("2024-04-02 10:00:00"), "y"));
    {
        CStoreTransaction transaction(*m_db, CStoreTransaction::Indexing::Batched, contents);
        // Checks the level at four points: before, inside the transaction, and after it has ended,
        // with an inner transaction joining in between that asks for no special contents.
        QVERIFY(transaction.isActive());
        QCOMPARE(level(), inside);
        {
            // An inner transaction joins on the outer one's terms.
            CStoreTransaction inner(*m_db);
            QCOMPARE(m_db->insertNote(note.get()), QString());
            QVERIFY(inner.commit());
        }
        if (commits)
            QVERIFY(transaction.commit());
    }
    // The level must be back at 2 after a rollback too, not just after a commit.
    QCOMPARE(level(), 2);
    QCOMPARE(m_raw->value(QStringLiteral("SELECT count(*) FROM notes WHERE title = 'copy'")).toInt(), commits ? 1 : 0);
}

// A pass's commits leave checkpoints (which sync the disk) to a thread of the store's own: the
// log still reaches the file while the writes go on, and the file is whole when the store closes.
void TestNoteStore::logGoesIntoTheFileBesideTheWrites()
{
    const QString file = m_box->path(CDatabaseManager::defaultFileName());
    const qint64 before = QFileInfo(file).size();
    const int page = m_raw->value(QStringLiteral("PRAGMA page_size")).toInt();
    QVERIFY(page > 0);
    // Two pages of content a note: the log passes the checkpoint threshold, far below the length
    // at which the store's connection would checkpoint itself.
    constexpr int kNotes = 600;
    constexpr int kBatch = 40;
    for (int first = 0; first < kNotes; first += kBatch) {
        CStoreTransaction transaction(*m_db, CStoreTransaction::Indexing::Batched,
                                      CStoreTransaction::Contents::ServerCopies);
        // Each content fills one and a half pages; with pages of 4096 bytes that is 6144 bytes,
        // about 3.7 million in total.
        for (int i = first; i < first + kBatch; ++i)
            QCOMPARE(m_db->insertNote(newNote(QStringLiteral("copy %1").arg(i), QStringLiteral("2024-04-02 10:00:00"),
                                              QByteArray(page * 3 / 2, char('a' + i % 26)))),
                     QString());
        QVERIFY(transaction.commit());
    }
    // Requires growth by more than one page a note, for example 2,457,600 bytes with pages of
    // 4096. That is less than was written, so the last part of the log need not have been moved
    // yet. It is checked repeatedly for up to 30 seconds.
    QTRY_VERIFY_WITH_TIMEOUT(QFileInfo(file).size() > before + qint64(kNotes) * page, 30000);

    // The raw connection has to go first: SQLite removes the log when the last connection to the
    // file closes, and the check below expects that to be the store's.
    m_raw.reset();
    m_db.reset();
    QVERIFY(!QFileInfo::exists(file + QStringLiteral("-wal")));
    RawDb raw(file);
    QCOMPARE(raw.value(QStringLiteral("PRAGMA integrity_check")).toString(), QStringLiteral("ok"));
    // For binary content, length counts bytes, so this finds the notes whose content arrived
    // whole.
    QCOMPARE(raw.value(QStringLiteral("SELECT count(*) FROM notes WHERE length(content) = ?"), {page * 3 / 2}).toInt(),
             kNotes);
}

// Two local accounts may hold notes with the same server id (different servers, or ids reused).
void TestNoteStore::serverIdWritesStayInTheCurrentAccount()
{
    auto *ann = new CNoteItem;
    ann->setServerId(5);
    ann->setTitle(QStringLiteral("ann's"));
    ann->setSetAt(QDateTime(QDate(2024, 3, 1), QTime(8, 0)));
    QCOMPARE(m_db->insertNote(ann), QString());
    m_db->resetCurrentUser();
    // Saving the second user also makes it the current one, so the next insert belongs to bob.
    QCOMPARE(m_db->saveUser(QStringLiteral("bob"), QStringLiteral("pw"), 12), QString());
    auto *bob = new CNoteItem;
    bob->setServerId(5);
    bob->setTitle(QStringLiteral("bob's"));
    bob->setSetAt(QDateTime(QDate(2024, 3, 1), QTime(9, 0)));
    QCOMPARE(m_db->insertNote(bob), QString());

    // A separate copy, so the writes have to find both the row and the listed object through the
    // server id.
    CNoteItem copy;
    copy.copyFrom(*bob, true);
    copy.setTitle(QStringLiteral("bob's, changed"));
    copy.setState(StateServerModified);
    QCOMPARE(m_db->saveServerCopy(&copy), QString());
    QCOMPARE(m_db->saveServerContent(&copy), QString());
    QCOMPARE(m_db->findNoteByServerId(5)->title(), QStringLiteral("bob's, changed"));

    m_db->resetCurrentUser();
    // Back to the first account; its notes are read from the file again, since the logout emptied
    // the list.
    QVERIFY(m_db->checkLogin(QStringLiteral("ann"), QStringLiteral("pw")));
    m_db->loadAllNotes();
    QCOMPARE(m_db->loadedNotes().size(), 1);
    QCOMPARE(m_db->loadedNotes().first()->title(), QStringLiteral("ann's"));
    // Title and state are still those from the insert. Had one of bob's writes reached this row,
    // the title would be his.
    QCOMPARE(m_db->loadedNotes().first()->state(), int(StateSynced));
}

// Runs with an event loop but without a GUI. The moc output is included after the class because a
// class with Q_OBJECT is defined in this source file and not in a header.
QTEST_GUILESS_MAIN(TestNoteStore)
#include "tst_notestore.moc"
