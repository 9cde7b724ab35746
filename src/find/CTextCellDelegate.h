#pragma once

#include <QFont>
#include <QHash>
#include <QStaticText>
#include <QStyledItemDelegate>

// Paints a cell's text on one line, cut at the cell's end as the view's elide mode says, like the
// stock delegate does for a cell of plain text; but each text is cut and laid out once and kept
// (the stock one runs the style's text layout three times a cell and paint), since the find list
// is painted anew with every month the calendar turns to.
class CTextCellDelegate : public QStyledItemDelegate
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CTextCellDelegate)

public:
    explicit CTextCellDelegate(QObject *parent = nullptr);

    void paint(QPainter *painter, const QStyleOptionViewItem &option, const QModelIndex &index) const override;
    // The text as painted in a cell of this width.
    QString shownText(const QString &text, const QFont &font, Qt::TextElideMode mode, int width) const;

private:
    const QStaticText &laidOut(const QString &text, const QFont &font) const;
    void follow(const QFont &font) const;

    mutable QFont m_font;
    mutable QHash<QString, QString> m_cut; // keyed by width, mode and text
    mutable QHash<QString, QStaticText> m_laidOut;
};
