#pragma once

class CFormBody;
class CJsonItem;
class CNoteItem;
class QString;

// A note's alarms on the wire: optional fields "alarms" (leads in minutes, comma-separated),
// "acknowledged_up_to" and "snoozed_until" ("yyyy-MM-dd hh:mm:ss" or empty), in uploads and in
// the server's list items.
namespace NoteAlarmFields {

void add(CFormBody &body, const CNoteItem &note);
// False when the item carries no alarm fields (a server that keeps none): the note is left alone.
bool read(const CJsonItem &item, CNoteItem *note);
// The same from the three fields' texts, the alarm leads present.
void read(const QString &leads, const QString &acknowledgedUpTo, const QString &snoozedUntil, CNoteItem *note);

} // namespace NoteAlarmFields
