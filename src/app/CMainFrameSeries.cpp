// Changes to one occurrence of a series: the scope question and the plan applied through the engine.
#include "CMainFrame.h"

#include "CCalendarView.h"
#include "CDlgEditNote.h"
#include "CNoteItem.h"
#include "COccurrenceQuery.h"

#include <QMessageBox>
#include <QPushButton>

// Routes saves and deletions that touch a repeating note through one sequence: find the occurrence
// meant, settle the scope, let CSeriesEdit turn both into a plan, apply that plan through the
// engine, then reload the calendar. The scope question is shared with moves. It gives no value
// when cancelled, which only deleting and moving allow; saving falls back to the whole series. A
// plan stops at its first error, and steps already applied stay.
std::optional<CSeriesScope> CMainFrame::askSeriesScope(SeriesChange change)
{
    QString title;
    QString question;
    switch (change) {
    case SeriesChange::Save:
        title = tr("Save");
        question = tr("This note repeats. Save the change for which occurrences?");
        break;
    case SeriesChange::Delete:
        title = tr("Delete");
        question = tr("This note repeats. Delete which occurrences?");
        break;
    case SeriesChange::Move:
        title = tr("Move");
        question = tr("This note repeats. Move which occurrences?");
        break;
    }
    QMessageBox box(QMessageBox::Question, title, question, QMessageBox::NoButton, this);
    QPushButton *one = box.addButton(tr("This occurrence"), QMessageBox::AcceptRole);
    QPushButton *following = box.addButton(tr("This and following"), QMessageBox::AcceptRole);
    QPushButton *all = box.addButton(tr("All"), QMessageBox::AcceptRole);
    box.setDefaultButton(one);
    // Saving offers no way back (the editor has handed its copy over): Escape means all, as an
    // edit of a note always did.
    if (change == SeriesChange::Save)
        box.setEscapeButton(all);
    else
        box.setEscapeButton(box.addButton(QMessageBox::Cancel));
    box.exec();
    if (box.clickedButton() == one)
        return CSeriesScope::ThisOccurrence;
    if (box.clickedButton() == following)
        return CSeriesScope::ThisAndFollowing;
    if (box.clickedButton() == all)
        return CSeriesScope::All;
    return std::nullopt;
}

// Looks for the series' occurrences within the single day and takes the first. An invalid day, or
// a day without an occurrence, gives the series' own start; a null series gives an invalid
// QDateTime.
QDateTime CMainFrame::occurrenceOn(CNoteItem *series, const QDate &day)
{
    if (!series || !day.isValid())
        return series ? series->setAt() : QDateTime();
    const QList<QDateTime> starts = COccurrenceQuery(dbManager).occurrencesOf(series, day, day);
    return starts.isEmpty() ? series->setAt() : starts.front();
}

// Applies inserts, then saves, then deletes, and returns the first error, or an empty string when
// all went through. A plan that already carries an error changes nothing.
QString CMainFrame::applySeriesPlan(CSeriesEdit::Plan &plan)
{
    if (!plan.error.isEmpty())
        return plan.error;
    QString error;
    while (!plan.inserts.isEmpty() && error.isEmpty()) {
        // Taking the note out of the plan first means the list keeps just those not yet tried. The
        // engine keeps a note it accepts; one it refuses is still ours and is freed here.
        CNoteItem *note = plan.inserts.takeFirst();
        error = engine.addNote(note);
        if (!error.isEmpty())
            delete note;
    }
    while (!plan.saves.isEmpty() && error.isEmpty()) {
        CNoteItem *copy = plan.saves.takeFirst();
        error = engine.saveEdit(copy);
        if (!error.isEmpty())
            delete copy;
    }
    for (CNoteItem *note : std::as_const(plan.deletes)) {
        if (error.isEmpty())
            error = engine.deleteNote(note);
    }
    return error;
}

// False means the source is no series and the copy is still the caller's. True means the save was
// dealt with here and the copy is gone, even if an error was shown.
bool CMainFrame::saveSeriesEdit(CNoteItem *source, CNoteItem *copy)
{
    if (!source->isSeries())
        return false;
    // The editor knows which occurrence was opened; the series' own start stands in when there is
    // no panel or it names none.
    const QDateTime original = editorPanel && editorPanel->occurrence().isValid() ? editorPanel->occurrence()
                                                                                  : source->setAt();
    const CSeriesScope scope = askSeriesScope(SeriesChange::Save).value_or(CSeriesScope::All);
    CSeriesEdit::Plan plan = CSeriesEdit::save(*source, dbManager.overridesOf(source->recurrence().seriesUid), original,
                                               *copy, scope);
    // The plan is built from *copy, so the copy has to live until this point.
    delete copy;
    const QString error = applySeriesPlan(plan);
    if (!error.isEmpty())
        showError(error);
    // Every day of the page may have changed.
    calendarView->refresh();
    return true;
}

// The result tells whether the request was handled here, not whether something was deleted: a
// cancelled question also returns true, so the caller does not go on to delete the note as a plain
// one.
bool CMainFrame::deleteFromSeries(CNoteItem *note)
{
    if (!note)
        return false;
    // An override is a note of its own, so its series is looked up by the shared seriesUid.
    CNoteItem *series = note->isOverride() ? dbManager.findSeries(note->recurrence().seriesUid) : note;
    if (!series || !series->isSeries())
        return false;
    QDateTime original;
    std::optional<CSeriesScope> scope;
    if (note->isOverride()) {
        // The occurrence changed on its own goes, and its series does not bring it back.
        original = note->recurrence().recurrenceId;
        if (QMessageBox::question(this, tr("Delete"), tr("Do you want to delete the note \"%1\"?").arg(note->title()),
                                  QMessageBox::Ok | QMessageBox::Cancel)
            != QMessageBox::Ok)
            return true;
        scope = CSeriesScope::ThisOccurrence;
    } else {
        original = occurrenceOn(series, calendarView->selectedNoteDate());
        scope = askSeriesScope(SeriesChange::Delete);
        if (!scope)
            return true;
    }
    CSeriesEdit::Plan plan = CSeriesEdit::remove(*series, dbManager.overridesOf(series->recurrence().seriesUid),
                                                 original, *scope);
    const QString error = applySeriesPlan(plan);
    if (!error.isEmpty())
        showError(error);
    calendarView->refresh();
    return true;
}
