#pragma once

#include <QByteArray>
#include <QNetworkReply>
#include <QNetworkRequest>

// The reply of a call served in this process (CInProcessServer): it is filled in one go,
// with an answer or with the error of a connection closed before the answer.
class CInProcessReply : public QNetworkReply
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CInProcessReply)
public:
    CInProcessReply(const QNetworkRequest &request, QNetworkAccessManager::Operation operation, QObject *parent);

    // An HTTP 200 answer carrying the body; nothing happens once the reply has finished.
    void deliver(const QByteArray &body, const QByteArray &contentType);
    // The connection closed without an answer.
    void failConnection();

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    void fail(NetworkError code, const QString &text);

    QByteArray m_body;
    qint64 m_offset = 0;
};
