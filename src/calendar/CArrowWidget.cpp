/*
 * Draws a month arrow on top of the base widget's own painting, and only while that base reports
 * the mouse over it. The image is loaded from the resources during the paint and fitted by
 * imageRect().
 */
#include "CArrowWidget.h"

#include <QPainter>
#include <QPixmap>

CArrowWidget::CArrowWidget(QWidget *parent, int direction)
    : CHsWidget(parent)
    , m_direction(direction)
{
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    setHoverable(true);
    setPressable(true);
    setToolTip(direction == Previous ? tr("Previous Month") : tr("Next Month"));
}

QRect CArrowWidget::imageRect(const QSize &size)
{
    const int side = 32;
    // Each axis is clamped by itself: a 100 x 20 widget gives x 34, width 32, y 0 and height 20,
    // so the image is squeezed.
    const int x = size.width() > side ? (size.width() - side) / 2 : 0;
    const int w = size.width() > side ? side : size.width();
    const int y = size.height() > side ? (size.height() - side) / 2 : 0;
    const int h = size.height() > side ? side : size.height();
    return QRect(x, y, w, h);
}

void CArrowWidget::paintEvent(QPaintEvent *event)
{
    CHsWidget::paintEvent(event);
    if (!isHovered())
        return;
    const QPixmap pixmap(m_direction == Previous ? QStringLiteral(":/res/arrow_prev.png")
                                                 : QStringLiteral(":/res/arrow_next.png"));
    if (pixmap.isNull())
        return;
    QPainter painter(this);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    painter.drawPixmap(imageRect(size()), pixmap);
}
