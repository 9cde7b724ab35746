#include "CDlgFind.h"

#include "CDCTableWidget.h"
#include "CFindHost.h"
#include "CIconCellDelegate.h"
#include "CNoteItem.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace {

enum Column { ColumnType, ColumnDateTime, ColumnTitle, ColumnCount };

// The row's note travels in the first cell's user data.
constexpr int NoteRole = Qt::UserRole;

QIcon typeIcon(const CNoteItem *note)
{
    return QIcon(note->type() == TypeNote ? QStringLiteral(":/res/itemnote.png")
                                          : QStringLiteral(":/res/itemschedule.png"));
}

QString dateTimeText(const CNoteItem *note)
{
    return note->setAt().toString(note->type() == TypeNote ? QStringLiteral("yyyy-MM-dd")
                                                           : QStringLiteral("yyyy-MM-dd hh:mm:ss"));
}

CNoteItem *noteOfItem(const QTableWidgetItem *item)
{
    return item ? item->data(NoteRole).value<CNoteItem *>() : nullptr;
}

} // namespace

CDlgFind::CDlgFind(QWidget *parent)
    : QWidget(parent)
{
    setContentsMargins(0, 0, 0, 0);

    m_searchEdit = new QLineEdit(this);
    m_searchEdit->setObjectName(QStringLiteral("searchEdit"));
    connect(m_searchEdit, &QLineEdit::returnPressed, this, &CDlgFind::onFind);

    auto *findButton = new QPushButton(QIcon(QStringLiteral(":/res/find.png")), QString(), this);
    findButton->setObjectName(QStringLiteral("findButton"));
    findButton->setIconSize(QSize(16, 16));
    findButton->setToolTip(tr("Find"));
    findButton->setStatusTip(tr("Find"));
    connect(findButton, &QPushButton::clicked, this, &CDlgFind::onFind);

    auto *currentButton = new QPushButton(QIcon(QStringLiteral(":/res/current.png")), QString(), this);
    currentButton->setObjectName(QStringLiteral("currentButton"));
    currentButton->setIconSize(QSize(16, 16));
    currentButton->setToolTip(tr("All notes on the current month"));
    currentButton->setStatusTip(tr("All notes on the current month"));
    connect(currentButton, &QPushButton::clicked, this, &CDlgFind::onCurrent);

    m_noteTable = new CDCTableWidget(this);
    m_noteTable->setObjectName(QStringLiteral("noteTable"));
    m_noteTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_noteTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_noteTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_noteTable->setSortingEnabled(false);
    m_noteTable->setColumnCount(ColumnCount);
    m_noteTable->setHorizontalHeaderLabels({tr("Type"), tr("Date/Time"), tr("Title")});
    m_noteTable->setColumnWidth(ColumnType, 40);
    m_noteTable->setColumnWidth(ColumnDateTime, 100);
    m_noteTable->setColumnWidth(ColumnTitle, 160);
    m_noteTable->setItemDelegateForColumn(ColumnType, new CIconCellDelegate(m_noteTable));
    connect(m_noteTable, &QTableWidget::itemSelectionChanged, this, &CDlgFind::onItemSelectionChanged);
    connect(m_noteTable, &QTableWidget::itemDoubleClicked, this, &CDlgFind::onItemDoubleClicked);
    connect(m_noteTable, &CDCTableWidget::newNote, this, &CDlgFind::onNewNote);
    connect(m_noteTable, &CDCTableWidget::editNote, this, &CDlgFind::editNote);
    connect(m_noteTable, &CDCTableWidget::deleteNote, this, &CDlgFind::deleteNote);

    auto *searchRow = new QHBoxLayout;
    searchRow->addWidget(m_searchEdit, 1);
    searchRow->addWidget(findButton, 0);
    searchRow->addWidget(currentButton, 0);

    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(2, 2, 2, 0);
    layout->addLayout(searchRow);
    layout->addWidget(m_noteTable);
}

CDlgFind::~CDlgFind()
{
    // The table dies after us: its last selection signals must not reach a half-destroyed pane.
    m_noteTable->disconnect(this);
    for (CNoteItem *note : std::as_const(m_listedNotes))
        disconnectNote(note);
}

void CDlgFind::setHost(CFindHost *host)
{
    m_host = host;
    m_noteTable->setHost(host);
}

CNoteItem *CDlgFind::selectedNote() const
{
    const QModelIndexList rows = m_noteTable->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    return noteOfItem(m_noteTable->item(rows.first().row(), ColumnType));
}

int CDlgFind::rowOf(const CNoteItem *note) const
{
    for (int row = m_noteTable->rowCount() - 1; row >= 0; --row) {
        if (noteOfItem(m_noteTable->item(row, ColumnType)) == note)
            return row;
    }
    return -1;
}

void CDlgFind::selectNote(CNoteItem *note)
{
    QScopedValueRollback<bool> guard(m_updatingSelection, true);
    const int row = note ? rowOf(note) : -1;
    if (row < 0)
        m_noteTable->clearSelection();
    else
        m_noteTable->selectRow(row);
}

void CDlgFind::removeNoteRow(CNoteItem *note)
{
    const int row = rowOf(note);
    if (row < 0)
        return;
    m_listedNotes.removeOne(note);
    // A note no longer listed has nothing more to tell the pane.
    if (!m_listedNotes.contains(note))
        disconnectNote(note);
    m_noteTable->removeRow(row);
}

void CDlgFind::clearList()
{
    m_noteTable->clearSelection();
    for (CNoteItem *note : std::as_const(m_listedNotes))
        disconnectNote(note);
    for (int row = m_noteTable->rowCount() - 1; row >= 0; --row)
        m_noteTable->removeRow(row);
    m_listedNotes.clear();
}

void CDlgFind::listNotes(const QList<CNoteItem *> &notes)
{
    m_searchText.clear();
    m_searchEdit->clear();
    showNotes(notes);
}

void CDlgFind::disconnectNote(CNoteItem *note)
{
    disconnect(note, &CNoteItem::dataChanged, this, &CDlgFind::onNoteItemDataChanged);
    disconnect(note, &CEntityItem::itemStateChanged, this, &CDlgFind::onNoteItemStateChanged);
    disconnect(note, &CNoteItem::isDeleting, this, &CDlgFind::onNoteItemDeleting);
}

void CDlgFind::showNotes(const QList<CNoteItem *> &notes)
{
    clearList();
    for (CNoteItem *note : notes) {
        if (!note)
            continue;
        m_listedNotes.append(note);
        connect(note, &CNoteItem::dataChanged, this, &CDlgFind::onNoteItemDataChanged, Qt::UniqueConnection);
        connect(note, &CEntityItem::itemStateChanged, this, &CDlgFind::onNoteItemStateChanged,
                Qt::UniqueConnection);
        // The store may destroy a listed note; its row must go before the pointer dangles.
        connect(note, &CNoteItem::isDeleting, this, &CDlgFind::onNoteItemDeleting, Qt::UniqueConnection);
        const int row = m_noteTable->rowCount();
        m_noteTable->insertRow(row);
        fillRow(row, note);
    }
}

void CDlgFind::fillRow(int row, const CNoteItem *note)
{
    auto *typeItem = new QTableWidgetItem;
    typeItem->setData(NoteRole, QVariant::fromValue(const_cast<CNoteItem *>(note)));
    typeItem->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    typeItem->setToolTip(note->type() == TypeNote ? tr("Note") : tr("Schedule"));
    m_noteTable->setItem(row, ColumnType, typeItem);

    auto *dateItem = new QTableWidgetItem;
    dateItem->setToolTip(dateTimeText(note));
    m_noteTable->setItem(row, ColumnDateTime, dateItem);

    auto *titleItem = new QTableWidgetItem;
    titleItem->setToolTip(note->title());
    m_noteTable->setItem(row, ColumnTitle, titleItem);

    updateRow(row, note);
}

void CDlgFind::updateRow(int row, const CNoteItem *note)
{
    // Tool tips are left as they were filled; only the shown values follow the note.
    m_noteTable->item(row, ColumnType)->setIcon(typeIcon(note));
    m_noteTable->item(row, ColumnDateTime)->setText(dateTimeText(note));
    m_noteTable->item(row, ColumnTitle)->setText(note->title());
}

void CDlgFind::refreshList()
{
    // The remembered note may be destroyed while the new list is fetched.
    const QPointer<CNoteItem> remembered = selectedNote();
    QList<CNoteItem *> notes;
    if (m_host)
        notes = m_searchText.isEmpty() ? m_host->notesOfMonth() : m_host->searchNotes(m_searchText);
    showNotes(notes);
    if (m_host)
        m_host->showNote(remembered.data(), true, true);
}

void CDlgFind::refreshIfListingMonth()
{
    if (m_searchText.isEmpty())
        refreshList();
}

void CDlgFind::onFind()
{
    // Searched as typed: blanks around the text count.
    m_searchText = m_searchEdit->text();
    if (m_searchText.isEmpty())
        onCurrent();
    else
        refreshList();
}

void CDlgFind::onCurrent()
{
    m_searchText.clear();
    m_searchEdit->clear();
    refreshList();
}

void CDlgFind::onNoteItemDataChanged()
{
    auto *note = qobject_cast<CNoteItem *>(sender());
    if (!note)
        return;
    const int row = rowOf(note);
    if (row >= 0)
        updateRow(row, note);
}

void CDlgFind::onNoteItemStateChanged()
{
    auto *note = qobject_cast<CNoteItem *>(sender());
    if (note && note->state() == StateDeleted)
        removeNoteRow(note);
}

void CDlgFind::onNoteItemDeleting()
{
    // Still a CNoteItem here: the signal comes from its destructor body.
    auto *note = qobject_cast<CNoteItem *>(sender());
    if (!note)
        return;
    // Notes die when the store lets them go, possibly while the main window itself is being torn
    // down: drop the row without telling the host, and leave no other row selected behind its back.
    QScopedValueRollback<bool> guard(m_updatingSelection, true);
    const bool wasSelected = selectedNote() == note;
    while (rowOf(note) >= 0)
        removeNoteRow(note);
    m_listedNotes.removeAll(note);
    if (wasSelected)
        m_noteTable->clearSelection();
}

void CDlgFind::onItemSelectionChanged()
{
    if (m_updatingSelection)
        return;
    QScopedValueRollback<bool> guard(m_updatingSelection, true);
    if (m_host)
        m_host->showNote(selectedNote(), true, false);
}

void CDlgFind::onItemDoubleClicked(QTableWidgetItem *item)
{
    // The selected row decides, not the clicked cell.
    Q_UNUSED(item);
    if (!m_host || m_host->isEditorOpen())
        return;
    m_host->onEdit(selectedNote());
}

void CDlgFind::onNewNote()
{
    if (!m_host)
        return;
    CNoteItem *note = selectedNote();
    if (note)
        m_host->onNew(note->setAt().date());
    else
        m_host->onNew();
}
