/*
 * Feeds a table view from two parallel lists, one of note pointers and one of local ids, where an
 * id row holds null until its note is asked for. Reads, lookups and sorting funnel into load(),
 * which calls the loader once per batch and fills mutable members from const methods. Ids without
 * a note are remembered, and their rows are removed later from the event loop, since a read must
 * not change the row count. Lookups lean on row counts built on first use, which load() and
 * removeNoteAt() keep in step and which listing changes throw away.
 */
#include "CFindListModel.h"

#include "CNoteItem.h"

#include <QCoreApplication>
#include <QIcon>
#include <QScopedValueRollback>

#include <algorithm>
#include <limits>
#include <numeric>

namespace {

struct TypeIcons
{
    QIcon note;
    QIcon schedule;
};

TypeIcons *g_icons = nullptr;

// Id rows loaded together when the view first shows one: more than a screenful.
constexpr int kShownRows = 64;

// Shared by every row, so each picture is decoded once; dropped with the application, before
// the pixmaps would outlive it.
const QIcon &typeIcon(int type)
{
    if (!g_icons) {
        g_icons = new TypeIcons{QIcon(QStringLiteral(":/res/itemnote.png")),
                                QIcon(QStringLiteral(":/res/itemschedule.png"))};
        // Resetting the pointer lets a later application object in the same process build the
        // icons afresh.
        qAddPostRoutine([] {
            delete g_icons;
            g_icons = nullptr;
        });
    }
    // Any type other than TypeNote gets the schedule icon, as it gets the schedule text below.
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

QList<CNoteItem *> CFindListModel::notes() const
{
    loadAll();
    QList<CNoteItem *> notes = m_notes;
    notes.removeAll(nullptr);
    return notes;
}

CNoteItem *CFindListModel::noteAt(int row, Pending pending) const
{
    if (row < 0 || row >= m_notes.size())
        return nullptr;
    if (pending == Pending::Load && isPending(row))
        load({row});
    return m_notes.at(row);
}

// Fills both count maps in one pass. Rows holding note A twice and one waiting row of id 7 give
// A=2 and 7=1; a row whose id was found gone enters neither map.
void CFindListModel::countRows() const
{
    if (m_rowsCounted)
        return;
    for (int row = 0; row < m_notes.size(); ++row) {
        if (const CNoteItem *note = m_notes.at(row))
            ++m_rowsOfNote[note];
        else if (isPending(row))
            ++m_pendingRowsOfId[m_ids.at(row)];
    }
    m_rowsCounted = true;
}

// Looks the pointer up among the loaded rows first and loads only when a waiting row has the
// note's id. With Pending::Skip the note is never dereferenced, only its address is compared, so
// this works for a note being destroyed.
bool CFindListModel::isListed(const CNoteItem *note, Pending pending) const
{
    if (!note)
        return false;
    countRows();
    if (m_rowsOfNote.contains(note))
        return true;
    // While the loader runs, load() would return at once, so the answer then rests on the rows
    // already loaded.
    if (pending == Pending::Skip || m_loading || note->localId() <= 0 || !m_pendingRowsOfId.contains(note->localId()))
        return false;
    // A row of the note's id is the note's only if the loader hands out this very object.
    loadPendingRowsOf(note->localId());
    return m_rowsOfNote.contains(note);
}

// Loads all waiting rows of one id. With sorted ids 3, 5, 5, 9 and id 5, equal_range gives rows 1
// and 2 without a full scan; after a sort each row has to be looked at.
void CFindListModel::loadPendingRowsOf(int localId) const
{
    QList<int> rows;
    if (m_idsSorted) {
        const auto [first, last] = std::equal_range(m_ids.cbegin(), m_ids.cend(), localId);
        for (auto it = first; it != last; ++it)
            rows.append(int(it - m_ids.cbegin()));
    } else {
        for (int row = 0; row < m_ids.size(); ++row) {
            if (m_ids.at(row) == localId)
                rows.append(row);
        }
    }
    load(rows);
}

void CFindListModel::load(const QList<int> &rows) const
{
    // A loader that reaches back into the model would otherwise ask again for the same rows, which
    // are still null at that point.
    if (m_loading)
        return;
    QList<int> wanted;
    QList<int> ids;
    for (const int row : rows) {
        if (isPending(row)) {
            wanted.append(row);
            ids.append(m_ids.at(row));
        }
    }
    if (wanted.isEmpty())
        return;
    QList<CNoteItem *> loaded;
    if (m_loader) {
        const QScopedValueRollback<bool> guard(m_loading, true);
        loaded = m_loader(ids);
    }
    // The waiting count drops whether or not a note came back, because the row stops being pending
    // either way.
    for (qsizetype i = 0; i < wanted.size(); ++i) {
        if (m_rowsCounted) {
            const auto it = m_pendingRowsOfId.find(ids.at(i));
            if (it != m_pendingRowsOfId.end() && --it.value() <= 0)
                m_pendingRowsOfId.erase(it);
        }
        // value() gives null past the end, so a short answer, or no loader at all, marks the
        // remaining ids as gone.
        if (CNoteItem *note = loaded.value(i)) {
            m_notes[wanted.at(i)] = note;
            if (m_rowsCounted)
                ++m_rowsOfNote[note];
        } else {
            // Gone is kept per id, so other rows with the same id stop being pending too and are
            // not asked for again.
            m_goneIds.insert(ids.at(i));
        }
    }
    if (!m_goneIds.isEmpty() && !m_dropQueued) {
        // Often asked while the view reads cells, when rows must not change under it.
        m_dropQueued = true;
        // The queued call runs once control is back in the event loop; the flag lets any number of
        // loads before then share a single pass.
        QMetaObject::invokeMethod(const_cast<CFindListModel *>(this), &CFindListModel::dropGoneRows,
                                  Qt::QueuedConnection);
    }
}

void CFindListModel::loadAll() const
{
    QList<int> rows;
    for (int row = 0; row < m_notes.size(); ++row) {
        if (isPending(row))
            rows.append(row);
    }
    load(rows);
}

void CFindListModel::dropGoneRows()
{
    m_dropQueued = false;
    const auto gone = [this](int row) {
        return !m_notes.at(row) && !m_ids.isEmpty() && m_goneIds.contains(m_ids.at(row));
    };
    // Going from the end keeps the row numbers still to be checked valid, and neighbouring gone
    // rows leave in one removal. With rows 2, 3 and 6 of 8 gone, row 6 goes first, then 2 to 3
    // together.
    for (int last = int(m_notes.size()) - 1; last >= 0; --last) {
        if (!gone(last))
            continue;
        int first = last;
        while (first > 0 && gone(first - 1))
            --first;
        beginRemoveRows(QModelIndex(), first, last);
        m_notes.remove(first, last - first + 1);
        m_ids.remove(first, last - first + 1);
        endRemoveRows();
        last = first;
    }
    m_goneIds.clear();
    // load() lowers the waiting count only for rows it was asked for, so other rows of a gone id
    // may still be counted; a fresh count corrects that.
    forgetCounts();
}

void CFindListModel::forgetCounts()
{
    m_rowsOfNote = {};
    m_pendingRowsOfId = {};
    m_rowsCounted = false;
}

int CFindListModel::rowOf(const CNoteItem *note, Pending pending) const
{
    if (!isListed(note, pending))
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
    // With no ids isPending() is false for each row, so a listing of objects never calls the
    // loader.
    m_ids.clear();
    m_idsSorted = false;
    m_goneIds.clear();
    m_loader = {};
    endResetModel();
}

void CFindListModel::setNoteIds(const QList<int> &localIds, const NoteLoader &loader)
{
    beginResetModel();
    m_listedValues.clear();
    forgetCounts();
    m_ids = localIds;
    // isPending() accepts only positive ids, so a row with id 0 or less would stay blank for good.
    // Ids 4, 0, 9 give two rows.
    if (std::any_of(m_ids.cbegin(), m_ids.cend(), [](int id) { return id <= 0; }))
        m_ids.removeIf([](int id) { return id <= 0; });
    // Sized after the filtering, because both lists must stay the same length and match row by
    // row.
    m_notes = QList<CNoteItem *>(m_ids.size(), nullptr);
    m_idsSorted = std::is_sorted(m_ids.cbegin(), m_ids.cend());
    m_goneIds.clear();
    m_loader = loader;
    endResetModel();
}

void CFindListModel::clear()
{
    if (m_notes.isEmpty())
        return;
    beginResetModel();
    m_notes.clear();
    m_ids.clear();
    m_goneIds.clear();
    m_loader = {};
    m_listedValues.clear();
    forgetCounts();
    endResetModel();
}

void CFindListModel::removeNoteAt(int row)
{
    if (row < 0 || row >= m_notes.size())
        return;
    beginRemoveRows(QModelIndex(), row, row);
    // Must be read before the two takeAt() calls, as isPending() looks into both lists at this
    // row.
    const bool pending = isPending(row);
    const CNoteItem *note = m_notes.takeAt(row);
    const int id = m_ids.isEmpty() ? 0 : m_ids.takeAt(row);
    if (m_rowsCounted) {
        if (note) {
            const auto it = m_rowsOfNote.find(note);
            if (it != m_rowsOfNote.end() && --it.value() <= 0)
                m_rowsOfNote.erase(it);
        } else if (pending) {
            const auto it = m_pendingRowsOfId.find(id);
            if (it != m_pendingRowsOfId.end() && --it.value() <= 0)
                m_pendingRowsOfId.erase(it);
        }
    }
    // The kept tool tip values stay while another row still shows the note. Pending::Skip keeps
    // this from loading anything between the begin and end of the removal.
    if (note && !isListed(note, Pending::Skip))
        m_listedValues.remove(note);
    endRemoveRows();
}

// Has to be called before the note changes, since it copies the present values; a later call for
// the same note leaves the first copy alone.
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

// A note shows only its day, any other type also the time to the second; an invalid date-time
// gives empty text.
QString CFindListModel::dateTimeText(int type, const QDateTime &setAt)
{
    return setAt.toString(type == TypeNote ? QStringLiteral("yyyy-MM-dd") : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

QVariant CFindListModel::data(const QModelIndex &index, int role) const
{
    if (!index.isValid() || index.row() >= m_notes.size())
        return QVariant();
    const int column = index.column();
    // Answered before the note is needed, so asking for alignment or an unsupported role loads
    // nothing.
    if (role == Qt::TextAlignmentRole)
        return column == ColumnType ? QVariant(int(Qt::AlignHCenter | Qt::AlignVCenter)) : QVariant();
    if (role != NoteRole && role != Qt::DisplayRole && role != Qt::DecorationRole && role != Qt::ToolTipRole)
        return QVariant();
    if (isPending(index.row())) {
        // The view reads rows top down: the rows of a screen below this one come in the same call.
        QList<int> rows;
        // The batch stops at the last row: of 100 rows, asking for row 10 covers 10 to 73, asking
        // for row 90 covers 90 to 99.
        for (int row = index.row(); row < std::min(int(m_notes.size()), index.row() + kShownRows); ++row)
            rows.append(row);
        load(rows);
    }
    // Still null when the id was just found gone, or when the loader itself led to this read; the
    // cell stays blank then.
    const CNoteItem *note = m_notes.at(index.row());
    if (!note)
        return QVariant();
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
    default:
        break;
    }
    return QVariant();
}

QVariant CFindListModel::headerData(int section, Qt::Orientation orientation, int role) const
{
    if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 && section < m_headers.size())
        return m_headers.at(section);
    // Sections without a label of their own, and vertical headers, fall back to the base class.
    return QAbstractTableModel::headerData(section, orientation, role);
}

void CFindListModel::sort(int column, Qt::SortOrder order)
{
    if (column < 0 || column >= ColumnCount || m_notes.size() < 2)
        return;
    // The keys are the notes' own values, so every row needs its note.
    loadAll();
    emit layoutAboutToBeChanged({}, QAbstractItemModel::VerticalSortHint);
    // The keys once per row, not once per comparison.
    const int rows = int(m_notes.size());
    // Row numbers are sorted instead of the rows, so notes, ids and persistent indexes can all be
    // moved by the same result: ranked[new row] is the old row.
    QList<int> ranked(rows);
    std::iota(ranked.begin(), ranked.end(), 0);
    QList<qint64> times;
    QList<QString> titles;
    QList<int> types;
    if (column == ColumnDateTime) {
        times.reserve(rows);
        // As the column reads (wall-clock time): comparing local date-times converts them again
        // for every comparison. Rows without a time come first, as invalid date-times do.
        for (const CNoteItem *note : std::as_const(m_notes)) {
            const QDateTime at = note ? note->setAt() : QDateTime();
            // Days times milliseconds per day plus the time of day: one second past midnight on
            // Julian day 10 gives 864001000. The smallest qint64 puts rows without a valid time
            // before all others.
            times.append(at.isValid() ? at.date().toJulianDay() * 86400000 + at.time().msecsSinceStartOfDay()
                                      : std::numeric_limits<qint64>::min());
        }
    } else if (column == ColumnTitle) {
        titles.reserve(rows);
        for (const CNoteItem *note : std::as_const(m_notes))
            titles.append(note ? note->title() : QString());
    } else {
        types.reserve(rows);
        // A row whose note is gone has no type to read and sorts with the schedules.
        for (const CNoteItem *note : std::as_const(m_notes))
            types.append(note && note->type() == TypeNote ? 0 : 1);
    }
    const auto less = [&](int a, int b) {
        if (column == ColumnDateTime)
            return times.at(a) < times.at(b);
        if (column == ColumnTitle)
            return titles.at(a).localeAwareCompare(titles.at(b)) < 0;
        return types.at(a) < types.at(b);
    };
    // Descending swaps the arguments rather than reversing the result, so rows with equal keys
    // keep their order in both directions.
    std::stable_sort(ranked.begin(), ranked.end(),
                     [&](int a, int b) { return order == Qt::AscendingOrder ? less(a, b) : less(b, a); });

    QList<CNoteItem *> notes;
    notes.reserve(rows);
    QList<int> ids;
    ids.reserve(m_ids.size());
    QList<int> newRowOf(rows);
    for (int row = 0; row < rows; ++row) {
        notes.append(m_notes.at(ranked.at(row)));
        if (!m_ids.isEmpty())
            ids.append(m_ids.at(ranked.at(row)));
        // The inverse of ranked: with ranked 2, 0, 1, old row 2 moves to 0, old row 0 to 1 and old
        // row 1 to 2.
        newRowOf[ranked.at(row)] = row;
    }
    // The row counts are keyed by note and id, not by row, so they survive the reordering.
    m_notes = std::move(notes);
    m_ids = std::move(ids);
    // Ids now follow the column's order, so loadPendingRowsOf() may no longer use a binary search.
    m_idsSorted = false;

    // Persistent indexes, such as those a view's selection holds, have to be moved to the new
    // rows, or they would point at different notes.
    const QModelIndexList before = persistentIndexList();
    QModelIndexList after;
    after.reserve(before.size());
    for (const QModelIndex &old : before)
        after.append(index(newRowOf.at(old.row()), old.column()));
    changePersistentIndexList(before, after);
    emit layoutChanged({}, QAbstractItemModel::VerticalSortHint);
}
