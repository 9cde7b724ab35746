#pragma once

#include "CSimplePage.h"

class QCheckBox;
class QComboBox;
class QTimeEdit;

// Reminder preferences: the alarm new schedules get, the time of day notes without a time ring
// at, and whether the window keeps running in the system tray when closed.
class CRemindersPage : public CSimplePage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CRemindersPage)
public:
    CRemindersPage(QWidget *parent, CSettings *settings);

    void apply() override;

    // The leads the default alarm box offers, in its order (CSettings::kNoDefaultAlarm first).
    static const QList<int> &defaultAlarmChoices();

private:
    void load();

    QComboBox *m_defaultAlarm = nullptr;
    QTimeEdit *m_reminderTime = nullptr;
    QCheckBox *m_keepRunning = nullptr;
};
