#pragma once

#include <QByteArray>
#include <QCoreApplication>
#include <QDate>
#include <QDateTime>
#include <QList>
#include <QTimeZone>

class CDatabaseManager;
class CNoteItem;

// Writes notes as one iCalendar object: a VEVENT per note (schedules at DTSTART;TZID=<the
// local zone> with that zone's VTIMEZONE, notes as all-day events), each with a UID that stays
// the same from one export to the next (the UID a note was imported with, else one made at its
// first export and kept with the note's calendar link).
class CIcalExporter
{
    Q_DECLARE_TR_FUNCTIONS(CIcalExporter)
public:
    explicit CIcalExporter(CDatabaseManager &store);

    // The zone schedules are written in: the system's by default. An invalid zone writes
    // floating times.
    void setZone(const QTimeZone &zone) { m_zone = zone; }
    // The DTSTAMP of every event: now by default.
    void setStamp(const QDateTime &stamp) { m_stamp = stamp; }

    // Hidden notes (deleted, not yet downloaded) are left out.
    QByteArray exportNotes(const QList<CNoteItem *> &notes);
    // Empty when the links of new UIDs cannot be kept (the store's error then says why).
    QString error() const { return m_error; }

    // The zone's VTIMEZONE covering the years from..to: one observance per offset change, and
    // the offset in force at the start.
    static QByteArray timeZoneDefinition(const QTimeZone &zone, const QDate &from, const QDate &to);

private:
    CDatabaseManager &m_store;
    QTimeZone m_zone = QTimeZone::systemTimeZone();
    QDateTime m_stamp;
    QString m_error;
};
