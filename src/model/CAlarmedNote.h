#pragma once

#include "CNoteAlarms.h"

#include <QDateTime>
#include <QString>

// What reminders need of a note, read without making its object: the store lists these for
// every note that has alarms or a snooze.
struct CAlarmedNote
{
    int localId = 0;
    int type = 0;
    QString title;
    QDateTime setAt;
    CNoteAlarms alarms;
};
