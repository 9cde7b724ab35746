#pragma once

#include "CHsWidget.h"

// The "+N more" mark on the last line of a day cell, for the notes that do not fit.
class CMoreNotesWidget : public CHsWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CMoreNotesWidget)

public:
    explicit CMoreNotesWidget(QWidget *parent = nullptr);

    int hiddenCount() const { return m_hiddenCount; }
    void setHiddenCount(int count);
    QString text() const;

protected:
    void paintEvent(QPaintEvent *event) override;

private:
    int m_hiddenCount = 0;
};
