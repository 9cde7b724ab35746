#pragma once

#include <QStyledItemDelegate>

// Paints a text-less cell's icon where the cell's alignment puts it (the stock delegate keeps
// icons at the left edge whatever the alignment says).
class CIconCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CIconCellDelegate)

public:
    explicit CIconCellDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
};
