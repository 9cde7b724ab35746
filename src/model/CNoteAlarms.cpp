/*
 * Keeps a note's alarm leads as an ascending list without repeats and converts them between the
 * list, offsets a person types such as 2h, and comma-separated minutes. Equality walks two lists
 * in step, so it relies on both being in that order. The two ways of filling the list here, one
 * lead at a time or a whole text, refuse leads outside 0..kMaxMinutesBefore.
 */
#include "CNoteAlarms.h"

#include <QStringList>

#include <algorithm>

bool CNoteAlarms::operator==(const CNoteAlarms &other) const
{
    // Not QList's ==: Qt 6.4 hands an empty list's null data to memcmp, which UBSan reports.
    return std::equal(minutesBefore.cbegin(), minutesBefore.cend(), other.minutesBefore.cbegin(),
                      other.minutesBefore.cend())
           && acknowledgedUpTo == other.acknowledgedUpTo && snoozedUntil == other.snoozedUntil;
}

bool CNoteAlarms::addMinutesBefore(int minutes)
{
    if (minutes < 0 || minutes > kMaxMinutesBefore)
        return false;
    // The first lead not below the new one is both the place to insert and the only place a repeat
    // can be. Adding 60 to 15,1440 puts it before 1440; adding 15 again changes nothing and still
    // returns true.
    const auto at = std::lower_bound(minutesBefore.begin(), minutesBefore.end(), minutes);
    if (at == minutesBefore.end() || *at != minutes)
        minutesBefore.insert(at, minutes);
    return true;
}

int CNoteAlarms::parseOffset(const QString &text, QString *error)
{
    const auto fail = [&](const QString &why) {
        if (error)
            *error = why;
        return -1;
    };
    const QString trimmed = text.trimmed().toLower();
    if (trimmed.size() < 2)
        return fail(QStringLiteral("\"%1\" is not an alarm offset like 15m, 2h or 1d.").arg(text));
    const QChar unit = trimmed.back();
    // Minutes per unit, so "2h" becomes 2 * 60 = 120; 0 stays for an unknown letter and fails the
    // test below.
    int scale = 0;
    if (unit == QLatin1Char('m'))
        scale = 1;
    else if (unit == QLatin1Char('h'))
        scale = 60;
    else if (unit == QLatin1Char('d'))
        scale = 24 * 60;
    else if (unit == QLatin1Char('w'))
        scale = 7 * 24 * 60;
    const QString digits = trimmed.chopped(1);
    // Testing for digits keeps out a sign, which toLongLong would accept: "-5m" fails here.
    bool ok = scale > 0 && !digits.isEmpty()
              && std::all_of(digits.begin(), digits.end(), [](QChar c) { return c.isDigit(); });
    const qint64 count = ok ? digits.toLongLong(&ok) : 0;
    if (!ok)
        return fail(QStringLiteral("\"%1\" is not an alarm offset like 15m, 2h or 1d.").arg(text));
    if (count * scale > kMaxMinutesBefore)
        return fail(QStringLiteral("The alarm offset \"%1\" is more than 4 weeks.").arg(text));
    return int(count * scale);
}

QString CNoteAlarms::formatOffset(int minutes)
{
    // Days go before hours because whole days are whole hours too: 1440 gives 1d, not 24h, while
    // 90 stays 90m. Zero divides by everything, so the test for > 0 sends it on to 0m.
    if (minutes > 0 && minutes % (24 * 60) == 0)
        return QStringLiteral("%1d").arg(minutes / (24 * 60));
    if (minutes > 0 && minutes % 60 == 0)
        return QStringLiteral("%1h").arg(minutes / 60);
    return QStringLiteral("%1m").arg(minutes);
}

QString CNoteAlarms::offsetsText() const
{
    QStringList parts;
    parts.reserve(minutesBefore.size());
    for (int minutes : minutesBefore)
        parts.append(QString::number(minutes));
    return parts.join(QLatin1Char(','));
}

bool CNoteAlarms::setOffsetsText(const QString &text)
{
    // Read digit by digit: the store reads one of these for every note with alarms at start.
    QList<int> read;
    // -1 means no digit since the last comma, which lets take() tell an empty part from a 0.
    qint64 value = -1;
    const auto take = [&] {
        if (value < 0 || value > kMaxMinutesBefore)
            return false;
        read.append(int(value));
        value = -1;
        return true;
    };
    for (const QChar c : text) {
        if (c.isDigit() && c.unicode() < 128) {
            value = (value < 0 ? 0 : value * 10) + (c.unicode() - '0');
            // Stopping at the first digit past the limit keeps a long run of digits from
            // overflowing value.
            if (value > kMaxMinutesBefore)
                return false;
        } else if (c == QLatin1Char(',')) {
            if (!take())
                return false;
        } else if (c != QLatin1Char(' ')) {
            return false;
        }
    }
    // No comma follows the last part, so it is taken here; "15," fails because value is back at
    // -1, and an empty text clears the list.
    if (!text.isEmpty() && !take())
        return false;
    std::sort(read.begin(), read.end());
    read.erase(std::unique(read.begin(), read.end()), read.end());
    // The member is written only after the whole text was read, so a refused text leaves the old
    // leads in place.
    minutesBefore = read;
    return true;
}
