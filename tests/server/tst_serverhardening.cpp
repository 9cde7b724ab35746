// mirelo-server under abuse, without a proxy in front: header floods, slow
// clients, password guessing, full accounts and piled-up sessions. Every loop
// is bounded and stays on the loopback interface.
#include "CRawHttp.h"
#include "CRemoteCall.h"
#include "CServerFixture.h"

#include <QDeadlineTimer>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>
#include <QTimer>
#include <QNetworkReply>

#include <memory>

using Answer = CRemoteCall::Answer;
using Fields = CRemoteCall::Fields;
using Session = CRemoteCall::Session;

namespace {
constexpr int CLoginThrottleFreeFailures = 5; // wrong passwords per name and address before the first wait
} // namespace

class TestServerHardening : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void headerBlockIsBounded_data();
    void headerBlockIsBounded();
    void slowClientsDoNotHoldEveryWorker();
    void guessedPasswordsAreThrottled_data();
    void guessedPasswordsAreThrottled();
    void concurrentGuessesAreCountedBeforeHashing();
    void ownerGetsInDespiteGuesses_data();
    void ownerGetsInDespiteGuesses();
    void hashesBeyondTheirMemoryAnswerBusy();
    void registrationsAreLimitedPerAddress();
    void fullAccountRefusesGrowth();
    void oldestSessionEndsBeyondTheLimit();

private:
    [[nodiscard]] bool startServer(const QStringList &arguments, bool realHashing = false);
    // The same call `count` times at once, over several connections.
    QList<Answer> allAtOnce(const QByteArray &action, const Fields &fields, int count);
    // Sends `request` on a fresh connection and returns what the server
    // answered before closing (or before the guard ran out).
    QByteArray rawExchange(const QByteArray &request, bool *sentAll);

    std::unique_ptr<CServerFixture> m_server;
    std::unique_ptr<CRemoteCall> m_call;
};

void TestServerHardening::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    // These start servers with their own limits.
    if (CServerFixture::target() == CServerFixture::Target::External)
        QSKIP("needs servers started with test limits");
}

void TestServerHardening::cleanup()
{
    m_call.reset();
    if (m_server)
        QVERIFY(m_server->stop());
    m_server.reset();
}

// A failed start must end the test function, so callers wrap this in QVERIFY.
bool TestServerHardening::startServer(const QStringList &arguments, bool realHashing)
{
    m_server = std::make_unique<CServerFixture>();
    if (realHashing)
        m_server->useRealPasswordHashing();
    if (!m_server->start(arguments)) {
        qWarning("%s", qPrintable(m_server->errorString()));
        m_server.reset();
        return false;
    }
    m_call = std::make_unique<CRemoteCall>(m_server->url(QString()));
    return true;
}

QByteArray TestServerHardening::rawExchange(const QByteArray &request, bool *sentAll)
{
    *sentAll = false;
    QTcpSocket socket;
    socket.connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server->url(QString()).port()));
    if (!socket.waitForConnected(10000))
        return {};
    // Written in pieces; the server may close early, which ends the writing.
    qsizetype sent = 0;
    while (sent < request.size() && socket.state() == QAbstractSocket::ConnectedState) {
        const qint64 written = socket.write(request.mid(sent, qsizetype(64) * 1024));
        if (written <= 0)
            break;
        sent += written;
        socket.waitForBytesWritten(5000);
    }
    *sentAll = sent == request.size() && socket.bytesToWrite() == 0;
    QByteArray answer;
    const QDeadlineTimer guard(20000);
    while (!guard.hasExpired() && socket.state() == QAbstractSocket::ConnectedState) {
        socket.waitForReadyRead(200);
        answer += socket.readAll();
        if (answer.contains("\r\n\r\n") && !answer.contains("Content-Length: 0") && answer.endsWith("}"))
            break;
    }
    return answer + socket.readAll();
}

void TestServerHardening::headerBlockIsBounded_data()
{
    QTest::addColumn<int>("lines");
    QTest::addColumn<int>("lineLength");
    QTest::addColumn<QByteArray>("status");
    QTest::newRow("ordinary headers") << 20 << 40 << QByteArray("200");
    QTest::newRow("99 header lines") << 97 << 10 << QByteArray("200");
    QTest::newRow("too many lines") << 150 << 10 << QByteArray("431");
    QTest::newRow("too many bytes in long lines") << 12 << 7000 << QByteArray("431");
    QTest::newRow("16 MiB flood") << 16 * 1024 << 1000 << QByteArray("431");
}

void TestServerHardening::headerBlockIsBounded()
{
    QFETCH(int, lines);
    QFETCH(int, lineLength);
    QFETCH(QByteArray, status);
    QVERIFY(startServer({}));
    QByteArray request = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n";
    const QByteArray line = "X-Filler: " + QByteArray(lineLength, 'f') + "\r\n";
    request.reserve(request.size() + lines * line.size() + 2);
    for (int i = 0; i < lines; ++i)
        request += line;
    request += "Connection: close\r\n\r\n";
    bool sentAll = false;
    const QByteArray answer = rawExchange(request, &sentAll);
    // A flood may also be cut off by the server before all of it is sent.
    QVERIFY2(answer.startsWith("HTTP/1.1 " + status) || (status != "200" && !sentAll && answer.isEmpty()),
             answer.left(200).constData());
    // The server is still there for everyone else.
    QCOMPARE(m_call->get(QStringLiteral("/health")).status, 200);
}

void TestServerHardening::slowClientsDoNotHoldEveryWorker()
{
    // More trickling sockets than workers; each sends a header byte every 300 ms.
    QVERIFY(startServer(
        {QStringLiteral("--threads"), QStringLiteral("4"), QStringLiteral("--header-timeout"), QStringLiteral("2")}));
    std::vector<std::unique_ptr<QTcpSocket>> slow;
    for (int i = 0; i < 12; ++i) {
        auto socket = std::make_unique<QTcpSocket>();
        socket->connectToHost(QStringLiteral("127.0.0.1"), quint16(m_server->url(QString()).port()));
        QVERIFY(socket->waitForConnected(10000));
        socket->write("POST /remote/user_pulse HTTP/1.1\r\nHost: 127.0.0.1\r\n");
        slow.push_back(std::move(socket));
    }
    int ticks = 0;
    QTimer trickle;
    connect(&trickle, &QTimer::timeout, this, [&] {
        if (++ticks >= 100)
            trickle.stop();
        for (auto &socket : slow) {
            if (socket->state() == QAbstractSocket::ConnectedState)
                socket->write("X");
        }
    });
    trickle.start(300);
    QTest::qWait(600); // the slow sockets now hold the workers

    const Session session = m_call->registerUser("patient");
    QVERIFY(!session.token.isEmpty());
    QCOMPARE(m_call->post("user_pulse", session.credentials()).result(), 0);
    // Served while the slow clients were still at it (the trickle runs 30 s at most)...
    QVERIFY(ticks < 100);
    // ...and the slow clients were cut off.
    for (auto &socket : slow) {
        if (socket->state() == QAbstractSocket::ConnectedState)
            QVERIFY(socket->waitForDisconnected(10000));
        QVERIFY(socket->readAll().startsWith("HTTP/1.1 408"));
    }
    trickle.stop();
}

void TestServerHardening::guessedPasswordsAreThrottled_data()
{
    QTest::addColumn<int>("failures");
    QTest::addColumn<bool>("sameName"); // guesses at the account, or at other names from the same address
    QTest::addColumn<bool>("throttled");
    QTest::newRow("5 wrong passwords: still allowed") << 5 << true << false;
    QTest::newRow("6 wrong passwords: throttled") << 6 << true << true;
    QTest::newRow("20 unknown names from one address: still allowed") << 20 << false << false;
    QTest::newRow("21 unknown names from one address: throttled") << 21 << false << true;
}

void TestServerHardening::guessedPasswordsAreThrottled()
{
    QFETCH(int, failures);
    QFETCH(bool, sameName);
    QFETCH(bool, throttled);
    QVERIFY(startServer({}));
    QVERIFY(!m_call->registerUser("target1").token.isEmpty());
    for (int i = 0; i < failures; ++i) {
        const QByteArray name = sameName ? QByteArray("target1") : "nobody" + QByteArray::number(i);
        const Answer answer = m_call->post("login", {{"name", name}, {"pwd", "guess" + QByteArray::number(i)}});
        QCOMPARE(answer.result(), 3);
    }
    const Answer answer = m_call->post("login", {{"name", "target1"}, {"pwd", "secret1"}, {"lang", "en"}});
    QCOMPARE(answer.result(), throttled ? 3 : 0);
    if (throttled) {
        QVERIFY2(answer.error().startsWith(QStringLiteral("Too many failed logins. Try again in ")),
                 qPrintable(answer.error()));
        QVERIFY(answer.text("login_token").isEmpty());
        // Another account from another name is not held back by an account's count.
        if (sameName)
            QVERIFY(!m_call->registerUser("bystander").token.isEmpty());
    }
}

QList<Answer> TestServerHardening::allAtOnce(const QByteArray &action, const Fields &fields, int count)
{
    // One network manager opens at most six connections to a server.
    std::vector<std::unique_ptr<CRemoteCall>> callers;
    QList<QPair<CRemoteCall *, QNetworkReply *>> pending;
    for (int i = 0; i < count; ++i) {
        if (i % 6 == 0)
            callers.push_back(std::make_unique<CRemoteCall>(m_server->url(QString())));
        pending.append({callers.back().get(), callers.back()->begin(action, fields)});
    }
    QList<Answer> answers;
    for (const auto &[caller, reply] : std::as_const(pending))
        answers.append(caller->finish(reply));
    return answers;
}

void TestServerHardening::concurrentGuessesAreCountedBeforeHashing()
{
    // Hashes at the real cost, so that the guesses overlap.
    QVERIFY(startServer({}, true));
    QVERIFY(!m_call->registerUser("target2").token.isEmpty());
    const QList<Answer> answers = allAtOnce("login", {{"name", "target2"}, {"pwd", "guess"}}, 18);
    int checked = 0;
    for (const Answer &answer : answers) {
        QVERIFY2(answer.result() == 3 || answer.result() == 8, qPrintable(answer.error()));
        if (answer.error() == QStringLiteral("Wrong user name or password."))
            ++checked;
    }
    // The five free failures and the one that starts the wait; no more.
    QVERIFY2(checked <= CLoginThrottleFreeFailures + 1, qPrintable(QString::number(checked)));
    QVERIFY(checked >= 1);
}

void TestServerHardening::ownerGetsInDespiteGuesses_data()
{
    QTest::addColumn<int>("ownerAddress"); // last byte of the owner's 127.0.0.x; the guesser is 127.0.0.66
    QTest::addColumn<bool>("withSession"); // the owner's device also shows its live session
    QTest::addColumn<int>("result");
    QTest::newRow("from another address") << 1 << false << 0;
    QTest::newRow("from the guesser's address, with a live session") << 66 << true << 0;
    QTest::newRow("from the guesser's address, without") << 66 << false << 3;
}

void TestServerHardening::ownerGetsInDespiteGuesses()
{
    QFETCH(int, ownerAddress);
    QFETCH(bool, withSession);
    QFETCH(int, result);
    QVERIFY(startServer({}));
    const Session session = m_call->registerUser("owner1");
    const quint16 port = quint16(m_server->url(QString()).port());
    CRawHttp guesser(port, QHostAddress(QStringLiteral("127.0.0.66")));
    for (int i = 0; i < 10; ++i)
        guesser.exchange(CRawHttp::call("login", {{"name", "owner1"}, {"pwd", "guess" + QByteArray::number(i)}}));
    // The guesser waits...
    const CRawHttp::Answer guess = guesser.exchange(CRawHttp::call("login", {{"name", "owner1"}, {"pwd", "secret1"}}));
    QVERIFY2(guess.body.contains("Too many failed logins. Try again in "), guess.body.constData());
    // ...and the owner, elsewhere or proving a live session, does not.
    Fields fields{{"name", "owner1"}, {"pwd", "secret1"}};
    if (withSession)
        fields += session.credentials();
    CRawHttp owner(port, QHostAddress(QStringLiteral("127.0.0.%1").arg(ownerAddress)));
    const CRawHttp::Answer login = owner.exchange(CRawHttp::call("login", fields));
    QCOMPARE(login.status, 200);
    QVERIFY2(login.body.contains("\"result\":" + QByteArray::number(result)), login.body.constData());
}

void TestServerHardening::hashesBeyondTheirMemoryAnswerBusy()
{
    // Room for one hash at a time: of a burst of logins some are answered at once as busy.
    QVERIFY(startServer({QStringLiteral("--hash-memory-mb"), QStringLiteral("64")}, true));
    QVERIFY(!m_call->registerUser("crowd1").token.isEmpty());
    // Six: more logins of one name from one address at once than that would meet the throttle
    // instead, which counts each login as a failure until its password is checked.
    const QList<Answer> answers = allAtOnce("login", {{"name", "crowd1"}, {"pwd", "secret1"}}, 6);
    int busy = 0;
    int done = 0;
    for (const Answer &answer : answers) {
        if (answer.result() == 8) {
            QCOMPARE(answer.error(), QStringLiteral("The server is busy. Try again in a moment."));
            ++busy;
        } else {
            QCOMPARE(answer.result(), 0);
            ++done;
        }
    }
    QVERIFY(busy > 0);
    QVERIFY(done > 0);
    // Busy answers count as no failed login.
    QCOMPARE(m_call->post("login", {{"name", "crowd1"}, {"pwd", "secret1"}}).result(), 0);
}

void TestServerHardening::registrationsAreLimitedPerAddress()
{
    QVERIFY(startServer({QStringLiteral("--registrations-per-hour"), QStringLiteral("3")}));
    QVERIFY(!m_call->registerUser("first").token.isEmpty());
    // A name already taken makes no account and does not count.
    QCOMPARE(m_call->post("register", {{"name", "first"}, {"email", "f@example.org"}, {"pwd", "secret1"}}).result(), 4);
    QVERIFY(!m_call->registerUser("second").token.isEmpty());
    QVERIFY(!m_call->registerUser("third").token.isEmpty());
    const Answer refused = m_call->post("register",
                                        {{"name", "fourth"}, {"email", "f@example.org"}, {"pwd", "secret1"}});
    QCOMPARE(refused.result(), 8);
    QCOMPARE(refused.error(), QStringLiteral("Too many new accounts from this address. Try again in 60 minutes."));
    // Another address registers, and the accounts made log in.
    CRawHttp other(quint16(m_server->url(QString()).port()), QHostAddress(QStringLiteral("127.0.0.2")));
    const CRawHttp::Answer elsewhere = other.exchange(
        CRawHttp::call("register", {{"name", "fourth"}, {"email", "f@example.org"}, {"pwd", "secret1"}}));
    QVERIFY2(elsewhere.body.contains("\"result\":0"), elsewhere.body.constData());
    QCOMPARE(m_call->post("login", {{"name", "third"}, {"pwd", "secret1"}}).result(), 0);
}

void TestServerHardening::fullAccountRefusesGrowth()
{
    QVERIFY(startServer({QStringLiteral("--quota-mb"), QStringLiteral("1")}));
    const Session session = m_call->registerUser("hoarder");
    const QByteArray big(qsizetype(700) * 1024, 'b');
    Answer answer = m_call->post("update_note_item", CRemoteCall::noteFields(session, "one", big));
    QCOMPARE(answer.result(), 0);
    const QByteArray noteId = answer.text("note_id");

    answer = m_call->post("update_note_item", CRemoteCall::noteFields(session, "two", big));
    QCOMPARE(answer.action(), QStringLiteral("insert_note_item"));
    QCOMPARE(answer.result(), 6);
    QCOMPARE(answer.error(),
             QStringLiteral("The account's storage space of 1 MB is full. Delete notes or make them smaller."));
    QCOMPARE(m_call->post("get_amount_of_notes", session.credentials()).text("amount"), QByteArray("1"));

    // Growing the stored note past the quota is refused too; shrinking it is fine.
    QCOMPARE(m_call->post("update_note_item", CRemoteCall::noteFields(session, "one", big + big, noteId)).result(), 6);
    QCOMPARE(m_call->post("update_note_item", CRemoteCall::noteFields(session, "one", "small", noteId)).result(), 0);
    answer = m_call->post("update_note_item", CRemoteCall::noteFields(session, "two", big));
    QCOMPARE(answer.result(), 0);
    // A deleted note gives its space back.
    QCOMPARE(m_call->post("update_note_item", CRemoteCall::noteFields(session, "three", big)).result(), 6);
    QCOMPARE(
        m_call->post("delete_note_item", session.credentials() + Fields{{"note_id", answer.text("note_id")}}).result(),
        0);
    QCOMPARE(m_call->post("update_note_item", CRemoteCall::noteFields(session, "three", big)).result(), 0);
    // Another account has its own space.
    const Session other = m_call->registerUser("neighbour");
    QCOMPARE(m_call->post("update_note_item", CRemoteCall::noteFields(other, "n", big)).result(), 0);
}

void TestServerHardening::oldestSessionEndsBeyondTheLimit()
{
    QVERIFY(startServer({QStringLiteral("--max-sessions"), QStringLiteral("3")}));
    QList<Session> sessions{m_call->registerUser("roamer1")};
    for (int i = 0; i < 4; ++i) {
        QTest::qWait(5); // distinct creation times
        const Answer login = m_call->post("login", {{"name", "roamer1"}, {"pwd", "secret1"}});
        sessions.append({login.text("user_id"), login.text("login_token")});
    }
    QList<int> results;
    for (const Session &session : std::as_const(sessions))
        results.append(m_call->post("user_pulse", session.credentials()).result());
    QCOMPARE(results, (QList<int>{2, 2, 0, 0, 0}));
}

QTEST_GUILESS_MAIN(TestServerHardening)
#include "tst_serverhardening.moc"
