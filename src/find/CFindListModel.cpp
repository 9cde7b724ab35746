#include "CFindListModel.h"

#include "CNoteItem.h"

#include <QCoreApplication>
#include <QIcon>

#include <algorithm>
#include <numeric>

namespace {

struct TypeIcons
{
    QIcon note;
    QIcon schedule;
};

TypeIcons *g_icons = nullptr;

// Shared by every row, so each picture is decoded once; dropped with the application, before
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

QString typeText(int type)
{
    return type == TypeNote ? QCoreApplication::translate("CDlgFind", "Note")
                            : QCoreApplication::translate("CDlgFind", "Schedule");
}

} // namespace

CFindListModel::CFindListModel(QObject *parent)
    : QAbstractTableModel(parent)
{
}

void CFindListModel::setHeaderLabels(const QStringList &labels)
{
    m_headers = labels;
    emit headerDataChanged(Qt::Horizontal, 0, ColumnCount - 1);
}

CNoteItem *CFindListModel::noteAt(int row) const
{
    return row >= 0 && row < m_notes.size() ? m_notes.at(row) : nullptr;
}

bool CFindListModel::isListed(const CNoteItem *note) const
{
    if (!m_rowsCounted) {
        m_rowsOfNote.reserve(m_notes.size());
        for (const CNoteItem *listed : m_notes)
            ++m_rowsOfNote[listed];
        m_rowsCounted = true;
    }
    return m_rowsOfNote.contains(note);
}

void CFindListModel::forgetCounts()
{
    m_rowsOfNote = {};
    m_rowsCounted = false;
}

int CFindListModel::rowOf(const CNoteItem *note) const
{
    if (!isListed(note))
        return -1;
    for (int row = int(m_notes.size()) - 1; row >= 0; --row) {
        if (m_notes.at(row) == note)
            return row;
    }
    return -1;
}

void CFindListModel::setNotes(const QList<CNoteItem *> &notes)
{
    beginResetModel();
    m_listedValues.clear();
    forgetCounts();
    m_notes = notes;
    m_notes.removeAll(nullptr);
    endResetModel();
}

void CFindListModel::clear()
{
    if (m_notes.isEmpty())
        return;
    beginResetModel();
    m_notes.clear();
    m_listedValues.clear();
    forgetCounts();
    endResetModel();
}

void CFindListModel::removeNoteAt(int row)
{
    if (row < 0 || row >= m_notes.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    const CNoteItem *note = m_notes.takeAt(row);
    if (m_rowsCounted) {
        const auto it = m_rowsOfNote.find(note);
        if (it != m_rowsOfNote.end() && --it.value() <= 0)
            m_rowsOfNote.erase(it);
    }
    if (!isListed(note))
        m_listedValues.remove(note);
    endRemoveRows();
}

void CFindListModel::keepListedValues(const CNoteItem *note)
{
    if (note && !m_listedValues.contains(note) && isListed(note))
        m_listedValues.insert(note, Listed{note->type(), note->setAt(), note->title()});
}

void CFindListModel::noteChanged(int row)
{
    if (row >= 0 && row < m_notes.size())
        emit dataChanged(index(row, 0), index(row, ColumnCount - 1));
}

int CFindListModel::rowCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : int(m_notes.size());
}

int CFindListModel::columnCount(const QModelIndex &parent) const
{
    return parent.isValid() ? 0 : ColumnCount;
}

QString CFindListModel::dateTimeText(int type, const QDateTime &setAt)
{
    return setAt.toString(type == TypeNote ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QVariant CFindListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_notes.size())
        return QVariant();
    const CNoteItem *note = m_notes.at(index.row());
    const int column = index.column();
    switch (role) {
    case NoteRole:
        return QVariant::fromValue(const_cast<CNoteItem *>(note));
    case Qt::DisplayRole:
        if (column == ColumnDateTime)
            return dateTimeText(note->type(), note->setAt());
        if (column == ColumnTitle)
            return note->title();
        break;
    case Qt::DecorationRole:
        if (column == ColumnType)
            return typeIcon(note->type());
        break;
    case Qt::ToolTipRole: {
        const auto kept = m_listedValues.constFind(note);
        const Listed listed = kept != m_listedValues.cend() ? kept.value()
                                                            : Listed{note->type(), note->setAt(), note->title()};
        if (column == ColumnType)
            return typeText(listed.type);
        if (column == ColumnDateTime)
            return dateTimeText(listed.type, listed.setAt);
        return listed.title;
    }
    case Qt::TextAlignmentRole:
        if (column == ColumnType)
            return int(Qt::AlignHCenter | Qt::AlignVCenter);
        break;
    default:
        break;
    }
    return QVariant();
}

QVariant CFindListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    return QAbstractTableModel::headerData(section, orientation, role);
}

void CFindListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount || m_notes.size() < 2)
        return;
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The keys once per row, not once per comparison.
    const int rows = int(m_notes.size());
    QList<int> ranked(rows);
    std::iota(ranked.begin(), ranked.end(), 0);
    QList<QDateTime> times;
    QList<QString> titles;
    QList<int> types;
    if (column == ColumnDateTime) {
        times.reserve(rows);
        for (const CNoteItem *note : std::as_const(m_notes))
            times.append(note->setAt());
    } else if (column == ColumnTitle) {
        titles.reserve(rows);
        for (const CNoteItem *note : std::as_const(m_notes))
            titles.append(note->title());
    } else {
        types.reserve(rows);
        for (const CNoteItem *note : std::as_const(m_notes))
            types.append(note->type() == TypeNote ? 0 : 1);
    }
    const auto less = [&](int a, int b) {
        if (column == ColumnDateTime)
            return times.at(a) < times.at(b);
        if (column == ColumnTitle)
            return titles.at(a).localeAwareCompare(titles.at(b)) < 0;
        return types.at(a) < types.at(b);
    };
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&](int a, int b) { return order == Qt::AscendingOrder ? less(a, b) : less(b, a); });

    QList<CNoteItem *> notes;
    notes.reserve(rows);
    QList<int> newRowOf(rows);
    for (int row = 0; row < rows; ++row) {
        notes.append(m_notes.at(ranked.at(row)));
        newRowOf[ranked.at(row)] = row;
    }
    m_notes = std::move(notes);

    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &old : before)
        after.append(index(newRowOf.at(old.row()), old.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
