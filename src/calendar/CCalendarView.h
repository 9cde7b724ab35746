#pragma once

#include "CGraphicsViewLayoutScene.h"
#include "CCalendarEntry.h"
#include "CNoteItem.h"

#include <QDate>
#include <QList>
#include <QPointer>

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
    // Selects a day, showing its month first when another is shown (the keyboard's moves).
    void selectDate(const QDate &date);

signals:
    void newNote(QDate date);
    void editNote(CNoteItem *pNoteItem);
    void itemSelectionChanged();
    void noteItemSelectionChanged();
    // All notes of the day are wanted in a list (a cell's "+N more").
    void listDay(QDate date);
    void noteMenuRequested(CNoteItem *note, QPoint globalPos);
    void dayMenuRequested(QDate date, QPoint globalPos);
    // The keyboard or the wheel: another month, today, the selected note deleted.
    void previousMonthRequested();
    void nextMonthRequested();
    void todayRequested();
    void monthShown();
    void deleteNote(CNoteItem *note);
    // A chip dragged onto another day: from the occurrence it showed to a new start at the same
    // time of day.
    void noteDropped(CNoteItem *note, const QDateTime &from, const QDateTime &start, CEntryDrop drop);

protected:
    void keyPressEvent(QKeyEvent *event) override;
    void wheelEvent(QWheelEvent *event) override;
    void mousePressEvent(QMouseEvent *event) override;
    void mouseMoveEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

public slots:
    void onItemSelectionChanged();

private:
    bool m_blockSelectionForwarding = false;
    int m_wheelRest = 0;
    // The innermost widget of the page under a point of the viewport.
    QWidget *widgetAt(const QPoint &point) const;
    QPointer<CNoteItem> m_dragNote;
    QPoint m_pressPoint;
    QDate m_pressDate;
    bool m_dragging = false;
    CCalendarScene *m_scene = nullptr;
};
