/*
 * Builds the login form and reports the user's choice through two signals. Return in either text
 * field and the login button all reach onOk(), which emits accepted(); the cancel button reaches
 * onCancel(), which emits cancelled(). Neither signal carries data, so a receiver reads name(),
 * password() and always() afterwards. The form does not hide or clear itself: its owner does that,
 * with reset() for the contents.
 */
#include "CDlgLogin.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

CDlgLogin::CDlgLogin(QWidget *parent)
    : QWidget(parent)
{
    setMaximumSize(400, 200);
    setSizePolicy(QSizePolicy::Maximum, QSizePolicy::Maximum);
    setWindowIcon(QIcon(QStringLiteral(":/res/login.png")));
    setWindowTitle(tr("Login"));

    auto *group = new QGroupBox(tr("Login"), this);
    auto *outer = new QHBoxLayout(this);
    outer->addWidget(group);

    m_nameEdit = new QLineEdit(group);
    m_nameEdit->setObjectName(QStringLiteral("nameEdit"));
    auto *nameLabel = new QLabel(tr("User Name:"), group);
    nameLabel->setBuddy(m_nameEdit);

    m_passwordEdit = new QLineEdit(group);
    m_passwordEdit->setObjectName(QStringLiteral("passwordEdit"));
    m_passwordEdit->setEchoMode(QLineEdit::Password);
    auto *passwordLabel = new QLabel(tr("Password:"), group);
    passwordLabel->setBuddy(m_passwordEdit);

    m_alwaysCheck = new QCheckBox(tr("Always login by the name"), group);
    m_alwaysCheck->setObjectName(QStringLiteral("alwaysCheck"));

    m_loginButton = new QPushButton(group);
    m_loginButton->setObjectName(QStringLiteral("loginButton"));
    m_loginButton->setIcon(QIcon(QStringLiteral(":/res/login.png")));
    m_loginButton->setIconSize(QSize(48, 48));
    m_loginButton->setToolTip(tr("Login"));
    m_loginButton->setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Expanding);

    m_cancelButton = new QPushButton(QIcon(QStringLiteral(":/res/cancel.png")), tr("Cancel"), group);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    m_cancelButton->setIconSize(QSize(16, 16));
    m_cancelButton->setToolTip(tr("Cancel"));

    auto *grid = new QGridLayout(group);
    grid->setContentsMargins(20, 0, 20, 0);
    grid->addWidget(nameLabel, 0, 0);
    grid->addWidget(m_nameEdit, 0, 1);
    // Spans rows 0 and 1, so the button stands beside both text fields; its Expanding vertical
    // policy lets it fill that height.
    grid->addWidget(m_loginButton, 0, 2, 2, 1);
    grid->addWidget(passwordLabel, 1, 0);
    grid->addWidget(m_passwordEdit, 1, 1);
    // Spans columns 0 and 1 and leaves column 2 of this row to the cancel button.
    grid->addWidget(m_alwaysCheck, 2, 0, 1, 2);
    grid->addWidget(m_cancelButton, 2, 2);

    connect(m_nameEdit, &QLineEdit::returnPressed, this, &CDlgLogin::onOk);
    connect(m_passwordEdit, &QLineEdit::returnPressed, this, &CDlgLogin::onOk);
    connect(m_loginButton, &QPushButton::clicked, this, &CDlgLogin::onOk);
    connect(m_cancelButton, &QPushButton::clicked, this, &CDlgLogin::onCancel);
}

// Unticks the box too, so nothing of one login is left for the next. A caller that wants to
// prefill the form must use the setters after this call, not before.
void CDlgLogin::reset()
{
    m_nameEdit->clear();
    m_passwordEdit->clear();
    m_alwaysCheck->setChecked(false);
}

void CDlgLogin::setAlways(bool always)
{
    m_alwaysCheck->setChecked(always);
}

void CDlgLogin::setName(const QString &name)
{
    m_nameEdit->setText(name);
}

void CDlgLogin::setPassword(const QString &password)
{
    m_passwordEdit->setText(password);
}

QString CDlgLogin::name() const
{
    return m_nameEdit->text();
}

QString CDlgLogin::password() const
{
    return m_passwordEdit->text();
}

bool CDlgLogin::always() const
{
    return m_alwaysCheck->isChecked();
}

void CDlgLogin::onOk()
{
    emit accepted();
}

void CDlgLogin::onCancel()
{
    emit cancelled();
}

// Runs on each show, not just the first, so the cursor is back in the name field when the form
// returns after being hidden.
void CDlgLogin::showEvent(QShowEvent *event)
{
    QWidget::showEvent(event);
    m_nameEdit->setFocus();
}
