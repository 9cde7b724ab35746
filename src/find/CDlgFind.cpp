#include "CDlgFind.h"

#include "CDCTableWidget.h"
#include "CFindHost.h"
#include "CFindListModel.h"
#include "CIconCellDelegate.h"
#include "CTextCellDelegate.h"
#include "CNoteEvents.h"
#include "CNoteItem.h"

#include <QAction>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QScopedValueRollback>
#include <QVBoxLayout>

namespace {

constexpr int ColumnType = CFindListModel::ColumnType;
constexpr int ColumnDateTime = CFindListModel::ColumnDateTime;
constexpr int ColumnTitle = CFindListModel::ColumnTitle;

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

    // Deleted notes are not listed here; this looks for the text in the trash instead. An action
    // of the search field, so that the pane keeps its width.
    QAction *trashAction = m_searchEdit->addAction(QIcon(QStringLiteral(":/res/delete.png")),
                                                   QLineEdit::TrailingPosition);
    trashAction->setObjectName(QStringLiteral("trashAction"));
    trashAction->setText(tr("In the trash"));
    trashAction->setToolTip(tr("Find the text among the deleted notes"));
    trashAction->setStatusTip(tr("Find the text among the deleted notes"));
    connect(trashAction, &QAction::triggered, this, [this] { emit searchTrash(m_searchEdit->text().trimmed()); });

    m_noteModel = new CFindListModel(this);
    m_noteModel->setHeaderLabels({tr("Type"), tr("Date/Time"), tr("Title")});
    m_noteTable = new CDCTableWidget(this);
    m_noteTable->setObjectName(QStringLiteral("noteTable"));
    m_noteTable->setModel(m_noteModel);
    m_noteTable->setSelectionMode(QAbstractItemView::SingleSelection);
    m_noteTable->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_noteTable->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // A header click sorts; by date until then.
    m_noteTable->horizontalHeader()->setSortIndicator(ColumnDateTime, Qt::AscendingOrder);
    m_noteTable->setSortingEnabled(true);
    m_noteTable->setColumnWidth(ColumnType, 40);
    m_noteTable->setColumnWidth(ColumnDateTime, 100);
    m_noteTable->setColumnWidth(ColumnTitle, 160);
    m_noteTable->horizontalHeader()->setStretchLastSection(true);
    connect(m_noteTable->horizontalHeader(), &QHeaderView::sectionClicked, this, [this] { m_headerClicked = true; });
    m_noteTable->setItemDelegateForColumn(ColumnType, new CIconCellDelegate(m_noteTable));
    auto *texts = new CTextCellDelegate(m_noteTable);
    m_noteTable->setItemDelegateForColumn(ColumnDateTime, texts);
    m_noteTable->setItemDelegateForColumn(ColumnTitle, texts);
    connect(m_noteTable->selectionModel(), &QItemSelectionModel::selectionChanged, this,
            &CDlgFind::onItemSelectionChanged);
    connect(m_noteTable, &QAbstractItemView::doubleClicked, this, &CDlgFind::onItemDoubleClicked);
    connect(m_noteTable, &CDCTableWidget::newNote, this, &CDlgFind::onNewNote);
    connect(m_noteTable, &CDCTableWidget::editNote, this, &CDlgFind::editNote);
    connect(m_noteTable, &CDCTableWidget::deleteNote, this, &CDlgFind::deleteNote);
    // Every note's changes through one connection each; the slots look for the note's rows.
    const CNoteEvents *events = CNoteEvents::instance();
    connect(events, &CNoteEvents::noteAboutToChange, this, &CDlgFind::onNoteItemAboutToChange);
    connect(events, &CNoteEvents::noteDataChanged, this, &CDlgFind::onNoteItemDataChanged);
    connect(events, &CNoteEvents::noteStateChanged, this, &CDlgFind::onNoteItemStateChanged);
    // The store may destroy a listed note; its row must go before the pointer dangles.
    connect(events, &CNoteEvents::noteDeleting, this, &CDlgFind::onNoteItemDeleting);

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
    m_noteTable->selectionModel()->disconnect(this);
    CNoteEvents::instance()->disconnect(this);
}

void CDlgFind::setHost(CFindHost *host)
{
    m_host = host;
    m_noteTable->setHost(host);
}

QList<CNoteItem *> CDlgFind::listedNotes() const
{
    return m_noteModel->notes();
}

CNoteItem *CDlgFind::selectedNote() const
{
    const QModelIndexList rows = m_noteTable->selectionModel()->selectedRows();
    if (rows.isEmpty())
        return nullptr;
    return m_noteModel->noteAt(rows.first().row());
}

int CDlgFind::rowOf(const CNoteItem *note) const
{
    return m_noteModel->rowOf(note);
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
    m_noteModel->removeNoteAt(row);
}

void CDlgFind::clearList()
{
    m_noteTable->clearSelection();
    // All rows in one reset: one by one costs the header view a pass per row.
    m_noteModel->clear();
}

void CDlgFind::listNotes(const QList<CNoteItem *> &notes)
{
    m_searchText.clear();
    m_searchEdit->clear();
    showNotes(notes);
}

void CDlgFind::showNotes(const QList<CNoteItem *> &notes)
{
    clearList();
    // The rows in one reset; the view reads their cells when it paints.
    m_noteModel->setNotes(notes);
    applySort();
}

// A listing of notes (the month, a day) is shown in the header's order, by date unless a header
// was clicked. Sorting needs every row's note: a search, which loads only the rows shown, keeps
// the store's order until a header is clicked.
void CDlgFind::applySort()
{
    const QHeaderView *header = m_noteTable->horizontalHeader();
    m_noteModel->sort(header->sortIndicatorSection(), header->sortIndicatorOrder());
}

void CDlgFind::refreshList()
{
    // The remembered note may be destroyed while the new list is fetched.
    const QPointer<CNoteItem> remembered = selectedNote();
    if (!m_host) {
        showNotes({});
    } else if (m_searchText.isEmpty()) {
        showNotes(m_host->notesOfMonth());
    } else {
        // A search may list the whole account: rows get their notes when shown or asked for.
        const QList<int> ids = m_host->searchNoteIds(m_searchText);
        clearList();
        m_noteModel->setNoteIds(ids, [this](const QList<int> &localIds) {
            return m_host ? m_host->notesOfIds(localIds) : QList<CNoteItem *>(localIds.size(), nullptr);
        });
        if (m_headerClicked)
            applySort();
    }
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

void CDlgFind::onNoteItemAboutToChange(CNoteItem *note)
{
    // Tool tips keep the values of the listing.
    m_noteModel->keepListedValues(note);
}

void CDlgFind::onNoteItemDataChanged(CNoteItem *note)
{
    if (note && m_noteModel->isListed(note))
        m_noteModel->noteChanged(rowOf(note));
}

void CDlgFind::onNoteItemStateChanged(CNoteItem *note)
{
    if (note && note->state() == StateDeleted && m_noteModel->isListed(note))
        removeNoteRow(note);
}

void CDlgFind::onNoteItemDeleting(CNoteItem *note)
{
    // Still a CNoteItem here: the signal comes from its destructor body.
    if (!note || !m_noteModel->isListed(note, CFindListModel::Pending::Skip))
        return;
    // Notes die when the store lets them go, possibly while the main window itself is being torn
    // down: drop the row without telling the host, and leave no other row selected behind its back.
    // Nothing is loaded now: a row of the note's id not shown yet loads its note when shown.
    QScopedValueRollback<bool> guard(m_updatingSelection, true);
    const QModelIndexList selected = m_noteTable->selectionModel()->selectedRows();
    const bool wasSelected = !selected.isEmpty()
                             && m_noteModel->noteAt(selected.first().row(), CFindListModel::Pending::Skip) == note;
    for (int row = m_noteModel->rowOf(note, CFindListModel::Pending::Skip); row >= 0;
         row = m_noteModel->rowOf(note, CFindListModel::Pending::Skip))
        m_noteModel->removeNoteAt(row);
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

void CDlgFind::onItemDoubleClicked(const QModelIndex &index)
{
    // The selected row decides, not the clicked cell.
    Q_UNUSED(index);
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
