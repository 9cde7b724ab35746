/*
 * Builds requests as plain bytes, sends them over a blocking socket and cuts the returning byte
 * stream into answers. m_pending links the calls: read() and waitClosed() append to it, and read()
 * removes what it has consumed, so surplus bytes serve the next read(). The waitFor calls move the
 * data, so no event loop has to run.
 */
#include "CRawHttp.h"

#include "CRemoteCall.h"

#include <QDeadlineTimer>

QByteArray CRawHttp::Answer::header(const QByteArray &name) const
{
    // The first line with the name wins. Trimming also strips the \r that splitting at \n leaves
    // behind; a missing header gives an empty array.
    for (const QByteArray &line : head.split('\n')) {
        const qsizetype colon = line.indexOf(':');
        if (colon > 0 && line.left(colon).trimmed().compare(name, Qt::CaseInsensitive) == 0)
            return line.mid(colon + 1).trimmed();
    }
    return {};
}

CRawHttp::CRawHttp(quint16 port, const QHostAddress &source)
    : m_socket(std::make_unique<QTcpSocket>())
{
    // Must precede connecting, or the system picks the source address itself.
    m_socket->bind(source);
    m_socket->connectToHost(QHostAddress(QStringLiteral("127.0.0.1")), port);
    m_socket->waitForConnected(10000);
}

void CRawHttp::send(const QByteArray &bytes)
{
    m_socket->write(bytes);
    const QDeadlineTimer guard(10000);
    while (m_socket->bytesToWrite() > 0 && connected() && !guard.hasExpired())
        m_socket->waitForBytesWritten(200);
}

CRawHttp::Answer CRawHttp::read(int timeoutMs)
{
    const QDeadlineTimer guard(timeoutMs);
    Answer answer;
    for (;;) {
        m_pending += m_socket->readAll();
        const qsizetype end = m_pending.indexOf("\r\n\r\n");
        if (end >= 0) {
            const QByteArray head = m_pending.left(end + 2);
            Answer parsed;
            parsed.head = head;
            // A missing length converts to 0, which means an answer without a body.
            const qsizetype length = parsed.header("Content-Length").toLongLong();
            // An interim 100 answer is dropped, so the caller gets the final one.
            if (head.startsWith("HTTP/1.1 100 ")) {
                m_pending.remove(0, end + 4);
                continue;
            }
            // With the blank line found at 80 and a length of 20, the answer is whole at 104
            // bytes.
            if (m_pending.size() >= end + 4 + length) {
                parsed.status = head.mid(9, 3).toInt();
                parsed.body = m_pending.mid(end + 4, length);
                m_pending.remove(0, end + 4 + length);
                return parsed;
            }
        }
        if (guard.hasExpired() || (!connected() && m_socket->bytesAvailable() == 0))
            return answer;
        m_socket->waitForReadyRead(50);
    }
}

CRawHttp::Answer CRawHttp::exchange(const QByteArray &request, int timeoutMs)
{
    send(request);
    return read(timeoutMs);
}

bool CRawHttp::waitClosed(int timeoutMs)
{
    const QDeadlineTimer guard(timeoutMs);
    while (connected() && !guard.hasExpired()) {
        m_socket->waitForReadyRead(50);
        // Kept, so a later read() can still return an answer that came before the close.
        m_pending += m_socket->readAll();
    }
    return !connected();
}

QByteArray CRawHttp::get(const QByteArray &path, const QByteArray &extraHeaders)
{
    // Extra headers must each end in \r\n; the final \r\n here closes the head.
    return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
}

QByteArray CRawHttp::post(const QByteArray &path, const QByteArray &body, const QByteArray &extraHeaders)
{
    return "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nContent-Length: " + QByteArray::number(body.size())
           + "\r\n" + extraHeaders + "\r\n" + body;
}

QByteArray CRawHttp::call(const QByteArray &action, const QList<QPair<QByteArray, QByteArray>> &fields,
                          const QByteArray &extraHeaders)
{
    const QByteArray boundary = "mirelo-raw-boundary";
    // The boundary named here must be the one clientBody() wrote between the fields.
    return post("/remote/" + action, CRemoteCall::clientBody(fields, boundary),
                "Content-Type: multipart/form-data; boundary=" + boundary + "\r\n" + extraHeaders);
}
