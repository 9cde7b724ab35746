/*
 * Presents one curl transfer as a QNetworkReply, so callers can treat it like a reply of Qt's own
 * stack. The constructor sets up the easy handle, and curl's callbacks then collect the body in
 * m_answer and note the time of the last activity. The transfer ends either in complete(), with
 * curl's result code, or in fail(), reached from abort(), the silence timer or complete() itself.
 * Both free the handle before they emit finished(), so a null m_handle means the transfer is over.
 */
#include "CCurlReply.h"

#include "CCurlTransport.h"
#include "NetworkManagerFields.h"

#include <QLocale>

#include <cstdlib>

namespace {

// Larger reads than curl's 16 KiB: a batch of contents comes in fewer system calls.
constexpr long kReceiveBuffer = 256 * 1024;

// How Qt's own stack names a failed HTTP status, so callers see the same codes.
QNetworkReply::NetworkError errorOfStatus(long status)
{
    switch (status) {
    case 401:
        return QNetworkReply::AuthenticationRequiredError;
    case 403:
        return QNetworkReply::ContentAccessDenied;
    case 404:
        return QNetworkReply::ContentNotFoundError;
    case 405:
        return QNetworkReply::ContentOperationNotPermittedError;
    case 407:
        return QNetworkReply::ProxyAuthenticationRequiredError;
    case 409:
        return QNetworkReply::ContentConflictError;
    case 410:
        return QNetworkReply::ContentGoneError;
    case 418:
        return QNetworkReply::ProtocolInvalidOperationError;
    case 500:
        return QNetworkReply::InternalServerError;
    case 501:
        return QNetworkReply::OperationNotImplementedError;
    case 503:
        return QNetworkReply::ServiceUnavailableError;
    default:
        break;
    }
    // The order matters, since 502 is also above 400. Here 502 gives UnknownServerError and 429
    // UnknownContentError, while 302 counts as no error.
    if (status >= 500)
        return QNetworkReply::UnknownServerError;
    if (status >= 400)
        return QNetworkReply::UnknownContentError;
    return QNetworkReply::NoError;
}

// Covers transfers that failed below HTTP. A code not listed, such as the write error caused by
// onBody(), becomes UnknownNetworkError, which is why complete() checks m_cutForSize first.
QNetworkReply::NetworkError errorOfCode(CURLcode code)
{
    switch (code) {
    case CURLE_OK:
        return QNetworkReply::NoError;
    case CURLE_COULDNT_CONNECT:
        return QNetworkReply::ConnectionRefusedError;
    case CURLE_COULDNT_RESOLVE_HOST:
        return QNetworkReply::HostNotFoundError;
    case CURLE_OPERATION_TIMEDOUT:
        return QNetworkReply::TimeoutError;
    case CURLE_SSL_CONNECT_ERROR:
    case CURLE_PEER_FAILED_VERIFICATION:
    case CURLE_SSL_CERTPROBLEM:
    case CURLE_SSL_CIPHER:
    case CURLE_SSL_CACERT_BADFILE:
        return QNetworkReply::SslHandshakeFailedError;
    case CURLE_UNSUPPORTED_PROTOCOL:
        return QNetworkReply::ProtocolUnknownError;
    case CURLE_URL_MALFORMAT:
        return QNetworkReply::ProtocolInvalidOperationError;
    case CURLE_SEND_ERROR:
    case CURLE_RECV_ERROR:
    case CURLE_PARTIAL_FILE:
    case CURLE_GOT_NOTHING:
        return QNetworkReply::RemoteHostClosedError;
    default:
        return QNetworkReply::UnknownNetworkError;
    }
}

QByteArray acceptLanguage()
{
    // As Qt's stack sends it.
    return "Accept-Language: " + QLocale::system().bcp47Name().toLatin1() + ",*";
}

} // namespace

CCurlReply::CCurlReply(CCurlTransport &transport, QNetworkAccessManager::Operation operation,
                       const QNetworkRequest &request, QByteArray body, const Limits &limits)
    : QNetworkReply(&transport)
    , m_transport(&transport)
    , m_handle(curl_easy_init())
    , m_body(std::move(body))
    , m_limits(limits)
{
    setRequest(request);
    setUrl(request.url());
    setOperation(operation);
    // Unbuffered, so QIODevice keeps no second copy of the body and reads go straight to
    // readData().
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);

    CURL *h = m_handle;
    // Leads from the bare handle back to this reply.
    curl_easy_setopt(h, CURLOPT_PRIVATE, this);
    // curl copies string options such as this one, so the temporary may go at the end of the line.
    // CURLOPT_POSTFIELDS below is the exception.
    curl_easy_setopt(h, CURLOPT_URL, request.url().toEncoded().constData());
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(h, CURLOPT_HTTP_VERSION, long(CURL_HTTP_VERSION_1_1));
    // Another scheme ends with CURLE_UNSUPPORTED_PROTOCOL, which callers see as
    // ProtocolUnknownError.
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    // No proxy option: curl takes http_proxy, https_proxy and no_proxy from the environment, as
    // Qt's stack does with its system proxy settings.
    // A redirect would carry the form, password included, to wherever the answer points.
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
    // curl unpacks the body itself, so onBody() gets plain bytes and maxAnswerBytes bounds the
    // unpacked size.
    curl_easy_setopt(h, CURLOPT_ACCEPT_ENCODING, "gzip, deflate");
    curl_easy_setopt(h, CURLOPT_BUFFERSIZE, kReceiveBuffer);
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYPEER, 1L);
    // The value 2 demands that the certificate names the host. A mismatch is reported as
    // SslHandshakeFailedError.
    curl_easy_setopt(h, CURLOPT_SSL_VERIFYHOST, 2L);
    // The trust OpenSSL (and so Qt's stack) takes from the environment.
    if (const char *file = std::getenv("SSL_CERT_FILE"); file && *file)
        curl_easy_setopt(h, CURLOPT_CAINFO, file);
    if (const char *dir = std::getenv("SSL_CERT_DIR"); dir && *dir)
        curl_easy_setopt(h, CURLOPT_CAPATH, dir);
    curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &CCurlReply::onBody);
    curl_easy_setopt(h, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(h, CURLOPT_HEADERFUNCTION, &CCurlReply::onHeader);
    curl_easy_setopt(h, CURLOPT_HEADERDATA, this);
    // Progress is off by default, and onProgress() would not be called. A long upload would then
    // look like silence.
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &CCurlReply::onProgress);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    curl_easy_setopt(h, CURLOPT_PREREQFUNCTION, &CCurlReply::onConnected);
    curl_easy_setopt(h, CURLOPT_PREREQDATA, this);
    // These limits are in milliseconds. With 0 or less the option stays unset and curl's own
    // default holds.
    if (m_limits.silenceMs > 0)
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT_MS, long(m_limits.silenceMs));
    if (m_limits.deadlineMs > 0)
        curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, long(m_limits.deadlineMs));

    bool hasLanguage = false;
    const auto names = request.rawHeaderList();
    for (const QByteArray &name : names) {
        hasLanguage = hasLanguage || name.compare("Accept-Language", Qt::CaseInsensitive) == 0;
        // curl_slist_append() copies the text, so the joined temporary need not live on.
        m_headers = curl_slist_append(m_headers, (name + ": " + request.rawHeader(name)).constData());
    }
    if (!hasLanguage)
        m_headers = curl_slist_append(m_headers, acceptLanguage().constData());
    // The body goes at once, without waiting for a "100 Continue".
    m_headers = curl_slist_append(m_headers, "Expect:");
    // curl keeps only the pointer to this list, so m_headers must live until the handle is cleaned
    // up in release().
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, m_headers);
    if (operation == QNetworkAccessManager::PostOperation) {
        curl_easy_setopt(h, CURLOPT_POST, 1L);
        // The body is not copied either: m_body must stay unchanged while the transfer runs. The
        // explicit size lets a body with NUL bytes go out whole.
        curl_easy_setopt(h, CURLOPT_POSTFIELDS, m_body.constData());
        curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, curl_off_t(m_body.size()));
    } else {
        curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
    }

    m_lastActivity.start();
    if (m_limits.silenceMs > 0) {
        m_silence.setSingleShot(true);
        connect(&m_silence, &QTimer::timeout, this, &CCurlReply::onSilence);
        m_silence.start(m_limits.silenceMs);
    }
}

CCurlReply::~CCurlReply()
{
    // A transfer that ended has no handle left, and after detach() there is no transport to tell.
    if (m_transport && m_handle)
        m_transport->cancel(this);
    release();
}

// The transfer is over (or never to be): curl's handle and its buffers go at once, not only
// with the reply, which its listeners may keep a while.
void CCurlReply::release()
{
    // The handle goes before the header list and the body, because it points into both. A second
    // call finds null pointers and does nothing harmful.
    if (m_handle)
        curl_easy_cleanup(m_handle);
    m_handle = nullptr;
    curl_slist_free_all(m_headers);
    m_headers = nullptr;
    m_body = QByteArray();
}

qint64 CCurlReply::bytesAvailable() const
{
    return m_answer.size() - m_read + QNetworkReply::bytesAvailable();
}

qint64 CCurlReply::readData(char *data, qint64 maxSize)
{
    const qint64 left = m_answer.size() - m_read;
    // 0 means nothing yet, -1 means the end. The two differ only by isFinished(), so the reply
    // must be set finished before finished() is emitted.
    if (left <= 0)
        return isFinished() ? -1 : 0;
    const qint64 count = std::min(left, maxSize);
    std::memcpy(data, m_answer.constData() + m_read, size_t(count));
    // Reading moves an offset instead of shifting the bytes left. With 10 bytes held and reads of
    // 4, the calls return 4, 4 and 2, and the last one frees the buffer.
    m_read += count;
    if (m_read == m_answer.size()) {
        m_answer.clear();
        m_read = 0;
    }
    return count;
}

// The request body is given to the constructor, so writing to the reply is refused.
qint64 CCurlReply::writeData(const char *, qint64)
{
    return -1;
}

size_t CCurlReply::onBody(char *data, size_t size, size_t count, void *self)
{
    auto *reply = static_cast<CCurlReply *>(self);
    const size_t bytes = size * count;
    // With a bound of 1000 and 900 bytes held, a chunk of 100 still fits but one of 200 stops the
    // transfer. The flag keeps the reason, which curl's result code would not tell.
    if (reply->m_limits.maxAnswerBytes > 0 && reply->m_answer.size() + qint64(bytes) > reply->m_limits.maxAnswerBytes) {
        reply->m_cutForSize = true;
        return CURL_WRITEFUNC_ERROR;
    }
    reply->m_answer.append(data, qsizetype(bytes));
    reply->m_lastActivity.start();
    return bytes;
}

size_t CCurlReply::onHeader(char *data, size_t size, size_t count, void *self)
{
    auto *reply = static_cast<CCurlReply *>(self);
    const size_t bytes = size * count;
    reply->m_lastActivity.start();
    // Room for the whole body at once, within the bound.
    static const QByteArray lengthName("content-length:");
    // Wraps curl's buffer without a copy. It is not NUL-terminated and is valid only during this
    // call.
    const QByteArray line = QByteArray::fromRawData(data, qsizetype(bytes));
    if (line.size() > lengthName.size()
        && line.first(lengthName.size()).compare(lengthName, Qt::CaseInsensitive) == 0) {
        // For "Content-Length: 2048" and its line end this gives 2048; text that is no number
        // gives 0 and reserves nothing. The value is only a hint, as a compressed body grows when
        // unpacked.
        const qint64 length = line.mid(lengthName.size()).trimmed().toLongLong();
        if (length > 0 && (reply->m_limits.maxAnswerBytes <= 0 || length <= reply->m_limits.maxAnswerBytes))
            reply->m_answer.reserve(qsizetype(length));
    }
    return bytes;
}

int CCurlReply::onProgress(void *self, curl_off_t, curl_off_t, curl_off_t, curl_off_t uploaded)
{
    auto *reply = static_cast<CCurlReply *>(self);
    // curl calls this also when nothing moves, so only a changed upload count is activity.
    // Received bytes are noted in onBody() and onHeader().
    if (uploaded != reply->m_uploaded) {
        reply->m_uploaded = uploaded;
        reply->m_lastActivity.start();
    }
    return 0;
}

// curl calls this once a connection is ready, new or reused, and before the request goes out.
// Restarting the clock here keeps the time spent waiting for a connection out of the silence.
int CCurlReply::onConnected(void *self, char *, char *, int, int)
{
    auto *reply = static_cast<CCurlReply *>(self);
    reply->m_connected = true;
    reply->m_lastActivity.start();
    return CURL_PREREQFUNC_OK;
}

// Silence is counted from the connection on (curl bounds the connecting itself); a call that
// waits for a free connection is not silent.
void CCurlReply::onSilence()
{
    if (isFinished())
        return;
    const qint64 quiet = m_lastActivity.elapsed();
    // The timer is not restarted for each chunk; it works out the rest when it fires. With a limit
    // of 30000 ms and the last byte 10000 ms ago, it runs another 20000 ms. Before the connection
    // it waits a full interval again.
    if (!m_connected || quiet < m_limits.silenceMs) {
        m_silence.start(m_connected ? int(m_limits.silenceMs - quiet) : m_limits.silenceMs);
        return;
    }
    m_silent = true;
    // The transport is told before fail(), which frees the handle.
    if (m_transport)
        m_transport->cancel(this);
    fail(QNetworkReply::TimeoutError, tr("The server sent nothing for too long."));
}

void CCurlReply::abort()
{
    // A finished reply stays as it is, so finished() is not emitted a second time.
    if (isFinished())
        return;
    if (m_transport)
        m_transport->cancel(this);
    fail(QNetworkReply::OperationCanceledError, tr("The call was cancelled."));
}

// Ends the reply without a body: what had arrived is thrown away. A running transfer must be
// cancelled at the transport before this is called.
void CCurlReply::fail(QNetworkReply::NetworkError code, const QString &text)
{
    m_silence.stop();
    release();
    m_answer.clear();
    m_read = 0;
    setError(code, text);
    // As on Qt's stack: the error while the reply is still unfinished, then the end.
    emit errorOccurred(code);
    setFinished(true);
    emit finished();
}

void CCurlReply::detach()
{
    // From here on the destructor, abort() and onSilence() no longer call the transport.
    m_transport = nullptr;
}

void CCurlReply::complete(CURLcode code)
{
    m_silence.stop();
    long status = 0;
    // Must be read before release() or fail() frees the handle. The status stays 0 when no
    // response came, and the attribute is then left unset.
    curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &status);
    if (status > 0)
        setAttribute(QNetworkRequest::HttpStatusCodeAttribute, int(status));
    if (m_cutForSize) {
        // As a call aborted for its size on Qt's stack: cancelled, with the reason beside it.
        setProperty(NetworkManagerFields::abortReasonProperty, int(QNetworkReply::UnknownContentError));
        fail(QNetworkReply::OperationCanceledError, tr("The answer is too large."));
        return;
    }
    QNetworkReply::NetworkError error = errorOfCode(code);
    QString text;
    if (error != QNetworkReply::NoError) {
        text = QString::fromUtf8(curl_easy_strerror(code));
        fail(error, text);
        return;
    }
    // curl reports CURLE_OK for a 404 too, so the status decides. Unlike in fail(), m_answer is
    // kept for the listeners.
    error = errorOfStatus(status);
    // Taken before release() empties m_body; otherwise the upload would be reported as 0 bytes.
    const qint64 sent = m_body.size();
    release();
    if (operation() == QNetworkAccessManager::PostOperation)
        emit uploadProgress(sent, sent);
    emit downloadProgress(m_answer.size(), m_answer.size());
    // An error status still brings its whole body.
    if (error != QNetworkReply::NoError) {
        setError(error, tr("The server answered with status %1.").arg(status));
        emit errorOccurred(error);
    }
    setFinished(true);
    emit finished();
}
