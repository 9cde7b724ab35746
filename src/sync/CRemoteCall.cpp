#include "CRemoteCall.h"

#include "CNetworkManager.h"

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
