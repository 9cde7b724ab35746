#pragma once

#include <QAbstractTableModel>
#include <QDateTime>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>

class CNoteItem;

// The find pane's rows: one per listed note, in the order given. Text and icon are read from the
// note when the view asks, so listing touches no note at all; tool tips keep the values of the
// listing, copied only for a note about to change. The model neither owns nor watches the notes:
// the pane tells it of changes and ends.
class CFindListModel : public QAbstractTableModel
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CFindListModel)

public:
    enum Column { ColumnType, ColumnDateTime, ColumnTitle, ColumnCount };
    // The row's note, in every column.
    static constexpr int NoteRole = Qt::UserRole;

    explicit CFindListModel(QObject *parent = nullptr);

    void setHeaderLabels(const QStringList &labels);

    const QList<CNoteItem *> &notes() const { return m_notes; }
    CNoteItem *noteAt(int row) const;
    bool isListed(const CNoteItem *note) const;
    // The last row of the note, -1 when it is not listed.
    int rowOf(const CNoteItem *note) const;

    // Replaces all rows in one reset (nulls are left out).
    void setNotes(const QList<CNoteItem *> &notes);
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

    QList<CNoteItem *> m_notes;
    // Only notes changed since the listing have an entry; the others still hold their values.
    QHash<const CNoteItem *, Listed> m_listedValues;
    // Rows per note, counted when first asked: most listings are never asked, and counting
    // 100k notes at every fill would cost as much as the fill.
    mutable QHash<const CNoteItem *, int> m_rowsOfNote;
    mutable bool m_rowsCounted = false;
    QStringList m_headers;
};
