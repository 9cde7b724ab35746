#pragma once

#include "CNoteItem.h"

#include <QDate>
#include <QGraphicsScene>
#include <QList>

#include <memory>

class CDatabaseManager;
class COccurrenceQuery;
class CDayWidget;
class CHsWidget;
class QGraphicsWidget;

// The month page: a title cell, a row of seven week-day headers and six weeks of day cells,
// laid out on a grid inside the scene. Keeps the day and chip selection and turns
// double-clicks into newNote / editNote requests.
class CCalendarScene : public QGraphicsScene
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CCalendarScene)

public:
    CCalendarScene(QObject *parent, CDatabaseManager *database);
    ~CCalendarScene() override;

    void showMonth(const QDate &date, bool reload);
    void nextMonth(bool reload);
    void previousMonth(bool reload);
    void refresh();
    void refreshDate(const QDate &date);
    bool isCurrentMonth() const;
    QDate selectedDate() const;
    CNoteItem *selectedNote() const;
    // The day of the selected note's chip (for a series: the occurrence picked), or invalid.
    QDate selectedNoteDate() const;
    void selectNote(CNoteItem *note, bool exclusive);
    QList<CNoteItem *> notesOfMonth() const;
    void clearNotes();
    void updateWeekHeader();
    // Selects the day's cell when the page shows it; false otherwise.
    bool selectDate(const QDate &date);

    QDate shownDate() const { return m_shownDate; }
    // The first date of the page for a month, given the first day of the week (1 = Monday).
    static QDate firstShownDate(const QDate &date, int firstDayOfWeek);
    // Heights of the title row and the week-day row; the six weeks share the rest equally.
    static constexpr qreal TitleHeight = 44;
    static constexpr qreal HeaderHeight = 30;
    static constexpr qreal Spacing = 2;
    // Below this the page does not shrink: the view scrolls instead.
    static qreal minimumPageHeight();

    CDayWidget *titleCell() const { return m_titleCell; }
    QList<CDayWidget *> headerCells() const { return m_headerCells; }
    QList<CDayWidget *> dayCells() const { return m_dayCells; }

signals:
    void newNote(QDate date);
    void editNote(CNoteItem *pNoteItem);
    void itemSelectionChanged();
    void clickPrevious();
    void clickNext();
    void listDay(QDate date);
    void noteMenuRequested(CNoteItem *note, QPoint globalPos);
    void dayMenuRequested(QDate date, QPoint globalPos);

public slots:
    void OnSelectionChanged();
    void onSceneRectChanged(const QRectF &rect);
    void onClickWidget(CHsWidget *pWidget);
    void onDbClickWidget(CHsWidget *pWidget);

private:
    static int firstDayOfWeekSetting();
    // Seven equal columns and six equal weeks, whatever the cells hold.
    void layOutPage(const QSizeF &size);
    void selectDayCell(CDayWidget *cell);
    void selectChip(CHsWidget *chip);

    QGraphicsWidget *m_gridWidget = nullptr;
    CDayWidget *m_titleCell = nullptr;
    QList<CDayWidget *> m_headerCells;
    QList<CDayWidget *> m_dayCells;
    QDate m_shownDate;
    CDatabaseManager *m_database = nullptr;
    // The page's notes with the occurrences of series; keeps the parsed rules between pages.
    std::unique_ptr<COccurrenceQuery> m_occurrences;
    QDate m_selectedNoteDate;
    // The visible notes of each day from `first` on, a series on each day it occurs.
    void notesOfDays(const QDate &first, int days, QList<QList<CNoteItem *>> &perDay);
};
