/*
 * Shows three reminder settings as widgets and writes them back to the settings store. The
 * constructor builds the widgets, loads them and then listens for changes, which mark the page
 * modified. apply() writes and saves a modified page and clears the mark. The alarm box is tied to
 * defaultAlarmChoices() by position alone, so the row index links a label to its lead in minutes.
 */
#include "CRemindersPage.h"

#include "CSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QFormLayout>
#include <QTimeEdit>

const QList<int> &CRemindersPage::defaultAlarmChoices()
{
    // Same order as the labels added in the constructor: row 6, "1 hour before", is 60. A new
    // choice goes into both lists at the same place.
    static const QList<int> choices{CSettings::kNoDefaultAlarm, 0, 5, 10, 15, 30, 60, 24 * 60};
    return choices;
}

CRemindersPage::CRemindersPage(QWidget *parent, CSettings *settings)
    : CSimplePage(parent, settings)
{
    m_defaultAlarm = new QComboBox(this);
    m_defaultAlarm->setObjectName(QStringLiteral("defaultAlarmBox"));
    m_defaultAlarm->addItems({tr("None"), tr("At start"), tr("5 minutes before"), tr("10 minutes before"),
                              tr("15 minutes before"), tr("30 minutes before"), tr("1 hour before"),
                              tr("1 day before")});
    m_reminderTime = new QTimeEdit(this);
    m_reminderTime->setObjectName(QStringLiteral("reminderTimeEdit"));
    m_reminderTime->setDisplayFormat(QStringLiteral("HH:mm"));
    m_keepRunning = new QCheckBox(tr("Keep running in the system tray when the window is closed"), this);
    m_keepRunning->setObjectName(QStringLiteral("keepRunningCheckBox"));

    auto *layout = new QFormLayout(this);
    layout->addRow(tr("Default alarm of new schedules:"), m_defaultAlarm);
    layout->addRow(tr("Notes without a time remind at:"), m_reminderTime);
    layout->addRow(m_keepRunning);

    // Loaded before the signals are connected, or filling the widgets would already mark the page
    // modified.
    load();
    const auto modified = [this] { setModified(true); };
    connect(m_defaultAlarm, &QComboBox::currentIndexChanged, this, modified);
    connect(m_reminderTime, &QTimeEdit::timeChanged, this, modified);
    connect(m_keepRunning, &QCheckBox::toggled, this, modified);
}

void CRemindersPage::load()
{
    const CSettings *s = settings();
    if (!s)
        return;
    // A stored lead of 20 is not among the choices: indexOf() gives -1 and row 4 is shown.
    const int index = int(defaultAlarmChoices().indexOf(s->defaultAlarmMinutes()));
    // A lead set elsewhere (by hand in the file) shows as the nearest choice, 15 minutes.
    m_defaultAlarm->setCurrentIndex(index >= 0 ? index : int(defaultAlarmChoices().indexOf(15)));
    m_reminderTime->setTime(s->reminderTime());
    m_keepRunning->setChecked(s->keepRunningInTray() == CSettings::TrayChoice::KeepRunning);
}

void CRemindersPage::apply()
{
    CSettings *s = settings();
    // An untouched page writes nothing, so a lead outside the choices survives.
    if (!s || !isModified())
        return;
    s->setDefaultAlarmMinutes(defaultAlarmChoices().value(m_defaultAlarm->currentIndex(), 15));
    s->setReminderTime(m_reminderTime->time());
    s->setKeepRunningInTray(m_keepRunning->isChecked() ? CSettings::TrayChoice::KeepRunning
                                                       : CSettings::TrayChoice::Quit);
    s->save();
    setModified(false);
}
