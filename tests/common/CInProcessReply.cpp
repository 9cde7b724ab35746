/*
 * A network reply filled from memory rather than from a socket. One call hands over either the
 * whole body or an error, emits the matching signals and finishes the reply. The first outcome
 * wins, because deliver and fail both return at once on a finished reply. Reads then drain the
 * stored body through an offset.
 */
#include "CInProcessReply.h"

#include <algorithm>
#include <cstring>

CInProcessReply::CInProcessReply(const QNetworkRequest &request, QNetworkAccessManager::Operation operation,
                                 QObject *parent)
    : QNetworkReply(parent)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    QNetworkReply::open(QIODevice::ReadOnly | QIODevice::Unbuffered);
}

void CInProcessReply::deliver(const QByteArray &body, const QByteArray &contentType)
{
    if (isFinished())
        return;
    m_body = body;
    m_offset = 0;
    setAttribute(QNetworkRequest::HttpStatusCodeAttribute, 200);
    setAttribute(QNetworkRequest::HttpReasonPhraseAttribute, QByteArray("OK"));
    setHeader(QNetworkRequest::ContentTypeHeader, contentType);
    setHeader(QNetworkRequest::ContentLengthHeader, body.size());
    emit metaDataChanged();
    emit downloadProgress(body.size(), body.size());
    emit readyRead();
    // Set before finished() is emitted, so that slots see a finished reply and reads past the end
    // give -1.
    setFinished(true);
    emit finished();
}

void CInProcessReply::failConnection()
{
    fail(RemoteHostClosedError, QStringLiteral("Connection closed"));
}

void CInProcessReply::abort()
{
    fail(OperationCanceledError, QStringLiteral("Operation canceled"));
}

void CInProcessReply::fail(NetworkError code, const QString &text)
{
    if (isFinished())
        return;
    setError(code, text);
    emit errorOccurred(code);
    setFinished(true);
    emit finished();
}

qint64 CInProcessReply::bytesAvailable() const
{
    return (m_body.size() - m_offset) + QNetworkReply::bytesAvailable();
}

qint64 CInProcessReply::readData(char *data, qint64 maxSize)
{
    const qint64 count = std::min(maxSize, qint64(m_body.size()) - m_offset);
    // With 10 bytes stored and m_offset at 8, a read of 4 copies 2; the next one gets -1 if the
    // reply has finished, otherwise 0.
    if (count <= 0)
        return isFinished() ? -1 : 0;
    std::memcpy(data, m_body.constData() + m_offset, size_t(count));
    m_offset += count;
    return count;
}
