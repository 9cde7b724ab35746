#pragma once

#include <QAccessibleWidget>
#include <QHash>

class CEntryBlock;

// The time grid or the all-day row to assistive technology: each painted block is a child of its
// own (its name: date, lunar date, title, time), made when first asked for and kept by index.
class CEntryBlocksAccessible : public QAccessibleWidget
{
public:
    explicit CEntryBlocksAccessible(QWidget *widget);
    ~CEntryBlocksAccessible() override;
    CEntryBlocksAccessible(const CEntryBlocksAccessible &) = delete;
    CEntryBlocksAccessible &operator=(const CEntryBlocksAccessible &) = delete;

    // Makes the grid and the header answer with this interface; once per process is enough.
    static void installFactory();
    // The blocks of a grid or header, in the order of their children.
    static QList<CEntryBlock *> blocksOf(const QWidget *widget);
    // Tells assistive technology that the children changed, or which one has the focus now.
    static void notifyReordered(QWidget *widget);
    static void notifyFocus(QWidget *widget, int index);

    int childCount() const override;
    QAccessibleInterface *child(int index) const override;
    int indexOfChild(const QAccessibleInterface *child) const override;
    QAccessibleInterface *childAt(int x, int y) const override;
    QAccessibleInterface *focusChild() const override;

private:
    mutable QHash<int, QAccessible::Id> m_children;
};
