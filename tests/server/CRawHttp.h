#pragma once

#include <QByteArray>
#include <QHostAddress>
#include <QTcpSocket>

#include <memory>

// One HTTP/1.1 connection written by hand, from a chosen loopback source
// address (the server sees 127.0.0.2 and 127.0.0.1 as two clients).
class CRawHttp
{
public:
    struct Answer
    {
        int status = 0; // 0: no answer
        QByteArray head;
        QByteArray body;
        QByteArray header(const QByteArray &name) const;
    };

    CRawHttp(quint16 port, const QHostAddress &source = QHostAddress(QStringLiteral("127.0.0.1")));

    bool connected() const { return m_socket->state() == QAbstractSocket::ConnectedState; }
    void send(const QByteArray &bytes);
    // The next whole answer (by its Content-Length), or status 0 after timeoutMs.
    Answer read(int timeoutMs = 10000);
    Answer exchange(const QByteArray &request, int timeoutMs = 10000);
    // True when the server closed the connection within timeoutMs.
    bool waitClosed(int timeoutMs);

    static QByteArray get(const QByteArray &path, const QByteArray &extraHeaders = {});
    static QByteArray post(const QByteArray &path, const QByteArray &body, const QByteArray &extraHeaders = {});
    // A remote call in the client's multipart framing.
    static QByteArray call(const QByteArray &action, const QList<QPair<QByteArray, QByteArray>> &fields,
                           const QByteArray &extraHeaders = {});

private:
    std::unique_ptr<QTcpSocket> m_socket;
    QByteArray m_pending;
};
