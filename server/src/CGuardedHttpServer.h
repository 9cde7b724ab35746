#pragma once

#include "CRequestHead.h"

#include <httplib.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

// The HTTP server with limits the library leaves open. One thread (the front)
// accepts connections and reads every request, headers and body, without
// blocking; only a request that has arrived whole goes to a worker, which runs
// the library's request handling on the bytes already read and writes the
// answer. Kept-alive connections wait for their next request in the front, so
// clients that trickle bytes, send nothing or sit idle hold no worker.
// The front also refuses, itself and at once: header blocks over the limits
// (431), requests that take too long (408), bodies over the limit (413),
// chunked bodies (411), and with 503 and Retry-After: connections past the
// total or per-address caps, requests when the workers' queue is full, and
// large bodies past the memory budget for bodies in flight.
class CGuardedHttpServer : public httplib::Server
{
public:
    struct Limits
    {
        std::size_t maxHeaderBytes = 64 * 1024;
        std::size_t maxHeaderLines = 100;
        std::chrono::milliseconds headerTimeout{10000};
        std::chrono::milliseconds requestTimeout{120000};
        std::size_t threads = 16;
        std::chrono::milliseconds keepAliveTimeout{5000};
        std::size_t keepAliveMaxCount = 1000;
        unsigned long long maxBodyBytes = 32ULL * 1024 * 1024;
        std::size_t maxConnections = 1000;
        std::size_t maxConnectionsPerAddress = 64; // also requests in flight per client behind a proxy
        std::size_t maxQueuedRequests = 64;
        // Bodies of at least this size count against the budget, each several times over
        // (its bytes are copied while the request is parsed and stored).
        unsigned long long budgetedBodyBytes = 256 * 1024;
        unsigned long long bodyBudgetBytes = 200ULL * 1024 * 1024;
        std::vector<std::string> trustedProxies; // their X-Real-IP names the client
    };

    // The answer the front sends itself; the writer gives the JSON body for a status.
    enum class Refusal { Status, TooManyParts };
    using RefusalWriter =
        std::function<std::string(int status, Refusal why, const std::string &method, const std::string &target)>;

    explicit CGuardedHttpServer(Limits limits);
    ~CGuardedHttpServer() override;

    void setRefusalWriter(RefusalWriter writer) { m_refusalWriter = std::move(writer); }
    // Runs on each worker thread as it ends, one thread at a time.
    void setWorkerEnd(std::function<void()> end) { m_workerEnd = std::move(end); }

    // Binds the listening socket; the port (also the chosen one for port 0), or -1.
    int bind(const std::string &host, int port);
    // Serves until stop(); false when serving could not start.
    bool serve();
    bool running() const { return m_running; }
    void halt();

    // How many times over a budgeted body counts: the bytes read, the parsed
    // form part, and the database's copy while it is stored.
    static constexpr unsigned long long kBodyCopies = 3;

private:
    struct Connection;
    class CFront;

    void work();
    void serveRequest(std::unique_ptr<Connection> connection);

    Limits m_limits;
    RefusalWriter m_refusalWriter;
    std::function<void()> m_workerEnd;
    std::mutex m_workerEndMutex;
    int m_listener = -1;
    int m_wake = -1;
    std::atomic<bool> m_running{false};
    std::atomic<bool> m_stopping{false};

    std::mutex m_queueMutex;
    std::condition_variable m_queueReady;
    std::deque<std::unique_ptr<Connection>> m_queue; // whole requests waiting for a worker
    std::deque<std::unique_ptr<Connection>> m_returned; // kept-alive connections back to the front
    std::atomic<unsigned long long> m_bodyBudgetUsed{0};
    std::vector<std::thread> m_workers;
};
