#pragma once

#include "CHsWidget.h"

// Previous-month (direction 0) or next-month (direction 1) arrow of the month title.
// It shows its image only under the mouse.
class CArrowWidget : public CHsWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CArrowWidget)

public:
    enum Direction { Previous = 0, Next = 1 };

    CArrowWidget(QWidget *parent, int direction);

    int direction() const { return m_direction; }

    // Where the image goes in a widget of the given size: 32 pixels centred, or the full
    // extent when the widget is not larger than that.
    static QRect imageRect(const QSize &size);

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_direction = Previous;
};
