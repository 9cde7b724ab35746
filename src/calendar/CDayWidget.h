#pragma once

#include "CHsWidget.h"

#include <QDate>
#include <QFont>
#include <QList>
#include <QPointer>
#include <QStaticText>

class CArrowWidget;
class CMoreNotesWidget;
class CNoteItem;
class CNoteItemWidget;
class QHBoxLayout;
class QPainter;

// One cell of the month page: a day cell with its day number, lunar label and note chips
// (DayCell), a week-day header (HeaderCell) or the month title with its two arrows (TitleCell).
class CDayWidget : public CHsWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CDayWidget)

public:
    enum Kind { DayCell = 0, HeaderCell = 1, TitleCell = 2 };

    explicit CDayWidget(int kind);
    ~CDayWidget() override;

    int cellKind() const { return m_cellKind; }

    QDate date() const { return m_date; }
    void setDate(const QDate &date);
    int weekDay() const { return m_weekDay; }
    void setWeekDay(int weekDay);
    bool isInShownMonth() const { return m_inShownMonth; }
    void setInShownMonth(bool inShownMonth) { m_inShownMonth = inShownMonth; }

    // The day's visible notes: schedules by time, then notes in list order. Chips stack one per
    // line and exist only for the notes the cell has room to show; the rest are counted by
    // "+N more" and still belong to the day.
    void setNotes(const QList<CNoteItem *> &notes);
    // Deletes every chip at once (used when the user logs out).
    void clearNotes();
    void deselectNotes();
    QList<CNoteItem *> noteItems() const;
    CNoteItem *selectedNote() const;
    // Selects the note's chip, or marks a note without a chip as selected; false when the
    // note is not on this day.
    bool selectNote(CNoteItem *note);
    CNoteItemWidget *chipOf(const CNoteItem *note) const;
    QList<CNoteItemWidget *> chips() const { return m_chips; }
    CArrowWidget *previousArrow() const { return m_previousArrow; }
    CArrowWidget *nextArrow() const { return m_nextArrow; }
    // The "+N more" mark, shown when the chips do not all fit (null until first needed).
    CMoreNotesWidget *moreMark() const { return m_moreMark; }
    // Narrowest a chip may get before its title is lost.
    static constexpr int MinChipWidth = 32;
    // Day cell geometry: the day number and lunar label on top, then one line per chip.
    static constexpr int LabelHeight = 36;
    static constexpr int ChipHeight = 16;
    static constexpr int ChipPitch = ChipHeight + 1;
    static constexpr int ChipMargin = 2;
    // Lowest a day cell gets: its label and one line.
    static constexpr int MinDayHeight = LabelHeight + ChipPitch + ChipMargin + 1;
    // Chip lines that fit in a day cell of this height.
    static int chipLines(int height);

    void addChip(CHsWidget *widget);
    void removeChip(QWidget *widget);

    // The texts the cells show; empty for numbers out of range.
    static QString monthName(int month);
    static QString weekDayName(int weekDay);
    // What a cell paints as its main text, given whether lunar labels are on.
    QString displayText(bool showLunar) const;

signals:
    void clickNoteItem(CHsWidget *pNoteItem);
    void dbClickNoteItem(CHsWidget *pNoteItem);
    void clickPrevious();
    void clickNext();
    // "+N more" was clicked: list all notes of the day elsewhere.
    void moreNotes(QDate date);
    // A context menu was asked for on a chip, or on the day around the chips (global position).
    void noteMenuRequested(CNoteItem *note, QPoint globalPos);
    void dayMenuRequested(QDate date, QPoint globalPos);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void contextMenuEvent(QContextMenuEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    void setBackground(const QColor &color);
    void paintChips(QPainter &painter, const QRect &dirty) const;
    void fitChips();

    QDate m_date = QDate::currentDate();
    // Guarded: the store may delete a note before its day is refreshed.
    QList<QPointer<CNoteItem>> m_notes;
    QList<CNoteItemWidget *> m_chips;
    QHBoxLayout *m_chipLayout = nullptr;
    CArrowWidget *m_previousArrow = nullptr;
    CArrowWidget *m_nextArrow = nullptr;
    CMoreNotesWidget *m_moreMark = nullptr;
    bool m_inShownMonth = false;
    int m_cellKind = DayCell;
    int m_weekDay = 0;
    // What the cell painted last, and its fonts: a page is painted more often than it changes.
    QString m_shownText;
    QDate m_shownDate;
    bool m_shownLunar = false;
    int m_shownWeekDay = -1;
    QFont m_cellFont;
    QFont m_todayFont;
    bool m_fontValid = false;
    QStaticText m_laidOut;
    bool m_laidOutToday = false;
    bool m_laidOutValid = false;
};
