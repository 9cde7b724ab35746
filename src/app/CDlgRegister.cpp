/*
 * Builds the registration form and lets input out only after it passes the local checks. Return in
 * any of the four fields and the register button lead to onOk(), which gives the raw texts to
 * inputError(). A message goes to showError() and the form stays as it is; an empty result leads
 * to accepted(). inputError() trims its arguments just as name(), email() and password() do, so a
 * receiver reads the same texts that were checked.
 */
#include "CDlgRegister.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QRegularExpression>

namespace {

// The accepted character sets, written out: 'a'-'z' plus U+002E-U+005F, which is '.', '/', the
// digits, ':', ';', '<', '=', '>', '?', '@', 'A'-'Z', '[', '\', ']', '^' and '_' (no hyphen).
// After the '@' of an e-mail: digits, letters, '_' and '-'; the single character between the two
// runs may be any character, so "x@abc" passes as well as "x@a.c".
const QRegularExpression &namePattern()
{
    // Built on the first call and shared by later ones. anchoredPattern() makes the whole text
    // match, so "Abc_12" passes while "Abc 12" fails on its blank. The first character must be a
    // letter and at least one more must follow.
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("[A-Za-z][a-z\\x{2E}-\\x{5F}]+")));
    return re;
}

const QRegularExpression &emailPattern()
{
    // At least three characters must follow the '@', one for each run and one for the dot: "x@abc"
    // splits into 'a', 'b' and 'c', while "x@ab" fails. The option lets the dot match a line break
    // as well.
    static const QRegularExpression re(
        QRegularExpression::anchoredPattern(QStringLiteral("[a-z\\x{2E}-\\x{5F}]+@[0-9A-Za-z_-]+.[0-9A-Za-z_-]+")),
        QRegularExpression::DotMatchesEverythingOption);
    return re;
}

// Both ends count as fitting: 5 fails, 6 and 32 pass, 33 fails. size() counts UTF-16 units, so a
// character outside the basic plane counts as two.
bool lengthFits(const QString &text)
{
    return text.size() >= 6 && text.size() <= 32;
}

} // namespace

CDlgRegister::CDlgRegister(QWidget *parent)
    : QWidget(parent)
{
    setMaximumSize(500, 300);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    setWindowIcon(QIcon(QStringLiteral(":/res/register.png")));
    setWindowTitle(tr("Register"));

    auto *group = new QGroupBox(tr("Register"), this);
    auto *outer = new QHBoxLayout(this);
    outer->addWidget(group);

    m_nameEdit = new QLineEdit(group);
    m_nameEdit->setObjectName(QStringLiteral("nameEdit"));
    m_emailEdit = new QLineEdit(group);
    m_emailEdit->setObjectName(QStringLiteral("emailEdit"));
    m_emailEdit->setToolTip(tr("Get forgot password by the e-mail."));
    m_passwordEdit = new QLineEdit(group);
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    m_confirmEdit = new QLineEdit(group);
    m_confirmEdit->setObjectName(QStringLiteral("confirmEdit"));
    m_confirmEdit->setEchoMode(QLineEdit::Password);

    m_registerButton = new QPushButton(group);
    m_registerButton->setObjectName(QStringLiteral("registerButton"));
    m_registerButton->setIcon(QIcon(QStringLiteral(":/res/register.png")));
    m_registerButton->setIconSize(QSize(48, 48));
    m_registerButton->setToolTip(tr("Register"));
    m_registerButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    m_cancelButton = new QPushButton(QIcon(QStringLiteral(":/res/cancel.png")), tr("Cancel"), group);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setIconSize(QSize(16, 16));
    m_cancelButton->setToolTip(tr("Cancel"));

    auto *grid = new QGridLayout(group);
    grid->setContentsMargins(20, 0, 20, 0);
    const QList<QPair<QString, QLineEdit *>> rows = {
        {tr("User Name:"), m_nameEdit},
        {tr("Email:"), m_emailEdit},
        {tr("Password:"), m_passwordEdit},
        {tr("Confirm Password:"), m_confirmEdit},
    };
    for (int row = 0; row < rows.size(); ++row) {
        auto *label = new QLabel(rows[row].first, group);
        label->setBuddy(rows[row].second);
        grid->addWidget(label, row, 0);
        grid->addWidget(rows[row].second, row, 1);
        connect(rows[row].second, &QLineEdit::returnPressed, this, &CDlgRegister::onOk);
    }
    // Spans rows 0 to 3, which the loop filled. Another field in the list needs a larger span here
    // and a lower row for the cancel button.
    grid->addWidget(m_registerButton, 0, 2, 4, 1);
    grid->addWidget(m_cancelButton, 4, 2);

    connect(m_registerButton, &QPushButton::clicked, this, &CDlgRegister::onOk);
    connect(m_cancelButton, &QPushButton::clicked, this, &CDlgRegister::onCancel);
}

void CDlgRegister::reset()
{
    m_nameEdit->clear();
    m_emailEdit->clear();
    m_passwordEdit->clear();
    m_confirmEdit->clear();
}

QString CDlgRegister::name() const
{
    return m_nameEdit->text().trimmed();
}

QString CDlgRegister::email() const
{
    return m_emailEdit->text().trimmed();
}

QString CDlgRegister::password() const
{
    return m_passwordEdit->text().trimmed();
}

QString CDlgRegister::inputError(const QString &name, const QString &email, const QString &password,
                                 const QString &confirm)
{
    // Trimmed before measuring: " abcde " counts as 5 characters and is too short.
    const QString n = name.trimmed();
    const QString e = email.trimmed();
    const QString p = password.trimmed();
    const QString c = confirm.trimmed();
    // The order decides which message the user sees: lengths and the empty e-mail first, then the
    // password comparison, then the formats, e-mail before name.
    if (!lengthFits(n))
        return tr("the length of User Name is larger than 5 and less than 33.");
    if (e.isEmpty())
        return tr("Email cannot be empty.");
    if (!lengthFits(p))
        return tr("the length of Password is larger than 5 and less than 33.");
    // Comes before the comparison, so an empty confirmation is reported as a wrong length and not
    // as a mismatch.
    if (!lengthFits(c))
        return tr("the length of Confirm Password is larger than 5 and less than 33.");
    if (c != p)
        return tr("Password isn't same with Confirm Password.");
    if (!emailPattern().match(e).hasMatch())
        return tr("The format of Email is wrong.");
    if (!namePattern().match(n).hasMatch())
        return tr("The format of User Name should be '^[a-zA-Z][0-9a-zA-Z_-.]+'.");
    return QString();
}

void CDlgRegister::onOk()
{
    const QString error = inputError(m_nameEdit->text(), m_emailEdit->text(), m_passwordEdit->text(),
                                     m_confirmEdit->text());
    if (!error.isEmpty()) {
        // The fields keep their contents, so the user can correct the one that failed.
        showError(error);
        return;
    }
    emit accepted();
}

void CDlgRegister::onCancel()
{
    emit cancelled();
}

void CDlgRegister::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_nameEdit->setFocus();
}

void CDlgRegister::showError(const QString &message)
{
    QMessageBox::critical(this, tr("Error"), message, QMessageBox::Ok);
}
