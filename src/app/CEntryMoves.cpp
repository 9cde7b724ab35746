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
        m_done << Done{Done::Kind::Move, note->localId(), before, beforeEnd, {}, {}};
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
    m_done << Done{Done::Kind::Copy, added->localId(), QDateTime(), QDateTime(), {}, {}};
    return {};
}

QString CEntryMoves::applySeriesMove(CSeriesEdit::Plan &plan)
{
    if (!plan.error.isEmpty())
        return plan.error;
    Done done;
    done.kind = Done::Kind::Series;
    for (const CNoteItem *copy : std::as_const(plan.saves)) {
        if (const CNoteItem *stored = m_engine.store().findNoteByLocalId(copy->localId()))
            done.saved << Before{stored->localId(), stored->setAt(), stored->endAt(), stored->recurrence()};
    }
    QString error;
    while (!plan.inserts.isEmpty() && error.isEmpty()) {
        CNoteItem *note = plan.inserts.takeFirst();
        error = m_engine.addNote(note);
        if (error.isEmpty())
            done.added << note->localId();
        else
            delete note;
    }
    while (!plan.saves.isEmpty() && error.isEmpty()) {
        CNoteItem *copy = plan.saves.takeFirst();
        error = m_engine.saveEdit(copy);
        if (!error.isEmpty())
            delete copy;
    }
    const bool deletes = !plan.deletes.isEmpty();
    for (CNoteItem *note : std::as_const(plan.deletes)) {
        if (error.isEmpty())
            error = m_engine.deleteNote(note);
    }
    // Deleted notes do not come back through an edit: undo stops short of this step.
    if (deletes)
        m_done.clear();
    else if (!done.added.isEmpty() || !done.saved.isEmpty())
        m_done << done;
    return error;
}

QString CEntryMoves::withdrawUnsent(CNoteItem *note)
{
    // Never sent: deleted, and its copy left out of the trash (a deleted override, trashed,
    // would still stand in for its occurrence).
    const int localId = note->localId();
    const QString error = m_engine.deleteNote(note);
    if (!error.isEmpty())
        return error;
    for (const CDatabaseManager::TrashedNote &trashed : m_engine.store().trashedNotes()) {
        if (trashed.localId == localId)
            return m_engine.store().purgeTrashed(localId);
    }
    return {};
}

QString CEntryMoves::returnOverride(CNoteItem *note)
{
    // Sent already: other devices have it, and its deletion would hide the occurrence there
    // too. An override of its own series stands at the occurrence's time again instead.
    if (!note->recurrence().isOverride())
        return m_engine.deleteNote(note);
    const CNoteItem *series = m_engine.store().findSeries(note->recurrence().seriesUid);
    const QDateTime start = note->recurrence().recurrenceId;
    const QDateTime end = series && series->endAt().isValid() ? start.addSecs(series->setAt().secsTo(series->endAt()))
                                                              : QDateTime();
    return saveTimes(note, start, end);
}

QString CEntryMoves::undoSeries(const Done &done)
{
    // The notes the move added go first, so that a series cut short is whole again alone.
    for (const int localId : done.added) {
        CNoteItem *note = m_engine.store().findNoteByLocalId(localId);
        if (!note || note->state() == StateDeleted)
            continue;
        const QString error = note->serverId() < 1 ? withdrawUnsent(note) : returnOverride(note);
        if (!error.isEmpty())
            return error;
    }
    for (const Before &before : done.saved) {
        CNoteItem *note = m_engine.store().findNoteByLocalId(before.localId);
        if (!note || note->state() == StateDeleted)
            continue;
        CNoteItem *edit = CSyncEngine::copyForEdit(*note);
        edit->setSetAt(before.start);
        edit->setEndAt(before.end);
        edit->setRecurrence(before.recurrence);
        const QString error = m_engine.saveEdit(edit);
        delete edit;
        if (!error.isEmpty())
            return error;
    }
    return {};
}

QString CEntryMoves::undo()
{
    while (!m_done.isEmpty()) {
        const Done done = m_done.takeLast();
        if (done.kind == Done::Kind::Series)
            return undoSeries(done);
        CNoteItem *note = m_engine.store().findNoteByLocalId(done.localId);
        if (!note || note->state() == StateDeleted)
            continue; // gone since: the step before it is next
        if (done.kind == Done::Kind::Copy)
            return m_engine.deleteNote(note);
        return saveTimes(note, done.start, done.end);
    }
    return {};
}
