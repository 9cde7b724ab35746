// Calendar files: File > Import Calendar... and Export Calendar..., .ics files dropped onto the
// month page or named on the command line.
#include "CMainFrame.h"

#include "CCalendarFileDrop.h"
#include "CCalendarView.h"
#include "CDlgFind.h"
#include "CDlgLogin.h"
#include "CDlgRegister.h"
#include "CIcalExporter.h"
#include "CIcalImporter.h"
#include "CNoteItem.h"

#include <QFileDialog>
#include <QFileInfo>
#include <QInputDialog>
#include <QMessageBox>
#include <QProgressDialog>
#include <QSaveFile>
#include <QStatusBar>
#include <QTimer>

namespace {
// Skipped components listed in the summary's details, at most.
const int kListedSkips = 200;
} // namespace

// Connects the two ways a file arrives without a menu command: a drop on the month page, and the
// name kept in pendingCalendarFile until an account opens. Both end in importCalendarFile, started
// from a zero timer so that the signal's handlers finish before any dialog runs.
void CMainFrame::setUpCalendarFiles()
{
    auto *drop = new CCalendarFileDrop(calendarView->viewport());
    connect(drop, &CCalendarFileDrop::filesDropped, this, [this](const QStringList &files) {
        // After the drop has ended: the import shows dialogs of its own.
        QTimer::singleShot(0, this, [this, files] {
            for (const QString &file : files)
                importCalendarFile(file);
        });
    });
    // A file waiting for a login (opened with the program, dropped before logging in) is taken
    // once an account is open.
    connect(&session, &CAccountSession::accountChanged, this, [this] {
        // The exchange empties the slot before the import starts, so a further accountChanged
        // during the import's dialogs does not take the same file twice.
        if (!pendingCalendarFile.isEmpty() && hasAnyLogin())
            QTimer::singleShot(0, this, [this] { importCalendarFile(std::exchange(pendingCalendarFile, QString())); });
    });
}

// Only remembers the name; takeStartCalendarFile or the accountChanged handler does the import.
void CMainFrame::openCalendarFileAtStart(const QString &fileName)
{
    pendingCalendarFile = fileName;
}

// Called once a start-up file may be taken. It either imports at once or leaves the name for
// accountChanged; importing during an automatic login would show the login-required box for an
// account about to open.
void CMainFrame::takeStartCalendarFile()
{
    if (pendingCalendarFile.isEmpty())
        return;
    // A remembered login still on its way opens the account, and accountChanged takes the file.
    if (!hasAnyLogin() && engine.pendingOperation() == OpAutoLogin)
        return;
    importCalendarFile(std::exchange(pendingCalendarFile, QString()));
}

void CMainFrame::onImportCalendar()
{
    if (!requireLogin())
        return;
    const QString fileName = QFileDialog::getOpenFileName(this, tr("Import Calendar"), QString(),
                                                          tr("iCalendar files (*.ics *.ical *.ifb);;All files (*)"));
    if (!fileName.isEmpty())
        importCalendarFile(fileName);
}

// Imports one file, then moves the calendar to it, queues the notes for the server and reports the
// result. Without an account it stores the name, asks for a login and returns; the accountChanged
// handler calls it again later.
void CMainFrame::importCalendarFile(const QString &fileName)
{
    if (!hasAnyLogin()) {
        // Stored before the question, because requireLogin returns as soon as the form is open and
        // the login finishes after this method has ended.
        pendingCalendarFile = fileName;
        if (!requireLogin()) {
            // Waits only while a login or registration is under way.
            const bool loggingIn = (loginPanel && !loginPanel->isHidden())
                                   || (registerPanel && !registerPanel->isHidden());
            if (!loggingIn)
                pendingCalendarFile.clear();
            return;
        }
        pendingCalendarFile.clear();
    }
    const QString shownName = QFileInfo(fileName).fileName();
    CIcalImporter importer(dbManager);
    // Shown only for files that take a while; the store is written after the last step.
    QProgressDialog progress(tr("Reading %1...").arg(shownName), tr("Cancel"), 0, 0, this);
    progress.setWindowTitle(tr("Import Calendar"));
    progress.setWindowModality(Qt::WindowModal);
    // In milliseconds: an import expected to be quicker than this shows no dialog.
    progress.setMinimumDuration(400);
    // Otherwise the dialog would reset and hide itself when the value reaches the maximum, while
    // importFile may still be working.
    progress.setAutoReset(false);
    // The importer calls this with its steps; the result turns false once Cancel was pressed. The
    // dialog is captured by reference, so it has to outlive the importFile call.
    importer.setProgress([&progress](int done, int total) {
        progress.setMaximum(total);
        progress.setValue(done);
        return !progress.wasCanceled();
    });
    const bool imported = importer.importFile(fileName);
    // Closes the progress dialog, which no longer does so by itself, before an error box or the
    // summary appears.
    progress.reset();
    if (!imported) {
        showError(tr("%1 was not imported: %2").arg(shownName, importer.error()));
        return;
    }

    // Where the notes are: the month of the first one, when the file has any.
    const QList<CNoteItem *> first = dbManager.visibleNotesOf(importer.noteIds().mid(0, 1));
    if (!first.isEmpty() && first.first())
        calendarView->showMonth(first.first()->setAt().date(), true);
    else
        calendarView->refresh();
    todayAction->setEnabled(!calendarView->isCurrentMonth());
    findPane->refreshIfListingMonth();
    // Sending needs a server login; with a local account, or when no note came in, nothing is
    // queued.
    if (hasServerLogin() && !importer.noteIds().isEmpty())
        engine.queueUnsent();
    refreshUiState();

    const QString summary = tr("%1: %2 added, %3 updated, %4 skipped.")
                                .arg(shownName)
                                .arg(importer.added())
                                .arg(importer.updated())
                                .arg(importer.skipped());
    statusBar->showMessage(summary, 10000);
    // An import with nothing skipped and no remarks ends with the status bar message; the box
    // below is for results that need reading.
    if (importer.skipped() == 0 && importer.remarks().isEmpty())
        return;
    QStringList details;
    for (const CIcalImporter::Skip &skip : importer.skips().mid(0, kListedSkips))
        details << tr("Skipped: %1").arg(skip.text());
    // With 250 skipped components the details name 200 of them and end with a line for the
    // remaining 50.
    if (importer.skipped() > kListedSkips)
        details << tr("... and %n more.", nullptr, importer.skipped() - kListedSkips);
    for (const CIcalImporter::Skip &remark : importer.remarks().mid(0, kListedSkips))
        details << remark.text();
    QMessageBox box(QMessageBox::Information, tr("Info"), summary, QMessageBox::Ok, this);
    box.setDetailedText(details.join(QLatin1Char('\n')));
    box.exec();
}

// Offers the sets of notes that make sense now, asks for one and for a file name, and only then
// collects the notes.
void CMainFrame::onExportCalendar()
{
    if (!requireLogin())
        return;
    // The calendar's selection goes first; the find list's is used when the calendar has none.
    CNoteItem *selected = calendarView->selectedNote();
    if (!selected)
        selected = findPane->selectedNote();
    struct Choice
    {
        QString text;
        // Run after both dialogs were accepted, so that cancelling an export never loads the whole
        // store for "All notes".
        std::function<QList<CNoteItem *>()> notes;
    };
    QList<Choice> choices;
    if (selected)
        choices.append({tr("The selected note"), [selected] { return QList<CNoteItem *>{selected}; }});
    if (!findPane->searchText().isEmpty())
        choices.append(
            {tr("The notes found for \"%1\"").arg(findPane->searchText()), [this] { return findPane->listedNotes(); }});
    choices.append({tr("The notes of the month shown"), [this] { return calendarView->notesOfMonth(); }});
    choices.append({tr("All notes"), [this] {
                        dbManager.loadAllNotes();
                        return dbManager.loadedNotes();
                    }});
    QStringList texts;
    for (const Choice &choice : std::as_const(choices))
        texts << choice.text;
    bool ok = false;
    // The list is not editable, so the picked text is one of texts and indexOf below finds its
    // choice. Entry 0 is preselected: the selected note if there is one, else the search result,
    // else the month.
    const QString picked = QInputDialog::getItem(this, tr("Export Calendar"), tr("Export:"), texts, 0, false, &ok);
    if (!ok)
        return;
    QString fileName = QFileDialog::getSaveFileName(this, tr("Export Calendar"), QStringLiteral("mirelo.ics"),
                                                    tr("iCalendar files (*.ics)"));
    if (fileName.isEmpty())
        return;
    // A bare name gets the extension, "trip" becoming "trip.ics"; a name with any suffix stays as
    // typed.
    if (QFileInfo(fileName).suffix().isEmpty())
        fileName += QLatin1String(".ics");
    exportCalendarNotes(choices.at(texts.indexOf(picked)).notes(), fileName);
}

// Writes the notes to a file ordered by date and returns whether that worked; a failure has
// already been shown to the user.
bool CMainFrame::exportCalendarNotes(const QList<CNoteItem *> &notes, const QString &fileName)
{
    QList<CNoteItem *> sorted = notes;
    std::sort(sorted.begin(), sorted.end(), [](const CNoteItem *a, const CNoteItem *b) {
        // The local id settles equal times. std::sort does not keep the order of equal elements,
        // so without it the same notes could be written in a different order each time.
        return a->setAt() != b->setAt() ? a->setAt() < b->setAt() : a->localId() < b->localId();
    });
    CIcalExporter exporter(dbManager);
    const QByteArray calendar = exporter.exportNotes(sorted);
    QSaveFile file(fileName);
    // QSaveFile writes to a temporary file and replaces the target in commit. A failure at any of
    // the three steps leaves an existing file as it was.
    if (!file.open(QIODevice::WriteOnly) || file.write(calendar) != calendar.size() || !file.commit()) {
        showError(tr("Fail to open file '%1'").arg(fileName));
        return false;
    }
    // Counts the events in the output rather than the notes passed in, so the message reports what
    // was really written.
    const int written = int(calendar.count("BEGIN:VEVENT\r\n"));
    statusBar->showMessage(tr("%n note(s) exported to %1.", nullptr, written).arg(QFileInfo(fileName).fileName()),
                           10000);
    return true;
}
