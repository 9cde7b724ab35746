#include "CRequestLog.h"

#include "ServerLogging.h"

#include "CJsonWriter.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <ctime>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>

namespace {

struct RequestState
{
    QElapsedTimer timer;
    QByteArray action;
    qint64 userId = 0;
    int result = -1;
};

thread_local RequestState t_request;

// Lines go out on a thread of their own: a worker never waits for standard
// error, which blocks when nobody reads it. When the queue is full, lines are
// dropped and counted, and the count is written once there is room.
class CLogQueue
{
public:
    static CLogQueue &instance()
    {
        // Never destroyed: its thread may be blocked in a write when the process ends.
        static CLogQueue *queue = new CLogQueue;
        return *queue;
    }

    void push(std::string line)
    {
        {
            const std::lock_guard lock(m_mutex);
            if (m_lines.size() >= kMaxLines) {
                ++m_dropped;
                return;
            }
            m_lines.push_back(std::move(line));
        }
        m_ready.notify_one();
    }

    void flush(std::chrono::milliseconds limit)
    {
        std::unique_lock lock(m_mutex);
        m_drained.wait_for(lock, limit, [this] { return m_lines.empty() && !m_writing && m_dropped == 0; });
    }

private:
    static constexpr std::size_t kMaxLines = 1024;

    CLogQueue()
    {
        std::thread([this] { run(); }).detach();
    }

    void run()
    {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_ready.wait(lock, [this] { return !m_lines.empty() || m_dropped > 0; });
            std::string out;
            while (!m_lines.empty() && out.size() < 64 * 1024) {
                out += m_lines.front();
                m_lines.pop_front();
            }
            if (m_dropped > 0) {
                out += "request log: " + std::to_string(m_dropped) + " lines dropped (standard error was not read)\n";
                m_dropped = 0;
            }
            m_writing = true;
            lock.unlock();
            for (std::size_t written = 0; written < out.size();) {
                const ssize_t n = ::write(STDERR_FILENO, out.data() + written, out.size() - written);
                if (n < 0 && errno == EINTR)
                    continue;
                if (n <= 0)
                    break;
                written += std::size_t(n);
            }
            lock.lock();
            m_writing = false;
            if (m_lines.empty() && m_dropped == 0)
                m_drained.notify_all();
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_ready;
    std::condition_variable m_drained;
    std::deque<std::string> m_lines;
    unsigned long long m_dropped = 0;
    bool m_writing = false;
};

} // namespace

void CRequestLog::flush()
{
    CLogQueue::instance().flush(std::chrono::seconds(2));
}

void CRequestLog::begin()
{
    t_request = RequestState();
    t_request.timer.start();
}

void CRequestLog::record(const QByteArray &action, qint64 userId, int result)
{
    t_request.action = action;
    t_request.userId = userId;
    t_request.result = result;
}

void CRequestLog::finish(const QByteArray &method, int status)
{
    if (lcServerRequest().isInfoEnabled())
        write(method, status);
    t_request = RequestState();
}

void CRequestLog::write(const QByteArray &method, int status)
{
    // Formatted by hand into one buffer and queued whole, which keeps
    // the lines of concurrent requests whole: going through the logging
    // framework's formatting and a date-time object cost as much as a small
    // answer. The line is what the framework printed before.
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    tm utc{};
    gmtime_r(&now.tv_sec, &utc);
    // A malformed request line can hold anything, so only a plain method name is logged.
    const bool plainMethod = !method.isEmpty() && method.size() <= 16
                             && std::all_of(method.cbegin(), method.cend(),
                                            [](char c) { return c >= 'A' && c <= 'Z'; });
    const qint64 ms = t_request.timer.isValid() ? t_request.timer.elapsed() : 0;
    std::string line;
    line.reserve(160);
    char stamp[96];
    std::snprintf(stamp, sizeof stamp, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ ", utc.tm_year + 1900, utc.tm_mon + 1,
                  utc.tm_mday, utc.tm_hour, utc.tm_min, utc.tm_sec, int(now.tv_nsec / 1000000));
    line += stamp;
    line.append(plainMethod ? method.constData() : "-");
    line += " action=";
    line.append(t_request.action.isEmpty() ? "-" : t_request.action.constData());
    line += " user=";
    if (t_request.userId > 0)
        CJsonWriter::appendNumber(&line, t_request.userId);
    else
        line += '-';
    line += " result=";
    if (t_request.result >= 0)
        CJsonWriter::appendNumber(&line, t_request.result);
    else
        line += '-';
    line += " status=";
    CJsonWriter::appendNumber(&line, status);
    line += " time=";
    CJsonWriter::appendNumber(&line, ms);
    line += "ms\n";
    CLogQueue::instance().push(std::move(line));
}
