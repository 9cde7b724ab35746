#include "CNetworkManager.h"

#include "CAttachmentItem.h"
#include "CCurlTransport.h"
#include "NoteAlarmFields.h"
#include "CFormBody.h"
#include "CNoteItem.h"
#include "NetworkManagerFields.h"
#include "SyncLog.h"

#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>

#include <limits>
#include <utility>

namespace {

QByteArray randomBoundary()
{
    return "--" + QByteArray::number(QRandomGenerator::global()->bounded(std::numeric_limits<int>::max()));
}

// Network-layer failures can cut a body short; HTTP status errors still deliver a whole one.
bool bodyMayBeIncomplete(QNetworkReply::NetworkError code)
{
    // Qt numbers network and proxy errors below ContentAccessDenied (201) and HTTP status errors
    // from there up: a cancelled call (5) gives true, a 404 (203) gives false.
    return code != QNetworkReply::NoError && code < QNetworkReply::ContentAccessDenied;
}

} // namespace

using namespace NetworkManagerFields;

CNetworkManager::CNetworkManager(QObject *parent)
    : QObject(parent)
    , m_transport(new CCurlTransport(this))
    , m_boundaryGenerator(randomBoundary)
{
}

CNetworkManager::~CNetworkManager()
{
    // Replies aborted by the teardown must not reach listeners that may be half destroyed.
    blockSignals(true);
    auto replies = m_transport->replies();
    if (m_network)
        replies += m_network->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : std::as_const(replies))
        reply->disconnect(this);
    deleteNoteList();
}

void CNetworkManager::setRemoteUrl(const QUrl &url)
{
    m_remoteUrl = url;
    QString path = m_remoteUrl.path();
    // Resolving an action replaces whatever follows the last slash: "/remote" and "login" would
    // give "/login", while "/remote/" gives "/remote/login".
    if (!path.endsWith(u'/'))
        m_remoteUrl.setPath(path + u'/');
}

void CNetworkManager::setNetworkAccess(QNetworkAccessManager *access)
{
    m_network = access;
}

void CNetworkManager::setBoundaryGenerator(std::function<QByteArray()> generator)
{
    // An empty function restores the random generator, so chooseBoundary() can call the member
    // without a check.
    m_boundaryGenerator = generator ? std::move(generator) : randomBoundary;
}

// An interface with two IPv4 addresses repeats its hardware address M: "M A1 M A2". The result is
// empty when no interface qualifies.
QString CNetworkManager::localIpText()
{
    QString text;
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface &netInterface : interfaces) {
        const auto flags = netInterface.flags();
        if (!flags.testFlag(QNetworkInterface::IsUp) || flags.testFlag(QNetworkInterface::IsLoopBack))
            continue;
        const auto entries = netInterface.addressEntries();
        for (const QNetworkAddressEntry &entry : entries) {
            const QString address = entry.ip().toString();
            // The dot is the test for IPv4; colon-only IPv6 texts are skipped.
            if (!address.contains(u'.'))
                continue;
            if (!text.isEmpty())
                text += u' ';
            text += netInterface.hardwareAddress();
            if (!text.isEmpty())
                text += u' ';
            text += address;
        }
    }
    return text;
}

// ---- requests ----

QByteArray CNetworkManager::chooseBoundary(const CFormBody &body) const
{
    // A boundary that occurs in a value would cut that value short on the server.
    for (int attempt = 0; attempt < 8; ++attempt) {
        // The body separates its parts with two dashes plus the boundary, so the search is for
        // that longer text: boundary "--123" is looked up as "----123".
        QByteArray boundary = m_boundaryGenerator();
        if (!boundary.isEmpty() && !body.valuesContain("--" + boundary))
            return boundary;
    }
    // Reached when eight tries gave nothing usable, for instance from a generator that keeps
    // returning the same text. Two 64-bit numbers make another hit very unlikely, and the result
    // has at most 43 characters (2 + 20 + 1 + 20), within the 70 that multipart allows.
    QByteArray boundary;
    do {
        boundary = "--" + QByteArray::number(QRandomGenerator::global()->generate64()) + "-"
                   + QByteArray::number(QRandomGenerator::global()->generate64());
    } while (body.valuesContain("--" + boundary));
    return boundary;
}

bool CNetworkManager::post(const QString &action, const CFormBody &body)
{
    const QByteArray boundary = chooseBoundary(body);
    const QUrl url = m_remoteUrl.resolved(QUrl(action));
    QNetworkRequest request(url);
    QByteArray host = url.host(QUrl::FullyEncoded).toLatin1();
    if (host.contains(':'))
        host = '[' + host + ']'; // an IPv6 literal keeps its brackets in a Host header
    request.setRawHeader("Host", host);
    request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
    request.setTransferTimeout(m_transferTimeout);
    // A redirect would carry the form, password included, to wherever the answer points.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);

    QNetworkReply *reply = send(request, body.build(boundary));
    reply->setProperty(actionProperty, action);
    m_currentReply = reply;
    m_currentCall = new CRemoteCall(*this, action, reply);
    connect(reply, &QNetworkReply::uploadProgress, this, &CNetworkManager::uploadProgress);
    connect(reply, &QNetworkReply::downloadProgress, this, &CNetworkManager::downloadProgress);
    connect(reply, &QNetworkReply::errorOccurred, this, [this, reply](QNetworkReply::NetworkError code) {
        // Calls are only cancelled by the timeouts or the size limit.
        if (code == QNetworkReply::OperationCanceledError) {
            const QVariant reason = reply->property(abortReasonProperty);
            code = reason.isValid() ? QNetworkReply::NetworkError(reason.toInt()) : QNetworkReply::TimeoutError;
            if (code == QNetworkReply::UnknownContentError) {
                ++m_oversizedAnswers;
                qCDebug(lcSync) << "answer to" << reply->property(actionProperty).toString() << "cut off for its size";
            }
        }
        m_requestAction = reply->property(actionProperty).toString();
        qCDebug(lcSync) << "call" << m_requestAction << "failed:" << code;
        emit replyError(code);
    });
    // The body is handled once, when it is complete; then finished() follows.
    connect(reply, &QNetworkReply::finished, this, &CNetworkManager::onReadyRead);
    connect(reply, &QNetworkReply::finished, this, &CNetworkManager::onFinished);
    qCDebug(lcSync) << "call" << action << "with" << body.fields().size() << "fields";
    emit started();
    return true;
}

void CNetworkManager::addCredentials(CFormBody &body) const
{
    body.add(RemoteField::userId, m_userId);
    body.add(RemoteField::loginToken, m_loginToken);
}

bool CNetworkManager::registerUser(const QString &name, const QString &password, const QString &email)
{
    CFormBody body;
    body.add(RemoteField::name, name);
    body.add(RemoteField::email, email);
    body.add(RemoteField::password, password);
    body.add(RemoteField::loginFrom, QByteArray(loginFrom));
    body.add(RemoteField::ip, localIpText());
    body.add(RemoteField::language, m_language);
    return postLogin(QLatin1String(RemoteAction::registerUser), body, name);
}

bool CNetworkManager::login(const QString &name, const QString &password)
{
    CFormBody body;
    body.add(RemoteField::name, name);
    body.add(RemoteField::password, password);
    body.add(RemoteField::loginFrom, QByteArray(loginFrom));
    body.add(RemoteField::ip, localIpText());
    body.add(RemoteField::language, m_language);
    return postLogin(QLatin1String(RemoteAction::login), body, name);
}

// Only the answer to the latest login is credited, and only to the account it names: an older
// login still on its way (an automatic one overtaken by the user's) must not tie this client's
// session to its account.
bool CNetworkManager::postLogin(const QString &action, const CFormBody &body, const QString &account)
{
    // Set before posting: from now on an answer to a login for another account counts as stale in
    // handleReply().
    m_loginAccount = account;
    if (!post(action, body))
        return false;
    // Setting the property after post() is early enough, because handleReply() reads it only when
    // the reply has finished, which the event loop reports later.
    if (m_currentReply)
        m_currentReply->setProperty(loginAccountProperty, account);
    return true;
}

bool CNetworkManager::userPulse()
{
    if (m_userId.isEmpty() || m_loginToken.isEmpty())
        return false;
    CFormBody body;
    addCredentials(body);
    return post(QLatin1String(RemoteAction::userPulse), body);
}

bool CNetworkManager::logoutSession()
{
    if (m_userId.isEmpty() || m_loginToken.isEmpty())
        return false;
    CFormBody body;
    addCredentials(body);
    return post(QLatin1String(RemoteAction::logout), body);
}

void CNetworkManager::resumeSession(const QString &account, const QString &userId, const QString &token)
{
    m_loginAccount = account;
    m_userName = account;
    m_userId = userId;
    m_loginToken = token;
}

// ---- answers ----

int CNetworkManager::userIdNumber() const
{
    // -1 means no user id is known; an id that is not a number gives 0.
    return m_userId.isEmpty() ? -1 : m_userId.toInt();
}

int CNetworkManager::result() const
{
    const QString text = value(QLatin1String(RemoteField::result)).trimmed();
    return text.isEmpty() ? 0 : text.toInt();
}

// On false, out is untouched. Each call made before the amount is known posts another request, so
// wait for the answer instead of polling.
bool CNetworkManager::amount(int &out)
{
    if (m_amountReceived) {
        out = m_amount;
        return true;
    }
    getAmountOfNotes();
    return false;
}

// Also runs for every accepted list page, so the known amount is forgotten then and amount() asks
// again. Pointers to notes still in the list become invalid.
void CNetworkManager::clearResults()
{
    m_amountReceived = false;
    m_noteListReceived = false;
    m_amount = -1;
    deleteNoteList();
}

// Local only: logoutSession() needs the credentials and has to be called first. With the account
// cleared, the answer to a login sent earlier for a named account no longer matches and is refused
// as stale.
void CNetworkManager::logout()
{
    m_loginAccount.clear();
    m_userId.clear();
    m_userName.clear();
    m_loginToken.clear();
    clearResults();
}

// The call gets its own copy of what its sender reads of the answer.
void CNetworkManager::answerCall(QNetworkReply *reply)
{
    auto *call = reply->findChild<CRemoteCall *>(QString(), Qt::FindDirectChildrenOnly);
    if (!call)
        return;
    call->takeAnswer(*this);
    call->m_contents = std::exchange(m_batchAnswer, CBatchContents());
    if (call->hasNotes())
        m_noteListCall = call;
    emit call->answered();
}

void CNetworkManager::deleteNoteList()
{
    m_noteListCall = nullptr;
    const QList<CNoteItem *> notes = std::exchange(m_noteList, {});
    qDeleteAll(notes);
}

void CNetworkManager::onReadyRead()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply || reply->property(handledProperty).toBool())
        return;
    reply->setProperty(handledProperty, true);
    if (m_currentReply == reply)
        m_currentReply.clear();

    if (bodyMayBeIncomplete(reply->error())) {
        // A cut answer is not an answer: a content download would store half a note.
        qCDebug(lcSync) << "dropped the answer of a failed call";
        return;
    }
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    if (status >= 300 && status < 400) {
        // Not followed (see post): the service answers where it was asked.
        qCDebug(lcSync) << "dropped a redirect answer" << status;
        m_requestAction = reply->property(actionProperty).toString();
        emit replyError(QNetworkReply::ProtocolUnknownError);
        return;
    }
    const QByteArray body = reply->readAll();
    m_requestAction = reply->property(actionProperty).toString();
    m_answeredReply = reply;
    if (m_requestAction == QLatin1String(RemoteAction::noteContents))
        handleBatchReply(body);
    else
        handleReply(body);
    answerCall(reply);
    emit readyReadyfinished();
    m_answeredReply = nullptr;
}

CCurlReply::Limits CNetworkManager::limits() const
{
    return {m_transferTimeout, m_callDeadline, m_maxAnswerBytes};
}

// On libcurl, or on the access manager a test put in its place.
QNetworkReply *CNetworkManager::send(const QNetworkRequest &request, const QByteArray &body)
{
    if (!m_network)
        return m_transport->post(request, body, limits());
    QNetworkReply *reply = m_network->post(request, body);
    guardReply(reply);
    return reply;
}

// Bounds every call on Qt's stack in time and size: the transfer timeout alone counts only silence, and an
// answer is held in memory until it is complete.
void CNetworkManager::guardReply(QNetworkReply *reply)
{
    if (m_maxAnswerBytes > 0) {
        connect(reply, &QNetworkReply::downloadProgress, reply, [this, reply](qint64 received, qint64 total) {
            if (reply->isFinished() || (received <= m_maxAnswerBytes && total <= m_maxAnswerBytes))
                return;
            reply->setProperty(abortReasonProperty, int(QNetworkReply::UnknownContentError));
            reply->abort();
        });
    }
    if (m_callDeadline > 0) {
        auto *deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        connect(deadline, &QTimer::timeout, reply, [reply] {
            if (reply->isFinished())
                return;
            reply->setProperty(abortReasonProperty, int(QNetworkReply::TimeoutError));
            reply->abort();
        });
        deadline->start(m_callDeadline);
    }
}

void CNetworkManager::startPadDownload()
{
    QNetworkRequest request(m_padUrl);
    request.setRawHeader("Host", m_padUrl.host(QUrl::FullyEncoded).toLatin1());
    request.setTransferTimeout(m_transferTimeout);
    QNetworkReply *reply = nullptr;
    if (m_network) {
        reply = m_network->get(request);
        guardReply(reply);
    } else {
        reply = m_transport->get(request, limits());
    }
    m_currentReply = reply;
    m_currentCall = nullptr;
    connect(reply, &QNetworkReply::uploadProgress, this, &CNetworkManager::uploadProgress);
    connect(reply, &QNetworkReply::downloadProgress, this, &CNetworkManager::downloadProgress);
    connect(reply, &QNetworkReply::errorOccurred, this, [this](QNetworkReply::NetworkError code) {
        if (code == QNetworkReply::OperationCanceledError)
            code = QNetworkReply::TimeoutError;
        // No remote call failed: the release description lives on another server.
        m_requestAction.clear();
        emit replyError(code);
    });
    connect(reply, &QNetworkReply::finished, this, &CNetworkManager::onPadReadyRead);
    connect(reply, &QNetworkReply::finished, this, &CNetworkManager::onFinished);
    emit started();
}

void CNetworkManager::onPadReadyRead()
{
    auto *reply = qobject_cast<QNetworkReply *>(sender());
    if (!reply)
        return;
    if (m_currentReply == reply)
        m_currentReply.clear();
    // An error page is no release description; keep what the last good check stored.
    m_padData = reply->error() == QNetworkReply::NoError ? reply->readAll() : QByteArray();
    // Runs before the signal, so listeners of padReadyReadyfinished() find what the receiver kept.
    // After any error, a 404 included, it gets empty data.
    if (m_padReceiver)
        m_padReceiver(m_padData);
    emit padReadyReadyfinished();
}

// Ends both kinds of reply, failed ones too, so every started() gets its finished() unless this
// object dies first. The reply is still emitting its signal here, hence deleteLater() instead of
// delete.
void CNetworkManager::onFinished()
{
    if (auto *reply = qobject_cast<QNetworkReply *>(sender()))
        reply->deleteLater();
    emit finished();
}
