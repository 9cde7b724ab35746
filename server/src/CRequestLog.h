#pragma once

#include <QByteArray>

// The one log line per request. A request is served start to end on one
// thread, so its details are collected in thread-local state between the
// server's pre-routing hook and its logger. Only the action name, the account
// id and the result are recorded: never a field value, so never a password
// or a token.
class CRequestLog
{
public:
    static void begin();
    static void record(const QByteArray &action, qint64 userId, int result);
    // Writes the line and clears the state.
    static void finish(const QByteArray &method, int status);
    // Waits a moment for the queued lines to be written (at the end of the process).
    static void flush();

private:
    static void write(const QByteArray &method, int status);
};
