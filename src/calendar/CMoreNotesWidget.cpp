#include "CMoreNotesWidget.h"

#include "CLaidOutTexts.h"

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
    m_hiddenCount = count;
    setToolTip(text() + QLatin1Char('\n') + tr("List all notes of this day"));
    update();
}

QString CMoreNotesWidget::text() const
{
    // The count is passed for %n so that a translation can choose its plural form.
    return tr("+%n more", nullptr, m_hiddenCount);
}

const QFont &CMoreNotesWidget::markFont() const
{
    if (!m_fontValid) {
        m_markFont = font();
        m_markFont.setPointSize(10);
        m_markFont.setFamily(QStringLiteral("Calibri"));
        m_markFont.setBold(true);
        m_fontValid = true;
    }
    return m_markFont;
}

void CMoreNotesWidget::changeEvent(QEvent *event)
{
    CHsWidget::changeEvent(event);
    if (event->type() == QEvent::FontChange || event->type() == QEvent::LanguageChange) {
        m_fontValid = false;
        m_laidOutCount = -1;
    }
}

void CMoreNotesWidget::paintEvent(QPaintEvent *event)
{
    CHsWidget::paintEvent(event);
    // In a day cell the cell draws the mark beneath it; the mark draws itself on its highlight.
    if (m_paintedByCell && !isPressed() && !isHovered())
        return;
    QPainter painter(this);
    paintContent(painter);
}

void CMoreNotesWidget::paintContent(QPainter &painter) const
{
    const QFont &font = markFont();
    if (m_laidOutCount != m_hiddenCount || m_laidOutWidth != width()) {
        // The counts of a page come back with the page: laid out once each.
        static CLaidOutTexts texts;
        QString shown = text();
        // Too narrow for the words: the count alone.
        if (texts.width(shown, font) > width())
            shown = QStringLiteral("+%1").arg(m_hiddenCount);
        m_laidOut = texts.laidOut(shown, font);
        m_laidOutCount = m_hiddenCount;
        m_laidOutWidth = width();
    }
    const QStaticText &laidOut = m_laidOut;
    painter.setFont(font);
    painter.setPen(QColor(58, 88, 129));
    // Left, centred on the line.
    painter.drawStaticText(QPointF(2, (height() - laidOut.size().height()) / 2), laidOut);
}
