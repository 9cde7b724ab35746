// End times, repetition and the agenda of mirelo-cli.
#include "CCliRunner.h"

#include "CCliOptions.h"
#include "CNoteItem.h"
#include "COccurrenceQuery.h"
#include "CRecurrenceRule.h"
#include "CSeriesEdit.h"
#include "ItemCodes.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

// Zero-padded, largest unit first and on a 24-hour clock, so lines sorted as text are also sorted
// by time.
const QString kFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");

} // namespace

// Expects note to carry its new start already; before is null when there is no earlier state to
// compare with. Without --end, a moved note keeps its length: 10:00 to 11:30 moved to 14:00 ends
// at 15:30. An accepted end stays on note even when the repetition is then refused, so note may be
// partly changed on false.
bool CCliRunner::applyTiming(CNoteItem &note, const CNoteItem *before, int *exitCode) const
{
    if (m_options.has(QStringLiteral("--end"))) {
        const QTime end = QTime::fromString(m_options.value(QStringLiteral("--end")), QStringLiteral("HH:mm"));
        if (!end.isValid()) {
            *exitCode = usage(tr("The end must read HH:MM."));
            return false;
        }
        if (!note.isSchedule()) {
            *exitCode = usage(tr("--end needs a schedule: give --time too."));
            return false;
        }
        // The end falls on the day of the start: 14:00 with 15:30 lasts 90 minutes, while 22:00
        // with 01:00 lands before the start and is refused.
        const QDateTime endAt(note.setAt().date(), end);
        if (endAt <= note.setAt()) {
            *exitCode = usage(tr("The end must come after the start."));
            return false;
        }
        note.setEndAt(endAt);
    } else if (before && before->endAt().isValid() && before->setAt() != note.setAt()) {
        // A moved schedule keeps its length.
        note.setEndAt(note.setAt().addSecs(before->setAt().secsTo(before->endAt())));
    }

    CNoteRecurrence recurrence = note.recurrence();
    if (m_options.has(QStringLiteral("--repeat"))) {
        const QString rule = m_options.value(QStringLiteral("--repeat")).trimmed();
        // Ends the repetition but leaves seriesUid as it was.
        if (rule.compare(QLatin1String("none"), Qt::CaseInsensitive) == 0) {
            recurrence.rule.clear();
            recurrence.exceptions.clear();
        } else {
            recurrence.rule = rule;
        }
    }
    // Runs without --repeat too, so a rule the note already had is parsed against a start that may
    // have moved. An existing uid is kept because saveSeriesEdit looks up the overrides by it.
    if (!recurrence.rule.isEmpty()) {
        QString error;
        if (!CRecurrenceRule::parse(recurrence.rule, note.setAt(), &error).isValid()) {
            *exitCode = usage(tr("The repetition is wrong: %1").arg(error));
            return false;
        }
        if (recurrence.seriesUid.isEmpty())
            recurrence.seriesUid = CNoteRecurrence::newUid();
    }
    note.setRecurrence(recurrence);
    return true;
}

// Lets CSeriesEdit work out the changes for the whole series, then carries them out in order:
// inserts, saves, deletes. Returns an empty string on success; the first error ends the work, with
// the steps before it left in place.
QString CCliRunner::saveSeriesEdit(const CNoteItem &series, const CNoteItem &edited)
{
    CSeriesEdit::Plan plan = CSeriesEdit::save(series, m_store.overridesOf(series.recurrence().seriesUid),
                                               series.setAt(), edited, CSeriesScope::All);
    if (!plan.error.isEmpty())
        return plan.error;
    // takeFirst() takes the note out of the plan, so after a refusal this loop holds the pointer
    // and must delete it.
    while (!plan.inserts.isEmpty()) {
        CNoteItem *note = plan.inserts.takeFirst();
        QString error = m_engine.addNote(note);
        if (!error.isEmpty()) {
            delete note;
            return error;
        }
    }
    while (!plan.saves.isEmpty()) {
        CNoteItem *copy = plan.saves.takeFirst();
        QString error = m_engine.saveEdit(copy);
        if (!error.isEmpty()) {
            delete copy;
            return error;
        }
    }
    // These notes are neither taken out of the plan nor deleted here, unlike the two lists above.
    for (CNoteItem *note : std::as_const(plan.deletes)) {
        QString error = m_engine.deleteNote(note);
        if (!error.isEmpty())
            return error;
    }
    return QString();
}

int CCliRunner::agenda()
{
    const QDate from = QDate::fromString(m_options.value(QStringLiteral("--from")), QStringLiteral("yyyy-MM-dd"));
    const QDate to = QDate::fromString(m_options.value(QStringLiteral("--to")), QStringLiteral("yyyy-MM-dd"));
    // Text in another form, or a day such as 30 February, gives an invalid date. Both checks come
    // before the account is opened.
    if (!from.isValid() || !to.isValid())
        return usage(tr("The dates must read YYYY-MM-DD."));
    if (to < from)
        return usage(tr("--to comes before --from."));
    int exitCode = Done;
    if (!openAccount(Reach::LocalOnly, &exitCode))
        return exitCode;

    const QList<COccurrence> occurrences = COccurrenceQuery(m_store).between(from, to);
    if (m_options.has(QStringLiteral("--json"))) {
        QJsonArray array;
        for (const COccurrence &occurrence : occurrences) {
            // An occurrence may have no valid end: JSON then gets an empty string, the plain line
            // a dash.
            const QDateTime end = occurrence.end();
            array.append(QJsonObject{
                {QStringLiteral("local_id"), occurrence.note->localId()},
                {QStringLiteral("title"), occurrence.note->title()},
                {QStringLiteral("type"), occurrence.note->type()},
                {QStringLiteral("start"), occurrence.start.toString(kFormat)},
                {QStringLiteral("end"), end.isValid() ? end.toString(kFormat) : QString()},
                {QStringLiteral("recurring"), occurrence.recurring},
            });
        }
        print(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
        return Done;
    }
    for (const COccurrence &occurrence : occurrences) {
        const QDateTime end = occurrence.end();
        // Title and suffix go in through one arg() call, so a title containing "%5" is printed as
        // it is.
        print(QStringLiteral("%1\t%2\t%3\t%4%5")
                  .arg(occurrence.start.toString(kFormat), end.isValid() ? end.toString(kFormat) : QStringLiteral("-"))
                  .arg(occurrence.note->localId())
                  .arg(occurrence.note->title(), occurrence.recurring ? tr(" (repeats)") : QString()));
    }
    return Done;
}
