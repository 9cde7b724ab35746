#pragma once

#include <QDateTime>
#include <QWidget>

class QCheckBox;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QSpinBox;

// The Repeat control of the note editor: a preset (daily, weekdays, weekly on chosen days,
// monthly on a day or on the Nth weekday, yearly, lunar yearly or monthly keeping the start's
// lunar date, or a custom rule text), every N, and an end (never, after N times, on a date).
// It reads and writes RRULE texts; a rule that no preset shows exactly is kept verbatim as Custom.
class CRepeatEdit : public QWidget
{
    Q_OBJECT
public:
    enum Preset {
        None,
        Daily,
        Weekdays,
        Weekly,
        MonthlyDay,
        MonthlyWeekday,
        Yearly,
        LunarYearly,
        LunarMonthly,
        Custom
    };
    enum Ending { Never, AfterCount, OnDate };

    explicit CRepeatEdit(QWidget *parent = nullptr);

    // The series' first start: presets take their day, weekday and lunar date from it.
    void setStart(const QDateTime &start);
    // Shows the rule: as its preset when one composes exactly this rule, else as Custom text.
    void setRule(const QString &rule);
    // The rule as shown, empty for None.
    QString rule() const;
    // Why the shown rule cannot be saved with the start, or empty.
    QString error() const;

    Preset preset() const;
    void setPreset(Preset preset);
    QComboBox *presetBox() const { return m_preset; }
    QSpinBox *intervalBox() const { return m_interval; }
    QComboBox *endingBox() const { return m_ending; }
    QSpinBox *countBox() const { return m_count; }
    QDateEdit *untilEdit() const { return m_until; }
    QLineEdit *customEdit() const { return m_custom; }
    QCheckBox *dayBox(int weekDay) const { return m_days[weekDay - 1]; }
    // The lunar date a lunar preset keeps, as shown ("八月十五").
    QString lunarText() const;

signals:
    void changed();

private:
    QString compose(Preset preset, int interval, Ending ending, int count, const QDate &until,
                    const QList<int> &weekDays) const;
    void updateVisibility();
    void updateHint();

    QDateTime m_start;
    QComboBox *m_preset = nullptr;
    QSpinBox *m_interval = nullptr;
    QComboBox *m_ending = nullptr;
    QSpinBox *m_count = nullptr;
    QDateEdit *m_until = nullptr;
    QLineEdit *m_custom = nullptr;
    QLabel *m_hint = nullptr;
    QCheckBox *m_days[7] = {};
    QWidget *m_dayRow = nullptr;
    QWidget *m_everyRow = nullptr;
};
