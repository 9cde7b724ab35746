#pragma once

#include <httplib.h>

#include <chrono>
#include <cstddef>

// The HTTP server with limits the library leaves open: the header block of a
// request is bounded in bytes and lines, and a request must arrive within a
// deadline (its headers within a shorter one), so neither a flood of header
// lines nor clients that trickle bytes can take the memory or every worker.
class CGuardedHttpServer : public httplib::Server
{
public:
    struct Limits
    {
        size_t maxHeaderBytes = 64 * 1024;
        size_t maxHeaderLines = 100;
        std::chrono::milliseconds headerTimeout{10000};
        std::chrono::milliseconds requestTimeout{120000};
        size_t threads = 16;
    };

    enum class Refusal { None, HeadersTooLarge, TimedOut };

    explicit CGuardedHttpServer(const Limits &limits);

    // Why the request this worker thread is answering was cut short, if it was.
    static Refusal currentRefusal();

private:
    bool process_and_close_socket(socket_t sock) override;

    Limits m_limits;
};
