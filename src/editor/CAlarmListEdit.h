#pragma once

#include <QList>
#include <QWidget>

class QComboBox;
class QListWidget;
class QPushButton;
class QSpinBox;

// A note's alarms in the editor: the leads before the start, each added as a number of minutes,
// hours or days (up to four weeks) and removed again.
class CAlarmListEdit : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CAlarmListEdit)
public:
    explicit CAlarmListEdit(QWidget *parent = nullptr);

    QList<int> minutes() const { return m_minutes; }
    void setMinutes(const QList<int> &minutes);
    // "15 minutes before", "At start", ...
    static QString describe(int minutes);

    QSpinBox *amountField() const { return m_amount; }
    QComboBox *unitField() const { return m_unit; }
    QPushButton *addButton() const { return m_add; }
    QPushButton *removeButton() const { return m_remove; }
    QListWidget *list() const { return m_list; }

signals:
    // The user added or removed an alarm.
    void edited();

private:
    void add();
    void removeSelected();
    void updateLimits();
    void showList();

    QList<int> m_minutes;
    QListWidget *m_list = nullptr;
    QSpinBox *m_amount = nullptr;
    QComboBox *m_unit = nullptr;
    QPushButton *m_add = nullptr;
    QPushButton *m_remove = nullptr;
};
