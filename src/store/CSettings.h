#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QLocale>
#include <QSettings>
#include <QString>
#include <QTime>

// The user's preferences, remembered login, window layout and last update check.
// Read once at construction, written as a whole by save() and again at destruction.
class CSettings : public QSettings
{
    Q_OBJECT
public:
    // Loads everything before returning, which includes waiting for the secret store when a
    // password is remembered there.
    CSettings(const QString &organization, const QString &application);
    ~CSettings() override;

    // Writes the members over whatever the entries hold, so a value put under one of the same keys
    // with the inherited setValue() is lost here.
    void save();

    bool alwaysLogin() const { return m_alwaysLogin; }
    void setAlwaysLogin(bool v) { m_alwaysLogin = v; }
    QString loginName() const { return m_loginName; }
    void setLoginName(const QString &v) { m_loginName = v; }
    QString loginPassword() const { return m_loginPassword; }
    void setLoginPassword(const QString &v) { m_loginPassword = v; }
    // The "Language" value a user set, empty when none: answers then follow the interface.
    QString language() const { return m_language; }
    void setLanguage(const QString &v) { m_language = v; }
    // The "lang" code sent to the server: the set value, or the interface's language.
    QString answerLanguage(const QLocale &interfaceLocale) const;
    static QString languageCode(const QLocale &locale);
    int editNoteFontSize() const { return m_editNoteFontSize; }
    void setEditNoteFontSize(int v) { m_editNoteFontSize = v; }
    bool showLunar() const { return m_showLunar; }
    void setShowLunar(bool v) { m_showLunar = v; }
    // Solar terms and festivals replace the lunar day label (only while lunar labels are shown).
    bool showLunarTermsAndFestivals() const { return m_showLunarTermsAndFestivals; }
    void setShowLunarTermsAndFestivals(bool v) { m_showLunarTermsAndFestivals = v; }
    bool showViewFind() const { return m_showViewFind; }
    void setShowViewFind(bool v) { m_showViewFind = v; }
    bool showViewContent() const { return m_showViewContent; }
    void setShowViewContent(bool v) { m_showViewContent = v; }
    bool editNoteHtml() const { return m_editNoteHtml; }
    void setEditNoteHtml(bool v) { m_editNoteHtml = v; }
    QByteArray mainFrameState() const { return m_mainFrameState; }
    void setMainFrameState(const QByteArray &v) { m_mainFrameState = v; }
    bool checkForUpdates() const { return m_checkForUpdates; }
    QDateTime padFileTime() const { return m_padFileTime; }
    void setPadFileTime(const QDateTime &v) { m_padFileTime = v; }
    QString newVersion() const { return m_newVersion; }
    void setNewVersion(const QString &v) { m_newVersion = v; }
    QString releaseDate() const { return m_releaseDate; }
    void setReleaseDate(const QString &v) { m_releaseDate = v; }
    QString changeInfo() const { return m_changeInfo; }
    void setChangeInfo(const QString &v) { m_changeInfo = v; }
    QString fileSizeMB() const { return m_fileSizeMB; }
    void setFileSizeMB(const QString &v) { m_fileSizeMB = v; }
    QString downloadUrl() const { return m_downloadUrl; }
    void setDownloadUrl(const QString &v) { m_downloadUrl = v; }
    int firstDayOfWeek() const { return m_firstDayOfWeek; }
    void setFirstDayOfWeek(int v) { m_firstDayOfWeek = v; }

    // Reminders: the lead new schedules get (minutes, kNoDefaultAlarm for none), where a note
    // without a time starts, and whether the window keeps running in the tray when closed.
    static constexpr int kNoDefaultAlarm = -1;
    int defaultAlarmMinutes() const { return m_defaultAlarmMinutes; }
    void setDefaultAlarmMinutes(int v) { m_defaultAlarmMinutes = v; }
    QTime reminderTime() const { return m_reminderTime; }
    void setReminderTime(const QTime &v) { m_reminderTime = v; }
    enum class TrayChoice { NotAsked = -1, Quit = 0, KeepRunning = 1 };
    TrayChoice keepRunningInTray() const { return m_keepRunningInTray; }
    void setKeepRunningInTray(TrayChoice v) { m_keepRunningInTray = v; }

    // Days a deleted note stays in the trash; the total size of note history kept; a backup of
    // the store at start, at most once a day (the last seven are kept).
    int trashDays() const { return m_trashDays; }
    void setTrashDays(int v) { m_trashDays = v; }
    int historyLimitMB() const { return m_historyLimitMB; }
    void setHistoryLimitMB(int v) { m_historyLimitMB = v; }
    bool dailyBackup() const { return m_dailyBackup; }
    void setDailyBackup(bool v) { m_dailyBackup = v; }

    // Where the web service lives; a self-hosted server changes these.
    QString serverRemoteUrl() const { return m_serverRemoteUrl; }
    void setServerRemoteUrl(const QString &v) { m_serverRemoteUrl = v; }
    QString serverWebUrl() const { return m_serverWebUrl; }
    void setServerWebUrl(const QString &v) { m_serverWebUrl = v; }
    QString padFileUrl() const { return m_padFileUrl; }
    void setPadFileUrl(const QString &v) { m_padFileUrl = v; }

    // Seconds a remote call may take in all (0: no limit besides the silence timeout).
    int callDeadlineSeconds() const { return m_callDeadlineSeconds; }
    void setCallDeadlineSeconds(int v) { m_callDeadlineSeconds = v; }
    static constexpr int DefaultCallDeadlineSeconds = 600;

    static const char *const DefaultServerRemoteUrl;
    static const char *const DefaultServerWebUrl;
    static const char *const DefaultPadFileUrl;

private:
    void load();
    QString loadPassword(const QString &stored);
    QString savePassword();
    // The secret store's entry of the remembered password: one per server and account.
    QString secretKey() const;
    QString legacySecretKey() const;

    bool m_alwaysLogin = false;
    QString m_loginName;
    QString m_loginPassword;
    QString m_language;
    int m_editNoteFontSize = 12;
    bool m_showLunar = false;
    bool m_showLunarTermsAndFestivals = true;
    bool m_showViewFind = true;
    bool m_showViewContent = true;
    bool m_editNoteHtml = true;
    QByteArray m_mainFrameState;
    bool m_checkForUpdates = true;
    QDateTime m_padFileTime;
    QString m_newVersion;
    QString m_releaseDate;
    QString m_changeInfo;
    QString m_fileSizeMB;
    QString m_downloadUrl;
    int m_firstDayOfWeek = 7;
    int m_trashDays = 30;
    int m_historyLimitMB = 100;
    bool m_dailyBackup = false;

    int m_defaultAlarmMinutes = 15;
    QTime m_reminderTime{9, 0};
    TrayChoice m_keepRunningInTray = TrayChoice::NotAsked;

    QString m_serverRemoteUrl;
    QString m_serverWebUrl;
    QString m_padFileUrl;
    int m_callDeadlineSeconds = DefaultCallDeadlineSeconds;

    // What the secret store holds now, so an unchanged password is not written again.
    QString m_storedSecret;
    QString m_storedKey;
    // While false, m_storedSecret says nothing about the store and the next save contacts it. A
    // successful read or write sets it, a failed write clears it.
    bool m_secretKnown = false;
};

// The one settings object of the running program (owned by main).
CSettings *globalSettings();
// Takes no ownership; passing nullptr detaches the current object.
void setGlobalSettings(CSettings *settings);
