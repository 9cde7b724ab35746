// Requests per second of running mirelo-server instances with eight loopback
// clients, each on its own kept-alive connection with one call in flight:
// the list page and note content, each beside the server's static /health page
// measured in the same run on the same instances.
//   bench_server [--requests N] URL [URL...]
// Clients are spread over the given instances in turn.
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QTcpSocket>
#include <QTimer>
#include <QUrl>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr int kClients = 8;
// The notes divide into 200 / 50 = 4 full list pages, at offsets 0, 50, 100 and 150.
constexpr int kNotes = 200;
constexpr int kPageSize = 50;
// Five: the machine's other work moves single rounds by a factor of two either way.
constexpr int kRounds = 5;
// The server ends a kept-alive connection after this many calls.
constexpr int kMaxCallsPerConnection = 1000;

// Takes its list by value, so sorting leaves the caller's round order alone. The list must not be
// empty; an even count would give the upper of the two middle values. Five ratios pick index 2,
// fifteen static rates index 7.
double median(QList<double> values)
{
    std::sort(values.begin(), values.end());
    return values.at(values.size() / 2);
}

// The boundary here must match the one postRequest names in its header. Values go in unescaped, so
// no field may contain the boundary text itself.
QByteArray multipart(const QList<QPair<QByteArray, QByteArray>> &fields)
{
    QByteArray body;
    for (const auto &field : fields)
        body += "--b0undary\r\nContent-Disposition: form-data; name=\"" + field.first + "\"\r\n\r\n" + field.second
                + "\r\n";
    return body + "--b0undary--\r\n";
}

QByteArray postRequest(const QByteArray &action, const QList<QPair<QByteArray, QByteArray>> &fields)
{
    const QByteArray body = multipart(fields);
    // The connection stays open after the call, so Content-Length is what marks the end of the
    // body; it counts the encoded multipart body, closing boundary included.
    return "POST /remote/" + action
           + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Type: multipart/form-data; "
             "boundary=b0undary\r\nContent-Length: "
           + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

// One kept-alive connection that sends its requests one after the other.
class Client : public QObject
{
public:
    Client(const QUrl &server, QList<QByteArray> requests, int count)
        : m_requests(std::move(requests))
        , m_left(count)
    {
        // Answers arrive only while an event loop runs, so a caller has to enter one after
        // start().
        connect(&m_socket, &QTcpSocket::readyRead, this, [this] { readAnswer(); });
        m_socket.connectToHost(server.host(), quint16(server.port()));
        // Waiting here keeps the connection setup out of the time that measure() takes, since its
        // timer starts after all clients are built.
        m_socket.waitForConnected(10000);
        m_socket.setSocketOption(QAbstractSocket::LowDelayOption, 1);
    }

    void start() { sendNext(); }
    bool done() const { return m_left == 0 || m_failed; }
    bool failed() const { return m_failed; }
    QByteArray lastBody() const { return m_lastBody; }
    // Must be set before start(). It is called after the last answer and also on a failed one, so
    // a waiting loop ends in both cases.
    std::function<void()> onDone;

private:
    void sendNext()
    {
        if (m_left == 0) {
            onDone();
            return;
        }
        // The index wraps round, so a count larger than the list repeats it: 500 calls over 4 list
        // pages send each page 125 times. The list must not be empty.
        m_socket.write(m_requests.at(m_next++ % m_requests.size()));
    }

    void readAnswer()
    {
        // One answer may come in several pieces, so bytes are collected until the header and the
        // whole body are there; an early return just waits for the next readyRead.
        m_buffer += m_socket.readAll();
        for (;;) {
            const qsizetype headerEnd = m_buffer.indexOf("\r\n\r\n");
            if (headerEnd < 0)
                return;
            const qsizetype lengthAt = m_buffer.indexOf("Content-Length: ");
            // The length has to stand before the blank line, otherwise the text was found in the
            // body. Any status but 200 fails the client, which then sends nothing more.
            if (lengthAt < 0 || lengthAt > headerEnd || !m_buffer.startsWith("HTTP/1.1 200")) {
                m_failed = true;
                onDone();
                return;
            }
            const qsizetype lineEnd = m_buffer.indexOf("\r\n", lengthAt);
            // 16 is the length of "Content-Length: ". For "Content-Length: 42" the line ends 18
            // characters after lengthAt, which leaves the 2 characters "42".
            const qsizetype length = m_buffer.mid(lengthAt + 16, lineEnd - lengthAt - 16).toLongLong();
            if (m_buffer.size() < headerEnd + 4 + length)
                return;
            m_lastBody = m_buffer.mid(headerEnd + 4, length);
            m_buffer.remove(0, headerEnd + 4 + length);
            // Counted down when an answer is complete, not when its request goes out, so zero
            // means that every answer has been read.
            --m_left;
            sendNext();
        }
    }

    QTcpSocket m_socket;
    QList<QByteArray> m_requests;
    int m_left;
    int m_next = 0;
    QByteArray m_buffer;
    QByteArray m_lastBody;
    bool m_failed = false;
};

// Requests per second of eight clients sending `requests` in turn, `count` each.
double measure(const QList<QUrl> &servers, const QList<QByteArray> &requests, int count)
{
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < kClients; ++i) {
        QList<QByteArray> mine = requests;
        // Starts the clients at different places in the list so that they do not all ask for the
        // same thing at once. With 4 pages they begin at 0, 3, 2, 1, 0, 3, 2, 1; with 200 notes at
        // 0, 7, 14 up to 49.
        std::rotate(mine.begin(), mine.begin() + (qsizetype(i) * 7) % mine.size(), mine.end());
        // With three instances, clients 0, 3 and 6 go to the first, 1, 4 and 7 to the second, 2
        // and 5 to the third.
        clients.push_back(std::make_unique<Client>(servers.at(i % servers.size()), mine, count));
    }
    QEventLoop loop;
    int finished = 0;
    for (auto &client : clients)
        client->onDone = [&] {
            // The callbacks all run in this thread's event loop, so the plain counter needs no
            // lock. The eighth client to finish ends the loop, which makes the slowest one set the
            // measured time.
            if (++finished == kClients)
                loop.quit();
        };
    QElapsedTimer timer;
    timer.start();
    for (auto &client : clients)
        client->start();
    loop.exec();
    const double seconds = double(timer.nsecsElapsed()) / 1e9;
    for (auto &client : clients) {
        if (client->failed()) {
            // A rate that includes failed calls would mean nothing, so the whole run stops here.
            std::fprintf(stderr, "bench_server: a call failed\n");
            std::exit(1);
        }
    }
    return kClients * count / seconds;
}

// Opens a connection for this single request and blocks until it is answered. A failed call leaves
// the body empty and so gives an empty object, which main sees as a missing token when
// registering.
QJsonObject call(const QUrl &server, const QByteArray &request)
{
    Client client(server, {request}, 1);
    QEventLoop loop;
    client.onDone = [&] { loop.quit(); };
    client.start();
    loop.exec();
    return QJsonDocument::fromJson(client.lastBody()).object(); // answers without a content tail
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication app(argc, argv);
    QStringList arguments = app.arguments().mid(1);
    int count = 500;
    if (arguments.size() >= 2 && arguments.first() == QLatin1String("--requests")) {
        // Text that is not a number becomes 0 and is turned down by the range check below.
        count = arguments.at(1).toInt();
        arguments = arguments.mid(2);
    }
    QList<QUrl> servers;
    for (const QString &argument : std::as_const(arguments))
        servers.append(QUrl(argument));
    // Each client makes all its calls of one measurement on a single connection, hence the upper
    // limit on count.
    if (servers.isEmpty() || count < 1 || count > kMaxCallsPerConnection) {
        std::fprintf(stderr, "usage: bench_server [--requests N (1..%d)] URL [URL...]\n", kMaxCallsPerConnection);
        return 2;
    }

    // One account with notes of 4 KiB, every second one with two attachments.
    const QByteArray name = "bench" + QByteArray::number(QRandomGenerator::global()->bounded(1 << 30));
    // The account and notes are created through the first instance only but read through all of
    // them, so the instances must share their data.
    const QJsonObject registered = call(
        servers.first(),
        postRequest("register", {{"name", name}, {"email", name + "@example.org"}, {"pwd", "benchpass"}}));
    const QByteArray userId = QByteArray::number(registered.value(QStringLiteral("user_id")).toInteger());
    const QByteArray token = registered.value(QStringLiteral("login_token")).toString().toLatin1();
    if (token.isEmpty()) {
        std::fprintf(stderr, "bench_server: cannot register\n");
        return 1;
    }
    QList<QByteArray> noteIds;
    for (int i = 0; i < kNotes; ++i) {
        // The letter changes with the note, a to z and round again, so neighbouring notes differ
        // in content and digest.
        const QByteArray content = "<p>" + QByteArray(4096, char('a' + i % 26)) + "</p>";
        QList<QPair<QByteArray, QByteArray>> fields{{"user_id", userId},
                                                    {"login_token", token},
                                                    {"note_local_id", "1"},
                                                    {"title", "Note " + QByteArray::number(i)},
                                                    {"set_at", "2012-10-10 18:42:00"},
                                                    {"type", "1"},
                                                    {"content", content}};
        if (i % 2 == 0) {
            for (int a = 0; a < 2; ++a)
                fields += {{"attachment_ids[]", "0"},
                           {"attachment_local_ids[]", QByteArray::number(a)},
                           {"attachment_file_names[]", "file" + QByteArray::number(a) + ".png"},
                           {"attachment_content_sizes[]", "1000"},
                           {"attachment_md5s[]", QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex()}};
        }
        // The ids the server hands out are kept, as the content requests below ask for notes by
        // id.
        noteIds.append(QByteArray::number(call(servers.first(), postRequest("update_note_item", fields))
                                              .value(QStringLiteral("note_id"))
                                              .toInteger()));
    }

    const QList<QByteArray> statics{"GET /health HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n"};
    QList<QByteArray> pages;
    for (int offset = 0; offset < kNotes; offset += kPageSize)
        pages.append(postRequest("get_note_list_by_offset", {{"user_id", userId},
                                                             {"login_token", token},
                                                             {"offset", QByteArray::number(offset)},
                                                             {"number", QByteArray::number(kPageSize)}}));
    QList<QByteArray> contents;
    for (const QByteArray &id : std::as_const(noteIds))
        contents.append(
            postRequest("get_note_content", {{"user_id", userId}, {"login_token", token}, {"note_id", id}}));

    // Warm connections and caches: each server thread opens its database
    // connection on its first call, which the first measured round would pay.
    const int warmUp = std::max(1, count / 5);
    measure(servers, statics, warmUp);
    measure(servers, pages, warmUp);
    measure(servers, contents, warmUp);
    // Other work on the machine moves every figure; each round puts the
    // static page right before and after the measured call, and the median
    // round's ratio is the figure.
    QList<double> staticRates;
    QList<double> listRatios;
    QList<double> contentRatios;
    for (int round = 0; round < kRounds; ++round) {
        const double before = measure(servers, statics, count);
        const double listRate = measure(servers, pages, count);
        // This static run serves twice, closing the list measurement and opening the content one.
        // With 10000 before, 12000 here and a list rate of 5500, the ratio is 5500 / 11000 = 0.50.
        const double between = measure(servers, statics, count);
        const double contentRate = measure(servers, contents, count);
        const double after = measure(servers, statics, count);
        staticRates += {before, between, after};
        listRatios.append(listRate / ((before + between) / 2));
        contentRatios.append(contentRate / ((between + after) / 2));
        std::printf("  round %d: static %6.0f %6.0f %6.0f req/s, list page %6.0f req/s (%.2fx), content %6.0f req/s "
                    "(%.2fx)\n",
                    round + 1, before, between, after, listRate, listRatios.last(), contentRate, contentRatios.last());
    }
    std::printf("%d instance(s), %d clients, %d calls each, median of %d rounds\n", int(servers.size()), kClients,
                count, kRounds);
    // The median of all fifteen static runs, given for scale only; the ratios below come from each
    // round's own neighbouring runs, not from this figure.
    std::printf("  static /health          %8.0f req/s (reference)\n", median(staticRates));
    std::printf("  list page (%d notes)     %.2fx static\n", kPageSize, median(listRatios));
    std::printf("  note content (4 KiB)     %.2fx static\n", median(contentRatios));
    return 0;
}
