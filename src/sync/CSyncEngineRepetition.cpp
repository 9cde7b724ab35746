// Repetition fields on servers that do not keep them.
#include "CSyncEngine.h"

#include "CDatabaseManager.h"
#include "CNoteItem.h"

void CSyncEngine::keepLocalRepetition(const QList<CNoteItem *> &page) const
{
    for (CNoteItem *remote : page) {
        const CNoteItem *local = m_store.findNoteByServerId(remote->serverId());
        if (!local)
            continue;
        remote->setRecurrence(local->recurrence());
        remote->setEndAt(local->endAt());
    }
}
