#pragma once

#include "CCurlReply.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>
#include <QTimer>

#include <curl/curl.h>

class QSocketNotifier;

// HTTP/1.1 calls on libcurl's multi interface, driven by this thread's event loop (a socket
// notifier per socket curl watches, one timer for curl's timeouts). Keep-alive connections to a
// host, at most maxConnectionsPerHost of them; further calls wait for a free one, in order. Certificates
// are checked against the system's store (or OpenSSL's SSL_CERT_FILE / SSL_CERT_DIR), proxies
// come from the environment (http_proxy, https_proxy, no_proxy) and no redirect is followed.
class CCurlTransport : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CCurlTransport)
public:
    static constexpr long maxConnectionsPerHost = 8;
    // Calls handed to curl at once; the rest wait here, holding no buffers of curl's (a client
    // may send thousands of uploads in one go).
    static constexpr int maxActiveCalls = 2 * maxConnectionsPerHost;

    explicit CCurlTransport(QObject *parent = nullptr);
    ~CCurlTransport() override;

    // The reply is a child of the transport; it finishes (or fails) later, never at once.
    QNetworkReply *post(const QNetworkRequest &request, const QByteArray &body, const CCurlReply::Limits &limits);
    QNetworkReply *get(const QNetworkRequest &request, const CCurlReply::Limits &limits);
    QList<QNetworkReply *> replies() const;

private:
    friend class CCurlReply;
    QNetworkReply *start(CCurlReply *reply);
    void cancel(CCurlReply *reply);
    void admit();
    void drive(curl_socket_t socket, int events);
    void finishDone();
    static int onSocket(CURL *easy, curl_socket_t socket, int what, void *self, void *);
    static int onTimer(CURLM *multi, long timeoutMs, void *self);
    void watch(curl_socket_t socket, int what);

    struct Watch
    {
        QSocketNotifier *read = nullptr;
        QSocketNotifier *write = nullptr;
    };
    CURLM *m_multi = nullptr;
    QHash<curl_socket_t, Watch> m_sockets;
    QSet<CCurlReply *> m_running;
    QList<CCurlReply *> m_waiting;
    QTimer m_timer;
    bool m_finishing = false;
};
