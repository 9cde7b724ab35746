/*
 * Converts libical times to local QDateTime values. addDefinition keeps the file's own zones in
 * m_definitions; toLocal tries UTC first, then those definitions, then the names zoneNamed can
 * resolve, then the calendar's zone, and at the end reads the wall clock as local time. A
 * definition has to be added before the times that use it are converted, or its name is looked up
 * among the system's zones instead.
 */
#include "CIcalTimeZones.h"

#include <QRegularExpression>

namespace {

QDateTime wallClock(const icaltimetype &time, const QTimeZone &zone)
{
    const QDate date(time.year, time.month, time.day);
    // A leap second, 60, becomes 59, because QTime has no such value and would be invalid.
    const QTime clock(time.hour, time.minute, qBound(0, time.second, 59));
    return zone.isValid() ? QDateTime(date, clock, zone) : QDateTime(date, clock);
}

bool hasObservance(icalcomponent *vtimezone)
{
    for (icalcomponent *part = icalcomponent_get_first_component(vtimezone, ICAL_ANY_COMPONENT); part;
         part = icalcomponent_get_next_component(vtimezone, ICAL_ANY_COMPONENT)) {
        const icalcomponent_kind kind = icalcomponent_isa(part);
        if ((kind == ICAL_XSTANDARD_COMPONENT || kind == ICAL_XDAYLIGHT_COMPONENT)
            && icalcomponent_get_first_property(part, ICAL_TZOFFSETTO_PROPERTY)
            && icalcomponent_get_first_property(part, ICAL_DTSTART_PROPERTY))
            return true;
    }
    return false;
}

} // namespace

CIcalTimeZones::~CIcalTimeZones()
{
    for (icaltimezone *zone : std::as_const(m_definitions))
        icaltimezone_free(zone, 1);
}

// Owns vtimezone from the call on, whatever the result. Until icaltimezone_set_component succeeds
// the component is freed by itself; after that it belongs to zone and goes with it.
bool CIcalTimeZones::addDefinition(icalcomponent *vtimezone)
{
    icalproperty *id = icalcomponent_get_first_property(vtimezone, ICAL_TZID_PROPERTY);
    const QString name = id ? QString::fromUtf8(icalproperty_get_tzid(id)) : QString();
    if (name.isEmpty() || !hasObservance(vtimezone)) {
        icalcomponent_free(vtimezone);
        return false;
    }
    icaltimezone *zone = icaltimezone_new();
    if (!icaltimezone_set_component(zone, vtimezone)) {
        icaltimezone_free(zone, 1);
        icalcomponent_free(vtimezone);
        return false;
    }
    // The first definition of a name wins, as in libical's own lookup.
    if (m_definitions.contains(name)) {
        // Frees the component too, so a separate icalcomponent_free here would free it twice.
        icaltimezone_free(zone, 1);
        return false;
    }
    m_definitions.insert(name, zone);
    return true;
}

QTimeZone CIcalTimeZones::zoneNamed(const QString &rawName)
{
    const QString name = rawName.trimmed();
    if (name.isEmpty())
        return QTimeZone();
    const QByteArray id = name.toUtf8();
    if (QTimeZone::isTimeZoneIdAvailable(id))
        return QTimeZone(id);
    const QByteArray windows = QTimeZone::windowsIdToDefaultIanaId(id);
    if (!windows.isEmpty())
        return QTimeZone(windows);
    // Vendor prefixes: the IANA id is the path's last two or three parts.
    const QStringList parts = name.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    // Tries the longest tail first, since some ids have three parts, such as
    // America/Argentina/Buenos_Aires. For "/mozilla.org/20050126_1/Europe/Berlin" there are four
    // parts: the last three match nothing, the last two give Europe/Berlin. A name of one part
    // skips the loop.
    for (qsizetype take = qMin<qsizetype>(3, parts.size() - 1); take >= 1; --take) {
        const QByteArray tail = parts.mid(parts.size() - take).join(QLatin1Char('/')).toUtf8();
        if (QTimeZone::isTimeZoneIdAvailable(tail))
            return QTimeZone(tail);
    }
    // "(UTC+01:00) Amsterdam, Berlin" or "GMT+0100": a fixed offset is the best there is.
    static const QRegularExpression offset(QStringLiteral("^\\(?(?:UTC|GMT)\\s*([+-])(\\d{1,2}):?(\\d{2})?\\)?"));
    const QRegularExpressionMatch match = offset.match(name);
    if (match.hasMatch()) {
        // "GMT-0530" gives (5 * 3600 + 30 * 60) * -1 = -19800. Missing minutes count as 0, because
        // toInt of an empty capture is 0.
        const int seconds = (match.captured(2).toInt() * 3600 + match.captured(3).toInt() * 60)
                            * (match.captured(1) == QLatin1String("-") ? -1 : 1);
        return QTimeZone(seconds);
    }
    return QTimeZone();
}

QTimeZone CIcalTimeZones::cachedZone(const QString &name)
{
    const auto found = m_named.constFind(name);
    if (found != m_named.constEnd())
        return *found;
    const QTimeZone zone = zoneNamed(name);
    // Invalid zones are stored as well, so an unknown name goes through the whole search only
    // once.
    m_named.insert(name, zone);
    return zone;
}

QDateTime CIcalTimeZones::toLocal(const icaltimetype &time, const char *tzid, const QString &floatingZone,
                                  QString *note)
{
    if (icaltime_is_utc(time))
        return wallClock(time, QTimeZone::utc()).toLocalTime();
    const QString name = tzid ? QString::fromUtf8(tzid) : QString();
    if (!name.isEmpty()) {
        if (icaltimezone *defined = m_definitions.value(name)) {
            icaltimetype plain = time;
            // Without a zone of its own the time is plain wall clock, and defined alone decides
            // the offset.
            plain.zone = nullptr;
            return QDateTime::fromSecsSinceEpoch(qint64(icaltime_as_timet_with_zone(plain, defined)));
        }
        const QTimeZone zone = cachedZone(name);
        if (zone.isValid())
            return wallClock(time, zone).toLocalTime();
        if (note)
            *note = tr("unknown time zone \"%1\" read as local time").arg(name);
    }
    if (!floatingZone.isEmpty()) {
        const QTimeZone zone = cachedZone(floatingZone);
        if (zone.isValid())
            return wallClock(time, zone).toLocalTime();
    }
    // An invalid QTimeZone makes wallClock read the time as local.
    return wallClock(time, QTimeZone());
}
