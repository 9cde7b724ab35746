#pragma once

#include <QList>
#include <QNetworkReply>
#include <QPointer>
#include <QSet>

// The engine's remote operations: the one running (an account call, a pass or the uploads, see
// PendingOperation), the reply it waits for, those queued behind it, and the requests sent
// beside it (content downloads, a pass's updates), which count until they are answered.
class COperationQueue
{
public:
    int running() const { return m_running; }
    bool isRunning(int operation) const { return m_running == operation; }
    void run(int operation) { m_running = operation; }
    // The running operation ends; returns it.
    int end();

    const QList<int> &queued() const { return m_queued; }
    bool isQueued(int operation) const { return m_queued.contains(operation); }
    bool hasQueued() const { return !m_queued.isEmpty(); }
    // The first queued operation, or none.
    int next() const { return m_queued.isEmpty() ? 0 : m_queued.first(); }
    int takeNext() { return m_queued.takeFirst(); }
    void enqueue(int operation) { m_queued.append(operation); }
    void enqueueFirst(int operation) { m_queued.prepend(operation); }
    bool dequeueOne(int operation) { return m_queued.removeOne(operation); }
    void dequeueAll(int operation) { m_queued.removeAll(operation); }

    // The reply the running operation waits for, so a transport failure can end it.
    QNetworkReply *reply() const { return m_reply; }
    void setReply(QNetworkReply *reply) { m_reply = reply; }
    void clearReply() { m_reply = nullptr; }

    // False when the reply is counted already.
    bool addSideReply(QNetworkReply *reply);
    // False when the reply was not counted (any more).
    bool endSideReply(QNetworkReply *reply) { return m_sideReplies.remove(reply); }
    bool hasSideReplies() const { return !m_sideReplies.isEmpty(); }

private:
    int m_running = 0;
    QList<int> m_queued;
    QPointer<QNetworkReply> m_reply;
    QSet<QNetworkReply *> m_sideReplies;
};
