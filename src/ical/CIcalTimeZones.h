#pragma once

#include <QCoreApplication>
#include <QDateTime>
#include <QHash>
#include <QString>
#include <QTimeZone>

#include <libical/ical.h>

// Turns the times of a calendar file into the local times the store keeps: UTC, a TZID with
// the file's own VTIMEZONE, a TZID naming an IANA or a Windows zone, or a floating time (in the
// calendar's X-WR-TIMEZONE when it names one, else local).
class CIcalTimeZones
{
    Q_DECLARE_TR_FUNCTIONS(CIcalTimeZones)
    Q_DISABLE_COPY_MOVE(CIcalTimeZones)
public:
    CIcalTimeZones() = default;
    ~CIcalTimeZones();

    // A VTIMEZONE of the file; takes the component. False (and the component freed) when it has
    // no TZID or no observance to convert with: its name is then looked up like any other.
    bool addDefinition(icalcomponent *vtimezone);

    // The local time of a DATE-TIME value; tzid null or empty for UTC and floating times.
    // floatingZone is the calendar's X-WR-TIMEZONE (empty: local). note says how an unknown
    // zone was read; untouched otherwise.
    QDateTime toLocal(const icaltimetype &time, const char *tzid, const QString &floatingZone, QString *note);

    // A zone by the names producers write: IANA ids, Windows names, ids after a vendor's path
    // prefix ("/mozilla.org/.../Europe/Berlin"), "(UTC+01:00) ..." display names. Invalid when
    // none fits.
    static QTimeZone zoneNamed(const QString &name);

private:
    QTimeZone cachedZone(const QString &name);

    QHash<QString, icaltimezone *> m_definitions;
    QHash<QString, QTimeZone> m_named;
};
