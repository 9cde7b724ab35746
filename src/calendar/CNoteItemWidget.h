#pragma once

#include "CHsWidget.h"
#include "CNoteItem.h"

#include <QFont>
#include <QPointer>
#include <QStaticText>

class QPainter;

// A note chip inside a day cell: icon by type and state, then the title, and a small repeat mark
// at the end for an occurrence of a series.
class CNoteItemWidget : public CHsWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CNoteItemWidget)

public:
    explicit CNoteItemWidget(QWidget *parent = nullptr);

    // The chip takes its initial selection from the note's mark, so a chip built again for
    // a selected note comes back selected.
    void setNoteItem(CNoteItem *note);
    CNoteItem *noteItem() const { return m_noteItem; }
    // The day the chip shows a series on: its tool tip and accessible name give that occurrence.
    void setOccurrenceDay(const QDate &day);
    QDate occurrenceDay() const { return m_occurrenceDay; }

    // The icon a chip shows for a note, empty when the type has none.
    static QString iconPath(const CNoteItem *note);
    // The title as painted: cut with "…" when the chip is too narrow for it.
    QString shownTitle() const;
    // The chip ends with the repeat mark (a series, or an occurrence changed on its own).
    bool showsRepeatMark() const;
    static constexpr int RepeatMarkWidth = 10;
    // What a schedule's chip shows before its title ("09:30"); empty for a note.
    static QString timeText(const CNoteItem *note);
    // Full title, then the date (and time of a schedule, with its end), "Repeats" for a series;
    // a conflict copy names its original.
    static QString toolTipText(const CNoteItem *note, const QDate &occurrenceDay = QDate());
    // The title of the note a conflict copy keeps a change of; empty when the title is no
    // conflict copy's ("<title> (conflict copy YYYY-MM-DD hh:mm)", in English or translated).
    static QString conflictOriginal(const QString &title);

    // Drawn by the day cell holding the chip (the chip then draws itself only when hovered,
    // pressed or selected), or by itself.
    void setPaintedByCell(bool painted) { m_paintedByCell = painted; }
    bool isHighlighted() const;
    // The chip's icon, time, title and marks, in its own coordinates.
    void paintContent(QPainter &painter) const;

public slots:
    bool setSelected(bool selected, bool notify) override;

signals:
    void removeMe(QWidget *pWidget);

protected:
    void paintEvent(QPaintEvent *event) override;
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    // What a paint shows, made again only when the note, the width or the font changes: a page
    // turn gives every chip a new note, and each text measured or drawn is shaped anew.
    struct Layout
    {
        QString time;
        int titleLeft = 17; // after the icon and, for a schedule, its time
        QString title; // cut to the width
        QStaticText timeText;
        QStaticText titleText;
        bool repeatMark = false;
        bool conflict = false;
    };
    const Layout &layout() const;
    void forgetLayout() { m_layoutValid = false; }
    void onNoteChanged();
    // The start shown for the note: a series' start moved to the day it occurs on here.
    QDateTime shownStart() const;
    void describe();
    const QFont &chipFont() const;
    const QFont &timeFont() const;
    void paintRepeatMark(QPainter &painter) const;

    // Guarded: the store may delete a note while its chip still waits for deletion.
    QPointer<CNoteItem> m_noteItem;
    QDate m_occurrenceDay;
    mutable Layout m_layout;
    mutable bool m_layoutValid = false;
    mutable QFont m_chipFont;
    mutable QFont m_timeFont;
    mutable bool m_fontsValid = false;
    bool m_paintedByCell = false;
};
