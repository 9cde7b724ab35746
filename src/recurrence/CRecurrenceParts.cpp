// Reading and writing the text of a rule, and the checks that need no expansion.
#include "CRecurrenceRule.h"

#include <QRegularExpression>
#include <QSet>
#include <QStringList>

namespace {

using Frequency = CRecurrenceParts::Frequency;
using Scale = CRecurrenceParts::Scale;
using Skip = CRecurrenceParts::Skip;

// The index is the value of Frequency, so the order must follow the enum: readPart casts a
// matching index to it ("WEEKLY" at 5 becomes Weekly) and toText looks the name up by it. Slot 0
// belongs to None.
const char *const kFrequencies[] = {"", "SECONDLY", "MINUTELY", "HOURLY", "DAILY", "WEEKLY", "MONTHLY", "YEARLY"};
// Indexed by the day numbers of WeekDay, 1 = Monday to 7 = Sunday; slot 0 is no day.
const char *const kWeekDays[] = {"", "MO", "TU", "WE", "TH", "FR", "SA", "SU"};

// Returns 1 to 7, or 0 for an unknown code, which both callers treat as an error. The comparison
// is case-sensitive and relies on parseParts having turned the text into capitals.
int weekDayOf(const QString &code)
{
    for (int day = 1; day <= 7; ++day) {
        if (code == QLatin1String(kWeekDays[day]))
            return day;
    }
    return 0;
}

// Always returns false, so that a check can set the message and leave in one statement. A caller
// that wants no message passes null.
bool fail(QString *error, const QString &text)
{
    if (error)
        *error = text;
    return false;
}

// A comma-separated list of integers within [-max, max] (or [min, max] when min >= 0), never 0
// unless min is 0.
bool readNumbers(const QString &name, const QString &value, int min, int max, QList<int> &out, QString *error)
{
    // Empty items are kept by the split, so "1,,2" fails at its middle item instead of being read
    // as two numbers.
    for (const QString &item : value.split(QLatin1Char(','))) {
        bool ok = false;
        const int number = item.toInt(&ok);
        if (!ok)
            return fail(error, QStringLiteral("%1: %2 is not a number").arg(name, item));
        // A negative min only selects the signed form, its size plays no part: with -1 and 31, the
        // values -31 to -1 and 1 to 31 pass while 0 and 32 fail. With min 0 or more it is a plain
        // range, such as 0 to 23 for hours.
        const bool inRange = min >= 0 ? number >= min && number <= max : number != 0 && number >= -max && number <= max;
        if (!inRange) {
            const QString range = min >= 0 ? QStringLiteral("%1 to %2").arg(min).arg(max)
                                           : QStringLiteral("1 to %1 or -%1 to -1").arg(max);
            return fail(error, QStringLiteral("%1: %2 is out of range (%3)").arg(name, item, range));
        }
        out.append(number);
    }
    return true;
}

bool readUntil(const QString &value, CRecurrenceParts &parts, QString *error)
{
    // Group 3 is the time of day and group 4 the UTC mark; both are missing in the date form. The
    // pattern checks digits only, so a day such as 20230230 passes here and is refused by the date
    // conversion below.
    static const QRegularExpression form(QStringLiteral("^(\\d{8})(T(\\d{6})(Z?))?$"));
    const QRegularExpressionMatch match = form.match(value);
    const QDate date = match.hasMatch() ? QDate::fromString(match.captured(1), QStringLiteral("yyyyMMdd")) : QDate();
    const QTime time = match.hasMatch() && match.hasCaptured(3)
                           ? QTime::fromString(match.captured(3), QStringLiteral("hhmmss"))
                           : QTime(0, 0);
    if (!date.isValid() || !time.isValid())
        return fail(error,
                    QStringLiteral("UNTIL: %1 is not a date (YYYYMMDD) or date-time (YYYYMMDDTHHMMSS[Z])").arg(value));
    // A bare date becomes the last second of that day, so that an occurrence at any hour of it
    // still falls within the limit: 20240310 is held as 2024-03-10 23:59:59. A time marked Z is
    // converted to local time, and one without it is taken as local already, so later comparisons
    // with the series' start are between local times.
    parts.untilIsDate = !match.hasCaptured(3);
    if (parts.untilIsDate)
        parts.until = QDateTime(date, QTime(23, 59, 59));
    else if (!match.captured(4).isEmpty())
        parts.until = QDateTime(date, time, Qt::UTC).toLocalTime();
    else
        parts.until = QDateTime(date, time);
    return true;
}

bool readDays(const QString &value, CRecurrenceParts &parts, QString *error)
{
    // The ordinal is optional: "-1FR" gives -1 and 5, "MO" gives 0 and 1. The pattern lets any two
    // letters through, and weekDayOf decides whether they are a weekday.
    static const QRegularExpression form(QStringLiteral("^([+-]?\\d{1,2})?([A-Z]{2})$"));
    for (const QString &item : value.split(QLatin1Char(','))) {
        const QRegularExpressionMatch match = form.match(item);
        const int day = match.hasMatch() ? weekDayOf(match.captured(2)) : 0;
        if (day == 0)
            return fail(error, QStringLiteral("BYDAY: %1 is not a weekday (MO to SU, with an optional ordinal "
                                              "such as 2MO or -1FR)")
                                   .arg(item));
        // 0 stands for "no ordinal" in WeekDay, so a written 0, as in "0MO", has to be refused
        // here or it would quietly mean every Monday. The limit of 53 is that of a year;
        // checkCombination narrows it to 5 where the weekday is counted within a month.
        const int ordinal = match.captured(1).isEmpty() ? 0 : match.captured(1).toInt();
        if (!match.captured(1).isEmpty() && (ordinal == 0 || ordinal > 53 || ordinal < -53))
            return fail(error, QStringLiteral("BYDAY: %1 is out of range (ordinals 1 to 53 or -53 to -1)").arg(item));
        parts.byDay.append({ordinal, day});
    }
    return true;
}

bool readMonths(const QString &value, CRecurrenceParts &parts, QString *error)
{
    // Each item is a copy, because the L is cut off before the number is read: "4L" becomes month
    // 4 with leap set. Whether a leap month is allowed cannot be decided yet, as RSCALE may come
    // later in the text; checkCombination does that.
    for (QString item : value.split(QLatin1Char(','))) {
        const bool leap = item.endsWith(QLatin1Char('L'));
        if (leap)
            item.chop(1);
        bool ok = false;
        const int month = item.toInt(&ok);
        if (!ok || month < 1 || month > 12)
            return fail(error, QStringLiteral("BYMONTH: %1%2 is not a month (1 to 12)")
                                   .arg(item, leap ? QStringLiteral("L") : QString()));
        parts.byMonth.append({month, leap});
    }
    return true;
}

// Reads one NAME=VALUE pair into its field and checks the value by itself only. The parts may come
// in any order, so whatever depends on two of them is left to checkCombination.
bool readPart(const QString &name, const QString &value, CRecurrenceParts &parts, QString *error)
{
    if (value.isEmpty())
        return fail(error, QStringLiteral("%1: no value").arg(name));
    if (name == QLatin1String("FREQ")) {
        // Starts at 1 so that None can never be chosen by name.
        for (int i = 1; i <= int(Frequency::Yearly); ++i) {
            if (value == QLatin1String(kFrequencies[i])) {
                parts.frequency = Frequency(i);
                return true;
            }
        }
        return fail(error, QStringLiteral("FREQ: unknown frequency %1 (DAILY, WEEKLY, MONTHLY, YEARLY, HOURLY, "
                                          "MINUTELY or SECONDLY)")
                               .arg(value));
    }
    // Both numbers share the list reader, hence the check for a comma first. The minimum of 1
    // keeps COUNT=0 out, since a count of 0 means that no COUNT was given, and keeps the interval
    // from being a step of zero. After a successful read the list holds exactly one number.
    if (name == QLatin1String("INTERVAL") || name == QLatin1String("COUNT")) {
        QList<int> number;
        if (value.contains(QLatin1Char(',')))
            return fail(error, QStringLiteral("%1: takes one number").arg(name));
        if (!readNumbers(name, value, 1, 1000000, number, error))
            return false;
        (name == QLatin1String("COUNT") ? parts.count : parts.interval) = number.front();
        return true;
    }
    if (name == QLatin1String("UNTIL"))
        return readUntil(value, parts, error);
    if (name == QLatin1String("BYDAY"))
        return readDays(value, parts, error);
    if (name == QLatin1String("BYMONTH"))
        return readMonths(value, parts, error);
    // The -1 in this and the next three reads asks for the signed form, where negative values
    // count from the end; it is not the lower limit.
    if (name == QLatin1String("BYMONTHDAY"))
        return readNumbers(name, value, -1, 31, parts.byMonthDay, error);
    if (name == QLatin1String("BYYEARDAY"))
        return readNumbers(name, value, -1, 366, parts.byYearDay, error);
    if (name == QLatin1String("BYWEEKNO"))
        return readNumbers(name, value, -1, 53, parts.byWeekNo, error);
    if (name == QLatin1String("BYSETPOS"))
        return readNumbers(name, value, -1, 366, parts.bySetPos, error);
    if (name == QLatin1String("BYHOUR"))
        return readNumbers(name, value, 0, 23, parts.byHour, error);
    if (name == QLatin1String("BYMINUTE"))
        return readNumbers(name, value, 0, 59, parts.byMinute, error);
    // 60 is allowed for a leap second.
    if (name == QLatin1String("BYSECOND"))
        return readNumbers(name, value, 0, 60, parts.bySecond, error);
    if (name == QLatin1String("WKST")) {
        // An unknown code leaves 0 here, but then the read fails as a whole, so a rule that was
        // accepted has a day from 1 to 7.
        parts.weekStart = weekDayOf(value);
        return parts.weekStart != 0 || fail(error, QStringLiteral("WKST: %1 is not a weekday (MO to SU)").arg(value));
    }
    // GREGORIAN changes nothing, being the default, yet parseParts still records the name as
    // given, which is what permits a SKIP beside it.
    if (name == QLatin1String("RSCALE")) {
        if (value == QLatin1String("CHINESE"))
            parts.scale = Scale::Chinese;
        else if (value != QLatin1String("GREGORIAN"))
            return fail(error, QStringLiteral("RSCALE: unknown calendar %1 (CHINESE or GREGORIAN)").arg(value));
        return true;
    }
    if (name == QLatin1String("SKIP")) {
        if (value == QLatin1String("OMIT"))
            parts.skip = Skip::Omit;
        else if (value == QLatin1String("BACKWARD"))
            parts.skip = Skip::Backward;
        else if (value == QLatin1String("FORWARD"))
            parts.skip = Skip::Forward;
        else
            return fail(error, QStringLiteral("SKIP: unknown value %1 (OMIT, BACKWARD or FORWARD)").arg(value));
        return true;
    }
    // An unknown name is an error and is not passed over, so a misspelt part cannot change the
    // meaning of a rule unnoticed.
    return fail(error, QStringLiteral("%1: not a rule part").arg(name));
}

// Reverses readDays for one entry: ordinal -1 with day 5 gives "-1FR", ordinal 0 with day 1 gives
// "MO". Also used to quote the entry in error messages.
QString dayText(const CRecurrenceParts::WeekDay &day)
{
    return (day.ordinal != 0 ? QString::number(day.ordinal) : QString()) + QLatin1String(kWeekDays[day.day]);
}

// Combinations RFC 5545 and RFC 7529 rule out, or that this program does not expand.
bool checkCombination(const CRecurrenceParts &parts, const QSet<QString> &given, QString *error)
{
    // Runs once all parts are read. The set of given names is needed beside the parts because a
    // default written out looks the same as an absent part there: SKIP=OMIT leaves the same value
    // as no SKIP.
    const Frequency frequency = parts.frequency;
    if (frequency == Frequency::None)
        return fail(error, QStringLiteral("FREQ: missing"));
    if (parts.count > 0 && parts.until.isValid())
        return fail(error, QStringLiteral("COUNT and UNTIL: only one of them may be given"));
    if (given.contains(QStringLiteral("SKIP")) && !given.contains(QStringLiteral("RSCALE")))
        return fail(error, QStringLiteral("SKIP: only a rule with RSCALE takes it"));

    // A lunar rule is judged completely in this block and returns from it, so the Gregorian checks
    // further down never see one. The parts refused here are ones CLunarExpansion does not read.
    if (parts.scale == Scale::Chinese) {
        if (frequency != Frequency::Yearly && frequency != Frequency::Monthly)
            return fail(error, QStringLiteral("FREQ: a lunar rule repeats YEARLY or MONTHLY"));
        for (const char *name : {"BYDAY", "BYYEARDAY", "BYWEEKNO", "BYSETPOS", "BYHOUR", "BYMINUTE", "BYSECOND"}) {
            if (given.contains(QLatin1String(name)))
                return fail(error, QStringLiteral("%1: not supported in a lunar rule").arg(QLatin1String(name)));
        }
        if (frequency == Frequency::Monthly && !parts.byMonth.isEmpty())
            return fail(error, QStringLiteral("BYMONTH: a lunar monthly rule repeats in every month"));
        // The reader allowed up to 31, the limit of a Gregorian month. Day 30 stays valid although
        // some lunar months have 29 days; for those SKIP decides during the expansion, and
        // FORWARD, for instance, gives the first day of the next month.
        for (int day : parts.byMonthDay) {
            if (day > 30 || day < -30)
                return fail(
                    error,
                    QStringLiteral("BYMONTHDAY: %1 is out of range (a lunar month has at most 30 days)").arg(day));
        }
        return true;
    }

    // From here on the scale is Gregorian. SKIP gets this far only beside an explicit
    // RSCALE=GREGORIAN, and OMIT asks for nothing beyond the default.
    if (given.contains(QStringLiteral("SKIP")) && parts.skip != Skip::Omit)
        return fail(error, QStringLiteral("SKIP: only OMIT is supported in a Gregorian rule"));
    for (const CRecurrenceParts::Month &month : parts.byMonth) {
        if (month.leap)
            return fail(error,
                        QStringLiteral("BYMONTH: %1L is a leap month, which only RSCALE=CHINESE has").arg(month.month));
    }
    const bool monthly = frequency == Frequency::Monthly;
    const bool yearly = frequency == Frequency::Yearly;
    // Entries without an ordinal fit every frequency, so only those with one are checked.
    for (const CRecurrenceParts::WeekDay &day : parts.byDay) {
        if (day.ordinal == 0)
            continue;
        if (!monthly && !yearly)
            return fail(error, QStringLiteral("BYDAY: %1 has an ordinal, which only a monthly or yearly rule takes")
                                   .arg(dayText(day)));
        if (yearly && !parts.byWeekNo.isEmpty())
            return fail(
                error,
                QStringLiteral("BYDAY: %1 has an ordinal, which a rule with BYWEEKNO does not take").arg(dayText(day)));
        // The weekday is counted within a month when the rule is monthly or names months,
        // otherwise within the year. So FREQ=YEARLY;BYDAY=20MO passes, but the same rule with
        // BYMONTH=5 is refused.
        if ((monthly || !parts.byMonth.isEmpty()) && (day.ordinal > 5 || day.ordinal < -5))
            return fail(
                error,
                QStringLiteral("BYDAY: %1 is out of range (a month has at most 5 of a weekday)").arg(dayText(day)));
    }
    if (frequency == Frequency::Weekly && !parts.byMonthDay.isEmpty())
        return fail(error, QStringLiteral("BYMONTHDAY: a weekly rule does not take it"));
    // That leaves yearly, hourly, minutely and secondly rules, which may name days of the year.
    if (!parts.byYearDay.isEmpty() && (frequency == Frequency::Daily || frequency == Frequency::Weekly || monthly))
        return fail(error, QStringLiteral("BYYEARDAY: a daily, weekly or monthly rule does not take it"));
    if (!parts.byWeekNo.isEmpty() && !yearly)
        return fail(error, QStringLiteral("BYWEEKNO: only a yearly rule takes it"));
    if (!parts.bySetPos.isEmpty()) {
        // libical 3.0.16 ignores BYSETPOS outside monthly and yearly rules and would give wrong dates.
        if (!monthly && !yearly)
            return fail(error, QStringLiteral("BYSETPOS: only a monthly or yearly rule takes it"));
        // BYSETPOS picks positions out of the set that the other BY parts make within a period, so
        // at least one of them must be there. INTERVAL, COUNT and UNTIL do not make such a set.
        const bool hasOther = !parts.byDay.isEmpty() || !parts.byMonthDay.isEmpty() || !parts.byMonth.isEmpty()
                              || !parts.byYearDay.isEmpty() || !parts.byWeekNo.isEmpty() || !parts.byHour.isEmpty()
                              || !parts.byMinute.isEmpty() || !parts.bySecond.isEmpty();
        if (!hasOther)
            return fail(error, QStringLiteral("BYSETPOS: needs another BY part to choose from"));
    }
    return true;
}

// Adds NAME=a,b,c, with the callable turning each entry into its text. An empty list adds nothing,
// so a part that was absent stays absent when the rule is written.
template<typename T, typename F> void appendList(QStringList &out, const char *name, const QList<T> &items, F text)
{
    if (items.isEmpty())
        return;
    QStringList values;
    for (const T &item : items)
        values.append(text(item));
    out.append(QLatin1String(name) + QLatin1Char('=') + values.join(QLatin1Char(',')));
}

} // namespace

// Compares the parts as stored, not the dates they produce. The order within a list matters, so
// BYDAY=MO,TU differs from BYDAY=TU,MO although both name the same days. A default that was
// written out equals one left away, since both leave the same value.
bool CRecurrenceParts::operator==(const CRecurrenceParts &other) const
{
    return frequency == other.frequency && scale == other.scale && skip == other.skip && interval == other.interval
           && count == other.count && until == other.until && untilIsDate == other.untilIsDate && byDay == other.byDay
           && byMonthDay == other.byMonthDay && byMonth == other.byMonth && bySetPos == other.bySetPos
           && byYearDay == other.byYearDay && byWeekNo == other.byWeekNo && byHour == other.byHour
           && byMinute == other.byMinute && bySecond == other.bySecond && weekStart == other.weekStart;
}

// Builds the text from the fields alone, in a fixed order, so spelling, order and written-out
// defaults of the text once read are not kept; CRecurrenceRule::text() has those.
QString CRecurrenceParts::toText() const
{
    QStringList out;
    if (scale == Scale::Chinese)
        out.append(QStringLiteral("RSCALE=CHINESE"));
    out.append(QStringLiteral("FREQ=") + QLatin1String(kFrequencies[int(frequency)]));
    if (interval > 1)
        out.append(QStringLiteral("INTERVAL=%1").arg(interval));
    const auto number = [](int value) { return QString::number(value); };
    appendList(out, "BYMONTH", byMonth,
               [](const Month &month) { return QString::number(month.month) + (month.leap ? "L" : ""); });
    appendList(out, "BYWEEKNO", byWeekNo, number);
    appendList(out, "BYYEARDAY", byYearDay, number);
    appendList(out, "BYMONTHDAY", byMonthDay, number);
    appendList(out, "BYDAY", byDay, dayText);
    appendList(out, "BYHOUR", byHour, number);
    appendList(out, "BYMINUTE", byMinute, number);
    appendList(out, "BYSECOND", bySecond, number);
    appendList(out, "BYSETPOS", bySetPos, number);
    if (count > 0)
        out.append(QStringLiteral("COUNT=%1").arg(count));
    // A date is written back as a date, because the 23:59:59 added by readUntil would otherwise
    // turn into a time limit in the text. Date-times go out in UTC with Z, even if they were read
    // without it: at UTC+8, 20240101T120000 is written as 20240101T040000Z, the same instant.
    if (until.isValid()) {
        if (untilIsDate)
            out.append(QStringLiteral("UNTIL=") + until.date().toString(QStringLiteral("yyyyMMdd")));
        else
            out.append(QStringLiteral("UNTIL=") + until.toUTC().toString(QStringLiteral("yyyyMMdd'T'hhmmss'Z'")));
    }
    if (weekStart != 1)
        out.append(QStringLiteral("WKST=") + QLatin1String(kWeekDays[weekStart]));
    // Written only with the lunar scale, where RSCALE already stands at the front; parseParts
    // refuses a SKIP without RSCALE.
    if (scale == Scale::Chinese && skip != Skip::Omit)
        out.append(skip == Skip::Backward ? QStringLiteral("SKIP=BACKWARD") : QStringLiteral("SKIP=FORWARD"));
    return out.join(QLatin1Char(';'));
}

bool CRecurrenceRule::parseParts(const QString &text, CRecurrenceParts &parts, QString *error)
{
    // The readers append to the lists, so entries from an earlier use of the same object would
    // otherwise join the new rule.
    parts = CRecurrenceParts();
    // Capitals throughout make the rule independent of case, and the tables and patterns above
    // rely on them. The prefix can be compared only after this.
    QString rule = text.trimmed().toUpper();
    if (rule.startsWith(QLatin1String("RRULE:")))
        rule.remove(0, 6);
    // One closing semicolon is tolerated. After a second one an empty part remains, which fails
    // below as not being NAME=VALUE.
    if (rule.endsWith(QLatin1Char(';')))
        rule.chop(1);
    if (rule.isEmpty())
        return fail(error, QStringLiteral("the rule is empty"));

    QSet<QString> given;
    for (const QString &part : rule.split(QLatin1Char(';'))) {
        // Below 1 covers both a missing equals sign (-1) and a missing name (0).
        const int equals = part.indexOf(QLatin1Char('='));
        if (equals < 1)
            return fail(error, QStringLiteral("%1: not a NAME=VALUE part").arg(part));
        const QString name = part.left(equals).trimmed();
        // Without this a repeated list part would be merged with the first, and a repeated single
        // value would replace it.
        if (given.contains(name))
            return fail(error, QStringLiteral("%1: given more than once").arg(name));
        given.insert(name);
        if (!readPart(name, part.mid(equals + 1).trimmed(), parts, error))
            return false;
    }
    // The parts have been filled in by now, so they are emptied to leave the caller no frequency
    // that would look like a usable rule.
    if (!checkCombination(parts, given, error)) {
        parts = CRecurrenceParts();
        return false;
    }
    return true;
}
