#pragma once

#include <QWidget>

class CReminderService;
class QPushButton;
class QToolButton;
class QTreeWidget;

// The program's own list of reminders: what rang and is not answered, and what is snoozed, with
// the answers. It serves where the desktop's notifications show no buttons, or none at all.
class CRemindersWindow : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CRemindersWindow)
public:
    CRemindersWindow(CReminderService &service, QWidget *parent = nullptr);

    // The snooze lengths offered, in minutes.
    static const QList<int> &snoozeChoices();

    QTreeWidget *list() const { return m_list; }
    QToolButton *snoozeButton() const { return m_snooze; }
    QPushButton *dismissButton() const { return m_dismiss; }
    QPushButton *dismissAllButton() const { return m_dismissAll; }
    QPushButton *openButton() const { return m_open; }

    // Snoozes the selected reminder (what the snooze menu's entries do).
    void snoozeSelected(int minutes);

signals:
    // The user wants to see the note.
    void openRequested(int localId);

private:
    void refresh();
    int selectedId() const;
    void updateButtons();

    CReminderService &m_service;
    QTreeWidget *m_list = nullptr;
    QToolButton *m_snooze = nullptr;
    QPushButton *m_dismiss = nullptr;
    QPushButton *m_dismissAll = nullptr;
    QPushButton *m_open = nullptr;
};
