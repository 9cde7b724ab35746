/*
 * Reads the program's settings into members on construction and writes them back on destruction.
 * The login password takes a path of its own: the settings entry normally holds just a marker,
 * while the password lies in the secret store under a key built from the server address and the
 * login name, so both must be loaded before it. Three members, m_storedSecret, m_storedKey and
 * m_secretKnown, record what the store was last known to hold, which lets a save without changes
 * leave it alone.
 */
#include "CSettings.h"

#include <algorithm>

#include "CSecretStore.h"

namespace {

// Null until setGlobalSettings() is called, and not owned: nothing here deletes it.
CSettings *g_settings = nullptr;

// The settings entry of a password kept in the secret store holds only this marker;
// anything else non-empty is a clear-text password written by an older version.
const QString SecretMarker = QStringLiteral("@SecretStore");

// These names are the entries in users' existing settings; renaming one loses its saved value. The
// password's name is also part of the secret store's keys.
const QString KeyAlwaysLogin = QStringLiteral("Always Login");
const QString KeyLoginName = QStringLiteral("Login Name");
const QString KeyLoginPassword = QStringLiteral("Login Password");
const QString KeyFirstDayOfWeek = QStringLiteral("First day of week");
const QString KeyTrashDays = QStringLiteral("Trash Days");
const QString KeyHistoryLimitMB = QStringLiteral("History Size Limit MB");
const QString KeyDailyBackup = QStringLiteral("Daily Backup");
const QString KeyShowLunar = QStringLiteral("Show Lunar");
const QString KeyDefaultAlarm = QStringLiteral("Default Alarm Minutes");
const QString KeyReminderTime = QStringLiteral("Reminder Time");
const QString KeyKeepRunningInTray = QStringLiteral("Keep Running In Tray");
const QString KeyShowLunarTermsAndFestivals = QStringLiteral("Show Lunar Terms And Festivals");
const QString KeyLanguage = QStringLiteral("Language");
const QString KeyShowViewFind = QStringLiteral("Show View Find");
const QString KeyShowViewContent = QStringLiteral("Show View Content");
const QString KeyEditNoteHtml = QStringLiteral("Edit Note HTML");
const QString KeyEditNoteFontSize = QStringLiteral("Edit Note Font Size");
const QString KeyMainFrameState = QStringLiteral("Main Frame State");
const QString KeyPadFileTime = QStringLiteral("PadFileTime");
const QString KeyNewVersion = QStringLiteral("NewVersion");
const QString KeyReleaseDate = QStringLiteral("ReleaseDate");
const QString KeyChangeInfo = QStringLiteral("ChangeInfo");
const QString KeyFileSizeMB = QStringLiteral("FileSizeMB");
const QString KeyDownloadUrl = QStringLiteral("DownloadUrl");
const QString KeyServerRemoteUrl = QStringLiteral("Server Remote Url");
const QString KeyServerWebUrl = QStringLiteral("Server Web Url");
const QString KeyPadFileUrl = QStringLiteral("Pad File Url");
const QString KeyCallDeadline = QStringLiteral("Call Deadline Seconds");

} // namespace

// Used when an entry is absent. save() then writes the address out, so a default changed later
// does not reach a user whose settings were already saved.
const char *const CSettings::DefaultServerRemoteUrl = "http://127.0.0.1:8660/remote/";
const char *const CSettings::DefaultServerWebUrl = "http://127.0.0.1:8660";
const char *const CSettings::DefaultPadFileUrl = "http://127.0.0.1:8660/pad_mirelo.xml";

CSettings *globalSettings()
{
    return g_settings;
}

// The object set before is not deleted.
void setGlobalSettings(CSettings *settings)
{
    g_settings = settings;
}

CSettings::CSettings(const QString &organization, const QString &application)
    : QSettings(organization, application)
{
    load();
}

CSettings::~CSettings()
{
    // The QSettings base is still whole at this point. Saving may wait for the secret store, up to
    // CSecretStore::TimeoutMs for one answer.
    save();
}

// The one entry of older versions, shared by every account and server.
QString CSettings::legacySecretKey() const
{
    return organizationName() + QLatin1Char('/') + applicationName() + QLatin1Char('/') + KeyLoginPassword;
}

QString CSettings::secretKey() const
{
    // Follows the present server and login name, so it changes as soon as either does;
    // savePassword() compares it with m_storedKey to notice.
    return legacySecretKey() + QLatin1Char('/') + m_serverRemoteUrl + QLatin1Char('/') + m_loginName;
}

QString CSettings::languageCode(const QLocale &locale)
{
    // Any Chinese locale, whatever its script or country, gives "cn"; the others give "en".
    return locale.language() == QLocale::Chinese ? QStringLiteral("cn") : QStringLiteral("en");
}

QString CSettings::answerLanguage(const QLocale &interfaceLocale) const
{
    // A language set by the user wins over the interface's.
    return m_language.isEmpty() ? languageCode(interfaceLocale) : m_language;
}

void CSettings::load()
{
    m_alwaysLogin = value(KeyAlwaysLogin, false).toBool();
    m_loginName = value(KeyLoginName, QString()).toString();
    m_firstDayOfWeek = value(KeyFirstDayOfWeek, 7).toInt();
    // A stored 0, a negative number or unreadable text becomes 1, not 30; the default serves only
    // for an absent entry. The history limit works the same way.
    m_trashDays = std::max(1, value(KeyTrashDays, 30).toInt());
    m_historyLimitMB = std::max(1, value(KeyHistoryLimitMB, 100).toInt());
    m_dailyBackup = value(KeyDailyBackup, false).toBool();
    m_showLunar = value(KeyShowLunar, false).toBool();
    m_showLunarTermsAndFestivals = value(KeyShowLunarTermsAndFestivals, true).toBool();
    m_language = value(KeyLanguage, QString()).toString();
    m_showViewFind = value(KeyShowViewFind, true).toBool();
    m_showViewContent = value(KeyShowViewContent, true).toBool();
    m_editNoteHtml = value(KeyEditNoteHtml, true).toBool();
    m_editNoteFontSize = value(KeyEditNoteFontSize, 12).toInt();
    m_mainFrameState = value(KeyMainFrameState, QByteArray()).toByteArray();
    m_padFileTime = value(KeyPadFileTime, QDateTime()).toDateTime();
    m_newVersion = value(KeyNewVersion, QString()).toString();
    m_releaseDate = value(KeyReleaseDate, QString()).toString();
    m_changeInfo = value(KeyChangeInfo, QString()).toString();
    m_fileSizeMB = value(KeyFileSizeMB, QString()).toString();
    m_downloadUrl = value(KeyDownloadUrl, QString()).toString();
    m_serverRemoteUrl = value(KeyServerRemoteUrl, QString::fromLatin1(DefaultServerRemoteUrl)).toString();
    m_serverWebUrl = value(KeyServerWebUrl, QString::fromLatin1(DefaultServerWebUrl)).toString();
    m_padFileUrl = value(KeyPadFileUrl, QString::fromLatin1(DefaultPadFileUrl)).toString();
    m_defaultAlarmMinutes = value(KeyDefaultAlarm, 15).toInt();
    // The upper bound is four weeks, 40320 minutes. A value outside the range goes back to 15 and
    // is not cut to the nearest bound.
    if (m_defaultAlarmMinutes < kNoDefaultAlarm || m_defaultAlarmMinutes > 4 * 7 * 24 * 60)
        m_defaultAlarmMinutes = 15;
    // Text that is no time of day, such as "25:00", gives an invalid QTime and so 09:00.
    const QTime reminderTime = QTime::fromString(value(KeyReminderTime, QStringLiteral("09:00")).toString(),
                                                 QStringLiteral("HH:mm"));
    m_reminderTime = reminderTime.isValid() ? reminderTime : QTime(9, 0);
    // An absent entry reads as -1, which means the question is still open. save() writes the
    // enumerator's number, so the enum has to agree with the 0 and 1 tested here.
    const int tray = value(KeyKeepRunningInTray, -1).toInt();
    m_keepRunningInTray = tray == 0 ? TrayChoice::Quit : (tray == 1 ? TrayChoice::KeepRunning : TrayChoice::NotAsked);
    bool deadlineRead = false;
    // 0 is accepted as it stands; a negative or unreadable value gives the default, and 100000 is
    // cut to 86400.
    const int deadline = value(KeyCallDeadline, DefaultCallDeadlineSeconds).toInt(&deadlineRead);
    // At most a day, so that it fits a timer in milliseconds.
    m_callDeadlineSeconds = deadlineRead && deadline >= 0 ? qMin(deadline, 24 * 3600) : DefaultCallDeadlineSeconds;
    // Has no entry of its own: it is true after each load, and save() does not write it.
    m_checkForUpdates = true;
    // Its entry is named after the server and the account.
    m_loginPassword = loadPassword(value(KeyLoginPassword, QString()).toString());
}

// Only the marker leads to the secret store. Clear text is returned without touching the m_stored
// members, so the next save does not take it for a password already kept there.
QString CSettings::loadPassword(const QString &stored)
{
    if (stored.isEmpty())
        return QString();
    if (stored != SecretMarker)
        return stored; // clear text from an older version; protected at the next save
    const CSecretStore store(organizationName());
    QString secret;
    // A failed read does not tell an unreachable store from a missing entry, so the older key is
    // tried in both cases.
    if (!store.read(secretKey(), &secret)) {
        // Written by an older version under its one key: moved to the account's entry once.
        if (!store.read(legacySecretKey(), &secret) || !store.write(secretKey(), secret))
            return QString();
        // Removed only once the new entry is written: if that write fails, the function has
        // already returned and the old entry is still there.
        store.remove(legacySecretKey());
    }
    // Remembered so that savePassword() can see whether anything has changed since.
    m_storedSecret = secret;
    m_storedKey = secretKey();
    m_secretKnown = true;
    return secret;
}

// Returns what the settings entry should hold: the marker, or empty when nothing is remembered.
QString CSettings::savePassword()
{
    const CSecretStore store(organizationName());
    // May differ from m_storedKey when the server or the login name changed after loading.
    const QString key = secretKey();
    if (m_loginPassword.isEmpty()) {
        // Forgotten: the entry it was kept in goes (the name may have been cleared with it).
        if (m_secretKnown && !m_storedKey.isEmpty() && !m_storedSecret.isEmpty())
            store.remove(m_storedKey);
        // The present key is cleared too if its content is unknown or it is not the key just
        // handled. After a password was loaded for one name and the name then cleared, the removal
        // above takes the old name's entry and this one the entry of the empty name.
        if (!m_secretKnown || m_storedKey != key)
            store.remove(key);
        // An empty secret marked as known means nothing is kept, so the next save with an empty
        // password makes no call to the store.
        m_storedSecret.clear();
        m_storedKey = key;
        m_secretKnown = true;
        return QString();
    }
    // Same key and same password: the wait for the secret store is spared.
    if (m_secretKnown && m_storedKey == key && m_storedSecret == m_loginPassword)
        return SecretMarker;
    // Another account's entry stays: it is that account's remembered password.
    if (!store.write(key, m_loginPassword)) {
        // What the store holds is now uncertain, so the next save tries to write again.
        m_secretKnown = false;
        return QString(); // no secret store: the password is simply not remembered
    }
    m_storedSecret = m_loginPassword;
    m_storedKey = key;
    m_secretKnown = true;
    return SecretMarker;
}

void CSettings::save()
{
    setValue(KeyAlwaysLogin, m_alwaysLogin);
    setValue(KeyLoginName, m_loginName);
    // The password is filed under the present server and login name. Both are written in this same
    // save, so the next load() builds the same key and finds it.
    setValue(KeyLoginPassword, savePassword());
    setValue(KeyFirstDayOfWeek, m_firstDayOfWeek);
    setValue(KeyTrashDays, m_trashDays);
    setValue(KeyHistoryLimitMB, m_historyLimitMB);
    setValue(KeyDailyBackup, m_dailyBackup);
    setValue(KeyShowLunar, m_showLunar);
    setValue(KeyShowLunarTermsAndFestivals, m_showLunarTermsAndFestivals);
    // Written only when set, so that an unset language keeps following the interface.
    if (!m_language.isEmpty())
        setValue(KeyLanguage, m_language);
    setValue(KeyShowViewFind, m_showViewFind);
    setValue(KeyShowViewContent, m_showViewContent);
    setValue(KeyEditNoteHtml, m_editNoteHtml);
    setValue(KeyEditNoteFontSize, m_editNoteFontSize);
    setValue(KeyMainFrameState, m_mainFrameState);
    setValue(KeyPadFileTime, m_padFileTime);
    setValue(KeyNewVersion, m_newVersion);
    setValue(KeyReleaseDate, m_releaseDate);
    setValue(KeyChangeInfo, m_changeInfo);
    setValue(KeyFileSizeMB, m_fileSizeMB);
    setValue(KeyDownloadUrl, m_downloadUrl);
    setValue(KeyServerRemoteUrl, m_serverRemoteUrl);
    setValue(KeyServerWebUrl, m_serverWebUrl);
    setValue(KeyPadFileUrl, m_padFileUrl);
    setValue(KeyDefaultAlarm, m_defaultAlarmMinutes);
    // Must keep the format load() parses, or the time falls back to 09:00.
    setValue(KeyReminderTime, m_reminderTime.toString(QStringLiteral("HH:mm")));
    setValue(KeyKeepRunningInTray, int(m_keepRunningInTray));
    setValue(KeyCallDeadline, m_callDeadlineSeconds);
}
