/*
 * Converts between widget states and a recurrence rule text. compose() is where a preset becomes a
 * rule: rule() feeds it the widgets' values, while setRule() tries presets through it until one
 * gives the same parts as the text being loaded. Presets draw on m_start, so setStart() has to
 * come before setRule(); without a valid start compose() returns an empty text and a non-blank
 * rule is shown as Custom. Preset and Ending values double as combo box indexes.
 */
#include "CRepeatEdit.h"

#include "CChineseCalendar.h"
#include "CRecurrenceRule.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QLocale>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// The month must be 1 to 12, as it indexes the table unchecked; month 8 gives 八月, and 闰八月 when it
// is a leap month.
QString lunarMonthName(int month, bool leap)
{
    static const char *const names[] = {"正", "二", "三", "四", "五", "六", "七", "八", "九", "十", "冬", "腊"};
    return (leap ? QStringLiteral("闰") : QString()) + QString::fromUtf8(names[month - 1]) + QStringLiteral("月");
}

QString lunarDayName(int day)
{
    static const char *const units[] = {"一", "二", "三", "四", "五", "六", "七", "八", "九", "十"};
    if (day == 10)
        return QStringLiteral("初十");
    // The split below would turn 20 into 十十 and 30 into 廿十, so round tens are answered before it.
    if (day == 20)
        return QStringLiteral("二十");
    if (day == 30)
        return QStringLiteral("三十");
    static const char *const tens[] = {"初", "十", "廿"};
    // Subtracting 1 first keeps both indexes in range for days 1 to 29: day 15 gives tens[1] and
    // units[4], 十五, and day 21 gives tens[2] and units[0], 廿一.
    return QString::fromUtf8(tens[(day - 1) / 10]) + QString::fromUtf8(units[(day - 1) % 10]);
}

} // namespace

CRepeatEdit::CRepeatEdit(QWidget *parent)
    : QWidget(parent)
{
    m_preset = new QComboBox(this);
    // The items must stay in the order of the Preset enum, because preset() casts the index
    // straight to it.
    m_preset->addItems({tr("None"), tr("Daily"), tr("Weekdays"), tr("Weekly on chosen days"), tr("Monthly on day N"),
                        tr("Monthly on the Nth weekday"), tr("Yearly"), tr("Lunar yearly"), tr("Lunar monthly"),
                        tr("Custom")});
    m_interval = new QSpinBox(this);
    m_interval->setRange(1, 999);
    m_ending = new QComboBox(this);
    // Same order as the Ending enum, which rule() casts the index to.
    m_ending->addItems({tr("never"), tr("after"), tr("on")});
    m_count = new QSpinBox(this);
    m_count->setRange(1, 9999);
    m_count->setValue(10);
    m_count->setSuffix(tr(" times"));
    m_until = new QDateEdit(this);
    m_until->setDisplayFormat(QStringLiteral("yyyy-M-d"));
    m_until->setCalendarPopup(true);
    m_custom = new QLineEdit(this);
    m_custom->setPlaceholderText(QStringLiteral("FREQ=WEEKLY;BYDAY=MO,WE;COUNT=10"));
    m_hint = new QLabel(this);

    m_everyRow = new QWidget(this);
    auto *every = new QHBoxLayout(m_everyRow);
    every->setContentsMargins(0, 0, 0, 0);
    every->addWidget(new QLabel(tr("every"), m_everyRow));
    every->addWidget(m_interval);
    every->addWidget(new QLabel(tr("ends"), m_everyRow));
    every->addWidget(m_ending);
    every->addWidget(m_count);
    every->addWidget(m_until);
    every->addStretch(1);

    m_dayRow = new QWidget(this);
    auto *days = new QHBoxLayout(m_dayRow);
    days->setContentsMargins(0, 0, 0, 0);
    // Qt counts weekdays from Monday as 1 to Sunday as 7, so each box sits at its weekday minus
    // one.
    for (int day = 1; day <= 7; ++day) {
        m_days[day - 1] = new QCheckBox(QLocale().dayName(day, QLocale::ShortFormat), m_dayRow);
        days->addWidget(m_days[day - 1]);
        connect(m_days[day - 1], &QCheckBox::toggled, this, &CRepeatEdit::changed);
    }
    days->addStretch(1);

    auto *top = new QHBoxLayout;
    top->setContentsMargins(0, 0, 0, 0);
    top->addWidget(m_preset);
    top->addWidget(m_custom, 1);
    top->addWidget(m_hint, 1);
    auto *layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addLayout(top);
    layout->addWidget(m_dayRow);
    layout->addWidget(m_everyRow);

    connect(m_preset, &QComboBox::currentIndexChanged, this, [this] {
        updateVisibility();
        updateHint();
        emit changed();
    });
    connect(m_ending, &QComboBox::currentIndexChanged, this, [this] {
        updateVisibility();
        emit changed();
    });
    connect(m_interval, &QSpinBox::valueChanged, this, &CRepeatEdit::changed);
    connect(m_count, &QSpinBox::valueChanged, this, &CRepeatEdit::changed);
    connect(m_until, &QDateEdit::dateChanged, this, &CRepeatEdit::changed);
    // textEdited fires for typing only, so filling the field from setRule() does not count as a
    // change.
    connect(m_custom, &QLineEdit::textEdited, this, &CRepeatEdit::changed);
    // The combo boxes got their first index before the connections existed, so the initial
    // visibility has to be set by hand.
    updateVisibility();
}

CRepeatEdit::Preset CRepeatEdit::preset() const
{
    return Preset(m_preset->currentIndex());
}

void CRepeatEdit::setPreset(Preset preset)
{
    m_preset->setCurrentIndex(int(preset));
}

// Can emit changed(), since the date and day boxes it adjusts are connected to that signal.
void CRepeatEdit::setStart(const QDateTime &start)
{
    const bool first = !m_start.isValid();
    m_start = start;
    // An end date already chosen survives a new start unless it would lie before it; the first
    // start replaces the widget's default. A start on January 31 proposes April 30.
    if (first || m_until->date() < start.date())
        m_until->setDate(start.date().addMonths(3));
    bool anyDay = false;
    for (QCheckBox *box : m_days)
        anyDay = anyDay || box->isChecked();
    // The start's weekday is only a default for an empty choice; days already ticked are left
    // alone when the start moves.
    if (!anyDay && start.isValid())
        m_days[start.date().dayOfWeek() - 1]->setChecked(true);
    updateHint();
}

QString CRepeatEdit::lunarText() const
{
    const CLunarDate lunar = CChineseCalendar::lunarDate(m_start.date());
    // Empty when the start has no lunar date; updateHint() turns that into its own message.
    if (!lunar.isValid())
        return QString();
    if (preset() == LunarMonthly)
        return lunarDayName(lunar.day);
    return lunarMonthName(lunar.month, lunar.leap) + lunarDayName(lunar.day);
}

void CRepeatEdit::updateHint()
{
    const Preset shown = preset();
    QString hint;
    if (shown == LunarYearly || shown == LunarMonthly) {
        const QString lunar = lunarText();
        hint = lunar.isEmpty() ? tr("(outside the lunar calendar)") : tr("keeps %1").arg(lunar);
    } else if (shown == MonthlyDay) {
        hint = tr("on day %1").arg(m_start.date().day());
    } else if (shown == MonthlyWeekday) {
        const QDate date = m_start.date();
        const QString weekDay = QLocale().dayName(date.dayOfWeek());
        // A day in the month's final seven counts as the last of its weekday. In a 31-day month
        // the 25th gives 32 > 31, so last, while the 24th gives 31 and becomes (24 - 1) / 7 + 1 =
        // no. 4. compose() makes the same test, and the two must agree or the hint would describe
        // another rule.
        hint = date.day() + 7 > date.daysInMonth() ? tr("on the last %1").arg(weekDay)
                                                   : tr("on %1 no. %2").arg(weekDay).arg((date.day() - 1) / 7 + 1);
    }
    m_hint->setText(hint);
}

void CRepeatEdit::updateVisibility()
{
    const Preset shown = preset();
    m_custom->setVisible(shown == Custom);
    m_hint->setVisible(shown != Custom && shown != None);
    m_dayRow->setVisible(shown == Weekly);
    m_everyRow->setVisible(shown != None && shown != Custom);
    // Both fields sit inside m_everyRow, so they stay hidden with that row whatever the ending
    // says.
    m_count->setVisible(m_ending->currentIndex() == AfterCount);
    m_until->setVisible(m_ending->currentIndex() == OnDate);
}

// Depends on its arguments and m_start alone, never on the widgets, which lets setRule() try
// presets without touching what is shown. An empty result means that the preset gives no rule.
QString CRepeatEdit::compose(Preset preset, int interval, Ending ending, int count, const QDate &until,
                             const QList<int> &weekDays) const
{
    if (preset == None || !m_start.isValid())
        return QString();
    CRecurrenceParts parts;
    parts.interval = interval;
    const QDate date = m_start.date();
    switch (preset) {
    case Daily:
        parts.frequency = CRecurrenceParts::Frequency::Daily;
        break;
    case Weekdays:
        parts.frequency = CRecurrenceParts::Frequency::Weekly;
        // The 0 stands where the monthly preset puts the weekday's number within the month; here
        // the weekday is meant in every week.
        for (int day = 1; day <= 5; ++day)
            parts.byDay.append({0, day});
        break;
    case Weekly:
        if (weekDays.isEmpty())
            return QString(); // "Choose at least one day."
        parts.frequency = CRecurrenceParts::Frequency::Weekly;
        for (int day : weekDays)
            parts.byDay.append({0, day});
        break;
    case MonthlyDay:
        parts.frequency = CRecurrenceParts::Frequency::Monthly;
        parts.byMonthDay = {date.day()};
        break;
    case MonthlyWeekday:
        parts.frequency = CRecurrenceParts::Frequency::Monthly;
        // -1 asks for the last such weekday, so a start on the 25th of a 31-day month follows the
        // month's end instead of being fixed as the fourth.
        parts.byDay = {{date.day() + 7 > date.daysInMonth() ? -1 : (date.day() - 1) / 7 + 1, date.dayOfWeek()}};
        break;
    case Yearly:
        parts.frequency = CRecurrenceParts::Frequency::Yearly;
        break;
    case LunarYearly:
    case LunarMonthly: {
        const CLunarDate lunar = CChineseCalendar::lunarDate(date);
        parts.scale = CRecurrenceParts::Scale::Chinese;
        parts.frequency = preset == LunarYearly ? CRecurrenceParts::Frequency::Yearly
                                                : CRecurrenceParts::Frequency::Monthly;
        // The leap flag goes along with the month number, since a leap month shares its number
        // with the ordinary one.
        if (preset == LunarYearly)
            parts.byMonth = {{lunar.month, lunar.leap}};
        parts.byMonthDay = {lunar.day};
        // A leap month or a 三十 most years lack is kept on the day before (as a birthday is).
        if ((preset == LunarYearly && lunar.leap) || lunar.day == 30)
            parts.skip = CRecurrenceParts::Skip::Backward;
        break;
    }
    case None:
    case Custom:
        return QString();
    }
    if (ending == AfterCount)
        parts.count = count;
    if (ending == OnDate) {
        // The end is the day's last second, so a start at any hour of the chosen date is not past
        // it.
        parts.until = QDateTime(until, QTime(23, 59, 59));
        parts.untilIsDate = true;
    }
    return parts.toText();
}

QString CRepeatEdit::rule() const
{
    if (preset() == Custom)
        return m_custom->text().trimmed();
    // Gathered whatever the preset is; compose() reads the list for Weekly only.
    QList<int> weekDays;
    for (int day = 1; day <= 7; ++day) {
        if (m_days[day - 1]->isChecked())
            weekDays.append(day);
    }
    return compose(preset(), m_interval->value(), Ending(m_ending->currentIndex()), m_count->value(), m_until->date(),
                   weekDays);
}

void CRepeatEdit::setRule(const QString &text)
{
    // Silences changed() while a rule is loaded. The child widgets still emit, so their handlers
    // keep visibility and hint up to date.
    const QSignalBlocker quiet(this);
    // Filled for every rule, so switching to Custom later starts from the loaded text.
    m_custom->setText(text);
    // Interval and ending go back to their defaults first, or a rule that stays Custom would leave
    // the previous rule's values behind.
    m_interval->setValue(1);
    m_ending->setCurrentIndex(Never);
    if (text.trimmed().isEmpty()) {
        setPreset(None);
        // Needed although the preset handler does the same: the combo box emits nothing when its
        // index was already None.
        updateVisibility();
        return;
    }
    CRecurrenceParts parts;
    Preset found = Custom;
    if (CRecurrenceRule::parseParts(text, parts)) {
        // A count takes precedence over an end date.
        const Ending ending = parts.count > 0 ? AfterCount : (parts.until.isValid() ? OnDate : Never);
        QList<int> weekDays;
        // Only the weekday is kept, its number in the month is dropped; the comparison below
        // rejects a Weekly candidate that lost one this way.
        for (const CRecurrenceParts::WeekDay &day : parts.byDay)
            weekDays.append(day.day);
        // The preset that composes exactly these parts shows them; anything else stays Custom.
        for (int candidate = Daily; candidate < Custom && found == Custom; ++candidate) {
            CRecurrenceParts composed;
            const QString made = compose(Preset(candidate), parts.interval, ending, parts.count, parts.until.date(),
                                         weekDays);
            // The composed text is parsed again so that both sides have been through the same
            // parser. With a start on the 15th, FREQ=MONTHLY;BYMONTHDAY=15 matches MonthlyDay;
            // with a start on the 16th the candidate says 16 and the rule stays Custom. The first
            // match wins, so Monday to Friday is tried as Weekdays before Weekly.
            if (!made.isEmpty() && CRecurrenceRule::parseParts(made, composed) && composed == parts)
                found = Preset(candidate);
        }
        if (found != Custom) {
            m_interval->setValue(parts.interval);
            m_ending->setCurrentIndex(ending);
            if (ending == AfterCount)
                m_count->setValue(parts.count);
            if (ending == OnDate)
                m_until->setDate(parts.until.date());
            if (found == Weekly) {
                // Sets all seven boxes, so days ticked for an earlier rule are cleared too.
                for (int day = 1; day <= 7; ++day)
                    m_days[day - 1]->setChecked(weekDays.contains(day));
            }
        }
    }
    setPreset(found);
    updateVisibility();
    updateHint();
}

QString CRepeatEdit::error() const
{
    const QString text = rule();
    // None has to be ruled out before the empty test, because an empty text is its proper rule.
    if (preset() == None)
        return QString();
    if (text.isEmpty())
        return preset() == Weekly ? tr("Choose at least one day.") : tr("The rule is empty.");
    QString why;
    // Parsed against the start, so a well-formed text can still be refused for this particular
    // note.
    if (!CRecurrenceRule::parse(text, m_start, &why).isValid())
        return why;
    return QString();
}
