// Every remote call driven by CNetworkManager against a real mirelo-server process.
#include "CAttachmentItem.h"
#include "CNetworkManager.h"
#include "CNoteItem.h"
#include "ServerProcess.h"
#include "StubHttpServer.h"

#include <QRandomGenerator>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <QSet>

#include <functional>
#include <memory>

namespace {

// One client session: a manager and a blocking helper that waits for each answer.
class Session
{
public:
    explicit Session(const QUrl &remoteUrl) { manager.setRemoteUrl(remoteUrl); }

    // Sends one request and blocks until it has been handled. True only means an answer was
    // processed: a refusal by the server also counts, so callers check result() themselves. If the
    // send itself returns false, the && skips the wait, so a rejected call fails at once and not
    // after 120 seconds.
    bool call(const std::function<bool(CNetworkManager &)> &send)
    {
        // Connected before the send, and a new spy for each call, so a signal from an earlier
        // request can't satisfy this wait.
        QSignalSpy handled(&manager, &CNetworkManager::readyReadyfinished);
        return send(manager) && handled.wait(120000);
    }

    CNetworkManager manager;
};

std::unique_ptr<CNoteItem> makeNote(int localId, const QString &title, const QByteArray &content)
{
    auto note = std::make_unique<CNoteItem>();
    note->setLocalId(localId);
    note->setTitle(title);
    note->setType(TypeSchedule);
    // Two seconds before midnight on the last day of February 2013. Even a small shift on the way
    // to the server and back would change the day and month, so comparing setAt() exposes time
    // zone or rounding errors.
    note->setSetAt(QDateTime(QDate(2013, 2, 28), QTime(23, 59, 58)));
    note->setContent(content);
    note->setState(StateNew);
    return note;
}

// Builds an HTML page with one inline image of the given raw size. The eight header bytes count
// towards that size, and base64 then makes the text about a third longer.
QByteArray pictureHtml(int bytes)
{
    // The fixed seed yields the same bytes on every run, so a failure with this content can be
    // reproduced.
    QRandomGenerator generator(20121010);
    QByteArray picture("\x89PNG\r\n\x1a\n", 8);
    picture.reserve(bytes);
    while (picture.size() < bytes)
        picture.append(char(generator.bounded(256)));
    return "<html><body><p>Picture:</p><p><img src=\"data:image/png;base64," + picture.toBase64()
           + "\" /></p></body></html>";
}

} // namespace

// Qt Test runs init() and cleanup() around each test function and again for each row of a _data
// table, so every case gets its own server process and a newly registered "alice". No test may
// rely on notes left by another.
class TestRemoteCalls : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void registerAndLoginGiveCredentials();
    void noteGoesThroughInsertListContentUpdateDelete();
    void contentComesBackByteForByte_data();
    void contentComesBackByteForByte();
    void titlesSurviveTheListAnswer_data();
    void titlesSurviveTheListAnswer();
    void pagesCoverEveryNoteOnce();
    void pulseStampFollowsChanges();
    void attachmentsAreListedAndDeleted();
    void otherAccountsNotesAreRefused();
    void forgedCredentialsAreRefused();

private:
    // Registers a fresh account and leaves the session logged in with it.
    bool signUp(Session &session, const QString &name);
    // Returns the server's id for the new note, or -1 on failure. The note itself is not given
    // that id; a test that later updates or deletes it must call setServerId() first.
    int insert(Session &session, CNoteItem &note);
    QList<CNoteItem *> listAll(Session &session, int pageSize = 10);

    std::unique_ptr<ServerProcess> m_server;
    std::unique_ptr<Session> m_alice;
};

void TestRemoteCalls::initTestCase()
{
    // Must precede the first session: from here on QStandardPaths yields test locations, keeping
    // the run away from the user's own settings and data.
    QStandardPaths::setTestModeEnabled(true);
}

void TestRemoteCalls::init()
{
    m_server = std::make_unique<ServerProcess>();
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    m_alice = std::make_unique<Session>(m_server->remoteUrl());
    // Registration of the same name has to succeed before every test, which works only if the
    // server starts without the accounts of the previous run.
    QVERIFY(signUp(*m_alice, "alice"));
}

void TestRemoteCalls::cleanup()
{
    // The client goes first, while its server is still running. The log is read next, because the
    // last reset destroys the object that holds it.
    m_alice.reset();
    if (QTest::currentTestFailed() && m_server)
        qWarning().noquote() << "server log:\n" << QString::fromUtf8(m_server->log().right(4000));
    m_server.reset();
}

bool TestRemoteCalls::signUp(Session &session, const QString &name)
{
    // The password follows from the name, for example "secret alice" for "alice".
    // registerAndLoginGiveCredentials() logs in with that text, so the two must change together.
    if (!session.call([&name](CNetworkManager &m) { return m.registerUser(name, "secret " + name, name + "@x.org"); }))
        return false;
    if (session.manager.action() != u"register" || session.manager.result() != 0)
        return false;
    // A zero result alone is not enough: later calls need a positive user id and a token, so a
    // registration that leaves either out counts as failed.
    return session.manager.userIdNumber() > 0 && !session.manager.loginToken().isEmpty();
}

int TestRemoteCalls::insert(Session &session, CNoteItem &note)
{
    if (!session.call([&note](CNetworkManager &m) { return m.updateNoteItem(&note, false); }))
        return -1;
    if (session.manager.action() != u"insert_note_item" || session.manager.result() != 0)
        return -1;
    // The answer must carry back the local id that was sent, which ties the new server id to this
    // very note.
    if (session.manager.value("note_local_id").toInt() != note.localId())
        return -1;
    return session.manager.value("note_id").toInt();
}

// The caller owns the returned notes.
QList<CNoteItem *> TestRemoteCalls::listAll(Session &session, int pageSize)
{
    // Collects pages until one comes back shorter than pageSize. With 20 notes and pages of 10,
    // the third request at offset 20 returns nothing and ends the loop. A failed call ends it too,
    // and the result then holds only the pages read so far, so tests compare its size first.
    QList<CNoteItem *> all;
    for (int offset = 0;; offset += pageSize) {
        if (!session.call([&](CNetworkManager &m) { return m.getNoteListByOffset(offset, pageSize); }))
            break;
        if (session.manager.result() != 0 || !session.manager.noteListReceived())
            break;
        // Counted before the exchange below, which leaves the manager's list empty.
        const qsizetype count = session.manager.noteList().size();
        // Moves the pointers out and leaves an empty list behind, so the manager no longer holds
        // notes that the caller will delete.
        all += std::exchange(session.manager.noteList(), {});
        // Cleared so that the check on the next round reflects the next page and not this one.
        session.manager.setNoteListReceived(false);
        if (count < pageSize)
            break;
    }
    return all;
}

void TestRemoteCalls::registerAndLoginGiveCredentials()
{
    CNetworkManager &m = m_alice->manager;
    QCOMPARE(m.userName(), QString("alice"));
    const int userId = m.userIdNumber();
    const QString firstToken = m.loginToken();

    // Names are unique.
    Session other(m_server->remoteUrl());
    QVERIFY(other.call([](CNetworkManager &s) { return s.registerUser("alice", "x", "a@b.c"); }));
    QVERIFY(other.manager.result() != 0);
    QVERIFY(!other.manager.error().isEmpty());
    // A refused registration must leave the session without an identity, shown by -1.
    QCOMPARE(other.manager.userIdNumber(), -1);

    // Alice's session holds a valid token at this point. The failed login has to drop it, not keep
    // the old one beside an error.
    QVERIFY(m_alice->call([](CNetworkManager &s) { return s.login("alice", "wrong"); }));
    QCOMPARE(m.action(), QString("login"));
    QVERIFY(m.result() != 0);
    QVERIFY(!m.error().isEmpty());
    QVERIFY(m.loginToken().isEmpty());

    QVERIFY(m_alice->call([](CNetworkManager &s) { return s.login("alice", "secret alice"); }));
    QCOMPARE(m.result(), 0);
    QCOMPARE(m.userIdNumber(), userId);
    QCOMPARE(m.userName(), QString("alice"));
    QVERIFY(!m.loginToken().isEmpty());
    // Each login issues a new token, while the user id stays the one given at registration.
    QVERIFY(m.loginToken() != firstToken);
    QVERIFY(!m_server->log().contains("secret alice"));
    QVERIFY(!m_server->log().contains(m.loginToken().toUtf8()));
}

void TestRemoteCalls::noteGoesThroughInsertListContentUpdateDelete()
{
    CNetworkManager &m = m_alice->manager;
    auto note = makeNote(7, "First", "<p>one</p>");
    const int serverId = insert(*m_alice, *note);
    QVERIFY(serverId > 0);
    note->setServerId(serverId);

    int amount = -1;
    // amount() returns false as long as no count has arrived. The test then lets the event loop
    // run until amountReceived() turns true, and only the second call fills the variable.
    QVERIFY(!m.amount(amount));
    QTRY_VERIFY_WITH_TIMEOUT(m.amountReceived(), 10000);
    QVERIFY(m.amount(amount));
    QCOMPARE(amount, 1);

    QList<CNoteItem *> listed = listAll(*m_alice);
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.at(0)->serverId(), serverId);
    QCOMPARE(listed.at(0)->title(), QString("First"));
    QCOMPARE(listed.at(0)->type(), int(TypeSchedule));
    QCOMPARE(listed.at(0)->setAt(), note->setAt());
    // The list is checked by digest; the content is fetched separately below and arrives in
    // remainder(), not in value().
    QCOMPARE(listed.at(0)->md5(), note->md5());
    qDeleteAll(listed);

    QVERIFY(m_alice->call([&](CNetworkManager &s) { return s.getNoteContent(serverId); }));
    QCOMPARE(m.action(), QString("get_note_content"));
    QCOMPARE(m.value("note_id").toInt(), serverId);
    QCOMPARE(m.remainder(), note->content());

    note->setTitle("Changed");
    note->setContent("<p>two</p>");
    note->setSetAt(QDateTime(QDate(2014, 1, 2), QTime(3, 4, 5)));
    QVERIFY(m_alice->call([&](CNetworkManager &s) { return s.updateNoteItem(note.get(), true); }));
    QCOMPARE(m.action(), QString("update_note_item"));
    QCOMPARE(m.result(), 0);
    QCOMPARE(m.value("note_id").toInt(), serverId);
    QCOMPARE(m.value("note_local_id").toInt(), 7);

    listed = listAll(*m_alice);
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.at(0)->title(), QString("Changed"));
    QCOMPARE(listed.at(0)->setAt(), note->setAt());
    QCOMPARE(listed.at(0)->md5(), note->md5());
    qDeleteAll(listed);

    QVERIFY(m_alice->call([&](CNetworkManager &s) { return s.deleteNoteItem(note.get()); }));
    QCOMPARE(m.action(), QString("delete_note_item"));
    QCOMPARE(m.result(), 0);
    QCOMPARE(m.value("note_local_id").toInt(), 7);
    QVERIFY(listAll(*m_alice).isEmpty());

    // Gone means gone: neither content nor a second deletion.
    QVERIFY(m_alice->call([&](CNetworkManager &s) { return s.getNoteContent(serverId); }));
    QVERIFY(m.result() != 0);
    QVERIFY(m.remainder().isEmpty());
    // The note still carries its old server id, so this asks for a deletion of something that no
    // longer exists and must be refused.
    QVERIFY(m_alice->call([&](CNetworkManager &s) { return s.deleteNoteItem(note.get()); }));
    QVERIFY(m.result() != 0);
}

void TestRemoteCalls::contentComesBackByteForByte_data()
{
    QTest::addColumn<QByteArray>("content");

    QTest::newRow("empty") << QByteArray();
    QTest::newRow("backslashes and quotes")
        << QByteArray("C:\\new\\table \\\\server\\share \"quoted\" \\\"both\\\" \\u0041 \\n \\r \\t \\/ end\\");
    // The content repeats the "action" and "result" keys of an answer, with a non-zero result. A
    // parser that searches the whole body would pick up these values instead of the real ones.
    QTest::newRow("json-looking html") << QByteArray(
        "{\"action\":\"login\",\"result\":1}<p style=\"a:b\">[x, (y)] 'z'</p>");
    QTest::newRow("line breaks") << QByteArray("line one\r\nline two\nline three\r\n\r\n");
    QByteArray everyCharacter;
    // Codes 1 to 0x7FF cover the one-byte and two-byte UTF-8 forms: 127 + 2 * 1920 = 3967 bytes.
    // The next line adds one three-byte and one four-byte character, 3974 in all. Zero is left
    // out.
    for (uint code = 1; code < 0x800; ++code)
        everyCharacter += QString(QChar(char16_t(code))).toUtf8();
    everyCharacter += "\xe4\xbc\x9a\xf0\x9f\x98\x80";
    QTest::newRow("binary-looking text") << everyCharacter;
    // 3900 * 1024 = 3,993,600 raw bytes become 5,324,800 base64 characters, hence the name of the
    // row.
    QTest::newRow("5 MB picture") << pictureHtml(3900 * 1024);
}

void TestRemoteCalls::contentComesBackByteForByte()
{
    QFETCH(QByteArray, content);
    auto note = makeNote(1, "Content", content);
    const int serverId = insert(*m_alice, *note);
    QVERIFY(serverId > 0);

    CNetworkManager &m = m_alice->manager;
    QVERIFY(m_alice->call([&](CNetworkManager &s) { return s.getNoteContent(serverId); }));
    QCOMPARE(m.result(), 0);
    // Sizes are compared first because a mismatch prints both numbers, whereas the QVERIFY below
    // only says that the bytes differ.
    QCOMPARE(m.remainder().size(), content.size());
    QVERIFY(m.remainder() == content);
    // The note takes over the returned bytes, so the digest check below compares the listed value
    // with what was actually downloaded.
    note->setContent(m.remainder());

    const QList<CNoteItem *> listed = listAll(*m_alice);
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.at(0)->md5(), note->md5());
    qDeleteAll(listed);
}

void TestRemoteCalls::titlesSurviveTheListAnswer_data()
{
    QTest::addColumn<QString>("title");
    // Titles travel inside the list answer among other fields, so a quote or backslash handled
    // wrongly could cut the title short or spill into its neighbours.
    QTest::newRow("quotes and backslashes") << QString("say \"hi\" \\ C:\\new \\\" \\\\\" \\u0041 \\/");
    QTest::newRow("separators") << QString("a, b: [c] {d} (e) 'f'");
    QTest::newRow("control characters") << QString("tab\there\rcr\nnl");
    QTest::newRow("non-ASCII") << QString::fromUtf8("R\xc3\xa9union \xe4\xbc\x9a\xe8\xae\xae \xf0\x9f\x98\x80");
}

void TestRemoteCalls::titlesSurviveTheListAnswer()
{
    QFETCH(QString, title);
    auto note = makeNote(3, title, "x");
    QVERIFY(insert(*m_alice, *note) > 0);
    const QList<CNoteItem *> listed = listAll(*m_alice);
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.at(0)->title(), title);
    qDeleteAll(listed);
}

void TestRemoteCalls::pagesCoverEveryNoteOnce()
{
    QSet<int> inserted;
    for (int i = 1; i <= 23; ++i) {
        auto note = makeNote(i, QStringLiteral("Note %1").arg(i), QByteArray::number(i));
        const int id = insert(*m_alice, *note);
        QVERIFY(id > 0);
        inserted.insert(id);
    }
    CNetworkManager &m = m_alice->manager;
    QList<int> pageSizes;
    QList<int> order;
    // Pages are read by hand, not through listAll(), to record the size of each. The notes stay
    // with the manager, and each answer has to replace the previous page: if pages piled up, the
    // sizes would not be 10, 10 and 3.
    for (int offset = 0;; offset += 10) {
        QVERIFY(m_alice->call([offset](CNetworkManager &s) { return s.getNoteListByOffset(offset, 10); }));
        QCOMPARE(m.result(), 0);
        pageSizes << int(m.noteList().size());
        for (const CNoteItem *note : m.noteList())
            order << note->serverId();
        if (m.noteList().size() < 10)
            break;
    }
    QCOMPARE(pageSizes, QList<int>({10, 10, 3}));
    // The set drops duplicates, so equality only proves that no note is missing. The count of 23
    // below proves that none came twice.
    QCOMPARE(QSet<int>(order.begin(), order.end()), inserted);
    QCOMPARE(order.size(), 23);

    // The order is stable from one pass to the next.
    QList<int> again;
    const QList<CNoteItem *> listed = listAll(*m_alice);
    for (const CNoteItem *note : listed)
        again << note->serverId();
    qDeleteAll(listed);
    QCOMPARE(again, order);
}

void TestRemoteCalls::pulseStampFollowsChanges()
{
    CNetworkManager &m = m_alice->manager;
    QVERIFY(m_alice->call([](CNetworkManager &s) { return s.userPulse(); }));
    QCOMPARE(m.action(), QString("user_pulse"));
    QCOMPARE(m.result(), 0);
    // This first stamp may be empty for an account without notes; a filled one is required only
    // after the insert.
    const QString before = m.dataUpdatedAt();

    QVERIFY(m_alice->call([](CNetworkManager &s) { return s.userPulse(); }));
    QCOMPARE(m.dataUpdatedAt(), before);

    auto note = makeNote(1, "n", "c");
    QVERIFY(insert(*m_alice, *note) > 0);
    QVERIFY(m_alice->call([](CNetworkManager &s) { return s.userPulse(); }));
    QVERIFY(!m.dataUpdatedAt().isEmpty());
    QVERIFY(m.dataUpdatedAt() != before);
}

void TestRemoteCalls::attachmentsAreListedAndDeleted()
{
    auto note = makeNote(4, "with files", "c");
    QList<CAttachmentItem *> files;
    for (int i = 1; i <= 2; ++i) {
        auto *attachment = new CAttachmentItem;
        attachment->setLocalId(i);
        attachment->setFileName(QStringLiteral("f%1.txt").arg(i));
        // One "a" for the first file and two for the second, so their digests differ and a mix-up
        // would show.
        attachment->setContent(QByteArray(i, 'a'));
        files << attachment;
    }
    note->setAttachments(files);
    // The test frees its items here but reads note->attachments() further down, so it depends on
    // the note having its own copies.
    qDeleteAll(files);
    QVERIFY(insert(*m_alice, *note) > 0);

    QList<CNoteItem *> listed = listAll(*m_alice);
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.at(0)->attachments().size(), 2);
    QCOMPARE(listed.at(0)->attachments().at(0)->fileName(), QString("f1.txt"));
    QCOMPARE(listed.at(0)->attachments().at(1)->md5(), note->attachments().at(1)->md5());
    // The server id is copied into a separate item because the listed notes, and their attachments
    // with them, are deleted before the request is sent.
    CAttachmentItem gone;
    gone.setServerId(listed.at(0)->attachments().at(0)->serverId());
    QVERIFY(gone.serverId() > 0);
    qDeleteAll(listed);

    CNetworkManager &m = m_alice->manager;
    QVERIFY(m_alice->call([&](CNetworkManager &s) { return s.deleteAttachmentItem(&gone); }));
    QCOMPARE(m.action(), QString("delete_attachment_item"));
    QCOMPARE(m.result(), 0);
    listed = listAll(*m_alice);
    QCOMPARE(listed.at(0)->attachments().size(), 1);
    QCOMPARE(listed.at(0)->attachments().at(0)->fileName(), QString("f2.txt"));
    qDeleteAll(listed);
}

void TestRemoteCalls::otherAccountsNotesAreRefused()
{
    auto secret = makeNote(1, "alice only", "private words");
    QList<CAttachmentItem *> files{new CAttachmentItem};
    files.at(0)->setFileName("a.txt");
    secret->setAttachments(files);
    qDeleteAll(files);
    const int aliceNote = insert(*m_alice, *secret);
    QVERIFY(aliceNote > 0);
    secret->setServerId(aliceNote);
    QList<CNoteItem *> listed = listAll(*m_alice);
    CAttachmentItem aliceFile;
    aliceFile.setServerId(listed.at(0)->attachments().at(0)->serverId());
    qDeleteAll(listed);

    Session bob(m_server->remoteUrl());
    QVERIFY(signUp(bob, "bob"));
    CNetworkManager &b = bob.manager;

    QVERIFY(bob.call([&](CNetworkManager &s) { return s.getNoteContent(aliceNote); }));
    QVERIFY(b.result() != 0);
    QVERIFY(!b.remainder().contains("private"));

    auto takeover = makeNote(9, "bob was here", "overwritten");
    // Bob's note carries the server id of Alice's, so his update and delete requests aim at her
    // note.
    takeover->setServerId(aliceNote);
    QVERIFY(bob.call([&](CNetworkManager &s) { return s.updateNoteItem(takeover.get(), true); }));
    QVERIFY(b.result() != 0);
    QVERIFY(bob.call([&](CNetworkManager &s) { return s.deleteNoteItem(takeover.get()); }));
    QVERIFY(b.result() != 0);
    QVERIFY(bob.call([&](CNetworkManager &s) { return s.deleteAttachmentItem(&aliceFile); }));
    QVERIFY(b.result() != 0);
    QVERIFY(listAll(bob).isEmpty());
    // Starts at -1 so that the expected 0 can only come from the call. The macro repeats amount()
    // until it returns true.
    int amount = -1;
    QVERIFY(!b.amount(amount));
    QTRY_VERIFY_WITH_TIMEOUT(b.amount(amount), 10000);
    QCOMPARE(amount, 0);

    // Alice's note is untouched.
    listed = listAll(*m_alice);
    QCOMPARE(listed.size(), 1);
    QCOMPARE(listed.at(0)->title(), QString("alice only"));
    // The refusals alone would not prove that nothing was written, so title, digest, attachment
    // count and content are all read again through Alice's session.
    QCOMPARE(listed.at(0)->md5(), secret->md5());
    QCOMPARE(listed.at(0)->attachments().size(), 1);
    qDeleteAll(listed);
    QVERIFY(m_alice->call([&](CNetworkManager &s) { return s.getNoteContent(aliceNote); }));
    QCOMPARE(m_alice->manager.remainder(), QByteArray("private words"));
}

void TestRemoteCalls::forgedCredentialsAreRefused()
{
    auto note = makeNote(1, "mine", "mine");
    const int aliceNote = insert(*m_alice, *note);
    QVERIFY(aliceNote > 0);
    // Needed for the delete attempts below: they must name a note that really exists, so that only
    // the credentials can be the reason for refusal.
    note->setServerId(aliceNote);
    const QByteArray aliceId = m_alice->manager.userId().toUtf8();

    Session bob(m_server->remoteUrl());
    QVERIFY(signUp(bob, "bob"));
    const QByteArray bobToken = bob.manager.loginToken().toUtf8();

    // Credentials only ever come from an answer, so a stub answers the login with forged ones.
    StubHttpServer stub;
    QVERIFY(stub.listen());
    const QList<QPair<QByteArray, QByteArray>> forgeries{
        {aliceId, bobToken}, // someone else's id with one's own token
        {aliceId, "00112233445566778899aabbccddeeff"}, // a made-up token
        {aliceId, "x"},
        {"abc", bobToken},
    };
    for (const auto &forged : forgeries) {
        Session forger(stub.remoteUrl());
        // Queued before the login so that the stub has its answer ready. The user id is sent as a
        // string, which lets the "abc" row through as valid JSON.
        stub.enqueue("{\"action\":\"login\",\"result\":0,\"user_id\":\"" + forged.first + "\",\"login_token\":\""
                     + forged.second + "\"}");
        // Only the arrival of an answer is checked, not the login result, so a client that turns
        // down an id like "abc" itself passes as well.
        QVERIFY(forger.call([](CNetworkManager &s) { return s.login("alice", "guess"); }));
        // The same manager now points at the real server and takes along whatever it kept from the
        // stub's answer. A new session would have no credentials to test.
        forger.manager.setRemoteUrl(m_server->remoteUrl());
        CNetworkManager &f = forger.manager;

        // Each call must complete, report a non-zero result and, where it would deliver data,
        // leave nothing behind in the manager.
        QVERIFY(forger.call([](CNetworkManager &s) { return s.getAmountOfNotes(); }));
        QVERIFY(f.result() != 0);
        QVERIFY(!f.amountReceived());
        QVERIFY(forger.call([](CNetworkManager &s) { return s.getNoteListByOffset(0, 10); }));
        QVERIFY(f.result() != 0);
        QVERIFY(f.noteList().isEmpty());
        QVERIFY(forger.call([&](CNetworkManager &s) { return s.getNoteContent(aliceNote); }));
        QVERIFY(f.result() != 0);
        QVERIFY(f.remainder().isEmpty());
        QVERIFY(forger.call([&](CNetworkManager &s) { return s.deleteNoteItem(note.get()); }));
        QVERIFY(f.result() != 0);
        QVERIFY(forger.call([](CNetworkManager &s) { return s.userPulse(); }));
        QVERIFY(f.result() != 0);
        QVERIFY(f.dataUpdatedAt().isEmpty());
    }

    // Every round tried to delete this note, so reading it back with real credentials shows that
    // none of the attempts took effect.
    QVERIFY(m_alice->call([&](CNetworkManager &s) { return s.getNoteContent(aliceNote); }));
    QCOMPARE(m_alice->manager.remainder(), QByteArray("mine"));
}

// Runs on QCoreApplication: the network calls need an event loop but no display.
QTEST_GUILESS_MAIN(TestRemoteCalls)
#include "tst_remotecalls.moc"
