/*
 * Runs libcurl's multi interface from the Qt event loop. A new reply joins m_waiting, and admit()
 * moves it to m_running once there is room; curl then asks through onSocket() and onTimer() for
 * the notifiers and the timeout it needs. Their signals lead to drive(), which lets curl move
 * bytes and then has finishDone() hand ended transfers to their replies. curl must not be called
 * from inside its own callbacks, so these only switch notifiers and the timer and leave the work
 * to a later pass of the loop.
 */
#include "CCurlTransport.h"

#include <QSocketNotifier>

#include <mutex>

namespace {

void initialiseCurlOnce()
{
    static std::once_flag once;
    // curl_global_init() sets up the whole process, so transports made in several threads share
    // one call.
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

} // namespace

CCurlTransport::CCurlTransport(QObject *parent)
    : QObject(parent)
{
    initialiseCurlOnce();
    m_multi = curl_multi_init();
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETFUNCTION, &CCurlTransport::onSocket);
    curl_multi_setopt(m_multi, CURLMOPT_SOCKETDATA, this);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERFUNCTION, &CCurlTransport::onTimer);
    curl_multi_setopt(m_multi, CURLMOPT_TIMERDATA, this);
    // curl reads this variadic argument as a long, so the constant has to be one too.
    curl_multi_setopt(m_multi, CURLMOPT_MAX_HOST_CONNECTIONS, maxConnectionsPerHost);
    // HTTP/1.1 requests one after the other on each connection.
    curl_multi_setopt(m_multi, CURLMOPT_PIPELINING, long(CURLPIPE_NOTHING));
    m_timer.setSingleShot(true);
    connect(&m_timer, &QTimer::timeout, this, [this] { drive(CURL_SOCKET_TIMEOUT, 0); });
}

CCurlTransport::~CCurlTransport()
{
    for (CCurlReply *reply : std::as_const(m_running)) {
        curl_multi_remove_handle(m_multi, reply->handle());
        reply->detach();
    }
    m_running.clear();
    m_waiting.clear();
    // Reaches the replies that m_running does not hold: those waiting, refused by curl, or
    // finished but not yet deleted.
    const auto replies = findChildren<CCurlReply *>(QString(), Qt::FindDirectChildrenOnly);
    for (CCurlReply *reply : replies)
        reply->detach();
    for (const Watch &watch : std::as_const(m_sockets)) {
        delete watch.read;
        delete watch.write;
    }
    // With the table empty, a CURL_POLL_REMOVE arriving during the cleanup finds null pointers, so
    // no notifier is deleted twice.
    m_sockets.clear();
    curl_multi_cleanup(m_multi);
}

QNetworkReply *CCurlTransport::post(const QNetworkRequest &request, const QByteArray &body,
                                    const CCurlReply::Limits &limits)
{
    return start(new CCurlReply(*this, QNetworkAccessManager::PostOperation, request, body, limits));
}

QNetworkReply *CCurlTransport::get(const QNetworkRequest &request, const CCurlReply::Limits &limits)
{
    return start(new CCurlReply(*this, QNetworkAccessManager::GetOperation, request, QByteArray(), limits));
}

QList<QNetworkReply *> CCurlTransport::replies() const
{
    QList<QNetworkReply *> list;
    const auto children = findChildren<CCurlReply *>(QString(), Qt::FindDirectChildrenOnly);
    for (CCurlReply *reply : children)
        list.append(reply);
    return list;
}

QNetworkReply *CCurlTransport::start(CCurlReply *reply)
{
    // Queued even when there is room, so that calls sent earlier go first.
    m_waiting.append(reply);
    admit();
    return reply;
}

void CCurlTransport::admit()
{
    // Of 20 calls to one host, 16 go to curl, which carries 8 and holds back 8 for a free
    // connection; the last 4 stay in m_waiting.
    while (m_running.size() < maxActiveCalls && !m_waiting.isEmpty()) {
        CCurlReply *reply = m_waiting.takeFirst();
        const CURLMcode code = curl_multi_add_handle(m_multi, reply->handle());
        if (code != CURLM_OK) {
            // Reported from the event loop, as every other outcome.
            QTimer::singleShot(0, reply, [reply, code] {
                reply->fail(QNetworkReply::UnknownNetworkError, QString::fromUtf8(curl_multi_strerror(code)));
            });
            // The refused reply never enters m_running, so it takes up no slot and the next one is
            // tried.
            continue;
        }
        m_running.insert(reply);
    }
}

void CCurlTransport::cancel(CCurlReply *reply)
{
    // Only a call that curl held frees a slot; one still waiting is just struck from the queue.
    if (m_running.remove(reply)) {
        curl_multi_remove_handle(m_multi, reply->handle());
        admit();
    } else {
        m_waiting.removeOne(reply);
    }
}

int CCurlTransport::onSocket(CURL *, curl_socket_t socket, int what, void *self, void *)
{
    static_cast<CCurlTransport *>(self)->watch(socket, what);
    return 0;
}

int CCurlTransport::onTimer(CURLM *, long timeoutMs, void *self)
{
    auto *transport = static_cast<CCurlTransport *>(self);
    // A negative value means curl wants no timeout. 0 fires on the next pass of the event loop,
    // and a new value replaces the one still running.
    if (timeoutMs < 0)
        transport->m_timer.stop();
    else
        transport->m_timer.start(int(timeoutMs));
    return 0;
}

// Inside curl's socket callback: notifiers are switched, and those no longer needed go later
// (one of them may be the one whose signal is being handled).
void CCurlTransport::watch(curl_socket_t socket, int what)
{
    if (what == CURL_POLL_REMOVE) {
        const Watch watch = m_sockets.take(socket);
        for (QSocketNotifier *notifier : {watch.read, watch.write}) {
            if (notifier) {
                notifier->setEnabled(false);
                notifier->deleteLater();
            }
        }
        return;
    }
    Watch &watch = m_sockets[socket];
    const auto ensure = [this, socket](QSocketNotifier *&notifier, QSocketNotifier::Type type, int event) {
        if (notifier)
            return;
        notifier = new QSocketNotifier(qintptr(socket), type, this);
        connect(notifier, &QSocketNotifier::activated, this, [this, socket, event] { drive(socket, event); });
    };
    const bool wantsRead = what == CURL_POLL_IN || what == CURL_POLL_INOUT;
    const bool wantsWrite = what == CURL_POLL_OUT || what == CURL_POLL_INOUT;
    if (wantsRead)
        ensure(watch.read, QSocketNotifier::Read, CURL_CSELECT_IN);
    if (wantsWrite)
        ensure(watch.write, QSocketNotifier::Write, CURL_CSELECT_OUT);
    // A notifier once made is kept and switched: from CURL_POLL_INOUT to CURL_POLL_OUT the read
    // one is turned off, and it can be turned on again later.
    if (watch.read)
        watch.read->setEnabled(wantsRead);
    if (watch.write)
        watch.write->setEnabled(wantsWrite);
}

void CCurlTransport::drive(curl_socket_t socket, int events)
{
    int running = 0;
    curl_multi_socket_action(m_multi, socket, events, &running);
    finishDone();
}

// Outside curl's callbacks: the finished replies tell their listeners, who may send new calls.
void CCurlTransport::finishDone()
{
    // A listener may delete the transport during complete(). No member may be touched after that,
    // here or in drive(), which therefore calls this last.
    QPointer<CCurlTransport> alive(this);
    int left = 0;
    while (CURLMsg *message = curl_multi_info_read(m_multi, &left)) {
        if (message->msg != CURLMSG_DONE)
            continue;
        CURL *easy = message->easy_handle;
        // Copied before cancel(): the message is no longer valid once its handle has left the
        // multi handle.
        const CURLcode code = message->data.result;
        char *privateData = nullptr;
        curl_easy_getinfo(easy, CURLINFO_PRIVATE, &privateData);
        auto *reply = reinterpret_cast<CCurlReply *>(privateData);
        // Refills the slot before the listeners hear of the end, so waiting calls go ahead of
        // those they send.
        cancel(reply);
        reply->complete(code);
        if (!alive)
            return;
    }
}
