/*
 * Turns one parsed libical component into the fields of a note, and writes a note back out as a
 * VEVENT. Reading first settles the start, since the type, the end, the exceptions and the alarm
 * leads are all worked out from it, then takes title, content and identity, and last sorts the
 * remaining properties into fields or kept text. Writing takes the kept text from the note's link,
 * turns a length in whole days into an end day, and puts the rest back before the event closes.
 * Both directions must agree on two text forms: kept lines ending in CRLF, and the RECURRENCE-ID
 * value. The zone converter is the one piece of state, used by reading alone; writing is static
 * and gets its zone as an argument.
 */
#include "CIcalNoteMapping.h"

#include "CHtmlPlainText.h"
#include "CIcalHtml.h"
#include "CIcalTimeZones.h"
#include "CIcalWriter.h"
#include "CNoteItem.h"
#include "CRecurrenceRule.h"
#include "ItemCodes.h"

#include <QCryptographicHash>
#include <QStringList>

#include <algorithm>

namespace {

// Shared by the reader and the writer, so that exported HTML is found again on import.
const char kAltDesc[] = "X-ALT-DESC";

// Looks at the first property of the kind; a missing property and a missing value both give a null
// string, so callers need just one test for empty.
QString textOf(icalcomponent *component, icalproperty_kind kind)
{
    icalproperty *property = icalcomponent_get_first_property(component, kind);
    if (!property)
        return QString();
    const char *value = icalvalue_get_text(icalproperty_get_value(property));
    return value ? QString::fromUtf8(value) : QString();
}

// libical files all X- properties under one kind, so the name has to be compared here.
// Alternatives of another format or without text are passed over, and the first usable HTML one
// wins.
QString htmlAlternative(icalcomponent *component)
{
    for (icalproperty *property = icalcomponent_get_first_property(component, ICAL_X_PROPERTY); property;
         property = icalcomponent_get_next_property(component, ICAL_X_PROPERTY)) {
        const char *name = icalproperty_get_x_name(property);
        if (!name || qstricmp(name, kAltDesc) != 0)
            continue;
        icalparameter *type = icalproperty_get_first_parameter(property, ICAL_FMTTYPE_PARAMETER);
        const char *format = type ? icalparameter_get_fmttype(type) : nullptr;
        if (!format || qstricmp(format, "text/html") != 0)
            continue;
        const char *value = icalproperty_get_x(property);
        if (value && *value)
            return QString::fromUtf8(value);
    }
    return QString();
}

// The returned text belongs to the property's parameter, so it may be used just as long as the
// property lives; null means the time carries no TZID.
const char *tzidOf(icalproperty *property)
{
    icalparameter *tzid = icalproperty_get_first_parameter(property, ICAL_TZID_PARAMETER);
    return tzid ? icalparameter_get_tzid(tzid) : nullptr;
}

// The QDate test rejects days a month does not have, such as 30 February, so callers can build a
// QDate from the parts without checking again.
bool isUsable(const icaltimetype &time)
{
    return !icaltime_is_null_time(time) && icaltime_is_valid_time(time)
           && QDate::isValid(time.year, time.month, time.day);
}

// Takes over the buffer: libical's functions ending in _r hand their result to the caller, who
// must free it. Do not pass text libical still owns.
QString ownedString(char *text)
{
    QString copy = QString::fromUtf8(text);
    icalmemory_free_buffer(text);
    return copy;
}

QByteArray dateText(const QDate &date)
{
    return date.toString(QStringLiteral("yyyyMMdd")).toLatin1();
}

// The kept line giving the component's length (a DURATION outside its alarms), or -1.
qsizetype lengthLine(const QStringList &kept)
{
    for (qsizetype i = 0; i < kept.size(); ++i) {
        // An alarm may have a DURATION of its own, the gap between its repeats, so the search ends
        // at the first nested component. That misses nothing, as keptLines puts the length before
        // any alarm.
        if (kept.at(i).startsWith(QLatin1String("BEGIN:")))
            break;
        if (kept.at(i).startsWith(QLatin1String("DURATION:")))
            return i;
    }
    return -1;
}

// The whole days of a kept "DURATION:P3D" (or in weeks), else 0.
int lengthDays(const QString &line)
{
    // The 9 skips "DURATION:", so the caller must pass a line that lengthLine found.
    const icaldurationtype length = icaldurationtype_from_string(line.mid(9).toLatin1().constData());
    // A negative length or one with a time part gives 0, which tells write to leave the line as it
    // is. "P2W" gives 14, while "PT36H" gives 0 although it is longer than a day.
    if (icaldurationtype_is_bad_duration(length) || length.is_neg || length.hours || length.minutes || length.seconds)
        return 0;
    return int(length.weeks * 7 + length.days);
}

} // namespace

// Keeps a reference, so the zones must outlive the mapping.
CIcalNoteMapping::CIcalNoteMapping(CIcalTimeZones &zones)
    : m_zones(zones)
{
}

QByteArray CIcalNoteMapping::utcText(const QDateTime &time)
{
    return time.toUTC().toString(QStringLiteral("yyyyMMdd'T'HHmmss'Z'")).toLatin1();
}

// False when the property is missing, its value is unusable or the conversion yields no valid
// time. The outputs may already have been written by then, so use them only after true.
bool CIcalNoteMapping::readStart(icalcomponent *component, icalproperty_kind kind, const QString &floatingZone,
                                 QDateTime *start, bool *allDay, QString *remark)
{
    icalproperty *property = icalcomponent_get_first_property(component, kind);
    if (!property)
        return false;
    // Read through the value and not a getter for one property, so the same code serves DUE,
    // DTSTART, CREATED and DTSTAMP.
    const icaltimetype time = icalvalue_get_datetime(icalproperty_get_value(property));
    if (!isUsable(time))
        return false;
    *allDay = time.is_date != 0;
    // A date has no zone, so it becomes midnight of that day without conversion; converting it
    // could move it to a neighbouring day.
    if (*allDay)
        *start = QDateTime(QDate(time.year, time.month, time.day), QTime(0, 0));
    else
        *start = m_zones.toLocal(time, tzidOf(property), floatingZone, remark);
    return start->isValid();
}

// Gives everything that follows the property name, separator included: ";VALUE=DATE:20240305" or
// ":20240305T090000Z". Callers put a name in front, or cut the first character to get the form
// links keep.
QString CIcalNoteMapping::timeValue(icalproperty *property, const icaltimetype &time, const QString &floatingZone)
{
    if (time.is_date)
        return QStringLiteral(";VALUE=DATE:") + QString::fromLatin1(dateText(QDate(time.year, time.month, time.day)));
    return QLatin1Char(':')
           + QString::fromLatin1(utcText(m_zones.toLocal(time, tzidOf(property), floatingZone, nullptr)));
}

// With a start at 09:30, an EXDATE of 10 March given as a date becomes 10 March 09:30, not
// midnight.
QDateTime CIcalNoteMapping::localTime(icalproperty *property, const icaltimetype &time, const QDateTime &start,
                                      const QString &floatingZone)
{
    // A date against a timed start means that day at the start's time.
    if (time.is_date)
        return QDateTime(QDate(time.year, time.month, time.day), start.time());
    return m_zones.toLocal(time, tzidOf(property), floatingZone, nullptr);
}

// Does two jobs: fills the entry's end, rule, exceptions and alarm leads, and returns the lines
// that fit none of them. Those fields must be empty on entry, because the lists are appended to
// and an empty rule means none was found yet. RRULE has to be handled before EXDATE, whose
// treatment depends on it.
QString CIcalNoteMapping::keptLines(icalcomponent *component, const QDateTime &start, bool allDay,
                                    const QString &floatingZone, const CIcalAlarmBase &alarmBase, CIcalEntry *entry)
{
    QString kept;
    // write splits the kept text at the same CRLF, so each line must end in exactly this.
    const auto add = [&kept](const QString &line) { kept += line + QLatin1String("\r\n"); };

    // A schedule's end is the note's; an all-day note's length is kept, as notes end on their day.
    if (icalproperty *duration = icalcomponent_get_first_property(component, ICAL_DURATION_PROPERTY)) {
        const icaldurationtype length = icalproperty_get_duration(duration);
        // A DURATION takes precedence: once one is present DTEND is not looked at, even if the
        // length is null or bad. iCalendar allows just one of the two.
        if (!icaldurationtype_is_null_duration(length) && !icaldurationtype_is_bad_duration(length)) {
            // The length string comes from libical's own temporary buffers, so it is copied at
            // once and must not go through ownedString.
            if (allDay)
                add(QStringLiteral("DURATION:") + QString::fromLatin1(icaldurationtype_as_ical_string(length)));
            else if (!length.is_neg)
                entry->endAt = start.addSecs(icaldurationtype_as_int(length));
        }
    } else if (icalproperty *endProperty = icalcomponent_get_first_property(component, ICAL_DTEND_PROPERTY)) {
        const icaltimetype end = icalproperty_get_dtend(endProperty);
        if (isUsable(end)) {
            if (allDay) {
                // DTEND is exclusive: a start on 1 May with an end on 4 May gives 3 and keeps
                // "DURATION:P3D". A length of one day is not kept, as write assumes it when no
                // length is there.
                const qint64 days = start.date().daysTo(QDate(end.year, end.month, end.day));
                if (days > 1)
                    add(QStringLiteral("DURATION:P%1D").arg(days));
            } else if (!end.is_date) {
                const QDateTime local = m_zones.toLocal(end, tzidOf(endProperty), floatingZone, nullptr);
                // An end at or before the start is dropped and the schedule stays without one; a
                // bare date as the end of a timed start is ignored too.
                if (local > start)
                    entry->endAt = local;
            }
        }
    }

    for (icalproperty *rule = icalcomponent_get_first_property(component, ICAL_RRULE_PROPERTY); rule;
         rule = icalcomponent_get_next_property(component, ICAL_RRULE_PROPERTY)) {
        // The first rule that parses is taken. One that fails leaves the field empty, so the next
        // RRULE still gets its chance while the failed one is kept.
        if (entry->rule.isEmpty()) {
            // This is the value alone, without "RRULE:", the form write expects when it adds the
            // name again.
            const QString text = ownedString(icalproperty_get_value_as_string_r(rule)).trimmed();
            if (CRecurrenceRule::parse(text, start).isValid()) {
                entry->rule = text;
                continue;
            }
        }
        // Here the whole property is needed, name included. libical ends it with a line break,
        // which is trimmed because add appends its own.
        add(ownedString(icalproperty_as_ical_string_r(rule)).trimmed());
    }
    // The model has no extra dates of a series: kept.
    for (icalproperty *date = icalcomponent_get_first_property(component, ICAL_RDATE_PROPERTY); date;
         date = icalcomponent_get_next_property(component, ICAL_RDATE_PROPERTY)) {
        const icaldatetimeperiodtype value = icalproperty_get_rdate(date);
        // A period or an unusable time is kept as libical writes it; a plain date or time is
        // rewritten so that it no longer depends on a zone definition.
        if (!icalperiodtype_is_null_period(value.period) || !isUsable(value.time))
            add(ownedString(icalproperty_as_ical_string_r(date)).trimmed());
        else
            add(QStringLiteral("RDATE") + timeValue(date, value.time, floatingZone));
    }
    for (icalproperty *date = icalcomponent_get_first_property(component, ICAL_EXDATE_PROPERTY); date;
         date = icalcomponent_get_next_property(component, ICAL_EXDATE_PROPERTY)) {
        // The value as written: libical's own getter looks the TZID up among its built-in zones
        // (reading zone files) for each date, and only the TZID is used here.
        const icaltimetype value = icalvalue_get_datetime(icalproperty_get_value(date));
        if (!isUsable(value))
            continue;
        // Without a readable rule there is no series to hold exceptions, so each one stays beside
        // the kept rule it belongs to.
        if (entry->rule.isEmpty()) {
            add(QStringLiteral("EXDATE") + timeValue(date, value, floatingZone));
            continue;
        }
        const QDateTime at = localTime(date, value, start, floatingZone);
        // Dates that come to the same local time, for example given once in UTC and once with a
        // TZID, are stored once.
        if (at.isValid() && !entry->exceptions.contains(at))
            entry->exceptions.append(at);
    }
    std::sort(entry->exceptions.begin(), entry->exceptions.end());
    for (icalcomponent *alarm = icalcomponent_get_first_component(component, ICAL_VALARM_COMPONENT); alarm;
         alarm = icalcomponent_get_next_component(component, ICAL_VALARM_COMPONENT)) {
        // libical's notes on lines it could not read are its own, not the alarm's.
        while (icalproperty *error = icalcomponent_get_first_property(alarm, ICAL_XLICERROR_PROPERTY)) {
            // The loop asks for the first error again on each pass, so removing one does not upset
            // the walk. A removed property no longer belongs to the alarm and has to be freed
            // here.
            icalcomponent_remove_property(alarm, error);
            icalproperty_free(error);
        }
        const int minutes = alarmLead(alarm, alarmBase);
        // Zero is a real lead, an alarm at the start itself; just -1 means the alarm cannot be
        // held. Two alarms with the same lead become one.
        if (minutes >= 0) {
            if (!entry->alarmMinutes.contains(minutes))
                entry->alarmMinutes.append(minutes);
            continue;
        }
        // Appended directly, without add, because libical's text already ends each of its lines.
        kept += ownedString(icalcomponent_as_ical_string_r(alarm));
    }
    std::sort(entry->alarmMinutes.begin(), entry->alarmMinutes.end());
    return kept;
}

// Adds the trigger's offset to the base it is related to, giving seconds from the note's start,
// and turns that into minutes before it. Each test that fails returns -1, which makes keptLines
// keep the whole alarm.
int CIcalNoteMapping::alarmLead(icalcomponent *alarm, const CIcalAlarmBase &base)
{
    // Anything a note's alarm cannot say again (repeats, a sound file, mail) keeps the VALARM as it came.
    icalproperty *actionProperty = icalcomponent_get_first_property(alarm, ICAL_ACTION_PROPERTY);
    // An alarm without ACTION counts as none and is kept as well.
    const icalproperty_action action = actionProperty ? icalproperty_get_action(actionProperty) : ICAL_ACTION_NONE;
    if (action != ICAL_ACTION_DISPLAY && action != ICAL_ACTION_AUDIO)
        return -1;
    if (icalcomponent_get_first_property(alarm, ICAL_REPEAT_PROPERTY)
        || icalcomponent_get_first_property(alarm, ICAL_ATTACH_PROPERTY))
        return -1;
    icalproperty *trigger = icalcomponent_get_first_property(alarm, ICAL_TRIGGER_PROPERTY);
    if (!trigger)
        return -1;
    icalparameter *related = icalproperty_get_first_parameter(trigger, ICAL_RELATED_PARAMETER);
    // An empty base refuses the alarm. For an event the end base is empty, so RELATED=END is kept;
    // for a to-do with a due date it is 0, the moment the note starts.
    const std::optional<qint64> from = related && icalparameter_get_related(related) == ICAL_RELATED_END ? base.end
                                                                                                         : base.start;
    if (!from)
        return -1;
    const icaltriggertype value = icalproperty_get_trigger(trigger);
    // A trigger at a set instant has a time instead of a duration, and would stop being right once
    // the note is moved.
    if (!icaltime_is_null_time(value.time) || icaldurationtype_is_bad_duration(value.duration))
        return -1;
    // A to-do that starts at 16:00 and is due at 17:00 has a start base of -3600. A trigger of
    // -PT15M adds -900, making -4500 seconds, so the lead is 75 minutes before the due time.
    const qint64 seconds = *from + icaldurationtype_as_int(value.duration);
    // Notes ring at or before the start, in whole minutes.
    if (seconds > 0 || seconds % 60 != 0)
        return -1;
    const qint64 minutes = -seconds / 60;
    // The limit is tested on the 64-bit number, before the cast to int could cut off a very long
    // lead.
    return minutes <= CNoteAlarms::kMaxMinutesBefore ? int(minutes) : -1;
}

// Uses the largest unit that divides the lead evenly: 1440 gives "-P1D", 120 gives "-PT2H" and 90
// gives "-PT90M".
QByteArray CIcalNoteMapping::triggerText(int minutesBefore)
{
    // Zero divides by a day too, so without this test it would come out as "-P0D".
    if (minutesBefore == 0)
        return QByteArrayLiteral("PT0S");
    constexpr int kDay = 24 * 60;
    if (minutesBefore % kDay == 0)
        return "-P" + QByteArray::number(minutesBefore / kDay) + 'D';
    if (minutesBefore % 60 == 0)
        return "-PT" + QByteArray::number(minutesBefore / 60) + 'H';
    return "-PT" + QByteArray::number(minutesBefore) + 'M';
}

// Refuses a component before filling in its fields, with a translated reason for the user. Pass a
// fresh entry: the remark and the original start are set when there is something to say, but not
// cleared here.
bool CIcalNoteMapping::read(icalcomponent *component, const CIcalReader::Calendar &calendar, CIcalEntry *entry,
                            QString *reason)
{
    const icalcomponent_kind kind = icalcomponent_isa(component);
    if (kind != ICAL_VEVENT_COMPONENT && kind != ICAL_VTODO_COMPONENT && kind != ICAL_VJOURNAL_COMPONENT) {
        const char *name = icalcomponent_kind_to_string(kind);
        *reason = tr("%1 is not imported.").arg(QString::fromLatin1(name && *name ? name : "this component"));
        return false;
    }
    const icalproperty_status status = icalcomponent_get_status(component);
    if (status == ICAL_STATUS_CANCELLED) {
        *reason = tr("it is cancelled.");
        return false;
    }
    // The status above concerns one component, while METHOD belongs to the calendar and so refuses
    // each component in it.
    if (calendar.method == QLatin1String("CANCEL")) {
        *reason = tr("the file calls it off (METHOD:CANCEL).");
        return false;
    }

    QDateTime start;
    bool allDay = false;
    bool started = false;
    bool due = false;
    // Whether the start came from DUE is remembered, as it decides below what the alarms count
    // from.
    if (kind == ICAL_VTODO_COMPONENT)
        due = started = readStart(component, ICAL_DUE_PROPERTY, calendar.floatingZone, &start, &allDay, &entry->remark);
    if (!started)
        started = readStart(component, ICAL_DTSTART_PROPERTY, calendar.floatingZone, &start, &allDay, &entry->remark);
    // A journal entry without a day of its own goes on the day it was written.
    if (!started && kind == ICAL_VJOURNAL_COMPONENT)
        started = readStart(component, ICAL_CREATED_PROPERTY, calendar.floatingZone, &start, &allDay, &entry->remark)
                  || readStart(component, ICAL_DTSTAMP_PROPERTY, calendar.floatingZone, &start, &allDay,
                               &entry->remark);
    if (!started) {
        // libical drops a value it cannot read and says why in an X-LIC-ERROR.
        QString why;
        for (icalproperty *error = icalcomponent_get_first_property(component, ICAL_XLICERROR_PROPERTY); error;
             error = icalcomponent_get_next_property(component, ICAL_XLICERROR_PROPERTY)) {
            const QString text = QString::fromUtf8(icalproperty_get_xlicerror(error));
            // Other properties can have errors too, so just a message naming the start or due date
            // is given as the reason.
            if (text.contains(QLatin1String("DTSTART")) || text.contains(QLatin1String("DUE"))) {
                why = text;
                break;
            }
        }
        *reason = why.isEmpty() ? (kind == ICAL_VTODO_COMPONENT ? tr("it has no due date and no start.")
                                                                : tr("it has no start (DTSTART)."))
                                : tr("its start cannot be read (%1).").arg(why);
        return false;
    }

    // A journal entry is an all-day note even when its start has a time. The day is taken after
    // conversion to local time, so it can differ from the date written in the file.
    if (kind == ICAL_VJOURNAL_COMPONENT && !allDay) {
        start = QDateTime(start.date(), QTime(0, 0));
        allDay = true;
    }
    entry->type = allDay ? TypeNote : TypeSchedule;
    entry->setAt = start;

    // A to-do's note is when it is due, the end its alarms may be related to; the start they count
    // from by default is its DTSTART.
    CIcalAlarmBase alarmBase;
    // The note starts when the to-do is due, so its end lies 0 seconds from the note's start.
    if (due) {
        alarmBase.end = 0;
        QDateTime begin;
        bool beginAllDay = false;
        // A DTSTART before the due date gives a negative base. If there is none that can be read,
        // the default of 0 stays and alarms count from the due time.
        if (readStart(component, ICAL_DTSTART_PROPERTY, calendar.floatingZone, &begin, &beginAllDay, nullptr))
            alarmBase.start = start.secsTo(begin);
    }

    // Line breaks and runs of spaces in the summary become single spaces, so the title is one
    // line.
    entry->title = textOf(component, ICAL_SUMMARY_PROPERTY).simplified();
    const QString description = textOf(component, ICAL_DESCRIPTION_PROPERTY);
    const QString alternative = htmlAlternative(component);
    // The file's own HTML has to pass through sanitise before it becomes content; the plain
    // description is used when there is no HTML alternative.
    QString html = alternative.isEmpty() ? CIcalHtml::paragraphs(description) : CIcalHtml::sanitise(alternative);
    const QString location = textOf(component, ICAL_LOCATION_PROPERTY).trimmed();
    // Added after the sanitising, so the location must be escaped here or markup in it would
    // become part of the note.
    if (!location.isEmpty())
        html += QLatin1String("<p>") + tr("Location: %1").arg(location).toHtmlEscaped() + QLatin1String("</p>");
    entry->content = html.toUtf8();
    // Runs after the location is added, so a component with nothing but a location gets its title
    // from that paragraph.
    if (entry->title.isEmpty()) {
        const QString text = CHtmlPlainText::fromHtml(html).simplified();
        entry->title = text.isEmpty() ? tr("Untitled") : text.left(40);
    }

    const char *uid = icalcomponent_get_uid(component);
    entry->uid = uid ? QString::fromUtf8(uid).trimmed() : QString();
    if (entry->uid.isEmpty()) {
        // Without a UID the same component still finds its note again by what it says.
        QCryptographicHash hash(QCryptographicHash::Sha1);
        // These fields and their order define the made-up UID. Changing either would give the same
        // component a new UID, and a repeated import would no longer find its note.
        hash.addData(QByteArray::number(int(kind)));
        hash.addData(start.toString(Qt::ISODate).toUtf8());
        hash.addData(entry->title.toUtf8());
        hash.addData(description.toUtf8());
        entry->uid = QStringLiteral("mirelo-no-uid-") + QString::fromLatin1(hash.result().toHex());
    }
    entry->recurrenceId.clear();
    if (icalproperty *recurrence = icalcomponent_get_first_property(component, ICAL_RECURRENCEID_PROPERTY)) {
        const icaltimetype value = icalproperty_get_recurrenceid(recurrence);
        if (isUsable(value)) {
            // Cutting the leading separator leaves "VALUE=DATE:20240305" or "20240305T090000Z",
            // the same form recurrenceIdText gives, so the two can be compared as text.
            entry->recurrenceId = timeValue(recurrence, value, calendar.floatingZone).mid(1);
            entry->originalStart = localTime(recurrence, value, start, calendar.floatingZone);
        }
    }
    // keptLines relies on these being empty, so they must be cleared before it is called.
    entry->endAt = QDateTime();
    entry->rule.clear();
    entry->exceptions.clear();
    entry->alarmMinutes.clear();
    entry->kept = keptLines(component, start, allDay, calendar.floatingZone, alarmBase, entry);
    return true;
}

// The series decides the form, not the override, which may itself have a different type. Must stay
// in step with the value read stores.
QString CIcalNoteMapping::recurrenceIdText(const QDateTime &originalStart, const CNoteItem &series)
{
    if (!series.isSchedule())
        return QStringLiteral("VALUE=DATE:") + QString::fromLatin1(dateText(originalStart.date()));
    return QString::fromLatin1(utcText(originalStart));
}

// The order matters in two places: the kept length is looked up before the end is written, and the
// kept lines go out last, after that length may have been taken out.
void CIcalNoteMapping::write(CIcalWriter &writer, const CNoteItem &note, const CNoteItem *series,
                             const CDatabaseManager::CalendarLink &link, const QTimeZone &zone, const QDateTime &stamp)
{
    const QString format = QStringLiteral("yyyyMMdd'T'HHmmss");
    // A time the way DTSTART of a schedule is written: in the export's zone, else floating.
    const auto timeProperty = [&](const QByteArray &name, const QDateTime &at) {
        // The instant is converted to the clock of the zone named in TZID; without a zone the time
        // is written as it stands, with nothing to tie it to a place.
        if (zone.isValid())
            writer.raw(name + ";TZID=" + CIcalWriter::parameter(QString::fromUtf8(zone.id())),
                       at.toTimeZone(zone).toString(format).toLatin1());
        else
            writer.raw(name, at.toString(format).toLatin1());
    };

    writer.begin("VEVENT");
    writer.text("UID", link.uid);
    writer.raw("DTSTAMP", utcText(stamp));
    // The override's own recurrence data goes before the link's text, which serves notes that are
    // not tied to a series here. The value must be of the series' type, a date for all-day and a
    // time for a schedule.
    if (series && note.isOverride()) {
        const QDateTime original = note.recurrence().recurrenceId;
        if (series->isSchedule())
            timeProperty("RECURRENCE-ID", original);
        else
            writer.raw("RECURRENCE-ID;VALUE=DATE", dateText(original.date()));
    } else if (!link.recurrenceId.isEmpty()) {
        // Kept as "VALUE=DATE:yyyyMMdd" or a UTC time.
        const QByteArray value = link.recurrenceId.toUtf8();
        // The parameter is written before the colon, so its 11 characters "VALUE=DATE:" are cut
        // from the value.
        if (value.startsWith("VALUE=DATE:"))
            writer.raw("RECURRENCE-ID;VALUE=DATE", value.mid(11));
        else
            writer.raw("RECURRENCE-ID", value);
    }
    const QDateTime at = note.setAt();
    QStringList kept = link.kept.split(QLatin1String("\r\n"));
    const qsizetype length = lengthLine(kept);
    if (note.isSchedule()) {
        timeProperty("DTSTART", at);
        // No DTEND when a kept DURATION will be written below, as an event may not have both.
        if (length < 0 && note.endAt().isValid() && note.endAt() > at)
            timeProperty("DTEND", note.endAt());
    } else {
        writer.raw("DTSTART;VALUE=DATE", dateText(at.date()));
        // Days kept go out as the exclusive end day most producers write, counted from where the
        // note is now; any other length as it came.
        const int days = length < 0 ? 1 : lengthDays(kept.at(length));
        // A note now on 10 May with "DURATION:P3D" kept gets a DTEND of 13 May, and the DURATION
        // line is removed so that both do not go out. With no kept length the end is the next day;
        // with 0 days the line stays and no DTEND is written.
        if (days > 0) {
            writer.raw("DTEND;VALUE=DATE", dateText(at.date().addDays(days)));
            if (length >= 0)
                kept.removeAt(length);
        }
    }
    const CNoteRecurrence &recurrence = note.recurrence();
    if (recurrence.isSeries()) {
        writer.raw("RRULE", recurrence.rule.toUtf8());
        // All exceptions go into one EXDATE, separated by commas, in the same type and zone as
        // DTSTART so that they name the same occurrences.
        if (!recurrence.exceptions.isEmpty()) {
            QByteArrayList values;
            for (const QDateTime &exception : recurrence.exceptions) {
                if (!note.isSchedule())
                    values << dateText(exception.date());
                else if (zone.isValid())
                    values << exception.toTimeZone(zone).toString(format).toLatin1();
                else
                    values << exception.toString(format).toLatin1();
            }
            if (!note.isSchedule())
                writer.raw("EXDATE;VALUE=DATE", values.join(','));
            else if (zone.isValid())
                writer.raw("EXDATE;TZID=" + CIcalWriter::parameter(QString::fromUtf8(zone.id())), values.join(','));
            else
                writer.raw("EXDATE", values.join(','));
        }
    }
    writer.text("SUMMARY", note.title());
    const QByteArray content = note.content();
    // The text ends at the first NUL byte, if the content has one, and otherwise at its full size.
    const QString html = QString::fromUtf8(content.constData(),
                                           qsizetype(qstrnlen(content.constData(), uint(content.size()))));
    // Both forms are written: plain text for programs that do not know the HTML property, and the
    // HTML, which read prefers, so the formatting comes back on import.
    if (!html.isEmpty()) {
        writer.text("DESCRIPTION", CHtmlPlainText::fromHtml(html).trimmed());
        writer.text(QByteArray(kAltDesc) + ";FMTTYPE=text/html", html);
    }
    const QString alarmText = note.title().isEmpty() ? tr("Untitled") : note.title();
    for (const int minutes : note.alarms().minutesBefore) {
        writer.begin("VALARM");
        writer.raw("ACTION", "DISPLAY");
        writer.text("DESCRIPTION", alarmText);
        writer.raw("TRIGGER", triggerText(minutes));
        writer.end("VALARM");
    }
    // Must stay inside the VEVENT, because the kept text holds bare properties as well as complete
    // VALARM blocks.
    writer.lines(kept.join(QLatin1String("\r\n")));
    writer.end("VEVENT");
}
