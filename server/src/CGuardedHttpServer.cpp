/*
 * Puts an epoll loop in front of the HTTP library, so that a worker thread is taken only for a
 * request that has arrived whole. The loop in serve() accepts connections, reads heads and bodies
 * under limits on time, size and number, and queues complete requests; workers let the library
 * answer them from memory and hand the connection back through m_returned and m_wake. A Connection
 * has one owner at a time, and the two lists between the threads are guarded by m_queueMutex.
 * Budget and per-address counts belong to the loop thread. bind() comes before serve(), which
 * blocks until halt().
 */
#include "CGuardedHttpServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <unordered_map>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

// A connection that sends nothing for this long while a request is under way is dropped.
constexpr auto kSilenceLimit = 5s;
// A refused connection is read on for this long or for kDrainBytes, whichever ends first.
constexpr auto kDrainTime = 1s;
constexpr std::size_t kDrainBytes = 4 * 1024 * 1024;
constexpr std::size_t kReadChunk = 64 * 1024;
constexpr auto kListenerRest = 100ms;

std::string addressOf(const sockaddr_storage &address)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(&address);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
    } else if (address.ss_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
    }
    return text;
}

int portOf(const sockaddr_storage &address)
{
    if (address.ss_family == AF_INET)
        return ntohs(reinterpret_cast<const sockaddr_in *>(&address)->sin_port);
    if (address.ss_family == AF_INET6)
        return ntohs(reinterpret_cast<const sockaddr_in6 *>(&address)->sin6_port);
    return 0;
}

// Has a phrase for each status refuse() is called with; a new one without a case goes out as
// "Error".
const char *reasonOf(int status)
{
    switch (status) {
    case 400:
        return "Bad Request";
    case 408:
        return "Request Timeout";
    case 411:
        return "Length Required";
    case 413:
        return "Payload Too Large";
    case 431:
        return "Request Header Fields Too Large";
    case 503:
        return "Service Unavailable";
    default:
        return "Error";
    }
}

// MSG_DONTWAIT keeps the event loop from blocking on one client, and MSG_NOSIGNAL makes a closed
// peer an error instead of a SIGPIPE that would end the process.
void sendAll(int fd, const std::string &bytes)
{
    // Small answers into an empty send buffer; what does not fit is dropped with the connection.
    [[maybe_unused]] const ssize_t sent = ::send(fd, bytes.data(), bytes.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
}

} // namespace

// State of one client socket over its whole life. It moves by unique_ptr from the loop's map to
// m_queue, to a worker, to m_returned and back, so its fields need no lock of their own.
struct CGuardedHttpServer::Connection
{
    // The usual round is Idle, Headers, Body, Serving and Idle again; a request without missing
    // body bytes skips Body. Refusals end in Drain, some after Discard has read the body away.
    enum class Phase { Idle, Headers, Body, Discard, Drain, Serving };

    int fd = -1;
    std::string peer;
    int peerPort = 0;
    std::string client; // whose caps this connection or request counts against
    bool proxied = false;
    Phase phase = Phase::Idle;
    std::string in; // the request (and anything pipelined after it)
    CRequestHead head;
    // Also ends the Drain phase, where refuse() sets it anew.
    Clock::time_point idleDeadline;
    Clock::time_point headerDeadline;
    Clock::time_point requestDeadline;
    Clock::time_point lastRead;
    // Share of m_bodyBudgetUsed held by this request; zeroed when it is given back and the
    // connection lives on, so that it is not subtracted twice.
    unsigned long long reserved = 0;
    unsigned long long discardLeft = 0;
    std::size_t drained = 0;
    int refusal = 0;
    std::size_t served = 0;
    bool keepOpen = false;
    // Set while the request counts in m_perAddress under client; uncountRequest() clears it and so
    // may be called repeatedly.
    bool countedRequest = false;
    std::size_t scanned = 0; // bytes of the head looked at so far
    std::size_t lines = 0;
};

namespace {

// The library's Stream over a request the front read whole: reads come from its
// bytes, writes go to the socket, bounded by the request's deadline.
class CBufferedStream final : public httplib::Stream
{
public:
    // The string in is held by reference and must outlive the stream; rest() copies out what the
    // request left over.
    CBufferedStream(int sock, std::string &in, std::string peer, int peerPort, Clock::time_point deadline)
        : m_sock(sock)
        , m_in(in)
        , m_peer(std::move(peer))
        , m_peerPort(peerPort)
        , m_deadline(deadline)
    {
    }

    // The bytes after the request, for the next one on the connection.
    std::string rest() const { return m_in.substr(m_begin); }

    bool is_readable() const override { return m_begin < m_in.size(); }
    bool is_writable() const override { return waitFor(POLLOUT); }

    ssize_t read(char *ptr, size_t size) override
    {
        // The front handed over the whole request: reading past it is a short request.
        const std::size_t count = std::min(size, m_in.size() - m_begin);
        if (count == 0)
            return -1;
        std::memcpy(ptr, m_in.data() + m_begin, count);
        m_begin += count;
        return ssize_t(count);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        // The library writes an answer's headers and its body separately; held
        // back and sent together they cost one send, and the client one wake-up.
        if (m_out.size() + size <= kMaxHeldBack) {
            // Success is reported before a byte has left, so a send error shows up later, at the
            // latest in the final flush(), which the caller has to check.
            m_out.append(ptr, size);
            return ssize_t(size);
        }
        // What is held back goes out first to keep the order: 300 bytes of headers and a body of
        // 65536 exceed the limit, so the headers are flushed and the body is sent without a copy.
        if (!flush())
            return -1;
        return sendAll(ptr, size) ? ssize_t(size) : -1;
    }

    bool flush()
    {
        const bool sent = sendAll(m_out.data(), m_out.size());
        m_out.clear();
        return sent;
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        ip = m_peer;
        port = m_peerPort;
    }

    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(m_sock, reinterpret_cast<sockaddr *>(&address), &length) == 0) {
            ip = addressOf(address);
            port = portOf(address);
        }
    }

    socket_t socket() const override { return m_sock; }

private:
    static constexpr std::size_t kMaxHeldBack = 64 * 1024;

    bool sendAll(const char *ptr, std::size_t size) const
    {
        std::size_t sent = 0;
        while (sent < size) {
            // A client that stops reading cannot keep the worker beyond the deadline.
            if (!waitFor(POLLOUT))
                return false;
            const ssize_t n = ::send(m_sock, ptr + sent, size - sent, MSG_NOSIGNAL);
            // The socket is non-blocking, so EAGAIN can follow a successful poll; the loop waits
            // again.
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                continue;
            if (n <= 0)
                return false;
            sent += std::size_t(n);
        }
        return true;
    }

    bool waitFor(short events) const
    {
        for (;;) {
            const Clock::time_point now = Clock::now();
            if (now >= m_deadline)
                return false;
            // The cast cuts fractions off, and 0.4 ms left would make poll return at once in a
            // busy loop; one more millisecond prevents that.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(m_deadline - now) + 1ms;
            pollfd fd{m_sock, events, 0};
            const int ready = ::poll(&fd, 1, int(std::min<long long>(left.count(), 5000)));
            if (ready > 0)
                return (fd.revents & (POLLERR | POLLHUP | POLLNVAL)) == 0 || (fd.revents & events) != 0;
            // With 12 s left, poll waits its cap of 5 s and a timeout means no progress. With 3 s
            // left, a timeout is the deadline itself, which the top of the loop catches.
            if (ready == 0 && left > kSilenceLimit)
                return false; // no progress within the silence limit
            if (ready < 0 && errno != EINTR)
                return false;
        }
    }

    int m_sock;
    std::string &m_in;
    std::size_t m_begin = 0;
    std::string m_peer;
    int m_peerPort;
    Clock::time_point m_deadline;
    std::string m_out;
};

} // namespace

// The event loop: every connection that is not being answered by a worker.
class CGuardedHttpServer::CFront
{
public:
    CFront(CGuardedHttpServer &server, int epoll)
        : m_server(server)
        , m_limits(server.m_limits)
        , m_epoll(epoll)
    {
    }

    // Covers the connections in the map; serve() closes those still in its two lists.
    ~CFront()
    {
        for (auto &[fd, connection] : m_connections)
            ::close(fd);
    }

    void accept()
    {
        for (;;) {
            sockaddr_storage address{};
            socklen_t length = sizeof address;
            const int fd = ::accept4(m_server.m_listener, reinterpret_cast<sockaddr *>(&address), &length,
                                     SOCK_NONBLOCK | SOCK_CLOEXEC);
            if (fd < 0) {
                // Out of descriptors: the waiting connection would wake the loop at once, again and
                // again. The listener rests a moment while some close.
                if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                    ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, m_server.m_listener, nullptr);
                    m_listenerResting = true;
                    m_listenerBack = Clock::now() + kListenerRest;
                }
                return;
            }
            auto connection = std::make_unique<Connection>();
            connection->fd = fd;
            connection->peer = addressOf(address);
            connection->peerPort = portOf(address);
            connection->proxied = isTrustedProxy(connection->peer);
            connection->client = connection->peer;
            const int one = 1;
            ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
            // With a cap of 20 per address the 21st connection is refused. A proxy's own address
            // is exempt, as many clients share it; readHead() counts its requests by client
            // instead.
            const bool full = m_connections.size() >= m_limits.maxConnections
                              || (!connection->proxied
                                  && m_perAddress[connection->peer] >= m_limits.maxConnectionsPerAddress);
            // Counted even when it is refused below, because close() takes every direct connection
            // off the count.
            if (!connection->proxied)
                ++m_perAddress[connection->peer];
            Connection &added = *connection;
            m_connections.emplace(fd, std::move(connection));
            // A refused connection is watched as well: draining it depends on its read events.
            watch(added);
            if (full) {
                refuse(added, 503);
                continue;
            }
            toIdle(added, Clock::now());
        }
    }

    void readable(int fd)
    {
        const auto found = m_connections.find(fd);
        if (found == m_connections.end())
            return;
        Connection &connection = *found->second;
        char chunk[kReadChunk];
        const Clock::time_point now = Clock::now();
        // Bounded per turn, so one fast sender cannot hold up the others.
        for (int turn = 0; turn < 16 && m_connections.count(fd) != 0; ++turn) {
            // received() may give the connection to a worker or close it, so the loop condition
            // looks in the map before each use. epoll is level-triggered: after 16 chunks, 1 MiB,
            // the rest of the input wakes the loop again.
            const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
            if (n < 0 && (errno == EAGAIN || errno == EINTR))
                return;
            // Zero means the client has ended its side; a half-read request is dropped without an
            // answer.
            if (n <= 0) {
                close(connection);
                return;
            }
            connection.lastRead = now;
            received(connection, chunk, std::size_t(n), now);
        }
    }

    // Connections a worker has answered on.
    void takeBack(std::unique_ptr<Connection> connection)
    {
        Connection &back = *connection;
        // Given back before anything else, so the next request on the connection starts without a
        // share or a count.
        m_server.m_bodyBudgetUsed -= back.reserved;
        back.reserved = 0;
        uncountRequest(back);
        // Into the map first, since close() finds and destroys the connection there.
        m_connections.emplace(back.fd, std::move(connection));
        if (!back.keepOpen) {
            close(back);
            return;
        }
        watch(back);
        const Clock::time_point now = Clock::now();
        toIdle(back, now);
        // A pipelined request may be here already.
        if (!back.in.empty()) {
            // received() appends to back.in, so the waiting bytes must leave that string before
            // they are passed in.
            std::string pending;
            pending.swap(back.in);
            received(back, pending.data(), pending.size(), now);
        }
    }

    void checkDeadlines()
    {
        const Clock::time_point now = Clock::now();
        if (m_listenerResting && now >= m_listenerBack) {
            epoll_event event{};
            event.events = EPOLLIN;
            event.data.fd = m_server.m_listener;
            ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, m_server.m_listener, &event);
            m_listenerResting = false;
        }
        // Collected first, because close() erases from the map that is being walked.
        std::vector<Connection *> late;
        for (auto &[fd, connection] : m_connections) {
            const Connection &c = *connection;
            const bool expired = (c.phase == Connection::Phase::Idle && now >= c.idleDeadline)
                                 || (c.phase == Connection::Phase::Headers
                                     && (now >= c.headerDeadline || now - c.lastRead >= kSilenceLimit))
                                 || ((c.phase == Connection::Phase::Body || c.phase == Connection::Phase::Discard)
                                     && (now >= c.requestDeadline || now - c.lastRead >= kSilenceLimit))
                                 || (c.phase == Connection::Phase::Drain && now >= c.idleDeadline);
            if (expired)
                late.push_back(connection.get());
        }
        for (Connection *connection : late) {
            // A request not yet read whole gets a 408; in the other phases the connection is just
            // closed.
            if (connection->phase == Connection::Phase::Headers || connection->phase == Connection::Phase::Body)
                refuse(*connection, 408);
            else
                close(*connection);
        }
    }

private:
    // Compared as text with the spelling inet_ntop gives, so a listed proxy must be written in
    // just that form.
    bool isTrustedProxy(const std::string &address) const
    {
        return std::find(m_limits.trustedProxies.cbegin(), m_limits.trustedProxies.cend(), address)
               != m_limits.trustedProxies.cend();
    }

    void watch(const Connection &connection)
    {
        epoll_event event{};
        event.events = EPOLLIN | EPOLLRDHUP;
        event.data.fd = connection.fd;
        ::epoll_ctl(m_epoll, EPOLL_CTL_ADD, connection.fd, &event);
    }

    // Leaves connection.in alone, since takeBack() still needs pipelined bytes from it.
    void toIdle(Connection &connection, Clock::time_point now)
    {
        connection.phase = Connection::Phase::Idle;
        connection.scanned = 0;
        connection.lines = 0;
        connection.idleDeadline = now + m_limits.keepAliveTimeout;
        connection.head = CRequestHead();
    }

    void received(Connection &connection, const char *data, std::size_t size, Clock::time_point now)
    {
        switch (connection.phase) {
        case Connection::Phase::Idle:
            connection.phase = Connection::Phase::Headers;
            // Both clocks start with the first bytes of a request, not with the connection, so
            // idle time between requests does not count.
            connection.headerDeadline = now + m_limits.headerTimeout;
            connection.requestDeadline = now + m_limits.requestTimeout;
            connection.lastRead = now;
            [[fallthrough]];
        case Connection::Phase::Headers:
            connection.in.append(data, size);
            readHead(connection);
            return;
        case Connection::Phase::Body:
            connection.in.append(data, size);
            // A head of 180 bytes and a length of 1000 are complete at 1180; bytes beyond belong
            // to the next request.
            if (connection.in.size() >= connection.head.headerEnd + connection.head.contentLength)
                dispatch(connection);
            return;
        case Connection::Phase::Discard:
            // Bytes after the body may come in the same chunk; the minimum keeps the unsigned
            // count from wrapping below zero.
            connection.discardLeft -= std::min<unsigned long long>(connection.discardLeft, size);
            if (connection.discardLeft == 0)
                refuse(connection, connection.refusal);
            return;
        case Connection::Phase::Drain:
            connection.drained += size;
            if (connection.drained >= kDrainBytes)
                close(connection);
            return;
        case Connection::Phase::Serving:
            return;
        }
    }

    // True once the bytes so far may end the header block or break its limits. Only the
    // new bytes are looked at, so a head sent a byte at a time costs no more than one sent whole.
    bool headMayBeReady(Connection &connection) const
    {
        const std::string &in = connection.in;
        for (std::size_t at = connection.scanned; at < in.size(); ++at) {
            if (in[at] != '\n')
                continue;
            ++connection.lines;
            // A blank line, written as \n\n or \n\r\n. The look back reaches bytes of earlier
            // calls, as the whole head stays in the buffer.
            if ((at >= 1 && in[at - 1] == '\n') || (at >= 2 && in[at - 1] == '\r' && in[at - 2] == '\n')) {
                connection.scanned = in.size();
                return true;
            }
        }
        connection.scanned = in.size();
        // With maxHeaderLines at 100 the 102nd line end is the first to count as too many; the
        // verdict itself is left to parse().
        return in.size() > m_limits.maxHeaderBytes || connection.lines > m_limits.maxHeaderLines + 1;
    }

    void readHead(Connection &connection)
    {
        if (!headMayBeReady(connection))
            return;
        const CRequestHead::Limits limits{m_limits.maxHeaderBytes, m_limits.maxHeaderLines};
        connection.head = CRequestHead::parse(&connection.in, limits);
        CRequestHead &head = connection.head;
        switch (head.state) {
        case CRequestHead::State::Incomplete:
            return;
        case CRequestHead::State::TooLarge:
            refuse(connection, 431);
            return;
        case CRequestHead::State::Malformed:
            refuse(connection, 400);
            return;
        case CRequestHead::State::Complete:
            break;
        }
        // The head's address is used only when a listed proxy sent it; a direct client could name
        // any address there.
        connection.client = connection.proxied && !head.realIp.empty() ? head.realIp : connection.peer;
        if (connection.proxied) {
            if (m_perAddress[connection.client] >= m_limits.maxConnectionsPerAddress) {
                refuse(connection, 503);
                return;
            }
            ++m_perAddress[connection.client];
            connection.countedRequest = true;
        }
        // A chunked body states no length, so it could be neither checked against maxBodyBytes nor
        // charged to the budget in advance.
        if (head.chunked) {
            refuse(connection, 411);
            return;
        }
        if (head.contentLength > m_limits.maxBodyBytes) {
            refuse(connection, 413);
            return;
        }
        // Bodies shorter than budgetedBodyBytes cost nothing and so pass the check below even when
        // the budget is used up.
        const unsigned long long cost = head.contentLength >= m_limits.budgetedBodyBytes
                                            ? head.contentLength * kBodyCopies
                                            : 0;
        // One body at a time is always taken, however large the limits make it.
        if (cost > 0 && m_server.m_bodyBudgetUsed > 0 && m_server.m_bodyBudgetUsed + cost > m_limits.bodyBudgetBytes) {
            // Read to its end and answered, so the client hears the refusal; nothing is kept.
            const std::size_t here = connection.in.size() - head.headerEnd;
            // Of 1000 body bytes with 300 here, 700 remain to be read; with 1200 here, pipelined
            // ones included, none do.
            connection.discardLeft = head.contentLength - std::min<unsigned long long>(here, head.contentLength);
            connection.refusal = 503;
            // A client that sent Expect may be holding its body back, so waiting for the rest
            // could be in vain.
            if (connection.discardLeft == 0 || head.expectsContinue) {
                refuse(connection, 503);
                return;
            }
            connection.in.clear();
            connection.phase = Connection::Phase::Discard;
            return;
        }
        m_server.m_bodyBudgetUsed += cost;
        connection.reserved = cost;
        const std::size_t whole = head.headerEnd + std::size_t(head.contentLength);
        if (head.expectsContinue) {
            if (connection.in.size() < whole)
                sendAll(connection.fd, "HTTP/1.1 100 Continue\r\n\r\n");
            // Answered here: the library would send a second interim answer after the body.
            head.dropExpect(&connection.in);
        }
        if (connection.in.size() >= whole) {
            dispatch(connection);
            return;
        }
        connection.in.reserve(whole);
        connection.phase = Connection::Phase::Body;
    }

    void dispatch(Connection &connection)
    {
        // The library refuses more parts with only "malformed"; the answer says why.
        if (connection.head.countParts(connection.in) > CPPHTTPLIB_MULTIPART_FORM_DATA_FILE_MAX_COUNT) {
            refuse(connection, 413, Refusal::TooManyParts);
            return;
        }
        std::unique_lock lock(m_server.m_queueMutex);
        if (m_server.m_queue.size() >= m_limits.maxQueuedRequests) {
            lock.unlock();
            refuse(connection, 503);
            return;
        }
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, connection.fd, nullptr);
        // epoll has just let go of the socket, so the loop will not read it while a worker owns
        // it; bytes arriving meanwhile wait in the kernel until takeBack() watches it again.
        connection.phase = Connection::Phase::Serving;
        const auto found = m_connections.find(connection.fd);
        m_server.m_queue.push_back(std::move(found->second));
        m_connections.erase(found);
        lock.unlock();
        m_server.m_queueReady.notify_one();
    }

    // Answers with status and closes: the rest of the request is read for a
    // moment first, since closing with unread input resets the connection and
    // the reset can destroy the answer before the client reads it.
    void refuse(Connection &connection, int status, Refusal why = Refusal::Status)
    {
        // Share and request count are freed now and not after draining, so a refused request does
        // not keep others out.
        m_server.m_bodyBudgetUsed -= connection.reserved;
        connection.reserved = 0;
        uncountRequest(connection);
        std::string body;
        if (m_server.m_refusalWriter)
            body = m_server.m_refusalWriter(status, why, connection.head.method, connection.head.target);
        std::string answer = "HTTP/1.1 " + std::to_string(status) + ' ' + reasonOf(status)
                             + "\r\nContent-Type: application/json; charset=utf-8\r\nContent-Length: "
                             + std::to_string(body.size()) + "\r\nConnection: close\r\n";
        if (status == 503)
            answer += "Retry-After: 1\r\n";
        answer += "\r\n";
        answer += body;
        sendAll(connection.fd, answer);
        ::shutdown(connection.fd, SHUT_WR);
        connection.in.clear();
        connection.in.shrink_to_fit();
        // The connection stays in the map, so the reference remains valid after refuse(); after
        // close() it does not.
        connection.phase = Connection::Phase::Drain;
        connection.drained = 0;
        connection.idleDeadline = Clock::now() + kDrainTime;
    }

    void close(Connection &connection)
    {
        const int fd = connection.fd;
        m_server.m_bodyBudgetUsed -= connection.reserved;
        uncountRequest(connection);
        if (!connection.proxied)
            uncount(connection.peer);
        ::epoll_ctl(m_epoll, EPOLL_CTL_DEL, fd, nullptr);
        ::close(fd);
        m_connections.erase(fd);
    }

    // A request from behind a proxy counts against its client from its head to its answer.
    void uncountRequest(Connection &connection)
    {
        if (connection.countedRequest)
            uncount(connection.client);
        connection.countedRequest = false;
    }

    // An entry that falls to zero is removed, so the map does not grow with each address ever
    // seen.
    void uncount(const std::string &address)
    {
        const auto found = m_perAddress.find(address);
        if (found != m_perAddress.end() && --found->second == 0)
            m_perAddress.erase(found);
    }

    CGuardedHttpServer &m_server;
    const Limits &m_limits;
    int m_epoll;
    bool m_listenerResting = false;
    Clock::time_point m_listenerBack;
    std::unordered_map<int, std::unique_ptr<Connection>> m_connections;
    // Direct connections and requests through a proxy share this count, each under its client's
    // address.
    std::unordered_map<std::string, std::size_t> m_perAddress;
};

CGuardedHttpServer::CGuardedHttpServer(Limits limits)
    : m_limits(std::move(limits))
{
    m_limits.threads = std::max<std::size_t>(1, m_limits.threads);
}

CGuardedHttpServer::~CGuardedHttpServer()
{
    if (m_listener >= 0)
        ::close(m_listener);
    if (m_wake >= 0)
        ::close(m_wake);
}

// Returns the port actually bound, which getsockname() supplies when port is 0 and the system
// chooses, or -1 on failure.
int CGuardedHttpServer::bind(const std::string &host, int port)
{
    // Every connection is a descriptor: take what the system allows, and keep some for the database.
    rlimit files{};
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur < files.rlim_max) {
        files.rlim_cur = files.rlim_max;
        ::setrlimit(RLIMIT_NOFILE, &files);
    }
    // A limit of 1024 files allows at most 928 connections. The test for 128 keeps the subtraction
    // well above zero.
    if (::getrlimit(RLIMIT_NOFILE, &files) == 0 && files.rlim_cur > 128)
        m_limits.maxConnections = std::min<std::size_t>(m_limits.maxConnections, std::size_t(files.rlim_cur) - 96);

    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_NUMERICHOST | AI_PASSIVE;
    addrinfo *found = nullptr;
    if (::getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found) != 0)
        return -1;
    int listener = -1;
    for (addrinfo *info = found; info != nullptr && listener < 0; info = info->ai_next) {
        listener = ::socket(info->ai_family, info->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, info->ai_protocol);
        if (listener < 0)
            continue;
        // Lets a restarted server bind while connections of the last run are still in TIME_WAIT.
        const int one = 1;
        ::setsockopt(listener, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        if (::bind(listener, info->ai_addr, info->ai_addrlen) != 0 || ::listen(listener, SOMAXCONN) != 0) {
            ::close(listener);
            listener = -1;
        }
    }
    ::freeaddrinfo(found);
    if (listener < 0)
        return -1;
    sockaddr_storage address{};
    socklen_t length = sizeof address;
    ::getsockname(listener, reinterpret_cast<sockaddr *>(&address), &length);
    m_listener = listener;
    m_wake = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    return portOf(address);
}

bool CGuardedHttpServer::serve()
{
    if (m_listener < 0 || m_wake < 0)
        return false;
    const int epoll = ::epoll_create1(EPOLL_CLOEXEC);
    if (epoll < 0)
        return false;
    for (const int fd : {m_listener, m_wake}) {
        epoll_event event{};
        event.events = EPOLLIN;
        event.data.fd = fd;
        ::epoll_ctl(epoll, EPOLL_CTL_ADD, fd, &event);
    }
    for (std::size_t i = 0; i < m_limits.threads; ++i)
        m_workers.emplace_back([this] { work(); });
    {
        CFront front(*this, epoll);
        m_running = true;
        Clock::time_point lastCheck = Clock::now();
        std::vector<epoll_event> events(256);
        while (!m_stopping) {
            // The 100 ms timeout lets deadlines be checked on a quiet server; ready is -1 after a
            // signal, and the loop over events is skipped.
            const int ready = ::epoll_wait(epoll, events.data(), int(events.size()), 100);
            for (int i = 0; i < ready; ++i) {
                const int fd = events[size_t(i)].data.fd;
                if (fd == m_listener) {
                    front.accept();
                } else if (fd == m_wake) {
                    // Reset before the list is taken: a worker that returns a connection
                    // afterwards signals anew, and none is left lying.
                    eventfd_t count = 0;
                    ::eventfd_read(m_wake, &count);
                    std::deque<std::unique_ptr<Connection>> returned;
                    {
                        // The lock covers just the swap, because takeBack() may reach dispatch(),
                        // which locks the same mutex and would deadlock.
                        const std::lock_guard lock(m_queueMutex);
                        returned.swap(m_returned);
                    }
                    for (auto &connection : returned)
                        front.takeBack(std::move(connection));
                } else {
                    front.readable(fd);
                }
            }
            if (Clock::now() - lastCheck >= 100ms) {
                front.checkDeadlines();
                lastCheck = Clock::now();
            }
        }
        {
            // halt() sets m_stopping without this mutex. Taking it here means a worker that saw
            // the old value is already waiting when the notification comes, instead of missing it.
            const std::lock_guard lock(m_queueMutex);
            m_queueReady.notify_all();
        }
        for (std::thread &worker : m_workers)
            worker.join();
        m_workers.clear();
        // The workers have been joined, so the lists are read without the lock. Requests still
        // queued are closed unanswered.
        for (auto *list : {&m_queue, &m_returned}) {
            for (auto &connection : *list)
                ::close(connection->fd);
            list->clear();
        }
    }
    ::close(epoll);
    m_running = false;
    return true;
}

// The flag is set before the wake-up, so the loop sees it as soon as epoll_wait() returns.
void CGuardedHttpServer::halt()
{
    m_stopping = true;
    if (m_wake >= 0)
        ::eventfd_write(m_wake, 1);
}

void CGuardedHttpServer::work()
{
    for (;;) {
        std::unique_ptr<Connection> connection;
        {
            std::unique_lock lock(m_queueMutex);
            m_queueReady.wait(lock, [this] { return m_stopping || !m_queue.empty(); });
            // Stopping comes before the queue: what still waits there is left for serve() to
            // close.
            if (m_stopping)
                break;
            connection = std::move(m_queue.front());
            m_queue.pop_front();
        }
        serveRequest(std::move(connection));
    }
    if (m_workerEnd) {
        // Runs on the worker's own thread as its last act, one worker at a time.
        const std::lock_guard lock(m_workerEndMutex);
        m_workerEnd();
    }
}

void CGuardedHttpServer::serveRequest(std::unique_ptr<Connection> connection)
{
    // With keepAliveMaxCount at 100 the hundredth request is the last, and the library is told so.
    const bool last = ++connection->served >= m_limits.keepAliveMaxCount;
    bool closed = false;
    bool served = false;
    {
        // The answer gets kSilenceLimit beyond the request's deadline, so a request completed at
        // the last moment can still be answered.
        CBufferedStream stream(connection->fd, connection->in, connection->peer, connection->peerPort,
                               connection->requestDeadline + kSilenceLimit);
        served = process_request(stream, last, closed, nullptr);
        // flush() stands on the left so that it runs even when served is false and an error answer
        // of the library still goes out.
        served = stream.flush() && served;
        connection->in = stream.rest();
    }
    connection->keepOpen = served && !closed && !last;
    {
        const std::lock_guard lock(m_queueMutex);
        // Queued before the wake-up is written, or the loop could look and find the list empty.
        m_returned.push_back(std::move(connection));
    }
    ::eventfd_write(m_wake, 1);
}
