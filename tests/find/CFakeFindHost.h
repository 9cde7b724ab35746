#pragma once

#include "CDlgFind.h"
#include "CFindHost.h"
#include "CNoteItem.h"

#include <QStringList>

#include <algorithm>

// Stands in for the main window: serves fixed note lists and writes every call into a log.
// Like the real window, showNote(..., selectInFind = true) hands the selection back to the pane.
class CFakeFindHost : public CFindHost
{
public:
    QList<CNoteItem *> notesOfMonth() const override
    {
        log << QStringLiteral("month");
        return monthNotes;
    }

    // Ids are the notes' local ids, as the store hands them out: a note without one is never found.
    QList<int> searchNoteIds(const QString &text) override
    {
        log << QStringLiteral("search[%1]").arg(text);
        QList<int> found;
        for (CNoteItem *note : std::as_const(allNotes)) {
            if (note->isVisible()
                && (note->title().contains(text) || QString::fromUtf8(note->content()).contains(text)))
                found << note->localId();
        }
        return found;
    }

    // Like the store: a note taken out of allNotes is gone, a hidden one is not handed out. Not
    // logged: rows load when the view paints them.
    QList<CNoteItem *> notesOfIds(const QList<int> &localIds) override
    {
        QList<CNoteItem *> notes;
        for (const int id : localIds) {
            const auto it = std::find_if(allNotes.cbegin(), allNotes.cend(),
                                         [id](const CNoteItem *note) { return note->localId() == id; });
            notes << (it != allNotes.cend() && (*it)->isVisible() ? *it : nullptr);
        }
        return notes;
    }

    void showNote(CNoteItem *note, bool selectInCalendar, bool selectInFind) override
    {
        log << QStringLiteral("show(%1,%2,%3)").arg(name(note)).arg(selectInCalendar).arg(selectInFind);
        if (selectInFind && pane)
            pane->selectNote(note);
    }

    bool isEditorOpen() const override { return editorOpen; }
    void onNew() override { log << QStringLiteral("new"); }
    void onNew(QDate date) override { log << QStringLiteral("new(%1)").arg(date.toString(Qt::ISODate)); }
    void onEdit(CNoteItem *note) override { log << QStringLiteral("edit(%1)").arg(name(note)); }
    void onEdit() override { log << QStringLiteral("edit"); }
    void onDelete() override { log << QStringLiteral("delete"); }

    static QString name(const CNoteItem *note) { return note ? note->title() : QStringLiteral("-"); }

    // Returns the log and starts a new one.
    QStringList take() { return std::exchange(log, {}); }

    QList<CNoteItem *> monthNotes;
    QList<CNoteItem *> allNotes;
    CDlgFind *pane = nullptr;
    bool editorOpen = false;
    mutable QStringList log;
};
