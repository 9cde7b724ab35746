#pragma once

#include "CAccountSession.h"
#include "CDatabaseManager.h"
#include "CNetworkManager.h"
#include "CSyncEngine.h"

#include <QObject>

class CSettings;

// The core of one front end (the window, mirelo-cli, a test's device): the store, the network
// manager, the sync engine and the account session, built and wired together in one place.
class CNotebookClient : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CNotebookClient)
public:
    // The login is remembered in these settings (name, password in the secret store, automatic
    // login); none remembers nothing. They must outlive the client.
    explicit CNotebookClient(CSettings *loginSettings, QObject *parent = nullptr);
    ~CNotebookClient() override;

    CDatabaseManager &store() { return m_store; }
    CNetworkManager &network() { return m_network; }
    CSyncEngine &engine() { return m_engine; }
    CAccountSession &session() { return m_session; }

private:
    // In the order they are built; each of the later ones works on the earlier ones.
    CDatabaseManager m_store;
    CNetworkManager m_network;
    CSyncEngine m_engine{m_store, m_network};
    CAccountSession m_session{m_store, m_network, m_engine};
};
