#include "CCalendarView.h"

#include "CCalendarScene.h"

#include <QScrollBar>

CCalendarView::CCalendarView(CDatabaseManager *database, QWidget *parent)
    : CGraphicsViewLayoutScene(parent)
    , m_scene(new CCalendarScene(this, database))
{
    setScene(m_scene);
    setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    setAlignment(Qt::AlignLeft | Qt::AlignTop);
    connect(m_scene, &CCalendarScene::newNote, this, &CCalendarView::newNote);
    connect(m_scene, &CCalendarScene::editNote, this, &CCalendarView::editNote);
    connect(m_scene, &CCalendarScene::listDay, this, &CCalendarView::listDay);
    connect(m_scene, &CCalendarScene::noteMenuRequested, this, &CCalendarView::noteMenuRequested);
    connect(m_scene, &CCalendarScene::dayMenuRequested, this, &CCalendarView::dayMenuRequested);
    connect(m_scene, &CCalendarScene::itemSelectionChanged, this, &CCalendarView::onItemSelectionChanged);
}

void CCalendarView::updateSceneRect()
{
    qreal w = width() - 5.0;
    qreal h = height() - 5.0;
    const qreal needed = CCalendarScene::minimumPageHeight();
    if (h < needed) {
        h = needed;
        if (verticalScrollBarPolicy() != Qt::ScrollBarAlwaysOff)
            w -= verticalScrollBar()->sizeHint().width();
    }
    m_scene->setSceneRect(0.0, 0.0, w, h);
}

void CCalendarView::nextMonth(bool reload)
{
    m_scene->nextMonth(reload);
}

void CCalendarView::previousMonth(bool reload)
{
    m_scene->previousMonth(reload);
}

void CCalendarView::showMonth(const QDate &date, bool reload)
{
    m_scene->showMonth(date, reload);
}

bool CCalendarView::isCurrentMonth() const
{
    return m_scene->isCurrentMonth();
}

QList<CNoteItem *> CCalendarView::notesOfMonth() const
{
    return m_scene->notesOfMonth();
}

void CCalendarView::selectNote(CNoteItem *note, bool exclusive)
{
    m_blockSelectionForwarding = true;
    m_scene->selectNote(note, exclusive);
    m_blockSelectionForwarding = false;
}

QDate CCalendarView::selectedDate() const
{
    return m_scene->selectedDate();
}

CNoteItem *CCalendarView::selectedNote() const
{
    return m_scene->selectedNote();
}

QDate CCalendarView::selectedNoteDate() const
{
    return m_scene->selectedNoteDate();
}

void CCalendarView::clearNotes()
{
    m_scene->clearNotes();
}

void CCalendarView::refresh()
{
    m_scene->refresh();
}

void CCalendarView::updateWeekHeader()
{
    m_scene->updateWeekHeader();
}

void CCalendarView::refreshDate(const QDate &date)
{
    m_scene->refreshDate(date);
}

void CCalendarView::onItemSelectionChanged()
{
    if (m_blockSelectionForwarding)
        return;
    emit itemSelectionChanged();
}
