/*
 * Lists calendar entries as a two-level tree, with day headings on top and entries below.
 * refresh() fetches the range from the source into m_entries and gives each entry row its index in
 * that list, so rows and list must be replaced together. Selection, activation and keys go from
 * the current row through that index back to the note. The view changes no notes itself: it emits
 * signals for editing, creating and deleting.
 */
#include "CAgendaView.h"

#include "CNoteItem.h"
#include "CSettings.h"
#include "LunarCalendar.h"

#include <QHeaderView>
#include <QIcon>
#include <QKeyEvent>
#include <QLocale>

namespace {
// Index into m_entries, set on entry rows only; its absence marks a day heading. DateRole is set
// on both kinds of row.
constexpr int EntryRole = Qt::UserRole + 1;
constexpr int DateRole = Qt::UserRole + 2;
} // namespace

QString CAgendaView::daysKey()
{
    return QStringLiteral("calendar/agenda_days");
}

CAgendaView::CAgendaView(CCalendarEntrySource *source, QWidget *parent)
    : QTreeWidget(parent)
    , m_source(source)
{
    setAccessibleName(tr("Agenda"));
    setColumnCount(2);
    setHeaderLabels({tr("Time"), tr("Title")});
    header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
    header()->setStretchLastSection(true);
    setRootIsDecorated(false);
    setItemsExpandable(false);
    setUniformRowHeights(true);
    setExpandsOnDoubleClick(false);
    connect(this, &QTreeWidget::itemActivated, this, [this](QTreeWidgetItem *item) { onActivated(item); });
    connect(this, &QTreeWidget::currentItemChanged, this, &CAgendaView::selectionChanged);
    m_first = QDate::currentDate();
}

int CAgendaView::days() const
{
    const CSettings *settings = globalSettings();
    const int days = settings ? settings->value(daysKey(), DefaultDays).toInt() : DefaultDays;
    // Values outside 1 to 366 fall back to the default rather than to the nearest limit: 0, 400 or
    // text that is not a number all give 30.
    return days >= 1 && days <= 366 ? days : DefaultDays;
}

QString CAgendaView::dayTitle(const QDate &date)
{
    QString text = QLocale().toString(date, QLocale::LongFormat);
    // On a month's first day the day label is the month's name.
    const QString day = lunarLabel(date, 2);
    const QString lunar = day.endsWith(QLatin1String("月 ")) ? day.trimmed() + QStringLiteral("初一")
                                                             : lunarLabel(date, 1) + day.trimmed();
    if (!day.isEmpty())
        text += QStringLiteral("  ") + lunar;
    const QString festival = lunarFestivalName(date);
    if (!festival.isEmpty())
        text += QStringLiteral("  ") + festival;
    return text;
}

// An invalid date keeps the present first day, but the list is still rebuilt.
void CAgendaView::showFrom(const QDate &first)
{
    if (first.isValid())
        m_first = first;
    refresh();
}

void CAgendaView::refresh()
{
    // Both are taken before the rows and m_entries are replaced, since selectedEntry() needs the
    // old index and the old list. The note pointer is only compared afterwards.
    const CNoteItem *selected = selectedNote();
    const QDateTime selectedStart = selectedEntry().start;
    // Rebuilding moves the current item several times; blocked signals keep selectionChanged from
    // reaching listeners with a half-filled list. They get no signal for the restored selection
    // either.
    const QSignalBlocker blocker(this);
    clear();
    // The first day counts, hence the minus one: 30 days from 1 March ask for 1 to 30 March, the
    // same range that refreshDate() tests.
    m_entries = m_source->between(m_first, m_first.addDays(days() - 1));
    const QLocale locale;
    QTreeWidgetItem *day = nullptr;
    QTreeWidgetItem *reselect = nullptr;
    for (int i = 0; i < m_entries.size(); ++i) {
        const CCalendarEntry &entry = m_entries[i];
        if (!entry.note)
            continue;
        const QDate date = entry.start.date();
        // Only the latest heading is compared, so entries have to arrive grouped by start date; a
        // date that came back later would get a second heading.
        if (!day || day->data(0, DateRole).toDate() != date) {
            day = new QTreeWidgetItem(this);
            day->setFirstColumnSpanned(true);
            day->setText(0, dayTitle(date));
            day->setData(0, DateRole, date);
            QFont font = day->font(0);
            font.setBold(true);
            day->setFont(0, font);
            day->setExpanded(true);
            day->setData(0, Qt::AccessibleTextRole, dayTitle(date));
        }
        auto *item = new QTreeWidgetItem(day);
        QString time;
        if (entry.note->isSchedule() && !entry.isAllDay()) {
            time = entry.start.time().toString(QStringLiteral("HH:mm"));
            // Uses the stored end, not shownEnd(), so an entry without an end shows just "09:00"
            // instead of "09:00–10:30".
            if (entry.end.isValid())
                time += QStringLiteral("–") + entry.end.time().toString(QStringLiteral("HH:mm"));
        } else {
            time = tr("All day");
        }
        QString title = entry.note->title();
        if (entry.recurring)
            title += QStringLiteral(" ↻");
        item->setText(0, time);
        item->setText(1, title);
        item->setData(0, EntryRole, i);
        item->setData(0, DateRole, date);
        // A reminder mark for an entry with alarms (the same bell the Reminders window shows).
        if (!entry.note->alarms().minutesBefore.isEmpty()) {
            item->setIcon(1, QIcon(QStringLiteral(":/res/reminder.png")));
            item->setData(1, Qt::AccessibleTextRole, tr("%1, with a reminder").arg(entry.accessibleText()));
        } else {
            item->setData(1, Qt::AccessibleTextRole, entry.accessibleText());
        }
        // The first listed occurrence of the selected note is a fallback, replaced by the one with
        // the same start. For a series on the 3rd, 10th and 17th with the 10th selected, the 3rd
        // is taken, then the 10th, and the 17th is passed over.
        if (entry.note == selected && (entry.start == selectedStart || !reselect))
            reselect = item;
    }
    // The user cannot expand headings, so a closed one would hide its entries for good.
    expandAll();
    if (reselect)
        setCurrentItem(reselect);
}

void CAgendaView::clearEntries()
{
    const QSignalBlocker blocker(this);
    clear();
    m_entries.clear();
}

void CAgendaView::refreshDate(const QDate &date)
{
    if (date >= m_first && date < m_first.addDays(days()))
        refresh();
}

// Gives an entry with a null note when nothing or a day heading is current.
CCalendarEntry CAgendaView::selectedEntry() const
{
    const QTreeWidgetItem *item = currentItem();
    if (!item)
        return {};
    const QVariant index = item->data(0, EntryRole);
    if (!index.isValid() || index.toInt() < 0 || index.toInt() >= m_entries.size())
        return {};
    return m_entries[index.toInt()];
}

CNoteItem *CAgendaView::selectedNote() const
{
    return selectedEntry().note;
}

QDate CAgendaView::selectedDate() const
{
    const QTreeWidgetItem *item = currentItem();
    return item ? item->data(0, DateRole).toDate() : m_first;
}

// For a series this selects the first occurrence listed. False means that the note has no row in
// the present range.
bool CAgendaView::selectNote(CNoteItem *note)
{
    for (int i = 0; i < topLevelItemCount(); ++i) {
        QTreeWidgetItem *day = topLevelItem(i);
        for (int j = 0; j < day->childCount(); ++j) {
            QTreeWidgetItem *item = day->child(j);
            if (m_entries.value(item->data(0, EntryRole).toInt()).note == note) {
                setCurrentItem(item);
                return true;
            }
        }
    }
    return false;
}

// An entry row asks to edit its note; a day heading asks for a new note on that day.
void CAgendaView::onActivated(QTreeWidgetItem *item)
{
    const QVariant index = item ? item->data(0, EntryRole) : QVariant();
    if (index.isValid()) {
        emit editNote(m_entries.value(index.toInt()).note);
        return;
    }
    if (item)
        emit newNote(item->data(0, DateRole).toDate());
}

void CAgendaView::keyPressEvent(QKeyEvent *event)
{
    // Keys on the numeric pad carry KeypadModifier and count as plain. With Shift or Ctrl the
    // tree's own handling applies.
    if (event->modifiers() == Qt::NoModifier || event->modifiers() == Qt::KeypadModifier) {
        switch (event->key()) {
        case Qt::Key_Delete:
            if (CNoteItem *note = selectedNote())
                emit deleteNote(note);
            // The key is used up on a heading too, where there is no note to delete.
            return;
        case Qt::Key_PageUp:
            movePages(-1);
            return;
        case Qt::Key_PageDown:
            movePages(1);
            return;
        case Qt::Key_Home:
            emit todayRequested();
            return;
        default:
            break;
        }
    }
    QTreeWidget::keyPressEvent(event);
}
