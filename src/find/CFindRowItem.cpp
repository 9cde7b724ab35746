/*
 * Answers the view cell by cell: the column fixed in the constructor and the role asked for decide
 * what data returns. Text and type icon are read from the note at that moment, so its pointer must
 * be valid whenever a cell is drawn. Tool tips come from values copied in the constructor and do
 * not follow later changes.
 */
#include "CFindRowItem.h"

#include "CNoteItem.h"

#include <QCoreApplication>
#include <QIcon>

namespace {

struct TypeIcons
{
    QIcon note;
    QIcon schedule;
};

TypeIcons *g_icons = nullptr;

// Shared by every cell, so each picture is decoded once; dropped with the application, before
// the pixmaps would outlive it.
const QIcon &typeIcon(int type)
{
    if (!g_icons) {
        g_icons = new TypeIcons{QIcon(QStringLiteral(":/res/itemnote.png")),
                                QIcon(QStringLiteral(":/res/itemschedule.png"))};
        qAddPostRoutine([] {
            delete g_icons;
            g_icons = nullptr;
        });
    }
    return type == TypeNote ? g_icons->note : g_icons->schedule;
}

} // namespace

CFindRowItem::CFindRowItem(CNoteItem *note, Column column)
    : m_note(note)
    , m_column(column)
    , m_listedType(note->type())
{
    // Just the value this column's tool tip needs is copied; the type is kept in each cell because
    // the date format depends on it.
    if (column == ColumnDateTime)
        m_listedSetAt = note->setAt();
    else if (column == ColumnTitle)
        m_listedTitle = note->title();
}

QString CFindRowItem::dateTimeText(int type, const QDateTime &setAt)
{
    // Largest unit first, so comparing texts orders by time: a note's 2024-03-05 comes before a
    // schedule's 2024-03-05 08:00:00.
    return setAt.toString(type == TypeNote ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QVariant CFindRowItem::data(int role) const
{
    switch (role) {
    case NoteRole:
        // In the other columns this role falls through to the base class.
        if (m_column == ColumnType)
            return QVariant::fromValue(m_note);
        break;
    case Qt::DisplayRole:
    case Qt::EditRole:
        if (m_column == ColumnDateTime)
            return dateTimeText(m_note->type(), m_note->setAt());
        if (m_column == ColumnTitle)
            return m_note->title();
        return QVariant();
    case Qt::DecorationRole:
        if (m_column == ColumnType)
            return typeIcon(m_note->type());
        break;
    case Qt::ToolTipRole:
        if (m_column == ColumnType)
            return m_listedType == TypeNote ? QCoreApplication::translate("CDlgFind", "Note")
                                            : QCoreApplication::translate("CDlgFind", "Schedule");
        if (m_column == ColumnDateTime)
            return dateTimeText(m_listedType, m_listedSetAt);
        return m_listedTitle;
    case Qt::TextAlignmentRole:
        if (m_column == ColumnType)
            return int(Qt::AlignHCenter | Qt::AlignVCenter);
        break;
    default:
        break;
    }
    return QTableWidgetItem::data(role);
}

QTableWidgetItem *CFindRowItem::clone() const
{
    return new CFindRowItem(*this);
}
