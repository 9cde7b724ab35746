#include "CNetworkManager.h"

#include "CAttachmentItem.h"
#include "NoteAlarmFields.h"
#include "CFormBody.h"
#include "CNoteItem.h"
#include "SyncLog.h"

#include <QNetworkAccessManager>
#include <QNetworkInterface>
#include <QNetworkRequest>
#include <QRandomGenerator>
#include <QTimer>

#include <limits>
#include <utility>

namespace {

const char *const actionProperty = "mireloAction";
const char *const handledProperty = "mireloHandled";
// The account a login or registration was sent for.
const char *const loginAccountProperty = "mireloLoginAccount";
// Why the manager itself aborted a call (a NetworkError value).
const char *const abortReasonProperty = "mireloAbortReason";
const QString dateTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

QByteArray randomBoundary()
{
    return "--" + QByteArray::number(QRandomGenerator::global()->bounded(std::numeric_limits<int>::max()));
}

QString fieldOf(const CJsonItem &element, const QString &name)
{
    QString text;
    element.findValue(name, text, false);
    return text;
}

int numberOf(const CJsonItem &element, const QString &name)
{
    return fieldOf(element, name).toInt(); // 0 when empty or not a number
}

// Network-layer failures can cut a body short; HTTP status errors still deliver a whole one.
bool bodyMayBeIncomplete(QNetworkReply::NetworkError code)
{
    return code != QNetworkReply::NoError && code < QNetworkReply::ContentAccessDenied;
}

} // namespace

CNetworkManager::CNetworkManager(QObject *parent)
    : QObject(parent)
    , m_ownNetwork(new QNetworkAccessManager(this))
    , m_network(m_ownNetwork)
    , m_boundaryGenerator(randomBoundary)
{
}

CNetworkManager::~CNetworkManager()
{
    // Replies aborted by the teardown must not reach listeners that may be half destroyed.
    blockSignals(true);
    const auto replies = m_network->findChildren<QNetworkReply *>();
    for (QNetworkReply *reply : replies)
        reply->disconnect(this);
    deleteNoteList();
}

void CNetworkManager::setRemoteUrl(const QUrl &url)
{
    m_remoteUrl = url;
    QString path = m_remoteUrl.path();
    if (!path.endsWith(u'/'))
        m_remoteUrl.setPath(path + u'/');
}

void CNetworkManager::setNetworkAccess(QNetworkAccessManager *access)
{
    m_network = access ? access : m_ownNetwork;
}

void CNetworkManager::setBoundaryGenerator(std::function<QByteArray()> generator)
{
    m_boundaryGenerator = generator ? std::move(generator) : randomBoundary;
}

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
        QByteArray boundary = m_boundaryGenerator();
        if (!boundary.isEmpty() && !body.valuesContain("--" + boundary))
            return boundary;
    }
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

    QNetworkReply *reply = m_network->post(request, body.build(boundary));
    reply->setProperty(actionProperty, action);
    guardReply(reply);
    m_currentReply = reply;
    m_currentCall = new CRemoteCall(*this, action, reply);
    connect(reply, &QNetworkReply::uploadProgress, this, &CNetworkManager::uploadProgress);
    connect(reply, &QNetworkReply::downloadProgress, this, &CNetworkManager::downloadProgress);
    connect(reply, &QNetworkReply::errorOccurred, this, [this, reply](QNetworkReply::NetworkError code) {
        // Calls are only cancelled by the timeouts or the size limit.
        if (code == QNetworkReply::OperationCanceledError) {
            const QVariant reason = reply->property(abortReasonProperty);
            code = reason.isValid() ? QNetworkReply::NetworkError(reason.toInt()) : QNetworkReply::TimeoutError;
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
    m_loginAccount = account;
    if (!post(action, body))
        return false;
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

bool CNetworkManager::getAmountOfNotes()
{
    CFormBody body;
    addCredentials(body);
    return post(QLatin1String(RemoteAction::amountOfNotes), body);
}

bool CNetworkManager::getNoteListByOffset(int offset, int number)
{
    CFormBody body;
    addCredentials(body);
    body.add(RemoteField::offset, offset);
    body.add(RemoteField::number, number);
    return post(QLatin1String(RemoteAction::noteListByOffset), body);
}

bool CNetworkManager::getNoteContent(int noteId)
{
    CFormBody body;
    addCredentials(body);
    body.add(RemoteField::noteId, noteId);
    if (!post(QLatin1String(RemoteAction::noteContent), body))
        return false;
    CNoteItem asked;
    asked.setServerId(noteId);
    setSubject(asked, true, false);
    return true;
}

void CNetworkManager::setSubject(const CNoteItem &note, bool sentServerId, bool sentLocalId)
{
    if (m_currentCall)
        m_currentCall->setSubject({note.localId(), note.serverId(), sentLocalId, sentServerId});
}

void CNetworkManager::addNoteFields(CFormBody &body, const CNoteItem &note) const
{
    body.add(RemoteField::noteLocalId, note.localId());
    body.add(RemoteField::title, note.title());
    body.add(RemoteField::publicType, QByteArray("0"));
    body.add(RemoteField::setAt, note.setAt().toString(dateTimeFormat));
    body.add(RemoteField::type, note.type());
    body.add(RemoteField::content, note.content());
    body.add(RemoteField::contentSize, note.contentSize());
    body.add(RemoteField::md5, note.md5());
    for (const CAttachmentItem *attachment : note.attachments()) {
        body.add(RemoteField::attachmentIds, attachment->serverId());
        body.add(RemoteField::attachmentLocalIds, attachment->localId());
        body.add(RemoteField::attachmentFileNames, attachment->fileName());
        body.add(RemoteField::attachmentContentSizes, attachment->contentSize());
        body.add(RemoteField::attachmentMd5s, attachment->md5());
    }
    // Repetition, after every usual field (older servers ignore it). Always sent, so that a
    // rule taken away here is taken away there too.
    const CNoteRecurrence &recurrence = note.recurrence();
    body.add(RemoteField::rrule, recurrence.rule);
    body.add(RemoteField::exdates, recurrence.exceptionsText());
    body.add(RemoteField::seriesUid, recurrence.seriesUid);
    body.add(RemoteField::recurrenceId,
             recurrence.recurrenceId.isValid() ? recurrence.recurrenceId.toString(dateTimeFormat) : QString());
    body.add(RemoteField::endAt, note.endAt().isValid() ? note.endAt().toString(dateTimeFormat) : QString());
    NoteAlarmFields::add(body, note);
}

bool CNetworkManager::updateNoteItem(const CNoteItem *note, bool isUpdate)
{
    if (!note)
        return false;
    CFormBody body;
    addCredentials(body);
    if (isUpdate)
        body.add(RemoteField::noteId, note->serverId());
    addNoteFields(body, *note);
    // After every field of today's request: the server then refuses the update if the note was
    // changed elsewhere since that version. Without a known version the last writer wins.
    if (isUpdate && note->serverVersion() > 0)
        body.add(RemoteField::baseVersion, note->serverVersion());
    if (!post(QLatin1String(RemoteAction::updateNote), body))
        return false;
    setSubject(*note, isUpdate, true);
    return true;
}

bool CNetworkManager::insertNoteItem(const CNoteItem *note, const QString &clientKey)
{
    if (!note)
        return false;
    CFormBody body;
    addCredentials(body);
    addNoteFields(body, *note);
    // After every field of today's request: older servers ignore it.
    if (!clientKey.isEmpty())
        body.add(RemoteField::clientKey, clientKey);
    if (!post(QLatin1String(RemoteAction::updateNote), body))
        return false;
    setSubject(*note, false, true);
    return true;
}

bool CNetworkManager::deleteNoteItem(const CNoteItem *note)
{
    if (!note)
        return false;
    CFormBody body;
    addCredentials(body);
    body.add(RemoteField::noteId, note->serverId());
    body.add(RemoteField::noteLocalId, note->localId());
    // After today's fields; the server keeps a note changed since this version (older servers
    // ignore it and delete).
    if (note->serverVersion() > 0)
        body.add(RemoteField::baseVersion, note->serverVersion());
    if (!post(QLatin1String(RemoteAction::deleteNote), body))
        return false;
    setSubject(*note, true, true);
    return true;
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

bool CNetworkManager::deleteAttachmentItem(const CAttachmentItem *attachment)
{
    if (!attachment)
        return false;
    CFormBody body;
    addCredentials(body);
    body.add(RemoteField::attachmentId, attachment->serverId());
    return post(QLatin1String(RemoteAction::deleteAttachment), body);
}

// ---- answers ----

int CNetworkManager::userIdNumber() const
{
    return m_userId.isEmpty() ? -1 : m_userId.toInt();
}

int CNetworkManager::result() const
{
    const QString text = value(QLatin1String(RemoteField::result)).trimmed();
    return text.isEmpty() ? 0 : text.toInt();
}

bool CNetworkManager::amount(int &out)
{
    if (m_amountReceived) {
        out = m_amount;
        return true;
    }
    getAmountOfNotes();
    return false;
}

void CNetworkManager::clearResults()
{
    m_amountReceived = false;
    m_noteListReceived = false;
    m_amount = -1;
    deleteNoteList();
}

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
    handleReply(body);
    answerCall(reply);
    emit readyReadyfinished();
    m_answeredReply = nullptr;
}

// Bounds every call in time and size: the transfer timeout alone counts only silence, and an
// answer is held in memory until it is complete.
void CNetworkManager::guardReply(QNetworkReply *reply)
{
    if (m_maxAnswerBytes > 0) {
        connect(reply, &QNetworkReply::downloadProgress, reply, [this, reply](qint64 received, qint64 total) {
            if (reply->isFinished() || (received <= m_maxAnswerBytes && total <= m_maxAnswerBytes))
                return;
            ++m_oversizedAnswers;
            qCDebug(lcSync) << "answer to" << reply->property(actionProperty).toString() << "cut off at" << received
                            << "bytes";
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
    QNetworkReply *reply = m_network->get(request);
    guardReply(reply);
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
    if (m_padReceiver)
        m_padReceiver(m_padData);
    emit padReadyReadyfinished();
}

void CNetworkManager::onFinished()
{
    if (auto *reply = qobject_cast<QNetworkReply *>(sender()))
        reply->deleteLater();
    emit finished();
}

void CNetworkManager::handleReply(const QByteArray &body)
{
    m_parser.reset();
    if (!m_parser.parse(body)) {
        // Never let an unreadable answer pass for one of the previous call's action.
        m_action.clear();
        m_parser.addItem(QLatin1String(RemoteField::result), QString::number(ResultBadInput));
        m_parser.addItem(QLatin1String(RemoteField::error), m_parser.errorString());
        qCDebug(lcSync) << "answer to" << m_requestAction << "did not parse";
        return;
    }

    m_action = value(QLatin1String(RemoteField::action));
    if (isKnownAction(m_action) && !answerFitsAction()) {
        // An answer for another kind of call is not this one's: no credentials, amount or
        // page is taken from it, and its sender sees an unreadable answer.
        ++m_mismatchedAnswers;
        qCWarning(lcSync) << "answer" << m_action << "to a call" << m_requestAction << "was ignored";
        m_action.clear();
        m_parser.reset();
        m_parser.addItem(QLatin1String(RemoteField::result), QString::number(ResultBadInput));
        m_parser.addItem(QLatin1String(RemoteField::error), tr("The server's answer does not fit the request."));
        return;
    }
    if (m_action == QLatin1String(RemoteAction::registerUser) || m_action == QLatin1String(RemoteAction::login)) {
        // An answer that names no account is the request's.
        const QString asked = m_answeredReply ? m_answeredReply->property(loginAccountProperty).toString() : QString();
        const QString named = value(QLatin1String(RemoteField::userName)).trimmed();
        m_staleLogin = m_answeredReply
                       && (asked != m_loginAccount
                           || (!named.isEmpty() && named.compare(asked.trimmed(), Qt::CaseInsensitive) != 0));
        if (!m_staleLogin) {
            m_userId = value(QLatin1String(RemoteField::userId));
            m_userName = value(QLatin1String(RemoteField::userName));
            m_loginToken = value(QLatin1String(RemoteField::loginToken));
        }
    } else if (m_action == QLatin1String(RemoteAction::amountOfNotes)) {
        if (result() == ResultOk)
            m_amountReceived = true;
        const QString amountText = value(QLatin1String(RemoteField::amount));
        if (!amountText.isEmpty())
            m_amount = amountText.toInt();
    } else if (m_action == QLatin1String(RemoteAction::noteListByOffset)) {
        if (result() == ResultOk) {
            clearResults();
            readNoteList();
            m_noteListReceived = true;
        }
    } else if (m_action == QLatin1String(RemoteAction::userPulse)
               || m_action == QLatin1String(RemoteAction::noteContent)
               || m_action == QLatin1String(RemoteAction::insertNote)
               || m_action == QLatin1String(RemoteAction::updateNote)
               || m_action == QLatin1String(RemoteAction::deleteNote)
               || m_action == QLatin1String(RemoteAction::insertAttachment)
               || m_action == QLatin1String(RemoteAction::updateAttachment)
               || m_action == QLatin1String(RemoteAction::deleteAttachment)
               || m_action == QLatin1String(RemoteAction::logout)) {
        // Read by the main window.
    } else {
        m_parser.addItem(QLatin1String(RemoteField::result), QString::number(ResultBadInput));
        m_parser.addItem(QLatin1String(RemoteField::error), tr("Unknown action \"%1\"").arg(m_action));
    }
    qCDebug(lcSync) << "answer" << m_action << "result" << result();
}

bool CNetworkManager::isKnownAction(const QString &action)
{
    static const char *const known[] = {RemoteAction::registerUser,     RemoteAction::login,
                                        RemoteAction::logout,           RemoteAction::userPulse,
                                        RemoteAction::amountOfNotes,    RemoteAction::noteListByOffset,
                                        RemoteAction::noteContent,      RemoteAction::updateNote,
                                        RemoteAction::insertNote,       RemoteAction::deleteNote,
                                        RemoteAction::deleteAttachment, RemoteAction::insertAttachment,
                                        RemoteAction::updateAttachment};
    for (const char *name : known) {
        if (action == QLatin1String(name))
            return true;
    }
    return false;
}

bool CNetworkManager::answerFitsAction() const
{
    auto *call = m_answeredReply ? m_answeredReply->findChild<CRemoteCall *>(QString(), Qt::FindDirectChildrenOnly)
                                 : nullptr;
    if (!call)
        return true;
    // The answer is read before the call copies it: compare against what the call expects.
    return m_action == call->expectedAction();
}

void CNetworkManager::readRepetition(const CJsonItem &element, CNoteItem &note) const
{
    CNoteRecurrence recurrence;
    recurrence.rule = fieldOf(element, QLatin1String(RemoteField::rrule));
    recurrence.exceptions = CNoteRecurrence::exceptionsFromText(fieldOf(element, QLatin1String(RemoteField::exdates)));
    recurrence.seriesUid = fieldOf(element, QLatin1String(RemoteField::seriesUid));
    const QString originalStart = fieldOf(element, QLatin1String(RemoteField::recurrenceId));
    if (!originalStart.isEmpty())
        recurrence.recurrenceId = QDateTime::fromString(originalStart, dateTimeFormat);
    note.setRecurrence(recurrence);
    const QString end = fieldOf(element, QLatin1String(RemoteField::endAt));
    note.setEndAt(end.isEmpty() ? QDateTime() : QDateTime::fromString(end, dateTimeFormat));
}

void CNetworkManager::readNoteList()
{
    QString repeats;
    m_noteListCarriesRepetition = m_parser.root().findValue(QLatin1String(RemoteField::repeats), repeats, false)
                                  && repeats == u"1";
    const CJsonItem *notes = m_parser.item(QLatin1String(RemoteField::notes), false);
    if (!notes)
        return;
    // Looked up for every listed note: made once.
    static const QString id = QLatin1String(RemoteField::id);
    static const QString type = QLatin1String(RemoteField::type);
    static const QString setAt = QLatin1String(RemoteField::setAt);
    static const QString title = QLatin1String(RemoteField::title);
    static const QString md5 = QLatin1String(RemoteField::md5);
    static const QString version = QLatin1String(RemoteField::version);
    static const QString attachmentsKey = QLatin1String(RemoteField::attachments);
    static const QString fileName = QLatin1String(RemoteField::fileName);
    for (const CJsonItem *element : notes->children) {
        auto *note = new CNoteItem;
        note->setServerId(numberOf(*element, id));
        note->setType(numberOf(*element, type));
        note->setSetAt(QDateTime::fromString(fieldOf(*element, setAt), dateTimeFormat));
        note->setTitle(fieldOf(*element, title));
        note->setMd5(fieldOf(*element, md5));
        note->setServerVersion(numberOf(*element, version));
        readRepetition(*element, *note);
        if (NoteAlarmFields::read(*element, note))
            m_noteListHasAlarms = true;
        if (const CJsonItem *attachments = element->findItem(attachmentsKey, true)) {
            QList<CAttachmentItem *> read;
            for (const CJsonItem *entry : attachments->children) {
                auto *attachment = new CAttachmentItem;
                attachment->setServerId(numberOf(*entry, id));
                attachment->setFileName(fieldOf(*entry, fileName));
                attachment->setMd5(fieldOf(*entry, md5));
                read.append(attachment);
            }
            note->setAttachments(read);
            qDeleteAll(read);
        }
        m_noteList.append(note);
    }
}
