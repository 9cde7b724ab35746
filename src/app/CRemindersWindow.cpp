/*
 * Shows the pending reminders as rows and passes the user's answers to the service. Rows are not
 * edited in place: a button hands the selected id to the service, and the list is rebuilt from
 * pending() whenever the service emits pendingChanged. Each row carries its reminder's local id,
 * which selectedId() reads back for snoozing, dismissing and opening. The buttons are enabled from
 * the current row and the number of rows.
 */
#include "CRemindersWindow.h"

#include "CReminderService.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QIcon>
#include <QLocale>
#include <QMenu>
#include <QPushButton>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// The order has to match the header labels and the texts given to each row in refresh().
// ColumnCount stays last, so that it equals the number of columns, here 3.
enum Column { ColTitle, ColStart, ColState, ColumnCount };

} // namespace

const QList<int> &CRemindersWindow::snoozeChoices()
{
    static const QList<int> choices{5, 10, 15, 30, 60};
    return choices;
}

CRemindersWindow::CRemindersWindow(CReminderService &service, QWidget *parent)
    : QWidget(parent, Qt::Window)
    , m_service(service)
{
    setWindowTitle(tr("Reminders"));
    setWindowIcon(QIcon(QStringLiteral(":/res/reminder.png")));
    m_list = new QTreeWidget(this);
    m_list->setObjectName(QStringLiteral("reminderList"));
    m_list->setColumnCount(ColumnCount);
    m_list->setHeaderLabels({tr("Title"), tr("Starts"), tr("State")});
    m_list->setRootIsDecorated(false);
    m_list->header()->setSectionResizeMode(ColTitle, QHeaderView::Stretch);

    m_snooze = new QToolButton(this);
    m_snooze->setObjectName(QStringLiteral("snoozeButton"));
    m_snooze->setText(tr("Snooze"));
    m_snooze->setPopupMode(QToolButton::InstantPopup);
    auto *menu = new QMenu(m_snooze);
    for (int minutes : snoozeChoices())
        menu->addAction(tr("%n minute(s)", nullptr, minutes), this, [this, minutes] { snoozeSelected(minutes); });
    m_snooze->setMenu(menu);
    m_dismiss = new QPushButton(tr("Dismiss"), this);
    m_dismiss->setObjectName(QStringLiteral("dismissButton"));
    m_dismissAll = new QPushButton(tr("Dismiss all"), this);
    m_dismissAll->setObjectName(QStringLiteral("dismissAllButton"));
    m_open = new QPushButton(tr("Open"), this);
    m_open->setObjectName(QStringLiteral("openButton"));

    auto *buttons = new QHBoxLayout;
    buttons->addWidget(m_snooze);
    buttons->addWidget(m_dismiss);
    buttons->addWidget(m_dismissAll);
    buttons->addStretch();
    buttons->addWidget(m_open);
    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_list);
    layout->addLayout(buttons);
    resize(520, 300);

    connect(m_dismiss, &QPushButton::clicked, this, [this] {
        if (const int id = selectedId())
            m_service.dismiss(id);
    });
    connect(m_dismissAll, &QPushButton::clicked, &m_service, &CReminderService::dismissAll);
    connect(m_open, &QPushButton::clicked, this, [this] {
        if (const int id = selectedId())
            emit openRequested(id);
    });
    connect(m_list, &QTreeWidget::itemDoubleClicked, this, [this] {
        if (const int id = selectedId())
            emit openRequested(id);
    });
    connect(m_list, &QTreeWidget::currentItemChanged, this, &CRemindersWindow::updateButtons);
    connect(&m_service, &CReminderService::pendingChanged, this, &CRemindersWindow::refresh);
    // The signal reports only later changes, so what is already pending is loaded here.
    refresh();
}

void CRemindersWindow::snoozeSelected(int minutes)
{
    if (const int id = selectedId())
        m_service.snooze(id, minutes);
}

// Reads the id stored in the current row's title column, or gives 0 when no row is current.
// Callers test for 0 as "nothing selected", so this relies on real ids being other than 0.
int CRemindersWindow::selectedId() const
{
    const QTreeWidgetItem *item = m_list->currentItem();
    return item ? item->data(ColTitle, Qt::UserRole).toInt() : 0;
}

void CRemindersWindow::refresh()
{
    // Must be read before clear(), which deletes the items and the ids they hold.
    const int selected = selectedId();
    m_list->clear();
    const QLocale locale;
    for (const CReminder &reminder : m_service.pending()) {
        const QString state = reminder.state == CReminder::State::Snoozed
                                  ? tr("Snoozed until %1").arg(reminder.at.toString(QStringLiteral("HH:mm")))
                                  : tr("Due");
        auto *item = new QTreeWidgetItem(
            m_list, {reminder.title, locale.toString(reminder.start, QLocale::ShortFormat), state});
        item->setData(ColTitle, Qt::UserRole, reminder.localId);
        if (reminder.localId == selected)
            m_list->setCurrentItem(item);
    }
    // If the selected reminder has gone, the first row becomes current, so the buttons still have
    // something to act on.
    if (!m_list->currentItem() && m_list->topLevelItemCount() > 0)
        m_list->setCurrentItem(m_list->topLevelItem(0));
    // "Dismiss all" depends on the row count, which a change of the current item does not report,
    // so the buttons are worked out again once the list is complete.
    updateButtons();
}

void CRemindersWindow::updateButtons()
{
    const bool any = selectedId() != 0;
    m_snooze->setEnabled(any);
    m_dismiss->setEnabled(any);
    m_open->setEnabled(any);
    m_dismissAll->setEnabled(m_list->topLevelItemCount() > 0);
}
