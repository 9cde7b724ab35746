// Several mirelo-server instances on one database, eight clients at once: two
// clients per account, each on another instance, inserting (and repeating
// inserts), updating one shared note with its base version, and deleting.
// Afterwards every account holds exactly the notes its clients made, once.
//
// By default two server processes share one SQLite file; scripts/test-stack.sh
// points MIRELO_TEST_INSTANCE_URLS at instances on PostgreSQL.
#include "CRemoteCall.h"
#include "CServerFixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QNetworkReply>
#include <QSet>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using Answer = CRemoteCall::Answer;
using Fields = CRemoteCall::Fields;
using Session = CRemoteCall::Session;

namespace {

// Has to be even, because clients c and c + 1 share an account for even c: 8 clients make 4
// accounts.
constexpr int kClients = 8;
constexpr int kRounds = 6;

// One simulated device: the account it belongs to, the instance it talks to and what it should
// find stored at the end.
struct Client
{
    int account = 0;
    // Not owned; it points into the test's list of servers, which has to outlive the clients.
    CRemoteCall *server = nullptr;
    Session session;
    // The version of the shared note this client was last told, sent as the base of its next
    // update. A new note is expected to have version 1.
    qint64 sharedVersion = 1;
    QList<QByteArray> myNotes; // ids, in insert order; deleted ones removed
    QSet<QByteArray> deleted;
};

// A call that was started but not yet waited for. Keeping what it was lets the answers be checked
// after the whole round has been sent.
struct Pending
{
    int client;
    QByteArray what; // "insert", "repeat", "update", "delete"
    // A repeat must be answered with this id. For a delete it holds the note's id but is not
    // compared; for the other calls it is empty.
    QByteArray expectedId;
    // finish takes the answer and schedules the reply for deletion, so it may be used for one
    // finish only.
    QNetworkReply *reply;
};

} // namespace

// The tests run on one database that is emptied only at the start. They stay apart by using
// different account names, so a new test needs names of its own.
class TestServerConcurrency : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void clientsOnTwoInstancesLoseAndDuplicateNothing();
    void oneNameRegisteredEverywhereAtOnceMakesOneAccount();
    void logoutOnOneInstanceEndsTheSessionOnAll();
    void pageFollowsChangesMadeOnAnotherInstance_data();
    void pageFollowsChangesMadeOnAnotherInstance();
    void parallelWritersAndReadersAreNeverRefused();

private:
    std::unique_ptr<CServerFixture> m_first;
    std::unique_ptr<CServerFixture> m_second;
    // The instances under test. Some tests spread calls over the whole list, others take the first
    // and the last, which are the same instance if only one address is given.
    QList<QUrl> m_urls;
};

void TestServerConcurrency::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    const QString listed = qEnvironmentVariable("MIRELO_TEST_INSTANCE_URLS");
    if (!listed.isEmpty()) {
        for (const QString &url : listed.split(QLatin1Char(',')))
            m_urls.append(QUrl(url));
        // Emptied through a fixture that starts nothing.
        qputenv("MIRELO_TEST_SERVER_URL", m_urls.constFirst().toString().toUtf8());
        m_first = std::make_unique<CServerFixture>();
        QVERIFY2(m_first->start(), qPrintable(m_first->errorString()));
        return;
    }
    m_first = std::make_unique<CServerFixture>();
    QVERIFY2(m_first->start(), qPrintable(m_first->errorString()));
    m_second = std::make_unique<CServerFixture>();
    // With SQLite the second server gets the first one's file through a further --db after the
    // fixture's own. With PostgreSQL both read the same address from the environment and need no
    // argument.
    const QStringList sameDatabase = CServerFixture::target() == CServerFixture::Target::LocalSQLite
                                         ? QStringList{QStringLiteral("--db"), m_first->databasePath()}
                                         : QStringList{};
    // On PostgreSQL this start empties the shared database once more, which does no harm as
    // nothing has been stored yet.
    QVERIFY2(m_second->start(sameDatabase), qPrintable(m_second->errorString()));
    m_urls = {m_first->url(QString()), m_second->url(QString())};
}

void TestServerConcurrency::cleanupTestCase()
{
    // The second server stops first, because with SQLite it works on a file in the first fixture's
    // folder.
    if (m_second)
        QVERIFY(m_second->stop());
    if (m_first)
        QVERIFY(m_first->stop());
}

void TestServerConcurrency::clientsOnTwoInstancesLoseAndDuplicateNothing()
{
    std::vector<std::unique_ptr<CRemoteCall>> servers;
    // Each instance gets a CRemoteCall with its own network manager. The unique pointers keep the
    // addresses stable for the raw pointers in the clients.
    for (const QUrl &url : std::as_const(m_urls))
        servers.push_back(std::make_unique<CRemoteCall>(url));

    QList<Client> clients(kClients);
    QList<QByteArray> sharedNote(kClients / 2);
    // The order matters: an even client registers the account and adds the shared note, and the
    // odd one after it can then log in to that account.
    for (int c = 0; c < kClients; ++c) {
        Client &client = clients[c];
        client.account = c / 2;
        // Neighbouring clients land on different instances when there are two: clients 4 and 5
        // share account 2, one on the first server and one on the second.
        client.server = servers.at(size_t(c) % servers.size()).get();
        const QByteArray name = "racer" + QByteArray::number(client.account);
        if (c % 2 == 0) {
            client.session = client.server->registerUser(name);
            const Answer made = client.server->post(
                "update_note_item",
                CRemoteCall::noteFields(client.session, "shared-a" + QByteArray::number(c / 2), "0"));
            QCOMPARE(made.result(), 0);
            sharedNote[c / 2] = made.text("note_id");
        } else {
            // secret1 is the default password of registerUser, which the even client has just
            // used.
            const Answer login = client.server->post("login", {{"name", name}, {"pwd", "secret1"}});
            QCOMPARE(login.result(), 0);
            client.session = {login.text("user_id"), login.text("login_token")};
        }
        QVERIFY(!client.session.token.isEmpty());
    }

    // Counts accepted updates per account over all rounds, for the version check at the end.
    QList<int> sharedWins(kClients / 2, 0);
    for (int round = 0; round < kRounds; ++round) {
        // All calls of a round are started before the first answer is awaited, so the clients'
        // requests overlap on the instances.
        QList<Pending> pending;
        for (int c = 0; c < kClients; ++c) {
            Client &client = clients[c];
            // Client 5 in round 3 gets the tag a2-c5-r3. It names account, client and round, so
            // each insert has a title of its own.
            const QByteArray tag = "a" + QByteArray::number(client.account) + "-c" + QByteArray::number(c) + "-r"
                                   + QByteArray::number(round);
            // The key, such as dev5:3, depends on the client and the round asked for, while the
            // tag is the current round's. A repeat therefore sends the old key with a new title
            // and body, and must still be answered with the old note.
            auto insert = [&](int forRound) {
                return CRemoteCall::noteFields(client.session, tag, "body " + tag, {}, QByteArray::number(forRound))
                       + Fields{{"client_key", "dev" + QByteArray::number(c) + ":" + QByteArray::number(forRound)}};
            };
            pending.append({c, "insert", {}, client.server->begin("update_note_item", insert(round))});
            // The last entry of myNotes is the insert of the round before: a round appends one id,
            // and deletes take from the front and only while another note remains.
            if (round > 0 && !client.myNotes.isEmpty())
                pending.append({c, "repeat", client.myNotes.constLast(),
                                client.server->begin("update_note_item", insert(round - 1))});
            Fields update = CRemoteCall::noteFields(client.session, "shared-a" + QByteArray::number(client.account),
                                                    tag, sharedNote.at(client.account));
            // Both clients of an account hold the same version here, so their updates compete.
            // From base 1, one is accepted and makes version 2, and the other is refused; both
            // must learn version 2 for the next round to be a fair race.
            update.append({"base_version", QByteArray::number(client.sharedVersion)});
            pending.append({c, "update", {}, client.server->begin("update_note_item", update)});
            // True in rounds 2 and 5, so a client inserts six notes, deletes two and keeps four.
            // The size check leaves the newest note alone, which the repeat of the same round
            // refers to.
            if (round % 3 == 2 && client.myNotes.size() > 1) {
                // The id leaves myNotes when the delete is sent, not when it is answered; the
                // answer is required to be a success below.
                const QByteArray victim = client.myNotes.takeFirst();
                client.deleted.insert(victim);
                pending.append({c, "delete", victim,
                                client.server->begin("delete_note_item",
                                                     client.session.credentials() + Fields{{"note_id", victim}})});
            }
        }
        QList<int> roundWins(kClients / 2, 0);
        // Answers are taken in the order of sending, whatever order they arrive in; wait copes
        // with replies that have already finished.
        for (const Pending &call : std::as_const(pending)) {
            Client &client = clients[call.client];
            const Answer answer = client.server->finish(call.reply);
            if (call.what == "insert") {
                QCOMPARE(answer.result(), 0);
                client.myNotes.append(answer.text("note_id"));
            } else if (call.what == "repeat") {
                QCOMPARE(answer.result(), 0);
                // A repeated insert has to name the note made the first time instead of a second
                // one.
                QCOMPARE(answer.text("note_id"), call.expectedId);
            } else if (call.what == "update") {
                // Result 9 is accepted as the answer to the update that lost the race; anything
                // else but 0 fails the test.
                QVERIFY2(answer.result() == 0 || answer.result() == 9, qPrintable(answer.error()));
                // Taken from accepted and refused answers alike: the loser needs the current
                // version, or its next update would start from an old base.
                client.sharedVersion = answer.text("version").toLongLong();
                if (answer.result() == 0)
                    ++roundWins[client.account];
            } else {
                QCOMPARE(answer.result(), 0);
            }
        }
        // Both clients of an account sent the same base version: exactly one of them wins.
        QCOMPARE(roundWins, QList<int>(kClients / 2, 1));
        for (int a = 0; a < kClients / 2; ++a)
            sharedWins[a] += roundWins.at(a);
    }

    // Each account should now hold the shared note and four notes from each of its two clients,
    // nine in all, which fits well into a page of 100.
    for (qsizetype a = 0; a < kClients / 2; ++a) {
        const Client &first = clients.at(2 * a);
        // Deleted notes are already missing from myNotes, so one that came back would show up as
        // an extra id.
        QSet<QByteArray> expected{sharedNote.at(a)};
        for (const Client &client : {clients.at(2 * a), clients.at(2 * a + 1)})
            for (const QByteArray &id : client.myNotes)
                expected.insert(id);
        const Answer listed = first.server->post(
            "get_note_list_by_offset", first.session.credentials() + Fields{{"offset", "0"}, {"number", "100"}});
        QSet<QByteArray> stored;
        QStringList titles;
        for (const QJsonValue value : listed.head.value(QStringLiteral("notes")).toArray()) {
            const QJsonObject note = value.toObject();
            // The id is turned into decimal text, the same form that Answer::text gave when the
            // note was made.
            const QByteArray id = QByteArray::number(note.value(QStringLiteral("id")).toInteger());
            // Checked before the insert, because a set would silently swallow a note listed twice.
            QVERIFY2(!stored.contains(id), id.constData());
            stored.insert(id);
            const QString title = note.value(QStringLiteral("title")).toString();
            // A title of another account would mean that notes crossed over. The shared note keeps
            // its title, since the updates send the same one and change only the content.
            QVERIFY2(title.startsWith(QStringLiteral("a%1-").arg(a)) || title == QStringLiteral("shared-a%1").arg(a),
                     qPrintable(title));
            // One accepted update per round raises the version by one: 1 + 6 = 7 after six rounds.
            if (id == sharedNote.at(a))
                QCOMPARE(note.value(QStringLiteral("version")).toInteger(), 1 + sharedWins.at(a));
            titles.append(title);
        }
        QCOMPARE(stored, expected);
        // Insert titles are unique, so a double title shows a note stored twice under different
        // ids, or a repeat that overwrote the older note with the current tag.
        QCOMPARE(QSet<QString>(titles.cbegin(), titles.cend()).size(), titles.size());
    }
}

void TestServerConcurrency::oneNameRegisteredEverywhereAtOnceMakesOneAccount()
{
    std::vector<std::unique_ptr<CRemoteCall>> servers;
    for (const QUrl &url : std::as_const(m_urls))
        servers.push_back(std::make_unique<CRemoteCall>(url));
    // All in flight at once, over every instance, each with its own password.
    QList<QPair<CRemoteCall *, QNetworkReply *>> pending;
    for (int c = 0; c < kClients; ++c) {
        CRemoteCall *server = servers.at(size_t(c) % servers.size()).get();
        // The passwords differ by client, so a later login can tell whose registration was stored.
        pending.append({server, server->begin("register", {{"name", "samename"},
                                                           {"email", "same@example.org"},
                                                           {"pwd", "secret" + QByteArray::number(c)}})});
    }
    int winner = -1;
    for (int c = 0; c < pending.size(); ++c) {
        const Answer answer = pending.at(c).first->finish(pending.at(c).second);
        if (answer.result() == 0) {
            // A second success fails here, because winner is then no longer -1.
            QCOMPARE(winner, -1);
            winner = c;
        } else {
            // Every other registration must be refused with result 4, not with a storage error or
            // a second account.
            QCOMPARE(answer.result(), 4);
        }
    }
    QVERIFY(winner >= 0);
    // The one account has the winner's password, whichever instance is asked.
    for (const auto &server : servers) {
        QCOMPARE(server->post("login", {{"name", "samename"}, {"pwd", "secret" + QByteArray::number(winner)}}).result(),
                 0);
        // The neighbour of the winner is one of the losers, and the remainder wraps 7 to 0. Its
        // password must be refused with result 3, which shows that a losing call left nothing
        // behind.
        QCOMPARE(
            server
                ->post("login", {{"name", "samename"}, {"pwd", "secret" + QByteArray::number((winner + 1) % kClients)}})
                .result(),
            3);
    }
}

// The account has two sessions, made on different instances. Ending the first through the second
// instance must be noticed by both, and the other session must go on.
void TestServerConcurrency::logoutOnOneInstanceEndsTheSessionOnAll()
{
    CRemoteCall first(m_urls.constFirst());
    CRemoteCall second(m_urls.constLast());
    const Session leaving = first.registerUser("leaver");
    QVERIFY(!leaving.token.isEmpty());
    const Answer login = second.post("login", {{"name", "leaver"}, {"pwd", "secret1"}});
    QCOMPARE(login.result(), 0);
    const Session staying{login.text("user_id"), login.text("login_token")};

    QCOMPARE(second.post("logout", leaving.credentials()).result(), 0);
    for (CRemoteCall *server : {&first, &second}) {
        // Result 2 is what a call with an ended session is expected to give.
        QCOMPARE(server->post("user_pulse", leaving.credentials()).result(), 2);
        QCOMPARE(server->post("user_pulse", staying.credentials()).result(), 0);
    }
}

void TestServerConcurrency::pageFollowsChangesMadeOnAnotherInstance_data()
{
    QTest::addColumn<QByteArray>("change");
    // The names choose the branch in the test below. The last branch there takes any name not
    // matched before, so a new change needs its own branch.
    for (const char *change : {"insert", "update", "delete", "delete attachment", "logout"})
        QTest::newRow(change) << QByteArray(change);
}

// An instance answers a page it has read before from what it kept, as long as
// the account did not change: a change made through any instance shows on the
// next call of every one, and so does a logout.
void TestServerConcurrency::pageFollowsChangesMadeOnAnotherInstance()
{
    QFETCH(QByteArray, change);
    CRemoteCall reader(m_urls.constFirst());
    CRemoteCall writer(m_urls.constLast());
    // Each row has its own account; the space is replaced, so delete attachment becomes
    // pager-delete-attachment.
    const Session session = reader.registerUser("pager-" + QByteArray(change).replace(' ', '-'));
    QVERIFY(!session.token.isEmpty());
    Fields withAttachment = CRemoteCall::noteFields(session, "first", "<p>1</p>");
    withAttachment += Fields{{"attachment_ids[]", "0"},
                             {"attachment_local_ids[]", "1"},
                             {"attachment_file_names[]", "a.png"},
                             {"attachment_content_sizes[]", "10"},
                             {"attachment_md5s[]", "abc"}};
    // The session was made through the reader's instance and is used on the writer's, so it has to
    // be valid on both.
    const QByteArray first = writer.post("update_note_item", withAttachment).text("note_id");
    const QByteArray second =
        writer.post("update_note_item", CRemoteCall::noteFields(session, "second", "<p>2</p>")).text("note_id");
    QVERIFY(!first.isEmpty() && !second.isEmpty());

    const Fields page = session.credentials() + Fields{{"offset", "0"}, {"number", "10"}};
    // Reduces a page to strings that compare easily: a note called first with one attachment
    // becomes first/1. A refused call becomes a single entry with its result, so the logout row
    // can be compared in the same way.
    const auto titles = [&](CRemoteCall &server) {
        const Answer answer = server.post("get_note_list_by_offset", page);
        QStringList out;
        for (const QJsonValue &note : answer.head.value(QStringLiteral("notes")).toArray()) {
            const QJsonObject object = note.toObject();
            out << QStringLiteral("%1/%2")
                       .arg(object.value(QStringLiteral("title")).toString())
                       .arg(object.value(QStringLiteral("attachments")).toArray().size());
        }
        return answer.result() == 0 ? out : QStringList{QStringLiteral("result %1").arg(answer.result())};
    };
    const QStringList before{"first/1", "second/0"};
    QCOMPARE(titles(reader), before);
    QCOMPARE(titles(reader), before); // the second answer comes from what the reader kept

    // Each branch makes one change through the writer and sets the page expected after it. The
    // comparison includes the order of the notes.
    QStringList after;
    if (change == "insert") {
        QCOMPARE(writer.post("update_note_item", CRemoteCall::noteFields(session, "third", "<p>3</p>")).result(), 0);
        after = QStringList{"first/1", "second/0", "third/0"};
    } else if (change == "update") {
        QCOMPARE(
            writer.post("update_note_item", CRemoteCall::noteFields(session, "renamed", "<p>2</p>", second)).result(),
            0);
        after = QStringList{"first/1", "renamed/0"};
    } else if (change == "delete") {
        QCOMPARE(writer.post("delete_note_item", session.credentials() + Fields{{"note_id", first}}).result(), 0);
        after = QStringList{"second/0"};
    } else if (change == "delete attachment") {
        const Answer listed = writer.post("get_note_list_by_offset", page);
        // The first note in the list is the one with the attachment, as the comparison above has
        // confirmed, and its id is known only from the list.
        const QJsonObject note = listed.head.value(QStringLiteral("notes")).toArray().first().toObject();
        const QByteArray attachment = QByteArray::number(note.value(QStringLiteral("attachments"))
                                                             .toArray()
                                                             .first()
                                                             .toObject()
                                                             .value(QStringLiteral("id"))
                                                             .toInteger());
        QCOMPARE(writer.post("delete_attachment_item", session.credentials() + Fields{{"attachment_id", attachment}})
                     .result(),
                 0);
        after = QStringList{"first/0", "second/0"};
    } else {
        // This ends the very session the page is read with, so the reader must refuse instead of
        // answering from what it kept.
        QCOMPARE(writer.post("logout", session.credentials()).result(), 0);
        after = QStringList{QStringLiteral("result 2")};
    }
    // The reader is asked first: it holds the old page and has not itself handled the change.
    QCOMPARE(titles(reader), after);
    QCOMPARE(titles(writer), after);
}

void TestServerConcurrency::parallelWritersAndReadersAreNeverRefused()
{
    // Six writers on each instance (the most connections one client opens to
    // a server), adding notes with attachments, changing them and reading
    // pages between the writes. A busy database is waited for, never answered
    // as a storage error.
    constexpr int kWriters = 6;
    // With two instances a writer makes 8 x 2 = 16 notes, which has to stay within the page of 100
    // read at the end.
    constexpr int kWriteRounds = 8;
    struct Call
    {
        CRemoteCall *server;
        QNetworkReply *reply;
        QByteArray what;
        // Index into sessions and made, so that the answer is booked to the right account.
        int writer;
    };
    std::vector<std::unique_ptr<CRemoteCall>> servers;
    for (const QUrl &url : std::as_const(m_urls))
        servers.push_back(std::make_unique<CRemoteCall>(url));
    QList<Session> sessions;
    for (int w = 0; w < kWriters; ++w) {
        // The accounts are made on the first instance only, and the same tokens are then used on
        // every one.
        sessions.append(servers.front()->registerUser("writer" + QByteArray::number(w)));
        QVERIFY(!sessions.constLast().token.isEmpty());
    }
    // Ids of the notes per writer, in the order in which the answers were taken.
    QList<QList<QByteArray>> made(kWriters);
    for (int round = 0; round < kWriteRounds; ++round) {
        QList<Call> pending;
        for (const auto &server : servers) {
            for (int w = 0; w < kWriters; ++w) {
                const Session &session = sessions.at(w);
                // The tag has no part for the instance, so notes made through different servers
                // share a title; the final check therefore goes by id.
                const QByteArray tag = "w" + QByteArray::number(w) + "r" + QByteArray::number(round);
                Fields insert = CRemoteCall::noteFields(session, tag, QByteArray(2000, 'x') + tag);
                insert += {{"attachment_ids[]", "0"},
                           {"attachment_local_ids[]", "1"},
                           {"attachment_file_names[]", tag + ".png"},
                           {"attachment_content_sizes[]", "10"},
                           {"attachment_md5s[]", CRemoteCall::md5(tag)}};
                pending.append({server.get(), server->begin("update_note_item", insert), "insert", w});
                // There is nothing to change in round 0. Later the same note is updated through
                // each instance at once; without a base version these updates do not compete, so
                // all must succeed.
                if (!made.at(w).isEmpty()) {
                    const Fields update = CRemoteCall::noteFields(session, tag, "changed " + tag,
                                                                  made.at(w).constLast());
                    pending.append({server.get(), server->begin("update_note_item", update), "update", w});
                }
                const Fields page = session.credentials() + Fields{{"offset", "0"}, {"number", "100"}};
                pending.append({server.get(), server->begin("get_note_list_by_offset", page), "list", w});
            }
        }
        // Waiting starts only after the round is complete: with two instances that is 24 calls in
        // round 0 and 36 in each later one.
        for (const Call &call : std::as_const(pending)) {
            const Answer answer = call.server->finish(call.reply);
            // Any result but 0 fails, including -1 for an answer without a JSON object, such as a
            // broken connection.
            QVERIFY2(answer.result() == 0, qPrintable(call.what + ": " + answer.error()));
            if (call.what == "insert")
                made[call.writer].append(answer.text("note_id"));
        }
    }
    // Every note arrived, once.
    for (int w = 0; w < kWriters; ++w) {
        // The last instance is asked, so notes made through the other one have to be visible
        // there.
        const Answer listed = servers.back()->post(
            "get_note_list_by_offset", sessions.at(w).credentials() + Fields{{"offset", "0"}, {"number", "100"}});
        const QJsonArray notes = listed.head.value(QStringLiteral("notes")).toArray();
        QSet<QByteArray> stored;
        for (const QJsonValue value : notes)
            stored.insert(QByteArray::number(value.toObject().value(QStringLiteral("id")).toInteger()));
        QCOMPARE(stored, QSet<QByteArray>(made.at(w).cbegin(), made.at(w).cend()));
        // The sets above would hide an id listed twice; comparing the counts brings it out.
        QCOMPARE(notes.size(), made.at(w).size());
    }
}

QTEST_GUILESS_MAIN(TestServerConcurrency)
#include "tst_serverconcurrency.moc"
