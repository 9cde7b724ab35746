/*
 * Fits the scene to the view's size, skipping resize events that leave width and height as they
 * were.
 */
#include "CGraphicsViewLayoutScene.h"

#include <QGraphicsScene>
#include <QResizeEvent>

CGraphicsViewLayoutScene::CGraphicsViewLayoutScene(QWidget *parent)
    : QGraphicsView(parent)
{
}

void CGraphicsViewLayoutScene::resizeEvent(QResizeEvent *event)
{
    Q_UNUSED(event)
    const QRect current(0, 0, width(), height());
    if (current == m_lastGeometry)
        return;
    m_lastGeometry = current;
    updateSceneRect();
}

void CGraphicsViewLayoutScene::updateSceneRect()
{
    // A scene set after the last resize is sized at the next change or by a direct call.
    if (QGraphicsScene *graphicsScene = scene())
        graphicsScene->setSceneRect(0.0, 0.0, width() - 5.0, height() - 5.0);
}
