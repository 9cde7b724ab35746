/*
 * Carries note contents from the server's answers into the store in batches. A note new here
 * enters through await() or awaitQueued() and gets a fresh request number, which sentSingly() or
 * sentBatch() ties to the reply that should bring its text. Answers pass through arrivedFor() into
 * m_arrived, and write() later matches their numbers against m_awaiting to decide what is stored.
 * The finished handlers connected here delete awaited notes that have nothing in m_arrived, so an
 * answer must be handed over before they run.
 */
#include "CContentFetcher.h"

#include "CDatabaseManager.h"
#include "CNoteItem.h"
#include "CNoteReconciler.h"
#include "ItemCodes.h"

#include <QNetworkReply>

#include <algorithm>

namespace {

// Downloaded contents held back for a common commit at most.
const qsizetype kArrivedBytesLimit = qsizetype(4) * 1024 * 1024;
// The number of an awaited note's content request, on its reply.
const char kContentRequest[] = "mireloContentRequest";

} // namespace

CContentFetcher::CContentFetcher(CDatabaseManager &store, QObject *parent)
    : QObject(parent)
    , m_store(store)
{
    // Single shot, so contents wait about 50 ms at most before due() asks for a write. The fetcher
    // does not write by itself here, because write() has to run inside the caller's transaction.
    m_timer.setSingleShot(true);
    m_timer.setInterval(50);
    connect(&m_timer, &QTimer::timeout, this, &CContentFetcher::due);
}

// The awaited notes are children: they go with the fetcher.
CContentFetcher::~CContentFetcher() = default;

// Takes ownership of remote at once. After a false return the note is already deleted, so the
// caller must not touch it again.
bool CContentFetcher::await(CNoteItem *remote, QNetworkReply *reply)
{
    const int serverId = remote->serverId();
    remote->setState(StateServerNew);
    remote->setSeenOnServer(true);
    // The version comes with the text.
    remote->setServerVersion(0);
    remote->setParent(this);
    // operator[] creates an entry with a null note for an id not seen before, and deleting null
    // does nothing.
    AwaitedNote &awaited = m_awaiting[serverId];
    delete awaited.note; // listed again, changed meanwhile
    // Numbers start at 1, because the counter is raised before use. That leaves 0 free to mean "no
    // request" in arrived(), requestOf() and sentBatch().
    awaited = {remote, ++m_requests};
    if (!reply) {
        delete m_awaiting.take(serverId).note;
        return false;
    }
    reply->setProperty(kContentRequest, awaited.request);
    return true;
}

void CContentFetcher::forget(int serverId)
{
    delete m_awaiting.take(serverId).note;
}

void CContentFetcher::watch(QNetworkReply *reply, int serverId)
{
    // The number is captured now, not read when the reply ends. If the note is listed again
    // meanwhile, say request 4 becomes 5, the handler for 4 sees the difference and leaves the
    // note to request 5.
    const quint64 request = m_awaiting.value(serverId).request;
    connect(reply, &QNetworkReply::finished, this, [this, serverId, request] {
        const auto found = m_awaiting.constFind(serverId);
        if (found == m_awaiting.cend() || found->request != request)
            return;
        for (const ArrivedContent &arrived : std::as_const(m_arrived)) {
            if (arrived.request == request)
                return; // written with the next batch
        }
        // Reached only when the note still waits for this very request and no content for it is
        // held. A content already written has left m_awaiting and returned above.
        delete m_awaiting.take(serverId).note;
    });
}

void CContentFetcher::awaitQueued(CNoteItem *remote)
{
    const int serverId = remote->serverId();
    remote->setState(StateServerNew);
    remote->setSeenOnServer(true);
    remote->setServerVersion(0); // the version comes with the text
    remote->setParent(this);
    AwaitedNote &awaited = m_awaiting[serverId];
    // The same object may be queued twice. Deleting it then would leave the entry pointing at
    // freed memory, so only a different copy goes.
    if (awaited.note != remote)
        delete awaited.note; // listed again, changed meanwhile
    awaited = {remote, ++m_requests};
    want(serverId);
}

void CContentFetcher::want(int serverId)
{
    // The set answers the duplicate check quickly while the list keeps the order. Both must change
    // together, here, in takeWanted() and in drop().
    if (m_wantedSet.contains(serverId))
        return;
    m_wantedSet.insert(serverId);
    m_wanted.append(serverId);
}

QList<int> CContentFetcher::takeWanted(int limit)
{
    // A limit of 0 or less counts as 1, so a caller that loops until nothing is wanted still gets
    // on. With 3 ids wanted and a limit of 2, two are taken and one stays; an empty list gives an
    // empty result.
    const qsizetype count = std::min<qsizetype>(std::max(limit, 1), m_wanted.size());
    QList<int> taken = m_wanted.first(count);
    m_wanted.remove(0, count);
    // Once taken, an id can be wanted again, which askAgain() relies on.
    for (const int id : std::as_const(taken))
        m_wantedSet.remove(id);
    return taken;
}

void CContentFetcher::askAgain(int serverId)
{
    auto found = m_awaiting.find(serverId);
    // The new number makes the finished handler of the earlier call pass this note over. An id
    // that is not awaited is only queued.
    if (found != m_awaiting.end())
        found->request = ++m_requests;
    want(serverId);
}

void CContentFetcher::sentSingly(QNetworkReply *reply, int serverId)
{
    reply->setProperty(kContentRequest, m_awaiting.value(serverId).request);
    watch(reply, serverId);
}

void CContentFetcher::sentBatch(QNetworkReply *reply, const QList<int> &serverIds)
{
    QHash<int, quint64> &requests = m_batches[reply];
    // An id that is not awaited, such as a note already in the store, is recorded with 0.
    for (const int id : serverIds)
        requests.insert(id, m_awaiting.value(id).request);
    connect(reply, &QNetworkReply::finished, this, [this, reply] {
        // Taking the entry ends the batch for batchesInFlight(), and requestOf() gives 0 for this
        // reply from here on. Whoever handles the answer must ask for the numbers before this
        // runs.
        const QHash<int, quint64> requests = m_batches.take(reply);
        for (auto it = requests.cbegin(); it != requests.cend(); ++it) {
            const auto found = m_awaiting.constFind(it.key());
            if (found == m_awaiting.cend() || it.value() == 0 || found->request != it.value())
                continue;
            const bool arrivedAlready = std::any_of(m_arrived.cbegin(), m_arrived.cend(),
                                                    [&](const ArrivedContent &a) { return a.request == it.value(); });
            if (!arrivedAlready)
                delete m_awaiting.take(it.key()).note; // the next pass lists it again
        }
    });
}

quint64 CContentFetcher::requestOf(const QNetworkReply *reply, int serverId) const
{
    return m_batches.value(reply).value(serverId);
}

bool CContentFetcher::arrived(int serverId, QByteArray content, int version, const QNetworkReply *reply, int batch)
{
    return arrivedFor(serverId, std::move(content), version, reply ? reply->property(kContentRequest).toULongLong() : 0,
                      batch);
}

bool CContentFetcher::arrivedFor(int serverId, QByteArray content, int version, quint64 request, int batch)
{
    // The text ends at the first NUL byte: "ab\0cd" is kept as "ab". Cutting comes before
    // counting, so m_arrivedBytes holds the size really kept.
    const qsizetype nul = content.indexOf('\0');
    if (nul >= 0)
        content.truncate(nul);
    m_arrivedBytes += content.size();
    m_arrived.append({serverId, std::move(content), version, request});
    if (m_arrived.size() >= batch || m_arrivedBytes >= kArrivedBytesLimit)
        return true;
    // A running timer is not restarted. Otherwise a steady trickle of answers could put off the
    // write again and again.
    if (!m_timer.isActive())
        m_timer.start();
    return false;
}

QList<CNoteItem *> CContentFetcher::write()
{
    using Instruction = CNoteReconciler::Instruction;
    m_timer.stop();
    QList<CNoteItem *> notes;
    for (const ArrivedContent &arrived : std::as_const(m_arrived)) {
        // Looked up anew for each content, because an earlier one in the same batch may have taken
        // the entry out. A second content for that id then looks for the note in the store.
        const auto found = m_awaiting.constFind(arrived.serverId);
        CNoteReconciler::Awaited awaited = CNoteReconciler::Awaited::No;
        if (found != m_awaiting.cend())
            awaited = found->request == arrived.request ? CNoteReconciler::Awaited::ByThisRequest
                                                        : CNoteReconciler::Awaited::ByLaterRequest;
        CNoteItem *note = awaited == CNoteReconciler::Awaited::No ? m_store.findNoteByServerId(arrived.serverId)
                                                                  : nullptr;
        const Instruction step = CNoteReconciler::arrivedContent(awaited, note);
        if (step == Instruction::WriteNewNote) {
            CNoteItem *listed = m_awaiting.take(arrived.serverId).note;
            if (!listed)
                continue;
            listed->setState(StateSynced);
            listed->setContent(arrived.content);
            listed->setServerVersion(arrived.version);
            // The store owns it from here.
            listed->setParent(nullptr);
            // A non-empty result counts as a failed insert. The note has left m_awaiting and has
            // no parent by then, so it must be deleted here or it would leak.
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
        note->setContent(arrived.content);
        // One write for the content and the version it came with.
        note->setServerVersion(arrived.version);
        m_store.saveServerContent(note);
    }
    // Everything held is cleared, also contents that were skipped or failed to insert; they are
    // not tried again.
    m_arrived.clear();
    m_arrivedBytes = 0;
    return notes;
}

void CContentFetcher::drop()
{
    // Stopped first, so that no due() follows for contents that are gone. m_requests is not reset:
    // an answer still on its way carries an old number and cannot match a note awaited later.
    m_timer.stop();
    m_wanted.clear();
    m_wantedSet.clear();
    m_arrived.clear();
    m_arrivedBytes = 0;
    for (const AwaitedNote &awaited : std::as_const(m_awaiting))
        delete awaited.note;
    m_awaiting.clear();
}
