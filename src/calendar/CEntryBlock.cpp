#include "CEntryBlock.h"

#include "CNoteItem.h"

#include <QLocale>
#include <QPainter>

CEntryBlock::CEntryBlock(const CCalendarEntry &entry, QWidget *parent)
    : QWidget(parent)
    , m_entry(entry)
{
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAccessibleName(entry.accessibleText());
    setToolTip(entry.accessibleText());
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
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    const bool schedule = m_entry.note && m_entry.note->isSchedule();
    QColor fill = schedule ? QColor(255, 190, 140) : QColor(190, 215, 245);
    if (m_selected)
        fill = schedule ? QColor(255, 127, 39) : QColor(90, 150, 220);
    if (m_ghost)
        fill.setAlpha(90);
    const QRectF box = QRectF(rect()).adjusted(0.5, 0.5, -1.5, -0.5);
    painter.setPen(QPen(fill.darker(130), 1));
    painter.setBrush(fill);
    painter.drawRoundedRect(box, 3, 3);
    if (m_selected) {
        // The keyboard's place must show even on the selected colour.
        painter.setPen(QPen(palette().color(QPalette::Highlight).darker(150), 1, Qt::DotLine));
        painter.setBrush(Qt::NoBrush);
        painter.drawRoundedRect(box.adjusted(2, 2, -2, -2), 2, 2);
    }

    QString text = m_entry.note ? m_entry.note->title() : QString();
    if (m_entry.recurring)
        text += QStringLiteral(" ↻");
    if (schedule && !m_entry.isAllDay()) {
        const QLocale locale;
        text = m_entry.start.time().toString(QStringLiteral("HH:mm")) + QLatin1Char(' ') + text;
    }
    painter.setPen(m_selected ? QColor(Qt::white) : QColor(40, 40, 40));
    const QRectF textBox = box.adjusted(4, 1, -3, -1);
    if (height() > 2 * fontMetrics().height()) {
        painter.drawText(textBox, Qt::TextWordWrap | Qt::AlignLeft | Qt::AlignTop, text);
        return;
    }
    painter.drawText(textBox, Qt::TextSingleLine | Qt::AlignLeft | Qt::AlignVCenter,
                     fontMetrics().elidedText(text, Qt::ElideRight, int(textBox.width())));
}
