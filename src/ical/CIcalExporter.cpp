/*
 * Turns notes into iCalendar bytes in two passes. The first picks the visible notes and finds the
 * span of their schedules, which the zone definition written ahead of the events has to cover. The
 * second writes the events, taking each UID from a stored calendar link or making and saving one.
 * The link map and the set of given UIDs start from the store and grow with each new link, so
 * later notes see earlier choices.
 */
#include "CIcalExporter.h"

#include "CDatabaseManager.h"
#include "CIcalNoteMapping.h"
#include "CIcalWriter.h"
#include "CNoteItem.h"
#include "CStoreTransaction.h"

#include <QHash>
#include <QSet>
#include <QUuid>

namespace {

// The sign is taken off before dividing, so it appears once, and seconds are added only when not
// zero: -12600 gives "-0330", 20700 gives "+0545" and 1172 gives "+001932".
QByteArray offsetText(int seconds)
{
    const char sign = seconds < 0 ? '-' : '+';
    const int magnitude = qAbs(seconds);
    QByteArray text = QByteArray(1, sign) + QByteArray::number(magnitude / 3600).rightJustified(2, '0')
                      + QByteArray::number(magnitude % 3600 / 60).rightJustified(2, '0');
    if (magnitude % 60)
        text += QByteArray::number(magnitude % 60).rightJustified(2, '0');
    return text;
}

// Shifts the UTC time and prints it without a zone mark: 01:00 UTC on 31 March 2024 with 3600
// gives "20240331T020000".
QByteArray localClock(const QDateTime &utc, int offsetSeconds)
{
    return utc.toUTC().addSecs(offsetSeconds).toString(QStringLiteral("yyyyMMdd'T'HHmmss")).toLatin1();
}

void observance(CIcalWriter &writer, bool daylight, const QDateTime &atUtc, int from, int to,
                const QString &abbreviation)
{
    const char *kind = daylight ? "DAYLIGHT" : "STANDARD";
    writer.begin(kind);
    // The onset is written in the local time it replaces.
    writer.raw("DTSTART", localClock(atUtc, from));
    writer.raw("TZOFFSETFROM", offsetText(from));
    writer.raw("TZOFFSETTO", offsetText(to));
    if (!abbreviation.isEmpty())
        writer.text("TZNAME", abbreviation);
    writer.end(kind);
}

} // namespace

CIcalExporter::CIcalExporter(CDatabaseManager &store)
    : m_store(store)
{
}

QByteArray CIcalExporter::timeZoneDefinition(const QTimeZone &zone, const QDate &from, const QDate &to)
{
    CIcalWriter writer;
    writer.begin("VTIMEZONE");
    writer.text("TZID", QString::fromUtf8(zone.id()));
    // Whole years, with one more on either side: dates from 5 March to 9 June 2024 give 1 January
    // 2023 to 31 December 2025.
    const QDateTime start(QDate(from.year() - 1, 1, 1), QTime(0, 0), Qt::UTC);
    const QDateTime stop(QDate(to.year() + 1, 12, 31), QTime(23, 59), Qt::UTC);
    const QTimeZone::OffsetData first = zone.offsetData(start);
    // Nothing changes at this point, so both offsets are the same; it covers times before the
    // first transition.
    observance(writer, first.daylightTimeOffset > 0, start, first.offsetFromUtc, first.offsetFromUtc,
               first.abbreviation);
    // A transition holds only its new offset, so the one it replaces is carried along here.
    int previous = first.offsetFromUtc;
    const QTimeZone::OffsetDataList changes = zone.transitions(start, stop);
    for (const QTimeZone::OffsetData &change : changes) {
        observance(writer, change.daylightTimeOffset > 0, change.atUtc, previous, change.offsetFromUtc,
                   change.abbreviation);
        previous = change.offsetFromUtc;
    }
    writer.end("VTIMEZONE");
    return writer.bytes();
}

QByteArray CIcalExporter::exportNotes(const QList<CNoteItem *> &notes)
{
    m_error.clear();
    const QDateTime stamp = m_stamp.isValid() ? m_stamp : QDateTime::currentDateTimeUtc();
    QHash<int, CDatabaseManager::CalendarLink> links;
    // UIDs of whole events already given to a note: another note carrying one (a note restored
    // from the trash beside its imported successor) gets a UID of its own.
    QSet<QString> givenUids;
    for (const CDatabaseManager::CalendarLink &link : m_store.calendarLinks()) {
        links.insert(link.localId, link);
        if (link.recurrenceId.isEmpty())
            givenUids.insert(link.uid);
    }

    QList<const CNoteItem *> shown;
    QDate first;
    QDate last;
    for (const CNoteItem *note : notes) {
        if (!note || !note->isVisible())
            continue;
        shown.append(note);
        if (note->isSchedule()) {
            const QDate day = note->setAt().date();
            // A series' zone definition reaches a while past today, for the occurrences to come.
            const QDate reach = note->isSeries() ? qMax(day, QDate::currentDate()).addYears(2) : day;
            // A single schedule adds just its own day, while a series begun in 2020 and exported
            // in 2025 reaches into 2027, and its zone definition to the end of 2028.
            first = first.isValid() ? qMin(first, day) : day;
            last = last.isValid() ? qMax(last, reach) : reach;
        }
    }

    CIcalWriter writer;
    writer.begin("VCALENDAR");
    writer.raw("VERSION", "2.0");
    writer.text("PRODID",
                QStringLiteral("-//Vantrel Software//Mirelo %1//EN").arg(QCoreApplication::applicationVersion()));
    writer.raw("CALSCALE", "GREGORIAN");
    const bool zoned = m_zone.isValid() && !m_zone.id().isEmpty();
    const QTimeZone zone = zoned ? m_zone : QTimeZone();
    if (zoned && first.isValid()) {
        writer.lines(QString::fromUtf8(timeZoneDefinition(m_zone, first, last)));
    }

    // New UIDs are kept in one transaction, so that the next export gives the same ones.
    CStoreTransaction transaction(m_store);
    // Updates both lookups along with the store, so a second request for the same note finds the
    // link. The first error is the one kept.
    const auto keepLink = [&](CDatabaseManager::CalendarLink &link) {
        const QString error = m_store.saveCalendarLink(link);
        if (!error.isEmpty() && m_error.isEmpty())
            m_error = error;
        links.insert(link.localId, link);
        if (link.recurrenceId.isEmpty())
            givenUids.insert(link.uid);
    };
    // Tries in turn the stored link, the series UID the note carries if it is not yet given, a
    // UUID derived from the user and server ids, and a random one.
    const auto linkOf = [&](const CNoteItem *note) {
        CDatabaseManager::CalendarLink link = links.value(note->localId());
        if (link.uid.isEmpty()) {
            link.localId = note->localId();
            // A note's series uid is the UID it came with (or its own series'), on every device.
            const QString carried = note->isOverride() ? QString() : note->recurrence().seriesUid;
            if (!carried.isEmpty() && !givenUids.contains(carried)) {
                link.uid = carried;
                keepLink(link);
                return link;
            }
            // Other synchronised notes get the same UID on every device of the account.
            const QUuid uid = note->serverId() > 0 ? QUuid::createUuidV5(
                                  QUuid(QStringLiteral("{7b1f0c52-3a55-4e0e-9a43-2d6f4c1e8a90}")),
                                  QStringLiteral("%1/%2").arg(m_store.currentUserServerId()).arg(note->serverId()))
                                                   : QUuid::createUuid();
            link.uid = uid.toString(QUuid::WithoutBraces) + QStringLiteral("@mirelo");
            keepLink(link);
        }
        return link;
    };
    for (const CNoteItem *note : std::as_const(shown)) {
        // An override whose series is not found goes through linkOf like any single note.
        const CNoteItem *series = note->isOverride() ? m_store.findSeries(note->recurrence().seriesUid) : nullptr;
        if (!series) {
            CIcalNoteMapping::write(writer, *note, nullptr, linkOf(note), zone, stamp);
            continue;
        }
        // An override goes out under its series' UID, and is found again by it and its original start.
        CDatabaseManager::CalendarLink link = links.value(note->localId());
        // Gives the series its UID now if it has none, so an override may come before its series
        // in the list.
        const QString seriesUid = linkOf(series).uid;
        const QString recurrenceId = CIcalNoteMapping::recurrenceIdText(note->recurrence().recurrenceId, *series);
        if (link.uid != seriesUid || link.recurrenceId != recurrenceId) {
            link.localId = note->localId();
            link.uid = seriesUid;
            link.recurrenceId = recurrenceId;
            keepLink(link);
        }
        CIcalNoteMapping::write(writer, *note, series, link, zone, stamp);
    }
    // The bytes are returned even after a failure, so the caller has to look at error().
    if (!transaction.commit() && m_error.isEmpty() && !shown.isEmpty())
        m_error = m_store.lastError().text();
    writer.end("VCALENDAR");
    return writer.bytes();
}
