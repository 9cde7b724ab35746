#pragma once

#include <QDate>
#include <QDialog>

class QDateEdit;

// Asks for one date (Move to Date..., Copy to Date...): a date field with a calendar, OK, Cancel.
class CDlgPickDate : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CDlgPickDate)
public:
    CDlgPickDate(QWidget *parent, const QString &title, const QDate &initial);

    QDate date() const;

private:
    QDateEdit *m_dateEdit = nullptr;
};
