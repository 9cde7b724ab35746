/*
 * A plain list whose change signal the note editor counts as an edit.
 */
#include "CAttachmentListWidget.h"

CAttachmentListWidget::CAttachmentListWidget(QWidget *parent)
    : QListWidget(parent)
{
}
