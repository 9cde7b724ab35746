/*
 * Exposes the painted blocks of a time grid or week header as accessible children. The factory
 * wraps those two widget types, and blocksOf() fetches the widget's current list, whose positions
 * serve as child indexes for counting, hit testing and focus. Child interfaces are made on first
 * request and kept by id until the destructor releases them.
 */
#include "CEntryBlocksAccessible.h"

#include "CDayTimeGrid.h"
#include "CEntryBlock.h"
#include "CEntryBlockAccessible.h"
#include "CWeekHeader.h"

namespace {
QAccessibleInterface *entryBlocksFactory(const QString & /*className*/, QObject *object)
{
    auto *widget = qobject_cast<QWidget *>(object);
    if (qobject_cast<CDayTimeGrid *>(widget) || qobject_cast<CWeekHeader *>(widget))
        return new CEntryBlocksAccessible(widget);
    // Null leaves the object to Qt's other factories.
    return nullptr;
}
} // namespace

CEntryBlocksAccessible::CEntryBlocksAccessible(QWidget *widget)
    : QAccessibleWidget(widget, QAccessible::List)
{
}

CEntryBlocksAccessible::~CEntryBlocksAccessible()
{
    // Registration gave these interfaces to Qt's cache, so they are released through their ids,
    // not with delete.
    for (const QAccessible::Id id : std::as_const(m_children))
        QAccessible::deleteAccessibleInterface(id);
}

void CEntryBlocksAccessible::installFactory()
{
    static bool installed = false;
    if (installed)
        return;
    installed = true;
    QAccessible::installFactory(entryBlocksFactory);
}

QList<CEntryBlock *> CEntryBlocksAccessible::blocksOf(const QWidget *widget)
{
    if (const auto *grid = qobject_cast<const CDayTimeGrid *>(widget))
        return grid->blocks();
    if (const auto *header = qobject_cast<const CWeekHeader *>(widget))
        return header->chips();
    return {};
}

void CEntryBlocksAccessible::notifyReordered(QWidget *widget)
{
    if (!QAccessible::isActive())
        return;
    QAccessibleEvent event(widget, QAccessible::ObjectReorder);
    QAccessible::updateAccessibility(&event);
}

void CEntryBlocksAccessible::notifyFocus(QWidget *widget, int index)
{
    // A negative index means there is no block to announce, and a host without focus must not
    // claim it for a block.
    if (!QAccessible::isActive() || index < 0 || !widget->hasFocus())
        return;
    QAccessibleEvent event(widget, QAccessible::Focus);
    event.setChild(index);
    QAccessible::updateAccessibility(&event);
}

int CEntryBlocksAccessible::childCount() const
{
    return int(blocksOf(widget()).size());
}

QAccessibleInterface *CEntryBlocksAccessible::child(int index) const
{
    // The bound is the current count: after shrinking from 5 blocks to 3, the entries for 3 and 4
    // stay stored but are not handed out until the list grows again.
    if (index < 0 || index >= childCount())
        return nullptr;
    // Entries need no refresh when the blocks change, because each interface finds its block by
    // index when asked.
    const auto known = m_children.constFind(index);
    if (known != m_children.cend())
        return QAccessible::accessibleInterface(*known);
    auto *made = new CEntryBlockAccessible(widget(), index);
    const QAccessible::Id id = QAccessible::registerAccessibleInterface(made);
    m_children.insert(index, id);
    return made;
}

int CEntryBlocksAccessible::indexOfChild(const QAccessibleInterface *child) const
{
    const auto *block = dynamic_cast<const CEntryBlockAccessible *>(child);
    // An interface of another host, or one whose index is now past the end, is not a child here.
    if (!block || block->host() != widget() || block->index() >= childCount())
        return -1;
    return block->index();
}

QAccessibleInterface *CEntryBlocksAccessible::childAt(int x, int y) const
{
    const QPoint local = widget()->mapFromGlobal(QPoint(x, y));
    const QList<CEntryBlock *> blocks = blocksOf(widget());
    // The last one is painted on top.
    for (int i = int(blocks.size()) - 1; i >= 0; --i) {
        if (blocks[i]->geometry().contains(local))
            return child(i);
    }
    return QAccessibleWidget::childAt(x, y);
}

QAccessibleInterface *CEntryBlocksAccessible::focusChild() const
{
    if (!widget()->hasFocus())
        return QAccessibleWidget::focusChild();
    const QList<CEntryBlock *> blocks = blocksOf(widget());
    for (int i = 0; i < blocks.size(); ++i) {
        if (blocks[i]->isSelected())
            return child(i);
    }
    // The host has the focus but no block is selected, so no child holds it.
    return nullptr;
}
