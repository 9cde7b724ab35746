#pragma once

#include "CSimplePage.h"

class QCheckBox;
class QLineEdit;
class QRadioButton;
class QSpinBox;

// The general preferences: lunar labels (with solar terms and festivals), font size of plain-text notes, first day of
// the week.
class CConfigurationPage : public CSimplePage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CConfigurationPage)
public:
    CConfigurationPage(QWidget *parent, CSettings *settings);

    void apply() override;

public slots:
    void onModified();

private:
    void load();

    QCheckBox *m_lunarCheck = nullptr;
    QCheckBox *m_lunarExtrasCheck = nullptr;
    QRadioButton *m_mondayRadio = nullptr;
    QRadioButton *m_saturdayRadio = nullptr;
    QRadioButton *m_sundayRadio = nullptr;
    QLineEdit *m_fontSizeEdit = nullptr;
    // What the notebook keeps: the trash period, the history's size, a daily backup.
    QSpinBox *m_trashDaysSpin = nullptr;
    QSpinBox *m_historySpin = nullptr;
    QCheckBox *m_dailyBackupCheck = nullptr;
};
