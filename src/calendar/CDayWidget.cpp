/*
 * Draws one cell of a calendar page and keeps its notes; the kind given at construction makes it a
 * day, a week-day heading or a title with two arrows. For a day, setNotes filters and orders the
 * notes into m_notes, and fitChips then gives the first of them chip widgets and counts the rest
 * on a mark. Chip i shows note i, so the notes from index m_chips.size() on have no chip, and the
 * selection methods treat them apart. A resize runs fitChips again. Painting takes the cell's text
 * from caches that setDate, setWeekDay and changeEvent make stale, then draws the chips with the
 * same painter.
 */
#include "CDayWidget.h"

#include "CArrowWidget.h"
#include "CLaidOutTexts.h"
#include "CMoreNotesWidget.h"
#include "CNoteItem.h"
#include "CNoteItemWidget.h"
#include "CSettings.h"
#include "LunarCalendar.h"
#include "LunarDayCell.h"

#include <QApplication>
#include <QContextMenuEvent>
#include <QFontMetricsF>
#include <QHBoxLayout>
#include <QPainter>
#include <QSpacerItem>
#include <QVBoxLayout>

#include <algorithm>

namespace {

// QT_TRANSLATE_NOOP just marks the words for extraction; monthName translates them when called, so
// a new language takes effect without rebuilding the table. The context here must stay the same as
// the one monthName passes, or the lookup finds no translation.
const char *const MonthNames[12] = {
    QT_TRANSLATE_NOOP("QApplication", "January"),   QT_TRANSLATE_NOOP("QApplication", "February"),
    QT_TRANSLATE_NOOP("QApplication", "March"),     QT_TRANSLATE_NOOP("QApplication", "April"),
    QT_TRANSLATE_NOOP("QApplication", "May"),       QT_TRANSLATE_NOOP("QApplication", "June"),
    QT_TRANSLATE_NOOP("QApplication", "July"),      QT_TRANSLATE_NOOP("QApplication", "August"),
    QT_TRANSLATE_NOOP("QApplication", "September"), QT_TRANSLATE_NOOP("QApplication", "October"),
    QT_TRANSLATE_NOOP("QApplication", "November"),  QT_TRANSLATE_NOOP("QApplication", "December"),
};

// Monday comes first, as in QDate::dayOfWeek, so day 1 is at index 0. The marked context is the
// class name because weekDayName looks the words up with tr.
const char *const WeekDayNames[7] = {
    QT_TRANSLATE_NOOP("CDayWidget", "Monday"),    QT_TRANSLATE_NOOP("CDayWidget", "Tuesday"),
    QT_TRANSLATE_NOOP("CDayWidget", "Wednesday"), QT_TRANSLATE_NOOP("CDayWidget", "Thursday"),
    QT_TRANSLATE_NOOP("CDayWidget", "Friday"),    QT_TRANSLATE_NOOP("CDayWidget", "Saturday"),
    QT_TRANSLATE_NOOP("CDayWidget", "Sunday"),
};

// Without a settings object the lunar text is left out.
bool showLunarSetting()
{
    const CSettings *settings = globalSettings();
    return settings && settings->showLunar();
}

} // namespace

// The kind settles which children exist. A title cell alone gets m_chipLayout, so elsewhere a null
// m_chipLayout means that chips are placed by hand with setGeometry.
CDayWidget::CDayWidget(int kind)
    : CHsWidget(nullptr)
    , m_cellKind(kind)
{
    setMinimumSize(32, kind == DayCell ? MinDayHeight : 20);
    setAutoFillBackground(true);

    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setSpacing(0);
    mainLayout->setContentsMargins(0, 0, 0, 0);

    switch (kind) {
    case DayCell:
        // The day number and lunar label are painted on top; fitChips places the chips one per
        // line below them, so that the cell's size never depends on its notes.
        mainLayout->addItem(new QSpacerItem(10, 10, QSizePolicy::Expanding, QSizePolicy::Expanding));
        setBackground(QColor(255, 255, 255));
        break;
    case HeaderCell:
        setBackground(QColor(112, 146, 190));
        break;
    case TitleCell:
        m_chipLayout = new QHBoxLayout;
        m_chipLayout->setSpacing(0);
        m_chipLayout->setContentsMargins(0, 0, 0, 0);
        mainLayout->addLayout(m_chipLayout);
        m_previousArrow = new CArrowWidget(this, CArrowWidget::Previous);
        m_nextArrow = new CArrowWidget(this, CArrowWidget::Next);
        // The arrows share addChip for layout and showing, but they are not CNoteItemWidget
        // objects, so its cast fails and they get no note signals; their clicks are connected
        // below.
        addChip(m_previousArrow);
        addChip(m_nextArrow);
        connect(m_previousArrow, &CHsWidget::click, this, &CDayWidget::clickPrevious);
        connect(m_nextArrow, &CHsWidget::click, this, &CDayWidget::clickNext);
        setBackground(QColor(58, 88, 129));
        break;
    default:
        break;
    }
}

CDayWidget::~CDayWidget() = default;

// Returns early when all three colour groups already have the colour: a cell going from one
// weekday date to another stays white and no palette change is sent to its children.
void CDayWidget::setBackground(const QColor &color)
{
    QPalette pal = palette();
    // A page turn gives every cell its date again: a palette set anew reaches all its chips.
    if (pal.color(QPalette::Active, QPalette::Window) == color
        && pal.color(QPalette::Inactive, QPalette::Window) == color
        && pal.color(QPalette::Disabled, QPalette::Window) == color)
        return;
    pal.setColor(QPalette::Window, color); // all colour groups
    setPalette(pal);
}

// Goes before setNotes when both change: the chips learn their day from m_date in fitChips, which
// is not run here.
void CDayWidget::setDate(const QDate &date)
{
    m_date = date;
    if (m_cellKind == DayCell)
        setAccessibleName(accessibleDayText(date));
    // dayOfWeek gives 6 for Saturday and 7 for Sunday, so these two are grey.
    if (m_cellKind == DayCell)
        setBackground(date.dayOfWeek() > 5 ? QColor(240, 240, 240) : QColor(255, 255, 255));
    update();
}

void CDayWidget::setWeekDay(int weekDay)
{
    m_weekDay = weekDay;
    if (m_cellKind == HeaderCell)
        setBackground(weekDay == 6 || weekDay == 7 ? QColor(150, 200, 240) : QColor(112, 146, 190));
    update();
}

// Replaces the cell's notes. Null and invisible entries are dropped first, so the count on the "+N
// more" mark covers displayable notes alone. With a note A, a schedule B at 15:00 and a schedule C
// at 9:00, the partition gives B, C, A and the sort C, B, A.
void CDayWidget::setNotes(const QList<CNoteItem *> &notes)
{
    QList<CNoteItem *> shown;
    for (CNoteItem *note : notes) {
        // Deleted notes and server notes whose content has not arrived are hidden everywhere.
        if (note && note->isVisible())
            shown.append(note);
    }
    // Schedules first, by time; ties and notes keep their order. A page gives a day's notes in
    // order of time already: then the partition is all there is to do.
    const auto schedules = std::stable_partition(shown.begin(), shown.end(),
                                                 [](const CNoteItem *note) { return note->isSchedule(); });
    // Compares the time of day and ignores the date, so a schedule set on another date still takes
    // its place by its hour.
    const auto byTime = [](const CNoteItem *a, const CNoteItem *b) { return a->setAt().time() < b->setAt().time(); };
    if (!std::is_sorted(shown.begin(), schedules, byTime))
        std::stable_sort(shown.begin(), schedules, byTime);
    m_notes.clear();
    for (CNoteItem *note : std::as_const(shown))
        m_notes.append(note);
    fitChips();
}

// How many whole chip lines fit below the label; a cell too low for one gives 0, never a negative
// count.
int CDayWidget::chipLines(int height)
{
    return qMax(0, (height - LabelHeight - ChipMargin) / ChipPitch);
}

// Deletes the chips at once, unlike removeChip, so a chip pointer held by a caller is dangling
// afterwards.
void CDayWidget::clearNotes()
{
    // The members are emptied before the chips are hidden and deleted, so nothing called meanwhile
    // can reach a half-destroyed chip through them.
    const QList<CNoteItemWidget *> old = m_chips;
    m_chips.clear();
    m_notes.clear();
    for (CNoteItemWidget *chip : old) {
        chip->hide();
        if (m_chipLayout)
            m_chipLayout->removeWidget(chip);
        delete chip;
    }
    // With no notes left this just hides the "+N more" mark.
    fitChips();
}

void CDayWidget::deselectNotes()
{
    for (CNoteItemWidget *chip : std::as_const(m_chips))
        chip->setSelected(false, true);
    // The notes without a chip keep their selection in their own mark.
    for (qsizetype i = m_chips.size(); i < m_notes.size(); ++i) {
        if (CNoteItem *note = m_notes.at(i))
            note->setSelected(false);
    }
}

// Gives the notes in display order, with and without chips. The entries are QPointers that turn
// null when a note is destroyed; those are skipped.
QList<CNoteItem *> CDayWidget::noteItems() const
{
    QList<CNoteItem *> notes;
    notes.reserve(m_notes.size());
    for (const QPointer<CNoteItem> &note : m_notes) {
        if (note)
            notes.append(note.data());
    }
    return notes;
}

CNoteItem *CDayWidget::selectedNote() const
{
    for (CNoteItemWidget *chip : m_chips) {
        if (chip->isSelected())
            return chip->noteItem();
    }
    for (qsizetype i = m_chips.size(); i < m_notes.size(); ++i) {
        CNoteItem *note = m_notes.at(i);
        if (note && note->selected())
            return note;
    }
    return nullptr;
}

// Returns false when the note is null or not among this cell's notes, so a caller can try cells in
// turn. A note counted under "+N more" is marked on the note itself, where selectedNote looks for
// it.
bool CDayWidget::selectNote(CNoteItem *note)
{
    if (!note)
        return false;
    if (CNoteItemWidget *chip = chipOf(note)) {
        chip->setSelected(true, true);
        return true;
    }
    if (!m_notes.contains(note))
        return false;
    note->setSelected(true);
    return true;
}

// Null is refused before the search, since a chip without a note would otherwise match it.
CNoteItemWidget *CDayWidget::chipOf(const CNoteItem *note) const
{
    if (!note)
        return nullptr;
    for (CNoteItemWidget *chip : m_chips) {
        if (chip->noteItem() == note)
            return chip;
    }
    return nullptr;
}

void CDayWidget::addChip(CHsWidget *widget)
{
    if (!widget)
        return;
    if (m_chipLayout) {
        // A widget already in the layout is left alone, which also keeps its signals from being
        // connected twice.
        if (m_chipLayout->indexOf(widget) != -1)
            return;
        m_chipLayout->addWidget(widget);
    } else if (widget->parentWidget() != this) {
        widget->setParent(this);
    }
    // Needed because Qt keeps a child hidden when it is added to a parent that is already on
    // screen.
    widget->show();
    if (auto *chip = qobject_cast<CNoteItemWidget *>(widget)) {
        chip->setPaintedByCell(m_cellKind == DayCell);
        connect(chip, &CHsWidget::click, this, &CDayWidget::clickNoteItem);
        connect(chip, &CHsWidget::dbClick, this, &CDayWidget::dbClickNoteItem);
    }
}

// Takes the chip out of m_chips at once but destroys it later from the event loop. Hiding it first
// keeps it from being seen or clicked in between.
void CDayWidget::removeChip(QWidget *widget)
{
    if (!widget)
        return;
    widget->hide();
    if (m_chipLayout)
        m_chipLayout->removeWidget(widget);
    m_chips.removeIf([widget](const CNoteItemWidget *chip) { return chip == widget; });
    widget->deleteLater();
}

// Finds the chip by position and asks for its note's menu. Anywhere else in a day cell, the "+N
// more" line included, the day's menu is requested.
void CDayWidget::contextMenuEvent(QContextMenuEvent *event)
{
    if (m_cellKind != DayCell) {
        CHsWidget::contextMenuEvent(event);
        return;
    }
    for (CNoteItemWidget *chip : std::as_const(m_chips)) {
        if (chip->isVisible() && chip->geometry().contains(event->pos()) && chip->noteItem()) {
            emit noteMenuRequested(chip->noteItem(), event->globalPos());
            event->accept();
            return;
        }
    }
    emit dayMenuRequested(m_date, event->globalPos());
    event->accept();
}

void CDayWidget::resizeEvent(QResizeEvent *event)
{
    CHsWidget::resizeEvent(event);
    fitChips();
}

// Shows as many chips as there are lines; the rest are counted by "+N more" on the last line.
// Only the shown notes get a chip: a crowded page would otherwise build a thousand hidden ones.
void CDayWidget::fitChips()
{
    if (m_cellKind != DayCell)
        return;
    const int count = int(m_notes.size());
    const int lines = chipLines(height());
    // The last line is given up for the mark only when the notes don't fit. With 5 lines, 5 notes
    // all get chips; 8 notes get 4 chips and a mark counting 4. With no line at all, shown is 0
    // and the mark counts every note.
    const int shown = count <= lines ? count : qMax(0, lines - 1);
    const auto lineRect = [this](int line) {
        return QRect(ChipMargin, LabelHeight + line * ChipPitch, qMax(0, width() - 2 * ChipMargin), ChipHeight);
    };

    // The chips there are shown in place, each following its note's selection.
    const int kept = qMin(int(m_chips.size()), shown);
    for (int i = 0; i < kept; ++i) {
        // The day first: a chip given a new note describes it once, for this day.
        m_chips.at(i)->setOccurrenceDay(m_date);
        if (m_chips.at(i)->noteItem() != m_notes.at(i))
            m_chips.at(i)->setNoteItem(m_notes.at(i));
    }
    // Deferred deletion: this may run while an old chip is still delivering its click.
    const QList<CNoteItemWidget *> surplus = m_chips.mid(kept);
    for (CNoteItemWidget *chip : surplus)
        removeChip(chip);
    for (int i = kept; i < shown; ++i) {
        auto *chip = new CNoteItemWidget(this);
        chip->setOccurrenceDay(m_date);
        chip->setNoteItem(m_notes.at(i));
        m_chips.append(chip);
        addChip(chip);
    }
    // Kept chips are placed again too, as the cell's width may have changed.
    for (int i = 0; i < shown; ++i)
        m_chips.at(i)->setGeometry(lineRect(i));
    if (shown == count) {
        if (m_moreMark)
            m_moreMark->hide();
        return;
    }
    // Built the first time notes overflow, then kept and hidden or shown. The click handler reads
    // m_date when it runs, so the mark stays right after the cell gets another date.
    if (!m_moreMark) {
        m_moreMark = new CMoreNotesWidget(this);
        m_moreMark->setPaintedByCell(true);
        connect(m_moreMark, &CHsWidget::click, this, [this] { emit moreNotes(m_date); });
    }
    m_moreMark->setGeometry(lineRect(shown));
    m_moreMark->setHiddenCount(count - shown);
    m_moreMark->show();
}

QString CDayWidget::monthName(int month)
{
    if (month < 1 || month > 12)
        return QString();
    return QApplication::translate("QApplication", MonthNames[month - 1]);
}

QString CDayWidget::weekDayName(int weekDay)
{
    if (weekDay < 1 || weekDay > 7)
        return QString();
    return tr(WeekDayNames[weekDay - 1]);
}

// The multi-argument arg fills all places in one pass, so a percent sign inside a translated name
// or lunar label is not taken for a place marker. A title without lunar text reads like "2024
// March".
QString CDayWidget::displayText(bool showLunar) const
{
    switch (m_cellKind) {
    case HeaderCell:
        return weekDayName(m_weekDay);
    case TitleCell:
        if (!showLunar)
            return QStringLiteral("%1 %2").arg(QString::number(m_date.year()), monthName(m_date.month()));
        return QStringLiteral("%1 %2 %3 %4")
            .arg(QString::number(m_date.year()), monthName(m_date.month()), lunarLabel(m_date, 0),
                 lunarLabel(m_date, 1));
    default:
        if (!showLunar)
            return QString::number(m_date.day());
        return QStringLiteral("%1 %2").arg(QString::number(m_date.day()), lunarDayCellText(m_date));
    }
}

// Works through three caches in order: the text, rebuilt when date, week day or lunar setting
// differ from those last shown; the fonts, kept until a font change; and the laid-out text, which
// depends on both. The base class paints first, before this painter opens, as a widget can have
// one active painter at a time.
void CDayWidget::paintEvent(QPaintEvent *event)
{
    CHsWidget::paintEvent(event);

    // Day numbers, lunar labels and week-day names are few: each laid out once per font.
    static CLaidOutTexts texts;
    const bool showLunar = showLunarSetting();
    if (m_shownDate != m_date || m_shownLunar != showLunar || m_shownWeekDay != m_weekDay) {
        m_shownText = displayText(showLunar);
        m_shownDate = m_date;
        m_shownLunar = showLunar;
        m_shownWeekDay = m_weekDay;
        m_laidOutValid = false;
    }
    // Checked at each paint, so the first repaint after midnight moves the bold text and the
    // colour to the new day although no cell's date changed.
    const bool today = m_cellKind == DayCell && m_date == QDate::currentDate();
    if (!m_fontValid) {
        m_cellFont = font();
        m_cellFont.setFamily(QStringLiteral("Calibri"));
        m_cellFont.setPointSize(m_cellKind == HeaderCell ? 14 : m_cellKind == TitleCell ? 16 : 12);
        m_todayFont = m_cellFont;
        m_todayFont.setBold(true);
        m_fontValid = true;
    }
    const QFont &cellFont = today ? m_todayFont : m_cellFont;
    if (!m_laidOutValid || m_laidOutToday != today) {
        m_laidOut = texts.laidOut(m_shownText, cellFont);
        m_laidOutToday = today;
        m_laidOutValid = true;
    }
    const QStaticText &text = m_laidOut;

    QPainter painter(this);
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing, true);
    painter.setFont(cellFont);
    switch (m_cellKind) {
    case HeaderCell:
    case TitleCell: {
        painter.setPen(QColor(255, 255, 255));
        const QSizeF size = text.size();
        painter.drawStaticText(QPointF((width() - size.width()) / 2, (height() - size.height()) / 2), text);
        break;
    }
    default:
        painter.setPen(today ? QColor(255, 117, 26) : m_inShownMonth ? QColor(0, 0, 0) : QColor(200, 200, 200));
        // The baseline where a line of text drawn at (10, 30) has it.
        painter.drawStaticText(QPointF(10, 30 - QFontMetricsF(cellFont).ascent()), text);
        paintChips(painter, event->rect());
        break;
    }
}

// The chips and "+N more" beneath their widgets, with this one painter: a painter of its own for
// each of them costs more than drawing it. A highlighted one draws itself over its highlight.
void CDayWidget::paintChips(QPainter &painter, const QRect &dirty) const
{
    painter.setRenderHints(QPainter::Antialiasing | QPainter::TextAntialiasing, false);
    const auto paintIn = [&painter, &dirty](const QWidget *widget, const auto &paint) {
        // isHidden tells of an explicit hide, whereas isVisible would also be false while the cell
        // itself is not on screen, and a cell rendered to an image would lose its chips.
        if (widget->isHidden() || !widget->geometry().intersects(dirty))
            return;
        painter.save();
        // The clip is set before the move because the geometry is in cell coordinates. After it, a
        // chip at (4, 40) paints from its own (0, 0), and restore undoes both for the next one.
        painter.setClipRect(widget->geometry(), Qt::IntersectClip);
        painter.translate(widget->pos());
        paint();
        painter.restore();
    };
    for (const CNoteItemWidget *chip : m_chips) {
        if (!chip->isHighlighted())
            paintIn(chip, [&] { chip->paintContent(painter); });
    }
    if (m_moreMark && !m_moreMark->isPressed() && !m_moreMark->isHovered())
        paintIn(m_moreMark, [&] { m_moreMark->paintContent(painter); });
}

void CDayWidget::changeEvent(QEvent *event)
{
    CHsWidget::changeEvent(event);
    // Both cell fonts derive from font(), so they and the text laid out with them are rebuilt at
    // the next paint; the text itself stays.
    if (event->type() == QEvent::FontChange) {
        m_fontValid = false;
        m_laidOutValid = false;
    }
    if (event->type() == QEvent::LanguageChange)
        m_shownDate = QDate(); // month and week-day names
}
