#pragma once

#include <QTextEdit>

// Read-only view of a note's content, shown in the main window's content pane.
class CContentText : public QTextEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CContentText)

public:
    explicit CContentText(QWidget *parent = nullptr);
};
