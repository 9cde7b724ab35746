#pragma once

#include "CHsWidget.h"

#include <QFont>
#include <QStaticText>

class QPainter;

// The "+N more" mark on the last line of a day cell, for the notes that do not fit.
class CMoreNotesWidget : public CHsWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CMoreNotesWidget)

public:
    explicit CMoreNotesWidget(QWidget *parent = nullptr);

    int hiddenCount() const { return m_hiddenCount; }
    void setHiddenCount(int count);
    QString text() const;
    // Drawn by the day cell holding the mark (the mark then draws itself only when hovered or
    // pressed), or by itself.
    void setPaintedByCell(bool painted) { m_paintedByCell = painted; }
    void paintContent(QPainter &painter) const;

protected:
    void paintEvent(QPaintEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    const QFont &markFont() const;

    int m_hiddenCount = 0;
    mutable QFont m_markFont;
    mutable bool m_fontValid = false;
    // The text as last painted, for this count and width.
    mutable QStaticText m_laidOut;
    mutable int m_laidOutCount = -1;
    mutable int m_laidOutWidth = -1;
    bool m_paintedByCell = false;
};
