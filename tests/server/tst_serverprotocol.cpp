// The remote calls of mirelo-server as the desktop client makes them, end to end
// against the real server process.
#include "CRemoteCall.h"
#include "CServerFixture.h"

#include <QJsonArray>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using Answer = CRemoteCall::Answer;
using Fields = CRemoteCall::Fields;
using Framing = CRemoteCall::Framing;
using Session = CRemoteCall::Session;

// Data rows keep their values as meta types, and this declaration makes Framing one, so that
// addColumn<Framing>() can store it and QFETCH can read it back.
Q_DECLARE_METATYPE(CRemoteCall::Framing)

class TestServerProtocol : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // Qt Test calls init() and cleanup() around every test function, and around every single row
    // of a data-driven one. The tests count on that: rows of one test register the same user name
    // again, which would be refused as taken if accounts outlived a row.
    void init();
    void cleanup();

    // Qt Test pairs a slot with the one of the same name ending in _data and runs that first to
    // build the rows. It runs before init(), so a _data slot has no server to call and can hold
    // only values known beforehand.
    void everyActionAnswersWithTheKeysTheClientReads_data();
    void everyActionAnswersWithTheKeysTheClientReads();
    void registerAndLoginOpenSeparateSessions();
    void loginIsRefusedWithoutTheRightPassword_data();
    void loginIsRefusedWithoutTheRightPassword();
    void pulseStampChangesOnlyWithTheAccountsNotes();
    void listIsPagedInStableOrder();
    void accountsCannotReachEachOthersNotes();
    void contentComesBackByteExact_data();
    void contentComesBackByteExact();
    void attachmentListFollowsTheNote();
    void attachmentCountIsBounded_data();
    void attachmentCountIsBounded();
    void pageCarriesEachNotesOwnAttachments_data();
    void pageCarriesEachNotesOwnAttachments();
    void longTitleIsKeptWhole();
    void concurrentCallsAreAllServed();
    void everyNoteDescriptionCarriesItsVersion();
    void baseVersionGuardsUpdates_data();
    void baseVersionGuardsUpdates();
    void baseVersionGuardsDeletions_data();
    void baseVersionGuardsDeletions();
    void alarmsTravelAndAnswersMerge_data();
    void alarmsTravelAndAnswersMerge();
    void clientKeyInsertsOnce_data();
    void clientKeyInsertsOnce();
    void repeatedClientKeyGivesTheSameNote();
    void concurrentInsertsWithOneKeyMakeOneNote();
    void logoutEndsOnlyThatSession_data();
    void logoutEndsOnlyThatSession();
    void errorsFollowTheLoginsLanguage_data();
    void errorsFollowTheLoginsLanguage();
    void repetitionIsKeptAndListed();
    void badRepetitionIsRefused_data();
    void badRepetitionIsRefused();

private:
    // Shorthand for a post through the current m_call, which exists only between init() and
    // cleanup(). Tests that do not name a framing run with the client's.
    Answer call(const QByteArray &action, const Fields &fields, Framing framing = Framing::Client)
    {
        return m_call->post(action, fields, framing);
    }
    // The default window of 100 notes takes in everything the tests here store in one account, so
    // a call without a window gives the whole list.
    QJsonArray listNotes(const Session &session, int offset = 0, int number = 100);

    // Declared before m_call so that it is destroyed after it, the same order cleanup() keeps: the
    // caller holds a URL of this server.
    std::unique_ptr<CServerFixture> m_server;
    std::unique_ptr<CRemoteCall> m_call;
};

void TestServerProtocol::initTestCase()
{
    // Sends the QStandardPaths locations of this process to test directories instead of the user's
    // own. It has to happen before init() makes the first fixture, and once is enough for the
    // whole run.
    QStandardPaths::setTestModeEnabled(true);
}

void TestServerProtocol::init()
{
    m_server = std::make_unique<CServerFixture>();
    // On failure QVERIFY2 returns from init() here, so m_call stays null. Qt Test does not run the
    // test function after a failed init(), so no test meets the null pointer.
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    // The URL is asked for only after a successful start, since the caller is bound to it for the
    // whole test.
    m_call = std::make_unique<CRemoteCall>(m_server->url(QString()));
}

void TestServerProtocol::cleanup()
{
    // The caller goes first, so that nothing on the client side is left when the server is told to
    // stop.
    m_call.reset();
    // The pointer is tested because init() may have failed. A server that does not stop properly
    // fails the test that used it; QVERIFY then returns before the reset below, and the fixture
    // object stays until the next init() replaces it.
    if (m_server)
        QVERIFY(m_server->stop());
    m_server.reset();
}

QJsonArray TestServerProtocol::listNotes(const Session &session, int offset, int number)
{
    // The result code is not looked at: a refused call has no notes array and comes back as an
    // empty list. A test that expects an empty list therefore can't tell the two apart by this
    // method alone.
    const Answer answer = call(
        "get_note_list_by_offset",
        session.credentials() + Fields{{"offset", QByteArray::number(offset)}, {"number", QByteArray::number(number)}});
    return answer.head.value(QStringLiteral("notes")).toArray();
}

void TestServerProtocol::everyActionAnswersWithTheKeysTheClientReads_data()
{
    // Both rows run the same calls with the same expectations, so the answers may not depend on
    // how the form body was framed.
    QTest::addColumn<Framing>("framing");
    QTest::newRow("client framing") << Framing::Client;
    QTest::newRow("standard multipart") << Framing::Standard;
}

// Follows one note through its whole life: account, login, insert, list, read, update, delete.
// Each step uses ids or state left by the step before, so the order matters, and a failed check
// ends the test there.
void TestServerProtocol::everyActionAnswersWithTheKeysTheClientReads()
{
    QFETCH(Framing, framing);

    Answer answer = call("register",
                         {{"name", "walker1"},
                          {"email", "w@example.org"},
                          {"pwd", "secret1"},
                          {"login_from", "WIN_APP_1_6"},
                          {"ip", "00:11:22:33:44:55 192.168.1.2"}},
                         framing);
    QCOMPARE(answer.status, 200);
    QVERIFY(answer.headIsJson);
    QCOMPARE(answer.action(), QStringLiteral("register"));
    QCOMPARE(answer.result(), 0);
    QCOMPARE(answer.error(), QString());
    // toLongLong() gives 0 for text that is missing or not a number, so this one check also
    // catches those.
    QVERIFY(answer.text("user_id").toLongLong() > 0);
    QCOMPARE(answer.text("user_name"), QByteArray("walker1"));
    QVERIFY(!answer.text("login_token").isEmpty());

    answer = call("login",
                  {{"name", "walker1"}, {"pwd", "secret1"}, {"login_from", "WIN_APP_1_6"}, {"ip", ""}, {"lang", "en"}},
                  framing);
    QCOMPARE(answer.action(), QStringLiteral("login"));
    QCOMPARE(answer.result(), 0);
    // The rest of the test works with the session of the login, not with the one that register
    // opened.
    const Session session{answer.text("user_id"), answer.text("login_token")};
    QVERIFY(session.userId.toLongLong() > 0);
    QCOMPARE(answer.text("user_name"), QByteArray("walker1"));

    answer = call("user_pulse", session.credentials(), framing);
    QCOMPARE(answer.action(), QStringLiteral("user_pulse"));
    QCOMPARE(answer.result(), 0);
    QVERIFY(!answer.text("data_updated_at").isEmpty());

    answer = call("get_amount_of_notes", session.credentials(), framing);
    QCOMPARE(answer.action(), QStringLiteral("get_amount_of_notes"));
    QCOMPARE(answer.result(), 0);
    QCOMPARE(answer.text("amount"), QByteArray("0"));

    const QByteArray content = "<html><body><p>Erste Zeile</p></body></html>";
    answer = call("update_note_item", CRemoteCall::noteFields(session, "Grüße", content, {}, "31"), framing);
    // The call is update_note_item, but without a note id (the empty braces) it makes a new note,
    // and the server names its answer insert_note_item. The client tells the two cases apart by
    // that name.
    QCOMPARE(answer.action(), QStringLiteral("insert_note_item"));
    QCOMPARE(answer.result(), 0);
    const QByteArray noteId = answer.text("note_id");
    QVERIFY(noteId.toLongLong() > 0);
    // The local id is the caller's own number for the note, here 31. The server hands it back so
    // that the answer can be matched to the note it was sent for.
    QCOMPARE(answer.text("note_local_id"), QByteArray("31"));

    answer = call("get_amount_of_notes", session.credentials(), framing);
    QCOMPARE(answer.text("amount"), QByteArray("1"));

    answer = call("get_note_list_by_offset", session.credentials() + Fields{{"offset", "0"}, {"number", "10"}},
                  framing);
    QCOMPARE(answer.action(), QStringLiteral("get_note_list_by_offset"));
    QCOMPARE(answer.result(), 0);
    const QJsonArray notes = answer.head.value(QStringLiteral("notes")).toArray();
    QCOMPARE(notes.size(), 1);
    const QJsonObject note = notes.first().toObject();
    // The list has to carry the id as a JSON number: toInteger() gives 0 for a string, which would
    // not match the id from the insert.
    QCOMPARE(QByteArray::number(note.value(QStringLiteral("id")).toInteger()), noteId);
    QCOMPARE(note.value(QStringLiteral("type")).toInt(), 1);
    QCOMPARE(note.value(QStringLiteral("set_at")).toString(), QStringLiteral("2012-10-10 18:42:00"));
    // The umlauts went out as UTF-8 in a form field and must come back as the same characters
    // through the JSON.
    QCOMPARE(note.value(QStringLiteral("title")).toString(), QStringLiteral("Grüße"));
    QCOMPARE(note.value(QStringLiteral("md5")).toString().toLatin1(), CRemoteCall::md5(content));
    QVERIFY(note.value(QStringLiteral("attachments")).isArray());

    answer = call("get_note_content", session.credentials() + Fields{{"note_id", noteId}}, framing);
    QCOMPARE(answer.action(), QStringLiteral("get_note_content"));
    QCOMPARE(answer.result(), 0);
    QCOMPARE(answer.text("note_id"), noteId);
    // The content is not a key of the JSON object but follows it as an escaped tail, so it has to
    // be unescaped before it is compared.
    QCOMPARE(CRemoteCall::unescapeTail(answer.tail), content);

    const QByteArray changed = "<p>changed</p>";
    // The same call with a note id changes that note in place: the answer is now named
    // update_note_item and the id stays.
    answer = call("update_note_item", CRemoteCall::noteFields(session, "Renamed", changed, noteId, "31"), framing);
    QCOMPARE(answer.action(), QStringLiteral("update_note_item"));
    QCOMPARE(answer.result(), 0);
    QCOMPARE(answer.text("note_id"), noteId);
    QCOMPARE(answer.text("note_local_id"), QByteArray("31"));
    answer = call("get_note_content", session.credentials() + Fields{{"note_id", noteId}}, framing);
    QCOMPARE(CRemoteCall::unescapeTail(answer.tail), changed);
    QCOMPARE(listNotes(session).first().toObject().value(QStringLiteral("title")).toString(),
             QStringLiteral("Renamed"));

    // The deletion names the note by the server's id; the local id is only handed back.
    answer = call("delete_note_item", session.credentials() + Fields{{"note_id", noteId}, {"note_local_id", "31"}},
                  framing);
    QCOMPARE(answer.action(), QStringLiteral("delete_note_item"));
    QCOMPARE(answer.result(), 0);
    QCOMPARE(answer.text("note_local_id"), QByteArray("31"));
    answer = call("get_amount_of_notes", session.credentials(), framing);
    QCOMPARE(answer.text("amount"), QByteArray("0"));

    // No attachment was ever stored in this test, so id 1 can't exist. The call must still answer
    // under its own name, with an error code.
    answer = call("delete_attachment_item", session.credentials() + Fields{{"attachment_id", "1"}}, framing);
    QCOMPARE(answer.action(), QStringLiteral("delete_attachment_item"));
    QVERIFY(answer.result() != 0); // there is none
}

void TestServerProtocol::registerAndLoginOpenSeparateSessions()
{
    // registerUser() gives back the session that register opens. The login below works with
    // "secret1", so that is the password the helper registers with.
    const Session registered = m_call->registerUser("traveller");
    QVERIFY(!registered.token.isEmpty());
    const Answer login = call("login", {{"name", "traveller"}, {"pwd", "secret1"}});
    QCOMPARE(login.result(), 0);
    QCOMPARE(login.text("user_id"), registered.userId);
    const QByteArray loginToken = login.text("login_token");
    QVERIFY(loginToken != registered.token);
    // Both tokens are tried after the login, which shows that a new login does not end the session
    // opened by register. A token is exactly 32 lower-case hexadecimal digits.
    for (const QByteArray &token : {registered.token, loginToken}) {
        QVERIFY(QRegularExpression(QStringLiteral("^[0-9a-f]{32}$")).match(QString::fromLatin1(token)).hasMatch());
        QCOMPARE(call("user_pulse", Session{registered.userId, token}.credentials()).result(), 0);
    }
    // Blanks typed around the name do not belong to it.
    QCOMPARE(call("login", {{"name", "  traveller "}, {"pwd", "secret1"}}).result(), 0);
}

void TestServerProtocol::loginIsRefusedWithoutTheRightPassword_data()
{
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QByteArray>("password");
    QTest::newRow("wrong password") << QByteArray("keeper1") << QByteArray("secret2");
    QTest::newRow("password differs in case") << QByteArray("keeper1") << QByteArray("SECRET1");
    // Blanks around a password count, unlike those around a user name, which
    // registerAndLoginOpenSeparateSessions() expects to be dropped.
    QTest::newRow("password with a blank") << QByteArray("keeper1") << QByteArray("secret1 ");
    QTest::newRow("empty password") << QByteArray("keeper1") << QByteArray("");
    QTest::newRow("unknown name") << QByteArray("nobody1") << QByteArray("secret1");
    // The one row whose error text is not compared below; it has only to be refused with some
    // message.
    QTest::newRow("empty name") << QByteArray("") << QByteArray("secret1");
}

void TestServerProtocol::loginIsRefusedWithoutTheRightPassword()
{
    QFETCH(QByteArray, name);
    QFETCH(QByteArray, password);
    // The account has to exist, otherwise the wrong-password rows would be refused for an unknown
    // name and prove nothing about passwords.
    QVERIFY(!m_call->registerUser("keeper1").token.isEmpty());
    const Answer answer = call(
        "login", {{"name", name}, {"pwd", password}, {"login_from", "WIN_APP_1_6"}, {"ip", ""}, {"lang", "en"}});
    QCOMPARE(answer.action(), QStringLiteral("login"));
    // Any positive code will do here, as the rows are refused for different reasons.
    QVERIFY(answer.result() > 0);
    QVERIFY(!answer.error().isEmpty());
    // A refusal must not give away a token or the id of the account; text() is empty for a key
    // that is not there.
    QVERIFY(answer.text("login_token").isEmpty());
    QVERIFY(answer.text("user_id").isEmpty());
    // The same text whether the name exists or not.
    if (!name.isEmpty())
        QCOMPARE(answer.error(), QStringLiteral("Wrong user name or password."));
}

// The client polls this stamp to learn whether its notes changed. The test reads it after each
// kind of change and then after events that must not move it.
void TestServerProtocol::pulseStampChangesOnlyWithTheAccountsNotes()
{
    const Session mine = m_call->registerUser("stamper1");
    const Session other = m_call->registerUser("stamper2");
    auto stamp = [&] { return call("user_pulse", mine.credentials()).text("data_updated_at"); };

    QByteArrayList seen{stamp()};
    // Asking twice in a row gives the same stamp, so the pulse call does not itself count as a
    // change.
    QCOMPARE(stamp(), seen.last());

    const Answer inserted = call("update_note_item", CRemoteCall::noteFields(mine, "a", "x"));
    const QByteArray noteId = inserted.text("note_id");
    seen.append(stamp());
    call("update_note_item", CRemoteCall::noteFields(mine, "b", "y", noteId));
    seen.append(stamp());
    call("delete_note_item", mine.credentials() + Fields{{"note_id", noteId}, {"note_local_id", "7"}});
    seen.append(stamp());
    // The list holds the stamps before the insert and after the insert, the update and the
    // deletion. Four distinct values in the set mean that no stamp came back later, not merely
    // that neighbours differ.
    QCOMPARE(QSet<QByteArray>(seen.cbegin(), seen.cend()).size(), 4);

    // Another account's changes and refused calls leave the stamp alone.
    call("update_note_item", CRemoteCall::noteFields(other, "c", "z"));
    // This note was already deleted above, so the call finds nothing to delete and must not move
    // the stamp.
    call("delete_note_item", mine.credentials() + Fields{{"note_id", noteId}, {"note_local_id", "7"}});
    QCOMPARE(stamp(), seen.last());
}

void TestServerProtocol::listIsPagedInStableOrder()
{
    const Session session = m_call->registerUser("pager01");
    // Ids in the order of insertion, which is the order the list is expected to keep.
    QList<qint64> inserted;
    for (int i = 0; i < 23; ++i) {
        const Answer answer = call("update_note_item",
                                   CRemoteCall::noteFields(session, "n" + QByteArray::number(i), "c"));
        QCOMPARE(answer.result(), 0);
        inserted.append(answer.text("note_id").toLongLong());
    }
    QCOMPARE(call("get_amount_of_notes", session.credentials()).text("amount"), QByteArray("23"));

    QList<qint64> listed;
    QList<int> pageSizes;
    // With 23 notes the offsets 0, 10, 20 and 30 give pages of 10, 10, 3 and 0; the last one
    // starts beyond the end and is an empty page, not an error.
    for (int offset = 0; offset <= 30; offset += 10) {
        const QJsonArray page = listNotes(session, offset, 10);
        pageSizes.append(page.size());
        for (const QJsonValue note : page)
            listed.append(note.toObject().value(QStringLiteral("id")).toInteger());
    }
    QCOMPARE(pageSizes, (QList<int>{10, 10, 3, 0}));
    // Comparing the joined pages with the inserted ids finds a note that is skipped, listed twice
    // at a page border or out of order.
    QCOMPARE(listed, inserted);
    QCOMPARE(listNotes(session, 5, 3).size(), 3);
    // The offset counts notes, not pages: offset 5 starts with the sixth note, at index 5.
    QCOMPARE(listNotes(session, 5, 3).first().toObject().value(QStringLiteral("id")).toInteger(), inserted.at(5));
    // Asking for zero notes gives none; zero does not mean a default page size or no limit.
    QCOMPARE(listNotes(session, 0, 0).size(), 0);
}

void TestServerProtocol::accountsCannotReachEachOthersNotes()
{
    const Session alice = m_call->registerUser("alice01");
    const Session mallory = m_call->registerUser("mallory");
    // The note gets content and an attachment, so that reading, changing and deleting can each be
    // tried from the other account.
    Fields fields = CRemoteCall::noteFields(alice, "private", "secret content");
    fields += Fields{{"attachment_ids[]", "0"},
                     {"attachment_local_ids[]", "1"},
                     {"attachment_file_names[]", "a.png"},
                     {"attachment_content_sizes[]", "10"},
                     {"attachment_md5s[]", "abc"}};
    const QByteArray noteId = call("update_note_item", fields).text("note_id");
    // The test learns the attachment's id from the owner's list, as the id sent with a new
    // attachment is 0.
    const QJsonArray attachments = listNotes(alice).first().toObject().value(QStringLiteral("attachments")).toArray();
    QCOMPARE(attachments.size(), 1);
    const QByteArray attachmentId = QByteArray::number(
        attachments.first().toObject().value(QStringLiteral("id")).toInteger());

    // Mallory's own session, aimed at Alice's ids.
    Answer answer = call("get_note_content", mallory.credentials() + Fields{{"note_id", noteId}});
    QVERIFY(answer.result() > 0);
    QVERIFY(!answer.raw.contains("secret content"));
    // The refusal does not even repeat the id of the note back to the other account.
    QVERIFY(!answer.head.contains(QStringLiteral("note_id")));
    QVERIFY(call("update_note_item", CRemoteCall::noteFields(mallory, "taken", "over", noteId)).result() > 0);
    QVERIFY(
        call("delete_note_item", mallory.credentials() + Fields{{"note_id", noteId}, {"note_local_id", "7"}}).result()
        > 0);
    QVERIFY(call("delete_attachment_item", mallory.credentials() + Fields{{"attachment_id", attachmentId}}).result()
            > 0);
    // The failed update must not have turned into an insert, which would show up here as a note in
    // the second account.
    QCOMPARE(call("get_amount_of_notes", mallory.credentials()).text("amount"), QByteArray("0"));
    QCOMPARE(listNotes(mallory).size(), 0);

    // Alice's user id with Mallory's token, and the other way round.
    for (const Session &forged : {Session{alice.userId, mallory.token}, Session{mallory.userId, alice.token}}) {
        answer = call("get_note_content", forged.credentials() + Fields{{"note_id", noteId}});
        // Code 2 says that the session does not hold, the same code a session gets after its
        // logout. Each token is valid for its own account, so the server has to check that user id
        // and token belong together, not just that both exist.
        QCOMPARE(answer.result(), 2);
        QVERIFY(!answer.raw.contains("secret content"));
        QCOMPARE(call("delete_note_item", forged.credentials() + Fields{{"note_id", noteId}}).result(), 2);
    }

    // Alice's note is untouched.
    const QJsonObject note = listNotes(alice).first().toObject();
    QCOMPARE(note.value(QStringLiteral("title")).toString(), QStringLiteral("private"));
    QCOMPARE(note.value(QStringLiteral("attachments")).toArray().size(), 1);
    answer = call("get_note_content", alice.credentials() + Fields{{"note_id", noteId}});
    QCOMPARE(CRemoteCall::unescapeTail(answer.tail), QByteArray("secret content"));
}

void TestServerProtocol::contentComesBackByteExact_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Framing>("framing");

    const QByteArray tricky = "C:\\new\\table \\\\share\\ \\u0041 \\n \\t \\r \\/ \\\" \"quoted\" 'single' "
                              "{\"a\":[1,2]} (x) [y] \\\\\\\" end\\";
    QTest::newRow("backslashes and quotes") << tricky << Framing::Client;
    QTest::newRow("backslashes and quotes, standard") << tricky << Framing::Standard;
    QTest::newRow("line breaks and tabs") << QByteArray("a\r\nb\nc\td\r\n\r\n") << Framing::Client;
    // In a multipart body a boundary starts with a line break and two dashes, so this content ends
    // just like the beginning of one. The parser must keep these four bytes as content.
    QTest::newRow("ends with CRLF and dashes") << QByteArray("body\r\n--") << Framing::Client;
    QTest::newRow("utf-8") << QByteArray("Grüße 日本語 😀 ü") << Framing::Client;
    // An empty content still has to be stored and answered, with nothing after the object.
    QTest::newRow("empty") << QByteArray() << Framing::Client;

    // A note with a 5 MB picture: a PNG data URI, with backslashes around it.
    QByteArray picture(3900000, Qt::Uninitialized);
    // The fixed seed gives the same picture in every run, so a failure can be repeated.
    QRandomGenerator generator(42);
    for (char &byte : picture)
        byte = char(generator.bounded(256));
    // Base64 makes four characters of three bytes, so 3,900,000 bytes become 5,200,000 characters,
    // enough for the check below of more than 5,000,000.
    const QByteArray big = "<p>\\start\\</p><img src=\"data:image/png;base64," + picture.toBase64()
                           + "\"/><p>end \\\\ \"</p>";
    QVERIFY(big.size() > 5000000);
    QTest::newRow("5 MB picture") << big << Framing::Client;
    QTest::newRow("5 MB picture, standard") << big << Framing::Standard;
}

void TestServerProtocol::contentComesBackByteExact()
{
    QFETCH(QByteArray, content);
    QFETCH(Framing, framing);
    const Session session = m_call->registerUser("content1");
    Answer answer = call("update_note_item", CRemoteCall::noteFields(session, "t", content), framing);
    QCOMPARE(answer.result(), 0);
    const QByteArray noteId = answer.text("note_id");

    // The content goes through the chosen framing on its way in, and the request that reads it
    // back uses the same one.
    answer = call("get_note_content", session.credentials() + Fields{{"note_id", noteId}}, framing);
    QCOMPARE(answer.result(), 0);
    // With a plain QVERIFY a failure reports the expression, not two contents of up to 5 MB.
    QVERIFY(CRemoteCall::unescapeTail(answer.tail) == content);
    const QJsonObject note = listNotes(session).first().toObject();
    // The digest is that of the content itself, not of the escaped form in which the tail travels.
    // For contents with backslashes or line breaks the two differ.
    QCOMPARE(note.value(QStringLiteral("md5")).toString().toLatin1(), CRemoteCall::md5(content));
    // The size counts bytes, not characters: "Grüße" is 7, as ü and ß take two bytes each in
    // UTF-8.
    QCOMPARE(note.value(QStringLiteral("content_size")).toInteger(), content.size());
}

void TestServerProtocol::attachmentCountIsBounded_data()
{
    QTest::addColumn<int>("attachments");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("error");
    QTest::addColumn<QString>("action");
    const QString limit = QStringLiteral("A note can have at most 200 attachments.");
    const QString insert = QStringLiteral("insert_note_item");
    // An attachment is five form fields, so 200 of them make 1,000 and 201 make 1,005. With the
    // note's own fields that still passes the library's limit, and the row for 201 gets the
    // server's own count and the insert name; 300 make 1,500.
    QTest::newRow("200") << 200 << 0 << QString() << insert;
    QTest::newRow("201") << 201 << 6 << limit << insert;
    // Past the HTTP library's 1,024 form fields of a request: refused before
    // the fields are read, so named after the action called.
    QTest::newRow("300") << 300 << 6 << QStringLiteral("The request has too many form fields. ") + limit
                         << QStringLiteral("update_note_item");
}

void TestServerProtocol::attachmentCountIsBounded()
{
    QFETCH(int, attachments);
    QFETCH(int, result);
    QFETCH(QString, error);
    QFETCH(QString, action);
    const Session session = m_call->registerUser("collector");
    Fields fields = CRemoteCall::noteFields(session, "many", "c");
    // The groups are told apart by position alone: the first value of each repeated field belongs
    // to the first attachment, the second to the second.
    for (int i = 0; i < attachments; ++i) {
        const QByteArray n = QByteArray::number(i + 1);
        fields += Fields{{"attachment_ids[]", "0"},
                         {"attachment_local_ids[]", n},
                         {"attachment_file_names[]", "file" + n + ".png"},
                         {"attachment_content_sizes[]", "10"},
                         {"attachment_md5s[]", "md5"}};
    }
    const Answer answer = call("update_note_item", fields);
    QCOMPARE(answer.result(), result);
    QCOMPARE(answer.error(), error);
    // The name shows how far the request got: insert_note_item once the missing note id was seen,
    // update_note_item when it was refused before that.
    QCOMPARE(answer.action(), action);
    if (result == 0)
        QCOMPARE(listNotes(session).first().toObject().value(QStringLiteral("attachments")).toArray().size(),
                 attachments);
}

void TestServerProtocol::attachmentListFollowsTheNote()
{
    const Session session = m_call->registerUser("attacher");
    // Builds the five fields of one attachment. Id 0 asks for a new one, an id from the list means
    // the stored one. The digest is made from the name so that listed() can check that the two
    // stayed together.
    auto group = [](const QByteArray &id, const QByteArray &localId, const QByteArray &name) {
        return Fields{{"attachment_ids[]", id},
                      {"attachment_local_ids[]", localId},
                      {"attachment_file_names[]", name},
                      {"attachment_content_sizes[]", "100"},
                      {"attachment_md5s[]", "md5-" + name}};
    };
    // Reads the stored attachments back as names and ids in list order. An attachment whose digest
    // does not fit its name gets a mark added to the name, so the comparison of names fails for it
    // too.
    auto listed = [&] {
        QStringList names;
        QList<qint64> ids;
        const QJsonArray attachments =
            listNotes(session).first().toObject().value(QStringLiteral("attachments")).toArray();
        for (const QJsonValue value : attachments) {
            const QJsonObject attachment = value.toObject();
            names.append(attachment.value(QStringLiteral("filename")).toString());
            ids.append(attachment.value(QStringLiteral("id")).toInteger());
            if (attachment.value(QStringLiteral("md5")).toString() != QStringLiteral("md5-") + names.last())
                names.last() += QStringLiteral(" (wrong md5)");
        }
        return qMakePair(names, ids);
    };

    // The braces of noteFields() carry no note id here, so this makes the note together with its
    // first two attachments.
    const QByteArray noteId = call("update_note_item", CRemoteCall::noteFields(session, "t", "c")
                                                           + group("0", "1", "one.png") + group("0", "2", "two.txt"))
                                  .text("note_id");
    auto [names, ids] = listed();
    QCOMPARE(names, (QStringList{QStringLiteral("one.png"), QStringLiteral("two.txt")}));

    // The sent list replaces the stored one: a known id stays, a new one is added, an unlisted one goes.
    QCOMPARE(call("update_note_item", CRemoteCall::noteFields(session, "t", "c", noteId)
                                          + group(QByteArray::number(ids.at(0)), "1", "one-renamed.png")
                                          + group("0", "3", "three.pdf"))
                 .result(),
             0);
    auto [namesAfter, idsAfter] = listed();
    QCOMPARE(namesAfter, (QStringList{QStringLiteral("one-renamed.png"), QStringLiteral("three.pdf")}));
    // The renamed attachment keeps its id, so it was changed in place and not removed and made
    // anew.
    QCOMPARE(idsAfter.first(), ids.first());
    // The id of two.txt is gone, and three.pdf was not given it again either.
    QVERIFY(!idsAfter.contains(ids.at(1)));

    const Fields remove = session.credentials() + Fields{{"attachment_id", QByteArray::number(idsAfter.first())}};
    QCOMPARE(call("delete_attachment_item", remove).result(), 0);
    QCOMPARE(listed().first, QStringList{QStringLiteral("three.pdf")});
    // Code 5 says that the thing does not exist; here the same deletion was done just before.
    QCOMPARE(call("delete_attachment_item", remove).result(), 5);

    // Deleting the note takes its attachments with it.
    QCOMPARE(call("delete_note_item", session.credentials() + Fields{{"note_id", noteId}}).result(), 0);
    // The last id is that of three.pdf, the one attachment still on the note when it was deleted.
    // Code 5 for it shows that it did not stay behind without a note.
    const Fields removeLast = session.credentials() + Fields{{"attachment_id", QByteArray::number(idsAfter.last())}};
    QCOMPARE(call("delete_attachment_item", removeLast).result(), 5);
}

void TestServerProtocol::pageCarriesEachNotesOwnAttachments_data()
{
    QTest::addColumn<int>("offset");
    QTest::addColumn<int>("number");
    QTest::newRow("whole list") << 0 << 100;
    QTest::newRow("first note only") << 0 << 1;
    // The window starts at the note without attachments and ends with the one that has three, so
    // attachments handed out by position instead of by note would land on the wrong one.
    QTest::newRow("from a note without attachments") << 1 << 2;
    QTest::newRow("last note") << 4 << 1;
    // Offset 5 is exactly the number of notes, the first offset with nothing behind it.
    QTest::newRow("beyond the end") << 5 << 10;
}

// A page's notes and attachments are read together; every note must get
// exactly its own attachments, in their order, whatever window is asked for.
void TestServerProtocol::pageCarriesEachNotesOwnAttachments()
{
    QFETCH(int, offset);
    QFETCH(int, number);
    // The names are built from the window, for example pager0x100 and neighbour0x100.
    const Session session = m_call->registerUser("pager" + QByteArray::number(offset) + "x"
                                                 + QByteArray::number(number));
    const Session other = m_call->registerUser("neighbour" + QByteArray::number(offset) + "x"
                                               + QByteArray::number(number));
    // The outer index is the note's position: two attachments, none, three, one, none. Some names
    // hold accents, a quote and a backslash, which have to survive the JSON of the list.
    const QList<QStringList> perNote{
        {QStringLiteral("a.png"), QStringLiteral("b.png")},
        {},
        {QStringLiteral("c \u00e9t\u00e9.txt"), QStringLiteral("d\"q.txt"), QStringLiteral("e\\f.txt")},
        {QStringLiteral("g.pdf")},
        {}};
    for (int i = 0; i < perNote.size(); ++i) {
        Fields fields = CRemoteCall::noteFields(session, "note " + QByteArray::number(i), "c");
        for (const QString &name : perNote.at(i))
            fields += Fields{{"attachment_ids[]", "0"},
                             {"attachment_local_ids[]", "1"},
                             {"attachment_file_names[]", name.toUtf8()},
                             {"attachment_content_sizes[]", "10"},
                             {"attachment_md5s[]", "m"}};
        // Inserting for both accounts in turn mixes their rows in the store, so the ids of one
        // account's notes are not simply consecutive.
        QCOMPARE(call("update_note_item", fields).result(), 0);
        // Another account's attachments in between must not show up.
        QCOMPARE(call("update_note_item", CRemoteCall::noteFields(other, "x", "y")
                                              + Fields{{"attachment_ids[]", "0"},
                                                       {"attachment_local_ids[]", "1"},
                                                       {"attachment_file_names[]", "other.png"},
                                                       {"attachment_content_sizes[]", "1"},
                                                       {"attachment_md5s[]", "m"}})
                     .result(),
                 0);
    }

    const QJsonArray notes = listNotes(session, offset, number);
    // What is left after the offset, limited by the number asked for and never below zero: offset
    // 1 with number 2 gives min(2, 4) = 2, offset 0 with 100 gives 5, and offset 5 with 10 gives
    // 0.
    QCOMPARE(notes.size(), qMax(0, qMin(number, int(perNote.size()) - offset)));
    for (int i = 0; i < notes.size(); ++i) {
        const QJsonObject note = notes.at(i).toObject();
        // The titles number the notes from 0, so the title proves that entry i of the page is note
        // offset + i before its attachments are compared.
        QCOMPARE(note.value(QStringLiteral("title")).toString(), QStringLiteral("note %1").arg(offset + i));
        QStringList names;
        for (const QJsonValue attachment : note.value(QStringLiteral("attachments")).toArray())
            names.append(attachment.toObject().value(QStringLiteral("filename")).toString());
        QCOMPARE(names, perNote.at(offset + i));
    }
}

// Titles have no length limit of their own; an index entry holding one
// would refuse the note on PostgreSQL.
void TestServerProtocol::longTitleIsKeptWhole()
{
    const Session session = m_call->registerUser("longtitle");
    // Random letters, from a fixed seed. PostgreSQL can compress a long value before it goes into
    // an index, and 20,000 equal letters might then fit where these do not.
    QRandomGenerator random(16);
    QByteArray title;
    for (int i = 0; i < 20000; ++i)
        title += char('a' + random.bounded(26));
    const Answer inserted = call("update_note_item", CRemoteCall::noteFields(session, title, "c"));
    QCOMPARE(inserted.result(), 0);
    // The update writes the long title a second time, one character longer, since an index would
    // have to take the new value too.
    const Answer updated = call("update_note_item",
                                CRemoteCall::noteFields(session, title + "!", "d", inserted.text("note_id")));
    QCOMPARE(updated.result(), 0);
    const QJsonArray notes = listNotes(session);
    QCOMPARE(notes.size(), 1);
    QCOMPARE(notes.first().toObject().value(QStringLiteral("title")).toString().toLatin1(), title + "!");
}

// Sends 24 inserts at once and then 24 reads at once. Every call must succeed, and each answer
// must belong to its own request.
void TestServerProtocol::concurrentCallsAreAllServed()
{
    const Session session = m_call->registerUser("parallel");
    QList<Fields> calls;
    for (int i = 0; i < 24; ++i)
        calls.append(CRemoteCall::noteFields(session, "p" + QByteArray::number(i), QByteArray(20000 + i, 'x'), {},
                                             QByteArray::number(i + 1)));
    // Answer i belongs to call i, which the loop checks by the local id: the first call sent 1,
    // the last 24.
    const QList<Answer> answers = m_call->postAll("update_note_item", calls);
    QSet<QByteArray> ids;
    for (int i = 0; i < answers.size(); ++i) {
        QCOMPARE(answers.at(i).result(), 0);
        QCOMPARE(answers.at(i).text("note_local_id"), QByteArray::number(i + 1));
        ids.insert(answers.at(i).text("note_id"));
    }
    // 24 different ids mean that no two calls were given the same note.
    QCOMPARE(ids.size(), 24);
    QCOMPARE(call("get_amount_of_notes", session.credentials()).text("amount"), QByteArray("24"));

    QList<Fields> reads;
    // The set has no order, so the reads can't be matched to the single inserts any more; it is
    // enough that each content begins with the x's that all of them hold.
    for (const QByteArray &id : std::as_const(ids))
        reads.append(session.credentials() + Fields{{"note_id", id}});
    for (const Answer &answer : m_call->postAll("get_note_content", reads))
        QVERIFY(answer.result() == 0 && answer.tail.startsWith("xxxx"));
}

// The version starts at 1 and grows by one with each update. The insert or update answer, the list
// and the content call must all name the same one, as a client may take its base version from any
// of them.
void TestServerProtocol::everyNoteDescriptionCarriesItsVersion()
{
    const Session session = m_call->registerUser("versions");
    Answer answer = call("update_note_item", CRemoteCall::noteFields(session, "t", "one"));
    QCOMPARE(answer.text("version"), QByteArray("1"));
    const QByteArray noteId = answer.text("note_id");
    auto listed = [&] { return listNotes(session).first().toObject().value(QStringLiteral("version")).toInteger(); };
    auto loaded = [&] {
        return call("get_note_content", session.credentials() + Fields{{"note_id", noteId}}).text("version");
    };
    QCOMPARE(listed(), 1);
    QCOMPARE(loaded(), QByteArray("1"));

    // Both rounds send the same title and content, so the second changes nothing in the text, and
    // the version still goes from 2 to 3.
    for (int expected = 2; expected <= 3; ++expected) {
        answer = call("update_note_item", CRemoteCall::noteFields(session, "t", "again", noteId));
        QCOMPARE(answer.result(), 0);
        QCOMPARE(answer.text("version"), QByteArray::number(expected));
        QCOMPARE(listed(), expected);
        QCOMPARE(loaded(), QByteArray::number(expected));
    }
    // The key comes after the keys older clients read, and the content still follows the object.
    answer = call("get_note_content", session.credentials() + Fields{{"note_id", noteId}});
    QVERIFY(answer.raw.indexOf("\"version\"") > answer.raw.indexOf("\"note_id\""));
    QCOMPARE(CRemoteCall::unescapeTail(answer.tail), QByteArray("again"));
}

void TestServerProtocol::baseVersionGuardsUpdates_data()
{
    // The note is at version 2 when the update comes.
    QTest::addColumn<QByteArray>("baseVersion"); // empty: not sent
    // Three outcomes: 0 for stored, 9 for a conflict with a newer state, 1 for a field that can't
    // be read.
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArray>("versionAfter");
    QTest::addColumn<QByteArray>("contentAfter");
    QTest::newRow("without base: last writer wins") << QByteArray() << 0 << QByteArray("3") << QByteArray("new");
    QTest::newRow("current base") << QByteArray("2") << 0 << QByteArray("3") << QByteArray("new");
    QTest::newRow("stale base") << QByteArray("1") << 9 << QByteArray("2") << QByteArray("second");
    // The base has to equal the stored version. A higher one is as much a conflict as a lower one,
    // so the check is not simply whether the base is too old.
    QTest::newRow("base from the future") << QByteArray("7") << 9 << QByteArray("2") << QByteArray("second");
    // Zero is a base like any other and does not mean that none was sent.
    QTest::newRow("zero base") << QByteArray("0") << 9 << QByteArray("2") << QByteArray("second");
    // A number with something behind it is refused as a bad field and not read as 2, which would
    // have matched.
    QTest::newRow("base not a number") << QByteArray("2x") << 1 << QByteArray("2") << QByteArray("second");
}

void TestServerProtocol::baseVersionGuardsUpdates()
{
    QFETCH(QByteArray, baseVersion);
    QFETCH(int, result);
    QFETCH(QByteArray, versionAfter);
    QFETCH(QByteArray, contentAfter);
    const Session session = m_call->registerUser("guarded");
    const QByteArray noteId = call("update_note_item", CRemoteCall::noteFields(session, "t", "first")).text("note_id");
    QCOMPARE(call("update_note_item", CRemoteCall::noteFields(session, "t", "second", noteId)).result(), 0);
    // Taken after the note reached version 2, so that only the update under test can move the
    // stamp.
    const QByteArray stamp = call("user_pulse", session.credentials()).text("data_updated_at");

    Fields fields = CRemoteCall::noteFields(session, "t", "new", noteId, "44");
    // The note had no attachments before, so one in the list afterwards means that the update went
    // through, at least in part.
    fields += Fields{{"attachment_ids[]", "0"},
                     {"attachment_local_ids[]", "1"},
                     {"attachment_file_names[]", "a.png"},
                     {"attachment_content_sizes[]", "10"},
                     {"attachment_md5s[]", "abc"}};
    if (!baseVersion.isEmpty())
        fields.append({"base_version", baseVersion}); // after the attachment groups, as the client sends it
    const Answer answer = call("update_note_item", fields);
    QCOMPARE(answer.action(), QStringLiteral("update_note_item"));
    QCOMPARE(answer.result(), result);
    // A conflict answer names the note, the caller's local id and the version now stored, here 2,
    // so that the client knows which state it has to fetch.
    if (result == 9) {
        QCOMPARE(answer.error(), QStringLiteral("The note was changed on another device."));
        QCOMPARE(answer.text("note_id"), noteId);
        QCOMPARE(answer.text("note_local_id"), QByteArray("44"));
        QCOMPARE(answer.text("version"), versionAfter);
    }
    const QJsonObject listed = listNotes(session).first().toObject();
    QCOMPARE(QByteArray::number(listed.value(QStringLiteral("version")).toInteger()), versionAfter);
    // One attachment after success, none after a refusal: a refused update must not leave its
    // attachments behind while the text stays old.
    QCOMPARE(listed.value(QStringLiteral("attachments")).toArray().size(), result == 0 ? 1 : 0);
    const Answer content = call("get_note_content", session.credentials() + Fields{{"note_id", noteId}});
    QCOMPARE(CRemoteCall::unescapeTail(content.tail), contentAfter);
    // A refused update leaves the account's stamp alone.
    if (result != 0)
        QCOMPARE(call("user_pulse", session.credentials()).text("data_updated_at"), stamp);
}

void TestServerProtocol::alarmsTravelAndAnswersMerge_data()
{
    // The note is inserted with leads 15 and 60 (version 1), then one device acknowledges up to
    // 09:46 changing nothing else (version 2); a text edit may follow (version 3). Then this
    // update comes, with the note's text unchanged unless told.
    QTest::addColumn<bool>("textEditFirst");
    QTest::addColumn<QByteArray>("base");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<Fields>("alarmFields"); // none: an older client
    QTest::addColumn<int>("result");
    QTest::addColumn<QStringList>("listed"); // alarms, acknowledged_up_to, snoozed_until after

    // Sends all three fields even when they are empty. That differs from the empty Fields of the
    // older client, which does not send them at all.
    const auto alarms = [](const char *leads, const char *ack, const char *snooze) {
        return Fields{{"alarms", leads}, {"acknowledged_up_to", ack}, {"snoozed_until", snooze}};
    };
    // The state after the set-up: both leads, acknowledged up to 09:46, no snooze. Rows in which
    // the update brings nothing new or is refused expect just this.
    const QStringList answered{"15,60", "2027-03-10 09:46:00", ""};
    // Base 1 is behind version 2, but version 2 only acknowledged, so this is not a conflict. Of
    // the two times the later one stays: 09:40 against the stored 09:46 leaves 09:46.
    QTest::newRow("an earlier acknowledgement on a stale base merges")
        << false << QByteArray("1") << QByteArray("text") << alarms("15,60", "2027-03-10 09:40:00", "") << 0
        << answered;
    QTest::newRow("a later acknowledgement wins")
        << false << QByteArray("1") << QByteArray("text") << alarms("15,60", "2027-03-10 10:00:00", "") << 0
        << QStringList{"15,60", "2027-03-10 10:00:00", ""};
    // An empty acknowledgement does not erase the stored one, and a snooze until 09:55 lies after
    // 09:46, so both are kept.
    QTest::newRow("a snooze is kept") << false << QByteArray("2") << QByteArray("text")
                                      << alarms("15,60", "", "2027-03-10 09:55:00") << 0
                                      << QStringList{"15,60", "2027-03-10 09:46:00", "2027-03-10 09:55:00"};
    // The other device acknowledged up to 09:46, which covers a snooze until 09:45, so nothing of
    // the snooze remains.
    QTest::newRow("a snooze answered elsewhere is over") << false << QByteArray("1") << QByteArray("text")
                                                         << alarms("15,60", "", "2027-03-10 09:45:00") << 0 << answered;
    QTest::newRow("a text edit on a base before answers only")
        << false << QByteArray("1") << QByteArray("edited") << alarms("15,60", "", "") << 0 << answered;
    // Leads are replaced as a whole, not merged like the answers: 30 takes the place of 15 and 60,
    // while the acknowledgement stays.
    QTest::newRow("other leads on a base before answers only")
        << false << QByteArray("1") << QByteArray("text") << alarms("30", "", "") << 0
        << QStringList{"30", "2027-03-10 09:46:00", ""};
    // Version 3 changed the text after base 2, so the update is refused with 9. Its later
    // acknowledgement of 10:00 is not taken either: nothing of a refused update is stored.
    QTest::newRow("a stale base after a text edit is a conflict")
        << true << QByteArray("2") << QByteArray("text") << alarms("15,60", "2027-03-10 10:00:00", "") << 9 << answered;
    QTest::newRow("a base at the text edit")
        << true << QByteArray("3") << QByteArray("edited") << alarms("15,60", "2027-03-10 10:00:00", "") << 0
        << QStringList{"15,60", "2027-03-10 10:00:00", ""};
    QTest::newRow("an older client leaves them")
        << false << QByteArray("2") << QByteArray("edited") << Fields{} << 0 << answered;
    QTest::newRow("leads not numbers") << false << QByteArray("2") << QByteArray("text") << alarms("15,x", "", "") << 1
                                       << answered;
    // Four weeks are 4 * 7 * 24 * 60 = 40,320 minutes, so 40321 is the first lead that is too
    // long.
    QTest::newRow("a lead beyond four weeks")
        << false << QByteArray("2") << QByteArray("text") << alarms("40321", "", "") << 1 << answered;
    QTest::newRow("an acknowledgement not a time")
        << false << QByteArray("2") << QByteArray("text") << alarms("15", "tomorrow", "") << 1 << answered;
}

void TestServerProtocol::alarmsTravelAndAnswersMerge()
{
    QFETCH(bool, textEditFirst);
    QFETCH(QByteArray, base);
    QFETCH(QByteArray, content);
    QFETCH(Fields, alarmFields);
    QFETCH(int, result);
    QFETCH(QStringList, listed);
    const Session session = m_call->registerUser("alarms");
    // Adds the alarm fields with an empty snooze, for the steps that lead up to the update under
    // test.
    const auto withAlarms = [](Fields fields, const char *leads, const char *ack) {
        return fields + Fields{{"alarms", leads}, {"acknowledged_up_to", ack}, {"snoozed_until", ""}};
    };
    const QByteArray noteId = call("update_note_item",
                                   withAlarms(CRemoteCall::noteFields(session, "t", "text"), "15,60", ""))
                                  .text("note_id");
    // A second note that never gets alarms; it must stay untouched by the first one's and is
    // looked at near the end.
    QCOMPARE(call("update_note_item", CRemoteCall::noteFields(session, "plain", "p")).result(), 0);
    // Takes the note from version 1 to 2 with the same title, content and leads, so that only the
    // acknowledgement is new.
    Fields answer = withAlarms(CRemoteCall::noteFields(session, "t", "text", noteId), "15,60", "2027-03-10 09:46:00");
    answer += Fields{{"base_version", "1"}};
    QCOMPARE(call("update_note_item", answer).result(), 0);
    if (textEditFirst) {
        // The text edit sends an empty acknowledgement, which must not take back the 09:46 stored
        // a step before.
        Fields edit = withAlarms(CRemoteCall::noteFields(session, "t", "edited", noteId), "15,60", "");
        edit += Fields{{"base_version", "2"}};
        QCOMPARE(call("update_note_item", edit).result(), 0);
    }

    Fields fields = CRemoteCall::noteFields(session, "t", content, noteId) + alarmFields;
    // Each row sends a base, including the one for the older client, so what is special about that
    // row is only the missing alarm fields.
    fields.append({"base_version", base});
    QCOMPARE(call("update_note_item", fields).result(), result);
    const QJsonArray notes = listNotes(session);
    const QJsonObject note = notes.at(0).toObject();
    // toString() gives an empty text for a missing key, so an empty expectation here covers both a
    // key that is absent and one that is empty.
    QCOMPARE((QStringList{note.value(QStringLiteral("alarms")).toString(),
                          note.value(QStringLiteral("acknowledged_up_to")).toString(),
                          note.value(QStringLiteral("snoozed_until")).toString()}),
             listed);
    // A note that never had alarms says so in one key.
    const QJsonObject plain = notes.at(1).toObject();
    // The default text tells a missing key from an empty one: the key alarms has to be there and
    // hold an empty string.
    QCOMPARE(plain.value(QStringLiteral("alarms")).toString(QStringLiteral("missing")), QString());
    QVERIFY(!plain.contains(QStringLiteral("acknowledged_up_to")));
    // Deleting the note takes its alarms along.
    QCOMPARE(
        call("delete_note_item", session.credentials() + Fields{{"note_id", noteId}, {"note_local_id", "7"}}).result(),
        0);
    QCOMPARE(listNotes(session).size(), 1);
}

void TestServerProtocol::baseVersionGuardsDeletions_data()
{
    // The note is at version 2 when the deletion comes.
    QTest::addColumn<QByteArray>("baseVersion"); // empty: not sent
    QTest::addColumn<int>("result");
    QTest::newRow("without base: deleted") << QByteArray() << 0;
    QTest::newRow("current base: deleted") << QByteArray("2") << 0;
    QTest::newRow("stale base: kept") << QByteArray("1") << 9;
    QTest::newRow("base not a number") << QByteArray("x") << 1;
}

// Brings a note to version 2 and then deletes it with the row's base version. A stale base must
// keep the note, as another device changed it after the deleting one last saw it.
void TestServerProtocol::baseVersionGuardsDeletions()
{
    QFETCH(QByteArray, baseVersion);
    QFETCH(int, result);
    const Session session = m_call->registerUser("guarded2");
    const QByteArray noteId = call("update_note_item", CRemoteCall::noteFields(session, "t", "first")).text("note_id");
    QCOMPARE(call("update_note_item", CRemoteCall::noteFields(session, "t", "second", noteId)).result(), 0);

    Fields fields = session.credentials() + Fields{{"note_id", noteId}, {"note_local_id", "44"}};
    if (!baseVersion.isEmpty())
        fields.append({"base_version", baseVersion});
    const Answer answer = call("delete_note_item", fields);
    QCOMPARE(answer.action(), QStringLiteral("delete_note_item"));
    QCOMPARE(answer.result(), result);
    // The refusal carries the same keys as that of an update, so a client can treat both conflicts
    // alike.
    if (result == 9) {
        QCOMPARE(answer.error(), QStringLiteral("The note was changed on another device."));
        QCOMPARE(answer.text("note_id"), noteId);
        QCOMPARE(answer.text("note_local_id"), QByteArray("44"));
        QCOMPARE(answer.text("version"), QByteArray("2"));
    }
    // Every code but 0 has to leave the note in the list, the unreadable base as well as the stale
    // one.
    QCOMPARE(listNotes(session).size(), result == 0 ? 0 : 1);
}

void TestServerProtocol::clientKeyInsertsOnce_data()
{
    QTest::addColumn<QByteArray>("key");
    QTest::addColumn<int>("result");
    // A key has to be 1 to 128 bytes of valid UTF-8; the rows at 128 and 129 bytes stand on both
    // sides of the limit.
    QTest::newRow("device and local id") << QByteArray("6f1c0d2e-8a4b-4f3e-9d1a-2b3c4d5e6f70:12") << 0;
    QTest::newRow("one byte") << QByteArray("k") << 0;
    QTest::newRow("128 bytes") << QByteArray(128, 'k') << 0;
    QTest::newRow("non-ASCII") << QByteArray("设备:1") << 0;
    // The field is sent with nothing in it, which is refused. It is not taken for an insert
    // without a key, which would store a second note when repeated.
    QTest::newRow("empty") << QByteArray() << 1;
    QTest::newRow("129 bytes") << QByteArray(129, 'k') << 1;
    // The bytes 0xff and 0xfe occur nowhere in valid UTF-8.
    QTest::newRow("not UTF-8") << QByteArray("\xff\xfe:1") << 1;
}

void TestServerProtocol::clientKeyInsertsOnce()
{
    QFETCH(QByteArray, key);
    QFETCH(int, result);
    const Session session = m_call->registerUser("keyed01");
    const Fields fields = CRemoteCall::noteFields(session, "t", "c", {}, "12") + Fields{{"client_key", key}};
    const Answer first = call("update_note_item", fields);
    QCOMPARE(first.action(), QStringLiteral("insert_note_item"));
    QCOMPARE(first.result(), result);
    // Exactly the same request once more, as a client sends it when the first answer did not reach
    // it.
    const Answer second = call("update_note_item", fields);
    QCOMPARE(second.result(), result);
    // Two successful calls leave one note, and two refused ones leave none.
    QCOMPARE(call("get_amount_of_notes", session.credentials()).text("amount"), QByteArray(result == 0 ? "1" : "0"));
    if (result == 0) {
        QCOMPARE(second.text("note_id"), first.text("note_id"));
        QCOMPARE(second.text("version"), QByteArray("1"));
        // Only the repeat says that it stored nothing new.
        QVERIFY(!first.head.contains(QStringLiteral("repeated")));
        QCOMPARE(second.text("repeated"), QByteArray("1"));
    }
}

void TestServerProtocol::repeatedClientKeyGivesTheSameNote()
{
    const Session mine = m_call->registerUser("keyed02");
    const Session other = m_call->registerUser("keyed03");
    const QByteArray key = "device-a:5";
    // Title and content are the same in every insert of this test, so the key alone decides
    // whether a call makes a note or finds one.
    auto insert = [&](const Session &session, const QByteArray &localId, const QByteArray &clientKey) {
        return call("update_note_item",
                    CRemoteCall::noteFields(session, "t", "c", {}, localId) + Fields{{"client_key", clientKey}});
    };
    const Answer made = insert(mine, "5", key);
    QCOMPARE(made.result(), 0);
    const QByteArray noteId = made.text("note_id");
    // Changes the note between the insert and its repeat. It is now at version 2 with new content,
    // so a repeat that answered or wrote the original state would show.
    QCOMPARE(call("update_note_item", CRemoteCall::noteFields(mine, "t", "changed", noteId)).result(), 0);

    // The repeat names the existing note with its current version and the request's local id.
    const Answer repeated = insert(mine, "6", key);
    QCOMPARE(repeated.action(), QStringLiteral("insert_note_item"));
    QCOMPARE(repeated.result(), 0);
    QCOMPARE(repeated.text("note_id"), noteId);
    QCOMPARE(repeated.text("note_local_id"), QByteArray("6"));
    // The version is the current 2, not the 1 that the first insert answered, so the client can go
    // on with a valid base.
    QCOMPARE(repeated.text("version"), QByteArray("2"));
    // The repeat sent the content "c" again but must not write it over the later change.
    QCOMPARE(CRemoteCall::unescapeTail(call("get_note_content", mine.credentials() + Fields{{"note_id", noteId}}).tail),
             QByteArray("changed"));

    // Keys belong to one account; another key is another note.
    QCOMPARE(insert(other, "5", key).result(), 0);
    // The second call of the other account finds that account's own note, as the count of 1 below
    // shows.
    QVERIFY(insert(other, "5", key).text("note_id") != noteId);
    QCOMPARE(call("get_amount_of_notes", other.credentials()).text("amount"), QByteArray("1"));
    QCOMPARE(insert(mine, "7", "device-a:7").result(), 0);
    QCOMPARE(call("get_amount_of_notes", mine.credentials()).text("amount"), QByteArray("2"));

    // A deleted note is not made again by a late repeat of its insert.
    QCOMPARE(call("delete_note_item", mine.credentials() + Fields{{"note_id", noteId}}).result(), 0);
    const Answer late = insert(mine, "5", key);
    // Code 5 tells the late caller that the note is gone. The count of 1 is the note made with the
    // key device-a:7.
    QCOMPARE(late.result(), 5);
    QCOMPARE(call("get_amount_of_notes", mine.credentials()).text("amount"), QByteArray("1"));
}

// Sends eight inserts with one key at the same time. A server that first looks for the key and
// then inserts could let several calls find nothing and each make a note; here all must succeed
// and name the same one.
void TestServerProtocol::concurrentInsertsWithOneKeyMakeOneNote()
{
    const Session session = m_call->registerUser("keyed04");
    QList<Fields> calls;
    for (int i = 0; i < 8; ++i)
        calls.append(CRemoteCall::noteFields(session, "t", "c", {}, QByteArray::number(i))
                     + Fields{{"client_key", "device-b:1"}});
    QSet<QByteArray> ids;
    for (const Answer &answer : m_call->postAll("update_note_item", calls)) {
        QCOMPARE(answer.result(), 0);
        ids.insert(answer.text("note_id"));
    }
    QCOMPARE(ids.size(), 1);
    QCOMPARE(call("get_amount_of_notes", session.credentials()).text("amount"), QByteArray("1"));
}

void TestServerProtocol::logoutEndsOnlyThatSession_data()
{
    // The real token is known only after the account is registered, so the rows carry a word in
    // its place that the test swaps for it.
    QTest::addColumn<QByteArray>("token"); // "mine": the session's own token
    QTest::addColumn<int>("result");
    QTest::addColumn<bool>("sessionEnds");
    QTest::newRow("own token") << QByteArray("mine") << 0 << true;
    // It has the form of a token, 32 hexadecimal digits, but belongs to no session. The answer is
    // success all the same, so logout does not tell whether a token was known.
    QTest::newRow("token that never existed") << QByteArray(32, 'a') << 0 << false;
    QTest::newRow("malformed token") << QByteArray("not-a-token") << 0 << false;
    // The test leaves the field out altogether, and that is an error, unlike a token that merely
    // fits nothing.
    QTest::newRow("no token") << QByteArray() << 1 << false;
}

void TestServerProtocol::logoutEndsOnlyThatSession()
{
    QFETCH(QByteArray, token);
    QFETCH(int, result);
    QFETCH(bool, sessionEnds);
    const Session first = m_call->registerUser("leaver1");
    const Answer login = call("login", {{"name", "leaver1"}, {"pwd", "secret1"}, {"lang", "en"}});
    // A second session of the same account, which has to survive every row.
    const Session second{login.text("user_id"), login.text("login_token")};

    Fields fields{{"user_id", first.userId}};
    if (!token.isEmpty())
        fields.append({"login_token", token == "mine" ? first.token : token});
    for (int repeat = 0; repeat < 2; ++repeat) { // logging out twice is fine
        const Answer answer = call("logout", fields);
        QCOMPARE(answer.action(), QStringLiteral("logout"));
        // The second round sends the same token after its session has ended and must get the same
        // answer as the first.
        QCOMPARE(answer.result(), result);
    }
    // Code 2 once the session is gone, and 0 when another token or none was sent, although the
    // request named this user id.
    QCOMPARE(call("user_pulse", first.credentials()).result(), sessionEnds ? 2 : 0);
    QCOMPARE(call("get_amount_of_notes", first.credentials()).result(), sessionEnds ? 2 : 0);
    QCOMPARE(call("user_pulse", second.credentials()).result(), 0);
}

void TestServerProtocol::errorsFollowTheLoginsLanguage_data()
{
    QTest::addColumn<QByteArray>("lang");
    QTest::addColumn<QString>("notFound");
    QTest::addColumn<QString>("missingField");
    const QString chineseNotFound = QStringLiteral("服务器上不存在该笔记。");
    const QString chineseMissing = QStringLiteral("缺少字段 \"note_id\"。");
    const QString englishNotFound = QStringLiteral("The note does not exist on the server.");
    const QString englishMissing = QStringLiteral("Missing field \"note_id\".");
    // Only cn and zh_CN lead to Chinese; en, an empty value and a language the server does not
    // know all lead to English.
    QTest::newRow("cn") << QByteArray("cn") << chineseNotFound << chineseMissing;
    QTest::newRow("zh_CN") << QByteArray("zh_CN") << chineseNotFound << chineseMissing;
    QTest::newRow("en") << QByteArray("en") << englishNotFound << englishMissing;
    QTest::newRow("empty") << QByteArray() << englishNotFound << englishMissing;
    QTest::newRow("unknown") << QByteArray("fr") << englishNotFound << englishMissing;
}

void TestServerProtocol::errorsFollowTheLoginsLanguage()
{
    QFETCH(QByteArray, lang);
    QFETCH(QString, notFound);
    QFETCH(QString, missingField);
    QVERIFY(!m_call->registerUser("speaker").token.isEmpty());
    // Taken from the expected text rather than from a column of its own; it picks the expected
    // wording for the errors that have no column.
    const bool chinese = notFound != QStringLiteral("The note does not exist on the server.");

    // A failed login opens no session that could hold a language, so the message has to follow the
    // field of the request itself.
    Answer answer = call("login", {{"name", "speaker"}, {"pwd", "wrong99"}, {"lang", lang}});
    QCOMPARE(answer.result(), 3);
    QCOMPARE(answer.error(),
             chinese ? QStringLiteral("用户名或密码错误。") : QStringLiteral("Wrong user name or password."));

    answer = call("login", {{"name", "speaker"}, {"pwd", "secret1"}, {"lang", lang}});
    QCOMPARE(answer.result(), 0);
    // The session holds just the user id and the token, so later calls send no language. The
    // server has to remember the one given at login.
    const Session session{answer.text("user_id"), answer.text("login_token")};
    answer = call("get_note_content", session.credentials() + Fields{{"note_id", "999999"}});
    QCOMPARE(answer.result(), 5);
    QCOMPARE(answer.error(), notFound);
    // The same call without a note id, for the message that has a field name put into it.
    answer = call("get_note_content", session.credentials());
    QCOMPARE(answer.result(), 1);
    QCOMPARE(answer.error(), missingField);
    Fields many = CRemoteCall::noteFields(session, "many", "c");
    // 201 attachments are one more than a note may have, which brings up the message with a number
    // in it.
    for (int i = 0; i < 201; ++i)
        many += Fields{{"attachment_ids[]", "0"},
                       {"attachment_local_ids[]", QByteArray::number(i)},
                       {"attachment_file_names[]", "f.png"},
                       {"attachment_content_sizes[]", "1"},
                       {"attachment_md5s[]", "m"}};
    answer = call("update_note_item", many);
    QCOMPARE(answer.result(), 6);
    QCOMPARE(answer.error(), chinese ? QStringLiteral("一条笔记最多只能有 200 个附件。")
                                     : QStringLiteral("A note can have at most 200 attachments."));

    // Register sends no language; a name taken is told in English.
    answer = call("register", {{"name", "speaker"}, {"email", "s@example.org"}, {"pwd", "secret1"}});
    QCOMPARE(answer.result(), 4);
    QVERIFY(answer.error().startsWith(QStringLiteral("The user name")));
}

namespace {

// All five fields are sent whatever they hold. That matters because an update without them leaves
// a stored repetition alone, while one with all of them empty removes it.
CRemoteCall::Fields repetition(const QByteArray &rule, const QByteArray &exceptions, const QByteArray &uid,
                               const QByteArray &recurrenceId, const QByteArray &end)
{
    return {{"rrule", rule},
            {"exdates", exceptions},
            {"series_uid", uid},
            {"recurrence_id", recurrenceId},
            {"end_at", end}};
}

} // namespace

void TestServerProtocol::repetitionIsKeptAndListed()
{
    const Session session = m_call->registerUser("repeats");
    // A yearly rule in the Chinese calendar, on day 10 of the leap month 4L. It has to come back
    // character for character, with its semicolons and equals signs.
    const QByteArray rule = "RSCALE=CHINESE;FREQ=YEARLY;BYMONTH=4L;BYMONTHDAY=10;SKIP=FORWARD";
    Answer answer = call("update_note_item", CRemoteCall::noteFields(session, "birthday", "x")
                                                 + repetition(rule, "2021-06-19 00:00:00", "uid-1", "", ""));
    QCOMPARE(answer.result(), 0);
    const QByteArray noteId = answer.text("note_id");
    // An override beside it, and a plain note without any.
    QCOMPARE(call("update_note_item", CRemoteCall::noteFields(session, "moved", "y", {}, "8")
                                          + repetition("", "", "uid-1", "2022-06-08 00:00:00", "2022-06-09 10:00:00"))
                 .result(),
             0);
    QCOMPARE(call("update_note_item", CRemoteCall::noteFields(session, "plain", "z", {}, "9")).result(), 0);

    // Does not go through listNotes(), because the key repeats stands beside the notes array,
    // which is all that method gives back. QCOMPARE leaves its function with a plain return,
    // impossible in a lambda that returns a value, so it sits in a small lambda of its own; a
    // failure is recorded there and the listing goes on.
    const auto listed = [&] {
        const Answer page = call("get_note_list_by_offset",
                                 session.credentials() + Fields{{"offset", "0"}, {"number", "10"}});
        // Newer clients learn from this key that the notes carry their repetition.
        [&] { QCOMPARE(page.head.value(QStringLiteral("repeats")).toInt(), 1); }();
        return page.head.value(QStringLiteral("notes")).toArray();
    };
    QJsonArray notes = listed();
    QCOMPARE(notes.size(), 3);
    QJsonObject series = notes.at(0).toObject();
    QCOMPARE(series.value(QStringLiteral("rrule")).toString(), QString::fromLatin1(rule));
    QCOMPARE(series.value(QStringLiteral("exdates")).toString(), QStringLiteral("2021-06-19 00:00:00"));
    QCOMPARE(series.value(QStringLiteral("series_uid")).toString(), QStringLiteral("uid-1"));
    // Fields sent empty are left out of the list and not listed as empty strings.
    QVERIFY(!series.contains(QStringLiteral("recurrence_id")));
    // The override is a note of its own, tied to the series by the shared series_uid; its
    // recurrence_id names the occurrence it stands for.
    const QJsonObject override = notes.at(1).toObject();
    QCOMPARE(override.value(QStringLiteral("recurrence_id")).toString(), QStringLiteral("2022-06-08 00:00:00"));
    QCOMPARE(override.value(QStringLiteral("end_at")).toString(), QStringLiteral("2022-06-09 10:00:00"));
    QVERIFY(!notes.at(2).toObject().contains(QStringLiteral("rrule")));

    // An older client's update sends none of the fields: the series keeps its rule.
    QCOMPARE(call("update_note_item", CRemoteCall::noteFields(session, "birthday!", "x2", noteId)).result(), 0);
    // The new title proves that the update was stored, so the rule was kept and not merely the
    // whole update ignored.
    series = listed().at(0).toObject();
    QCOMPARE(series.value(QStringLiteral("title")).toString(), QStringLiteral("birthday!"));
    QCOMPARE(series.value(QStringLiteral("rrule")).toString(), QString::fromLatin1(rule));

    // A newer client sending them all empty takes the repetition away.
    QCOMPARE(call("update_note_item",
                  CRemoteCall::noteFields(session, "birthday", "x3", noteId) + repetition("", "", "", "", ""))
                 .result(),
             0);
    QVERIFY(!listed().at(0).toObject().contains(QStringLiteral("rrule")));
    // Deleting a note takes its repetition with it.
    QCOMPARE(
        call("delete_note_item",
             session.credentials()
                 + Fields{{"note_id", notes.at(1).toObject().value(QStringLiteral("id")).toVariant().toByteArray()},
                          {"note_local_id", "8"}})
            .result(),
        0);
    // The series note, now without its rule, and the plain one are left.
    QCOMPARE(listed().size(), 2);
}

void TestServerProtocol::badRepetitionIsRefused_data()
{
    QTest::addColumn<QByteArray>("field");
    QTest::addColumn<QByteArray>("value");
    QTest::newRow("rule with markup") << QByteArray("rrule") << QByteArray("FREQ=DAILY<script>");
    QTest::newRow("exception not a date") << QByteArray("exdates") << QByteArray("2026-01-01 00:00:00,soon");
    QTest::newRow("recurrence id not a date") << QByteArray("recurrence_id") << QByteArray("yesterday");
    // The form is that of a date, but there is no month 13, so the value has to be checked and not
    // only its pattern.
    QTest::newRow("end not a date") << QByteArray("end_at") << QByteArray("2026-13-01 00:00:00");
    QTest::newRow("too long") << QByteArray("series_uid") << QByteArray(70000, 'u');
}

void TestServerProtocol::badRepetitionIsRefused()
{
    QFETCH(QByteArray, field);
    QFETCH(QByteArray, value);
    const Session session = m_call->registerUser("badrepeats");
    // Just the one bad field is added to an otherwise valid note, so the refusal can have no other
    // cause.
    const Answer answer = call("update_note_item", CRemoteCall::noteFields(session, "t", "c") + Fields{{field, value}});
    QCOMPARE(answer.result(), 1);
    // The message has to name the field; if it does not, the failure prints the message that came
    // instead.
    QVERIFY2(answer.error().contains(QString::fromLatin1(field)), qPrintable(answer.error()));
    // The whole insert is refused: the note must not be stored without its repetition.
    QVERIFY(listNotes(session).isEmpty());
}

// Runs the tests with a QCoreApplication, so no display is needed. The class uses Q_OBJECT inside
// a .cpp file, so the code moc makes for it has to be included after it, below.
QTEST_GUILESS_MAIN(TestServerProtocol)
#include "tst_serverprotocol.moc"
