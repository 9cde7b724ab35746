// The find pane over a real store: a search lists ids and makes note objects only for the rows
// that are shown or asked for, and those objects are the identity map's.
#include "CDCTableWidget.h"
#include "CDatabaseManager.h"
#include "CDlgFind.h"
#include "CFindHost.h"
#include "CFindListModel.h"
#include "CNoteItem.h"
#include "StoreTestSupport.h"

#include <QLineEdit>
#include <QSqlQuery>
#include <QTest>

#include <memory>

using namespace StoreTest;

namespace {

// First day of the calendar span and date of note 0 in fill(), so the month listing and the
// generated notes overlap by construction.
const QDate kMonthStart(2024, 3, 1);

// The main window's part, straight over the store.
class StoreHost : public CFindHost
{
public:
    explicit StoreHost(CDatabaseManager &store)
        : m_store(store)
    {
    }
    QList<CNoteItem *> notesOfMonth() const override
    {
        QList<CNoteItem *> notes;
        // The span is 42 days, from 1 March to the last second of 11 April 2024. The tests that
        // list the month use at most 200 notes, ten minutes apart from 08:00, so the last of them
        // falls on 2 March, well inside.
        m_store.notesInRange(QDateTime(kMonthStart, QTime(0, 0)), QDateTime(kMonthStart.addDays(41), QTime(23, 59, 59)),
                             notes, true);
        return notes;
    }
    QList<int> searchNoteIds(const QString &text) override { return m_store.searchNoteIds(text); }
    QList<CNoteItem *> notesOfIds(const QList<int> &localIds) override { return m_store.visibleNotesOf(localIds); }
    void showNote(CNoteItem *note, bool, bool selectInFind) override
    {
        // The pane is checked for null because it is attached only after the host is built; see
        // init().
        if (selectInFind && pane)
            pane->selectNote(note);
    }
    bool isEditorOpen() const override { return false; }
    void onNew() override {}
    void onNew(QDate) override {}
    void onEdit(CNoteItem *) override {}
    void onEdit() override {}
    void onDelete() override {}

    // Not owned. The fixture sets it once both objects exist, because host and pane each need to
    // know the other.
    CDlgFind *pane = nullptr;

private:
    CDatabaseManager &m_store;
};

} // namespace

// Fixture for the find pane. Each test writes rows straight into the database file with fill(),
// starts a listing with search(), then has rows loaded either by painting them or by reading them
// through the model. Counting the store's loaded notes and comparing pointers then shows which
// step made an object and whether it was shared.
class TestFindListing : public QObject
{
    Q_OBJECT
private slots:
    // QtTest runs init() and cleanup() around every data row as well as every plain test, so no
    // loaded note or open pane carries over from one row to the next.
    void init();
    void cleanup();

    void listingShowsTheRightRows_data();
    void listingShowsTheRightRows();
    void rowsHoldTheIdentityMapsNotes_data();
    void rowsHoldTheIdentityMapsNotes();
    void editShowsInTheList_data();
    void editShowsInTheList();
    void noteDeletedAfterListing_data();
    void noteDeletedAfterListing();
    void secondListingReusesTheNotes();

private:
    // Notes 0..count-1 of the account, written behind the store's back (nothing loaded): every
    // note holds "apple", note i also "pear" when i is even; every seventh is hidden (deleted
    // here, or waiting for its content), and as many rows of another account hold both words.
    void fill(int count);
    // Hits 3, 10, 17, 24 and so on. The step of seven is odd, so hidden notes fall alternately on
    // odd and even numbers and thin out both the "apple" and the "pear" listing.
    static bool hiddenAt(int i) { return i % 7 == 3; }
    void search(const QString &text);
    void paint();
    QString titleAt(int row) const;
    int idOf(const QString &title);

    std::unique_ptr<Sandbox> m_box;
    std::unique_ptr<CDatabaseManager> m_db;
    std::unique_ptr<StoreHost> m_host;
    std::unique_ptr<CDlgFind> m_pane;
};

void TestFindListing::init()
{
    // Comes first because the database file that the store opens lies in this sandbox; fill() and
    // idOf() reach the same file through its path.
    m_box = std::make_unique<Sandbox>();
    m_db = std::make_unique<CDatabaseManager>();
    QVERIFY(m_db->openDatabase(QString()));
    QCOMPARE(m_db->saveUser(QStringLiteral("ann"), QStringLiteral("pw"), 11), QString());
    m_host = std::make_unique<StoreHost>(*m_db);
    m_pane = std::make_unique<CDlgFind>();
    m_host->pane = m_pane.get();
    m_pane->setHost(m_host.get());
    m_pane->resize(400, 300);
    m_pane->show();
    // Painting is what makes the view read its rows, so the window has to be really on screen
    // before a test calls paint().
    QVERIFY(QTest::qWaitForWindowExposed(m_pane.get()));
}

void TestFindListing::cleanup()
{
    // Reverse order of creation: the pane points to the host, the host holds a reference to the
    // store, and the store has its file in the sandbox.
    m_pane.reset();
    m_host.reset();
    m_db.reset();
    m_box.reset();
}

void TestFindListing::fill(int count)
{
    RawDb raw(m_box->path(CDatabaseManager::defaultFileName()));
    // One transaction for all rows. Without it SQLite would commit each insert on its own, which
    // is slow for the 12000 rows of the largest case.
    QVERIFY(raw.db().transaction());
    QSqlQuery insert(raw.db());
    QVERIFY(insert.prepare(QStringLiteral("INSERT INTO notes (server_id, user_id, set_at, type, title, content, "
                                          "content_size, md5, state) VALUES (?, ?, ?, 1, ?, ?, 0, '', ?)")));
    // Dates rise with the note number, as do the row ids, so the tests can expect listings in the
    // order of the numbers.
    const QDateTime start(kMonthStart, QTime(8, 0));
    for (int account = 0; account < 2; ++account) {
        for (int i = 0; i < count; ++i) {
            const bool mine = account == 0;
            // The condition groups as (even or not mine), so every row of the other account holds
            // both words and would show up in any listing that failed to filter by account.
            const QByteArray content = QByteArrayLiteral("<p>apple") + (i % 2 == 0 || !mine ? " pear" : "") + "</p>";
            int state = StateSynced;
            // Both kinds of hidden note occur: note 3 is odd and becomes deleted, note 10 is even
            // and waits for its content.
            if (mine && hiddenAt(i))
                state = i % 2 ? StateDeleted : StateServerNew;
            // Both accounts use the same server ids, so a server id alone doesn't tell their notes
            // apart.
            insert.addBindValue(i + 1);
            insert.addBindValue(mine ? m_db->currentUserId() : m_db->currentUserId() + 1);
            insert.addBindValue(start.addSecs(qint64(i) * 600).toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
            // The two title patterns differ, so a title names one row in the whole table. idOf()
            // depends on that.
            insert.addBindValue(mine ? QStringLiteral("note %1").arg(i) : QStringLiteral("other %1").arg(i));
            insert.addBindValue(content);
            insert.addBindValue(state);
            QVERIFY2(insert.exec(), qPrintable(insert.lastError().text()));
        }
    }
    QVERIFY(raw.db().commit());
}

void TestFindListing::search(const QString &text)
{
    // The slot is called directly, so the listing is in place when this returns and no click or
    // event loop is needed.
    m_pane->searchEdit()->setText(text);
    m_pane->onFind();
}

void TestFindListing::paint()
{
    // repaint() paints before it returns, where update() would only queue the work. The rows in
    // view are therefore loaded by the next line of the test.
    m_pane->noteTable()->viewport()->repaint();
}

QString TestFindListing::titleAt(int row) const
{
    // Goes through the model's data() as the view does, so reading a title also loads a row that
    // was still only an id. Tests use this as their way of showing a row.
    return m_pane->noteModel()->index(row, CFindListModel::ColumnTitle).data().toString();
}

int TestFindListing::idOf(const QString &title)
{
    RawDb raw(m_box->path(CDatabaseManager::defaultFileName()));
    // Asks the file and not the store, so looking up an id loads no note object. It has to run
    // before the note is renamed or its row removed.
    return raw.value(QStringLiteral("SELECT id FROM notes WHERE title = ?"), {title}).toInt();
}

void TestFindListing::listingShowsTheRightRows_data()
{
    QTest::addColumn<int>("notes");
    QTest::addColumn<QString>("word");
    QTest::addColumn<bool>("withoutHiddenIndex");
    // Past the store's switch from lookups by id to one pass over the account.
    QTest::newRow("many, every note") << 6000 << QStringLiteral("apple") << false;
    QTest::newRow("many, every other note") << 6000 << QStringLiteral("pear") << false;
    QTest::newRow("many, file without the index of hidden notes") << 6000 << QStringLiteral("apple") << true;
    QTest::newRow("few") << 40 << QStringLiteral("pear") << false;
    // "pe" occurs in "pear" but not in "apple", so a search text this short has to list the same
    // rows as the full word.
    QTest::newRow("two characters") << 40 << QStringLiteral("pe") << false;
}

void TestFindListing::listingShowsTheRightRows()
{
    QFETCH(int, notes);
    QFETCH(QString, word);
    QFETCH(bool, withoutHiddenIndex);
    fill(notes);
    if (withoutHiddenIndex) {
        // The index is dropped after the store has opened the file, so the search itself has to
        // cope with its absence.
        RawDb raw(m_box->path(CDatabaseManager::defaultFileName()));
        QVERIFY(raw.exec(QStringLiteral("DROP INDEX notes_hidden")));
    }
    QStringList expected;
    for (int i = 0; i < notes; ++i) {
        // Of 6000 notes 857 are hidden, leaving 5143 rows for "apple" and 2572 for "pear"; of 40
        // notes, "pear" and "pe" leave 17.
        if (!hiddenAt(i) && (word == QLatin1String("apple") || i % 2 == 0))
            expected << QStringLiteral("note %1").arg(i);
    }

    search(word);
    paint();
    CFindListModel *model = m_pane->noteModel();
    QCOMPARE(model->rowCount(), expected.size());
    // Only the rows painted have objects: a whole-account listing makes no object per row.
    QVERIFY2(m_db->loadedNotes().size() <= 100, qPrintable(QString::number(m_db->loadedNotes().size())));
    // First, second, middle and last row; for 5143 rows these are 0, 1, 2571 and 5142. This comes
    // after the count of loaded notes, since reading far rows loads more of them.
    for (const int row : {0, 1, int(expected.size()) / 2, int(expected.size()) - 1})
        QCOMPARE(titleAt(row), expected.at(row));
    // Asked for every note, the list hands out exactly the listed ones.
    QStringList titles;
    for (const CNoteItem *note : m_pane->listedNotes())
        titles << note->title();
    QCOMPARE(titles, expected);
}

void TestFindListing::rowsHoldTheIdentityMapsNotes_data()
{
    QTest::addColumn<bool>("monthFirst");
    QTest::newRow("loaded by the month listing first") << true;
    QTest::newRow("loaded by the find list first") << false;
}

void TestFindListing::rowsHoldTheIdentityMapsNotes()
{
    QFETCH(bool, monthFirst);
    fill(20);
    QList<CNoteItem *> month;
    // Whichever listing runs first makes the objects, and the later one has to pick up the same
    // pointers. The two data rows cover both orders.
    if (monthFirst)
        month = m_host->notesOfMonth();
    search(QStringLiteral("pear"));
    paint();
    // Row 1 holds note 2, since note 1 lacks "pear".
    CNoteItem *listed = m_pane->noteModel()->noteAt(1);
    QVERIFY(listed);
    QCOMPARE(listed->title(), QStringLiteral("note 2"));
    if (!monthFirst)
        month = m_host->notesOfMonth();
    // These checks compare pointers, so an equal copy of the note would fail them.
    QVERIFY(month.contains(listed));
    QCOMPARE(m_db->findNoteByLocalId(listed->localId()), listed);
    QCOMPARE(m_pane->noteModel()->index(1, 0).data(CFindListModel::NoteRole).value<CNoteItem *>(), listed);
    // The calendar's selection finds the note's row.
    m_pane->selectNote(listed);
    QCOMPARE(m_pane->selectedNote(), listed);
}

void TestFindListing::editShowsInTheList_data()
{
    QTest::addColumn<bool>("shownBeforeEdit");
    QTest::newRow("row shown, then edited") << true;
    QTest::newRow("edited before its row is shown") << false;
}

void TestFindListing::editShowsInTheList()
{
    QFETCH(bool, shownBeforeEdit);
    fill(200);
    search(QStringLiteral("apple"));
    // The last row, far below the pane's screenful (note 199 is hidden).
    const int row = m_pane->noteModel()->rowCount() - 1;
    const QString title = QStringLiteral("note 198");
    CNoteItem *note = nullptr;
    if (shownBeforeEdit) {
        // Reading the title loads the row, so the edit below happens to a note the list already
        // holds.
        QCOMPARE(titleAt(row), title);
        note = m_pane->noteModel()->noteAt(row);
    } else {
        // The editor's object comes from elsewhere (the calendar, say).
        m_db->loadAllNotes();
        // The row itself is still only an id here. It must later resolve to this edited object
        // instead of making a second one from the file.
        note = m_db->findNoteByLocalId(idOf(title));
    }
    QVERIFY(note);
    note->setTitle(QStringLiteral("renamed"));
    QCOMPARE(m_db->saveNote(note), QString());
    // The row follows the rename without a new search, and the next check shows it is the edited
    // object that stands behind it.
    QCOMPARE(titleAt(row), QStringLiteral("renamed"));
    QCOMPARE(m_pane->noteModel()->noteAt(row), note);
}

void TestFindListing::noteDeletedAfterListing_data()
{
    QTest::addColumn<QString>("how");
    QTest::addColumn<bool>("shownBeforeDelete");
    QTest::newRow("marked deleted, row shown") << QStringLiteral("state") << true;
    QTest::newRow("marked deleted, row not shown") << QStringLiteral("state") << false;
    QTest::newRow("removed by the store, row shown") << QStringLiteral("remove") << true;
    QTest::newRow("removed by the store, row not shown") << QStringLiteral("remove") << false;
    QTest::newRow("removed by another program, row not shown") << QStringLiteral("foreign") << false;
}

void TestFindListing::noteDeletedAfterListing()
{
    QFETCH(QString, how);
    QFETCH(bool, shownBeforeDelete);
    fill(200);
    search(QStringLiteral("apple"));
    const int rows = m_pane->noteModel()->rowCount();
    // Note 199 is hidden and 198 is the last row, so 197 stands at rows - 2.
    const QString title = QStringLiteral("note 197");
    if (shownBeforeDelete)
        QCOMPARE(titleAt(rows - 2), title);
    const int id = idOf(title);
    QVERIFY(id > 0);

    if (how == QLatin1String("foreign")) {
        // Deleted over a separate connection, so neither store nor pane is told; the row can learn
        // of it only when it tries to load its note.
        RawDb raw(m_box->path(CDatabaseManager::defaultFileName()));
        QVERIFY(raw.exec(QStringLiteral("DELETE FROM notes WHERE id = ?"), {id}));
    } else {
        // The store's object, loaded by the row or (row not shown) by a listing elsewhere.
        if (!shownBeforeDelete)
            m_db->loadAllNotes();
        CNoteItem *note = m_db->findNoteByLocalId(id);
        QVERIFY(note);
        if (how == QLatin1String("state")) {
            note->setState(StateDeleted);
            QCOMPARE(m_db->saveNoteState(note), QString());
        } else {
            QVERIFY(m_db->removeNote(id));
        }
    }
    // A row not shown yet finds its note gone when it is shown, and leaves.
    paint();
    m_pane->noteTable()->scrollToBottom();
    // Reads every row so that each remaining id gets loaded, not just those in view.
    for (int r = 0; r < m_pane->noteModel()->rowCount(); ++r)
        titleAt(r);
    // The row may leave only once control is back in the event loop, so the count is polled;
    // QTRY_COMPARE runs the loop while it waits.
    QTRY_COMPARE(m_pane->noteModel()->rowCount(), rows - 1);
    for (int r = 0; r < m_pane->noteModel()->rowCount(); ++r)
        QVERIFY(titleAt(r) != title);
    QCOMPARE(m_pane->listedNotes().size(), rows - 1);
}

void TestFindListing::secondListingReusesTheNotes()
{
    fill(200);
    search(QStringLiteral("pear"));
    // Loads the whole listing, 86 notes for "pear" out of 200, and so sets the count that must not
    // grow.
    const QList<CNoteItem *> first = m_pane->listedNotes();
    const int loaded = int(m_db->loadedNotes().size());
    search(QStringLiteral("apple"));
    // Note 0 heads both listings, so asking for it needs no new object. Nothing is painted here on
    // purpose: note 1, listed for "apple" only, would be loaded and raise the count.
    QCOMPARE(m_pane->noteModel()->noteAt(0), first.at(0));
    search(QStringLiteral("pear"));
    QCOMPARE(m_pane->listedNotes(), first);
    // Nothing was made twice.
    QCOMPARE(int(m_db->loadedNotes().size()), loaded);
    // A search by another text that lists nothing, then the month again.
    search(QStringLiteral("plum"));
    QCOMPARE(m_pane->noteModel()->rowCount(), 0);
    // Leaves the search and lists the host's month again, which has to work from an empty list
    // too.
    m_pane->onCurrent();
    QVERIFY(m_pane->noteModel()->rowCount() > 0);
    QCOMPARE(m_pane->noteModel()->noteAt(0), m_db->findNoteByLocalId(m_pane->noteModel()->noteAt(0)->localId()));
}

// The include below it is needed because the Q_OBJECT class is declared in this source file, so
// its moc output has to be compiled in here.
QTEST_MAIN(TestFindListing)
#include "tst_findlisting.moc"
