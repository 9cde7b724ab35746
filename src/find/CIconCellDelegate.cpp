/*
 * Draws a cell in two passes: the style paints it with the icon taken out, then the icon goes on
 * top, where the background can no longer cover it.
 */
#include "CIconCellDelegate.h"

#include <QApplication>
#include <QPainter>
#include <QStyle>

CIconCellDelegate::CIconCellDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

void CIconCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QIcon icon = opt.icon;

    // Background, selection and focus as usual, without the icon.
    opt.icon = QIcon();
    opt.features &= ~QStyleOptionViewItem::HasDecoration;
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);

    if (icon.isNull())
        return;
    QIcon::Mode mode = QIcon::Normal;
    // Disabled is tested first, so it wins over selected.
    if (!(opt.state & QStyle::State_Enabled))
        mode = QIcon::Disabled;
    else if (opt.state & QStyle::State_Selected)
        mode = QIcon::Selected;
    // In a 40x20 cell at 0,0 a centred 16x16 icon lands at 12,2: the margin leaves 38x18 to align
    // in.
    const QRect area = opt.rect.adjusted(1, 1, -1, -1);
    const QRect target = QStyle::alignedRect(opt.direction, opt.displayAlignment, opt.decorationSize, area);
    icon.paint(painter, target, Qt::AlignCenter, mode, QIcon::Off);
}
