#include "NoteAlarmFields.h"

#include "CFormBody.h"
#include "CJsonItem.h"
#include "CNoteItem.h"

namespace {

const char kFormat[] = "yyyy-MM-dd hh:mm:ss";

QString textOf(const QDateTime &at)
{
    return at.isValid() ? at.toString(QLatin1String(kFormat)) : QString();
}

QDateTime readAt(const CJsonItem &item, const QString &name)
{
    QString text;
    item.findValue(name, text, false);
    return text.isEmpty() ? QDateTime() : QDateTime::fromString(text, QLatin1String(kFormat));
}

} // namespace

namespace NoteAlarmFields {

void add(CFormBody &body, const CNoteItem &note)
{
    const CNoteAlarms &alarms = note.alarms();
    body.add("alarms", alarms.offsetsText());
    body.add("acknowledged_up_to", textOf(alarms.acknowledgedUpTo));
    body.add("snoozed_until", textOf(alarms.snoozedUntil));
}

bool read(const CJsonItem &item, CNoteItem *note)
{
    QString leads;
    if (!item.findValue(QStringLiteral("alarms"), leads, false))
        return false;
    CNoteAlarms alarms;
    // A list the server should not have accepted rings nothing rather than something wrong.
    if (!alarms.setOffsetsText(leads))
        alarms.minutesBefore.clear();
    alarms.acknowledgedUpTo = readAt(item, QStringLiteral("acknowledged_up_to"));
    alarms.snoozedUntil = readAt(item, QStringLiteral("snoozed_until"));
    note->setAlarms(alarms);
    return true;
}

} // namespace NoteAlarmFields
