/*
 * Makes an existing widget a drop target for calendar files through an event filter, so the widget
 * needs no subclass. The one URL filter decides both whether a drag is accepted and which paths
 * filesDropped() passes on, so a drag that is shown as accepted also delivers files.
 */
#include "CCalendarFileDrop.h"

#include <QDragEnterEvent>
#include <QDropEvent>
#include <QMimeData>
#include <QUrl>
#include <QWidget>

CCalendarFileDrop::CCalendarFileDrop(QWidget *target)
    : QObject(target)
{
    // Without this Qt treats the widget as no drop target and the filter gets no drag events for
    // it.
    target->setAcceptDrops(true);
    target->installEventFilter(this);
}

QStringList CCalendarFileDrop::calendarFiles(const QList<QUrl> &urls)
{
    QStringList files;
    for (const QUrl &url : urls) {
        // A remote URL becomes an empty path, which fails all three suffix tests. A local
        // /tmp/Team.ICS passes, because case is ignored.
        const QString path = url.isLocalFile() ? url.toLocalFile() : QString();
        if (path.endsWith(QLatin1String(".ics"), Qt::CaseInsensitive)
            || path.endsWith(QLatin1String(".ical"), Qt::CaseInsensitive)
            || path.endsWith(QLatin1String(".ifb"), Qt::CaseInsensitive))
            files << path;
    }
    return files;
}

bool CCalendarFileDrop::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::DragEnter:
    case QEvent::DragMove: {
        auto *drag = static_cast<QDropEvent *>(event);
        if (drag->mimeData() && !calendarFiles(drag->mimeData()->urls()).isEmpty()) {
            drag->setDropAction(Qt::CopyAction);
            drag->accept();
            return true;
        }
        break;
    }
    case QEvent::Drop: {
        auto *drop = static_cast<QDropEvent *>(event);
        const QStringList files = drop->mimeData() ? calendarFiles(drop->mimeData()->urls()) : QStringList();
        if (!files.isEmpty()) {
            drop->setDropAction(Qt::CopyAction);
            drop->accept();
            emit filesDropped(files);
            return true;
        }
        break;
    }
    default:
        break;
    }
    return QObject::eventFilter(watched, event);
}
