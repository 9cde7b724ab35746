#pragma once

#include "CGraphicsViewLayoutScene.h"
#include "CNoteItem.h"

#include <QDate>
#include <QList>

class CCalendarScene;
class CDatabaseManager;

// The month calendar in the main window's central area: hosts the month page, keeps it as
// large as itself and passes its requests and selection on to the main window.
class CCalendarView : public CGraphicsViewLayoutScene
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CCalendarView)

public:
    explicit CCalendarView(CDatabaseManager *database, QWidget *parent = nullptr);

    CCalendarScene *calendarScene() const { return m_scene; }
    // As large as the view; taller when the view is too low for the page's smallest weeks,
    // which the vertical scroll bar then reaches.
    void updateSceneRect() override;

    void nextMonth(bool reload);
    void previousMonth(bool reload);
    void showMonth(const QDate &date, bool reload);
    bool isCurrentMonth() const;
    QList<CNoteItem *> notesOfMonth() const;
    // Programmatic selection is not echoed as itemSelectionChanged().
    void selectNote(CNoteItem *note, bool exclusive);
    QDate selectedDate() const;
    CNoteItem *selectedNote() const;
    QDate selectedNoteDate() const;
    void clearNotes();
    void refresh();
    void updateWeekHeader();
    void refreshDate(const QDate &date);

signals:
    void newNote(QDate date);
    void editNote(CNoteItem *pNoteItem);
    void itemSelectionChanged();
    void noteItemSelectionChanged();
    // All notes of the day are wanted in a list (a cell's "+N more").
    void listDay(QDate date);
    void noteMenuRequested(CNoteItem *note, QPoint globalPos);
    void dayMenuRequested(QDate date, QPoint globalPos);

public slots:
    void onItemSelectionChanged();

private:
    bool m_blockSelectionForwarding = false;
    CCalendarScene *m_scene = nullptr;
};
