/*
 * Reports what the user asks for and leaves the work to whoever connects: menu entries just emit
 * newNote, editNote or deleteNote. The host is consulted only to see whether an editor is open.
 */
#include "CDCTableWidget.h"

#include "CFindHost.h"

#include <QCursor>
#include <QMenu>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>

CDCTableWidget::CDCTableWidget(QWidget *parent)
    : QTableView(parent)
{
    setContextMenuPolicy(Qt::CustomContextMenu);
    connect(this, &QWidget::customContextMenuRequested, this, &CDCTableWidget::onContextMenu);
}

void CDCTableWidget::scrollTo(const QModelIndex &index, ScrollHint hint)
{
    QScrollBar *bar = horizontalScrollBar();
    const int x = bar->value();
    QTableView::scrollTo(index, hint);
    // The base class may scroll both ways, so the horizontal position is put back afterwards.
    bar->setValue(x);
}

int CDCTableWidget::rowCount() const
{
    return model() ? model()->rowCount() : 0;
}

QMenu *CDCTableWidget::createContextMenu()
{
    auto *menu = new QMenu(this);
    menu->addAction(tr("New..."), this, &CDCTableWidget::newNote);
    // Edit and Delete need a selected row; New is offered without one.
    if (selectionModel() && !selectionModel()->selectedRows().isEmpty()) {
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
    // exec() runs its own event loop, in which the table and its child menu may be destroyed; the
    // pointer is then null and the delete does nothing.
    QPointer<QMenu> menu = createContextMenu();
    menu->exec(QCursor::pos());
    delete menu;
}

void CDCTableWidget::mouseDoubleClickEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        QTableView::mouseDoubleClickEvent(event);
    else
        event->ignore();
}
