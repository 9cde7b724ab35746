#include "CEntryMoves.h"

#include "CDatabaseManager.h"
#include "CNoteItem.h"
#include "CSyncEngine.h"

#include <QCoreApplication>

QString CEntryMoves::saveTimes(CNoteItem *note, const QDateTime &start, const QDateTime &end)
{
    CNoteItem *edit = CSyncEngine::copyForEdit(*note);
    edit->setSetAt(start);
    edit->setEndAt(end);
    const QString error = m_engine.saveEdit(edit);
    delete edit;
    return error;
}

QString CEntryMoves::move(CNoteItem *note, const QDateTime &start, const QDateTime &end)
{
    if (!note)
        return {};
    const QDateTime before = note->setAt();
    const QDateTime beforeEnd = note->endAt();
    const QString error = saveTimes(note, start, end);
    if (error.isEmpty())
        m_done << Done{Done::Kind::Move, note->localId(), before, beforeEnd};
    return error;
}

QString CEntryMoves::copy(CNoteItem *note, const QDateTime &start, const QDateTime &end)
{
    if (!note)
        return {};
    auto *added = new CNoteItem;
    added->copyFrom(*note, false);
    // A new note of its own: no ids, pictures left with the original (their content is not loaded).
    added->setLocalId(0);
    added->setServerId(0);
    added->setAttachments({});
    added->setContent(note->content());
    added->setState(StateNew);
    added->setSetAt(start);
    added->setEndAt(end);
    // A copy of an occurrence is a note of its own, not another series.
    added->setRecurrence(CNoteRecurrence());
    const QString error = m_engine.addNote(added);
    if (!error.isEmpty()) {
        delete added;
        return error;
    }
    m_done << Done{Done::Kind::Copy, added->localId(), QDateTime(), QDateTime()};
    return {};
}

QString CEntryMoves::undo()
{
    while (!m_done.isEmpty()) {
        const Done done = m_done.takeLast();
        CNoteItem *note = m_engine.store().findNoteByLocalId(done.localId);
        if (!note || note->state() == StateDeleted)
            continue; // gone since: the step before it is next
        if (done.kind == Done::Kind::Copy)
            return m_engine.deleteNote(note);
        return saveTimes(note, done.start, done.end);
    }
    return {};
}
