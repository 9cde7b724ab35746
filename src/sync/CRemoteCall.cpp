/*
 * Keeps one call's answer apart from the manager's last one and judges whether it belongs to the
 * request. takeAnswer() copies the manager's state while that still holds this answer;
 * answerFitsRequest() then compares the copied action and ids with what was sent, so its verdict
 * means something only afterwards. List notes are the exception: they are not copied, and notes()
 * reaches into the manager's own list.
 */
#include "CRemoteCall.h"

#include "CNetworkManager.h"
#include "RemoteProtocol.h"

#include <QNetworkReply>

#include <algorithm>

CRemoteCall::CRemoteCall(CNetworkManager &manager, const QString &requestAction, QNetworkReply *reply)
    : QObject(reply)
    , m_manager(&manager)
    , m_requestAction(requestAction)
    , m_reply(reply)
{
}

CRemoteCall::~CRemoteCall() = default;

QList<CNoteItem *> &CRemoteCall::notes()
{
    if (m_hasNotes && m_manager && m_manager->m_noteListCall == this)
        return m_manager->m_noteList;
    // Cleared each time, since callers get a reference they can change.
    m_noNotes.clear();
    return m_noNotes;
}

void CRemoteCall::takeAnswer(const CNetworkManager &manager)
{
    m_answered = true;
    m_action = manager.action();
    m_result = manager.result();
    m_error = manager.error();
    m_remainder = manager.remainder();
    const bool isLogin = m_action == QLatin1String(RemoteAction::login)
                         || m_action == QLatin1String(RemoteAction::registerUser);
    m_staleLogin = isLogin && manager.isStaleLoginAnswer();
    if (m_action == QLatin1String(RemoteAction::noteListByOffset)) {
        // An error answer leaves notes() empty, whatever the manager's list holds.
        m_hasNotes = m_result == ResultOk;
        m_carriesRepetition = manager.noteListCarriesRepetition();
        return;
    }
    // Only the values the client reads of each answer (a page's notes have fields of these names
    // too: none is read of a page).
    static const QString noteId = QLatin1String(RemoteField::noteId);
    static const QString noteLocalId = QLatin1String(RemoteField::noteLocalId);
    static const QString version = QLatin1String(RemoteField::version);
    static const QString repeated = QLatin1String(RemoteField::repeated);
    static const QString localId = QLatin1String(RemoteField::localId);
    static const QString amount = QLatin1String(RemoteField::amount);
    static const QString contentsBatch = QLatin1String(RemoteField::contentsBatch);
    static const QString dataUpdatedAt = QLatin1String(RemoteField::dataUpdatedAt);
    const auto take = [&](const QString &name) {
        const QString text = manager.value(name);
        // An empty value is not kept: value() gives empty text for it as for an absent one.
        if (!text.isEmpty())
            m_values.insert(name, text);
    };
    if (m_action == QLatin1String(RemoteAction::noteContent)) {
        take(noteId);
        take(version);
    } else if (m_action == QLatin1String(RemoteAction::insertNote)
               || m_action == QLatin1String(RemoteAction::updateNote)
               || m_action == QLatin1String(RemoteAction::deleteNote)) {
        take(noteId);
        take(noteLocalId);
        take(version);
        take(repeated);
    } else if (m_action == QLatin1String(RemoteAction::amountOfNotes)) {
        take(amount);
        take(contentsBatch);
    } else if (m_action == QLatin1String(RemoteAction::userPulse)) {
        take(dataUpdatedAt);
    } else if (!isLogin) {
        take(localId); // attachment answers
    }
}

QString CRemoteCall::expectedAction() const
{
    // Without a subject nothing tells whether an id was sent, so the request's own action stands.
    if (m_requestAction == QLatin1String(RemoteAction::updateNote) && m_hasSubject && !m_subject.sentServerId)
        return QLatin1String(RemoteAction::insertNote);
    return m_requestAction;
}

bool CRemoteCall::answerFitsRequest() const
{
    if (m_action != expectedAction())
        return false;
    // Ids left unanswered do not matter: asked for 4, 5 and 6, an answer with 4 and 5 fits, one
    // that also brings 9 does not.
    if (!m_askedIds.isEmpty()) {
        // Contents of notes it did not ask for are another call's.
        const auto asked = [this](int id) { return m_askedIds.contains(id); };
        for (const CBatchContents::Content &note : m_contents.notes) {
            if (!asked(note.id))
                return false;
        }
        return std::all_of(m_contents.missing.cbegin(), m_contents.missing.cend(), asked)
               && std::all_of(m_contents.more.cbegin(), m_contents.more.cend(), asked);
    }
    if (!m_hasSubject)
        return true;
    // An absent or blank id passes. For a sent 12, " 12 " fits, while "13" and "abc" (read as 0)
    // do not.
    const auto names = [this](const char *name, int sent) {
        const QString text = m_values.value(QLatin1String(name)).trimmed();
        return text.isEmpty() || text.toInt() == sent;
    };
    // Only ids that were sent are compared: the server id in an insert's answer is new to the
    // client and must not fail the check.
    return (!m_subject.sentLocalId || names(RemoteField::noteLocalId, m_subject.localId))
           && (!m_subject.sentServerId || names(RemoteField::noteId, m_subject.serverId));
}
