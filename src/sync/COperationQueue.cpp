/*
 * Ending resets the running operation to 0; a null side reply is never counted.
 */
#include "COperationQueue.h"

#include <utility>

int COperationQueue::end()
{
    return std::exchange(m_running, 0);
}

bool COperationQueue::addSideReply(QNetworkReply *reply)
{
    if (!reply || m_sideReplies.contains(reply))
        return false;
    m_sideReplies.insert(reply);
    return true;
}
