#pragma once

#include "CHsWidget.h"

#include <QStaticText>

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
    void resizeEvent(QResizeEvent *event) override;
    void changeEvent(QEvent *event) override;

private:
    QFont markFont() const;

    int m_hiddenCount = 0;
    // The text as painted, laid out once for the count and width it was made for.
    QStaticText m_shown;
    bool m_shownValid = false;
};
