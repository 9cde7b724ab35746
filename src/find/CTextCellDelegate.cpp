/*
 * Keeps two caches, one of cut texts and one of prepared layouts, both valid for a single font at
 * a time. Painting lets the style draw the cell without its text, then passes the text through the
 * first cache and the result through the second before drawing it. Each lookup first compares the
 * font and the cache sizes, so entries made for different fonts do not mix.
 */
#include "CTextCellDelegate.h"

#include <QApplication>
#include <QFontMetrics>
#include <QPainter>
#include <QStyle>

namespace {
// Bounded: a long session lists many notes.
constexpr qsizetype Kept = 4096;
} // namespace

CTextCellDelegate::CTextCellDelegate(QObject *parent)
    : QStyledItemDelegate(parent)
{
}

// Empties both caches together on a new font or once either holds more than 4096 entries. A
// reference returned by laidOut is therefore good only until the next lookup.
void CTextCellDelegate::follow(const QFont &font) const
{
    if (m_font != font || m_cut.size() > Kept || m_laidOut.size() > Kept) {
        m_cut.clear();
        m_laidOut.clear();
        m_font = font;
    }
}

QString CTextCellDelegate::shownText(const QString &text, const QFont &font, Qt::TextElideMode mode, int width) const
{
    follow(font);
    // Width and mode come first, each closed by a space, so no text can make two keys meet: width
    // 120, mode 1 and "Milk" give "120 1 Milk".
    const QString key = QString::number(width) + QLatin1Char(' ') + QString::number(int(mode)) + QLatin1Char(' ')
                        + text;
    auto found = m_cut.constFind(key);
    if (found == m_cut.constEnd())
        found = m_cut.insert(key, QFontMetrics(font).elidedText(text, mode, width));
    return *found;
}

const QStaticText &CTextCellDelegate::laidOut(const QString &text, const QFont &font) const
{
    follow(font);
    auto found = m_laidOut.find(text);
    if (found == m_laidOut.end()) {
        QStaticText made(text);
        // Keeps a text such as "<b>" from being read as markup.
        made.setTextFormat(Qt::PlainText);
        made.prepare(QTransform(), font);
        found = m_laidOut.insert(text, made);
    }
    return *found;
}

void CTextCellDelegate::paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const
{
    QStyleOptionViewItem opt = option;
    initStyleOption(&opt, index);
    const QWidget *widget = opt.widget;
    QStyle *style = widget ? widget->style() : QApplication::style();
    // The stock delegate gets the untouched option, as it fills in its own copy.
    if (opt.features & QStyleOptionViewItem::HasDecoration || opt.text.contains(QLatin1Char('\n'))) {
        QStyledItemDelegate::paint(painter, option, index);
        return;
    }
    // Background, selection and focus as the style draws them, without the text.
    const QString text = opt.text;
    opt.text.clear();
    opt.features &= ~QStyleOptionViewItem::HasDisplay;
    style->drawControl(QStyle::CE_ItemViewItem, &opt, painter, widget);
    if (text.isEmpty())
        return;

    // Where the style puts a cell's text: inside the focus frame's margin.
    const int margin = style->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, widget) + 1;
    const QRect area = opt.rect.adjusted(margin, 0, -margin, 0);
    const QPalette::ColorGroup group = !(opt.state & QStyle::State_Enabled) ? QPalette::Disabled
                                       : (opt.state & QStyle::State_Active) ? QPalette::Normal
                                                                            : QPalette::Inactive;
    painter->save();
    painter->setPen(
        opt.palette.color(group, opt.state & QStyle::State_Selected ? QPalette::HighlightedText : QPalette::Text));
    painter->setFont(opt.font);
    // Intersecting keeps any clip the painter already has.
    painter->setClipRect(area, Qt::IntersectClip);
    const QStaticText &shown = laidOut(shownText(text, opt.font, opt.textElideMode, area.width()), opt.font);
    const QSizeF size = shown.size();
    const QRect placed = QStyle::alignedRect(opt.direction, opt.displayAlignment, size.toSize(), area);
    painter->drawStaticText(placed.topLeft(), shown);
    painter->restore();
}
