/*
 * Keeps the hover, press and selection state of clickable widgets, with a switch for each that
 * says whether it may be entered. Mouse, enter and leave events change the state and request a
 * repaint, and paintEvent fills the widget for the first that holds of pressed, hovered and
 * selected. The switches start off, so a subclass turns on what it wants; clicks are emitted even
 * when pressable is off.
 */
#pragma once

#include <QColor>
#include <QWidget>

class QGraphicsProxyWidget;

// Clickable base of the calendar's cells, chips and arrows: paints a translucent hover,
// pressed or selected highlight and reports left-button clicks and double-clicks.
class CHsWidget : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CHsWidget)

public:
    explicit CHsWidget(QWidget *parent = nullptr);
    ~CHsWidget() override;

    bool isSelected() const { return m_selected; }
    bool isHovered() const { return m_hovered; }
    bool isPressed() const { return m_pressed; }

    bool isSelectable() const { return m_selectable; }
    // Turning this off does not clear a present selection; it makes setSelected refuse every
    // change, so deselect first.
    void setSelectable(bool selectable) { m_selectable = selectable; }
    bool isHoverable() const { return m_hoverable; }
    void setHoverable(bool hoverable) { m_hoverable = hoverable; }
    bool isPressable() const { return m_pressable; }
    void setPressable(bool pressable) { m_pressable = pressable; }

    QGraphicsProxyWidget *proxyItem() const { return m_proxyItem; }
    void setProxyItem(QGraphicsProxyWidget *proxy) { m_proxyItem = proxy; }

    QColor hoverColor() const { return m_hoverColor; }
    void setHoverColor(const QColor &color) { m_hoverColor = color; }
    QColor pressColor() const { return m_pressColor; }
    void setPressColor(const QColor &color) { m_pressColor = color; }
    QColor selectColor() const { return m_selectColor; }
    void setSelectColor(const QColor &color) { m_selectColor = color; }

public slots:
    // Returns true when the state changed; notify decides whether selectedChanged() is emitted.
    virtual bool setSelected(bool selected, bool notify);

signals:
    void click(CHsWidget *pThis);
    // A full double-click emits click, dbClick and then click again, for the second release.
    void dbClick(CHsWidget *pThis);
    void selectedChanged(bool selected);
    // Emitted from the base destructor, when the subclass part is already gone, so receivers
    // should use the pointer only as a key.
    void removeMe(QWidget *pMe);

protected:
    void mousePressEvent(QMouseEvent *event) override;
    void mouseReleaseEvent(QMouseEvent *event) override;
    void mouseDoubleClickEvent(QMouseEvent *event) override;
    void enterEvent(QEnterEvent *event) override;
    void leaveEvent(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    bool m_selected = false;
    bool m_hovered = false;
    bool m_pressed = false;
    bool m_selectable = false;
    bool m_hoverable = false;
    bool m_pressable = false;
    QGraphicsProxyWidget *m_proxyItem = nullptr;
    // Alpha 120 of 255 lets the cell's background show through.
    QColor m_hoverColor = QColor(181, 230, 29, 120);
    QColor m_pressColor = QColor(156, 201, 22, 120);
    QColor m_selectColor = QColor(203, 238, 98, 120);
};
