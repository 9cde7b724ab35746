#pragma once

#include <QDateTime>
#include <QString>

// One alarm instant of one occurrence of a note.
struct CReminder
{
    enum class State { Due, Snoozed, Dismissed };

    int localId = 0;
    QString title;
    // When it rings: the alarm's instant, or the end of a snooze.
    QDateTime at;
    // The occurrence it is for.
    QDateTime start;
    QDateTime end;
    State state = State::Due;

    static const char *stateName(State state);
};
