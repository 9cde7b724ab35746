/*
 * Answers assistive technology's questions about one painted block by looking the block up afresh
 * each time. It holds a guarded pointer to the host and an index, and name, description, rectangle
 * and state all go through block() first. When that finds nothing, text and rectangle come back
 * empty and the state is marked invalid.
 */
#include "CEntryBlockAccessible.h"

#include "CEntryBlock.h"
#include "CEntryBlocksAccessible.h"

#include <QAccessible>

CEntryBlockAccessible::CEntryBlockAccessible(QWidget *host, int index)
    : m_host(host)
    , m_index(index)
{
}

CEntryBlock *CEntryBlockAccessible::block() const
{
    if (!m_host)
        return nullptr;
    // value() gives null for an index past the end, so index 5 after the list shrank to 3 blocks
    // finds nothing instead of reading out of range.
    return CEntryBlocksAccessible::blocksOf(m_host).value(m_index);
}

bool CEntryBlockAccessible::isValid() const
{
    return block() != nullptr;
}

QWindow *CEntryBlockAccessible::window() const
{
    return m_host ? m_host->window()->windowHandle() : nullptr;
}

QVector<QPair<QAccessibleInterface *, QAccessible::Relation>>
CEntryBlockAccessible::relations(QAccessible::Relation /*match*/) const
{
    return {};
}

QAccessibleInterface *CEntryBlockAccessible::childAt(int /*x*/, int /*y*/) const
{
    return nullptr;
}

QAccessibleInterface *CEntryBlockAccessible::parent() const
{
    return m_host ? QAccessible::queryAccessibleInterface(m_host) : nullptr;
}

QAccessibleInterface *CEntryBlockAccessible::child(int /*index*/) const
{
    return nullptr;
}

int CEntryBlockAccessible::indexOfChild(const QAccessibleInterface * /*child*/) const
{
    return -1;
}

QString CEntryBlockAccessible::text(QAccessible::Text type) const
{
    const CEntryBlock *shown = block();
    if (!shown)
        return {};
    switch (type) {
    case QAccessible::Name:
        return shown->accessibleName();
    case QAccessible::Description:
        return shown->toolTip();
    default:
        return {};
    }
}

void CEntryBlockAccessible::setText(QAccessible::Text /*type*/, const QString & /*text*/) {}

QRect CEntryBlockAccessible::rect() const
{
    const CEntryBlock *shown = block();
    if (!shown)
        return {};
    const QRect local = shown->geometry();
    // The geometry is in host coordinates but screen ones are wanted; a block was found, so m_host
    // is not null here.
    return {m_host->mapToGlobal(local.topLeft()), local.size()};
}

QAccessible::State CEntryBlockAccessible::state() const
{
    QAccessible::State state;
    state.selectable = true;
    state.focusable = true;
    const CEntryBlock *shown = block();
    if (!shown) {
        state.invalid = true;
        return state;
    }
    state.selected = shown->isSelected();
    // Blocks have no keyboard focus of their own: the selected one counts as focused while the
    // host has it.
    state.focused = shown->isSelected() && m_host->hasFocus();
    // Scrolled out of the visible part of the grid.
    state.offscreen = m_host->visibleRegion().intersected(shown->geometry()).isEmpty();
    return state;
}
