#include "CNoteItemWidget.h"

#include "CCalendarEntry.h"
#include "CNoteItem.h"

#include <QFontMetrics>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QTextOption>

CNoteItemWidget::CNoteItemWidget(QWidget *parent)
    : CHsWidget(parent)
{
    setMinimumSize(10, 10);
    setMaximumSize(100, 16);
    setSizePolicy(QSizePolicy::MinimumExpanding, QSizePolicy::MinimumExpanding);
    setHoverable(true);
    setPressable(true);
    setSelectable(true);
    setHoverColor(QColor(255, 160, 100));
    setPressColor(QColor(206, 83, 0));
    setSelectColor(QColor(255, 127, 39));
}

void CNoteItemWidget::setNoteItem(CNoteItem *note)
{
    if (m_noteItem)
        disconnect(m_noteItem, nullptr, this, nullptr);
    m_noteItem = note;
    if (!note) {
        setToolTip(QString());
        update();
        return;
    }
    CHsWidget::setSelected(note->selected(), false);
    setToolTip(toolTipText(note));
    setAccessibleName(CCalendarEntry{note, note->setAt(), {}, {}, false}.accessibleText());
    // Keep icon and title current when the shared record changes (upload confirmed, edit saved).
    connect(note, &CNoteItem::itemStateChanged, this, &CNoteItemWidget::onNoteChanged);
    connect(note, &CNoteItem::titleChanged, this, &CNoteItemWidget::onNoteChanged);
    connect(note, &CNoteItem::typeChanged, this, &CNoteItemWidget::onNoteChanged);
    connect(note, &CNoteItem::setAtChanged, this, &CNoteItemWidget::onNoteChanged);
    update();
}

bool CNoteItemWidget::setSelected(bool selected, bool notify)
{
    if (!CHsWidget::setSelected(selected, notify))
        return false;
    if (m_noteItem)
        m_noteItem->setSelected(selected);
    return true;
}

QString CNoteItemWidget::iconPath(const CNoteItem *note)
{
    if (!note)
        return QString();
    const int state = note->state();
    const bool local = state == StateNew || state == StateModified || state == StateDeleted;
    switch (note->type()) {
    case TypeNote:
        return local ? QStringLiteral(":/res/itemnote_local.png") : QStringLiteral(":/res/itemnote.png");
    case TypeSchedule:
        return local ? QStringLiteral(":/res/itemschedule_local.png") : QStringLiteral(":/res/itemschedule.png");
    default:
        return QString();
    }
}

void CNoteItemWidget::onNoteChanged()
{
    if (m_noteItem)
        setToolTip(toolTipText(m_noteItem));
    update();
}

QString CNoteItemWidget::toolTipText(const CNoteItem *note)
{
    if (!note)
        return QString();
    const QString when = note->setAt().toString(note->isSchedule() ? QStringLiteral("yyyy-MM-dd hh:mm")
                                                                   : QStringLiteral("yyyy-MM-dd"));
    return note->title() + QLatin1Char('\n') + when;
}

QFont CNoteItemWidget::chipFont() const
{
    QFont chip = font();
    chip.setPointSize(10);
    chip.setFamily(QStringLiteral("Calibri"));
    return chip;
}

QString CNoteItemWidget::shownTitle() const
{
    if (!m_noteItem)
        return QString();
    return QFontMetrics(chipFont()).elidedText(m_noteItem->title(), Qt::ElideRight, qMax(0, width() - 17));
}

void CNoteItemWidget::paintEvent(QPaintEvent *event)
{
    CHsWidget::paintEvent(event);
    if (!m_noteItem)
        return;

    QPainter painter(this);
    painter.setFont(chipFont());

    const QString icon = iconPath(m_noteItem);
    if (!icon.isEmpty()) {
        // Keyed by the path alone: loading by file name asks the resource's time stamp every time.
        QPixmap pixmap; // a missing icon loads as null and draws nothing
        if (!QPixmapCache::find(icon, &pixmap) && pixmap.load(icon))
            QPixmapCache::insert(icon, pixmap);
        if (!pixmap.isNull()) {
            painter.setRenderHint(QPainter::SmoothPixmapTransform);
            painter.drawPixmap(QRect(0, 0, qMin(width(), 16), height()), pixmap);
        }
    }

    painter.setPen(QColor(120, 120, 120));
    QTextOption oneLine;
    oneLine.setWrapMode(QTextOption::NoWrap);
    painter.drawText(QRectF(17, 0, width() - 17, height()), shownTitle(), oneLine);
}
