/*
 * Wraps a date field in a dialog with OK and Cancel. date() returns what the field holds however
 * the dialog was closed, so a caller has to check the dialog's result before using it.
 */
#include "CDlgPickDate.h"

#include <QDateEdit>
#include <QDialogButtonBox>
#include <QFormLayout>

CDlgPickDate::CDlgPickDate(QWidget *parent, const QString &title, const QDate &initial)
    : QDialog(parent)
{
    setWindowTitle(title);
    m_dateEdit = new QDateEdit(initial, this);
    m_dateEdit->setObjectName(QStringLiteral("pickDateEdit"));
    m_dateEdit->setCalendarPopup(true);
    // Fixed year-month-day order, whatever the user's locale.
    m_dateEdit->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    auto *layout = new QFormLayout(this);
    layout->addRow(tr("Date:"), m_dateEdit);
    layout->addRow(buttons);
}

QDate CDlgPickDate::date() const
{
    return m_dateEdit->date();
}
