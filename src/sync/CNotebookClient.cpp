/*
 * Builds the client's parts and hands the session its login settings.
 */
#include "CNotebookClient.h"

CNotebookClient::CNotebookClient(CSettings *loginSettings, QObject *parent)
    : QObject(parent)
{
    m_session.setLoginSettings(loginSettings);
}

CNotebookClient::~CNotebookClient() = default;
