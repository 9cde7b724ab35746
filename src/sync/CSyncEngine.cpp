#include "CSyncEngine.h"

#include "CAttachmentItem.h"
#include "CDatabaseManager.h"
#include "CNetworkManager.h"
#include "CNoteItem.h"
#include "CNoteReconciler.h"
#include "CStoreTransaction.h"
#include "ItemCodes.h"
#include "RemoteProtocol.h"
#include "SyncAnswerValues.h"
#include "SyncLog.h"

#include <QSet>

#include <optional>
#include <utility>

using namespace SyncAnswerValues;
using Instruction = CNoteReconciler::Instruction;

CSyncEngine::CSyncEngine(CDatabaseManager &store, CNetworkManager &network, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_network(network)
{
    connect(&m_network, &CNetworkManager::replyError, this, &CSyncEngine::onReplyError);
    connect(&m_fetcher, &CContentFetcher::due, this, &CSyncEngine::storeArrivedContent);
    connect(&m_ledger, &CInFlightLedger::insertFinished, this, &CSyncEngine::onInsertFinished);
    // Every change of the operation or of the contents' way ends in this signal.
    connect(this, &CSyncEngine::stateChanged, this, &CSyncEngine::followBulkWrites);
}

CSyncEngine::~CSyncEngine()
{
    if (std::exchange(m_bulkWrites, false))
        m_store.endBulkWrites();
    disconnect(&m_network, nullptr, this, nullptr);
    for (CNoteItem *note : m_uploads.notes())
        disconnect(note, nullptr, this, nullptr);
}

bool CSyncEngine::hasAccount() const
{
    return (!m_network.loginToken().isEmpty() && m_network.userIdNumber() > 0) || m_store.isLoggedIn();
}

bool CSyncEngine::isSettled() const
{
    return m_operations.isRunning(OpNone) && !m_ledger.hasInsertsInFlight() && !m_operations.hasSideReplies()
           && !m_fetcher.hasArrived() && !m_fetcher.hasWanted();
}

// A pass may write many notes in a row (a first one, 100k of them): the store takes them as bulk
// writes (see CDatabaseManager::beginBulkWrites) from its start until its last contents are
// written, and indexes them in one catch-up after.
void CSyncEngine::followBulkWrites()
{
    const bool busy = m_operations.isRunning(OpSync) || m_fetcher.awaitedCount() > 0 || m_fetcher.hasArrived()
                      || m_fetcher.hasWanted() || m_fetcher.batchesInFlight() > 0;
    if (busy == m_bulkWrites)
        return;
    m_bulkWrites = busy;
    if (busy)
        m_store.beginBulkWrites();
    else
        m_store.endBulkWrites();
}

int CSyncEngine::unsentNotes() const
{
    // A note out of memory is as its row says: the rows are loaded only when some wait.
    if (m_store.unsentNoteCount() > 0)
        m_store.loadAllNotes();
    int count = 0;
    for (const CNoteItem *note : m_store.loadedNotes())
        count += hasSomethingToSend(note) ? 1 : 0;
    return count;
}

void CSyncEngine::requestPass()
{
    // One waiting pass covers every reason to run one.
    if (!m_operations.isQueued(OpSync))
        m_operations.enqueue(OpSync);
    processNextOperation();
}

void CSyncEngine::beginAccountOperation(int operation, QNetworkReply *reply)
{
    m_operations.run(operation);
    trackOperationReply(reply);
    // An unreadable answer ends the operation with its error (the session reads the others).
    if (CRemoteCall *call = reply ? reply->findChild<CRemoteCall *>(QString(), Qt::FindDirectChildrenOnly) : nullptr)
        listenTo(call);
    emit stateChanged();
}

void CSyncEngine::endAccountOperation()
{
    if (m_operations.isRunning(OpAutoLogin) || m_operations.isRunning(OpRegister)) {
        m_operations.run(OpNone);
        m_operations.clearReply();
    }
}

void CSyncEngine::resume()
{
    processNextOperation();
}

void CSyncEngine::stopForLogout()
{
    // Unwritten contents belong to the account that goes; its next pass asks for them again.
    m_fetcher.drop();
    const bool passRan = m_operations.isRunning(OpSync);
    m_sessionRefused = false;
    m_pass.dropConfirmations();
    endListing();
    m_operations.run(OpNone);
    m_operations.clearReply();
    // Queued uploads would otherwise go out under the next account's login. The notes keep
    // their unsent states in the database, and that account's next pass sends them.
    dropQueuedNotes();
    if (passRan)
        emit passFinished(false, QString());
    emit stateChanged();
}

void CSyncEngine::stopForClearedStore()
{
    m_fetcher.drop();
    dropQueuedNotes();
    // Local ids start again in the new file.
    m_ledger.clear();
    m_pass.dropConfirmations();
    endListing();
    m_operations.run(OpNone);
    m_operations.clearReply();
    emit stateChanged();
}

void CSyncEngine::processNextOperation()
{
    while (m_operations.isRunning(OpNone) && m_operations.hasQueued()) {
        // A pass must not list a note whose insertion is still on its way: it would come
        // back as a second note.
        if (m_operations.next() == OpSync && m_ledger.hasInsertsInFlight())
            return;
        m_operations.run(m_operations.takeNext());
        if (m_operations.isRunning(OpSync)) {
            m_network.clearResults();
            m_pass.start(m_counts); // every pass asks for the amount afresh
            emit stateChanged();
            startFullPass();
            return;
        }
        if (uploadNext()) {
            emit stateChanged();
            return;
        }
    }
}

QNetworkReply *CSyncEngine::replyIfPosted(bool posted) const
{
    return posted ? m_network.currentReply() : nullptr;
}

// The engine reacts to the answers of its own calls only.
QNetworkReply *CSyncEngine::post(bool posted)
{
    CRemoteCall *call = posted ? m_network.currentCall() : nullptr;
    if (!call)
        return nullptr;
    listenTo(call);
    return call->reply();
}

void CSyncEngine::listenTo(CRemoteCall *call)
{
    connect(call, &CRemoteCall::answered, this, [this, call] { onAnswer(*call); });
}

void CSyncEngine::trackOperationReply(QNetworkReply *reply)
{
    m_operations.setReply(reply);
    if (!reply)
        return;
    // Runs after the network manager has handled the answer: a reply still awaited then never
    // brought a usable answer (server down, timeout, cut body).
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (m_operations.reply() == reply)
            abandonOperation();
    });
}

// Requests that are no operation still count until they are answered, so that a caller can
// wait for the engine to settle.
void CSyncEngine::trackSideReply(QNetworkReply *reply)
{
    if (!m_operations.addSideReply(reply))
        return;
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (!m_operations.endSideReply(reply))
            return;
        if (!m_operations.hasSideReplies() && !passAwaitsPage())
            storeArrivedContent();
        resumeListing();
        emit stateChanged();
    });
}

// Only one reply is inside its finished notification at a time, and handlers let go of the
// operation's reply before they report any failure: so the operation's reply, once finished,
// is the one whose answer is being handled.
bool CSyncEngine::isOperationAnswer() const
{
    return m_operations.reply() && m_operations.reply()->isFinished();
}

// The awaited answer never came: end the operation, keep what was queued, and let the user
// synchronise again.
void CSyncEngine::abandonOperation()
{
    m_operations.clearReply();
    const int operation = m_operations.end();
    if (operation == OpUpload) {
        m_uploads.requeueCurrent();
        keepUploadCode();
    }
    if (operation == OpSync) {
        m_network.clearResults();
        m_pass.forgetAmount();
        endListing();
        emit passFinished(false, tr("The synchronisation was interrupted."));
    }
    emit statusText(QString());
    emit stateChanged();
}

void CSyncEngine::failOperation(const QString &error)
{
    const bool pass = m_operations.isRunning(OpSync);
    m_operations.run(OpNone);
    m_operations.clearReply();
    if (pass) {
        endListing();
        emit statusText(QString());
        emit passFinished(false, error);
    }
    emit stateChanged();
    emit failure(error);
    processNextOperation();
}

void CSyncEngine::onReplyError(QNetworkReply::NetworkError code)
{
    if (code == QNetworkReply::TimeoutError)
        emit failure(tr("Network timeout."));
    else if (code == QNetworkReply::UnknownContentError)
        emit failure(tr("The server's answer was too large and was cut off."));
    else if (code == QNetworkReply::ProtocolUnknownError)
        emit failure(tr("The server answered with a redirect, which is not followed."));
}

void CSyncEngine::onAnswer(CRemoteCall &call)
{
    const QString action = call.action();
    if (action.isEmpty()) {
        // The answer did not parse. Only the running operation (or pass's page) waits for it.
        if (m_operations.isRunning(OpSync) && m_pass.pageEnded(call.reply())) {
            const QString error = call.error();
            abandonOperation();
            emit failure(error);
        } else if (isOperationAnswer()) {
            const QString error = call.error();
            abandonOperation();
            emit failure(error);
        }
        return;
    }
    if (call.hasSubject() && !call.answerFitsRequest()) {
        // An answer speaks for the note its request was sent for, or for none.
        ++m_counts.ignored;
        qCWarning(lcSync) << "answer" << action << "names other notes than its request; ignored";
        if (isOperationAnswer()) {
            abandonOperation();
            emit failure(tr("The server's answer named another note than the request; it was ignored."));
        }
        return;
    }
    // Account answers belong to the account session.
    if (action == QLatin1String(RemoteAction::registerUser) || action == QLatin1String(RemoteAction::login)
        || action == QLatin1String(RemoteAction::userPulse))
        return;
    if (!hasAccount()) {
        // An insert answered after a logout: the server has that note now.
        if (action == kInsertAnswer && call.result() == ResultOk)
            applyUploadAnswer(call, call.hasSubject() ? call.subject().localId
                                                      : decimal(call.value(RemoteField::noteLocalId)));
        return;
    }
    if (action == QLatin1String(RemoteAction::noteListByOffset))
        handleListAnswer(call);
    else if (action == QLatin1String(RemoteAction::amountOfNotes))
        handleAmountAnswer(call);
    else if (action == kInsertAnswer || action == kUpdateAnswer || action == kDeleteAnswer)
        handleUploadAnswer(call);
    else if (action == QLatin1String(RemoteAction::noteContent)
             && m_uploads.step() == CUploadQueue::Step::CheckingVersion && m_operations.isRunning(OpUpload)
             && isOperationAnswer())
        handleDeletionCheck(call);
    else if (action == QLatin1String(RemoteAction::noteContent) && m_pass.isConfirmation(call.reply()))
        handleConfirmation(m_pass.confirmationOf(call.reply()), call);
    else if (action == QLatin1String(RemoteAction::noteContent))
        handleContentAnswer(call);
    else if (action == QLatin1String(RemoteAction::noteContents))
        handleContentsAnswer(call);
    else if (action == QLatin1String(RemoteAction::insertAttachment)
             || action == QLatin1String(RemoteAction::updateAttachment)
             || action == QLatin1String(RemoteAction::deleteAttachment))
        handleAttachmentAnswer(call);
}

// A refused token ends what runs, quietly: the refused pass is asked for again and the refused
// upload stays queued, both for after the next login. True when the answer was such a refusal.
bool CSyncEngine::refuseForSession(int result)
{
    if (result != ResultNotAuthorised)
        return false;
    if (m_operations.isRunning(OpSync)) {
        m_operations.run(OpNone);
        m_operations.clearReply();
        m_network.clearResults();
        m_pass.forgetAmount();
        endListing();
        if (!m_operations.isQueued(OpSync))
            m_operations.enqueueFirst(OpSync);
        emit statusText(QString());
        emit passFinished(false, QString());
    }
    emit stateChanged();
    if (!std::exchange(m_sessionRefused, true))
        emit notAuthorised();
    return true;
}
