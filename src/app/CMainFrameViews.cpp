// The week, day and agenda views beside the month page: switching, their requests, drops and undo.
#include "CMainFrame.h"

#include "CAgendaView.h"
#include "CCalendarEntry.h"
#include "CCalendarView.h"
#include "CDlgEditNote.h"
#include "CDlgFind.h"
#include "CEntryMoves.h"
#include "CNoteItem.h"
#include "CSettings.h"
#include "CSyncEngine.h"
#include "CWeekView.h"

#include <QAction>
#include <QActionGroup>
#include <QHBoxLayout>
#include <QMenuBar>
#include <QRadioButton>
#include <QTimeEdit>
#include <QToolBar>

namespace {
// Keeps the month page and the week, day and agenda pages in one central area, with
// shownCalendarView deciding which of them is shown, asked for its selection and reloaded.
// createTimeViews() has to run first: it builds the pages and actions and then opens the
// remembered view. Requests from the pages meet in shared handlers, and a drop becomes a step of
// CEntryMoves that can be undone. Dropping a repeating entry as a move asks for the scope first
// and reloads whole views, as other days may change too. Pages out of sight are not reloaded until
// they are switched to.
const QString kViewKey = QStringLiteral("calendar/view");
} // namespace

// Expects calendarView, centralLayout, mainToolBar, todayAction and newAction to exist. The call
// to showView() stays last, because it uses the pages and the view actions made here.
void CMainFrame::createTimeViews()
{
    // The month page's keyboard and wheel.
    connect(calendarView, &CCalendarView::previousMonthRequested, this, &CMainFrame::onPrevMonth);
    connect(calendarView, &CCalendarView::nextMonthRequested, this, &CMainFrame::onNextMonth);
    connect(calendarView, &CCalendarView::todayRequested, this, &CMainFrame::onToday);
    connect(calendarView, &CCalendarView::deleteNote, this, qOverload<CNoteItem *>(&CMainFrame::onDelete));
    connect(calendarView, &CCalendarView::noteDropped, this,
            [this](CNoteItem *note, const QDateTime &from, const QDateTime &start, CEntryDrop drop) {
        // The chip's occurrence, with the note's length kept at the new start.
        CCalendarEntry entry;
        entry.note = note;
        entry.start = from;
        entry.recurring = note->isSeries();
        // Only a series needs to know which of its occurrences was dragged; for a plain note the
        // field stays invalid.
        entry.originalStart = note->isSeries() ? from : QDateTime();
        const QDateTime end = note->endAt();
        // The length is taken from the note and applied to the dragged occurrence. A note from
        // 9:00 to 10:30 is 5400 seconds long, so dropped at 14:00 it ends at 15:30. A note without
        // an end is passed on without one.
        entry.end = end.isValid() ? from.addSecs(note->setAt().secsTo(end)) : QDateTime();
        onEntryDropped(entry, start, entry.end.isValid() ? start.addSecs(from.secsTo(entry.end)) : QDateTime(), drop);
    });
    connect(calendarView, &CCalendarView::monthShown, this, [this] {
        if (findListsMonth())
            findPane->onCurrent();
        todayAction->setEnabled(!calendarView->isCurrentMonth());
    });

    // The pages are given a plain pointer to this source, so it must be made before them and
    // outlive their use of it.
    entrySource = std::make_unique<CCalendarEntrySource>(dbManager);
    moves = std::make_unique<CEntryMoves>(engine);
    weekPage = new CWeekView(entrySource.get(), CWeekView::Span::Week, this);
    dayPage = new CWeekView(entrySource.get(), CWeekView::Span::Day, this);
    agendaPage = new CAgendaView(entrySource.get(), this);
    // The list type is written out because the pages are of different classes and a braced list
    // would not find a common type. They start hidden, and showView() brings up the chosen one.
    for (QWidget *page : std::initializer_list<QWidget *>{weekPage, dayPage, agendaPage}) {
        page->hide();
        centralLayout->addWidget(page, 1);
    }
    for (CWeekView *page : {weekPage, dayPage}) {
        connect(page, &CWeekView::newNote, this, qOverload<QDate>(&CMainFrame::onNew));
        connect(page, &CWeekView::newSchedule, this, &CMainFrame::openNewSchedule);
        connect(page, &CWeekView::editNote, this, qOverload<CNoteItem *>(&CMainFrame::onEdit));
        connect(page, &CWeekView::deleteNote, this, qOverload<CNoteItem *>(&CMainFrame::onDelete));
        connect(page, &CWeekView::entryDropped, this, &CMainFrame::onEntryDropped);
        connect(page, &CWeekView::todayRequested, this, &CMainFrame::onToday);
        connect(page, &CWeekView::selectionChanged, this, [this, page] {
            // While selectionSyncing is set, the selection is not passed on to showNote(), which
            // keeps a selection made during syncing from starting another round. The actions are
            // updated in either case.
            if (CNoteItem *note = page->selectedNote(); note && !selectionSyncing)
                showNote(note, false, true);
            refreshUiState();
        });
    }
    connect(agendaPage, &CAgendaView::editNote, this, qOverload<CNoteItem *>(&CMainFrame::onEdit));
    connect(agendaPage, &CAgendaView::newNote, this, qOverload<QDate>(&CMainFrame::onNew));
    connect(agendaPage, &CAgendaView::deleteNote, this, qOverload<CNoteItem *>(&CMainFrame::onDelete));
    connect(agendaPage, &CAgendaView::todayRequested, this, &CMainFrame::onToday);
    connect(agendaPage, &CAgendaView::selectionChanged, this, [this] {
        if (CNoteItem *note = agendaPage->selectedNote(); note && !selectionSyncing)
            showNote(note, false, true);
        refreshUiState();
    });

    // The View menu (before Tools) and its tool bar buttons, one checked at a time.
    auto *group = new QActionGroup(this);
    // The order here is fixed by three uses: icons are matched by position, viewActions is indexed
    // with int(view), and that same number is saved in the settings. A new view has to be added in
    // step with all of them, and with the checks for 4 actions and for the range 0 to 3.
    const QList<QPair<QString, CalendarView>> names = {{tr("Month"), CalendarView::Month},
                                                       {tr("Week"), CalendarView::Week},
                                                       {tr("Day"), CalendarView::Day},
                                                       {tr("Agenda"), CalendarView::Agenda}};
    const char *const icons[] = {":/res/view_month.png", ":/res/view_week.png", ":/res/view_day.png",
                                 ":/res/view_agenda.png"};
    QMenu *menu = new QMenu(tr("&View"), this);
    const QList<QAction *> bar = menuBar()->actions();
    // The new menu goes before the last but one: with five menus it is inserted before index 3.
    // With fewer than two, the null pointer makes insertMenu() append it.
    menuBar()->insertMenu(bar.size() >= 2 ? bar.at(bar.size() - 2) : nullptr, menu);
    mainToolBar->addSeparator();
    for (int i = 0; i < names.size(); ++i) {
        auto *action = new QAction(QIcon(QString::fromLatin1(icons[i])), names[i].first, group);
        action->setCheckable(true);
        // Key_1 to Key_9 have consecutive codes, so index 0 gets Ctrl+1 and index 3 gets Ctrl+4.
        action->setShortcut(QKeySequence(Qt::CTRL | Qt::Key(Qt::Key_1 + i)));
        action->setToolTip(
            tr("%1 view (%2)").arg(names[i].first, action->shortcut().toString(QKeySequence::NativeText)));
        const CalendarView view = names[i].second;
        connect(action, &QAction::triggered, this, [this, view] { switchView(view); });
        menu->addAction(action);
        mainToolBar->addAction(action);
        viewActions << action;
    }
    menu->addSeparator();
    newScheduleAction = new QAction(tr("New schedule..."), this);
    newScheduleAction->setShortcut(QKeySequence(Qt::CTRL | Qt::SHIFT | Qt::Key_N));
    connect(newScheduleAction, &QAction::triggered, this, &CMainFrame::onNewSchedule);
    menu->addAction(newScheduleAction);
    undoMoveAction = new QAction(tr("Undo move"), this);
    undoMoveAction->setShortcut(QKeySequence::Undo);
    undoMoveAction->setEnabled(false);
    connect(undoMoveAction, &QAction::triggered, this, &CMainFrame::onUndoMove);
    menu->addAction(undoMoveAction);
    newAction->setShortcut(QKeySequence::New);

    const CSettings *settings = globalSettings();
    // The stored number may be anything, and showView() uses it as an index into viewActions.
    // Outside 0 to 3 the month is shown: a stored 7 would otherwise point past the four actions.
    const int remembered = settings ? settings->value(kViewKey, 0).toInt() : 0;
    showView(remembered >= 0 && remembered <= 3 ? CalendarView(remembered) : CalendarView::Month);
}

// Gives the page that belongs to the current choice, whether or not it is visible at the moment; a
// panel may be covering the central area.
QWidget *CMainFrame::shownViewWidget() const
{
    switch (shownCalendarView) {
    case CalendarView::Week:
        return weekPage;
    case CalendarView::Day:
        return dayPage;
    case CalendarView::Agenda:
        return agendaPage;
    case CalendarView::Month:
        break;
    }
    return calendarView;
}

// isHidden() tells whether the page itself was hidden, whereas isVisible() would also be false as
// long as the main window is not on screen. During start-up the page thus counts as shown and
// showView() does not take it for covered by a panel.
bool CMainFrame::isCalendarShown() const
{
    const QWidget *shown = shownViewWidget();
    return shown && !shown->isHidden();
}

void CMainFrame::switchView(CalendarView view)
{
    showView(view);
    refreshUiState();
}

// Switches the page and carries the selected day over to it. The choice is checked in the menu and
// saved even when a panel covers the calendar and no page is shown yet.
void CMainFrame::showView(CalendarView view)
{
    // Both values describe the view being left, so they are read before shownCalendarView changes.
    // Afterwards the new page, still hidden, would look like an open panel.
    const bool panelShown = !isCalendarShown();
    const QDate date = shownViewWidget() ? selectedDateOfView() : QDate::currentDate();
    shownCalendarView = view;
    // Setting the check mark does not emit triggered(), so this does not call switchView() again.
    if (viewActions.size() == 4)
        viewActions[int(view)]->setChecked(true);
    if (CSettings *settings = globalSettings())
        settings->setValue(kViewKey, int(view));
    // A panel in the central area keeps its place; the view shows when it closes.
    if (panelShown)
        return;
    // The old page is hidden before the new one is shown, so two pages never share the layout's
    // space.
    for (QWidget *page : std::initializer_list<QWidget *>{calendarView, weekPage, dayPage, agendaPage}) {
        if (page && page != shownViewWidget())
            page->hide();
    }
    const QDate target = date.isValid() ? date : QDate::currentDate();
    switch (view) {
    case CalendarView::Month:
        calendarView->show();
        break;
    case CalendarView::Week:
    case CalendarView::Day: {
        CWeekView *page = view == CalendarView::Week ? weekPage : dayPage;
        page->show();
        page->showDate(target);
        // While hidden, the page was skipped by refreshTimeViews(), so what it holds may be out of
        // date.
        page->refresh();
        page->setFocus();
        break;
    }
    case CalendarView::Agenda:
        agendaPage->show();
        // The agenda starts from today and not from the day carried over.
        agendaPage->showFrom(QDate::currentDate());
        agendaPage->setFocus();
        break;
    }
}

QDate CMainFrame::selectedDateOfView() const
{
    switch (shownCalendarView) {
    case CalendarView::Week:
        return weekPage->selectedDate();
    case CalendarView::Day:
        return dayPage->selectedDate();
    case CalendarView::Agenda:
        return agendaPage->selectedDate();
    case CalendarView::Month:
        break;
    }
    return calendarView->selectedDate();
}

CNoteItem *CMainFrame::selectedNoteOfView() const
{
    switch (shownCalendarView) {
    case CalendarView::Week:
        return weekPage->selectedNote();
    case CalendarView::Day:
        return dayPage->selectedNote();
    case CalendarView::Agenda:
        return agendaPage->selectedNote();
    case CalendarView::Month:
        break;
    }
    return calendarView->selectedNote();
}

// A valid date reloads that day; an invalid one, passed as QDate(), reloads the whole shown view.
// Calls that come before the pages exist are ignored. The month page is not covered here, so
// callers refresh calendarView themselves.
void CMainFrame::refreshTimeViews(const QDate &date)
{
    if (!weekPage)
        return;
    // Only the shown one: the others load when they are switched to.
    switch (shownCalendarView) {
    case CalendarView::Week:
        date.isValid() ? weekPage->refreshDate(date) : weekPage->refresh();
        break;
    case CalendarView::Day:
        date.isValid() ? dayPage->refreshDate(date) : dayPage->refresh();
        break;
    case CalendarView::Agenda:
        date.isValid() ? agendaPage->refreshDate(date) : agendaPage->refresh();
        break;
    case CalendarView::Month:
        break;
    }
}

// Does nothing while an editor is open or without a login. The fields are set after openEditor(),
// as they belong to the editor panel it opens for a new note.
void CMainFrame::openNewSchedule(const QDateTime &start)
{
    if (isEditorOpen() || !requireLogin())
        return;
    openEditor(nullptr, start.date(), true);
    editorPanel->scheduleButton()->setChecked(true);
    editorPanel->timeField()->setTime(start.time());
}

// Prefers the time slot selected in the week or day view. Otherwise it starts at 9:00 on the
// selected day, or at 9:00 today if no day is selected.
void CMainFrame::onNewSchedule()
{
    QDateTime start;
    if (shownCalendarView == CalendarView::Week)
        start = weekPage->selectedSlot();
    else if (shownCalendarView == CalendarView::Day)
        start = dayPage->selectedSlot();
    if (!start.isValid()) {
        const QDate date = selectedDateOfView();
        start = QDateTime(date.isValid() ? date : QDate::currentDate(), QTime(9, 0));
    }
    openNewSchedule(start);
}

// Only a move of a series goes to moveInSeries(); a copy of one, and every drop of a plain note,
// is handled here directly.
void CMainFrame::onEntryDropped(const CCalendarEntry &entry, const QDateTime &start, const QDateTime &end,
                                CEntryDrop drop)
{
    if (!entry.note || !requireLogin())
        return;
    if (drop == CEntryDrop::Move && entry.note->isSeries()) {
        moveInSeries(entry, start, end);
        return;
    }
    const QString error = drop == CEntryDrop::Copy ? moves->copy(entry.note, start, end)
                                                   : moves->move(entry.note, start, end);
    if (!error.isEmpty())
        showError(error);
    // The state is asked from moves after the attempt, so the action is right after a failure too.
    undoMoveAction->setEnabled(moves->canUndo());
    flushDateRefresh();
    refreshUiState();
}

void CMainFrame::onUndoMove()
{
    // Ctrl+Z belongs to the editor's text while it is open.
    if (isEditorOpen() || !moves->canUndo())
        return;
    // Asked before undo(), because it describes the step that undo() is about to take back.
    const bool series = moves->undoChangesSeries();
    const QString error = moves->undo();
    if (!error.isEmpty())
        showError(error);
    undoMoveAction->setEnabled(moves->canUndo());
    flushDateRefresh();
    // Taking back a change to a series can alter many days, more than the collected dates need
    // cover, so the month page and the shown view are reloaded whole.
    if (series) {
        calendarView->refresh();
        refreshTimeViews(QDate());
    }
    refreshUiState();
}

// Drops the undo steps together with the entries, so Undo cannot reach for notes of an account
// that has been closed. Testing weekPage is enough for moves as well, since moves is created
// before it.
void CMainFrame::clearTimeViews()
{
    if (!weekPage)
        return;
    moves->clear();
    undoMoveAction->setEnabled(false);
    weekPage->clearEntries();
    dayPage->clearEntries();
    agendaPage->clearEntries();
}

void CMainFrame::showTodayInTimeView()
{
    const QDate today = QDate::currentDate();
    if (shownCalendarView == CalendarView::Week)
        weekPage->showDate(today);
    else if (shownCalendarView == CalendarView::Day)
        dayPage->showDate(today);
    else if (shownCalendarView == CalendarView::Agenda)
        agendaPage->showFrom(today);
}

// The week and day pages go to the note's date first, so that the note is among their entries when
// it is selected. The agenda tries the selection first and moves its list only if the note is not
// in it, which keeps its position where possible.
void CMainFrame::selectInTimeView(CNoteItem *note)
{
    if (!note || !weekPage)
        return;
    const QDate date = note->setAt().date();
    if (shownCalendarView == CalendarView::Week || shownCalendarView == CalendarView::Day) {
        CWeekView *page = shownCalendarView == CalendarView::Week ? weekPage : dayPage;
        page->showDate(date);
        page->selectNote(note);
    } else if (shownCalendarView == CalendarView::Agenda && !agendaPage->selectNote(note)) {
        agendaPage->showFrom(date);
        agendaPage->selectNote(note);
    }
}

void CMainFrame::moveInSeries(const CCalendarEntry &entry, const QDateTime &start, const QDateTime &end)
{
    CNoteItem *series = entry.note;
    const std::optional<CSeriesScope> scope = askSeriesScope(SeriesChange::Move);
    // After a cancel nothing is stored; the reload makes a time view show the entry at its stored
    // time again.
    if (!scope) {
        refreshTimeViews(QDate());
        return;
    }
    // The plan needs the start that identifies the occurrence within the series; the displayed
    // start stands in when the entry carries none.
    const QDateTime original = entry.originalStart.isValid() ? entry.originalStart : entry.start;
    // The occurrence as moved: the series' own fields at the new start and end.
    std::unique_ptr<CNoteItem> edited(CSyncEngine::copyForEdit(*series));
    edited->setSetAt(start);
    // If the drop gives no end though the entry had one, the length is kept: 10:00 to 11:00
    // dropped at 14:00 ends at 15:00. An entry without an end keeps the end as passed.
    edited->setEndAt(end.isValid() || !entry.end.isValid() ? end : start.addSecs(entry.start.secsTo(entry.end)));
    CSeriesEdit::Plan plan = CSeriesEdit::save(*series, dbManager.overridesOf(series->recurrence().seriesUid), original,
                                               *edited, *scope);
    // The plan goes through moves and not applySeriesPlan(), so that the change can be undone like
    // other moves.
    const QString error = moves->applySeriesMove(plan);
    if (!error.isEmpty())
        showError(error);
    undoMoveAction->setEnabled(moves->canUndo());
    // A series' change reaches days beyond the drop; the month page and the shown view load again.
    calendarView->refresh();
    refreshTimeViews(QDate());
    refreshUiState();
}
