#pragma once

#include "CHsWidget.h"
#include "CNoteItem.h"

#include <QPointer>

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
    static QString toolTipText(const CNoteItem *note);
    // The title of the note a conflict copy keeps a change of; empty when the title is no
    // conflict copy's ("<title> (conflict copy YYYY-MM-DD hh:mm)", in English or translated).
    static QString conflictOriginal(const QString &title);

public slots:
    bool setSelected(bool selected, bool notify) override;

signals:
    void removeMe(QWidget *pWidget);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    void onNoteChanged();
    QFont chipFont() const;
    // Where the title starts: after the icon and, for a schedule, its time.
    int titleLeft() const;
    int titleWidth() const;
    void paintRepeatMark(QPainter &painter) const;

    // Guarded: the store may delete a note while its chip still waits for deletion.
    QPointer<CNoteItem> m_noteItem;
};
