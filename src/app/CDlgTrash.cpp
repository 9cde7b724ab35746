/*
 * Shows the store's trashed notes in a table and restores or purges them. reload() is the single
 * place that fills the table: it runs at construction, on each change of the search text and after
 * each attempted action, so the rows follow the store. The title cell of a row holds the note's
 * local id, which selectedId() reads back for the actions on one note.
 */
#include "CDlgTrash.h"

#include "CDatabaseManager.h"

#include <QDialogButtonBox>
#include <QHeaderView>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTableWidget>
#include <QVBoxLayout>

CDlgTrash::CDlgTrash(CDatabaseManager &store, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
{
    setWindowTitle(tr("Trash"));
    auto *layout = new QVBoxLayout(this);
    m_search = new QLineEdit(this);
    m_search->setPlaceholderText(tr("Search the trash"));
    m_search->setClearButtonEnabled(true);
    layout->addWidget(m_search);
    m_table = new QTableWidget(0, 4, this);
    m_table->setHorizontalHeaderLabels({tr("Title"), tr("Date"), tr("Deleted at"), tr("Where")});
    m_table->setSelectionBehavior(QAbstractItemView::SelectRows);
    m_table->setSelectionMode(QAbstractItemView::SingleSelection);
    m_table->setEditTriggers(QAbstractItemView::NoEditTriggers);
    m_table->horizontalHeader()->setSectionResizeMode(0, QHeaderView::Stretch);
    m_table->verticalHeader()->hide();
    layout->addWidget(m_table);
    auto *buttons = new QDialogButtonBox(this);
    m_restore = buttons->addButton(tr("Restore"), QDialogButtonBox::ActionRole);
    m_purge = buttons->addButton(tr("Delete forever"), QDialogButtonBox::ActionRole);
    m_empty = buttons->addButton(tr("Empty trash"), QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Close);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(m_restore, &QPushButton::clicked, this, &CDlgTrash::restoreSelected);
    connect(m_purge, &QPushButton::clicked, this, &CDlgTrash::purgeSelected);
    connect(m_empty, &QPushButton::clicked, this, &CDlgTrash::emptyAll);
    // The signal's text argument is dropped; reload() reads the field itself, so it works the same
    // when called directly.
    connect(m_search, &QLineEdit::textChanged, this, &CDlgTrash::reload);
    // Restore and Delete forever follow the selection, while Empty trash depends on the listing
    // and is set in reload().
    connect(m_table, &QTableWidget::itemSelectionChanged, this, [this] {
        m_restore->setEnabled(selectedId() > 0);
        m_purge->setEnabled(selectedId() > 0);
    });
    resize(640, 400);
    reload();
}

void CDlgTrash::reload()
{
    const QList<CDatabaseManager::TrashedNote> notes = m_store.trashedNotes(m_search->text());
    // Going to zero rows first discards the old cells and with them the selection, so no row stays
    // selected that now stands for another note.
    m_table->setRowCount(0);
    m_table->setRowCount(int(notes.size()));
    const QString format = QStringLiteral("yyyy-MM-dd hh:mm");
    for (int row = 0; row < notes.size(); ++row) {
        const CDatabaseManager::TrashedNote &note = notes.at(row);
        auto *title = new QTableWidgetItem(note.title);
        // Only column 0 carries the id; a change of the column order has to keep selectedId() in
        // step.
        title->setData(Qt::UserRole, note.localId);
        m_table->setItem(row, 0, title);
        m_table->setItem(row, 1, new QTableWidgetItem(note.setAt.toString(format)));
        m_table->setItem(row, 2, new QTableWidgetItem(note.deletedAt.toString(format)));
        m_table->setItem(row, 3,
                         new QTableWidgetItem(note.origin == CDatabaseManager::TrashOrigin::OtherDevice
                                                  ? tr("on another device")
                                                  : tr("here")));
    }
    m_restore->setEnabled(false);
    m_purge->setEnabled(false);
    // With a search text set, an empty table does not mean an empty trash, so the button stays on.
    // It goes off only when an unfiltered listing finds nothing.
    m_empty->setEnabled(!notes.isEmpty() || !m_search->text().isEmpty());
}

void CDlgTrash::setSearchText(const QString &text)
{
    // Changing the field's text fires textChanged, which runs reload(). Setting the text it
    // already holds fires nothing, so the table is not read again.
    m_search->setText(text);
}

// Returns 0 when no row is selected; callers take any id below 1 as no note.
int CDlgTrash::selectedId() const
{
    const QList<QTableWidgetItem *> items = m_table->selectedItems();
    // Rows are selected whole, so the list holds several cells of the same row and the first one
    // is enough to find it.
    if (items.isEmpty())
        return 0;
    const QTableWidgetItem *title = m_table->item(items.first()->row(), 0);
    return title ? title->data(Qt::UserRole).toInt() : 0;
}

void CDlgTrash::restoreSelected()
{
    const int id = selectedId();
    if (id < 1)
        return;
    QString error;
    CNoteItem *note = m_store.restoreFromTrash(id, &error);
    // A null note means the restore failed, and error then holds the text to show.
    if (!note)
        QMessageBox::warning(this, tr("Trash"), error);
    else
        emit restored(note);
    // Also after a failure, since the listing may no longer match the store.
    reload();
}

void CDlgTrash::purgeSelected()
{
    const int id = selectedId();
    if (id < 1)
        return;
    // Only OK goes on; closing the box by other means counts as Cancel.
    if (QMessageBox::question(this, tr("Delete forever"), tr("Delete the selected note for good?"),
                              QMessageBox::Ok | QMessageBox::Cancel)
        != QMessageBox::Ok)
        return;
    const QString error = m_store.purgeTrashed(id);
    if (!error.isEmpty())
        QMessageBox::warning(this, tr("Trash"), error);
    reload();
}

void CDlgTrash::emptyAll()
{
    if (QMessageBox::question(this, tr("Empty trash"), tr("Delete every note in the trash for good?"),
                              QMessageBox::Ok | QMessageBox::Cancel)
        != QMessageBox::Ok)
        return;
    // Takes no search text: the whole trash goes, not just the rows a search has left in the
    // table.
    const QString error = m_store.emptyTrash();
    if (!error.isEmpty())
        QMessageBox::warning(this, tr("Trash"), error);
    reload();
}
