#pragma once

#include "CDatabaseManager.h"
#include "CIcalReader.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QList>
#include <QString>
#include <QTimeZone>

#include <libical/ical.h>

#include <optional>

class CIcalTimeZones;
class CIcalWriter;
class CNoteItem;

// What one calendar component becomes: the note's fields and its calendar identity.
struct CIcalEntry
{
    QString uid;
    QString recurrenceId;
    int type = 0;
    QString title;
    QDateTime setAt;
    QByteArray content;
    // A schedule's end (invalid when none); its rule (RRULE value, empty when none, or when our
    // rules cannot read it: then it is kept), exceptions (EXDATE, local); for an override the
    // local start it replaces.
    QDateTime endAt;
    QString rule;
    QList<QDateTime> exceptions;
    QDateTime originalStart;
    // Leads of the VALARMs the note holds as alarms, minutes before the start, ascending.
    QList<int> alarmMinutes;
    // The component's lines the note cannot hold, kept with its link and written out again.
    QString kept;
    // How something was read that the user may want to know (an unknown zone); empty otherwise.
    QString remark;
};

// Where a VALARM's TRIGGER counts from, in seconds after the note's start: RELATED=START (or no
// RELATED) from `start`, RELATED=END from `end`; none when the note cannot say it again.
struct CIcalAlarmBase
{
    std::optional<qint64> start = 0;
    std::optional<qint64> end;
};

// The one place where calendar components and notes meet, both ways.
//
// Read: a VEVENT with a DATE-TIME start is a schedule at its local start; with a DATE start an
// all-day note on that day; a VJOURNAL a note on its day (without DTSTART the day it was created); a VTODO a note on
// its due day (or its start day), a schedule when that has a time. SUMMARY is the title; the HTML alternative
// (X-ALT-DESC;FMTTYPE=text/html), made safe, or else DESCRIPTION as paragraphs, is the content,
// LOCATION a paragraph after it.
//
// Repetition: a schedule's DTEND or DURATION is its end; the first RRULE our rules can read is
// the note's rule, with EXDATE (read in its zone) as its exceptions. A component with a
// RECURRENCE-ID becomes an override of its series (the importer ties them together); its
// RECURRENCE-ID stays part of the identity.
//
// Not held by notes, so kept verbatim with the link and written out again on export: an all-day
// note's length (as a DURATION; it goes out as DTEND), a rule our rules cannot read and any further RRULE, RDATE,
// EXDATE of a component without a readable rule (date-times in UTC, as their zone's VTIMEZONE is
// not kept), VALARM components other than those read as alarms. A VALARM is the note's alarm when it
// shows or sounds (ACTION DISPLAY or AUDIO, no REPEAT, no ATTACH) at a whole number of minutes
// before the start, within four weeks (TRIGGER a duration, RELATED=START or absent); an alarm at a
// set instant, after the start or related to an event's end is kept. A VTODO's note starts when it is
// due: its alarms related to the start count from its DTSTART (without one, from when it is due, as
// producers mean it), those related to the end from when it is due. The note's alarms go out as DISPLAY
// VALARMs with the title as description. Links imported before notes held repetition keep their lines and
// go out as they came.
class CIcalNoteMapping
{
    Q_DECLARE_TR_FUNCTIONS(CIcalNoteMapping)
public:
    explicit CIcalNoteMapping(CIcalTimeZones &zones);

    // False with the reason when the component does not become a note.
    bool read(icalcomponent *component, const CIcalReader::Calendar &calendar, CIcalEntry *entry, QString *reason);

    // One VEVENT for the note: DTSTART;TZID=<zone> for a schedule (floating for an invalid zone),
    // an all-day event for a note; DESCRIPTION its text, X-ALT-DESC its HTML (pictures stay in as
    // the data URIs the HTML holds).
    // For an override `series` is its series (the link then carries the series' UID), else null.
    // A series writes RRULE and EXDATE (TZID as DTSTART), a schedule with an end DTEND.
    static void write(CIcalWriter &writer, const CNoteItem &note, const CNoteItem *series,
                      const CDatabaseManager::CalendarLink &link, const QTimeZone &zone, const QDateTime &stamp);
    // An override's RECURRENCE-ID value as links keep it ("VALUE=DATE:yyyyMMdd" or a UTC time).
    static QString recurrenceIdText(const QDateTime &originalStart, const CNoteItem &series);

    // "yyyyMMddThhmmssZ"
    static QByteArray utcText(const QDateTime &time);
    // An alarm's TRIGGER value: "-PT15M", "-PT2H", "-P1D", "PT0S".
    static QByteArray triggerText(int minutesBefore);
    // The lead in minutes of a VALARM a note can hold as an alarm, else -1 (kept verbatim).
    static int alarmLead(icalcomponent *alarm, const CIcalAlarmBase &base = CIcalAlarmBase());

private:
    bool readStart(icalcomponent *component, icalproperty_kind kind, const QString &floatingZone, QDateTime *start,
                   bool *allDay, QString *remark);
    QString keptLines(icalcomponent *component, const QDateTime &start, bool allDay, const QString &floatingZone,
                      const CIcalAlarmBase &alarmBase, CIcalEntry *entry);
    QDateTime localTime(icalproperty *property, const icaltimetype &time, const QDateTime &start,
                        const QString &floatingZone);
    QString timeValue(icalproperty *property, const icaltimetype &time, const QString &floatingZone);

    CIcalTimeZones &m_zones;
};
