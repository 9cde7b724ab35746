#include "CDCTableWidget.h"

#include "CFindHost.h"

#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>

CDCTableWidget::CDCTableWidget(QWidget *parent)
    : QTableWidget(parent)
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &CDCTableWidget::onContextMenu);
}

QMenu *CDCTableWidget::createContextMenu()
{
    auto *menu = new QMenu(this);
    menu->addAction(tr("New..."), this, &CDCTableWidget::newNote);
    if (!selectionModel()->selectedRows().isEmpty()) {
        menu->addAction(tr("Edit..."), this, &CDCTableWidget::editNote);
        menu->addAction(tr("Delete"), this, &CDCTableWidget::deleteNote);
    }
    // Nothing may start while the editor holds a note.
    if (m_host && m_host->isEditorOpen()) {
        for (QAction *action : menu->actions())
            action->setEnabled(false);
    }
    return menu;
}

void CDCTableWidget::onContextMenu(QPoint pt)
{
    // The menu opens where the mouse is now, not where the request says.
    Q_UNUSED(pt);
    QPointer<QMenu> menu = createContextMenu();
    menu->exec(QCursor::pos());
    delete menu;
}

void CDCTableWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        QTableWidget::mouseDoubleClickEvent(event);
    else
        event->ignore();
}
