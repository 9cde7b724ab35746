#include "CHsWidget.h"

#include <QEnterEvent>
#include <QMouseEvent>
#include <QPainter>

CHsWidget::CHsWidget(QWidget *parent)
    : QWidget(parent)
{
}

CHsWidget::~CHsWidget()
{
    emit removeMe(this);
}

bool CHsWidget::setSelected(bool selected, bool notify)
{
    if (!m_selectable || selected == m_selected)
        return false;
    m_selected = selected;
    // update() rather than repaint(): widgets embedded in a graphics proxy are painted by
    // the scene, which only learns of the change through an update request.
    update();
    if (notify)
        emit selectedChanged(selected);
    return true;
}

void CHsWidget::mousePressEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    // Accept the press even when not pressable, so that the release comes back here
    // (inside a graphics scene an ignored press leaves the widget without the release).
    event->accept();
    if (m_pressable) {
        m_pressed = true;
        update();
    }
}

void CHsWidget::mouseReleaseEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    event->accept();
    if (m_pressable) {
        m_pressed = false;
        update();
    }
    emit click(this);
}

void CHsWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() != Qt::LeftButton) {
        event->ignore();
        return;
    }
    QWidget::mouseDoubleClickEvent(event); // delivered as a press
    if (m_pressable) {
        m_pressed = false;
        update();
    }
    emit dbClick(this);
}

void CHsWidget::enterEvent(QEnterEvent *event)
{
    event->accept();
    if (m_hoverable) {
        m_hovered = true;
        update();
    }
}

void CHsWidget::leaveEvent(QEvent *event)
{
    event->accept();
    if (m_hoverable) {
        m_hovered = false;
        update();
    }
}

void CHsWidget::paintEvent(QPaintEvent *event)
{
    QWidget::paintEvent(event);
    QColor fill;
    if (m_pressed)
        fill = m_pressColor;
    else if (m_hovered)
        fill = m_hoverColor;
    else if (m_selected)
        fill = m_selectColor;
    else
        return;
    QPainter painter(this);
    painter.fillRect(rect(), fill);
}
