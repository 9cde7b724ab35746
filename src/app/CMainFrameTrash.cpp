// The trash, a note's history and backups of the notebook.
#include "CMainFrame.h"

#include "CCalendarView.h"
#include "CDlgFind.h"
#include "CDlgHistory.h"
#include "CDlgTrash.h"
#include "CNoteItem.h"
#include "CSettings.h"

#include <QAction>
#include <QDate>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QStandardPaths>
#include <QStatusBar>

namespace {

// Daily backups kept in the program's data folder.
const int kDailyBackupsKept = 7;

} // namespace

// Needs deleteAction to exist already, as the two entries of the Edit menu are placed relative to
// it.
void CMainFrame::createTrashActions(QMenu *fileMenu, QMenu *editMenu)
{
    trashAction = new QAction(tr("Trash..."), this);
    historyAction = new QAction(tr("History..."), this);
    backUpAction = new QAction(tr("Back Up Notebook..."), this);
    restoreBackupAction = new QAction(tr("Restore From Backup..."), this);
    connect(trashAction, &QAction::triggered, this, &CMainFrame::onTrash);
    connect(historyAction, &QAction::triggered, this, &CMainFrame::onHistory);
    connect(backUpAction, &QAction::triggered, this, &CMainFrame::onBackUp);
    connect(restoreBackupAction, &QAction::triggered, this, &CMainFrame::onRestoreBackup);
    fileMenu->addSeparator();
    fileMenu->addAction(backUpAction);
    fileMenu->addAction(restoreBackupAction);
    // insertAction() puts the entry before the given action, hence the index plus one: with Delete
    // at 3, History goes before the action at 4. If Delete is last, value() gives null and the
    // entry is appended; if Delete is not in the menu, -1 + 1 puts it first.
    editMenu->insertAction(editMenu->actions().value(editMenu->actions().indexOf(deleteAction) + 1), historyAction);
    // The menu is read again because History has just been inserted; the order becomes Delete,
    // History, Trash.
    editMenu->insertAction(editMenu->actions().value(editMenu->actions().indexOf(historyAction) + 1), trashAction);
}

// Brings the store in line with the settings: history limit first, then expired trash, then the
// daily backup, which therefore holds the notebook after the trash was emptied.
void CMainFrame::applyStoreSettings()
{
    const CSettings *settings = globalSettings();
    // The cast comes before the multiplication: 2048 MB is 2147483648 bytes, one more than a
    // 32-bit int holds.
    if (settings)
        dbManager.setHistorySizeLimit(qint64(settings->historyLimitMB()) * 1024 * 1024);
    // Without settings the trash still expires, after 30 days, while the history limit is left
    // alone and no backup is made.
    dbManager.emptyExpiredTrash(settings ? settings->trashDays() : 30);
    if (settings && settings->dailyBackup())
        dailyBackup();
}

// At most one a day, at start; the oldest go beyond the last seven.
void CMainFrame::dailyBackup()
{
    const QDir dir(QStandardPaths::writableLocation(QStandardPaths::AppDataLocation) + QStringLiteral("/backups"));
    // mkpath() also succeeds when the folder is already there, so a false result means it cannot
    // be created.
    if (!dir.mkpath(QStringLiteral(".")))
        return;
    // Year, month and day in this order, with leading zeros, make the order of names the order of
    // dates; the clearing below depends on it.
    const QString today = dir.filePath(
        QStringLiteral("notebook-%1.mirelo").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"))));
    // The file itself marks the day as done, so a second start on the same day writes nothing.
    if (QFileInfo::exists(today))
        return;
    const QString error = dbManager.backupTo(today);
    if (!error.isEmpty()) {
        // A failure is only logged, without a message box, and returning here leaves the older
        // backups untouched.
        qWarning("daily backup failed: %s", qPrintable(error));
        return;
    }
    // Sorted by name, the oldest backup is first and today's is counted too. With nine files the
    // loop removes the first two and leaves seven.
    QStringList kept = dir.entryList({QStringLiteral("notebook-*.mirelo")}, QDir::Files, QDir::Name);
    while (kept.size() > kDailyBackupsKept)
        QFile::remove(dir.filePath(kept.takeFirst()));
}

void CMainFrame::onTrash()
{
    onTrashSearch(QString());
}

void CMainFrame::onTrashSearch(const QString &text)
{
    if (!requireLogin())
        return;
    CDlgTrash dialog(dbManager, this);
    dialog.setSearchText(text);
    // Queuing the upload can leave the engine unsettled, and requestDateRefresh() then only
    // collects the day. The flush right after it shows the restored note without waiting for the
    // timer.
    connect(&dialog, &CDlgTrash::restored, this, [this](CNoteItem *note) {
        engine.queueUpload(note);
        requestDateRefresh(note->setAt().date());
        flushDateRefresh();
        findPane->refreshIfListingMonth();
        refreshUiState();
    });
    dialog.exec();
}

void CMainFrame::onHistory()
{
    CNoteItem *note = calendarView->selectedNote();
    if (!note || !requireLogin())
        return;
    CDlgHistory dialog(dbManager, *note, this);
    connect(&dialog, &CDlgHistory::restoreWanted, this,
            [this](int localId, const QString &title, const QByteArray &content) {
        // The dialog hands over a local id, not a pointer, and the note is looked up at the moment
        // of restoring; if it is no longer found, nothing happens.
        CNoteItem *current = dbManager.findNoteByLocalId(localId);
        if (!current)
            return;
        // The old title and content go into a copy and through saveEdit(), the way a plain edit
        // does, so the engine handles the change. The copy is freed here only if the engine
        // refuses it.
        CNoteItem *copy = CSyncEngine::copyForEdit(*current);
        copy->setTitle(title);
        copy->setContent(content);
        const QString error = engine.saveEdit(copy);
        if (!error.isEmpty()) {
            delete copy;
            showError(error);
        }
        flushDateRefresh();
        showNote(current, true, true);
    });
    connect(&dialog, &CDlgHistory::restoreAsCopyWanted, this,
            [this](int localId, const QString &title, const QByteArray &content) {
        const CNoteItem *current = dbManager.findNoteByLocalId(localId);
        if (!current)
            return;
        // A separate new note takes the type and date of the current one and the old title and
        // content. Nothing else is carried over, its recurrence included.
        auto *copy = new CNoteItem;
        copy->setState(StateNew);
        copy->setType(current->type());
        copy->setSetAt(current->setAt());
        copy->setTitle(title);
        copy->setContent(content);
        const QString error = engine.addNote(copy);
        if (!error.isEmpty()) {
            delete copy;
            showError(error);
            return;
        }
        flushDateRefresh();
        findPane->refreshIfListingMonth();
        showNote(copy, true, true);
    });
    dialog.exec();
}

void CMainFrame::onBackUp()
{
    const QString file = QFileDialog::getSaveFileName(
        this, tr("Back Up Notebook"),
        QDir::home().filePath(
            QStringLiteral("notebook-%1.mirelo").arg(QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd")))),
        tr("Mirelo notebooks (*.mirelo);;All files (*)"));
    if (!file.isEmpty())
        backUpNotebook(file);
}

bool CMainFrame::backUpNotebook(const QString &file)
{
    // Both names are made absolute, so a relative name can be compared with a full one. The check
    // comes before backupTo(), which would otherwise be given the open notebook as its target.
    if (QFileInfo(file).absoluteFilePath() == QFileInfo(dbManager.databaseName()).absoluteFilePath()) {
        showError(tr("The backup cannot replace the notebook itself."));
        return false;
    }
    const QString error = dbManager.backupTo(file);
    if (!error.isEmpty()) {
        showError(error);
        return false;
    }
    // The qualified call is needed because the member statusBar hides QMainWindow's function of
    // that name. The message goes after 5000 ms.
    QMainWindow::statusBar()->showMessage(tr("Notebook backed up to %1").arg(file), 5000);
    return true;
}

void CMainFrame::onRestoreBackup()
{
    const QString file = QFileDialog::getOpenFileName(this, tr("Restore From Backup"), QDir::homePath(),
                                                      tr("Mirelo notebooks (*.mirelo);;All files (*)"));
    if (file.isEmpty())
        return;
    if (QMessageBox::question(this, tr("Restore From Backup"),
                              tr("Replace every note of this notebook with the backup's? Changes not yet sent are "
                                 "lost."),
                              QMessageBox::Ok | QMessageBox::Cancel)
        != QMessageBox::Ok)
        return;
    // Restoring logs the account out, so the login follows, but only after a success;
    // restoreNotebook() shows its own error.
    if (restoreNotebook(file)) {
        QMessageBox::information(this, tr("Restore From Backup"),
                                 tr("The notebook was restored. Please log in again."));
        onLogin();
    }
}

// False means either that an unsaved edit was not settled, with nothing changed yet, or that the
// restore failed after the account had been closed.
bool CMainFrame::restoreNotebook(const QString &file)
{
    if (!settleUnsavedEdit())
        return false;
    showCalendar();
    // The account closes first (views, queues and the server login let go of the file's notes);
    // the restored file's local ids are not this one's.
    session.logOut();
    clearViews();
    // The engine has to stop before the file is replaced, or it could go on working with notes of
    // the old store.
    engine.stopForClearedStore();
    const QString error = dbManager.restoreFrom(file);
    // Title and actions are brought up to date before the error check, since the logout has
    // happened either way.
    refreshTitle();
    refreshUiState();
    if (!error.isEmpty()) {
        showError(error);
        return false;
    }
    return true;
}
