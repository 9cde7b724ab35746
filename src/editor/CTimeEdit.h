#pragma once

#include <QTimeEdit>

// A time field that takes typed times such as 14:30 or 9:05 wherever the cursor was put: a digit
// typed into a complete section replaces it instead of being refused as a third digit. The
// arrow keys step from the hour to the minutes and back.
class CTimeEdit : public QTimeEdit
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CTimeEdit)

public:
    explicit CTimeEdit(QWidget *parent = nullptr);

protected:
    void keyPressEvent(QKeyEvent *event) override;
};
