#include "CRemoteCall.h"

#include "CNetworkManager.h"
#include "RemoteProtocol.h"

#include <QNetworkReply>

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
        m_hasNotes = m_result == ResultOk;
        return;
    }
    // A page's notes have fields of these names too: the values are read of other answers.
    static const char *const names[] = {RemoteField::noteId,   RemoteField::noteLocalId,  RemoteField::version,
                                        RemoteField::repeated, RemoteField::localId,      RemoteField::amount,
                                        RemoteField::userName, RemoteField::dataUpdatedAt};
    for (const char *name : names) {
        const QString text = manager.value(QLatin1String(name));
        if (!text.isEmpty())
            m_values.insert(QLatin1String(name), text);
    }
}
