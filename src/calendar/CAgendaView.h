#pragma once

#include "CCalendarEntry.h"
#include "CNoteItem.h"

#include <QDate>
#include <QTreeWidget>

// What comes next: the entries from a day over a number of days (a setting, 30 by default),
// grouped under each day with its lunar date; a series shows each occurrence, marked. Double-click
// or Enter opens an entry.
class CAgendaView : public QTreeWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CAgendaView)

public:
    static constexpr int DefaultDays = 30;
    // The settings key of the number of days listed.
    static QString daysKey();

    explicit CAgendaView(CCalendarEntrySource *source, QWidget *parent = nullptr);

    // Lists from this day on (keeping the selection when it is still listed).
    void showFrom(const QDate &first);
    QDate firstDate() const { return m_first; }
    int days() const;
    void refresh();
    void refreshDate(const QDate &date);
    void clearEntries();
    void movePages(int pages) { showFrom(m_first.addDays(qint64(pages) * days())); }

    QDate selectedDate() const;
    CNoteItem *selectedNote() const;
    CCalendarEntry selectedEntry() const;
    bool selectNote(CNoteItem *note);
    // The day heading's text: the date, then the lunar date.
    static QString dayTitle(const QDate &date);

signals:
    void editNote(CNoteItem *note);
    void newNote(const QDate &date);
    void deleteNote(CNoteItem *note);
    void selectionChanged();
    void todayRequested();

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    void onActivated(QTreeWidgetItem *item);

    CCalendarEntrySource *m_source = nullptr;
    QDate m_first;
    QList<CCalendarEntry> m_entries;
};
