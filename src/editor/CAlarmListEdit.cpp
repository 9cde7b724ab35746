/*
 * Edits a list of alarm leads, held in minutes in m_minutes and mirrored row for row by the list
 * widget. New leads go through CNoteAlarms::addMinutesBefore(), and showList() then rebuilds the
 * rows from the result. Changes by the user emit edited(); setMinutes() stays silent, so a caller
 * can fill the list without it counting as an edit.
 */
#include "CAlarmListEdit.h"

#include "CNoteAlarms.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Minutes in each unit of the unit box, in its order.
constexpr int kUnitMinutes[] = {1, 60, 24 * 60};

} // namespace

CAlarmListEdit::CAlarmListEdit(QWidget *parent)
    : QWidget(parent)
{
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("alarmList"));
    m_list->setMaximumHeight(60);
    m_amount = new QSpinBox(this);
    m_amount->setObjectName(QStringLiteral("alarmAmount"));
    m_amount->setValue(15);
    m_unit = new QComboBox(this);
    m_unit->setObjectName(QStringLiteral("alarmUnit"));
    m_unit->addItems({tr("minutes before"), tr("hours before"), tr("days before")});
    m_add = new QPushButton(tr("Add alarm"), this);
    m_add->setObjectName(QStringLiteral("addAlarmButton"));
    m_remove = new QPushButton(tr("Remove"), this);
    m_remove->setObjectName(QStringLiteral("removeAlarmButton"));
    m_remove->setEnabled(false);

    auto *row = new QHBoxLayout;
    row->setContentsMargins(0, 0, 0, 0);
    row->addWidget(m_amount);
    row->addWidget(m_unit);
    row->addWidget(m_add);
    row->addWidget(m_remove);
    row->addStretch();
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_list);
    layout->addLayout(row);

    connect(m_unit, &QComboBox::currentIndexChanged, this, &CAlarmListEdit::updateLimits);
    connect(m_add, &QPushButton::clicked, this, &CAlarmListEdit::add);
    connect(m_remove, &QPushButton::clicked, this, &CAlarmListEdit::removeSelected);
    connect(m_list, &QListWidget::currentRowChanged, this, [this](int row) { m_remove->setEnabled(row >= 0); });
    // Needed once here because the unit was filled before its signal was connected; the amount
    // would otherwise keep the spin box's own range of 0 to 99.
    updateLimits();
    showList();
}

// The largest unit that divides the lead evenly wins: 1440 gives 1 day, 120 gives 2 hours, 90
// stays 90 minutes. Zero is tested first because every unit divides it.
QString CAlarmListEdit::describe(int minutes)
{
    if (minutes == 0)
        return tr("At start");
    if (minutes % (24 * 60) == 0)
        return tr("%n day(s) before", nullptr, minutes / (24 * 60));
    if (minutes % 60 == 0)
        return tr("%n hour(s) before", nullptr, minutes / 60);
    return tr("%n minute(s) before", nullptr, minutes);
}

void CAlarmListEdit::setMinutes(const QList<int> &minutes)
{
    CNoteAlarms sorted;
    for (int lead : minutes)
        sorted.addMinutesBefore(lead);
    m_minutes = sorted.minutesBefore;
    showList();
}

// Four weeks are 40320 minutes, so the field ends at 40320, 672 or 28 by unit. An amount above the
// new maximum is lowered to it when the unit changes.
void CAlarmListEdit::updateLimits()
{
    // Four weeks at most, whatever the unit.
    m_amount->setRange(0, CNoteAlarms::kMaxMinutesBefore / kUnitMinutes[std::max(0, m_unit->currentIndex())]);
}

void CAlarmListEdit::add()
{
    const int lead = m_amount->value() * kUnitMinutes[std::max(0, m_unit->currentIndex())];
    CNoteAlarms sorted;
    sorted.minutesBefore = m_minutes;
    // Added only when new: the list grows.
    if (!sorted.addMinutesBefore(lead) || sorted.minutesBefore.size() == m_minutes.size())
        return;
    m_minutes = sorted.minutesBefore;
    showList();
    emit edited();
}

void CAlarmListEdit::removeSelected()
{
    // The row is also the index into m_minutes, because showList() adds one row per lead in the
    // same order.
    const int row = m_list->currentRow();
    if (row < 0 || row >= m_minutes.size())
        return;
    m_minutes.removeAt(row);
    showList();
    emit edited();
}

void CAlarmListEdit::showList()
{
    m_list->clear();
    for (int lead : std::as_const(m_minutes))
        m_list->addItem(describe(lead));
    m_remove->setEnabled(false);
}
