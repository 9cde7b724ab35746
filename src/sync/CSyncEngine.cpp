#include "CSyncEngine.h"

#include "CAttachmentItem.h"
#include "CDatabaseManager.h"
#include "CNetworkManager.h"
#include "CNoteItem.h"
#include "CNoteReconciler.h"
#include "CStoreTransaction.h"
#include "ItemCodes.h"
#include "RemoteProtocol.h"

#include <QSet>

#include <optional>
#include <utility>

namespace {

int decimal(const QString &text)
{
    bool ok = false;
    const int value = text.trimmed().toInt(&ok, 10);
    return ok ? value : 0;
}

const QLatin1String kInsertAnswer(RemoteAction::insertNote);
const QLatin1String kUpdateAnswer(RemoteAction::updateNote);
const QLatin1String kDeleteAnswer(RemoteAction::deleteNote);

// Downloaded contents held back for a common commit at most.
const qsizetype kArrivedBytesLimit = qsizetype(4) * 1024 * 1024;
// The number of an awaited note's content request, on its reply.
const char kContentRequest[] = "mireloContentRequest";

using Instruction = CNoteReconciler::Instruction;

bool hasSomethingToSend(const CNoteItem *note)
{
    return note->state() == StateNew || note->state() == StateModified || note->state() == StateDeleted;
}

} // namespace

CSyncEngine::CSyncEngine(CDatabaseManager &store, CNetworkManager &network, QObject *parent)
    : QObject(parent)
    , m_store(store)
    , m_network(network)
{
    connect(&m_network, &CNetworkManager::readyReadyfinished, this, &CSyncEngine::onAnswer);
    connect(&m_network, &CNetworkManager::replyError, this, &CSyncEngine::onReplyError);
    m_contentTimer.setSingleShot(true);
    m_contentTimer.setInterval(50);
    connect(&m_contentTimer, &QTimer::timeout, this, &CSyncEngine::storeArrivedContent);
}

CSyncEngine::~CSyncEngine()
{
    disconnect(&m_network, nullptr, this, nullptr);
    for (CNoteItem *note : std::as_const(m_uploadQueue))
        disconnect(note, nullptr, this, nullptr);
}

bool CSyncEngine::hasAccount() const
{
    return (!m_network.loginToken().isEmpty() && m_network.userIdNumber() > 0) || m_store.isLoggedIn();
}

bool CSyncEngine::isSettled() const
{
    return m_pendingOperation == OpNone && m_insertsInFlight.isEmpty() && m_sideReplies.isEmpty()
           && m_arrivedContent.isEmpty();
}

int CSyncEngine::unsentNotes() const
{
    m_store.loadAllNotes();
    int count = 0;
    for (const CNoteItem *note : m_store.loadedNotes())
        count += hasSomethingToSend(note) ? 1 : 0;
    return count;
}

void CSyncEngine::requestPass()
{
    // One waiting pass covers every reason to run one.
    if (!m_operationQueue.contains(OpSync))
        m_operationQueue.append(OpSync);
    processNextOperation();
}

void CSyncEngine::queueUpload(CNoteItem *note)
{
    if (!note)
        return;
    // The queue keeps the store's own note and reads its state when its turn comes. An editor's
    // copy has handed its values to that note already and is not needed any more.
    CNoteItem *listed = m_store.findNoteByLocalId(note->localId());
    if (!listed)
        return;
    if (listed != note && !note->parent())
        note->deleteLater();
    connect(listed, &CNoteItem::isDeleting, this, &CSyncEngine::onQueuedNoteDeleting, Qt::UniqueConnection);
    if (!m_uploadQueue.contains(listed))
        m_uploadQueue.append(listed);
    m_operationQueue.append(OpUpload);
    processNextOperation();
}

void CSyncEngine::queueUnsent()
{
    m_store.loadAllNotes();
    const QList<CNoteItem *> notes = m_store.loadedNotes();
    for (CNoteItem *note : notes) {
        if (hasSomethingToSend(note) && !m_uploadQueue.contains(note))
            queueUpload(note);
    }
}

CNoteItem *CSyncEngine::copyForEdit(const CNoteItem &note)
{
    auto *copy = new CNoteItem;
    copy->copyFrom(note, false);
    // copyFrom leaves equal notes alone, and equality ignores the local id
    copy->setLocalId(note.localId());
    copy->setContent(note.content());
    copy->setState(note.state() == StateNew ? StateNew : StateModified);
    return copy;
}

QString CSyncEngine::addNote(CNoteItem *note)
{
    QString error = m_store.insertNote(note);
    emit noteDateChanged(note->setAt().date());
    if (error.isEmpty())
        queueUpload(note);
    emit stateChanged();
    return error;
}

QString CSyncEngine::saveEdit(CNoteItem *copy)
{
    const CNoteItem *listed = m_store.findNoteByLocalId(copy->localId());
    const QDateTime before = listed ? listed->setAt() : copy->setAt();
    QString error = m_store.saveNote(copy);
    if (!error.isEmpty())
        return error;
    emit noteDateChanged(copy->setAt().date());
    if (before != copy->setAt())
        emit noteDateChanged(before.date());
    queueUpload(copy);
    emit stateChanged();
    return QString();
}

QString CSyncEngine::deleteNote(CNoteItem *note)
{
    const QDate date = note->setAt().date();
    if (note->serverId() < 1) {
        // Never reached the server: it goes for good, and nothing is sent.
        QString error = m_store.deleteNote(note);
        if (!error.isEmpty())
            return error;
        emit noteDateChanged(date);
        emit noteRemoved(note);
        forgetNote(note);
        m_store.removeNote(note->localId());
        emit stateChanged();
        return QString();
    }
    note->setState(StateDeleted);
    QString error = m_store.saveNoteState(note);
    if (!error.isEmpty())
        return error;
    emit noteDateChanged(date);
    queueUpload(note);
    emit stateChanged();
    return QString();
}

void CSyncEngine::onQueuedNoteDeleting()
{
    // Sent from the note's destructor: only its address and attachments are still of use.
    if (auto *note = static_cast<CNoteItem *>(sender()))
        forgetNote(note);
}

void CSyncEngine::beginAccountOperation(int operation, QNetworkReply *reply)
{
    m_pendingOperation = operation;
    trackOperationReply(reply);
    emit stateChanged();
}

void CSyncEngine::endAccountOperation()
{
    if (m_pendingOperation == OpAutoLogin || m_pendingOperation == OpRegister) {
        m_pendingOperation = OpNone;
        m_operationReply = nullptr;
    }
}

void CSyncEngine::resume()
{
    processNextOperation();
}

void CSyncEngine::stopForLogout()
{
    // Unwritten contents belong to the account that goes; its next pass asks for them again.
    dropArrivedContent();
    const bool passRan = m_pendingOperation == OpSync;
    m_sessionRefused = false;
    m_confirmations.clear();
    m_pendingOperation = OpNone;
    m_operationReply = nullptr;
    // Queued uploads would otherwise go out under the next account's login. The notes keep
    // their unsent states in the database, and that account's next pass sends them.
    dropQueuedNotes();
    if (passRan)
        emit passFinished(false, QString());
    emit stateChanged();
}

void CSyncEngine::stopForClearedStore()
{
    dropArrivedContent();
    dropQueuedNotes();
    // Local ids start again in the new file.
    m_insertsInFlight.clear();
    m_lateInserts.clear();
    m_keylessInserts.clear();
    m_unansweredInserts.clear();
    m_updatesInFlight.clear();
    m_confirmations.clear();
    m_pendingOperation = OpNone;
    m_operationReply = nullptr;
    emit stateChanged();
}

void CSyncEngine::processNextOperation()
{
    while (m_pendingOperation == OpNone && !m_operationQueue.isEmpty()) {
        // A pass must not list a note whose insertion is still on its way: it would come
        // back as a second note.
        if (m_operationQueue.first() == OpSync && !m_insertsInFlight.isEmpty())
            return;
        m_pendingOperation = m_operationQueue.takeFirst();
        if (m_pendingOperation == OpSync) {
            m_network.clearResults(); // every pass asks for the amount afresh
            m_passStartCounts = m_counts;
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

void CSyncEngine::trackOperationReply(QNetworkReply *reply)
{
    m_operationReply = reply;
    if (!reply)
        return;
    // Runs after the network manager has handled the answer: a reply still awaited then never
    // brought a usable answer (server down, timeout, cut body).
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (m_operationReply == reply)
            abandonOperation();
    });
}

// Requests that are no operation still count until they are answered, so that a caller can
// wait for the engine to settle.
void CSyncEngine::trackSideReply(QNetworkReply *reply)
{
    if (!reply || m_sideReplies.contains(reply))
        return;
    m_sideReplies.insert(reply);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (!m_sideReplies.remove(reply))
            return;
        if (m_sideReplies.isEmpty() && !passAwaitsPage())
            storeArrivedContent();
        emit stateChanged();
    });
}

// Only one reply is inside its finished notification at a time, and handlers let go of the
// operation's reply before they report any failure: so the operation's reply, once finished,
// is the one whose answer is being handled.
bool CSyncEngine::isOperationAnswer() const
{
    return m_operationReply && m_operationReply->isFinished();
}

// The awaited answer never came: end the operation, keep what was queued, and let the user
// synchronise again.
void CSyncEngine::abandonOperation()
{
    m_operationReply = nullptr;
    const int operation = std::exchange(m_pendingOperation, int(OpNone));
    if (operation == OpUpload) {
        if (m_uploadAttachment)
            m_attachmentQueue.prepend(m_uploadAttachment);
        if (m_uploadNote && !m_uploadQueue.contains(m_uploadNote))
            m_uploadQueue.prepend(m_uploadNote);
        m_uploadAttachment = nullptr;
        m_uploadNote = nullptr;
        m_uploadWaitsForInsert = false;
        m_deletionChecked = false;
        keepUploadCode();
    }
    if (operation == OpSync) {
        m_network.clearResults();
        emit passFinished(false, tr("The synchronisation was interrupted."));
    }
    emit statusText(QString());
    emit stateChanged();
}

// Entries left behind by an ended upload operation run with the next queued one.
void CSyncEngine::keepUploadCode()
{
    if ((!m_uploadQueue.isEmpty() || !m_attachmentQueue.isEmpty()) && !m_operationQueue.contains(OpUpload))
        m_operationQueue.prepend(OpUpload);
}

bool CSyncEngine::hasQueuedChange(const CNoteItem *note) const
{
    return m_uploadNote == note || m_uploadQueue.contains(const_cast<CNoteItem *>(note));
}

// A pass leaves notes with a queue entry to the queue, which runs right after it, and never
// sends a second insert of a note.
bool CSyncEngine::passMaySend(const CNoteItem *note) const
{
    return !hasQueuedChange(note) && !m_insertsInFlight.contains(note->localId())
           && !m_updatesInFlight.contains(note->localId());
}

CNoteReconciler::Local CSyncEngine::localFacts(const CNoteItem *note) const
{
    CNoteReconciler::Local facts;
    facts.maySend = note && passMaySend(note);
    return facts;
}

// At most one update of a note is on its way.
QNetworkReply *CSyncEngine::sendUpdate(const CNoteItem *note)
{
    QNetworkReply *reply = replyIfPosted(m_network.updateNoteItem(note, true));
    if (!reply)
        return nullptr;
    const int localId = note->localId();
    m_updatesInFlight.insert(localId, reply);
    connect(reply, &QNetworkReply::finished, this, [this, localId, reply] {
        if (m_updatesInFlight.value(localId) == reply)
            m_updatesInFlight.remove(localId);
    });
    return reply;
}

void CSyncEngine::trackInsert(int localId, QNetworkReply *reply)
{
    if (!reply)
        return;
    m_insertsInFlight.insert(localId, reply);
    connect(reply, &QNetworkReply::finished, this, [this, localId, reply] {
        if (m_insertsInFlight.value(localId) == reply)
            m_insertsInFlight.remove(localId);
        // The server may have made the note all the same, with this attempt's text.
        if (reply->error() != QNetworkReply::NoError)
            m_unansweredInserts.insert(localId);
        m_orphanInserts.remove(localId);
        // A pass may be waiting for the last insert to be answered.
        if (m_insertsInFlight.isEmpty() && !m_operationQueue.isEmpty() && m_operationQueue.first() == OpSync)
            processNextOperation();
        emit stateChanged();
    });
}

// The key lets the server answer a repeated insert (the first one's answer was lost) with the
// note it made then instead of a second one.
QNetworkReply *CSyncEngine::sendInsert(const CNoteItem *note)
{
    QString key;
    if (!m_keylessInserts.contains(note->localId())) {
        const QString device = m_store.deviceId();
        if (!device.isEmpty())
            key = device + QLatin1Char(':') + QString::number(note->localId());
    }
    QNetworkReply *reply = replyIfPosted(m_network.insertNoteItem(note, key));
    trackInsert(note->localId(), reply);
    return reply;
}

// A note made here, deleted on another device and renewed here (its edit kept) has a key the
// server knows as deleted: it answers "not found". The note goes once more, without a key.
bool CSyncEngine::resendWithoutKey()
{
    const QNetworkReply *answered = m_network.answeredReply();
    int localId = 0;
    for (auto it = m_insertsInFlight.cbegin(); it != m_insertsInFlight.cend(); ++it) {
        if (answered && it.value() == answered)
            localId = it.key();
    }
    CNoteItem *note = localId > 0 ? m_store.findNoteByLocalId(localId) : nullptr;
    if (!note || note->state() != StateNew || m_keylessInserts.contains(localId))
        return false;
    m_keylessInserts.insert(localId);
    m_insertsInFlight.remove(localId);
    QNetworkReply *reply = sendInsert(note);
    // The queue waited for that answer (its own insert, or a pass's): it waits for this one.
    if (m_pendingOperation == OpUpload && m_operationReply == answered)
        trackOperationReply(reply);
    return true;
}

void CSyncEngine::askForContent(int serverId)
{
    trackSideReply(replyIfPosted(m_network.getNoteContent(serverId)));
}

void CSyncEngine::sendNewNotes(bool unseenOnly)
{
    for (CNoteItem *note : m_store.loadedNotes()) {
        if (note->state() == StateNew && !(unseenOnly && note->seenOnServer()) && passMaySend(note))
            sendInsert(note);
    }
}

void CSyncEngine::startFullPass()
{
    if (!m_network.amount(m_serverAmount)) {
        trackOperationReply(m_network.currentReply());
        return;
    }
    m_store.loadAllNotes();
    if (!m_lateInserts.isEmpty()) {
        for (CNoteItem *note : m_store.loadedNotes())
            adoptLateInsert(note);
    }
    if (m_serverAmount <= 0) {
        // An empty server account leaves the local notes as they are; new ones still go up.
        sendNewNotes(false);
        m_pendingOperation = OpNone;
        m_operationReply = nullptr;
        emit passFinished(true, passSummary());
        emit stateChanged();
        processNextOperation();
        return;
    }
    emit passStarted(m_serverAmount);
    emit passProgress(0, m_serverAmount);
    emit statusText(tr("Synchronizing with server..."));
    for (CNoteItem *note : m_store.loadedNotes())
        note->setSeenOnServer(false);
    m_pageOffset = 0;
    syncPage();
}

void CSyncEngine::syncPage()
{
    if (!m_network.noteListReceived()) {
        trackOperationReply(replyIfPosted(m_network.getNoteListByOffset(m_pageOffset, m_pageSize)));
        return;
    }
    emit passProgress(m_pageOffset, m_serverAmount);
    QList<CNoteItem *> &page = m_network.noteList();
    keepLocalAlarms(page);
    QList<CNoteItem *> adopted;
    // Notes changed by this page, with the days to show again once its writes are on disk.
    QList<CNoteItem *> changed;
    QList<QDate> days;
    QList<int> wanted;
    int received = 0;
    // A page that changes notes here writes them, and the contents that arrived since the last
    // write, in one transaction; one that brings only new notes (they wait for their contents)
    // or nothing new (an unchanged pass) opens none. Everything it writes comes from the server
    // (local changes only go out from here), so its commit need not wait for the disk.
    std::optional<CStoreTransaction> transaction;
    QList<CNoteItem *> contented;
    if (pageWrites(page)) {
        transaction.emplace(m_store, CStoreTransaction::Indexing::Batched, CStoreTransaction::Contents::ServerCopies);
        contented = writeArrivedContent();
    }
    for (CNoteItem *remote : std::as_const(page)) {
        CNoteItem *local = m_store.findNoteByServerId(remote->serverId());
        const CNoteItem *awaited = local ? nullptr : m_awaitingContent.value(remote->serverId()).note;
        const Instruction step = CNoteReconciler::listed(local, *remote, awaited, localFacts(local));
        switch (step) {
        case Instruction::AwaitContent:
            // New here: written once its content has arrived.
            awaitContent(remote);
            adopted.append(remote);
            break;
        case Instruction::RecordVersion:
            local->setServerVersion(remote->serverVersion());
            m_store.saveServerVersion(local);
            break;
        case Instruction::TakeServerFields:
        case Instruction::TakeServerFieldsAwaitContent: {
            const QDate before = local->setAt().date();
            int state = StateSynced;
            if (step == Instruction::TakeServerFieldsAwaitContent) {
                state = local->state() == StateServerNew ? StateServerNew : StateServerModified;
                wanted.append(remote->serverId());
            } else {
                ++received;
            }
            local->setState(state);
            remote->setState(state);
            remote->setLocalId(local->localId());
            m_store.saveServerCopy(remote);
            // A text still to download brings its own version with it.
            if (state == StateSynced && remote->serverVersion() > 0) {
                local->setServerVersion(remote->serverVersion());
                m_store.saveServerVersion(local);
            }
            changed.append(local);
            if (before != remote->setAt().date())
                days.append(before);
            days.append(remote->setAt().date());
            break;
        }
        case Instruction::SendUpdate:
            trackSideReply(sendUpdate(local));
            break;
        default:
            break;
        }
    }
    if (transaction && !transaction->commit()) {
        // Nothing of the page reached the disk. The objects already hold the server's values:
        // they leave memory, so that the next pass compares against the stored rows again.
        dropUnstored(changed);
        QList<CNoteItem *> unstored;
        for (CNoteItem *note : contented) {
            if (!changed.contains(note))
                unstored.append(note);
        }
        dropUnstored(unstored);
        m_network.setNoteListReceived(false);
        failOperation(tr("The notes could not be saved: %1").arg(m_store.lastError().text()));
        return;
    }
    m_counts.received += received;
    for (int serverId : std::as_const(wanted))
        askForContent(serverId);
    QSet<QDate> shownDays(days.cbegin(), days.cend());
    contentStored(contented, shownDays);
    for (const QDate &day : std::as_const(shownDays))
        emit noteDateChanged(day);
    if (!contented.isEmpty())
        emit notesChanged();

    const int count = int(page.size());
    for (CNoteItem *note : std::as_const(adopted))
        page.removeOne(note);

    // Only the listed notes are looked at, by server id: walking every loaded note for each
    // page made the pass quadratic.
    for (const CNoteItem *remote : std::as_const(page)) {
        for (CNoteItem *local : m_store.findNotesByServerId(remote->serverId())) {
            local->setSeenOnServer(true);
            // Sent with the local note's ids, so that the answer removes it here at once.
            if (CNoteReconciler::afterListing(*local, localFacts(local)) == Instruction::SendDeletion)
                trackSideReply(replyIfPosted(m_network.deleteNoteItem(local)));
        }
    }
    emit passProgress(m_pageOffset + count, m_serverAmount);
    m_network.setNoteListReceived(false);

    if (count < m_pageSize) {
        if (finishFullPass())
            completePass();
        return;
    }
    m_pageOffset += m_pageSize;
    syncPage();
}

// A server that keeps no alarms lists none: the notes here keep theirs.
void CSyncEngine::keepLocalAlarms(const QList<CNoteItem *> &page) const
{
    if (m_network.noteListHasAlarms())
        return;
    for (CNoteItem *remote : page) {
        if (const CNoteItem *local = m_store.findNoteByServerId(remote->serverId()))
            remote->setAlarms(local->alarms());
    }
}

// Whether syncPage() writes anything for the page: a listed note here differs, or brings a
// version its unchanged note lacks. (New notes wait for their contents, which are written in
// batches of their own, or along with such a page.)
bool CSyncEngine::pageWrites(const QList<CNoteItem *> &page) const
{
    for (const CNoteItem *remote : page) {
        const CNoteItem *local = m_store.findNoteByServerId(remote->serverId());
        if (!local)
            continue;
        if (!(*local == *remote) || (remote->serverVersion() > 0 && local->serverVersion() != remote->serverVersion()))
            return true;
    }
    return false;
}

// Notes whose changed values never reached the disk leave memory; the next listing reads their
// stored rows again.
void CSyncEngine::dropUnstored(const QList<CNoteItem *> &notes)
{
    for (CNoteItem *note : notes) {
        const QDate date = note->setAt().date();
        emit noteRemoved(note);
        forgetNote(note);
        m_store.forgetNote(note);
        emit noteDateChanged(date);
        delete note;
    }
}

void CSyncEngine::endPass()
{
    emit statusText(QString());
    emit passFinished(true, passSummary());
    emit stateChanged();
}

QString CSyncEngine::passSummary() const
{
    return tr("%1 received, %2 sent, %3 removed, %4 conflicts")
        .arg(m_counts.received - m_passStartCounts.received)
        .arg(m_counts.sent - m_passStartCounts.sent)
        .arg(m_counts.removed - m_passStartCounts.removed)
        .arg(m_counts.conflicts - m_passStartCounts.conflicts);
}

bool CSyncEngine::finishFullPass()
{
    // A note missing from the list may still be on the server: offset paging skips one when a
    // note before it is deleted between two pages. Each is asked for before anything goes.
    for (CNoteItem *note : m_store.loadedNotes()) {
        if (note->seenOnServer())
            continue;
        const Instruction step = CNoteReconciler::unlisted(*note, localFacts(note));
        if (step == Instruction::SendInsert)
            sendInsert(note);
        else if (step == Instruction::ConfirmGone)
            confirmGone(note);
    }
    m_store.setUpdateAt(m_serverStamp);
    return m_confirmations.isEmpty();
}

void CSyncEngine::confirmGone(CNoteItem *note)
{
    QNetworkReply *reply = replyIfPosted(m_network.getNoteContent(note->serverId()));
    if (!reply)
        return;
    m_confirmations.insert(reply, note->localId());
    trackSideReply(reply);
    // After the answer, or without one (server down): the pass ends once every note is settled;
    // a note without a clear answer stays for the next pass.
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        if (!m_confirmations.remove(reply))
            return;
        if (m_confirmations.isEmpty() && m_pendingOperation == OpSync)
            completePass();
    });
}

void CSyncEngine::completePass()
{
    m_pendingOperation = OpNone;
    m_operationReply = nullptr;
    // Contents that came before the last page are written now, not after the batch interval.
    if (m_sideReplies.isEmpty())
        storeArrivedContent();
    endPass();
    processNextOperation();
}

void CSyncEngine::handleConfirmation(int localId)
{
    CNoteItem *note = m_store.findNoteByLocalId(localId);
    const Instruction step = CNoteReconciler::existenceAnswer(note, m_network.result());
    if (step == Instruction::SendAsNew) {
        // Deleted on another device while edited here: the user's text goes up again as a
        // new note instead of going with the server's copy.
        note->setServerId(0);
        note->setState(StateNew);
        m_store.noteIdsChanged(note);
        m_store.saveNoteState(note);
        takeServerVersion(note, 0);
        if (passMaySend(note))
            sendInsert(note);
        return;
    }
    if (step != Instruction::RemoveLocal)
        return;
    const QDate date = note->setAt().date();
    m_store.deleteNote(note);
    emit noteRemoved(note);
    forgetNote(note);
    emit noteDateChanged(date);
    m_store.removeNote(note->localId());
    ++m_counts.removed;
    emit notesChanged();
}

// A note whose insert was answered while it was out of the store (after a logout) takes its
// server id now; sending it as new again would create it twice.
void CSyncEngine::adoptLateInsert(CNoteItem *note)
{
    const auto late = m_lateInserts.constFind(note->localId());
    if (late == m_lateInserts.cend() || note->serverId() > 0)
        return;
    note->setServerId(late.value());
    m_lateInserts.erase(late);
    m_store.noteIdsChanged(note);
    if (note->state() == StateNew)
        note->setState(hasQueuedChange(note) ? StateModified : StateSynced);
    m_store.saveNoteState(note);
}

bool CSyncEngine::sendForState(CNoteItem *note)
{
    m_uploadWaitsForInsert = false;
    adoptLateInsert(note);
    // An insert of this note is on its way (sent by a pass): wait for its answer, which brings
    // the server id, then look at the note again.
    // An update of it sent by a pass is waited for the same way: the older edit must not land last.
    QNetworkReply *inFlight = m_insertsInFlight.value(note->localId());
    if (!inFlight || inFlight->isFinished())
        inFlight = m_updatesInFlight.value(note->localId());
    if (inFlight && !inFlight->isFinished()) {
        m_uploadWaitsForInsert = true;
        trackOperationReply(inFlight);
        return true;
    }
    QNetworkReply *reply = nullptr;
    switch (note->state()) {
    case StateNew:
        reply = sendInsert(note);
        break;
    case StateModified:
        reply = sendUpdate(note);
        break;
    case StateDeleted:
        return sendDeletion(note);
    default:
        return false; // nothing to send for this state
    }
    trackOperationReply(reply);
    return reply != nullptr;
}

bool CSyncEngine::uploadNext()
{
    if (m_pendingOperation == OpNone)
        m_pendingOperation = OpUpload;
    if (m_pendingOperation != OpUpload)
        return false;
    while (!m_attachmentQueue.isEmpty()) {
        CAttachmentItem *attachment = m_attachmentQueue.takeFirst();
        // Attachment files never leave this program; only a deletion has a request.
        if (attachment && attachment->state() == StateDeleted) {
            m_uploadAttachment = attachment;
            trackOperationReply(replyIfPosted(m_network.deleteAttachmentItem(attachment)));
            return true;
        }
    }
    while (!m_uploadQueue.isEmpty()) {
        m_uploadNote = m_uploadQueue.takeFirst();
        if (sendForState(m_uploadNote))
            return true;
        m_uploadNote = nullptr;
    }
    m_pendingOperation = OpNone;
    m_operationReply = nullptr;
    emit stateChanged();
    return false;
}

void CSyncEngine::forgetNote(CNoteItem *note)
{
    m_uploadQueue.removeAll(note);
    if (m_uploadNote == note)
        m_uploadNote = nullptr;
    for (CAttachmentItem *attachment : note->attachments()) {
        m_attachmentQueue.removeAll(attachment);
        if (m_uploadAttachment == attachment)
            m_uploadAttachment = nullptr;
    }
    // Deleted here before its insert was answered: the server's copy has to go as well.
    if (m_insertsInFlight.contains(note->localId()))
        m_orphanInserts.insert(note->localId());
}

void CSyncEngine::dropQueuedNotes()
{
    m_uploadQueue.clear();
    m_operationQueue.removeAll(OpUpload);
    m_uploadNote = nullptr;
    m_uploadWaitsForInsert = false;
    m_deletionChecked = false;
    m_attachmentQueue.clear();
    m_uploadAttachment = nullptr;
    m_orphanInserts.clear();
}

// A refused upload: the rest of the queue waits for the next command.
void CSyncEngine::stopUploads(const QString &error)
{
    m_pendingOperation = OpNone;
    keepUploadCode();
    emit stateChanged();
    emit failure(error);
}

void CSyncEngine::failOperation(const QString &error)
{
    const bool pass = m_pendingOperation == OpSync;
    m_pendingOperation = OpNone;
    m_operationReply = nullptr;
    if (pass) {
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
}

void CSyncEngine::onAnswer()
{
    const QString action = m_network.action();
    if (action.isEmpty()) {
        // The answer did not parse. Only the running operation waits for it.
        if (isOperationAnswer()) {
            const QString error = m_network.error();
            abandonOperation();
            emit failure(error);
        }
        return;
    }
    // Account answers belong to the account session.
    if (action == QLatin1String(RemoteAction::registerUser) || action == QLatin1String(RemoteAction::login)
        || action == QLatin1String(RemoteAction::userPulse))
        return;
    if (!hasAccount()) {
        // An insert answered after a logout: the server has that note now.
        if (action == kInsertAnswer && m_network.result() == ResultOk)
            applyUploadAnswer(action, decimal(m_network.value(QLatin1String(RemoteField::noteLocalId))));
        return;
    }
    if (action == QLatin1String(RemoteAction::noteListByOffset))
        handleListAnswer();
    else if (action == QLatin1String(RemoteAction::amountOfNotes))
        handleAmountAnswer();
    else if (action == kInsertAnswer || action == kUpdateAnswer || action == kDeleteAnswer)
        handleUploadAnswer();
    else if (action == QLatin1String(RemoteAction::noteContent) && m_deletionChecked && m_pendingOperation == OpUpload
             && isOperationAnswer())
        handleDeletionCheck();
    else if (action == QLatin1String(RemoteAction::noteContent) && m_confirmations.contains(m_network.answeredReply()))
        handleConfirmation(m_confirmations.value(m_network.answeredReply()));
    else if (action == QLatin1String(RemoteAction::noteContent))
        handleContentAnswer();
    else if (action == QLatin1String(RemoteAction::insertAttachment)
             || action == QLatin1String(RemoteAction::updateAttachment)
             || action == QLatin1String(RemoteAction::deleteAttachment))
        handleAttachmentAnswer();
}

void CSyncEngine::handleListAnswer()
{
    if (m_pendingOperation != OpSync || !isOperationAnswer())
        return; // a page nobody waits for any more
    m_operationReply = nullptr;
    if (m_network.result() == ResultOk)
        syncPage();
    else if (!refuseForSession())
        failOperation(m_network.error());
}

void CSyncEngine::handleAmountAnswer()
{
    if (m_pendingOperation != OpSync || !isOperationAnswer())
        return;
    m_operationReply = nullptr;
    if (m_network.result() == ResultOk) {
        m_sessionRefused = false;
        startFullPass();
    } else if (!refuseForSession()) {
        failOperation(m_network.error());
    }
}

void CSyncEngine::handleUploadAnswer()
{
    const QString action = m_network.action();
    const CNoteReconciler::Upload upload = action == kInsertAnswer   ? CNoteReconciler::Upload::Insert
                                           : action == kUpdateAnswer ? CNoteReconciler::Upload::Update
                                                                     : CNoteReconciler::Upload::Deletion;
    const Instruction step = CNoteReconciler::uploadAnswer(upload, m_network.result());
    if (step == Instruction::ResendWithoutKey && resendWithoutKey())
        return;
    const bool ok = step == Instruction::TakeAnswer;
    const bool conflict = step == Instruction::KeepConflictCopy || step == Instruction::RestoreServerVersion;
    // The token is no longer accepted: nothing was stored, the change waits for a new login.
    const bool refused = step == Instruction::RetryAfterLogin;
    const QString error = m_network.error();
    const int localId = decimal(m_network.value(QLatin1String(RemoteField::noteLocalId)));
    // The queue's own answer; any other one came from a pass.
    const bool own = m_pendingOperation == OpUpload && isOperationAnswer();
    if (own) {
        m_operationReply = nullptr;
        if (m_uploadWaitsForInsert || refused) {
            // That was the pass's insert, or the session ended: the entry is looked at again.
            if (m_uploadNote && !m_uploadQueue.contains(m_uploadNote))
                m_uploadQueue.prepend(m_uploadNote);
        } else if (m_uploadNote && ok) {
            // The note's attachments go next, before the following note.
            for (CAttachmentItem *attachment : m_uploadNote->attachments())
                m_attachmentQueue.append(attachment);
        }
        m_uploadNote = nullptr;
        m_uploadAttachment = nullptr;
        m_uploadWaitsForInsert = false;
    }
    if (ok) {
        if (action == kInsertAnswer)
            m_insertsInFlight.remove(localId);
        ++m_counts.sent;
        m_sessionRefused = false;
        applyUploadAnswer(action, localId);
    } else if (step == Instruction::RestoreServerVersion) {
        keepDeletedNoteChangedElsewhere(localId);
    } else if (step == Instruction::KeepConflictCopy) {
        keepConflictingEdit(localId);
    }
    if (own) {
        if (ok || conflict) {
            uploadNext();
            processNextOperation();
        } else {
            m_pendingOperation = OpNone;
            m_attachmentQueue.clear();
            keepUploadCode();
            // The rest of the queue waits for the next command, but a pass asked for meanwhile
            // is that command: it must not wait behind the refused entries for another one.
            if (!refused && m_operationQueue.removeOne(OpSync)) {
                m_operationQueue.prepend(OpSync);
                processNextOperation();
            }
        }
    }
    emit stateChanged();
    if (ok)
        emit notesChanged();
    else if (refused)
        refuseForSession();
    else if (!conflict)
        emit failure(error);
}

void CSyncEngine::applyUploadAnswer(const QString &action, int localId)
{
    CNoteItem *note = m_store.findNoteByLocalId(localId);
    const int serverId = decimal(m_network.value(QLatin1String(RemoteField::noteId)));
    if (!note) {
        if (action != kInsertAnswer || serverId < 1)
            return;
        if (m_orphanInserts.remove(localId)) {
            CNoteItem gone;
            gone.setServerId(serverId); // local id 0: its answer names no note here
            trackSideReply(replyIfPosted(m_network.deleteNoteItem(&gone)));
        } else {
            m_lateInserts.insert(localId, serverId);
        }
        return;
    }
    const QDate date = note->setAt().date();
    if (action == kDeleteAnswer) {
        emit noteRemoved(note);
        forgetNote(note);
        m_store.removeNote(localId);
    } else {
        // The text just sent is that version's; a change queued since is based on it.
        takeServerVersion(note, decimal(m_network.value(QLatin1String(RemoteField::version))));
        if (action == kInsertAnswer) {
            dropListedCopy(note, serverId);
            note->setServerId(serverId);
            m_store.noteIdsChanged(note);
            // A repeated key is answered with the note an earlier, unanswered attempt made: it
            // holds that attempt's text, and the note may have been edited since. The text
            // goes once more as an update. The server says so; the attempt may also have been
            // made before this program was restarted, when nothing here remembers it.
            const bool repeated = m_unansweredInserts.remove(localId)
                                  || m_network.value(QLatin1String(RemoteField::repeated)).trimmed()
                                         == QLatin1String("1");
            if (repeated && note->state() != StateDeleted && !hasQueuedChange(note))
                queueUpload(note);
        }
        // A change made after this request was sent still waits in the queue: the note stays
        // changed (a deletion stays a deletion) until that entry has gone out.
        if (note->state() != StateDeleted)
            note->setState(hasQueuedChange(note) ? StateModified : StateSynced);
        m_store.saveNoteState(note);
    }
    emit noteDateChanged(date);
}

// A repeated insert was answered with the note an earlier attempt made, which a pass may have
// listed and taken over meanwhile: that copy is this note, and goes unless it was changed here.
void CSyncEngine::dropListedCopy(CNoteItem *note, int serverId)
{
    CNoteItem *copy = m_store.findNoteByServerId(serverId);
    if (!copy || copy == note || copy->state() == StateModified || copy->state() == StateDeleted)
        return;
    const QDate date = copy->setAt().date();
    m_store.deleteNote(copy);
    emit noteRemoved(copy);
    forgetNote(copy);
    emit noteDateChanged(date);
    m_store.removeNote(copy->localId());
}

void CSyncEngine::handleContentAnswer()
{
    const int serverId = decimal(m_network.value(QLatin1String(RemoteField::noteId)));
    if (serverId < 1)
        return;
    QByteArray content = m_network.remainder();
    const qsizetype nul = content.indexOf('\0');
    if (nul >= 0)
        content.truncate(nul);
    // Contents are written together: a page's worth in one transaction, or whatever arrived
    // when nothing else is on its way or the interval is up.
    m_arrivedBytes += content.size();
    const QNetworkReply *answered = m_network.answeredReply();
    m_arrivedContent.append({serverId, content, decimal(m_network.value(QLatin1String(RemoteField::version))),
                             answered ? answered->property(kContentRequest).toULongLong() : 0});
    // While a pass waits for its next page, a few pages' worth go together (or with that
    // page's transaction, if it has one); much text goes at once.
    const int batch = passAwaitsPage() ? 4 * m_pageSize : m_pageSize;
    if (m_arrivedContent.size() >= batch || m_arrivedBytes >= kArrivedBytesLimit)
        storeArrivedContent();
    else if (!m_contentTimer.isActive())
        m_contentTimer.start();
}

// A pass's next list page is on its way: its transaction can take the arrived contents along.
bool CSyncEngine::passAwaitsPage() const
{
    return m_pendingOperation == OpSync && m_operationReply && !m_operationReply->isFinished();
}

void CSyncEngine::dropArrivedContent()
{
    m_contentTimer.stop();
    m_arrivedContent.clear();
    m_arrivedBytes = 0;
    dropUnansweredListings();
}

// Asks for a listed note's content and keeps the note until it comes. A note whose request
// ends without it (refused, or the server went away) leaves memory: the next pass lists it again.
void CSyncEngine::awaitContent(CNoteItem *remote)
{
    const int serverId = remote->serverId();
    remote->setState(StateServerNew);
    remote->setSeenOnServer(true);
    // The version comes with the text.
    remote->setServerVersion(0);
    remote->setParent(this);
    QNetworkReply *reply = replyIfPosted(m_network.getNoteContent(serverId));
    AwaitedNote &awaited = m_awaitingContent[serverId];
    delete awaited.note; // listed again, changed meanwhile
    awaited = {remote, ++m_contentRequests};
    if (!reply) {
        delete m_awaitingContent.take(serverId).note;
        return;
    }
    const quint64 request = awaited.request;
    reply->setProperty(kContentRequest, request);
    trackSideReply(reply);
    connect(reply, &QNetworkReply::finished, this, [this, serverId, request] {
        const auto found = m_awaitingContent.constFind(serverId);
        if (found == m_awaitingContent.cend() || found->request != request)
            return;
        for (const ArrivedContent &arrived : std::as_const(m_arrivedContent)) {
            if (arrived.request == request)
                return; // written with the next batch
        }
        delete m_awaitingContent.take(serverId).note;
    });
}

void CSyncEngine::dropUnansweredListings()
{
    for (const AwaitedNote &awaited : std::as_const(m_awaitingContent))
        delete awaited.note;
    m_awaitingContent.clear();
}

void CSyncEngine::storeArrivedContent()
{
    m_contentTimer.stop();
    if (m_arrivedContent.isEmpty())
        return;
    CStoreTransaction transaction(m_store, CStoreTransaction::Indexing::Batched,
                                  CStoreTransaction::Contents::ServerCopies);
    const QList<CNoteItem *> notes = writeArrivedContent();
    if (notes.isEmpty()) {
        // Nothing was wanted any more; the engine may be settled now.
        emit stateChanged();
        return;
    }
    if (!transaction.commit()) {
        // The rows still wait for their content, and notes new here were not written: the
        // objects leave memory (the next listing reads the stored rows, or the server's again).
        dropUnstored(notes);
        emit failure(tr("The notes could not be saved: %1").arg(m_store.lastError().text()));
        emit stateChanged();
        return;
    }
    QSet<QDate> days;
    contentStored(notes, days);
    for (const QDate &day : std::as_const(days))
        emit noteDateChanged(day);
    emit notesChanged();
    emit stateChanged();
}

// Writes the buffered contents inside the caller's transaction; returns the notes written.
QList<CNoteItem *> CSyncEngine::writeArrivedContent()
{
    m_contentTimer.stop();
    QList<CNoteItem *> notes;
    for (const ArrivedContent &arrived : std::as_const(m_arrivedContent)) {
        const auto found = m_awaitingContent.constFind(arrived.serverId);
        CNoteReconciler::Awaited awaited = CNoteReconciler::Awaited::No;
        if (found != m_awaitingContent.cend())
            awaited = found->request == arrived.request ? CNoteReconciler::Awaited::ByThisRequest
                                                        : CNoteReconciler::Awaited::ByLaterRequest;
        CNoteItem *note = awaited == CNoteReconciler::Awaited::No ? m_store.findNoteByServerId(arrived.serverId)
                                                                  : nullptr;
        const Instruction step = CNoteReconciler::arrivedContent(awaited, note);
        if (step == Instruction::WriteNewNote) {
            CNoteItem *listed = m_awaitingContent.take(arrived.serverId).note;
            if (!listed)
                continue;
            listed->setState(StateSynced);
            listed->setContent(QString::fromUtf8(arrived.content).toUtf8());
            listed->setServerVersion(arrived.version);
            // The store owns it from here.
            listed->setParent(nullptr);
            if (!m_store.insertServerNote(listed).isEmpty()) {
                delete listed; // the next pass lists it again
                continue;
            }
            notes.append(listed);
            continue;
        }
        if (step != Instruction::WriteContent)
            continue;
        notes.append(note);
        note->setState(StateSynced);
        note->setContent(QString::fromUtf8(arrived.content).toUtf8());
        // One write for the content and the version it came with.
        note->setServerVersion(arrived.version);
        m_store.saveServerContent(note);
    }
    m_arrivedContent.clear();
    m_arrivedBytes = 0;
    return notes;
}

// The contents' commit went through.
void CSyncEngine::contentStored(const QList<CNoteItem *> &notes, QSet<QDate> &days)
{
    m_counts.received += int(notes.size());
    for (const CNoteItem *note : notes)
        days.insert(note->setAt().date());
}

void CSyncEngine::takeServerVersion(CNoteItem *note, int version)
{
    if (note->serverVersion() == version)
        return;
    note->setServerVersion(version);
    m_store.saveServerVersion(note);
}

// A refused token ends what runs, quietly: the refused pass is asked for again and the refused
// upload stays queued, both for after the next login. True when the answer was such a refusal.
bool CSyncEngine::refuseForSession()
{
    if (m_network.result() != ResultNotAuthorised)
        return false;
    if (m_pendingOperation == OpSync) {
        m_pendingOperation = OpNone;
        m_operationReply = nullptr;
        m_network.clearResults();
        if (!m_operationQueue.contains(OpSync))
            m_operationQueue.prepend(OpSync);
        emit statusText(QString());
        emit passFinished(false, QString());
    }
    emit stateChanged();
    if (!std::exchange(m_sessionRefused, true))
        emit notAuthorised();
    return true;
}

void CSyncEngine::handleAttachmentAnswer()
{
    const QString action = m_network.action();
    if (action != QLatin1String(RemoteAction::deleteAttachment)) {
        if (CAttachmentItem *a = m_store.findAttachmentByLocalId(
                decimal(m_network.value(QLatin1String(RemoteField::localId)))))
            a->setState(StateSynced);
        return;
    }
    // Our own deletion request: go on with the queue (a failure is reported, the rest waits).
    if (m_pendingOperation != OpUpload || !isOperationAnswer())
        return;
    m_operationReply = nullptr;
    m_uploadAttachment = nullptr;
    if (m_network.result() != ResultOk) {
        stopUploads(m_network.error());
        return;
    }
    uploadNext();
    processNextOperation();
}
