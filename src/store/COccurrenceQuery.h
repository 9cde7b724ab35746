#pragma once

#include "CRecurrenceRule.h"

#include <QDate>
#include <QDateTime>
#include <QList>
#include <QString>

#include <unordered_map>
#include <utility>
#include <vector>

class CDatabaseManager;
class CNoteItem;

// One occurrence of a note on the calendar: a plain note at its date, an occurrence of a series,
// or an override standing in for one.
struct COccurrence
{
    CNoteItem *note = nullptr; // the note, the series or the override
    QDateTime start;
    // Seconds from start to end, -1 when the note has no end (the end is made when asked for:
    // a local date-time costs a time-zone conversion, and a year's agenda has a hundred thousand).
    qint64 length = -1;
    QDateTime end() const { return length < 0 ? QDateTime() : start.addSecs(length); }
    // The occurrence's start as the series gives it (the override's recurrence id); invalid for
    // a plain note.
    QDateTime originalStart;
    bool recurring = false; // from a series (an override included)
};

// An occurrence as a month page needs it: the note and its start's date and time of day, read
// off the wall clock without making a local date-time.
struct COccurrenceDay
{
    CNoteItem *note = nullptr; // the note, the series or the override
    QDate date;
    QTime time;
    bool recurring = false; // from a series (an override included)
};

// The visible occurrences of the current account's notes within a range of days: plain notes
// from the store's day listing, series expanded within the range only (exceptions and
// overridden starts left out). Parsed rules are kept between calls.
class COccurrenceQuery
{
public:
    explicit COccurrenceQuery(CDatabaseManager &store);

    // Every occurrence starting from the first day's midnight to the last day's end, sorted by
    // start, then by local id.
    QList<COccurrence> between(const QDate &first, const QDate &last);
    // The same occurrences as days and times of day, in the same order: what a page of days
    // needs, at a fraction of the cost.
    QList<COccurrenceDay> daysBetween(const QDate &first, const QDate &last);
    // The notes of each day from first to last, in the order of daysBetween(); a series once on
    // each day it occurs (where it first occurs that day). What a month page shows.
    QList<QList<CNoteItem *>> notesByDay(const QDate &first, const QDate &last);
    // The series' occurrences only (for one series, e.g. to find the one a user picked).
    QList<QDateTime> occurrencesOf(CNoteItem *series, const QDate &first, const QDate &last);

private:
    const CRecurrenceRule &ruleOf(const CNoteItem *series);
    // Calls visit(note, localId, date, time, recurring) for each visible occurrence, unsorted.
    template<typename Visit> void visitDays(const QDate &first, const QDate &last, Visit visit);

    CDatabaseManager &m_store;
    struct KeptRule
    {
        QString text;
        QDateTime start;
        CRecurrenceRule rule;
    };
    std::unordered_map<const CNoteItem *, KeptRule> m_rules;
    std::vector<std::vector<std::pair<quint64, CNoteItem *>>> m_dayBuckets;
};
