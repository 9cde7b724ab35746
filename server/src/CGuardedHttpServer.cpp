/*
 * Serves HTTP connections through httplib while limiting the time a request may take and the size
 * of its headers. For each accepted socket, process_and_close_socket() makes one CGuardedStream,
 * calls startRequest() before every request and lets the library read and write through it. read()
 * applies the limits, and write() holds output back until flush(). The reason for a refusal is
 * kept per thread, so currentRefusal() gives the right answer only on the worker thread that is
 * handling the request. A refused connection is drained before it is closed.
 */
#include "CGuardedHttpServer.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <string>

namespace {

using Clock = std::chrono::steady_clock;
using namespace std::chrono_literals;

thread_local CGuardedHttpServer::Refusal t_refusal = CGuardedHttpServer::Refusal::None;

// For an address family other than IPv4 and IPv6, the ip becomes empty and the port keeps its
// value.
void addressOf(const sockaddr_storage &address, std::string &ip, int &port)
{
    char text[INET6_ADDRSTRLEN] = {};
    if (address.ss_family == AF_INET) {
        const auto *in = reinterpret_cast<const sockaddr_in *>(&address);
        inet_ntop(AF_INET, &in->sin_addr, text, sizeof text);
        port = ntohs(in->sin_port);
    } else if (address.ss_family == AF_INET6) {
        const auto *in6 = reinterpret_cast<const sockaddr_in6 *>(&address);
        inet_ntop(AF_INET6, &in6->sin6_addr, text, sizeof text);
        port = ntohs(in6->sin6_port);
    }
    ip = text;
}

// The connection's socket as the library's Stream, buffered, with the limits applied
// to the bytes the library takes from it.
class CGuardedStream final : public httplib::Stream
{
public:
    CGuardedStream(socket_t sock, const CGuardedHttpServer::Limits &limits, std::chrono::milliseconds ioTimeout)
        : m_sock(sock)
        , m_limits(limits)
        , m_ioTimeout(ioTimeout)
    {
    }

    // Must run before each request: it restarts both deadlines and the header counters. Bytes
    // already buffered are kept, since they can be the start of this request.
    void startRequest()
    {
        const Clock::time_point now = Clock::now();
        m_headerDeadline = now + m_limits.headerTimeout;
        m_requestDeadline = now + m_limits.requestTimeout;
        m_inHeaders = true;
        m_headerBytes = 0;
        m_headerLines = 0;
        m_lineLength = 0;
        t_refusal = CGuardedHttpServer::Refusal::None;
    }

    bool refused() const { return m_refused; }
    bool hasBuffered() const { return m_begin < m_end; }

    // Waits for the next request of a kept-alive connection.
    bool waitForRequest(std::chrono::milliseconds idleLimit, const std::function<bool()> &running) const
    {
        // A client may send its next request along with the last one. Those bytes are no longer in
        // the socket, so polling for them would wait in vain.
        if (hasBuffered())
            return true;
        const Clock::time_point until = Clock::now() + idleLimit;
        while (running()) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(until - Clock::now());
            if (left.count() <= 0)
                return false;
            pollfd fd{m_sock, POLLIN, 0};
            // Waits at most 100 ms at a time, so that a server being stopped is noticed long
            // before the idle limit.
            const int ready = ::poll(&fd, 1, int(std::min<long long>(left.count(), 100)));
            if (ready > 0)
                return true;
            if (ready < 0 && errno != EINTR)
                return false;
        }
        return false;
    }

    bool is_readable() const override { return hasBuffered() || waitFor(POLLIN, readDeadline()); }
    // Writing gets one I/O timeout more than reading, so a refusal can still be sent after the
    // request deadline has passed.
    bool is_writable() const override { return waitFor(POLLOUT, m_requestDeadline + m_ioTimeout); }

    ssize_t read(char *ptr, size_t size) override
    {
        // A refusal is final: startRequest() does not clear it, and the connection is closed after
        // the answer.
        if (m_refused)
            return -1;
        // An interim answer (100 Continue) must be out before the client sends more.
        if (!flush())
            return -1;
        if (!hasBuffered()) {
            if (!waitFor(POLLIN, readDeadline()))
                return refuseIfLate();
            // Fills the whole buffer if it can, so that many small reads by the library cost one
            // system call. Zero means that the client closed its side and is passed on as it is.
            const ssize_t n = ::recv(m_sock, m_buffer, sizeof m_buffer, 0);
            if (n <= 0)
                return n;
            m_begin = 0;
            m_end = size_t(n);
        }
        const size_t count = std::min(size, m_end - m_begin);
        std::memcpy(ptr, m_buffer + m_begin, count);
        m_begin += count;
        // Bytes are counted as they are handed out, not as they arrive, so a next request waiting
        // in the buffer is not charged to this one.
        if (m_inHeaders && !countHeaderBytes(ptr, count)) {
            m_refused = true;
            t_refusal = CGuardedHttpServer::Refusal::HeadersTooLarge;
            return -1;
        }
        return ssize_t(count);
    }

    ssize_t write(const char *ptr, size_t size) override
    {
        // The library writes an answer's headers and its body separately; held
        // back and sent together they cost one send, and the client one wake-up.
        if (m_out.size() + size <= kMaxHeldBack) {
            m_out.append(ptr, size);
            return ssize_t(size);
        }
        // What was held back must go first to keep the order. With 300 bytes held and 70000 more
        // to write, the 300 are sent and the rest goes directly to the socket, possibly only in
        // part, as the return value tells.
        if (!flush())
            return -1;
        return sendSome(ptr, size);
    }

    // Sends what write() held back; false when the client took too long or went.
    bool flush()
    {
        size_t sent = 0;
        while (sent < m_out.size()) {
            const ssize_t n = sendSome(m_out.data() + sent, m_out.size() - sent);
            if (n < 0) {
                // After a failed send the remaining bytes are dropped, so a later flush() does not
                // try them again.
                m_out.clear();
                return false;
            }
            sent += size_t(n);
        }
        m_out.clear();
        return true;
    }

    void get_remote_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getpeername(m_sock, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            addressOf(address, ip, port);
    }

    void get_local_ip_and_port(std::string &ip, int &port) const override
    {
        sockaddr_storage address{};
        socklen_t length = sizeof address;
        if (::getsockname(m_sock, reinterpret_cast<sockaddr *>(&address), &length) == 0)
            addressOf(address, ip, port);
    }

    socket_t socket() const override { return m_sock; }

private:
    static constexpr size_t kMaxHeldBack = 64 * 1024;

    ssize_t sendSome(const char *ptr, size_t size) const
    {
        // A client that stops reading cannot keep the worker beyond the deadline either.
        if (!waitFor(POLLOUT, m_requestDeadline + m_ioTimeout))
            return -1;
        // Without MSG_NOSIGNAL, sending to a client that has gone would raise SIGPIPE, which ends
        // the process by default.
        return ::send(m_sock, ptr, size, MSG_NOSIGNAL);
    }

    // Headers have their own deadline, but never one later than that of the whole request.
    Clock::time_point readDeadline() const
    {
        return m_inHeaders ? std::min(m_headerDeadline, m_requestDeadline) : m_requestDeadline;
    }

    // Waits for the socket, at most one I/O timeout at a time and never past the deadline.
    bool waitFor(short events, Clock::time_point deadline) const
    {
        for (;;) {
            const Clock::time_point now = Clock::now();
            if (now >= deadline)
                return false;
            // The cast rounds down, so 0.4 ms left would become a poll of zero and a busy loop;
            // the added millisecond prevents that.
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - now) + 1ms;
            pollfd fd{m_sock, events, 0};
            const int ready = ::poll(&fd, 1, int(std::min(left, m_ioTimeout).count()));
            if (ready > 0)
                return true;
            // With 5000 ms left and a timeout of 2000 ms, a silent poll ends the wait here. With
            // 1500 ms left, the loop goes round once more and the deadline test ends it.
            if (ready == 0 && left > m_ioTimeout)
                return false; // the I/O timeout passed without progress
            if (ready < 0 && errno != EINTR)
                return false;
        }
    }

    ssize_t refuseIfLate()
    {
        // waitFor() also fails on a quiet socket or a poll error. Only a passed deadline counts as
        // a refusal; the other cases end as a plain read error.
        if (Clock::now() >= readDeadline()) {
            m_refused = true;
            t_refusal = CGuardedHttpServer::Refusal::TimedOut;
        }
        return -1;
    }

    // Follows the header block line by line; false once it is over the limits.
    bool countHeaderBytes(const char *data, size_t count)
    {
        for (size_t i = 0; i < count && m_inHeaders; ++i) {
            ++m_headerBytes;
            // For "GET / HTTP/1.1", "Host: a" and an empty line, the first two line ends raise the
            // count to 2 and the third ends the headers. Carriage returns are not counted, so the
            // empty line has length 0.
            if (data[i] == '\n') {
                if (m_lineLength == 0 && m_headerLines > 0)
                    m_inHeaders = false; // the empty line that ends the headers
                else
                    ++m_headerLines;
                m_lineLength = 0;
            } else if (data[i] != '\r') {
                ++m_lineLength;
            }
        }
        // The request line is counted as well, hence the extra one: with a limit of 1, the request
        // line and one header still pass.
        return m_headerBytes <= m_limits.maxHeaderBytes && m_headerLines <= m_limits.maxHeaderLines + 1;
    }

    socket_t m_sock;
    const CGuardedHttpServer::Limits &m_limits;
    std::chrono::milliseconds m_ioTimeout;
    char m_buffer[16 * 1024];
    std::string m_out;
    // The unread bytes of m_buffer lie from m_begin up to, but not including, m_end.
    size_t m_begin = 0;
    size_t m_end = 0;
    bool m_refused = false;
    bool m_inHeaders = true;
    size_t m_headerBytes = 0;
    size_t m_headerLines = 0;
    size_t m_lineLength = 0;
    Clock::time_point m_headerDeadline;
    Clock::time_point m_requestDeadline;
};

// Closing a socket with unread input resets the connection, and the reset can
// destroy the refusal before the client reads it. Read a little more first,
// bounded in bytes and time.
void drainBeforeClose(socket_t sock)
{
    ::shutdown(sock, SHUT_WR);
    char sink[16 * 1024];
    size_t drained = 0;
    const Clock::time_point until = Clock::now() + 1s;
    // Stops at 4 MiB, after about a second, or once the client has been silent for 200 ms, so a
    // client that keeps sending cannot hold the worker for long.
    while (drained < 4 * 1024 * 1024 && Clock::now() < until) {
        pollfd fd{sock, POLLIN, 0};
        if (::poll(&fd, 1, 200) <= 0)
            break;
        const ssize_t n = ::recv(sock, sink, sizeof sink, 0);
        if (n <= 0)
            break;
        drained += size_t(n);
    }
}

} // namespace

CGuardedHttpServer::CGuardedHttpServer(const Limits &limits)
    : m_limits(limits)
{
    const size_t threads = std::max<size_t>(1, limits.threads);
    // The count is captured by value because the library calls this after the constructor has
    // returned. The library also deletes the pool it gets.
    new_task_queue = [threads] { return new httplib::ThreadPool(threads); };
}

CGuardedHttpServer::Refusal CGuardedHttpServer::currentRefusal()
{
    return t_refusal;
}

bool CGuardedHttpServer::process_and_close_socket(socket_t sock)
{
    // The library keeps seconds and microseconds apart: 5 s and 250000 µs make 5250 ms.
    const std::chrono::milliseconds ioTimeout(read_timeout_sec_ * 1000 + read_timeout_usec_ / 1000);
    const std::chrono::milliseconds idleLimit(keep_alive_timeout_sec_ * 1000);
    bool served = false;
    bool refused = false;
    {
        CGuardedStream stream(sock, m_limits, ioTimeout);
        for (size_t left = keep_alive_max_count_; left > 0; --left) {
            if (!stream.waitForRequest(idleLimit, [this] { return is_running(); }))
                break;
            stream.startRequest();
            bool closed = false;
            // On the last request allowed for the connection, the library is told to close it, so
            // the client learns of this from the answer.
            served = process_request(stream, left == 1, closed, nullptr);
            // flush() stands first so that it runs even when the request failed; the other way
            // round, a refusal held back by write() would never be sent.
            served = stream.flush() && served;
            refused = stream.refused();
            if (!served || closed || refused)
                break;
        }
    }
    // Worker threads are reused, so the reason must not carry over to the next connection.
    t_refusal = Refusal::None;
    if (refused)
        drainBeforeClose(sock);
    ::shutdown(sock, SHUT_RDWR);
    ::close(sock);
    return served;
}
