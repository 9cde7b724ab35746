#pragma once

#include <QGraphicsView>
#include <QRect>

// A graphics view that keeps its scene as large as itself (less a 5-pixel allowance, so no
// scroll bars appear) whenever the view changes size.
class CGraphicsViewLayoutScene : public QGraphicsView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CGraphicsViewLayoutScene)

public:
    explicit CGraphicsViewLayoutScene(QWidget *parent = nullptr);

public slots:
    virtual void updateSceneRect();

protected:
    void resizeEvent(QResizeEvent *event) override;

private:
    QRect m_lastGeometry = QRect(0, 0, 0, 0);
};
