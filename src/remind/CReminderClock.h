#pragma once

#include <QDateTime>

// The time reminders go by; tests put a clock of their own in its place.
class CReminderClock
{
public:
    virtual ~CReminderClock() = default;
    virtual QDateTime now() const = 0;
};

// The wall clock, in local time.
class CSystemClock : public CReminderClock
{
public:
    QDateTime now() const override { return QDateTime::currentDateTime(); }
};
