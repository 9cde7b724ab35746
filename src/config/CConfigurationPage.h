#pragma once

#include "CSimplePage.h"

class QCheckBox;
class QLabel;
class QLineEdit;
class QRadioButton;
class QSpinBox;

// The general preferences: lunar labels (with solar terms and festivals), font size of plain-text notes, first day of
// the week, and the server's address.
class CConfigurationPage : public CSimplePage
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CConfigurationPage)
public:
    CConfigurationPage(QWidget *parent, CSettings *settings);

    void apply() override;
    QString check() override;
    // The address of the server's remote calls for what was typed (a bare server address gets
    // "/remote/"), or empty with the reason when it is no http or https address.
    static QString remoteUrlFor(const QString &typed, QString *error);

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
    QLineEdit *m_serverEdit = nullptr;
    QLabel *m_serverError = nullptr;
    // What the notebook keeps: the trash period, the history's size, a daily backup.
    QSpinBox *m_trashDaysSpin = nullptr;
    QSpinBox *m_historySpin = nullptr;
    QCheckBox *m_dailyBackupCheck = nullptr;
};
