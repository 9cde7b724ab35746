/*
 * Turns an edit or removal of one occurrence into a plan of notes to insert, save and delete, and
 * writes to no store itself. Both entry points first widen the scope to the whole series when the
 * occurrence is the first one, then build modified copies, so the notes passed in stay unchanged.
 * Overrides are tied to their series by its uid plus the start the rule gave the occurrence. Any
 * change that moves the series or splits it must therefore move exceptions and override ties by
 * the same number of seconds, or they would point at times the rule no longer produces.
 */
#include "CSeriesEdit.h"

#include "CNoteItem.h"
#include "CRecurrenceRule.h"
#include "ItemCodes.h"

namespace {

// A copy to save in the note's place, as an editor's copy is.
CNoteItem *copyOf(const CNoteItem &note)
{
    auto *copy = new CNoteItem;
    copy->copyFrom(note, false);
    copy->setLocalId(note.localId());
    copy->setServerId(note.serverId());
    copy->setContent(note.content());
    // A note still marked new keeps that state; any other state becomes modified, so the saved
    // copy counts as changed.
    copy->setState(note.state() == StateNew ? StateNew : StateModified);
    return copy;
}

// Copies what the user can edit and leaves ids, state and recurrence alone. Callers set the
// recurrence afterwards, because it differs by scope.
void takeFields(CNoteItem &target, const CNoteItem &edited)
{
    target.setType(edited.type());
    target.setTitle(edited.title());
    target.setSetAt(edited.setAt());
    target.setEndAt(edited.endAt());
    target.setContent(edited.content());
    target.setAttachments(edited.attachments());
}

CNoteItem *overrideAt(const QList<CNoteItem *> &overrides, const QDateTime &originalStart)
{
    for (CNoteItem *note : overrides) {
        // Matched by the start the series gave the occurrence, not by the note's own start, which
        // the user may have moved.
        if (note->recurrence().recurrenceId == originalStart)
            return note;
    }
    return nullptr;
}

// The series' rule ended before `at`: COUNT becomes the number of earlier occurrences, any
// other rule gets an UNTIL just before it.
QString ruleEndingBefore(const CNoteItem &series, const QDateTime &at, QString *error)
{
    QString why;
    const CRecurrenceRule rule = CRecurrenceRule::parse(series.recurrence().rule, series.setAt(), &why);
    // An empty result is the failure signal that both callers test, and the reason is then in
    // *error.
    if (!rule.isValid()) {
        *error = QStringLiteral("the series' rule cannot be cut (%1)").arg(why);
        return QString();
    }
    CRecurrenceParts parts = rule.parts();
    if (parts.count > 0) {
        // With COUNT=10 and `at` on the fourth occurrence, this gives COUNT=3.
        parts.count = rule.countBefore(at);
    } else {
        // UNTIL includes its own moment, so one second less leaves out the occurrence at `at`. It
        // has to be written as a date with time: a bare date could not separate that occurrence
        // from an earlier moment of the same day.
        parts.until = at.addSecs(-1);
        parts.untilIsDate = false;
    }
    return parts.toText();
}

} // namespace

// Frees the copies that are still listed. The notes in deletes belong to someone else and are left
// alone. A caller that takes a note over must remove it from its list first, or it is freed here
// as well.
CSeriesEdit::Plan::~Plan()
{
    qDeleteAll(inserts);
    qDeleteAll(saves);
}

CSeriesEdit::Plan CSeriesEdit::save(const CNoteItem &series, const QList<CNoteItem *> &overrides,
                                    const QDateTime &originalStart, const CNoteItem &edited, CSeriesScope scope)
{
    Plan plan;
    // How far the user moved the occurrence, in seconds: from 09:00 to 10:30 is 5400, and an
    // earlier start gives a negative value.
    const qint64 shift = originalStart.secsTo(edited.setAt());
    // Nothing comes before the first occurrence, so a split there would leave an empty earlier
    // series; the whole series is changed instead.
    if (scope == CSeriesScope::ThisAndFollowing && originalStart <= series.setAt())
        scope = CSeriesScope::All;

    if (scope == CSeriesScope::ThisOccurrence) {
        CNoteRecurrence recurrence;
        // The override gets the series' uid and the original start but no rule, so it does not
        // repeat by itself.
        recurrence.seriesUid = series.recurrence().seriesUid;
        recurrence.recurrenceId = originalStart;
        if (recurrence.seriesUid.isEmpty()) {
            // A series made without a uid gets one now, so that the override can name it.
            CNoteItem *named = copyOf(series);
            CNoteRecurrence withUid = series.recurrence();
            withUid.seriesUid = CNoteRecurrence::newUid();
            named->setRecurrence(withUid);
            plan.saves.append(named);
            recurrence.seriesUid = withUid.seriesUid;
        }
        // An occurrence that already has an override gets a changed copy of that note with the
        // same ids. A second insert would leave two notes for one occurrence.
        if (CNoteItem *existing = overrideAt(overrides, originalStart)) {
            CNoteItem *copy = copyOf(*existing);
            takeFields(*copy, edited);
            copy->setRecurrence(recurrence);
            plan.saves.append(copy);
            return plan;
        }
        auto *note = new CNoteItem;
        takeFields(*note, edited);
        note->setRecurrence(recurrence);
        note->setState(StateNew);
        plan.inserts.append(note);
        return plan;
    }

    if (scope == CSeriesScope::All) {
        CNoteItem *copy = copyOf(series);
        takeFields(*copy, edited);
        // takeFields has just set the start to that of the edited occurrence, which may lie weeks
        // into the series. The series keeps its own first day and moves by the shift only:
        // starting 1 March 09:00, with the 8 March occurrence moved to 10:00, it now starts 1
        // March 10:00. The end follows from the edited duration.
        copy->setSetAt(series.setAt().addSecs(shift));
        if (edited.endAt().isValid())
            copy->setEndAt(copy->setAt().addSecs(edited.setAt().secsTo(edited.endAt())));
        CNoteRecurrence recurrence = series.recurrence();
        // The rule comes from the edit, while the uid and the exceptions stay those of the series.
        recurrence.rule = edited.recurrence().rule;
        if (recurrence.rule.isEmpty()) {
            // No longer a series: its exceptions and overrides go with the rule.
            recurrence = CNoteRecurrence();
            plan.deletes = overrides;
        } else {
            if (recurrence.seriesUid.isEmpty())
                recurrence.seriesUid = CNoteRecurrence::newUid();
            // Exceptions name exact starts, so they must move with the series or the removed
            // occurrences would come back.
            for (QDateTime &exception : recurrence.exceptions)
                exception = exception.addSecs(shift);
            // Only the tie to the series moves; the override keeps the start and content the user
            // gave it. Without a shift the ties still fit and the overrides need no saving.
            if (shift != 0) {
                for (const CNoteItem *override : overrides) {
                    CNoteItem *moved = copyOf(*override);
                    CNoteRecurrence tied = override->recurrence();
                    tied.recurrenceId = tied.recurrenceId.addSecs(shift);
                    moved->setRecurrence(tied);
                    plan.saves.append(moved);
                }
            }
        }
        copy->setRecurrence(recurrence);
        // The series goes in front of its overrides in the list of saves.
        plan.saves.prepend(copy);
        return plan;
    }

    // This and following: the series ends before the occurrence; a new one starts there.
    QString error;
    // The cut is tried before any copy is made, so a rule that cannot be cut yields a plan with
    // nothing but the error.
    const QString ended = ruleEndingBefore(series, originalStart, &error);
    if (ended.isEmpty()) {
        plan.error = error;
        return plan;
    }
    CNoteItem *earlier = copyOf(series);
    CNoteRecurrence before = series.recurrence();
    before.rule = ended;
    CNoteRecurrence after;
    // The second half needs a uid of its own, so that overrides can tell the two series apart.
    after.seriesUid = CNoteRecurrence::newUid();
    after.rule = edited.recurrence().rule;
    // Unchanged counted rule: the new series keeps the occurrences the old one had left.
    const CRecurrenceRule old = CRecurrenceRule::parse(series.recurrence().rule, series.setAt());
    if (after.rule == series.recurrence().rule && old.parts().count > 0) {
        CRecurrenceParts parts = old.parts();
        // COUNT=10 cut at the fourth occurrence leaves 3 in the old series and gives 7 to the new
        // one. The lower bound of 1 matters because a count of 0 is treated as having no COUNT.
        parts.count = std::max(1, parts.count - old.countBefore(originalStart));
        after.rule = parts.toText();
    }
    before.exceptions.clear();
    for (const QDateTime &exception : series.recurrence().exceptions) {
        // Exceptions before the cut stay as they are; later ones go to the new series, moved by
        // the shift like its occurrences.
        if (exception < originalStart)
            before.exceptions.append(exception);
        else
            after.exceptions.append(exception.addSecs(shift));
    }
    earlier->setRecurrence(before);
    plan.saves.append(earlier);

    auto *following = new CNoteItem;
    takeFields(*following, edited);
    following->setRecurrence(after);
    following->setState(StateNew);
    plan.inserts.append(following);
    for (const CNoteItem *override : overrides) {
        // Earlier overrides need no change, since the shortened series keeps its uid.
        if (override->recurrence().recurrenceId < originalStart)
            continue;
        CNoteItem *moved = copyOf(*override);
        CNoteRecurrence tied = override->recurrence();
        // Both halves of the tie change: the uid to the new series, the original start by the
        // shift.
        tied.seriesUid = after.seriesUid;
        tied.recurrenceId = tied.recurrenceId.addSecs(shift);
        moved->setRecurrence(tied);
        plan.saves.append(moved);
    }
    return plan;
}

CSeriesEdit::Plan CSeriesEdit::remove(const CNoteItem &series, const QList<CNoteItem *> &overrides,
                                      const QDateTime &originalStart, CSeriesScope scope)
{
    Plan plan;
    if (scope == CSeriesScope::ThisAndFollowing && originalStart <= series.setAt())
        scope = CSeriesScope::All;
    if (scope == CSeriesScope::All) {
        plan.deletes = overrides;
        // The plan lists the caller's own note, not a copy, so `series` must outlive the use of
        // the plan. The cast is needed because the list holds non-const pointers; nothing is
        // written through it here.
        plan.deletes.prepend(const_cast<CNoteItem *>(&series));
        return plan;
    }
    if (scope == CSeriesScope::ThisOccurrence) {
        CNoteItem *copy = copyOf(series);
        CNoteRecurrence recurrence = series.recurrence();
        // Removing the same occurrence twice adds no second exception.
        if (!recurrence.exceptions.contains(originalStart))
            recurrence.exceptions.append(originalStart);
        std::sort(recurrence.exceptions.begin(), recurrence.exceptions.end());
        copy->setRecurrence(recurrence);
        plan.saves.append(copy);
        // The exception only silences the rule; an override is a note of its own and has to be
        // deleted too.
        if (CNoteItem *existing = overrideAt(overrides, originalStart))
            plan.deletes.append(existing);
        return plan;
    }
    QString error;
    const QString ended = ruleEndingBefore(series, originalStart, &error);
    if (ended.isEmpty()) {
        plan.error = error;
        return plan;
    }
    CNoteItem *copy = copyOf(series);
    CNoteRecurrence recurrence = series.recurrence();
    recurrence.rule = ended;
    // The shortened rule produces nothing from the cut on, so exceptions there have no occurrence
    // left to exclude.
    recurrence.exceptions.erase(std::remove_if(recurrence.exceptions.begin(), recurrence.exceptions.end(),
                                               [&](const QDateTime &at) { return at >= originalStart; }),
                                recurrence.exceptions.end());
    copy->setRecurrence(recurrence);
    plan.saves.append(copy);
    // Overrides from the cut on go with their occurrences; earlier ones still belong to the
    // shortened series.
    for (CNoteItem *override : overrides) {
        if (override->recurrence().recurrenceId >= originalStart)
            plan.deletes.append(override);
    }
    return plan;
}
