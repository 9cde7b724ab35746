#include "CMoreNotesWidget.h"

#include <QPainter>

CMoreNotesWidget::CMoreNotesWidget(QWidget *parent)
    : CHsWidget(parent)
{
    setMinimumSize(10, 10);
    setMaximumHeight(16);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    setHoverable(true);
    setPressable(true);
    setHoverColor(QColor(255, 160, 100));
    setPressColor(QColor(206, 83, 0));
    setCursor(Qt::PointingHandCursor);
}

void CMoreNotesWidget::setHiddenCount(int count)
{
    m_hiddenCount = count;
    setToolTip(text() + QLatin1Char('\n') + tr("List all notes of this day"));
    update();
}

QString CMoreNotesWidget::text() const
{
    return tr("+%n more", nullptr, m_hiddenCount);
}

void CMoreNotesWidget::paintEvent(QPaintEvent *event)
{
    CHsWidget::paintEvent(event);
    QPainter painter(this);
    QFont markFont = font();
    markFont.setPointSize(10);
    markFont.setFamily(QStringLiteral("Calibri"));
    markFont.setBold(true);
    painter.setFont(markFont);
    painter.setPen(QColor(58, 88, 129));
    // Too narrow for the words: the count alone.
    QString shown = text();
    if (QFontMetrics(markFont).horizontalAdvance(shown) > width())
        shown = QStringLiteral("+%1").arg(m_hiddenCount);
    painter.drawText(rect().adjusted(2, 0, 0, 0), Qt::AlignLeft | Qt::AlignVCenter, shown);
}
