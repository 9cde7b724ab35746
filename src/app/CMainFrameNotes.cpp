// Note commands: new, edit, delete, month navigation, selection, options, editor hand-back.
#include "CMainFrame.h"

#include "CCalendarView.h"
#include "CConfigDialog.h"
#include "CContentText.h"
#include "CDlgEditNote.h"
#include "CDlgFind.h"
#include "CNoteItem.h"
#include "CSettings.h"

#include <QAction>
#include <QHBoxLayout>
#include <QMessageBox>
#include <QTimer>

// Carries out the note commands and keeps the calendar, the find list and the text pane on the
// same note. New and edit open one shared editor panel; its accepted signal leads to
// editorAccepted, which hands the edited copy to the sync engine and then redraws and selects the
// result. Deletion goes to the engine directly after a question. While code changes a selection
// itself, selectionSyncing is raised so that onItemSelectionChanged does not answer it. The month
// commands also reload the find list while it follows the month.
QList<CNoteItem *> CMainFrame::notesOfMonth() const
{
    return calendarView->notesOfMonth();
}

QList<int> CMainFrame::searchNoteIds(const QString &text)
{
    return dbManager.searchNoteIds(text);
}

QList<CNoteItem *> CMainFrame::notesOfIds(const QList<int> &localIds)
{
    return dbManager.visibleNotesOf(localIds);
}

// An empty search text means that the find pane lists the shown month and has to follow it when
// the month changes.
bool CMainFrame::findListsMonth() const
{
    return findPane->searchText().isEmpty();
}

// Shows the editor, created on first use, for an existing note or, with a null note, for a new
// one. setDate is false for an edit, which leaves the date to the note.
void CMainFrame::openEditor(CNoteItem *note, const QDate &date, bool setDate)
{
    if (!editorPanel) {
        editorPanel = new CDlgEditNote(this);
        connect(editorPanel, &CDlgEditNote::accepted, this, &CMainFrame::editorAccepted);
        connect(editorPanel, &CDlgEditNote::cancelled, this, &CMainFrame::editorCancelled);
        centralLayout->addWidget(editorPanel, 0);
    }
    editorPanel->setNote(note);
    if (setDate)
        editorPanel->setDate(date);
    // Comes after setNote and setDate, so that the fields are filled from the values just given.
    editorPanel->loadFields();
    showPanel(editorPanel);
}

void CMainFrame::onNew()
{
    if (!requireLogin())
        return;
    QDate date = selectedDateOfView();
    if (!date.isValid())
        date = QDate::currentDate();
    onNew(date);
}

void CMainFrame::onNew(QDate date)
{
    // Checked here as well, because the day menu calls this overload directly.
    if (!requireLogin())
        return;
    openEditor(nullptr, date, true);
}

void CMainFrame::onEdit()
{
    onEdit(selectedNoteOfView());
}

void CMainFrame::onEdit(CNoteItem *pNoteItem)
{
    // There is one editor panel; loading another note into it would discard what is being typed.
    if (isEditorOpen())
        return;
    if (!requireLogin())
        return;
    openEditor(pNoteItem, QDate(), false);
    // A series appears on many days, so the editor is told which occurrence was chosen, taken from
    // the day selected in the calendar.
    if (pNoteItem && pNoteItem->isSeries())
        editorPanel->setOccurrence(occurrenceOn(pNoteItem, calendarView->selectedNoteDate()));
}

void CMainFrame::onDelete()
{
    if (CNoteItem *note = selectedNoteOfView())
        onDelete(note);
}

void CMainFrame::onDelete(CNoteItem *pNoteItem)
{
    if (!pNoteItem)
        return;
    // True means the series handling has dealt with the request, so the plain question and
    // deletion below must not follow.
    if (deleteFromSeries(pNoteItem)) {
        flushDateRefresh();
        refreshUiState();
        return;
    }
    if (QMessageBox::question(this, tr("Delete"), tr("Do you want to delete the note \"%1\"?").arg(pNoteItem->title()),
                              QMessageBox::Ok | QMessageBox::Cancel)
        != QMessageBox::Ok)
        return;

    // A failure is shown, but the steps after it still run, so the views match the store either
    // way.
    const QString error = engine.deleteNote(pNoteItem);
    if (!error.isEmpty())
        showError(error);
    // The user's own change shows at once, even while a pass holds other days back.
    flushDateRefresh();
    // Nothing else becomes selected: a second Delete must not remove a note nobody chose.
    clearNoteSelection();
    refreshUiState();
}

// Clears both lists under selectionSyncing; otherwise the calendar's change would come back
// through onItemSelectionChanged.
void CMainFrame::clearNoteSelection()
{
    selectionSyncing = true;
    calendarView->selectNote(nullptr, true);
    findPane->selectNote(nullptr);
    selectionSyncing = false;
}

// Stores what the editor holds. The copy belongs to this method until saveSeriesEdit handles it or
// the engine accepts it; when the engine returns an error, it is deleted here.
void CMainFrame::editorAccepted()
{
    CNoteItem *source = editorPanel->sourceNote();
    CNoteItem *copy = editorPanel->takeEditedCopy();
    // Without a copy there is nothing to store, and the editor stays open.
    if (!copy)
        return;
    // For an edit the note shown afterwards is the source, not the copy, so the copy may be
    // deleted on an error without leaving a dangling pointer.
    CNoteItem *shown = source;
    if (source && saveSeriesEdit(source, copy)) {
        // handled, the copy with it
    } else if (source) {
        const QString error = engine.saveEdit(copy);
        if (!error.isEmpty()) {
            showError(error);
            delete copy;
        }
    } else {
        const QString error = engine.addNote(copy);
        if (!error.isEmpty()) {
            showError(error);
            delete copy;
            // shown takes this value below, so a note that could not be added must become null;
            // showNote then clears the selection and the text.
            copy = nullptr;
        }
        // The user's own change shows at once, even while a pass holds other days back; the
        // month's find list is read from the calendar.
        flushDateRefresh();
        findPane->refreshIfListingMonth();
        shown = copy;
    }
    flushDateRefresh();
    // A series shows on other days than its own.
    if (shown && shown->isSeries())
        calendarView->refresh();
    showNote(shown, true, true);
    showCalendar();
    refreshUiState();
}

void CMainFrame::editorCancelled()
{
    showCalendar();
    refreshUiState();
}

// Shows the note's text and selects it in the panes asked for; a null note empties the text. A
// caller reacting to one pane passes false for it, as that pane already has the selection.
void CMainFrame::showNote(CNoteItem *note, bool selectInCalendar, bool selectInFind)
{
    selectionSyncing = true;
    if (selectInCalendar) {
        calendarView->selectNote(note, true);
        selectInTimeView(note);
    }
    if (selectInFind)
        findPane->selectNote(note);
    contentText->setHtml(note ? QString::fromUtf8(note->content()) : QString());
    refreshUiState();
    selectionSyncing = false;
}

void CMainFrame::onItemSelectionChanged()
{
    // Set while a selection is changed by code; without this test each pane's change would trigger
    // the other's.
    if (selectionSyncing)
        return;
    selectionSyncing = true;
    if (CNoteItem *note = calendarView->selectedNote())
        showNote(note, false, true);
    selectionSyncing = false;
    refreshUiState();
}

void CMainFrame::onNextMonth()
{
    calendarView->nextMonth(dbManager.isLoggedIn());
    if (findListsMonth())
        findPane->onCurrent();
    todayAction->setEnabled(!calendarView->isCurrentMonth());
}

void CMainFrame::onPrevMonth()
{
    calendarView->previousMonth(dbManager.isLoggedIn());
    if (findListsMonth())
        findPane->onCurrent();
    todayAction->setEnabled(!calendarView->isCurrentMonth());
}

void CMainFrame::onToday()
{
    // Day-based views have their own way to today; the month page and its find list stay as they
    // are.
    if (shownCalendarView != CalendarView::Month) {
        showTodayInTimeView();
        return;
    }
    calendarView->showMonth(QDate::currentDate(), true);
    if (findListsMonth())
        findPane->onCurrent();
    // The month just shown is the current one, so there is no need to ask the view.
    todayAction->setEnabled(false);
}

// Applies the accepted options to the running program, so no restart is needed; Cancel leaves
// everything untouched.
void CMainFrame::onOption()
{
    CConfigDialog dialog(this, globalSettings());
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The next call goes to the server the dialog names.
    if (const CSettings *settings = globalSettings())
        netManager.setRemoteUrl(QUrl(settings->serverRemoteUrl()));
    calendarView->updateWeekHeader();
    calendarView->refresh();
    findPane->onFind();
    if (const CSettings *settings = globalSettings())
        dbManager.setHistorySizeLimit(qint64(settings->historyLimitMB()) * 1024 * 1024);
    applyReminderSettings();
}
