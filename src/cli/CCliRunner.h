#pragma once

#include "CKeptSession.h"
#include "CNotebookClient.h"

#include <QObject>
#include <QString>

#include <functional>
#include <memory>

class CCliOptions;
class CNoteItem;

// Runs one mirelo-cli command on the store, engine and account session the window uses.
class CCliRunner : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CCliRunner)
public:
    enum ExitCode { Done = 0, UsageError = 1, Failure = 2 };

    explicit CCliRunner(const CCliOptions &options, QObject *parent = nullptr);
    ~CCliRunner() override;

    // Exit code of the command; messages go to standard error, results to standard output.
    int run();

private:
    int runCommand();
    int registerAccount();
    int logIn();
    int logOut();
    int sync();
    int add();
    int edit();
    int remove();
    int list();
    int show();
    int agenda();
    // --end and --repeat on a note being added or edited (see CCliRunnerRepeat.cpp); false with
    // exitCode set when they are wrong.
    bool applyTiming(CNoteItem &note, const CNoteItem *before, int *exitCode) const;
    // Saves an edit of a series through the engine, its exceptions and overrides moved with it.
    QString saveSeriesEdit(const CNoteItem &series, const CNoteItem &edited);
    // CCliRunnerTrash.cpp
    int trash();
    int restore();
    int purge();
    int history();
    int revert();
    int backup();
    int restoreBackup();
    int compact();
    void applyStoreSettings();
    int importCalendar();
    int exportCalendar();
    int reminders();
    // dismiss and snooze.
    int answerReminder();
    // The leads of --alarm, sorted; false with the usage error shown when one is wrong.
    bool readAlarms(QList<int> *minutes, int *exitCode) const;

    int fail(const QString &message) const;
    int usage(const QString &message) const;
    void warn(const QString &message) const;
    void print(const QString &text) const;

    // The account of DIR, logged in on the store (and on the server when it answers).
    enum class Reach { LocalOnly, TryServer, NeedServer };
    bool openAccount(Reach reach, int *exitCode);
    QString currentAccountName() const;
    void setCurrentAccountName(const QString &name) const;
    QString passwordFor(const QString &account) const;
    // Logs in on the server and waits for the answer: 1 accepted, 0 refused, -1 unreachable.
    // An accepted login's session is kept for the next commands.
    int serverLogin(const QString &account, const QString &password);
    // Takes up the session kept by an earlier command of the account when the server still
    // knows it (a pulse, no password hash on either side).
    bool resumeKeptSession(const QString &account, const QString &password);
    // Keeps the session again if a renewal during the command changed its token.
    void keepRenewedSession();
    // Keeps the session just begun on the server; a different one kept before ends there, as
    // nothing here could take it up again.
    void keepNewSession(const QString &account);
    // Ends a kept session on the server; false when the server did not answer.
    bool endServerSession(const CKeptSession::Session &kept);
    std::unique_ptr<CKeptSession> m_kept;
    // Waits on the event loop until done() holds or the time is up.
    bool waitFor(const std::function<bool()> &done, int timeoutMs);
    // Waits for the queued change of a note; warns when it stays unsent.
    void settleChange(int localId);
    // A command's end after it changed a note: its id printed, the change settled.
    int reportChange(int localId);
    // Saves an edited copy of a note (taken over) and reports it; fails with the engine's error.
    int saveCopyAndReport(CNoteItem *copy);
    // The note named by LOCAL_ID in the account of DIR, opened as openAccount does.
    CNoteItem *openNote(Reach reach, int *exitCode);
    bool readContent(QByteArray *content, int *exitCode) const;

    const CCliOptions &m_options;
    CNotebookClient m_client;
    CDatabaseManager &m_store = m_client.store();
    CNetworkManager &m_network = m_client.network();
    CSyncEngine &m_engine = m_client.engine();
    CAccountSession &m_session = m_client.session();
    QString m_lastFailure;
    QString m_startDir;
    bool m_serverLoggedIn = false;
};
