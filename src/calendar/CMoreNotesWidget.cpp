#include "CMoreNotesWidget.h"

#include <QEvent>
#include <QFontMetrics>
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
    if (count != m_hiddenCount)
        m_shownValid = false;
    m_hiddenCount = count;
    setToolTip(text() + QLatin1Char('\n') + tr("List all notes of this day"));
    update();
}

QString CMoreNotesWidget::text() const
{
    return tr("+%n more", nullptr, m_hiddenCount);
}

QFont CMoreNotesWidget::markFont() const
{
    QFont mark = font();
    mark.setPointSize(10);
    mark.setFamily(QStringLiteral("Calibri"));
    mark.setBold(true);
    return mark;
}

void CMoreNotesWidget::resizeEvent(QResizeEvent *event)
{
    CHsWidget::resizeEvent(event);
    m_shownValid = false;
}

void CMoreNotesWidget::changeEvent(QEvent *event)
{
    CHsWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LanguageChange)
        m_shownValid = false;
}

void CMoreNotesWidget::paintEvent(QPaintEvent *event)
{
    CHsWidget::paintEvent(event);
    QPainter painter(this);
    const QFont font = markFont();
    if (!m_shownValid) {
        // Too narrow for the words: the count alone.
        QString shown = text();
        if (QFontMetrics(font).horizontalAdvance(shown) > width())
            shown = QStringLiteral("+%1").arg(m_hiddenCount);
        m_shown.setText(shown);
        m_shown.setTextFormat(Qt::PlainText);
        m_shown.prepare(QTransform(), font);
        m_shownValid = true;
    }
    painter.setFont(font);
    painter.setPen(QColor(58, 88, 129));
    // Left, centred on the line.
    painter.drawStaticText(QPointF(2, (height() - m_shown.size().height()) / 2), m_shown);
}
