#pragma once

#include <QDate>
#include <QList>
#include <QString>

class CNoteItem;

// What the find pane needs from the main window. The main window implements it; tests use a fake.
class CFindHost
{
public:
    virtual ~CFindHost() = default;

    // The notes of the 42 day cells of the shown month, as the calendar lists them.
    virtual QList<CNoteItem *> notesOfMonth() const = 0;
    // Text search over title and content: the local ids of the matching notes, hidden notes left
    // out. Their objects are asked for through notesOfIds() as rows are shown or used.
    virtual QList<int> searchNoteIds(const QString &text) = 0;
    // The notes of these local ids, the same objects the rest of the window shows; null in place
    // of a note that is gone or hidden.
    virtual QList<CNoteItem *> notesOfIds(const QList<int> &localIds) = 0;
    // Selects the note in the calendar and/or the find pane and shows its content (null clears).
    virtual void showNote(CNoteItem *note, bool selectInCalendar, bool selectInFind) = 0;
    virtual bool isEditorOpen() const = 0;
    virtual void onNew() = 0;
    virtual void onNew(QDate date) = 0;
    virtual void onEdit(CNoteItem *note) = 0;
    // Where the pane's editNote() and deleteNote() lead: both act on the calendar's selected note.
    virtual void onEdit() = 0;
    virtual void onDelete() = 0;

protected:
    CFindHost() = default;
    CFindHost(const CFindHost &) = default;
    CFindHost &operator=(const CFindHost &) = default;
};
