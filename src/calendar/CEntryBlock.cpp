#include "CEntryBlock.h"

#include "CNoteItem.h"

#include <QHelpEvent>
#include <QToolTip>
#include <QPainter>

CEntryBlock::CEntryBlock(const CCalendarEntry &entry, QWidget *parent)
    : QWidget(parent)
    , m_entry(entry)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setEntry(entry);
}

void CEntryBlock::setEntry(const CCalendarEntry &entry)
{
    m_entry = entry;
    m_selected = false;
    m_ghost = false;
    const QString text = entry.accessibleText();
    setAccessibleName(text);
    update();
}

void CEntryBlock::setSelected(bool selected)
{
    if (m_selected == selected)
        return;
    m_selected = selected;
    update();
}

void CEntryBlock::setGhost(bool ghost)
{
    if (m_ghost == ghost)
        return;
    m_ghost = ghost;
    update();
}

void CEntryBlock::paintEvent(QPaintEvent * /*event*/)
{
    // Plain rectangles and unwrapped lines clipped to the block: a week repaints two hundred.
    QPainter painter(this);
    const bool schedule = m_entry.note && m_entry.note->isSchedule();
    QColor fill = schedule ? QColor(255, 190, 140) : QColor(190, 215, 245);
    if (m_selected)
        fill = schedule ? QColor(255, 127, 39) : QColor(90, 150, 220);
    if (m_ghost)
        fill.setAlpha(90);
    const QRect box = rect().adjusted(0, 0, -2, -1);
    painter.fillRect(box, fill);
    painter.setPen(fill.darker(130));
    painter.drawRect(box);
    if (m_selected) {
        // The keyboard's place must show even on the selected colour.
        painter.setPen(QPen(palette().color(QPalette::Highlight).darker(150), 1, Qt::DotLine));
        painter.drawRect(box.adjusted(2, 2, -2, -2));
    }

    QString title = m_entry.note ? m_entry.note->title() : QString();
    if (m_entry.recurring)
        title += QStringLiteral(" ↻");
    painter.setPen(m_selected ? QColor(Qt::white) : QColor(40, 40, 40));
    painter.setClipRect(box.adjusted(1, 1, -1, -1));
    const QFontMetrics metrics = fontMetrics();
    const int line = metrics.height();
    int baseline = box.top() + 1 + metrics.ascent();
    if (schedule && !m_entry.isAllDay()) {
        const QString time = m_entry.start.time().toString(QStringLiteral("HH:mm"));
        if (box.height() >= 2 * line + 2) {
            painter.drawText(box.left() + 4, baseline, time);
            baseline += line;
        } else {
            title = time + QLatin1Char(' ') + title;
        }
    } else {
        baseline = box.top() + (box.height() - line) / 2 + metrics.ascent();
    }
    painter.drawText(box.left() + 4, baseline, title);
}

bool CEntryBlock::event(QEvent *event)
{
    // The tool tip is the accessible name, shown when asked for.
    if (event->type() == QEvent::ToolTip) {
        QToolTip::showText(static_cast<QHelpEvent *>(event)->globalPos(), accessibleName(), this);
        return true;
    }
    return QWidget::event(event);
}
