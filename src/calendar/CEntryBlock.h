#pragma once

#include "CCalendarEntry.h"

#include <QWidget>

// A schedule's block in the time grid, or a chip in the row above it. Painted only: the view
// around it takes the mouse, the block carries the entry and its accessible name.
class CEntryBlock : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CEntryBlock)

public:
    CEntryBlock(const CCalendarEntry &entry, QWidget *parent);

    const CCalendarEntry &entry() const { return m_entry; }
    // Blocks are kept and given new entries as the views turn pages.
    void setEntry(const CCalendarEntry &entry);
    bool isSelected() const { return m_selected; }
    void setSelected(bool selected);
    // Drawn faint while it stands in for a block being dragged (a copy leaves it in place).
    void setGhost(bool ghost);

protected:
    bool event(QEvent *event) override;
    void paintEvent(QPaintEvent *event) override;

private:
    CCalendarEntry m_entry;
    bool m_selected = false;
    bool m_ghost = false;
};
