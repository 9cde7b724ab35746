#include "StubHttpServer.h"

#include <QTcpSocket>
#include <QTimer>

#include <memory>

QByteArray StubHttpServer::Request::header(const QByteArray &name) const
{
    // The first match wins, whatever its letter case. An absent header and one with an empty value
    // both give an empty result.
    for (const auto &entry : headers) {
        if (entry.first.compare(name, Qt::CaseInsensitive) == 0)
            return entry.second;
    }
    return QByteArray();
}

StubHttpServer::StubHttpServer(QObject *parent)
    : QObject(parent)
{
    connect(&m_server, &QTcpServer::newConnection, this, &StubHttpServer::onNewConnection);
}

StubHttpServer::~StubHttpServer()
{
    m_server.close();
}

bool StubHttpServer::listen()
{
    return m_server.listen(QHostAddress::LocalHost, 0);
}

QUrl StubHttpServer::remoteUrl() const
{
    return QUrl(QStringLiteral("http://127.0.0.1:%1/remote/").arg(port()));
}

void StubHttpServer::enqueue(const QByteArray &body, int status, Mode mode)
{
    m_responses.append(Response{body, status, mode});
}

void StubHttpServer::onNewConnection()
{
    while (QTcpSocket *socket = m_server.nextPendingConnection()) {
        socket->setParent(this);
        connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
        connect(socket, &QTcpSocket::disconnected, this, [this, socket] {
            m_buffers.remove(socket);
            socket->deleteLater();
        });
    }
}

void StubHttpServer::onReadyRead(QTcpSocket *socket)
{
    QByteArray &buffer = m_buffers[socket];
    buffer += socket->readAll();
    // Several requests may follow one another on a kept-alive connection.
    for (;;) {
        const qsizetype headerEnd = buffer.indexOf("\r\n\r\n");
        if (headerEnd < 0)
            return;
        Request request;
        const QList<QByteArray> lines = buffer.left(headerEnd).split('\n');
        const QList<QByteArray> requestLine = lines.value(0).trimmed().split(' ');
        request.method = requestLine.value(0);
        request.path = requestLine.value(1);
        qsizetype length = 0;
        for (qsizetype i = 1; i < lines.size(); ++i) {
            const QByteArray line = lines.at(i).trimmed();
            const qsizetype colon = line.indexOf(':');
            if (colon < 0)
                continue;
            const QByteArray name = line.left(colon).trimmed();
            const QByteArray value = line.mid(colon + 1).trimmed();
            request.headers.append({name, value});
            if (name.compare("Content-Length", Qt::CaseInsensitive) == 0)
                length = value.toLongLong();
        }
        const qsizetype total = headerEnd + 4 + length;
        if (buffer.size() < total)
            return;
        request.body = buffer.mid(headerEnd + 4, length);
        buffer.remove(0, total);
        m_requests.append(request);

        const Response response = takeResponse(request.path);
        if (response.mode == Mode::Hold)
            m_held.append({socket, response});
        else if (response.mode == Mode::Endless || response.mode == Mode::Trickle)
            stream(socket, response);
        else
            answer(socket, response);
        emit requestReceived();
        if (response.mode == Mode::CutShort)
            return;
    }
}

StubHttpServer::Response StubHttpServer::takeResponse(const QByteArray &path)
{
    const QByteArray action = path.mid(path.lastIndexOf('/') + 1);
    for (qsizetype i = 0; i < m_responses.size(); ++i) {
        if (m_responses.at(i).action == action)
            return m_responses.takeAt(i);
    }
    for (qsizetype i = 0; i < m_responses.size(); ++i) {
        if (m_responses.at(i).action.isEmpty())
            return m_responses.takeAt(i);
    }
    return Response{"{\"result\":0}"};
}

void StubHttpServer::answer(QTcpSocket *socket, const Response &response)
{
    if (response.mode == Mode::Hang)
        return;
    QByteArray head = "HTTP/1.1 " + QByteArray::number(response.status) + " Stub\r\n" + response.headers
                      + "Content-Type: text/plain; charset=utf-8\r\nContent-Length: "
                      + QByteArray::number(response.body.size()) + "\r\n\r\n";
    if (response.mode == Mode::CutShort) {
        socket->write(head + response.body.left(response.body.size() / 2));
        socket->flush();
        socket->disconnectFromHost();
    } else {
        socket->write(head + response.body);
    }
}

void StubHttpServer::stream(QTcpSocket *socket, const Response &response)
{
    QPointer<QTcpSocket> target(socket);
    auto *timer = new QTimer(this);
    if (response.mode == Mode::Endless) {
        socket->write("HTTP/1.1 " + QByteArray::number(response.status) + " Stub\r\n" + response.headers
                      + "Transfer-Encoding: chunked\r\n\r\n");
        const QByteArray chunk = QByteArray::number(64 * 1024, 16) + "\r\n" + QByteArray(64 * 1024, 'x') + "\r\n";
        timer->setInterval(0);
        connect(timer, &QTimer::timeout, this, [target, timer, chunk] {
            if (!target || target->state() != QAbstractSocket::ConnectedState) {
                timer->deleteLater();
                return;
            }
            // Only as fast as the peer reads, so the stub itself stays small.
            if (target->bytesToWrite() < 4 * chunk.size())
                target->write(chunk);
        });
    } else {
        socket->write("HTTP/1.1 " + QByteArray::number(response.status) + " Stub\r\n" + response.headers
                      + "Content-Length: " + QByteArray::number(response.body.size()) + "\r\n\r\n");
        auto sent = std::make_shared<qsizetype>(0);
        const QByteArray body = response.body;
        timer->setInterval(100);
        connect(timer, &QTimer::timeout, this, [target, timer, body, sent] {
            if (!target || target->state() != QAbstractSocket::ConnectedState || *sent >= body.size()) {
                timer->deleteLater();
                return;
            }
            target->write(body.mid((*sent)++, 1));
        });
    }
    timer->start();
}

bool StubHttpServer::releaseHeld(int index)
{
    if (index < 0 || index >= m_held.size())
        return false;
    const Held held = m_held.takeAt(index);
    if (!held.socket)
        return false;
    Response response = held.response;
    response.mode = Mode::Answer;
    answer(held.socket, response);
    return true;
}
