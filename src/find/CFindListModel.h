#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>

#include <functional>

class CNoteItem;

// The find pane's rows: one per listed note, in the order given. A listing is either of note
// objects (the month's) or of local ids (a search's, up to the whole account): an id row gets its
// object from the loader when the view shows it or a caller asks for it, so a listing makes no
// objects for rows nobody looks at. Text and icon are read from the note when the view asks;
// tool tips keep the values the row was first shown with, copied only for a note about to change.
// The model neither owns nor watches the notes: the pane tells it of changes and ends.
class CFindListModel : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CFindListModel)

public:
    enum Column { ColumnType, ColumnDateTime, ColumnTitle, ColumnCount };
    // The row's note, in every column.
    static constexpr int NoteRole = Qt::UserRole;
    // The objects of listed ids, in the same places; null for a note that is gone or hidden.
    using NoteLoader = std::function<QList<CNoteItem *>(const QList<int> &localIds)>;
    // What lookups do with id rows whose note has not been asked for yet: load the notes (a
    // match by local id is confirmed by the object the loader hands out) or leave them be
    // (while a note is being destroyed, say, when nothing may be loaded).
    enum class Pending { Load, Skip };

    explicit CFindListModel(QObject *parent = nullptr);

    void setHeaderLabels(const QStringList &labels);

    // Every listed note, loading those not asked for yet; notes found gone are left out.
    QList<CNoteItem *> notes() const;
    CNoteItem *noteAt(int row, Pending pending = Pending::Load) const;
    bool isListed(const CNoteItem *note, Pending pending = Pending::Load) const;
    // The last row of the note, -1 when it is not listed.
    int rowOf(const CNoteItem *note, Pending pending = Pending::Load) const;

    // Replaces all rows in one reset (nulls are left out).
    void setNotes(const QList<CNoteItem *> &notes);
    // Replaces all rows in one reset with rows of these local ids. A row whose note the loader
    // finds gone leaves the list soon after (not while the view is reading cells).
    void setNoteIds(const QList<int> &localIds, const NoteLoader &loader);
    void clear();
    void removeNoteAt(int row);
    // Keeps the note's present type, title and date for its tool tips, unless kept already.
    void keepListedValues(const CNoteItem *note);
    // The note of the row has changed: its cells are read again.
    void noteChanged(int row);

    int rowCount(const QModelIndex &parent = QModelIndex()) const override;
    int columnCount(const QModelIndex &parent = QModelIndex()) const override;
    QVariant data(const QModelIndex &index, int role = Qt::DisplayRole) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;
    // Stable, so equal keys keep the listing's order; a negative column restores nothing and
    // leaves the rows as they are.
    void sort(int column, Qt::SortOrder order = Qt::AscendingOrder) override;

    static QString dateTimeText(int type, const QDateTime &setAt);

private:
    // What the row's tool tips show: the note as it was when listed.
    struct Listed
    {
        int type;
        QDateTime setAt;
        QString title;
    };

    void forgetCounts();
    void countRows() const;
    // Loads the id rows among these that wait for their note, in one call of the loader.
    void load(const QList<int> &rows) const;
    void loadAll() const;
    void loadPendingRowsOf(int localId) const;
    bool isPending(int row) const
    {
        return !m_notes.at(row) && !m_ids.isEmpty() && m_ids.at(row) > 0 && !m_goneIds.contains(m_ids.at(row));
    }
    void dropGoneRows();

    // Null for an id row not loaded yet, or whose note was found gone.
    mutable QList<CNoteItem *> m_notes;
    // Empty for a listing of objects; otherwise each row's local id.
    QList<int> m_ids;
    // A search lists its ids in order, so rows of an id are found by halving until a sort.
    bool m_idsSorted = false;
    // Ids the loader found gone: their rows wait to be dropped.
    mutable QSet<int> m_goneIds;
    NoteLoader m_loader;
    // Only notes changed since the listing have an entry; the others still hold their values.
    QHash<const CNoteItem *, Listed> m_listedValues;
    // Rows per loaded note and per id still waiting, counted when first asked: most listings are
    // never asked, and counting 100k rows at every fill would cost as much as the fill.
    mutable QHash<const CNoteItem *, int> m_rowsOfNote;
    mutable QHash<int, int> m_pendingRowsOfId;
    mutable bool m_rowsCounted = false;
    mutable bool m_dropQueued = false;
    mutable bool m_loading = false;
    QStringList m_headers;
};
