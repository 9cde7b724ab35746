#include "CRequestLog.h"

#include "ServerLogging.h"

#include "CJsonWriter.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <ctime>
#include <string>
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

} // namespace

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
    // Formatted by hand into one buffer and written in one call, which keeps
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
    [[maybe_unused]] const ssize_t written = ::write(STDERR_FILENO, line.data(), line.size());
}
