// The month page's context menus (a chip's, a day's) and its printing: File > Print... and
// Export Month as PDF... render the page as it is shown, lunar labels included when on.
#include "CMainFrame.h"

#include "CCalendarScene.h"
#include "CCalendarView.h"
#include "CDlgEditNote.h"
#include "CDlgPickDate.h"
#include "CNoteItem.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QMenu>
#include <QMessageBox>
#include <QPainter>
#include <QPdfWriter>
#include <QPrintDialog>
#include <QPrinter>
#include <QStandardPaths>

#include <QPointer>

// Builds the context menus of the month page and puts the page on paper or into a PDF. A menu
// request from the calendar view creates a fresh menu, which popUp shows and lets delete itself.
// Moving and copying a note to another date work on a separate copy that goes to the sync engine,
// and settleDateChange finishes both the same way. Printing and PDF export differ only in their
// paint device and share renderMonth.
void CMainFrame::addPrintActions(QMenu *menu)
{
    printAction = menu->addAction(tr("Print..."), this, &CMainFrame::onPrint);
    printAction->setStatusTip(tr("Print the month page"));
    exportPdfAction = menu->addAction(tr("Export Month as PDF..."), this, &CMainFrame::onExportMonthPdf);
    exportPdfAction->setStatusTip(tr("Save the month page as a PDF file"));
}

void CMainFrame::connectPageMenus()
{
    connect(calendarView, &CCalendarView::noteMenuRequested, this,
            [this](CNoteItem *note, QPoint at) { popUp(createNoteMenu(note), at); });
    connect(calendarView, &CCalendarView::dayMenuRequested, this,
            [this](QDate date, QPoint at) { popUp(createDayMenu(date), at); });
}

// Takes over the menu: it is deleted when it closes, so it must come from new and must not be used
// afterwards. popup returns at once, which is why the actions hold their own data instead of
// relying on the caller's.
void CMainFrame::popUp(QMenu *menu, QPoint at)
{
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(at);
}

// The menu belongs to the window until popUp makes it delete itself. The actions keep a QPointer,
// which turns null when the note is destroyed, and then do nothing.
QMenu *CMainFrame::createNoteMenu(CNoteItem *note)
{
    auto *menu = new QMenu(this);
    // The note may go (a pass, a logout) while the menu is open.
    const QPointer<CNoteItem> guarded(note);
    menu->addAction(tr("Open"), this, [this, guarded] {
        if (guarded)
            onEdit(guarded.data());
    });
    menu->addAction(tr("Delete"), this, [this, guarded] {
        if (guarded)
            onDelete(guarded.data());
    });
    menu->addSeparator();
    addDateAction(menu, tr("Move to Date..."), tr("Move to Date"), note, &CMainFrame::moveNoteToDate);
    addDateAction(menu, tr("Copy to Date..."), tr("Copy to Date"), note, &CMainFrame::copyNoteToDate);
    return menu;
}

// Adds an action that asks for a date and passes note and date to the given member function, so
// move and copy share one path. The dialog starts at the note's own date.
void CMainFrame::addDateAction(QMenu *menu, const QString &text, const QString &title, CNoteItem *note,
                               QString (CMainFrame::*apply)(CNoteItem *, const QDate &))
{
    // The note may go (a pass, a logout) while the menu or the date dialog is open.
    const QPointer<CNoteItem> guarded(note);
    menu->addAction(text, this, [this, title, guarded, apply] {
        if (!guarded)
            return;
        const QDate date = askDate(title, guarded->setAt().date());
        // A cancelled dialog gives an invalid date. The note is tested a second time because the
        // dialog ran an event loop in which it may have been deleted.
        if (date.isValid() && guarded)
            (this->*apply)(guarded.data(), date);
    });
}

QMenu *CMainFrame::createDayMenu(const QDate &date)
{
    auto *menu = new QMenu(this);
    menu->addAction(tr("New Note"), this, [this, date] { onNew(date); });
    menu->addAction(tr("New Schedule"), this, [this, date] {
        onNew(date);
        // onNew returns without an editor when no account is open, and then there is nothing to
        // switch to a schedule.
        if (isEditorOpen())
            editorPanel->startAsSchedule();
    });
    return menu;
}

// Returns an invalid date when the dialog is cancelled; callers test for that.
QDate CMainFrame::askDate(const QString &title, const QDate &initial)
{
    CDlgPickDate dialog(this, title, initial);
    return dialog.exec() == QDialog::Accepted ? dialog.date() : QDate();
}

// Returns the error text, or an empty string on success and also when the call is ignored for a
// missing note, an invalid date or an open editor.
QString CMainFrame::moveNoteToDate(CNoteItem *note, const QDate &date)
{
    if (!note || !date.isValid() || isEditorOpen())
        return QString();
    CNoteItem *copy = CSyncEngine::copyForEdit(*note);
    // Only the day changes: a note at 14:30 on 3 May moved to 10 May is set at 14:30 on 10 May.
    copy->setSetAt(QDateTime(date, note->setAt().time()));
    return settleDateChange(copy, engine.saveEdit(copy));
}

QString CMainFrame::copyNoteToDate(CNoteItem *note, const QDate &date)
{
    if (!note || !date.isValid() || isEditorOpen())
        return QString();
    // A new item rather than copyForEdit, which is for changing an existing note: this one has to
    // be stored as a note of its own. Type, title, time of day and content are carried over.
    auto *copy = new CNoteItem;
    copy->setType(note->type());
    copy->setTitle(note->title());
    copy->setSetAt(QDateTime(date, note->setAt().time()));
    copy->setContent(note->content());
    copy->setState(StateNew);
    return settleDateChange(copy, engine.addNote(copy));
}

// Ends a move or copy after the engine has answered. An error means the engine did not take the
// copy, so it is deleted here; on success it must not be touched. The changed days are redrawn at
// once.
QString CMainFrame::settleDateChange(CNoteItem *copy, const QString &error)
{
    if (!error.isEmpty()) {
        delete copy;
        showError(error);
        return error;
    }
    flushDateRefresh();
    refreshUiState();
    return QString();
}

// Scales the whole scene, not just the part scrolled into view, into the target without
// distortion. A page of 1000 by 700 in a target of 2000 by 2000 is drawn at 2000 by 1400.
void CMainFrame::renderMonth(QPainter *painter, const QRectF &target)
{
    QGraphicsScene *scene = calendarView->scene();
    const QRectF page = calendarView->calendarScene()->sceneRect();
    scene->render(painter, target, page, Qt::KeepAspectRatio);
}

void CMainFrame::onPrint()
{
    QPrinter printer(QPrinter::HighResolution);
    // Set before the dialog opens, so that landscape is the starting choice and the user can still
    // change it.
    printer.setPageOrientation(QPageLayout::Landscape);
    QPrintDialog dialog(&printer, this);
    dialog.setWindowTitle(tr("Print the month page"));
    if (dialog.exec() != QDialog::Accepted)
        return;
    // The painter's destructor ends the print job when the method returns.
    QPainter painter(&printer);
    renderMonth(&painter, QRectF(painter.viewport()));
}

void CMainFrame::onExportMonthPdf()
{
    const QDate month = calendarView->calendarScene()->shownDate();
    QString folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
    if (folder.isEmpty())
        folder = QDir::homePath();
    // Suggests the shown month as the name, for example 2024-05.pdf, which also sorts by date in a
    // folder.
    const QString suggested = QDir(folder).filePath(month.toString(QStringLiteral("yyyy-MM")) + QStringLiteral(".pdf"));
    const QString path = QFileDialog::getSaveFileName(this, tr("Export Month as PDF"), suggested,
                                                      tr("PDF files (*.pdf)"));
    if (path.isEmpty())
        return;
    const QString error = exportMonthPdf(path);
    if (!error.isEmpty())
        showError(error);
}

// Returns an error text, or an empty string when the file was written; showing the error is left
// to the caller.
QString CMainFrame::exportMonthPdf(const QString &path)
{
    // Checked before the writer is used, since painting would replace the contents of the chosen
    // file.
    if (CDlgEditNote::isNotesStore(path))
        return tr("'%1' holds notes: an export never writes over it.").arg(path);
    QPdfWriter writer(path);
    writer.setPageOrientation(QPageLayout::Landscape);
    writer.setTitle(windowTitle());
    writer.setCreator(QStringLiteral("Mirelo"));
    QPainter painter;
    if (!painter.begin(&writer))
        return tr("Fail to open file '%1'").arg(path);
    renderMonth(&painter, QRectF(painter.viewport()));
    // Finishes the document while the writer still exists, before success is reported.
    painter.end();
    return QString();
}
