// Changes the server refused because the note had been changed on another device meanwhile.
#include "CSyncEngine.h"

#include "CDatabaseManager.h"
#include "CNoteItem.h"

#include <QDateTime>

QString CSyncEngine::conflictCopyTitle(const QString &title, const QDateTime &when)
{
    return tr("%1 (conflict copy %2)").arg(title, when.toString(QStringLiteral("yyyy-MM-dd hh:mm")));
}

// Both versions survive: the note takes the server's version (the next pass fetches it), and the
// text that was refused becomes a new note of its own, sent like any other new note.
void CSyncEngine::keepConflictingEdit(int localId)
{
    CNoteItem *note = m_store.findNoteByLocalId(localId);
    if (!note || note->state() != StateModified)
        return; // the note went, or an earlier answer handled it already
    auto *copy = new CNoteItem;
    copy->setType(note->type());
    copy->setTitle(conflictCopyTitle(note->title(), QDateTime::currentDateTime()));
    copy->setSetAt(note->setAt());
    copy->setContent(note->content());
    takeRepetitionForCopy(*note, *copy);
    copy->setState(StateNew);
    if (!m_store.insertNote(copy).isEmpty()) {
        // The local text must not be given up: the note stays changed and is tried again.
        delete copy;
        emit failure(tr("The notes could not be saved: %1").arg(m_store.lastError().text()));
        return;
    }
    m_store.keepRevision(note, CDatabaseManager::RevisionOrigin::Conflict);
    // Listed (and so looked at) by the next pass, which takes over the server's fields and text.
    note->setState(StateServerModified);
    m_store.saveNoteState(note);
    m_uploads.remove(note);
    ++m_counts.conflicts;
    emit noteDateChanged(copy->setAt().date());
    queueUpload(copy);
    emit conflictSaved(copy->title());
    emit notesChanged();
    requestPass();
}
