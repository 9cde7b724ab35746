#include "DateTimeText.h"

#include <QFile>

namespace DateTimeText {

namespace {

// Reads `count` decimal digits at `pos`; -1 when any of them is not a digit.
int digits(const QString &text, int pos, int count)
{
    int value = 0;
    for (int i = pos; i < pos + count; ++i) {
        const QChar c = text.at(i);
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return -1;
        value = value * 10 + (c.unicode() - '0');
    }
    return value;
}

} // namespace

QString format(const QDateTime &dateTime)
{
    return dateTime.toString(QLatin1String(kFormat));
}

QString formatDate(const QDate &date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QDateTime parse(const QString &text)
{
    if (text.size() == 19 && text.at(4) == QLatin1Char('-') && text.at(7) == QLatin1Char('-')
        && text.at(10) == QLatin1Char(' ') && text.at(13) == QLatin1Char(':') && text.at(16) == QLatin1Char(':')) {
        const QDate date(digits(text, 0, 4), digits(text, 5, 2), digits(text, 8, 2));
        const QTime time(digits(text, 11, 2), digits(text, 14, 2), digits(text, 17, 2));
        if (date.isValid() && time.isValid()) {
            const QDateTime result(date, time);
            // A local time that does not exist (clock moved forward) is left to Qt's parser.
            if (result.isValid() && result.date() == date && result.time() == time)
                return result;
        }
    }
    return QDateTime::fromString(text, QLatin1String(kFormat));
}

void readLocalZoneOnce()
{
    // The leading colon names a file; Qt reads the same zone from it.
    if (qEnvironmentVariableIsEmpty("TZ") && QFile::exists(QStringLiteral("/etc/localtime")))
        qputenv("TZ", ":/etc/localtime");
}

} // namespace DateTimeText
