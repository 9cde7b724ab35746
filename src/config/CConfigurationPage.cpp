#include "CConfigurationPage.h"

#include "CSettings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QFormLayout>
#include <QRadioButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
constexpr int Monday = 1;
constexpr int Saturday = 6;
constexpr int Sunday = 7;
constexpr int DefaultFontSize = 12;
} // namespace

CConfigurationPage::CConfigurationPage(QWidget *parent, CSettings *settings)
    : CSimplePage(parent, settings)
{
    m_lunarCheck = new QCheckBox(tr("Show Lunar Calendar"), this);
    m_lunarCheck->setObjectName(QStringLiteral("lunarCheckBox"));
    connect(m_lunarCheck, &QCheckBox::stateChanged, this, &CConfigurationPage::onModified);
    // Terms and festivals show only with the lunar labels, so the box follows the one above.
    m_lunarExtrasCheck = new QCheckBox(tr("Show solar terms and festivals"), this);
    m_lunarExtrasCheck->setObjectName(QStringLiteral("lunarExtrasCheckBox"));
    m_lunarExtrasCheck->setEnabled(false);
    connect(m_lunarExtrasCheck, &QCheckBox::stateChanged, this, &CConfigurationPage::onModified);
    connect(m_lunarCheck, &QCheckBox::toggled, m_lunarExtrasCheck, &QCheckBox::setEnabled);

    auto *fontSizeLabel = new QLabel(tr("Font size of plain note:"), this);
    m_fontSizeEdit = new QLineEdit(this);
    m_fontSizeEdit->setObjectName(QStringLiteral("fontSizeEdit"));
    m_fontSizeEdit->setMaximumSize(30, 20);
    m_fontSizeEdit->setInputMask(QStringLiteral("99"));
    fontSizeLabel->setBuddy(m_fontSizeEdit);
    connect(m_fontSizeEdit, &QLineEdit::textChanged, this, &CConfigurationPage::onModified);
    auto *fontSizeRow = new QHBoxLayout;
    fontSizeRow->addWidget(fontSizeLabel);
    fontSizeRow->addWidget(m_fontSizeEdit);

    // Radio buttons sharing a parent are mutually exclusive.
    auto *weekGroup = new QGroupBox(tr("First day of a week"), this);
    m_mondayRadio = new QRadioButton(tr("Monday"), weekGroup);
    m_mondayRadio->setObjectName(QStringLiteral("mondayRadio"));
    m_saturdayRadio = new QRadioButton(tr("Saturday"), weekGroup);
    m_saturdayRadio->setObjectName(QStringLiteral("saturdayRadio"));
    m_sundayRadio = new QRadioButton(tr("Sunday"), weekGroup);
    m_sundayRadio->setObjectName(QStringLiteral("sundayRadio"));
    auto *weekLayout = new QVBoxLayout(weekGroup);
    for (QRadioButton *radio : {m_mondayRadio, m_saturdayRadio, m_sundayRadio}) {
        weekLayout->addWidget(radio);
        connect(radio, &QRadioButton::clicked, this, &CConfigurationPage::onModified);
    }

    auto *keepGroup = new QGroupBox(tr("Deleted notes, history and backups"), this);
    m_trashDaysSpin = new QSpinBox(keepGroup);
    m_trashDaysSpin->setObjectName(QStringLiteral("trashDaysSpin"));
    m_trashDaysSpin->setRange(1, 3650);
    m_trashDaysSpin->setSuffix(tr(" days"));
    m_historySpin = new QSpinBox(keepGroup);
    m_historySpin->setObjectName(QStringLiteral("historySpin"));
    m_historySpin->setRange(1, 100000);
    m_historySpin->setSuffix(tr(" MB"));
    m_dailyBackupCheck = new QCheckBox(tr("Back up the notebook at start (once a day, the last 7 kept)"), keepGroup);
    m_dailyBackupCheck->setObjectName(QStringLiteral("dailyBackupCheckBox"));
    auto *keepLayout = new QFormLayout(keepGroup);
    keepLayout->addRow(tr("Keep deleted notes for:"), m_trashDaysSpin);
    keepLayout->addRow(tr("Earlier versions of notes, at most:"), m_historySpin);
    keepLayout->addRow(m_dailyBackupCheck);
    connect(m_trashDaysSpin, &QSpinBox::valueChanged, this, &CConfigurationPage::onModified);
    connect(m_historySpin, &QSpinBox::valueChanged, this, &CConfigurationPage::onModified);
    connect(m_dailyBackupCheck, &QCheckBox::stateChanged, this, &CConfigurationPage::onModified);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_lunarCheck);
    layout->addWidget(m_lunarExtrasCheck);
    layout->addLayout(fontSizeRow);
    layout->addWidget(weekGroup);
    layout->addWidget(keepGroup);

    // The change signals are already connected, so loading marks the page modified
    // (the font size text goes from empty to the stored number) and every OK applies it.
    load();
}

void CConfigurationPage::load()
{
    const CSettings *s = settings();
    if (!s)
        return;
    m_lunarCheck->setChecked(s->showLunar());
    m_lunarExtrasCheck->setChecked(s->showLunarTermsAndFestivals());
    m_fontSizeEdit->setText(QString::number(s->editNoteFontSize()));
    m_trashDaysSpin->setValue(s->trashDays());
    m_historySpin->setValue(s->historyLimitMB());
    m_dailyBackupCheck->setChecked(s->dailyBackup());
    switch (s->firstDayOfWeek()) {
    case Saturday:
        m_saturdayRadio->setChecked(true);
        break;
    case Sunday:
        m_sundayRadio->setChecked(true);
        break;
    default:
        m_mondayRadio->setChecked(true);
        break;
    }
}

void CConfigurationPage::apply()
{
    CSettings *s = settings();
    if (!s || !isModified())
        return;

    s->setShowLunar(m_lunarCheck->isChecked());
    s->setShowLunarTermsAndFestivals(m_lunarExtrasCheck->isChecked());

    const QString sizeText = m_fontSizeEdit->text().trimmed();
    s->setEditNoteFontSize(sizeText.isEmpty() ? DefaultFontSize : sizeText.toInt());

    if (m_saturdayRadio->isChecked())
        s->setFirstDayOfWeek(Saturday);
    else if (m_sundayRadio->isChecked())
        s->setFirstDayOfWeek(Sunday);
    else
        s->setFirstDayOfWeek(Monday);
    s->setTrashDays(m_trashDaysSpin->value());
    s->setHistoryLimitMB(m_historySpin->value());
    s->setDailyBackup(m_dailyBackupCheck->isChecked());

    s->save();
    setModified(false);
}

void CConfigurationPage::onModified()
{
    setModified(true);
}
