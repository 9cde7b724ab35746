#pragma once

#include <QByteArray>
#include <QElapsedTimer>
#include <QNetworkReply>
#include <QTimer>

#include <curl/curl.h>

class CCurlTransport;

// One HTTP exchange on libcurl, seen as a QNetworkReply: finished(), errorOccurred(), the
// status attribute and the body read once it is complete, so callers need not know which
// stack carried it. Made and driven by CCurlTransport.
class CCurlReply : public QNetworkReply
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CCurlReply)
public:
    // Bounds of one exchange (0: none).
    struct Limits
    {
        int silenceMs = 0; // without any byte moving either way
        int deadlineMs = 0; // in all
        qint64 maxAnswerBytes = 0;
    };

    ~CCurlReply() override;

    void abort() override;
    qint64 bytesAvailable() const override;
    bool isSequential() const override { return true; }

protected:
    qint64 readData(char *data, qint64 maxSize) override;
    qint64 writeData(const char *data, qint64 maxSize) override;

private:
    friend class CCurlTransport;
    CCurlReply(CCurlTransport &transport, QNetworkAccessManager::Operation operation, const QNetworkRequest &request,
               QByteArray body, const Limits &limits);

    CURL *handle() const { return m_handle; }
    // curl's own callbacks: no curl call may be made from inside them.
    static size_t onBody(char *data, size_t size, size_t count, void *self);
    static size_t onHeader(char *data, size_t size, size_t count, void *self);
    static int onProgress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded);
    static int onConnected(void *self, char *, char *, int, int);
    void onSilence();
    // The transfer ended (the transport has taken it off its multi handle).
    void complete(CURLcode code);
    // The transport goes first: the transfer is no longer driven.
    void detach();
    void fail(QNetworkReply::NetworkError code, const QString &text);
    void release();

    CCurlTransport *m_transport = nullptr;
    CURL *m_handle = nullptr;
    curl_slist *m_headers = nullptr;
    QByteArray m_body;
    QByteArray m_answer;
    qint64 m_read = 0;
    curl_off_t m_uploaded = 0;
    Limits m_limits;
    bool m_cutForSize = false;
    bool m_silent = false;
    bool m_connected = false;
    QElapsedTimer m_lastActivity;
    QTimer m_silence;
};
