/*
 * A network access manager that answers requests inside the process. createRequest takes the last
 * segment of the URL path as the action, serve parses the form and runs it through the dispatcher,
 * and the answer reaches the reply on a later turn of the event loop. A rule set for the action
 * can instead hold the answer, drop it or run the call twice. start() has to succeed before the
 * first request, since it prepares the database in the temporary folder.
 */
#include "CInProcessServer.h"

#include "CAccountStore.h"
#include "CFormFields.h"
#include "CInProcessReply.h"
#include "CPasswordHasher.h"
#include "CRemoteDispatcher.h"
#include "CServerDatabase.h"

#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>

namespace {

const QByteArray kJsonType = "application/json; charset=utf-8";

QByteArray boundaryOf(const QNetworkRequest &request)
{
    const QByteArray type = request.rawHeader("Content-Type");
    const QByteArray key = "boundary=";
    const qsizetype at = type.indexOf(key);
    // Takes all that follows the key, so the boundary has to be the last parameter; without one
    // the result is empty and readForm refuses the body.
    return at < 0 ? QByteArray() : type.mid(at + key.size()).trimmed();
}

// The parts of a multipart/form-data body (the HTTP library's parser is not part of its
// installed interface). Only the name of each part's Content-Disposition is read.
bool readForm(const QByteArray &body, const QByteArray &boundary, CFormFields *fields)
{
    if (boundary.isEmpty())
        return false;
    const QByteArray delimiter = "--" + boundary;
    qsizetype at = body.indexOf(delimiter);
    while (at >= 0) {
        at += delimiter.size();
        // Only the closing delimiter means success, so a body cut short is refused even if some
        // fields were already appended.
        if (body.mid(at, 2) == "--")
            return true;
        const qsizetype headersEnd = body.indexOf("\r\n\r\n", at);
        if (headersEnd < 0)
            return false;
        const QByteArray headers = body.mid(at, headersEnd - at);
        const qsizetype nameAt = headers.indexOf("name=\"");
        if (nameAt < 0)
            return false;
        const qsizetype nameEnd = headers.indexOf('"', nameAt + 6);
        const qsizetype valueAt = headersEnd + 4;
        // The line break before a delimiter belongs to the delimiter, not to the value. An empty
        // value gives next == valueAt, and next + 2 below puts the loop back on the dashes.
        const qsizetype next = body.indexOf("\r\n" + delimiter, valueAt);
        if (nameEnd < 0 || next < 0)
            return false;
        fields->append(headers.mid(nameAt + 6, nameEnd - nameAt - 6), body.mid(valueAt, next - valueAt));
        at = next + 2;
    }
    return false;
}

} // namespace

class CInProcessServer::Core
{
public:
    // The order of these members matters: the database path needs the folder, and the dispatcher
    // is built on the database and the hasher. Destruction runs in reverse, so the folder goes
    // last.
    QTemporaryDir dir;
    CPasswordHasher hasher{true, CPasswordHasher::kDefaultMemoryBytes};
    CServerDatabase database{dir.filePath(QStringLiteral("server.db"))};
    CRemoteDispatcher dispatcher{database, hasher, CRemoteDispatcher::Limits{}};
};

CInProcessServer::CInProcessServer(QObject *parent)
    : QNetworkAccessManager(parent)
    , m_core(std::make_unique<Core>())
{
}

// Held replies are children of this manager and go with it, never finished.
CInProcessServer::~CInProcessServer() = default;

bool CInProcessServer::start()
{
    if (!m_core->dir.isValid()) {
        m_error = QStringLiteral("no temporary folder");
        return false;
    }
    if (!m_core->database.initialise(&m_error))
        return false;
    if (!CAccountStore(m_core->database).fillNameSkeletons()) {
        m_error = QStringLiteral("the account names could not be indexed");
        return false;
    }
    return true;
}

void CInProcessServer::setPolicy(const QString &action, Policy policy, int times)
{
    // Replaces an earlier rule for the same action, including what was left of its count.
    m_rules.insert(action, Rule{policy, times});
}

CInProcessServer::Policy CInProcessServer::takePolicy(const QString &action)
{
    const auto rule = m_rules.find(action);
    if (rule == m_rules.end())
        return Policy::Answer;
    // Copied first because erase invalidates the iterator. With times at 2, the first call leaves
    // 1, the second erases the rule, and the third gets Answer.
    const Policy policy = rule->policy;
    if (rule->times != kEveryCall && --rule->times <= 0)
        m_rules.erase(rule);
    return policy;
}

int CInProcessServer::heldCount() const
{
    // A reply deleted by its caller leaves a null pointer in the list and is not counted.
    return int(std::count_if(m_held.cbegin(), m_held.cend(), [](const Held &held) { return !held.reply.isNull(); }));
}

void CInProcessServer::releaseHeld(ReleaseOrder order)
{
    // Emptied before delivering, so a call held by a slot that runs during the loop joins the new
    // list and waits for the next release.
    QList<Held> held = std::exchange(m_held, {});
    if (order == ReleaseOrder::Reversed)
        std::reverse(held.begin(), held.end());
    for (const Held &entry : held) {
        if (entry.reply)
            entry.reply->deliver(entry.answer.body, entry.answer.contentType);
    }
}

CInProcessServer::Answer CInProcessServer::serve(const QByteArray &action, const QNetworkRequest &request,
                                                 const QByteArray &body) const
{
    // A malformed form is still delivered as an ordinary answer with a failure body, not as a
    // network error.
    CFormFields fields;
    const CRemoteAnswer answer = readForm(body, boundaryOf(request), &fields)
                                     ? m_core->dispatcher.handle(action, fields, QStringLiteral("127.0.0.1"))
                                     : CRemoteAnswer::failure(
                                         action, ResultBadInput,
                                         QStringLiteral("Remote calls must be sent as multipart/form-data."));
    return Answer{QByteArray::fromStdString(answer.body()),
                  answer.hasContent() ? QByteArray("application/octet-stream") : kJsonType};
}

QNetworkReply *CInProcessServer::createRequest(Operation operation, const QNetworkRequest &request,
                                               QIODevice *outgoingData)
{
    auto *reply = new CInProcessReply(request, operation, this);
    const QString path = request.url().path();
    const QString action = path.mid(path.lastIndexOf(u'/') + 1);
    const QByteArray body = outgoingData ? outgoingData->readAll() : QByteArray();
    const Policy policy = takePolicy(action);

    // The call is served whatever the policy, so with Drop its effects stay in the database
    // although the caller sees only a closed connection.
    Answer answer = serve(action.toLatin1(), request, body);
    received << action;
    if (policy == Policy::Duplicate) {
        // Reuses the body read above; the caller gets the second answer, and the two runs use up
        // one count of the rule.
        answer = serve(action.toLatin1(), request, body);
        received << action;
    }

    const QPointer<CInProcessReply> target(reply);
    switch (policy) {
    case Policy::Hold:
        m_held.append(Held{target, answer});
        break;
    case Policy::Drop:
        QTimer::singleShot(0, reply, [target] {
            if (target)
                target->failConnection();
        });
        break;
    case Policy::Answer:
    case Policy::Duplicate:
        // The zero timer lets the caller receive the reply and connect its signals first; with the
        // reply as context, deleting it cancels the delivery.
        QTimer::singleShot(0, reply, [target, answer] {
            if (target)
                target->deliver(answer.body, answer.contentType);
        });
        break;
    }
    return reply;
}
