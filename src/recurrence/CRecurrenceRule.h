#pragma once

#include <QDateTime>
#include <QList>
#include <QString>

#include <memory>

class CLunarExpansion;
class CSimpleExpansion;

// The parts of a recurrence rule in RFC 5545 RRULE form, with the RFC 7529 extensions RSCALE
// and SKIP, as read from its text. Lists are empty when the part is absent, numbers 0.
struct CRecurrenceParts
{
    enum class Frequency { None, Secondly, Minutely, Hourly, Daily, Weekly, Monthly, Yearly };
    enum class Scale { Gregorian, Chinese };
    // What a lunar rule does with a day its month lacks (三十 in a 29-day month, a leap month
    // the year does not have).
    enum class Skip { Omit, Backward, Forward };

    // A BYDAY entry: 1 = Monday .. 7 = Sunday, ordinal 0 for every such day (2MO: 2, -1FR: -1).
    struct WeekDay
    {
        int ordinal = 0;
        int day = 0;
        bool operator==(const WeekDay &other) const { return ordinal == other.ordinal && day == other.day; }
    };
    // A BYMONTH entry; leap only in the Chinese calendar ("4L": the leap fourth month).
    struct Month
    {
        int month = 0;
        bool leap = false;
        bool operator==(const Month &other) const { return month == other.month && leap == other.leap; }
    };

    Frequency frequency = Frequency::None;
    Scale scale = Scale::Gregorian;
    Skip skip = Skip::Omit;
    int interval = 1;
    int count = 0; // 0: no COUNT
    // UNTIL: a date-time, or a date (untilIsDate) meaning the whole of that day; invalid when absent.
    QDateTime until;
    bool untilIsDate = false;
    QList<WeekDay> byDay;
    QList<int> byMonthDay;
    QList<Month> byMonth;
    QList<int> bySetPos;
    QList<int> byYearDay;
    QList<int> byWeekNo;
    QList<int> byHour;
    QList<int> byMinute;
    QList<int> bySecond;
    int weekStart = 1; // WKST, Monday by default

    bool operator==(const CRecurrenceParts &other) const;
    // The rule's text in the order FREQ, INTERVAL, BY..., COUNT/UNTIL, WKST (lunar rules start
    // with RSCALE, as RFC 7529 writes them). Defaults (INTERVAL=1, WKST=MO, SKIP=OMIT) are left out.
    QString toText() const;
};

// An occurrence's start as the wall clock shows it, made without the time-zone conversion a
// local QDateTime costs (a month page of a thousand series has some fifteen thousand).
struct CWallClockStart
{
    QDate date;
    QTime time;
};

// A recurrence rule bound to its series' first start. Gregorian rules are validated and
// expanded through libical; Chinese lunar rules (RSCALE=CHINESE, FREQ=YEARLY or MONTHLY) with
// the program's own lunar calendar. Expansion is always bounded by the range asked for.
//
// The first start always counts as the first occurrence (RFC 5545), also when the rule would
// not produce it itself.
class CRecurrenceRule
{
public:
    CRecurrenceRule() = default;

    // Reads and checks the rule text (the RRULE value, without "RRULE:"). On failure the rule
    // is invalid and error names the wrong part ("BYDAY: 8MO ..."), in English, for logs and
    // the command line; callers that show it translate their own frame around it.
    static CRecurrenceRule parse(const QString &text, const QDateTime &start, QString *error = nullptr);
    // The parts alone, without a start: syntax and value ranges, no expansion.
    static bool parseParts(const QString &text, CRecurrenceParts &parts, QString *error = nullptr);

    bool isValid() const { return m_parts.frequency != CRecurrenceParts::Frequency::None; }
    bool isLunar() const { return m_parts.scale == CRecurrenceParts::Scale::Chinese; }
    // The text as given, kept verbatim for storage and for rules an editor cannot show.
    QString text() const { return m_text; }
    const CRecurrenceParts &parts() const { return m_parts; }
    QDateTime start() const { return m_start; }
    // COUNT or UNTIL given: the series ends.
    bool isBounded() const { return m_parts.count > 0 || m_parts.until.isValid(); }

    // The starts of the occurrences from `from` up to `to` (both inclusive), ascending. An
    // invalid bound is open on that side only when the series ends (otherwise nothing).
    QList<QDateTime> occurrences(const QDateTime &from, const QDateTime &to) const;
    // The same starts from the first day's midnight to the last day's end, as wall-clock dates
    // and times.
    QList<CWallClockStart> wallClockStarts(const QDate &first, const QDate &last) const;
    // The first occurrence after `after` (not at it), or an invalid date-time when none.
    QDateTime nextAfter(const QDateTime &after) const;
    // How many occurrences start before `before` (for splitting a counted series).
    int countBefore(const QDateTime &before) const;

private:
    void expand(const QDateTime &from, const QDateTime &to, int limit, QList<QDateTime> &out) const;

    void prepare();

    QString m_text;
    CRecurrenceParts m_parts;
    QDateTime m_start;
    // Made once per rule: a month page expands a thousand rules for each page it shows.
    std::shared_ptr<const CLunarExpansion> m_lunar;
    std::shared_ptr<const CSimpleExpansion> m_simple;
};
