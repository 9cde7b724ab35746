/*
 * Shows the general preferences as a form and writes them back to the settings. The constructor
 * builds the controls, connects their change signals to one slot that marks the page modified, and
 * then loads the stored values. Before applying, the owner is expected to call check(), which
 * tests the server address with the same function that apply() uses to put it into its stored
 * form. Without a settings object the page still opens, but it loads, checks and stores nothing.
 */
#include "CConfigurationPage.h"

#include "CSettings.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QFormLayout>
#include <QRadioButton>
#include <QUrl>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {
// The day numbers are those of Qt::DayOfWeek and are stored in the settings as they stand.
constexpr int Monday = 1;
constexpr int Saturday = 6;
constexpr int Sunday = 7;
constexpr int DefaultFontSize = 12;
} // namespace

CConfigurationPage::CConfigurationPage(QWidget *parent, CSettings *settings)
    : CSimplePage(parent, settings)
{
    m_lunarCheck = new QCheckBox(tr("Show Lunar Calendar"), this);
    m_lunarCheck->setObjectName(QStringLiteral("lunarCheckBox"));
    connect(m_lunarCheck, &QCheckBox::stateChanged, this, &CConfigurationPage::onModified);
    // Terms and festivals show only with the lunar labels, so the box follows the one above.
    m_lunarExtrasCheck = new QCheckBox(tr("Show solar terms and festivals"), this);
    m_lunarExtrasCheck->setObjectName(QStringLiteral("lunarExtrasCheckBox"));
    // Starts disabled because toggled is sent only on a change: when the stored lunar setting is
    // off, load() changes nothing and no signal would disable this box.
    m_lunarExtrasCheck->setEnabled(false);
    connect(m_lunarExtrasCheck, &QCheckBox::stateChanged, this, &CConfigurationPage::onModified);
    connect(m_lunarCheck, &QCheckBox::toggled, m_lunarExtrasCheck, &QCheckBox::setEnabled);

    auto *fontSizeLabel = new QLabel(tr("Font size of plain note:"), this);
    m_fontSizeEdit = new QLineEdit(this);
    m_fontSizeEdit->setObjectName(QStringLiteral("fontSizeEdit"));
    m_fontSizeEdit->setMaximumSize(30, 20);
    // The mask admits digits only, two at most, so apply() can convert the text without a check of
    // its own, apart from the empty field.
    m_fontSizeEdit->setInputMask(QStringLiteral("99"));
    fontSizeLabel->setBuddy(m_fontSizeEdit);
    connect(m_fontSizeEdit, &QLineEdit::textChanged, this, &CConfigurationPage::onModified);
    auto *fontSizeRow = new QHBoxLayout;
    fontSizeRow->addWidget(fontSizeLabel);
    fontSizeRow->addWidget(m_fontSizeEdit);

    // Radio buttons sharing a parent are mutually exclusive.
    auto *weekGroup = new QGroupBox(tr("First day of a week"), this);
    m_mondayRadio = new QRadioButton(tr("Monday"), weekGroup);
    m_mondayRadio->setObjectName(QStringLiteral("mondayRadio"));
    m_saturdayRadio = new QRadioButton(tr("Saturday"), weekGroup);
    m_saturdayRadio->setObjectName(QStringLiteral("saturdayRadio"));
    m_sundayRadio = new QRadioButton(tr("Sunday"), weekGroup);
    m_sundayRadio->setObjectName(QStringLiteral("sundayRadio"));
    auto *weekLayout = new QVBoxLayout(weekGroup);
    for (QRadioButton *radio : {m_mondayRadio, m_saturdayRadio, m_sundayRadio}) {
        weekLayout->addWidget(radio);
        // clicked comes from the user and not from setChecked(), so choosing the stored day in
        // load() does not mark the page modified.
        connect(radio, &QRadioButton::clicked, this, &CConfigurationPage::onModified);
    }

    auto *serverLabel = new QLabel(tr("Server:"), this);
    m_serverEdit = new QLineEdit(this);
    m_serverEdit->setObjectName(QStringLiteral("serverEdit"));
    m_serverEdit->setPlaceholderText(QString::fromLatin1(CSettings::DefaultServerRemoteUrl));
    m_serverEdit->setMinimumWidth(260);
    serverLabel->setBuddy(m_serverEdit);
    connect(m_serverEdit, &QLineEdit::textChanged, this, &CConfigurationPage::onModified);
    // Takes the old message away as soon as the address is edited. The lambda uses m_serverError,
    // so that label must exist before anything sets the text; load() at the end of the constructor
    // is the first to do so.
    connect(m_serverEdit, &QLineEdit::textChanged, this, [this] { m_serverError->hide(); });
    m_serverError = new QLabel(this);
    m_serverError->setObjectName(QStringLiteral("serverError"));
    m_serverError->setStyleSheet(QStringLiteral("color: #b00000"));
    m_serverError->setWordWrap(true);
    m_serverError->hide();
    auto *serverRow = new QHBoxLayout;
    serverRow->addWidget(serverLabel);
    serverRow->addWidget(m_serverEdit, 1);
    auto *keepGroup = new QGroupBox(tr("Deleted notes, history and backups"), this);
    m_trashDaysSpin = new QSpinBox(keepGroup);
    m_trashDaysSpin->setObjectName(QStringLiteral("trashDaysSpin"));
    // A spin box pulls a value outside its range to the nearest limit. A stored 0 would show as 1
    // day, and the next apply() would store 1.
    m_trashDaysSpin->setRange(1, 3650);
    m_trashDaysSpin->setSuffix(tr(" days"));
    m_historySpin = new QSpinBox(keepGroup);
    m_historySpin->setObjectName(QStringLiteral("historySpin"));
    m_historySpin->setRange(1, 100000);
    m_historySpin->setSuffix(tr(" MB"));
    m_dailyBackupCheck = new QCheckBox(tr("Back up the notebook at start (once a day, the last 7 kept)"), keepGroup);
    m_dailyBackupCheck->setObjectName(QStringLiteral("dailyBackupCheckBox"));
    auto *keepLayout = new QFormLayout(keepGroup);
    keepLayout->addRow(tr("Keep deleted notes for:"), m_trashDaysSpin);
    keepLayout->addRow(tr("Earlier versions of notes, at most:"), m_historySpin);
    keepLayout->addRow(m_dailyBackupCheck);
    connect(m_trashDaysSpin, &QSpinBox::valueChanged, this, &CConfigurationPage::onModified);
    connect(m_historySpin, &QSpinBox::valueChanged, this, &CConfigurationPage::onModified);
    connect(m_dailyBackupCheck, &QCheckBox::stateChanged, this, &CConfigurationPage::onModified);

    auto *layout = new QVBoxLayout(this);
    layout->addWidget(m_lunarCheck);
    layout->addWidget(m_lunarExtrasCheck);
    layout->addLayout(fontSizeRow);
    layout->addWidget(weekGroup);
    layout->addLayout(serverRow);
    layout->addWidget(m_serverError);
    layout->addWidget(keepGroup);

    // The change signals are already connected, so loading marks the page modified
    // (the font size text goes from empty to the stored number) and every OK applies it.
    load();
}

// Copies the settings into the controls. Setting them sends the same signals as typing does, so
// this also affects the modified flag and the enabled state of the lunar extras box.
void CConfigurationPage::load()
{
    const CSettings *s = settings();
    if (!s)
        return;
    m_lunarCheck->setChecked(s->showLunar());
    m_lunarExtrasCheck->setChecked(s->showLunarTermsAndFestivals());
    m_fontSizeEdit->setText(QString::number(s->editNoteFontSize()));
    m_serverEdit->setText(s->serverRemoteUrl());
    m_trashDaysSpin->setValue(s->trashDays());
    m_historySpin->setValue(s->historyLimitMB());
    m_dailyBackupCheck->setChecked(s->dailyBackup());
    // A stored number other than 6 or 7 selects Monday, so a button is always chosen; a stored 3
    // would become 1 at the next apply().
    switch (s->firstDayOfWeek()) {
    case Saturday:
        m_saturdayRadio->setChecked(true);
        break;
    case Sunday:
        m_sundayRadio->setChecked(true);
        break;
    default:
        m_mondayRadio->setChecked(true);
        break;
    }
}

// Does nothing on an unmodified page. The fields are stored one after another, then saved, and the
// modified flag is cleared last.
void CConfigurationPage::apply()
{
    CSettings *s = settings();
    if (!s || !isModified())
        return;

    s->setShowLunar(m_lunarCheck->isChecked());
    // Stored from the check mark even while the box is disabled, so the choice survives turning
    // the lunar labels off and on again.
    s->setShowLunarTermsAndFestivals(m_lunarExtrasCheck->isChecked());

    const QString sizeText = m_fontSizeEdit->text().trimmed();
    // An emptied field stands for the default size of 12.
    s->setEditNoteFontSize(sizeText.isEmpty() ? DefaultFontSize : sizeText.toInt());

    if (m_saturdayRadio->isChecked())
        s->setFirstDayOfWeek(Saturday);
    else if (m_sundayRadio->isChecked())
        s->setFirstDayOfWeek(Sunday);
    else
        s->setFirstDayOfWeek(Monday);
    s->setTrashDays(m_trashDaysSpin->value());
    s->setHistoryLimitMB(m_historySpin->value());
    s->setDailyBackup(m_dailyBackupCheck->isChecked());

    QString error;
    // The message is not used here, as check() is what shows it. A refused address gives an empty
    // string, and the stored one then stays while the other fields are still saved.
    const QString remote = remoteUrlFor(m_serverEdit->text(), &error);
    if (!remote.isEmpty() && remote != s->serverRemoteUrl()) {
        // The web pages (the password page) live on the same server unless set apart.
        const QUrl oldRemote(s->serverRemoteUrl());
        const QUrl oldWeb(s->serverWebUrl());
        // Compares scheme, host and port but not the path. A port left out reads as -1, so an
        // address that spells out 443 does not match one that omits it, and the web address is
        // then left alone.
        if (oldWeb.scheme() == oldRemote.scheme() && oldWeb.host() == oldRemote.host()
            && oldWeb.port() == oldRemote.port()) {
            const QUrl newRemote(remote);
            s->setServerWebUrl(
                newRemote.adjusted(QUrl::RemovePath | QUrl::RemoveQuery | QUrl::RemoveFragment).toString());
        }
        s->setServerRemoteUrl(remote);
    }

    s->save();
    setModified(false);
}

// Returns the typed address in the form to be stored, or an empty string with error set when it is
// refused. On success error is left untouched. Surrounding spaces are dropped first, and a bare
// host name fails because it has no scheme.
QString CConfigurationPage::remoteUrlFor(const QString &typed, QString *error)
{
    const QString text = typed.trimmed();
    const QUrl url(text, QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (text.isEmpty() || !url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https"))
        || url.host().isEmpty()) {
        *error = tr("The server must be an address such as %1 (http or https).")
                     .arg(QString::fromLatin1(CSettings::DefaultServerRemoteUrl));
        return QString();
    }
    // A password in the address would be kept in the clear.
    if (!url.userInfo().isEmpty() || url.hasQuery() || url.hasFragment()) {
        *error = tr("The server address takes no user name, password, query or fragment.");
        return QString();
    }
    QUrl remote = url;
    QString path = remote.path();
    // An address without a path gets "/remote/", a path "/notes" becomes "/notes/", and "/notes/"
    // stays as typed. The result thus ends in a slash, and typing the same server with or without
    // it does not count as a change in apply().
    if (path.isEmpty() || path == QLatin1String("/"))
        path = QStringLiteral("/remote/");
    else if (!path.endsWith(QLatin1Char('/')))
        path += QLatin1Char('/');
    remote.setPath(path);
    return remote.toString();
}

// Returns an empty string when the page may be applied. Otherwise it shows the message under the
// field and puts the focus there; CConfigDialog then brings this page to the front and stays open.
QString CConfigurationPage::check()
{
    if (!settings())
        return QString(); // nothing to store it in
    QString error;
    if (remoteUrlFor(m_serverEdit->text(), &error).isEmpty()) {
        m_serverError->setText(error);
        m_serverError->show();
        m_serverEdit->setFocus();
        return error;
    }
    return QString();
}

// Serves all the controls, whose signal arguments are dropped. The value is not compared with the
// stored one, so a change typed and then undone still counts as modified.
void CConfigurationPage::onModified()
{
    setModified(true);
}
