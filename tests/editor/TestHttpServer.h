/*
 * Gathers a connection's bytes until the blank line that ends the headers, takes the target from
 * the request line, and either answers from the stored replies or parks the socket until release()
 * names that target. Targets are matched as exact text, query included. Sockets are served through
 * signals, so an event loop has to run. A response closes its connection.
 */
#pragma once

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QTcpServer>
#include <QTcpSocket>

// A small HTTP/1.1 server on the loopback for picture downloads in tests.
// Paths answer with their configured reply; a held path answers only when
// released, so tests can decide the order in which downloads end.
class TestHttpServer : public QTcpServer
{
    Q_OBJECT

public:
    struct Reply
    {
        int status = 200;
        QByteArray contentType;
        QByteArray body;
    };

    explicit TestHttpServer(QObject *parent = nullptr)
        : QTcpServer(parent)
    {
        // No port is given, so the system picks a free one and url() reads it back.
        connect(this, &QTcpServer::newConnection, this, &TestHttpServer::onNewConnection);
        listen(QHostAddress::LocalHost);
    }

    QString url(const QString &path) const
    {
        return QStringLiteral("http://127.0.0.1:%1%2").arg(serverPort()).arg(path);
    }

    void setReply(const QString &target, const Reply &reply) { m_replies.insert(target, reply); }
    void hold(const QString &target) { m_held.insert(target); }
    void release(const QString &target)
    {
        // The hold goes first, so requests that come later for this target are answered at once.
        m_held.remove(target);
        const auto waiting = m_waiting.values(target);
        m_waiting.remove(target);
        for (QTcpSocket *socket : waiting)
            respond(socket, target);
    }

    // Request targets (path and query) in the order they arrived.
    QStringList requests() const { return m_requests; }

private:
    void onNewConnection()
    {
        while (QTcpSocket *socket = nextPendingConnection()) {
            connect(socket, &QTcpSocket::readyRead, this, [this, socket] { onReadyRead(socket); });
            connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
        }
    }

    void onReadyRead(QTcpSocket *socket)
    {
        QByteArray &buffer = m_buffers[socket];
        buffer += socket->readAll();
        if (!buffer.contains("\r\n\r\n"))
            return;
        const QList<QByteArray> requestLine = buffer.left(buffer.indexOf("\r\n")).split(' ');
        // This ends the life of the buffer reference; requestLine already has its own data.
        m_buffers.remove(socket);
        const QString target = requestLine.size() > 1 ? QString::fromLatin1(requestLine.at(1)) : QString();
        m_requests.append(target);
        if (m_held.contains(target))
            m_waiting.insert(target, socket);
        else
            respond(socket, target);
    }

    void respond(QTcpSocket *socket, const QString &target)
    {
        // A target without a configured reply gets a 404.
        const Reply reply = m_replies.value(target, Reply{404, "text/plain", "not found"});
        QByteArray head = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
        head += "Content-Type: " + reply.contentType + "\r\n";
        head += "Content-Length: " + QByteArray::number(reply.body.size()) + "\r\n";
        head += "Connection: close\r\n\r\n";
        socket->write(head + reply.body);
        // The socket closes once the written bytes are sent, and the disconnected signal then
        // deletes it.
        socket->disconnectFromHost();
    }

    QHash<QString, Reply> m_replies;
    QSet<QString> m_held;
    // A multi-hash, since one held target can be requested several times.
    QMultiHash<QString, QTcpSocket *> m_waiting;
    QHash<QTcpSocket *, QByteArray> m_buffers;
    QStringList m_requests;
};
