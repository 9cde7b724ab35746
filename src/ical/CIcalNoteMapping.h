#pragma once

#include "CDatabaseManager.h"
#include "CIcalReader.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QDateTime>
#include <QString>
#include <QTimeZone>

#include <libical/ical.h>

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
    // The component's lines the note cannot hold yet, kept with its link and written out again.
    QString kept;
    // How something was read that the user may want to know (an unknown zone); empty otherwise.
    QString remark;
};

// The one place where calendar components and notes meet, both ways.
//
// Read: a VEVENT with a DATE-TIME start is a schedule at its local start; with a DATE start an
// all-day note on that day; a VJOURNAL a note on its day (without DTSTART the day it was created); a VTODO a note on
// its due day (or its start day), a schedule when that has a time. SUMMARY is the title; the HTML alternative
// (X-ALT-DESC;FMTTYPE=text/html), made safe, or else DESCRIPTION as paragraphs, is the content,
// LOCATION a paragraph after it.
//
// Not held by notes yet, so kept verbatim with the link and written out again on export: the
// end (as a DURATION from the start, so a moved note keeps its length), RRULE, RDATE and EXDATE
// (date-times in UTC, as their zone's VTIMEZONE is not kept), VALARM components. RECURRENCE-ID
// (an override of one occurrence) is part of the identity: such a component becomes a note of
// its own. When notes learn recurrence, ends and alarms, read() and write() are where they go.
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
    static void write(CIcalWriter &writer, const CNoteItem &note, const CDatabaseManager::CalendarLink &link,
                      const QTimeZone &zone, const QDateTime &stamp);

    // "yyyyMMddThhmmssZ"
    static QByteArray utcText(const QDateTime &time);

private:
    bool readStart(icalcomponent *component, icalproperty_kind kind, const QString &floatingZone, QDateTime *start,
                   bool *allDay, QString *remark);
    QString keptLines(icalcomponent *component, const QDateTime &start, bool allDay, const QString &floatingZone);
    QString timeValue(icalproperty *property, const icaltimetype &time, const QString &floatingZone);

    CIcalTimeZones &m_zones;
};
