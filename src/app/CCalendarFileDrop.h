#pragma once

#include <QObject>
#include <QStringList>

// Lets calendar files (.ics) be dropped onto a widget: watches it, accepts drags that carry
// local .ics files and hands their names on. Other drags pass through untouched.
class CCalendarFileDrop : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CCalendarFileDrop)
public:
    // Watches the target (for a scroll area or graphics view: its viewport), which it accepts
    // drops on; parented to it.
    explicit CCalendarFileDrop(QWidget *target);

    // The local calendar files among dropped URLs.
    static QStringList calendarFiles(const QList<QUrl> &urls);

signals:
    void filesDropped(const QStringList &fileNames);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};
