/*
 * Checks the full-text search over notes and the trigram index behind it. Most tests use two
 * connections to one file: the store, which writes, searches and indexes on a thread of its own,
 * and a raw one, which plays a foreign program and looks into the index tables. A changed note is
 * first marked stale and indexed later; until then a search has to answer from the note's own
 * text, so results must be the same before and after the catch-up. Tests that look at index
 * contents therefore wait with indexCaughtUp first, while those on searching often leave out the
 * wait on purpose.
 */
#include "CDatabaseManager.h"
#include "CNoteItem.h"
#include "CNoteTextIndex.h"
#include "CStoreTransaction.h"
#include "CTextIndexer.h"
#include "StoreTestSupport.h"

#include <QHash>
#include <QRandomGenerator>
#include <QSet>
#include <QSignalSpy>
#include <QTest>

#include <memory>

using namespace StoreTest;

namespace {

// The index an earlier program left in the file.
enum class EarlierIndex { None, TextKept, EveryPosition };

// Sorts the titles, so the order of the hits does not matter here; the lists compared with it have
// to be written in sorted order. Tests that care about order compare the pointers instead.
QStringList titlesOf(const QList<CNoteItem *> &notes)
{
    QStringList titles;
    for (const CNoteItem *n : notes)
        titles << n->title();
    titles.sort();
    return titles;
}

// The words "image" and "iVBOR" occur only inside the tag, so a search that finds them has read
// markup as text.
const char kPicture[] = "<p>cat photo<img src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAA"
                        "ADUlEQVR42mNkYPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==\" /></p>";
// Holds one trap for each kind of markup: a style sheet in the head, style attributes, tag names
// and a comment. The only readable text is "Bold words", and a span ends between the two words.
const char kStyled[] = "<html><head><meta name=\"qrichtext\" content=\"1\" /><style type=\"text/css\">p, li { "
                       "white-space: pre-wrap; margin-top:0px; }</style></head><body style=\" font-family:'Sans';\">"
                       "<p><span style=\" font-weight:600;\">Bold</span> words</p><!-- draft --></body></html>";

} // namespace

// Rows written with user id 1 belong to ann, the account saved in init; id 2 stands for someone
// else's notes, which her searches must not return.
class TestNoteSearch : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();

    void findsWordsOnly_data();
    void findsWordsOnly();
    void unloadedNotesAreFoundAndLoadedOnce();
    void manyUnloadedMatches_data();
    void manyUnloadedMatches();
    void indexFollowsStoreWrites();
    void indexFollowsSyncWrites();
    void indexFollowsTransaction_data();
    void indexFollowsTransaction();
    void batchedTransactionsIndexLater_data();
    void batchedTransactionsIndexLater();
    void indexFollowsForeignWriters();
    void heldIndexWaitsForTheLastRelease_data();
    void heldIndexWaitsForTheLastRelease();
    void searchDuringCatchUp_data();
    void searchDuringCatchUp();
    void upgradeBuildsIndexWithProgress_data();
    void upgradeBuildsIndexWithProgress();
    void sameAsPlainScan_data();
    void sameAsPlainScan();

private:
    // The default state, 0, is StateSynced, so rows are visible unless a test asks for another
    // state.
    int addRow(int userId, const QString &title, const QByteArray &content, int state = 0, int serverId = 0);
    // The trigrams the index holds for a note, read through an fts5vocab table.
    QSet<QString> indexedTerms(int id);
    int indexedNotes();
    bool indexIntact();
    // The store's indexer has caught up with every stale note.
    bool indexCaughtUp();
    std::unique_ptr<Sandbox> m_box;
    std::unique_ptr<CDatabaseManager> m_db;
    // Declared last and so destroyed first: the raw connection goes before the store, and the
    // sandbox directory goes after both.
    std::unique_ptr<RawDb> m_raw;
};

// The store opens first, because it creates the tables and triggers the raw connection then works
// with.
void TestNoteSearch::init()
{
    m_box = std::make_unique<Sandbox>();
    m_db = std::make_unique<CDatabaseManager>();
    QVERIFY(m_db->openDatabase(QString()));
    QCOMPARE(m_db->saveUser(QStringLiteral("ann"), QStringLiteral("pw"), 11), QString());
    m_raw = std::make_unique<RawDb>(m_box->path(CDatabaseManager::defaultFileName()));
}

// Both connections have to be closed before the sandbox removes their directory.
void TestNoteSearch::cleanup()
{
    m_raw.reset();
    m_db.reset();
    m_box.reset();
}

// A row written behind the store's back, as another program or an earlier version would.
int TestNoteSearch::addRow(int userId, const QString &title, const QByteArray &content, int state, int serverId)
{
    // The fixed time, 1 June 2024 at 10:00, is relied on by tests that ask for that day or compare
    // setAt. Size and checksum are made from the content, so the row is consistent in itself.
    const bool ok = m_raw->exec(QStringLiteral("INSERT INTO notes (server_id, user_id, set_at, type, title, content, "
                                               "content_size, md5, state) VALUES (?, ?, '2024-06-01 10:00:00', 1, "
                                               "?, ?, ?, ?, ?)"),
                                {serverId, userId, title, content, content.size(), CEntityItem::md5Of(content), state});
    if (!ok)
        qWarning() << m_raw->lastError();
    // Reads the id back as the highest in the table, which is that of the row just added.
    return m_raw->value(QStringLiteral("SELECT max(id) FROM notes")).toInt();
}

// The trigrams of an indexed text, as the index holds them (blanks as marks).
QSet<QString> trigramsOf(const QString &text)
{
    // Works on whole characters, not on UTF-16 units: a character beyond the basic plane takes two
    // units but is one place in a trigram.
    const QList<uint> chars = CNoteTextIndex::wordsText(text).toUcs4();
    QSet<QString> grams;
    // "teeth" gives tee, eet and eth. A text with fewer than three characters gives no trigram at
    // all.
    for (qsizetype i = 0; i + 3 <= chars.size(); ++i)
        grams.insert(QString::fromUcs4(reinterpret_cast<const char32_t *>(chars.constData() + i), 3));
    return grams;
}

// Returns a set, so a trigram that occurs several times in a note counts once, just as in
// trigramsOf. If the table cannot be made, the error text is returned as the only term, so the
// failing comparison shows the reason.
QSet<QString> TestNoteSearch::indexedTerms(int id)
{
    // The instance form of fts5vocab has a row for each place of a term together with its
    // document. It is made in the temp schema of this connection and so adds nothing to the
    // database file.
    if (!m_raw->exec(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS temp.words_vocab USING "
                                    "fts5vocab(main, note_words, instance)")))
        return {QStringLiteral("no vocabulary: ") + m_raw->lastError()};
    QSet<QString> terms;
    for (const QVariantList &row : m_raw->rows(QStringLiteral("SELECT term FROM temp.words_vocab WHERE doc = ?"), {id}))
        terms.insert(row.value(0).toString());
    return terms;
}

// Counts the documents that own at least one term, so a note too short for a trigram would not be
// counted. It gives -1 on an error, a number no test expects.
int TestNoteSearch::indexedNotes()
{
    if (!m_raw->exec(QStringLiteral("CREATE VIRTUAL TABLE IF NOT EXISTS temp.words_vocab USING "
                                    "fts5vocab(main, note_words, instance)")))
        return -1;
    return m_raw->value(QStringLiteral("SELECT count(DISTINCT doc) FROM temp.words_vocab")).toInt();
}

bool TestNoteSearch::indexIntact()
{
    // FTS5 takes commands as inserts into a column named after the table. This one changes nothing
    // and fails if the index contradicts itself. Both indexes are checked: the one for words and
    // the one for short queries.
    return m_raw->exec(QStringLiteral("INSERT INTO note_words(note_words) VALUES ('integrity-check')"))
           && m_raw->exec(QStringLiteral("INSERT INTO note_word_pairs(note_word_pairs) VALUES ('integrity-check')"));
}

bool TestNoteSearch::indexCaughtUp()
{
    // qWaitFor keeps the event loop running while it waits, so queued signals from the indexer are
    // still delivered. It gives up after 20 seconds and returns false.
    return QTest::qWaitFor([this] { return m_db->textIndexPending() == 0; }, 20000);
}

void TestNoteSearch::findsWordsOnly_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("titles");
    QTest::newRow("tag name") << "span" << QStringList{};
    QTest::newRow("style property") << "margin" << QStringList{};
    QTest::newRow("attribute value") << "font-weight" << QStringList{};
    QTest::newRow("head content") << "pre-wrap" << QStringList{};
    QTest::newRow("comment") << "draft" << QStringList{};
    QTest::newRow("data URI kind") << "image" << QStringList{};
    QTest::newRow("data URI text") << "iVBOR" << QStringList{};
    // "Bold" and " words" lie on two sides of a closing span. Inline tags must vanish without
    // leaving a gap or a break.
    QTest::newRow("words across inline markup") << "bold words" << QStringList{"styled"};
    QTest::newRow("text beside a picture") << "cat photo" << QStringList{"picture"};
    QTest::newRow("title") << "picture" << QStringList{"picture"};
    // One or two characters cannot fill a trigram, so such queries are answered in another way
    // than longer ones and need rows of their own.
    QTest::newRow("one Chinese character") << QString::fromUtf8("饺") << QStringList{"dumplings"};
    QTest::newRow("two Chinese characters") << QString::fromUtf8("饺子") << QStringList{"dumplings"};
    QTest::newRow("three Chinese characters") << QString::fromUtf8("吃饺子") << QStringList{"dumplings"};
    // The text is found in the second paragraph, 饺子馆; the title of this note is the Latin
    // "dumplings".
    QTest::newRow("Chinese title") << QString::fromUtf8("子馆") << QStringList{"dumplings"};
    // Both characters are in 今天吃饺子, but two others stand between them. Looking for each one alone
    // would wrongly match.
    QTest::newRow("two characters, not neighbours") << QString::fromUtf8("今饺") << QStringList{};
    QTest::newRow("two characters, other order") << QString::fromUtf8("子饺") << QStringList{};
    QTest::newRow("a doubled letter") << "ff" << QStringList{"abc", "percent"};
    // One character made of two UTF-16 units: it has to be handled as a query of length one, not
    // two.
    QTest::newRow("beyond the basic plane") << QString::fromUtf8("\U0001F600") << QStringList{"smile"};
    QTest::newRow("beyond the basic plane, doubled")
        << QString::fromUtf8("\U0001F600\U0001F600") << QStringList{"smile"};
    QTest::newRow("beyond the basic plane, then a letter") << QString::fromUtf8("\U0001F600!") << QStringList{"smile"};
    // The other account's note contains "walnut" too, so this row also checks that hits are
    // limited to ann's notes.
    QTest::newRow("ASCII upper case") << "WALNUT" << QStringList{"walnut"};
    QTest::newRow("non-ASCII lower case") << QString::fromUtf8("äpfel") << QStringList{"umlauts"};
    QTest::newRow("non-ASCII upper case") << QString::fromUtf8("ÜBER") << QStringList{"umlauts"};
    QTest::newRow("Greek, short") << QString::fromUtf8("σο") << QStringList{"greek"};
    // The capitals end in Σ and the note's word in ς, the form used at the end of a word. Both
    // have to fold to the same letter.
    QTest::newRow("Greek final sigma folds") << QString::fromUtf8("ΟΔΟΣ") << QStringList{"greek"};
    // The note "abc" holds "10x off", which would be a hit if the percent sign worked as a
    // wildcard.
    QTest::newRow("percent") << "10%" << QStringList{"percent"};
    QTest::newRow("percent alone") << "%" << QStringList{"percent"};
    // The note "abc" would match if the underscore stood for any character, as it does in SQL's
    // LIKE.
    QTest::newRow("underscore") << "a_c" << QStringList{"underscore"};
    QTest::newRow("underscore alone") << "_" << QStringList{"underscore"};
    QTest::newRow("decoded entity") << "tom & jerry <3" << QStringList{"entities"};
    // The ampersand is stored in this form in the note "entities", but the searched text holds
    // only the decoded sign.
    QTest::newRow("entity as written") << "&amp;" << QStringList{};
    QTest::newRow("double quote") << "say \"hi\"" << QStringList{"quoted"};
    // Both words are in one note, so an OR taken as an operator would find it. As plain text the
    // phrase occurs nowhere.
    QTest::newRow("query syntax is text") << "walnut OR cake" << QStringList{};
    QTest::newRow("blanks count") << " cake " << QStringList{"walnut"};
    QTest::newRow("another account's note") << "kumquat" << QStringList{};
    // Three notes carry the word; those in the states StateDeleted and StateServerNew must not be
    // listed.
    QTest::newRow("hidden notes stay out") << "ghost" << QStringList{"ghost 0"};
    QTest::newRow("nothing matches") << "zzz" << QStringList{};
}

void TestNoteSearch::findsWordsOnly()
{
    QFETCH(QString, text);
    QFETCH(QStringList, titles);
    // One transaction for all rows: it saves a disk write for each, and the store sees them all at
    // once.
    QVERIFY(m_raw->exec(QStringLiteral("BEGIN")));
    addRow(1, QStringLiteral("styled"), kStyled);
    addRow(1, QStringLiteral("picture"), kPicture);
    addRow(1, QString::fromUtf8("dumplings"), QString::fromUtf8("<p>今天吃饺子</p><p>饺子馆</p>").toUtf8());
    addRow(1, QStringLiteral("walnut"), "<p>Walnut cake for ann</p>");
    addRow(1, QStringLiteral("umlauts"), QString::fromUtf8("<p>Äpfel über Birnen</p>").toUtf8());
    addRow(1, QStringLiteral("greek"), QString::fromUtf8("<p>ΣΟΦΊΑ οδος</p>").toUtf8());
    addRow(1, QStringLiteral("percent"), "<p>10% off</p>");
    addRow(1, QStringLiteral("underscore"), "<p>a_c</p>");
    addRow(1, QStringLiteral("abc"), "<p>abc 10x off</p>");
    addRow(1, QStringLiteral("entities"), "<p>Tom &amp; Jerry &lt;3</p>");
    addRow(1, QStringLiteral("quoted"), "<p>say &quot;hi&quot;</p>");
    addRow(1, QStringLiteral("smile"), QString::fromUtf8("<p>smile \U0001F600\U0001F600!</p>").toUtf8());
    addRow(2, QStringLiteral("theirs"), "<p>kumquat walnut</p>");
    addRow(1, QStringLiteral("ghost 0"), "<p>ghost</p>", StateSynced);
    addRow(1, QStringLiteral("ghost 3"), "<p>ghost</p>", StateDeleted, 5);
    addRow(1, QStringLiteral("ghost 4"), "<p>ghost</p>", StateServerNew, 6);
    QVERIFY(m_raw->exec(QStringLiteral("COMMIT")));

    // There is no wait for the indexer here, so the answer must be right however many of the rows
    // are indexed yet.
    QCOMPARE(titlesOf(m_db->searchNotes(text)), titles);
}

void TestNoteSearch::unloadedNotesAreFoundAndLoadedOnce()
{
    const int first = addRow(1, QStringLiteral("first"), "<p>needle</p>");
    addRow(1, QStringLiteral("second"), "<p>needle</p>");
    addRow(1, QStringLiteral("hidden"), "<p>needle</p>", StateDeleted, 3);
    // Nothing has been loaded so far, so the objects found below must have been created by the
    // search itself.
    QVERIFY(m_db->loadedNotes().isEmpty());

    const QList<CNoteItem *> found = m_db->searchNotes(QStringLiteral("needle"));
    QCOMPARE(titlesOf(found), (QStringList{"first", "second"}));
    // The identity map's objects; the hidden note stays in it withheld, as a listing keeps it.
    QCOMPARE(m_db->loadedNotes().size(), 3);
    // The first hit is the row added first: the hits come in the order of their ids.
    QCOMPARE(m_db->findNoteByLocalId(first), found.first());
    // Short queries take the other path and meet the same objects.
    QCOMPARE(m_db->searchNotes(QStringLiteral("ne")), found);
    // Still three: the second search created no further objects for the same rows.
    QCOMPARE(m_db->loadedNotes().size(), 3);
    QList<CNoteItem *> day;
    m_db->notesOfDay(QDate(2024, 6, 1), day, true);
    // Compares pointers, not titles: a listing by day hands out the objects the search had loaded.
    QCOMPARE(day, found);
}

// Past a few thousand unloaded matches the search reads them in one pass instead of by id:
// both ways give the same objects, fields and content.
void TestNoteSearch::manyUnloadedMatches_data()
{
    QTest::addColumn<int>("count");
    QTest::newRow("looked up by id") << 40;
    QTest::newRow("read in one pass") << 6000;
}

void TestNoteSearch::manyUnloadedMatches()
{
    QFETCH(int, count);
    QVERIFY(m_raw->exec(QStringLiteral("BEGIN")));
    // Has the lowest id and also contains "needle", so it must come first in the large result
    // later on.
    addRow(1, QStringLiteral("apart"), "<p>needle apart</p>");
    for (int i = 0; i < count; ++i)
        addRow(1, QStringLiteral("n%1").arg(i), QStringLiteral("<p>needle %1</p>").arg(i).toUtf8());
    const int hidden = addRow(1, QStringLiteral("hidden"), "<p>needle</p>", StateServerNew, 7);
    addRow(2, QStringLiteral("theirs"), "<p>needle</p>");
    QVERIFY(m_raw->exec(QStringLiteral("COMMIT")));
    // One of them loaded before: the search hands out that very object.
    const QList<CNoteItem *> apart = m_db->searchNotes(QStringLiteral("apart"));
    QCOMPARE(apart.size(), 1);

    const QList<CNoteItem *> found = m_db->searchNotes(QStringLiteral("needle"));
    // With 40 numbered notes this is 41: those and "apart". The hidden note and the other
    // account's stay out.
    QCOMPARE(found.size(), count + 1);
    QCOMPARE(found.first(), apart.first());
    // One more than was found, 42 for the small row: the hidden note is loaded but withheld, and
    // the other account's is not loaded at all.
    QCOMPARE(m_db->loadedNotes().size(), count + 2);
    QVERIFY(m_db->findNoteByLocalId(hidden));
    QVERIFY(!found.contains(m_db->findNoteByLocalId(hidden)));
    CNoteItem *last = found.last();
    // The order is by id, so the last one is n39 or n5999. Sorted by title, n9 would come after
    // n39.
    QCOMPARE(last->title(), QStringLiteral("n%1").arg(count - 1));
    QCOMPARE(last->setAt(), QDateTime(QDate(2024, 6, 1), QTime(10, 0)));
    QCOMPARE(last->state(), int(StateSynced));
    QVERIFY(last->isContentStored());
    const QByteArray content = QStringLiteral("<p>needle %1</p>").arg(count - 1).toUtf8();
    QCOMPARE(last->md5(), CEntityItem::md5Of(content));
    QCOMPARE(last->content(), content);
    // Again: the same objects, nothing loaded twice.
    QCOMPARE(m_db->searchNotes(QStringLiteral("needle")), found);
    QCOMPARE(m_db->loadedNotes().size(), count + 2);
}

void TestNoteSearch::indexFollowsStoreWrites()
{
    CNoteItem *note = newNote(QStringLiteral("Dentist"), QStringLiteral("2024-05-06 09:30:00"),
                              QByteArray("<p style=\"margin:0\">Teeth</p>"), StateNew);
    QCOMPARE(m_db->insertNote(note), QString());
    // The write only marks the note; the indexer's thread takes it a moment later.
    QCOMPARE(m_raw->value(QStringLiteral("SELECT count(*) FROM note_words_stale")).toInt(), 1);
    // The indexer has to be running, or the wait below could only time out.
    QVERIFY(m_db->indexesInBackground());
    QVERIFY(indexCaughtUp());
    // The title and the text are joined by a line break and folded to lower case. The style
    // attribute must leave no trigram behind.
    QCOMPARE(indexedTerms(note->localId()), trigramsOf(QStringLiteral("dentist\nteeth")));

    // The editor's save: title and content.
    CNoteItem copy;
    // The editor works on a copy; the store carries the saved values over to its own object, which
    // is why the searches below expect the original pointer.
    copy.copyFrom(*note, true);
    copy.setTitle(QStringLiteral("Barber"));
    copy.setContent("<p>Hair</p>");
    QCOMPARE(m_db->updateNote(&copy, false, false, false), QString());
    QVERIFY(indexCaughtUp());
    QCOMPARE(indexedTerms(note->localId()), trigramsOf(QStringLiteral("barber\nhair")));
    // The trigrams of the old text have to be taken out of the index, not just the new ones added.
    QVERIFY(m_db->searchNotes(QStringLiteral("teeth")).isEmpty());
    QCOMPARE(m_db->searchNotes(QStringLiteral("HAIR")), QList<CNoteItem *>{note});

    // The delete command marks it; the row stays, the search leaves it out.
    note->setState(StateDeleted);
    QCOMPARE(m_db->updateNote(note, true, false, true), QString());
    QVERIFY(m_db->searchNotes(QStringLiteral("hair")).isEmpty());
    // With false as the second argument the search also returns hidden notes. This shows that the
    // note is only held back, not gone.
    QCOMPARE(m_db->searchNotes(QStringLiteral("hair"), false), QList<CNoteItem *>{note});

    QVERIFY(m_db->removeNote(note->localId()));
    QVERIFY(indexCaughtUp());
    // Removing the row must clear its terms as well. The searches after this use three or more
    // letters and then two, so both indexes are asked.
    QCOMPARE(indexedNotes(), 0);
    QVERIFY(m_db->searchNotes(QStringLiteral("hair"), false).isEmpty());
    QVERIFY(m_db->searchNotes(QStringLiteral("ha"), false).isEmpty());
    QVERIFY(indexIntact());
}

// What a synchronisation pass writes: server notes inserted, changed by server id with and
// without content, notes the server no longer has purged.
void TestNoteSearch::indexFollowsSyncWrites()
{
    // Stands for the server's version of the note. It is not inserted itself but freed at the end
    // of the test; the store gets a copy of it.
    std::unique_ptr<CNoteItem> server(newNote(QStringLiteral("From server"), QStringLiteral("2024-06-02 08:00:00"),
                                              "<p>apricot</p>", StateSynced, 41));
    CNoteItem *downloaded = new CNoteItem;
    downloaded->copyFrom(*server, true);
    QCOMPARE(m_db->insertNote(downloaded), QString());
    CNoteItem *purged = newNote(QStringLiteral("Gone"), QStringLiteral("2024-06-03 08:00:00"), "<p>apricot</p>",
                                StateSynced, 42);
    QCOMPARE(m_db->insertNote(purged), QString());
    QCOMPARE(titlesOf(m_db->searchNotes(QStringLiteral("apricot"))), (QStringList{"From server", "Gone"}));

    // The list entry changed the title; the content arrives later.
    server->setLocalId(downloaded->localId());
    server->setTitle(QStringLiteral("Renamed"));
    // Only the title changes here. The index entry has to be made anew from the new title and the
    // content already in the file, so "apricot" must survive.
    QCOMPARE(m_db->updateNote(server.get(), false, true, true), QString());
    QVERIFY(indexCaughtUp());
    QCOMPARE(indexedTerms(downloaded->localId()), trigramsOf(QStringLiteral("renamed\napricot")));
    downloaded->setContent("<p>Mango</p>");
    QCOMPARE(m_db->updateNote(downloaded, false, true, false), QString());
    // These searches do not wait for the indexer: the new content must be found and the old one
    // forgotten at once, in long and in short queries.
    QCOMPARE(titlesOf(m_db->searchNotes(QStringLiteral("mango"))), QStringList{"Renamed"});
    QCOMPARE(titlesOf(m_db->searchNotes(QStringLiteral("an"))), QStringList{"Renamed"});
    QCOMPARE(titlesOf(m_db->searchNotes(QStringLiteral("ap"))), QStringList{"Gone"});
    QCOMPARE(titlesOf(m_db->searchNotes(QStringLiteral("apricot"))), QStringList{"Gone"});

    QVERIFY(m_db->removeNote(purged->localId()));
    QVERIFY(m_db->searchNotes(QStringLiteral("apricot")).isEmpty());
    QVERIFY(indexCaughtUp());
    // Only the renamed note is left.
    QCOMPARE(indexedNotes(), 1);
    QCOMPARE(indexedTerms(downloaded->localId()), trigramsOf(QStringLiteral("renamed\nmango")));
    QVERIFY(indexIntact());
}

// Writes inside a transaction (a synchronisation page) are indexed together after its commit,
// with no search needed: one batch with new, changed and removed notes. Nothing of a rolled-back
// one stays.
void TestNoteSearch::indexFollowsTransaction_data()
{
    QTest::addColumn<bool>("commit");
    QTest::newRow("committed") << true;
    QTest::newRow("rolled back") << false;
}

void TestNoteSearch::indexFollowsTransaction()
{
    // Both cases do the same work: one note added, one changed, one removed. Only the end differs,
    // and the index must then match either the new state or the one before.
    QFETCH(bool, commit);
    CNoteItem *changed = newNote(QStringLiteral("Changed"), QStringLiteral("2024-06-02 08:00:00"), "<p>apricot</p>",
                                 StateSynced, 41);
    QCOMPARE(m_db->insertNote(changed), QString());
    CNoteItem *removed = newNote(QStringLiteral("Removed"), QStringLiteral("2024-06-03 08:00:00"), "<p>apricot</p>",
                                 StateSynced, 42);
    QCOMPARE(m_db->insertNote(removed), QString());
    // Taken before the removal, since the object must not be used afterwards.
    const int removedId = removed->localId();
    // The two notes are in the index before the transaction starts, so the rolled-back case has an
    // old state to be compared with.
    QVERIFY(indexCaughtUp());
    int addedId = 0;
    {
        CStoreTransaction transaction(*m_db);
        CNoteItem *added = newNote(QStringLiteral("Added"), QStringLiteral("2024-06-04 08:00:00"), "<p>mango</p>",
                                   StateSynced, 43);
        QCOMPARE(m_db->insertNote(added), QString());
        addedId = added->localId();
        changed->setContent("<p>mango</p>");
        QCOMPARE(m_db->saveServerContent(changed), QString());
        QVERIFY(m_db->removeNote(removedId));
        if (commit) {
            QVERIFY(transaction.commit());
        } else {
            // A search inside the transaction sees its writes; the rollback takes them back.
            QCOMPARE(titlesOf(m_db->searchNotes(QStringLiteral("mango"))), (QStringList{"Added", "Changed"}));
            // Takes back the rows and whatever the search in between may have written to the
            // index.
            transaction.rollback();
        }
    }
    QVERIFY(indexCaughtUp());
    if (commit) {
        QCOMPARE(indexedTerms(addedId), trigramsOf(QStringLiteral("added\nmango")));
        QCOMPARE(indexedTerms(changed->localId()), trigramsOf(QStringLiteral("changed\nmango")));
        // The added and the changed note; the removed one no longer counts.
        QCOMPARE(indexedNotes(), 2);
        // The marks must be gone too, or the same notes would be indexed again later.
        QCOMPARE(m_raw->value(QStringLiteral("SELECT count(*) FROM note_words_stale")).toInt(), 0);
        QVERIFY(m_db->searchNotes(QStringLiteral("apricot"), false).isEmpty());
        QVERIFY(m_db->searchNotes(QStringLiteral("ap"), false).isEmpty());
        QCOMPARE(titlesOf(m_db->searchNotes(QStringLiteral("ma"))), (QStringList{"Added", "Changed"}));
    } else {
        // The id was given out inside the transaction, but after the rollback nothing may be
        // indexed under it.
        QVERIFY(indexedTerms(addedId).isEmpty());
        QCOMPARE(indexedTerms(removedId), trigramsOf(QStringLiteral("removed\napricot")));
        QCOMPARE(indexedTerms(changed->localId()), trigramsOf(QStringLiteral("changed\napricot")));
    }
    QVERIFY(indexIntact());
}

void TestNoteSearch::batchedTransactionsIndexLater_data()
{
    QTest::addColumn<int>("notes");
    QTest::addColumn<int>("state");
    QTest::newRow("a few") << 3 << int(StateSynced);
    // Uses the indexer's own constant, so the row follows if that limit is changed.
    QTest::newRow("a page's worth") << int(CNoteTextIndex::kDeferredNotes) << int(StateSynced);
    // Their content is still to come: indexed once the store has been quiet for a moment.
    QTest::newRow("waiting for content") << int(CNoteTextIndex::kDeferredNotes) << int(StateServerNew);
}

// A pass's pages leave their notes to the indexer's thread, yet every search sees them at once;
// closing the store leaves what is not done stale (nothing lost), and the next start indexes it.
void TestNoteSearch::batchedTransactionsIndexLater()
{
    QFETCH(int, notes);
    QFETCH(int, state);
    const auto indexed = [this] { return indexedNotes(); };
    const auto stale = [this] { return m_raw->value(QStringLiteral("SELECT count(*) FROM note_words_stale")).toInt(); };
    {
        // Batched leaves the indexing of these notes to the background, which is why the count
        // right after the commit is still zero.
        CStoreTransaction transaction(*m_db, CStoreTransaction::Indexing::Batched);
        for (int i = 0; i < notes; ++i) {
            QCOMPARE(m_db->insertNote(newNote(QStringLiteral("plum %1").arg(i), QStringLiteral("2024-06-02 08:00:00"),
                                              "<p>tart</p>", state, 100 + i)),
                     QString());
        }
        QVERIFY(transaction.commit());
    }
    QCOMPARE(indexed(), 0);
    // Hidden notes are included, because the notes in the third row wait for their content and
    // would otherwise not be listed.
    QCOMPARE(m_db->searchNotes(QStringLiteral("tart"), false).size(), notes);
    QCOMPARE(m_db->searchNotes(QStringLiteral("lu"), false).size(), notes);
    m_db.reset();
    // How far the thread got before closing depends on timing. Whatever it did, each note must be
    // either indexed or still marked, so the two counts add up to the total.
    QCOMPARE(indexed() + stale(), notes);

    // Stands for the next program start: the marks left in the file are enough for the indexer to
    // finish the work.
    m_db = std::make_unique<CDatabaseManager>();
    QVERIFY(m_db->openDatabase(QString()));
    QVERIFY(m_db->checkLogin(QStringLiteral("ann"), QStringLiteral("pw")));
    QVERIFY(indexCaughtUp());
    QCOMPARE(indexed(), notes);
    QCOMPARE(m_db->searchNotes(QStringLiteral("tart"), false).size(), notes);
    QCOMPARE(m_db->searchNotes(QStringLiteral("lu"), false).size(), notes);
    QVERIFY(indexIntact());
}

// Programs that know nothing of the index (an earlier version of this one) write the same file.
void TestNoteSearch::indexFollowsForeignWriters()
{
    const int id = addRow(1, QStringLiteral("outside"), "<p>plum</p>");
    QCOMPARE(titlesOf(m_db->searchNotes(QStringLiteral("plum"))), QStringList{"outside"});
    QCOMPARE(titlesOf(m_db->searchNotes(QStringLiteral("pl"))), QStringList{"outside"});
    // Changes the content past the store. The search must notice this from the file, although the
    // store has made no write of its own.
    QVERIFY(m_raw->exec(QStringLiteral("UPDATE notes SET content = '<p>cherry</p>' WHERE id = ?"), {id}));
    QVERIFY(m_db->searchNotes(QStringLiteral("plum")).isEmpty());
    QVERIFY(m_db->searchNotes(QStringLiteral("pl")).isEmpty());
    QCOMPARE(titlesOf(m_db->searchNotes(QStringLiteral("cherry"))), QStringList{"outside"});
    QVERIFY(m_raw->exec(QStringLiteral("DELETE FROM notes WHERE id = ?"), {id}));
    QVERIFY(m_db->searchNotes(QStringLiteral("cherry"), false).isEmpty());
    QVERIFY(m_db->searchNotes(QStringLiteral("ch"), false).isEmpty());
    // Their writes do not wake the indexer; a search that meets them does.
    QVERIFY(indexCaughtUp());
    // A deleted note must disappear from the index as well, although its text can no longer be
    // read.
    QCOMPARE(indexedNotes(), 0);
    // The index for short queries stores two neighbouring characters with a mark between them, so
    // that they fill a trigram: "ch" is kept as c, the mark and h. This asks the index directly,
    // because a search could hide a leftover entry.
    QCOMPARE(m_raw
                 ->value(QStringLiteral("SELECT count(*) FROM note_word_pairs WHERE note_word_pairs MATCH ?"),
                         {QStringLiteral("\"c\x01h\"")})
                 .toInt(),
             0);
}

void TestNoteSearch::heldIndexWaitsForTheLastRelease_data()
{
    QTest::addColumn<int>("holds");
    QTest::addColumn<bool>("reopened");
    QTest::newRow("one hold") << 1 << false;
    QTest::newRow("two holds") << 2 << false;
    QTest::newRow("held across a reopen") << 1 << true;
}

// While a stream of writes holds it (a pass), the indexer leaves their notes stale, searches
// still find them, and once the last hold goes they are indexed in one catch-up.
void TestNoteSearch::heldIndexWaitsForTheLastRelease()
{
    QFETCH(int, holds);
    QFETCH(bool, reopened);
    // Holds are counted: each call needs its own endBulkWrites before indexing goes on.
    for (int i = 0; i < holds; ++i)
        m_db->beginBulkWrites();
    // In the third row the hold is taken before the file is opened again and must still be in
    // force afterwards.
    if (reopened)
        QVERIFY(m_db->openDatabase(QString()));
    QVERIFY(m_db->indexesInBackground());
    QVERIFY(m_db->checkLogin(QStringLiteral("ann"), QStringLiteral("pw")));
    QSignalSpy progress(m_db.get(), &CDatabaseManager::textIndexProgress);
    const int notes = 30;
    for (int page = 0; page < 3; ++page) {
        CStoreTransaction transaction(*m_db, CStoreTransaction::Indexing::Batched,
                                      CStoreTransaction::Contents::ServerCopies);
        for (int i = 0; i < notes / 3; ++i) {
            // Numbers the notes through all three pages of ten. Page 1 and i = 7 give 17, the only
            // note with "quince".
            const int n = page * (notes / 3) + i;
            QCOMPARE(m_db->insertNote(newNote(QStringLiteral("plum %1").arg(n), QStringLiteral("2024-06-02 08:00:00"),
                                              n == 17 ? "<p>quince</p>" : "<p>tart</p>", StateSynced, 100 + n)),
                     QString());
        }
        QVERIFY(transaction.commit());
    }
    QCOMPARE(titlesOf(m_db->searchNotes(QStringLiteral("quince"))), QStringList{"plum 17"});
    // Releases all holds but one, so with a single hold nothing is released here. The index must
    // still wait.
    for (int i = 1; i < holds; ++i)
        m_db->endBulkWrites();
    // Longer than the indexer gathers commits before it starts.
    QTest::qWait(3 * CTextIndexer::kGatherMs);
    // All 30 notes are still marked, though the indexer had three times its usual delay to start.
    QCOMPARE(m_db->textIndexPending(), notes);
    QVERIFY(progress.isEmpty());
    m_db->endBulkWrites();
    QVERIFY(indexCaughtUp());
    // The signal may arrive a little after the count of pending notes has reached zero, so it is
    // waited for.
    QTRY_VERIFY(!progress.isEmpty() && progress.last() == (QVariantList{notes, notes}));
    // The first report is 0 of 30: the three pages are handled as one catch-up, not as three with
    // totals of ten.
    QCOMPARE(progress.first(), (QVariantList{0, notes}));
    QCOMPARE(titlesOf(m_db->searchNotes(QStringLiteral("quince"))), QStringList{"plum 17"});
    // An unmatched release changes nothing.
    m_db->endBulkWrites();
    // If the extra release had pushed the count of holds out of balance, later notes could stay
    // unindexed. This one has to be caught up as usual.
    QCOMPARE(m_db->insertNote(newNote(QStringLiteral("late"), QStringLiteral("2024-06-02 09:00:00"), "<p>fig</p>",
                                      StateSynced, 200)),
             QString());
    QVERIFY(indexCaughtUp());
}

void TestNoteSearch::searchDuringCatchUp_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("titles");
    // "edited away" and "retitled" had the word before and lost it; "edited in" and "new" have it
    // only now. An answer from the outdated index would be wrong in both directions.
    QTest::newRow("old text matched") << "plum" << QStringList{"edited in", "kept", "new"};
    QTest::newRow("old text matched, short") << "pl" << QStringList{"edited in", "kept", "new"};
    QTest::newRow("new text matches") << "fig" << QStringList{"edited away", "retitled"};
    QTest::newRow("new text matches, short") << "fi" << QStringList{"edited away", "retitled"};
    // Part of "plum fig", which only the deleted, the trashed and the other account's note
    // contain. None of them may be found.
    QTest::newRow("across the change") << "lum fi" << QStringList{};
    // The word was in the old content of "retitled", which now holds only "pear".
    QTest::newRow("nothing matches") << "tart" << QStringList{};
}

// While the index catches up, a search answers from the stale notes' own text: the same as
// after, for new, edited, retitled, deleted and trashed notes.
void TestNoteSearch::searchDuringCatchUp()
{
    QFETCH(QString, text);
    QFETCH(QStringList, titles);
    // By id: the objects loaded keep what the store wrote, not what was written behind its back.
    QHash<int, QString> names;
    // Saves through the store and remembers under which name the test knows the id. A failed
    // insert gives id 0.
    const auto save = [this, &names](const QString &name, const QString &title, const char *content) {
        CNoteItem *note = newNote(title, QStringLiteral("2024-06-02 08:00:00"), content);
        const int id = m_db->insertNote(note).isEmpty() ? note->localId() : 0;
        names.insert(id, name);
        return id;
    };
    // Works with ids, since titles change during the test. An id without a name shows up as its
    // number, which makes an unexpected hit easy to spot.
    const auto found = [this, &names](const QString &text) {
        QStringList result;
        for (const int id : m_db->searchNoteIds(text))
            result << names.value(id, QString::number(id));
        result.sort();
        return result;
    };
    save(QStringLiteral("kept"), QStringLiteral("kept"), "<p>plum</p>");
    const int away = save(QStringLiteral("edited away"), QStringLiteral("away"), "<p>plum</p>");
    const int in = save(QStringLiteral("edited in"), QStringLiteral("in"), "<p>fig</p>");
    const int retitled = save(QStringLiteral("retitled"), QStringLiteral("plum"), "<p>pear tart</p>");
    const int deleted = save(QStringLiteral("deleted"), QStringLiteral("deleted"), "<p>plum fig</p>");
    const int trashed = save(QStringLiteral("trashed"), QStringLiteral("trashed"), "<p>plum fig</p>");
    // The old texts must be in the index first; otherwise there would be no outdated entries for
    // the changes below to contradict.
    QVERIFY(indexCaughtUp());

    QVERIFY(m_db->deleteNote(m_db->findNoteByLocalId(trashed)).isEmpty());
    // Behind the store's back: its indexer hears of none of these until a search.
    QVERIFY(m_raw->exec(QStringLiteral("UPDATE notes SET content = '<p>fig</p>' WHERE id = ?"), {away}));
    QVERIFY(m_raw->exec(QStringLiteral("UPDATE notes SET content = '<p>plum</p>' WHERE id = ?"), {in}));
    QVERIFY(m_raw->exec(QStringLiteral("UPDATE notes SET title = 'fig', content = '<p>pear</p>' WHERE id = ?"),
                        {retitled}));
    QVERIFY(m_raw->exec(QStringLiteral("DELETE FROM notes WHERE id = ?"), {deleted}));
    names.insert(addRow(1, QStringLiteral("new"), "<p>plum</p>"), QStringLiteral("new"));
    names.insert(addRow(2, QStringLiteral("theirs"), "<p>plum fig</p>"), QStringLiteral("theirs"));
    // Six raw writes are waiting for sure: three edits, one deletion and two new rows. The trashed
    // note may or may not be handled yet, hence "at least".
    QVERIFY(m_db->textIndexPending() >= 6);

    // The search runs before any waiting, while the marks are still set, and again after the
    // catch-up. Both must give the same list.
    const QStringList during = found(text);
    QCOMPARE(during, titles);
    QVERIFY(indexCaughtUp());
    QCOMPARE(found(text), titles);
    QVERIFY(indexIntact());
}

void TestNoteSearch::upgradeBuildsIndexWithProgress_data()
{
    QTest::addColumn<int>("earlier");
    QTest::addColumn<bool>("inBackground");
    QTest::newRow("file from before the index") << int(EarlierIndex::None) << false;
    // The text kept in a table of its own, with a positional trigram index on it.
    QTest::newRow("index with the text kept") << int(EarlierIndex::TextKept) << false;
    QTest::newRow("index with the text kept, in the background") << int(EarlierIndex::TextKept) << true;
    // Its short-query index held every position.
    QTest::newRow("index of the first form") << int(EarlierIndex::EveryPosition) << false;
    // The window leaves it to the store's indexer, searching meanwhile.
    QTest::newRow("caught up in the background") << int(EarlierIndex::None) << true;
}

void TestNoteSearch::upgradeBuildsIndexWithProgress()
{
    // Builds a file as an earlier program would have left it, opens it with the current store and
    // checks that the index is built in full, that progress is reported and that nothing of the
    // old index remains.
    QFETCH(int, earlier);
    QFETCH(bool, inBackground);
    // Both connections must let go of the file before it is deleted and created anew.
    m_raw.reset();
    m_db.reset();
    QVERIFY(QFile::remove(m_box->path(CDatabaseManager::defaultFileName())));
    {
        // Creates a current file with the account in it and closes it at the end of the block. The
        // raw connection then strips the index from it.
        CDatabaseManager creator;
        QVERIFY(creator.openDatabase(QString()));
        QCOMPARE(creator.saveUser(QStringLiteral("ann"), QStringLiteral("pw"), 11), QString());
    }
    m_raw = std::make_unique<RawDb>(m_box->path(CDatabaseManager::defaultFileName()));
    // A file from before the index: no index at all.
    for (const char *name : {"notes_words_ai", "notes_words_au", "notes_words_au_owner", "notes_words_ad"})
        QVERIFY(m_raw->exec(QStringLiteral("DROP TRIGGER %1").arg(QLatin1String(name))));
    for (const char *name : {"note_words", "note_word_pairs", "note_words_stale", "note_text_owner"})
        QVERIFY(m_raw->exec(QStringLiteral("DROP TABLE %1").arg(QLatin1String(name))));
    // An earlier program's index, as it made it.
    if (earlier != int(EarlierIndex::None)) {
        // The two earlier forms differ here only in the name of their table for short queries.
        const QString shortIndex = earlier == int(EarlierIndex::TextKept) ? QStringLiteral("note_text_pairs")
                                                                          : QStringLiteral("note_text_short");
        const QStringList schema = {
            "CREATE TABLE note_text(id INTEGER PRIMARY KEY, text TEXT NOT NULL)",
            "CREATE TABLE note_text_stale(id INTEGER PRIMARY KEY)",
            "CREATE TABLE note_text_owner(id INTEGER PRIMARY KEY, user_id INTEGER)",
            "CREATE VIRTUAL TABLE note_text_fts USING fts5(text, content='note_text', content_rowid='id', "
            "tokenize='trigram case_sensitive 1')",
            "CREATE VIRTUAL TABLE " + shortIndex
                + " USING fts5(grams, content='', tokenize='trigram case_sensitive 1', detail=none)",
            "CREATE TRIGGER note_text_ai AFTER INSERT ON note_text BEGIN "
            "INSERT INTO note_text_fts(rowid, text) VALUES (new.id, new.text); END",
            "CREATE TRIGGER notes_text_ai AFTER INSERT ON notes BEGIN "
            "INSERT OR IGNORE INTO note_text_stale(id) VALUES (new.id); "
            "INSERT OR REPLACE INTO note_text_owner(id, user_id) VALUES (new.id, new.user_id); END",
            "CREATE TRIGGER notes_text_au_owner AFTER UPDATE OF user_id ON notes BEGIN "
            "UPDATE note_text_owner SET user_id = new.user_id WHERE id = new.id; END",
            "CREATE TRIGGER notes_text_au AFTER UPDATE OF title, content ON notes BEGIN "
            "INSERT OR IGNORE INTO note_text_stale(id) VALUES (new.id); END",
            "CREATE TRIGGER notes_text_ad AFTER DELETE ON notes BEGIN "
            "INSERT OR IGNORE INTO note_text_stale(id) VALUES (old.id); "
            "DELETE FROM note_text_owner WHERE id = old.id; END",
        };
        // The statements run in the order listed, so the tables exist before the triggers on notes
        // that write to them. These triggers then fire for the rows added below.
        for (const QString &statement : schema)
            QVERIFY2(m_raw->exec(statement), qPrintable(m_raw->lastError()));
    }
    const int notes = 2500;
    QVERIFY(m_raw->exec(QStringLiteral("BEGIN")));
    // Only note 1234 holds "Quince", so one hit tells whether the right note was indexed.
    for (int i = 0; i < notes; ++i)
        addRow(1, QStringLiteral("note %1").arg(i), i == 1234 ? "<p>Quince</p>" : "<p>pear</p>");
    // The old text says "pear" for note 1234 as well, although its content is "Quince". The
    // searches for "quince" below can thus succeed only if the new index is built from the notes
    // and not from the text kept by the earlier program.
    if (earlier != int(EarlierIndex::None)) {
        // Indexed by the earlier program: the text kept, the marks gone.
        QVERIFY(m_raw->exec(QStringLiteral("INSERT INTO note_text(id, text) SELECT id, lower(title) || "
                                           "char(10) || 'pear' FROM notes")));
        QVERIFY(m_raw->exec(QStringLiteral("DELETE FROM note_text_stale")));
    }
    QVERIFY(m_raw->exec(QStringLiteral("COMMIT")));

    m_db = std::make_unique<CDatabaseManager>();
    QVERIFY(m_db->openDatabase(QString()));
    QSignalSpy progress(m_db.get(), &CDatabaseManager::textIndexProgress);
    // All 2500 notes are pending, even where the earlier index had covered them: none of its work
    // is taken over.
    QCOMPARE(m_db->textIndexPending(), notes);
    if (inBackground) {
        QVERIFY(m_db->checkLogin(QStringLiteral("ann"), QStringLiteral("pw")));
        // Asked before the index is complete, so the answer has to come from the notes' own text
        // where needed.
        QCOMPARE(titlesOf(m_db->searchNotes(QStringLiteral("quince"))), QStringList{"note 1234"});
        QVERIFY(indexCaughtUp());
        QTRY_VERIFY(!progress.isEmpty() && progress.last() == (QVariantList{notes, notes}));
        QCOMPARE(progress.first(), (QVariantList{0, notes}));
    } else {
        // Here the index is built in the calling thread. The steps run from 0 to 2500 with at
        // least one in between, so a progress bar would move.
        QList<QPair<int, int>> steps;
        QVERIFY(m_db->buildTextIndex([&steps](int done, int total) { steps.append({done, total}); }));
        QCOMPARE(steps.first(), qMakePair(0, notes));
        QCOMPARE(steps.last(), qMakePair(notes, notes));
        QVERIFY(steps.size() > 2);
        QCOMPARE(m_db->textIndexPending(), 0);
    }
    QCOMPARE(indexedNotes(), notes);

    QVERIFY(m_db->checkLogin(QStringLiteral("ann"), QStringLiteral("pw")));
    QCOMPARE(titlesOf(m_db->searchNotes(QStringLiteral("quince"))), QStringList{"note 1234"});
    QCOMPARE(titlesOf(m_db->searchNotes(QStringLiteral("qu"))), QStringList{"note 1234"});
    // All notes but number 1234.
    QCOMPARE(m_db->searchNotes(QStringLiteral("pear")).size(), notes - 1);
    // The earlier index is gone, all of it (its large tables by the indexer's thread).
    QTRY_COMPARE(m_raw
                     ->value(QStringLiteral("SELECT group_concat(name) FROM sqlite_master WHERE name LIKE "
                                            "'note_text%' AND name NOT LIKE 'note_text_owner%'"))
                     .toString(),
                 QString());
    // The old triggers must go along with the tables: one that writes to a table no longer there
    // would make each write to notes fail.
    QVERIFY(m_raw->value(QStringLiteral("SELECT count(*) FROM sqlite_master WHERE name LIKE 'notes_text_%'")).toInt()
            == 0);
    QVERIFY(indexIntact());
    // Nothing left to do at the next start.
    m_db = std::make_unique<CDatabaseManager>();
    QVERIFY(m_db->openDatabase(QString()));
    QCOMPARE(m_db->textIndexPending(), 0);
}

// Every kind of query answers as reading every note's text would: the index's candidates, the
// phrases checked against the notes, the stale notes read, all together.
void TestNoteSearch::sameAsPlainScan_data()
{
    QTest::addColumn<bool>("caughtUp");
    QTest::newRow("some notes stale") << false;
    QTest::newRow("all indexed") << true;
}

// Compares the search with the simplest possible one: read each visible note and look for the text
// in it. Any difference is an error of the index or of the checks behind it.
void TestNoteSearch::sameAsPlainScan()
{
    QFETCH(bool, caughtUp);
    // One fixture for every kind of query the find pane takes.
    const struct
    {
        // Printed when a query fails, to tell which one it was.
        const char *kind;
        QString text;
    } queries[] = {
        {"word", QStringLiteral("garden")},
        {"inside a word", QStringLiteral("arde")},
        {"trigrams apart, not the word", QStringLiteral("gardens")},
        {"three characters", QStringLiteral("gar")},
        {"three characters with a blank", QStringLiteral("n g")},
        {"phrase of two words", QStringLiteral("piano coffee")},
        {"phrase across a paragraph", QStringLiteral("river\nwindow")},
        {"blank at the ends", QStringLiteral(" river ")},
        {"blanks alone", QStringLiteral("  ")},
        {"one blank", QStringLiteral(" ")},
        {"one letter", QStringLiteral("z")},
        {"two letters", QStringLiteral("ga")},
        {"two letters with a blank", QStringLiteral("n ")},
        {"upper case", QStringLiteral("GARDEN Piano")},
        {"non-ASCII case", QString::fromUtf8("ÄPFEL")},
        {"one Chinese character", QString::fromUtf8("会")},
        {"two Chinese characters", QString::fromUtf8("会议")},
        {"three Chinese characters", QString::fromUtf8("开会议")},
        {"four Chinese characters", QString::fromUtf8("会议记录")},
        {"Chinese and Latin", QString::fromUtf8("议 r")},
        {"digits", QStringLiteral("735")},
        {"punctuation", QStringLiteral("10%,")},
        {"quote", QStringLiteral("\"hi\"")},
        {"decoded entity", QStringLiteral("a & b")},
        {"hyphen and dots", QStringLiteral("x-y...")},
        {"beyond the basic plane", QString::fromUtf8("\U0001F600 ok")},
        {"query syntax", QStringLiteral("garden OR NEAR(x")},
        {"nothing", QStringLiteral("qqqq")},
    };
    // The words share pieces on purpose, such as "gar", "den", "order" and "garage", so many notes
    // contain trigrams of "garden" without the word itself. Entities and the split "<b>gar</b>den"
    // test the change from markup to text.
    const QStringList words = {"garden",
                               "piano",
                               "coffee",
                               "river",
                               "window",
                               "hard",
                               "garage",
                               "order",
                               "den",
                               "gar",
                               QString::fromUtf8("会议"),
                               QString::fromUtf8("开会"),
                               QString::fromUtf8("记录"),
                               QString::fromUtf8("Äpfel"),
                               "10%,",
                               "&quot;hi&quot;",
                               "a &amp; b",
                               "x-y...",
                               QString::fromUtf8("\U0001F600"),
                               "ok",
                               "Garden",
                               "PIANO",
                               "735",
                               "n",
                               "z",
                               "<b>gar</b>den"};
    // The fixed seed gives the same notes on each run, so a failure can be repeated.
    QRandomGenerator random(11);
    const auto makeNote = [&] {
        QString html = QStringLiteral("<p>");
        // Between 3 and 14 words. About one word in five is followed by a paragraph break instead
        // of a blank, which puts line breaks into the searched text.
        const int count = 3 + random.bounded(12);
        for (int i = 0; i < count; ++i) {
            html += words.at(random.bounded(int(words.size())));
            html += random.bounded(5) == 0 ? QStringLiteral("</p><p>") : QStringLiteral(" ");
        }
        return html + QStringLiteral("</p>");
    };
    QVERIFY(m_raw->exec(QStringLiteral("BEGIN")));
    // Every trigram of "garden" and of "gardens", none of them the word.
    addRow(1, QStringLiteral("apart"), "<p>hard garage order den ens</p>");
    // Every 17th note belongs to the other account and every 23rd is deleted, so the comparison
    // also covers notes that have to stay out.
    for (int i = 0; i < 150; ++i)
        addRow(i % 17 == 0 ? 2 : 1, words.at(i % words.size()), makeNote().toUtf8(), i % 23 == 0 ? StateDeleted : 0, i);
    QVERIFY(m_raw->exec(QStringLiteral("COMMIT")));
    QVERIFY(indexCaughtUp());
    // Some notes changed behind the store's back since: stale, read as they are.
    QVERIFY(m_raw->exec(QStringLiteral("UPDATE notes SET content = ? WHERE id % 7 = 0"), {makeNote().toUtf8()}));
    // The notes whose id is a multiple of 7 have all just been given one and the same new text,
    // and the index still holds their old one.
    QVERIFY(m_db->textIndexPending() > 0);
    // A search wakes the indexer for them.
    QVERIFY(!m_db->searchNoteIds(QStringLiteral("garden")).isEmpty());

    if (caughtUp)
        QVERIFY(indexCaughtUp());
    // Reads ann's notes once, straight from the file and without states 3 and 4, which a search
    // withholds. They are ordered by id because searchNoteIds has to return its hits in that
    // order.
    const QList<QVariantList> rows = m_raw->rows(
        QStringLiteral("SELECT id, title, content FROM notes WHERE user_id = 1 AND state NOT IN (3, 4) ORDER BY id"));
    for (const auto &query : queries) {
        QList<int> expected;
        // A note matches if its folded title and text contain the folded query. The functions are
        // the index's own, so what is compared here is the lookup, not the folding.
        for (const QVariantList &row : rows) {
            if (CNoteTextIndex::indexText(row.at(1).toString(), row.at(2).toByteArray())
                    .contains(CNoteTextIndex::fold(query.text)))
                expected.append(row.at(0).toInt());
        }
        // Compares whole lists: a missing hit, an extra one and a wrong order all fail.
        QVERIFY2(m_db->searchNoteIds(query.text) == expected, query.kind);
    }
}

// Runs with a core application only: no display is needed, but its event loop is what the waits
// above depend on.
QTEST_GUILESS_MAIN(TestNoteSearch)
#include "tst_notesearch.moc"
