/*
 * Carries a note's alarm settings to and from the server's text fields. Uploads take them from the
 * note's alarms; reading parses the same three fields and replaces the note's alarms as a whole.
 * Both directions share one date-time pattern, so a time survives the round trip to the second.
 */
#include "NoteAlarmFields.h"

#include "CFormBody.h"
#include "CJsonItem.h"
#include "CNoteItem.h"
#include "RemoteProtocol.h"

namespace {

const char kFormat[] = "yyyy-MM-dd hh:mm:ss";

// An invalid time, meaning none is set, becomes empty text, which readAt() turns back into an
// invalid time.
QString textOf(const QDateTime &at)
{
    return at.isValid() ? at.toString(QLatin1String(kFormat)) : QString();
}

QDateTime readAt(const QString &text)
{
    // Text that does not fit the pattern, such as "2024-05-01" without a time, also gives an
    // invalid QDateTime.
    return text.isEmpty() ? QDateTime() : QDateTime::fromString(text, QLatin1String(kFormat));
}

QString fieldOf(const CJsonItem &item, const QString &name)
{
    QString text;
    item.findValue(name, text, false);
    return text;
}

} // namespace

namespace NoteAlarmFields {

void add(CFormBody &body, const CNoteItem &note)
{
    const CNoteAlarms &alarms = note.alarms();
    body.add(RemoteField::alarms, alarms.offsetsText());
    body.add(RemoteField::acknowledgedUpTo, textOf(alarms.acknowledgedUpTo));
    body.add(RemoteField::snoozedUntil, textOf(alarms.snoozedUntil));
}

bool read(const CJsonItem &item, CNoteItem *note)
{
    QString leads;
    // Looked up for every listed note: made once.
    static const QString alarmsKey = QLatin1String(RemoteField::alarms);
    static const QString acknowledgedKey = QLatin1String(RemoteField::acknowledgedUpTo);
    static const QString snoozedKey = QLatin1String(RemoteField::snoozedUntil);
    // The leads alone decide: without them the two times are not even looked up.
    if (!item.findValue(alarmsKey, leads, false))
        return false;
    read(leads, fieldOf(item, acknowledgedKey), fieldOf(item, snoozedKey), note);
    return true;
}

void read(const QString &leads, const QString &acknowledgedUpTo, const QString &snoozedUntil, CNoteItem *note)
{
    // Starts from a fresh value, so an empty time text clears what the note held before.
    CNoteAlarms alarms;
    // A list the server should not have accepted rings nothing rather than something wrong.
    if (!alarms.setOffsetsText(leads))
        alarms.minutesBefore.clear();
    alarms.acknowledgedUpTo = readAt(acknowledgedUpTo);
    alarms.snoozedUntil = readAt(snoozedUntil);
    note->setAlarms(alarms);
}

} // namespace NoteAlarmFields
