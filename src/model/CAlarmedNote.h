#pragma once

#include "CNoteAlarms.h"

#include <QDateTime>
#include <QList>
#include <QString>

// What reminders need of a note, read without making its object: the store lists these for
// every note that has alarms or a snooze.
struct CAlarmedNote
{
    int localId = 0;
    int type = 0;
    QString title;
    QDateTime setAt;
    // A schedule's end (invalid: it ends as it starts).
    QDateTime endAt;
    CNoteAlarms alarms;
    // How the note repeats (RRULE value, empty for once) and the original starts left out.
    QString rule;
    QList<QDateTime> exceptions;
};
