// Repetition fields on servers that do not keep them.
#include "CSyncEngine.h"

#include "CDatabaseManager.h"
#include "CNoteItem.h"

// Puts the stored recurrence and end on the listed notes, matched by server id, so that what the
// server does not keep survives; a note unknown here stays as it came.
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

void CSyncEngine::takeRepetitionForCopy(const CNoteItem &note, CNoteItem &copy)
{
    copy.setEndAt(note.endAt());
    if (!note.isSeries())
        return;
    CNoteRecurrence recurrence;
    recurrence.rule = note.recurrence().rule;
    recurrence.exceptions = note.recurrence().exceptions;
    // The copy repeats by the same rule but needs its own uid to be a separate series.
    recurrence.seriesUid = CNoteRecurrence::newUid();
    copy.setRecurrence(recurrence);
}
