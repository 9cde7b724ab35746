#pragma once

#include <QDateTime>
#include <QString>

// The date-time text of the database and the wire: "yyyy-MM-dd hh:mm:ss", local time, no zone.
namespace DateTimeText {

inline constexpr char kFormat[] = "yyyy-MM-dd hh:mm:ss";

QString format(const QDateTime &dateTime);
// "yyyy-MM-dd" of a date, without going through a local time.
QString formatDate(const QDate &date);
// Same result as QDateTime::fromString(text, kFormat), without building a parser per call:
// loading a full account parses one of these per row.
QDateTime parse(const QString &text);
// With TZ unset, glibc reads the zone file's status again at every local-time conversion: a
// listing of 100k notes spent most of its time there. Names the system's zone file in TZ (when
// unset) so that it is read once; call at start, before any thread runs.
void readLocalZoneOnce(const QString &path = QStringLiteral("/etc/localtime"));
// A long-running program calls this now and then: when the zone file read once has changed since
// (the user moved to another zone), local times follow it from here on. True when it changed.
bool followLocalZoneChange();

} // namespace DateTimeText
