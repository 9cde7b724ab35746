#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QTcpServer>
#include <QUrl>

#include <utility>

class QTcpSocket;

// In-process HTTP peer for what the real server cannot do on demand: it records the exact bytes
// of every request and answers from a queue, also with hanging, cut-short or garbage replies.
class StubHttpServer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(StubHttpServer)
public:
    struct Request
    {
        QByteArray method;
        QByteArray path;
        QList<QPair<QByteArray, QByteArray>> headers;
        QByteArray body;
        QByteArray header(const QByteArray &name) const;
    };
    enum class Mode {
        Answer, // status line, Content-Length and the whole body
        Hang, // never answers
        CutShort, // announces the whole body, sends half of it and closes
        Hold, // answers whole when releaseHeld() is called
        Endless, // a chunked body that never ends
        Trickle, // the body one byte every 100 ms
    };
    struct Response
    {
        Response() = default;
        Response(QByteArray body, int status = 200, Mode mode = Mode::Answer, QByteArray action = {})
            : body(std::move(body))
            , status(status)
            , mode(mode)
            , action(std::move(action))
        {
        }
        QByteArray body;
        int status = 200;
        Mode mode = Mode::Answer;
        // Set: answers the first request for this remote action (the path's last part) instead
        // of the next request in arrival order.
        QByteArray action;
        // Further header lines, each ending in CRLF (for example a Location).
        QByteArray headers;
    };

    explicit StubHttpServer(QObject *parent = nullptr);
    ~StubHttpServer() override;

    bool listen();
    QUrl remoteUrl() const;
    quint16 port() const { return m_server.serverPort(); }

    // Answers go out in the order the requests arrive (see Response::action); without one
    // queued: {"result":0}.
    void enqueue(const QByteArray &body, int status = 200, Mode mode = Mode::Answer);
    void enqueue(const Response &response) { m_responses.append(response); }
    const QList<Request> &requests() const { return m_requests; }
    void clearRequests() { m_requests.clear(); }
    // Answers held back (Mode::Hold), in the order their requests arrived.
    int heldCount() const { return int(m_held.size()); }
    // Sends the held answer at that position now; false when there is none.
    bool releaseHeld(int index = 0);

signals:
    void requestReceived();

private:
    void onNewConnection();
    void onReadyRead(QTcpSocket *socket);
    Response takeResponse(const QByteArray &path);
    static void answer(QTcpSocket *socket, const Response &response);
    // Keeps writing to the socket (Endless, Trickle) until it closes.
    void stream(QTcpSocket *socket, const Response &response);

    QTcpServer m_server;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QList<Response> m_responses;
    QList<Request> m_requests;
    struct Held
    {
        QPointer<QTcpSocket> socket;
        Response response;
    };
    QList<Held> m_held;
};
