// mirelo-server under bounded attacks on loopback: ranged answers, idle and
// trickling connections, connection caps, the memory budget for bodies, a log
// nobody reads. Source addresses 127.0.0.x stand for different clients.
#include "CRawHttp.h"
#include "CRemoteCall.h"
#include "CServerFixture.h"

#include <QDeadlineTimer>
#include <QFile>
#include <QJsonDocument>
#include <QTemporaryDir>
#include <QJsonObject>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <memory>
#include <vector>

using Answer = CRemoteCall::Answer;
using Fields = CRemoteCall::Fields;
using Session = CRemoteCall::Session;

namespace {

QHostAddress loopback(int last)
{
    return QHostAddress(QStringLiteral("127.0.0.%1").arg(last));
}

// Overlapping ranges of the whole answer: short to write, each one a full copy if honoured.
QByteArray manyRanges(int count)
{
    QByteArray ranges = "Range: bytes=0-";
    for (int i = 1; i < count; ++i)
        ranges += ",0-";
    return ranges + "\r\n";
}

int resultOf(const QByteArray &body)
{
    return QJsonDocument::fromJson(body).object().value(QStringLiteral("result")).toInt(-1);
}

} // namespace

class TestServerAbuse : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();

    void rangesAreNeverHonoured_data();
    void rangesAreNeverHonoured();
    void idleAndTricklingConnectionsHoldNoWorker();
    void connectionsPerAddressAreCapped();
    void clientsBehindAProxyAreCappedByTheirOwnAddress();
    void largeBodiesPastTheBudgetAreRefused();
    void fullQueueIsAnsweredBusy();
    void unreadLogBlocksNoWorker();

private:
    [[nodiscard]] bool startServer(const QStringList &arguments = {});
    quint16 port() const { return quint16(m_server->url(QString()).port()); }

    std::unique_ptr<CServerFixture> m_server;
    std::unique_ptr<CRemoteCall> m_call;
};

void TestServerAbuse::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    if (CServerFixture::target() == CServerFixture::Target::External)
        QSKIP("needs servers started with test limits");
}

void TestServerAbuse::cleanup()
{
    m_call.reset();
    if (m_server)
        QVERIFY(m_server->stop());
    m_server.reset();
}

bool TestServerAbuse::startServer(const QStringList &arguments)
{
    m_server = std::make_unique<CServerFixture>();
    if (!m_server->start(arguments)) {
        qWarning("%s", qPrintable(m_server->errorString()));
        m_server.reset();
        return false;
    }
    m_call = std::make_unique<CRemoteCall>(m_server->url(QString()));
    return true;
}

void TestServerAbuse::rangesAreNeverHonoured_data()
{
    QTest::addColumn<bool>("content"); // a note's content, or the health page
    QTest::addColumn<int>("ranges");
    QTest::newRow("health, one range") << false << 1;
    QTest::newRow("health, 1000 ranges") << false << 1000;
    QTest::newRow("content, one range") << true << 1;
    QTest::newRow("content, 1000 ranges") << true << 1000;
}

void TestServerAbuse::rangesAreNeverHonoured()
{
    QFETCH(bool, content);
    QFETCH(int, ranges);
    QVERIFY(startServer());
    QByteArray request = CRawHttp::get("/health");
    QByteArray ranged = CRawHttp::get("/health", manyRanges(ranges));
    if (content) {
        const Session session = m_call->registerUser("ranger");
        const Answer stored = m_call->post("update_note_item",
                                           CRemoteCall::noteFields(session, "big", QByteArray(256 * 1024, 'r')));
        QCOMPARE(stored.result(), 0);
        const Fields fields = session.credentials() + Fields{{"note_id", stored.text("note_id")}};
        request = CRawHttp::call("get_note_content", fields);
        ranged = CRawHttp::call("get_note_content", fields, manyRanges(ranges));
    }
    CRawHttp connection(port());
    const CRawHttp::Answer whole = connection.exchange(request);
    QCOMPARE(whole.status, 200);
    const CRawHttp::Answer answer = connection.exchange(ranged);
    // The whole answer, once: no part, no copy per range.
    QCOMPARE(answer.status, 200);
    QVERIFY(answer.header("Content-Range").isEmpty());
    QCOMPARE(answer.body, whole.body);
}

void TestServerAbuse::idleAndTricklingConnectionsHoldNoWorker()
{
    // Far more connections than workers: trickling headers, kept alive after a
    // call, and silent. None of them may hold a worker.
    QVERIFY(startServer(
        {QStringLiteral("--threads"), QStringLiteral("2"), QStringLiteral("--header-timeout"), QStringLiteral("60")}));
    std::vector<std::unique_ptr<CRawHttp>> trickling;
    std::vector<std::unique_ptr<CRawHttp>> idle;
    for (int i = 0; i < 24; ++i) {
        trickling.push_back(std::make_unique<CRawHttp>(port(), loopback(10)));
        trickling.back()->send("POST /remote/user_pulse HTTP/1.1\r\nHost: 127.0.0.1\r\n");
    }
    for (int i = 0; i < 8; ++i) {
        idle.push_back(std::make_unique<CRawHttp>(port(), loopback(11)));
        QCOMPARE(idle.back()->exchange(CRawHttp::get("/health")).status, 200);
    }
    for (int i = 0; i < 8; ++i)
        idle.push_back(std::make_unique<CRawHttp>(port(), loopback(12)));
    int ticks = 0;
    QTimer trickle;
    connect(&trickle, &QTimer::timeout, this, [&] {
        ++ticks;
        for (auto &connection : trickling)
            connection->send("X");
    });
    trickle.start(300);
    QTest::qWait(600);

    const Session session = m_call->registerUser("bystander");
    QVERIFY(!session.token.isEmpty());
    QCOMPARE(m_call->post("user_pulse", session.credentials()).result(), 0);
    CRawHttp other(port(), loopback(13));
    QCOMPARE(other.exchange(CRawHttp::get("/health")).status, 200);
    // Answered while every other connection still held on: the kept-alive
    // ones wait 5 s, the trickling ones a minute.
    QVERIFY2(ticks < 12, qPrintable(QString::number(ticks)));
    for (auto &connection : trickling)
        QVERIFY(connection->connected());
    trickle.stop();
}

void TestServerAbuse::connectionsPerAddressAreCapped()
{
    QVERIFY(startServer({QStringLiteral("--max-connections-per-address"), QStringLiteral("3")}));
    std::vector<std::unique_ptr<CRawHttp>> held;
    for (int i = 0; i < 3; ++i) {
        held.push_back(std::make_unique<CRawHttp>(port(), loopback(20)));
        QCOMPARE(held.back()->exchange(CRawHttp::get("/health")).status, 200);
    }
    CRawHttp refused(port(), loopback(20));
    const CRawHttp::Answer busy = refused.exchange(CRawHttp::get("/health"));
    QCOMPARE(busy.status, 503);
    QCOMPARE(busy.header("Retry-After"), QByteArray("1"));
    QCOMPARE(resultOf(busy.body), 8);
    QVERIFY(refused.waitClosed(5000));
    // Another address is served, and a closed connection makes room.
    CRawHttp other(port(), loopback(21));
    QCOMPARE(other.exchange(CRawHttp::get("/health")).status, 200);
    held.pop_back();
    int status = 0;
    for (int attempt = 0; attempt < 50 && status != 200; ++attempt) {
        QTest::qWait(20);
        status = CRawHttp(port(), loopback(20)).exchange(CRawHttp::get("/health", "Connection: close\r\n")).status;
    }
    QCOMPARE(status, 200);
}

void TestServerAbuse::clientsBehindAProxyAreCappedByTheirOwnAddress()
{
    // Every connection comes from the proxy; the cap counts the requests each client has under way.
    QVERIFY(startServer({QStringLiteral("--trusted-proxy"), QStringLiteral("127.0.0.30"),
                         QStringLiteral("--max-connections-per-address"), QStringLiteral("2")}));
    const QByteArray partial = "GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\nX-Real-IP: 10.0.0.1\r\n"
                               "Content-Length: 10\r\n\r\n01234";
    std::vector<std::unique_ptr<CRawHttp>> slow;
    for (int i = 0; i < 2; ++i) {
        slow.push_back(std::make_unique<CRawHttp>(port(), loopback(30)));
        slow.back()->send(partial);
    }
    QTest::qWait(300); // the front reads what was sent
    CRawHttp same(port(), loopback(30));
    QCOMPARE(same.exchange(CRawHttp::get("/health", "X-Real-IP: 10.0.0.1\r\n")).status, 503);
    CRawHttp other(port(), loopback(30));
    QCOMPARE(other.exchange(CRawHttp::get("/health", "X-Real-IP: 10.0.0.2\r\n")).status, 200);
    // The proxy itself is not capped: many connections from it are served.
    std::vector<std::unique_ptr<CRawHttp>> many;
    for (int i = 0; i < 6; ++i) {
        many.push_back(std::make_unique<CRawHttp>(port(), loopback(30)));
        QCOMPARE(many.back()->exchange(CRawHttp::get("/health", "X-Real-IP: 10.0.0.3\r\n")).status, 200);
    }
    for (auto &connection : slow) {
        connection->send("56789");
        QCOMPARE(connection->read().status, 200);
    }
}

void TestServerAbuse::largeBodiesPastTheBudgetAreRefused()
{
    QVERIFY(startServer({QStringLiteral("--body-budget-mb"), QStringLiteral("1")}));
    const Session session = m_call->registerUser("uploader");
    const QByteArray request = CRawHttp::call("update_note_item",
                                              CRemoteCall::noteFields(session, "large", QByteArray(300 * 1024, 'u')));
    // The first large body is taken, whatever the budget; while it is under way a second is refused.
    CRawHttp first(port(), loopback(40));
    first.send(request.left(request.size() / 2));
    QTest::qWait(300); // the front reads what was sent
    CRawHttp second(port(), loopback(41));
    const CRawHttp::Answer busy = second.exchange(request);
    QCOMPARE(busy.status, 503);
    QCOMPARE(busy.header("Retry-After"), QByteArray("1"));
    QCOMPARE(resultOf(busy.body), 8);
    // Small bodies do not count.
    QCOMPARE(m_call->post("user_pulse", session.credentials()).result(), 0);
    first.send(request.mid(request.size() / 2));
    const CRawHttp::Answer stored = first.read();
    QCOMPARE(stored.status, 200);
    QCOMPARE(resultOf(stored.body), 0);
    // Its budget is back once the front has taken the connection back from the worker, which may
    // come a moment after the answer: a refusal before that says to try again, as a client would.
    int thirdResult = -1;
    for (int attempt = 0; attempt < 100; ++attempt) {
        CRawHttp third(port(), loopback(42));
        const CRawHttp::Answer answer = third.exchange(request);
        thirdResult = resultOf(answer.body);
        if (answer.status != 503)
            break;
        QTest::qWait(50);
    }
    QCOMPARE(thirdResult, 0);
}

void TestServerAbuse::fullQueueIsAnsweredBusy()
{
    // One worker and room for four whole requests waiting for it; logins hashed at the real
    // cost keep it busy while a burst arrives.
    m_server = std::make_unique<CServerFixture>();
    m_server->useRealPasswordHashing();
    QVERIFY2(m_server->start({QStringLiteral("--threads"), QStringLiteral("1")}), qPrintable(m_server->errorString()));
    m_call = std::make_unique<CRemoteCall>(m_server->url(QString()));
    QVERIFY(!m_call->registerUser("queued").token.isEmpty());
    std::vector<std::unique_ptr<CRawHttp>> burst;
    for (int i = 0; i < 12; ++i) {
        burst.push_back(std::make_unique<CRawHttp>(port(), loopback(50 + i)));
        burst.back()->send(CRawHttp::call("login", {{"name", "queued"}, {"pwd", "secret1"}}));
    }
    int busy = 0;
    int served = 0;
    for (auto &connection : burst) {
        const CRawHttp::Answer answer = connection->read(30000);
        if (answer.status == 503) {
            QCOMPARE(answer.header("Retry-After"), QByteArray("1"));
            QCOMPARE(resultOf(answer.body), 8);
            ++busy;
        } else {
            QCOMPARE(answer.status, 200);
            ++served;
        }
    }
    // At most one being answered and four waiting; the rest are told at once.
    QVERIFY2(served <= 5 && busy >= 7, qPrintable(QStringLiteral("%1 served, %2 busy").arg(served).arg(busy)));
}

void TestServerAbuse::unreadLogBlocksNoWorker()
{
    // Standard error is a pipe that nobody reads until the end: it fills after a few hundred lines.
    QTemporaryDir dir;
    const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("stderr")));
    QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
    const int reader = ::open(fifo.constData(), O_RDONLY | O_NONBLOCK);
    QVERIFY(reader >= 0);
    m_server = std::make_unique<CServerFixture>();
    m_server->setLogFile(QString::fromLocal8Bit(fifo));
    QVERIFY2(m_server->start({QStringLiteral("--threads"), QStringLiteral("2")}), qPrintable(m_server->errorString()));
    std::unique_ptr<CRawHttp> connection;
    for (int i = 0; i < 3000; ++i) {
        if (i % 500 == 0) // a connection serves up to 1000 requests
            connection = std::make_unique<CRawHttp>(port());
        const CRawHttp::Answer answer = connection->exchange(CRawHttp::get("/health"), 5000);
        QVERIFY2(answer.status == 200, qPrintable(QString::number(i)));
    }
    // Once the pipe is read, the lines that found no room are counted there.
    QByteArray log;
    char chunk[65536];
    const QDeadlineTimer guard(10000);
    while (!log.contains("lines dropped") && !guard.hasExpired()) {
        const ssize_t n = ::read(reader, chunk, sizeof chunk);
        if (n > 0)
            log.append(chunk, n);
        else
            QTest::qWait(20);
    }
    QVERIFY2(log.contains("lines dropped"), log.right(300).constData());
    QVERIFY(log.contains("GET action=- user=- result=- status=200"));
    QVERIFY(m_server->stop());
    m_server.reset();
    ::close(reader);
}

QTEST_GUILESS_MAIN(TestServerAbuse)
#include "tst_serverabuse.moc"
