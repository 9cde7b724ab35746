#pragma once

#include <QListWidget>

// Pane for a note's file attachments. The editor keeps it hidden and nothing
// fills it yet; it is in place for when attachments become editable.
class CAttachmentListWidget : public QListWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CAttachmentListWidget)

public:
    explicit CAttachmentListWidget(QWidget *parent = nullptr);

signals:
    // Not dataChanged(): that name would hide the view's own virtual slot for model updates.
    void attachmentsChanged();
};
