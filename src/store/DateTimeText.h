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

} // namespace DateTimeText
