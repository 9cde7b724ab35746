/*
 * Runs one command of mirelo-cli from the parsed options and gives back its exit code. run()
 * enters the chosen directory, sets up the network, opens the store and hands over to the method
 * of the command, then writes back a session token that changed meanwhile. Commands reach the
 * account through openAccount(), which prefers a kept session, then logs in with the password, or
 * stays in the store when no server is needed. Changes go through the sync engine and end in
 * reportChange(), which waits for the sending. Asynchronous answers become plain return values in
 * waitFor(), and the last failure text is shared in m_lastFailure. Results go to stdout; errors,
 * warnings and progress go to stderr.
 */
#include "CCliRunner.h"

#include "CCliOptions.h"
#include "CIcalExporter.h"
#include "CIcalImporter.h"
#include "CNoteItem.h"
#include "COccurrenceQuery.h"
#include "CRemoteCall.h"
#include "CReminderClock.h"
#include "CReminderScheduler.h"
#include "CSettings.h"
#include "ItemCodes.h"
#include "RemoteProtocol.h"

#include <QCoreApplication>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QSaveFile>
#include <QSettings>
#include <QTimer>

#include <cstdio>
#include <unistd.h>

namespace {

// Looked up in the current directory, which run() has already set to DIR, so each directory
// remembers its own account.
const char kStateFile[] = "mirelo-cli.ini";
const char kAccountKey[] = "Account";
// Two minutes for one wait; sync() allows five times as much, ten minutes, for a whole pass.
const int kCallTimeoutMs = 120000;

} // namespace

CCliRunner::CCliRunner(const CCliOptions &options, QObject *parent)
    : QObject(parent)
    , m_options(options)
    , m_client(globalSettings())
{
    // Later texts overwrite earlier ones. Operations that report this text clear it before they
    // start, so that they don't show the failure of an earlier step.
    connect(&m_engine, &CSyncEngine::failure, this, [this](const QString &text) { m_lastFailure = text; });
    connect(&m_session, &CAccountSession::failure, this, [this](const QString &text) { m_lastFailure = text; });
    m_session.setPulse(CAccountSession::Pulse::Never);
}

CCliRunner::~CCliRunner() = default;

// Returns the exit code as well as printing, so a command can end with "return fail(...)".
int CCliRunner::fail(const QString &message) const
{
    std::fprintf(stderr, "mirelo-cli: %s\n", qUtf8Printable(message));
    return Failure;
}

// For wrong arguments: the message is followed by the whole usage text, and the exit code differs
// from that of a command that failed while running.
int CCliRunner::usage(const QString &message) const
{
    std::fprintf(stderr, "mirelo-cli: %s\n\n%s", qUtf8Printable(message), qUtf8Printable(CCliOptions::usage()));
    return UsageError;
}

void CCliRunner::warn(const QString &message) const
{
    std::fprintf(stderr, "mirelo-cli: warning: %s\n", qUtf8Printable(message));
}

// Results alone take this way to stdout, so a script can read them without warnings mixed in.
void CCliRunner::print(const QString &text) const
{
    std::fputs(qUtf8Printable(text), stdout);
    std::fputc('\n', stdout);
}

// The order matters: the start directory is noted before the change to DIR, and the store, the
// account file and the kept session are opened after it, so that they belong to DIR.
int CCliRunner::run()
{
    // File arguments are the shell's: relative to where the command ran, not to DIR.
    m_startDir = QDir::currentPath();
    if (!m_options.dir().isEmpty() && !QDir::setCurrent(m_options.dir()))
        return fail(tr("Cannot use the directory %1.").arg(m_options.dir()));
    const CSettings *settings = globalSettings();
    // The --server option wins over the settings; if both are empty the network keeps the address
    // it has.
    QString server = m_options.server();
    if (server.isEmpty() && settings)
        server = settings->serverRemoteUrl();
    if (!server.isEmpty())
        m_network.setRemoteUrl(QUrl(server));
    if (settings) {
        // The command line speaks English.
        m_network.setLanguage(settings->answerLanguage(QLocale(QLocale::English)));
        // The setting is in seconds, the network takes milliseconds: 30 becomes 30000.
        m_network.setCallDeadline(settings->callDeadlineSeconds() * 1000);
    }
    if (!m_store.openDatabase(QString()))
        return fail(tr("Cannot open the store: %1").arg(m_store.lastError().text()));
    applyStoreSettings();
    m_kept = std::make_unique<CKeptSession>(QDir::currentPath());
    const int code = runCommand();
    // Runs after failed commands too, since a token may have changed before the failure.
    keepRenewedSession();
    return code;
}

// A name that matches no branch ends in show(), so a new command needs its own branch here or it
// will be taken for a note to show.
int CCliRunner::runCommand()
{
    const QString command = m_options.command();
    if (command == QLatin1String("trash"))
        return trash();
    if (command == QLatin1String("restore"))
        return restore();
    if (command == QLatin1String("purge"))
        return purge();
    if (command == QLatin1String("history"))
        return history();
    if (command == QLatin1String("revert"))
        return revert();
    if (command == QLatin1String("backup"))
        return backup();
    if (command == QLatin1String("restore-backup"))
        return restoreBackup();
    if (command == QLatin1String("compact"))
        return compact();
    if (command == QLatin1String("register"))
        return registerAccount();
    if (command == QLatin1String("login"))
        return logIn();
    if (command == QLatin1String("logout"))
        return logOut();
    if (command == QLatin1String("sync"))
        return sync();
    if (command == QLatin1String("add"))
        return add();
    if (command == QLatin1String("edit"))
        return edit();
    if (command == QLatin1String("delete"))
        return remove();
    if (command == QLatin1String("list"))
        return list();
    if (command == QLatin1String("agenda"))
        return agenda();
    if (command == QLatin1String("reminders"))
        return reminders();
    if (command == QLatin1String("dismiss") || command == QLatin1String("snooze"))
        return answerReminder();
    if (command == QLatin1String("import"))
        return importCalendar();
    if (command == QLatin1String("export"))
        return exportCalendar();
    return show();
}

// --- Accounts

QString CCliRunner::currentAccountName() const
{
    // Without the file or the key this gives an empty name, which the callers read as "no account
    // here".
    const QSettings state(QDir::current().filePath(QString::fromLatin1(kStateFile)), QSettings::IniFormat);
    return state.value(QString::fromLatin1(kAccountKey)).toString();
}

void CCliRunner::setCurrentAccountName(const QString &name) const
{
    QSettings state(QDir::current().filePath(QString::fromLatin1(kStateFile)), QSettings::IniFormat);
    // Logging out passes an empty name: the key is removed instead of being stored empty.
    if (name.isEmpty())
        state.remove(QString::fromLatin1(kAccountKey));
    else
        state.setValue(QString::fromLatin1(kAccountKey), name);
}

// The environment wins over the settings. The stored password counts only when automatic login is
// on and it belongs to this very account, so it is not tried on another one. An empty result means
// that no password is known.
QString CCliRunner::passwordFor(const QString &account) const
{
    const QString fromEnvironment = qEnvironmentVariable("MIRELO_PASSWORD");
    if (!fromEnvironment.isEmpty())
        return fromEnvironment;
    const CSettings *settings = globalSettings();
    if (settings && settings->alwaysLogin() && settings->loginName() == account)
        return settings->loginPassword();
    return QString();
}

// Turns signals into a blocking wait: a local event loop runs until done() holds or the time is
// up. The result is done() asked once more at the end, so a condition met just at the timeout
// still counts.
bool CCliRunner::waitFor(const std::function<bool()> &done, int timeoutMs)
{
    // The condition may already hold, and then no further signal might come to end the loop.
    if (done())
        return true;
    QEventLoop loop;
    QTimer timer;
    timer.setSingleShot(true);
    connect(&timer, &QTimer::timeout, &loop, &QEventLoop::quit);
    const auto check = [&] {
        if (done())
            loop.quit();
    };
    // The loop is the context object of these connections, so they end with it and the check,
    // which refers to locals, can't be called after the return.
    connect(&m_engine, &CSyncEngine::stateChanged, &loop, check);
    connect(&m_engine, &CSyncEngine::passFinished, &loop, check);
    // Queued, so the check runs from the event loop after the direct handlers of the same signal
    // have done their work.
    connect(&m_network, &CNetworkManager::finished, &loop, check, Qt::QueuedConnection);
    connect(&m_session, &CAccountSession::loginAnswered, &loop, check);
    connect(&m_session, &CAccountSession::loginUnanswered, &loop, check);
    timer.start(timeoutMs);
    loop.exec();
    return done();
}

// Gives 1 when the server accepts the login, 0 when it refuses and -1 when no answer came. The -2
// inside means "still waiting" and doesn't leave this method.
int CCliRunner::serverLogin(const QString &account, const QString &password)
{
    int outcome = -2;
    // Connected before the login starts, to catch an early answer, and before waitFor() connects
    // its check: slots run in the order of connection, so the outcome is set when the check reads
    // it.
    QMetaObject::Connection answered = connect(&m_session, &CAccountSession::loginAnswered, this,
                                               [&outcome](bool ok) { outcome = ok ? 1 : 0; });
    QMetaObject::Connection unanswered = connect(&m_session, &CAccountSession::loginUnanswered, this,
                                                 [&outcome] { outcome = -1; });
    m_lastFailure.clear();
    m_session.logIn(account, password, CAccountSession::Remember::Unchanged);
    if (!waitFor([&outcome] { return outcome != -2; }, kCallTimeoutMs))
        outcome = -1;
    // Both handlers write to a local variable, while the session object lives on: they must be
    // gone before the return.
    disconnect(answered);
    disconnect(unanswered);
    m_serverLoggedIn = outcome == 1;
    if (m_serverLoggedIn)
        keepNewSession(account);
    return outcome;
}

// Tries to go on with the session kept by an earlier command, which saves a login. The token is
// put into the network and tested with one pulse; true means that the server took it and the
// account session accepted the account too. After false the network is logged out and the caller
// may log in with a password.
bool CCliRunner::resumeKeptSession(const QString &account, const QString &password)
{
    const CKeptSession::Session kept = m_kept->read();
    // A session of another account is left in place; it is merely not used for this one.
    if (!kept.isValid() || kept.account != account)
        return false;
    m_network.resumeSession(account, kept.userId, kept.token);
    // The pulse is this runner's own call: the account session does not act on its answer.
    int outcome = -2;
    if (m_network.userPulse()) {
        if (CRemoteCall *call = m_network.currentCall()) {
            // Only a refusal of the token drops it; any other failure is the server's trouble.
            connect(call, &CRemoteCall::answered, this, [&outcome, call] {
                // Transport errors are left to the handler of finished below, since the result
                // code means something only when a reply came through.
                if (call->reply()->error() != QNetworkReply::NoError)
                    return;
                // Three cases: accepted gives 1, a refused token gives 0 and any other result
                // gives -1. Only 0 deletes the kept session further down.
                outcome = call->result() == ResultOk ? 1 : call->result() == ResultNotAuthorised ? 0 : -1;
            });
            connect(call->reply(), &QNetworkReply::finished, this, [&outcome, call] {
                // The check for -2 keeps an outcome that the answered handler has already set.
                if (outcome == -2 && call->reply()->error() != QNetworkReply::NoError)
                    outcome = -1;
            });
        }
    }
    waitFor([&outcome] { return outcome != -2; }, kCallTimeoutMs);
    if (outcome == 1 && m_session.resumeSession(account, password)) {
        m_serverLoggedIn = true;
        return true;
    }
    // Takes the tested token out of the network again, so that a login that follows starts without
    // it.
    m_network.logout();
    // The server ended the session: it is of no use any more. Without an answer it may still be.
    if (outcome == 0)
        m_kept->remove();
    return false;
}

// Writes the session back only when the server login stands, the network holds a token and the
// store is logged in; otherwise the kept one stays as it is.
void CCliRunner::keepRenewedSession()
{
    if (!m_kept || !m_serverLoggedIn || m_network.loginToken().isEmpty() || !m_store.isLoggedIn())
        return;
    const CKeptSession::Session kept = m_kept->read();
    // The file is written only on a difference: a command that ends with the token it resumed
    // leaves it untouched.
    if (kept.token != m_network.loginToken() || kept.userId != m_network.userId())
        m_kept->write({m_store.currentAccount(), m_network.userId(), m_network.loginToken()});
}

// Stores the session of a fresh login and ends the one it replaces on the server, so that repeated
// logins don't pile up sessions there.
void CCliRunner::keepNewSession(const QString &account)
{
    const CKeptSession::Session fresh{account, m_network.userId(), m_network.loginToken()};
    const CKeptSession::Session previous = m_kept->read();
    // The new session is written before the old one is ended: a break during that call leaves the
    // new one on disk.
    m_kept->write(fresh);
    // With the same token there is nothing to end; a logout would close the session that has just
    // begun.
    if (!previous.isValid() || previous.token == fresh.token)
        return;
    endServerSession(previous);
    // endServerSession() has switched the network to the old session and then logged it out, so
    // the new one must be put back for the calls that follow.
    m_network.resumeSession(fresh.account, fresh.userId, fresh.token);
}

// Makes the given session the network's current one, asks the server to end it and waits. True
// means that a reply came without a network error, not that the server agreed. The network is
// logged out afterwards in any case, so a caller that needs another session must resume it again.
bool CCliRunner::endServerSession(const CKeptSession::Session &kept)
{
    m_network.resumeSession(kept.account, kept.userId, kept.token);
    // The reply goes away once handled: what it says is read in its own signal.
    bool answered = false;
    // Stays false when no call could be started or none was answered in time.
    bool reached = false;
    if (m_network.logoutSession()) {
        if (CRemoteCall *call = m_network.currentCall()) {
            QNetworkReply *reply = call->reply();
            connect(reply, &QNetworkReply::finished, this, [&answered, &reached, reply] {
                answered = true;
                reached = reply->error() == QNetworkReply::NoError;
            });
            waitFor([&answered] { return answered; }, kCallTimeoutMs);
        }
    }
    m_network.logout();
    return reached;
}

// The password comes from the environment alone; the one in the settings is not used for a new
// account.
int CCliRunner::registerAccount()
{
    const QString name = m_options.positional().at(0);
    const QString email = m_options.positional().at(1);
    const QString password = qEnvironmentVariable("MIRELO_PASSWORD");
    if (password.isEmpty())
        return usage(tr("Set the password in MIRELO_PASSWORD."));
    int outcome = -2;
    connect(&m_session, &CAccountSession::loginAnswered, this, [&outcome](bool ok) { outcome = ok ? 1 : 0; });
    m_lastFailure.clear();
    // Two ways to end the wait: an answer, or the engine having no operation pending any more. In
    // the second case the outcome is still -2 and the command fails.
    m_session.registerAccount(name, password, email);
    // A registration is the running operation: a call without answer ends it.
    waitFor([&] { return outcome != -2 || m_engine.pendingOperation() == OpNone; }, kCallTimeoutMs);
    if (outcome != 1)
        return fail(m_lastFailure.isEmpty() ? tr("The server could not be reached.") : m_lastFailure);
    // The name is stored only after the server has accepted, so a failed registration leaves the
    // current account as it was.
    setCurrentAccountName(name);
    m_serverLoggedIn = true;
    keepNewSession(name);
    print(tr("registered %1").arg(name));
    return Done;
}

// Logs in with the password from the environment and makes the account the current one of this
// directory. A refusal by the server is final; silence is not, if the store itself knows the
// account.
int CCliRunner::logIn()
{
    const QString name = m_options.positional().at(0);
    const QString password = qEnvironmentVariable("MIRELO_PASSWORD");
    if (password.isEmpty())
        return usage(tr("Set the password in MIRELO_PASSWORD."));
    const int outcome = serverLogin(name, password);
    if (outcome == 0)
        return fail(m_lastFailure.isEmpty() ? tr("The server refused the login.") : m_lastFailure);
    if (outcome < 0) {
        // The name is compared as well, since being logged in to the store as somebody else proves
        // nothing about this account.
        if (!m_store.isLoggedIn() || m_store.currentAccount() != name)
            return fail(tr("The server could not be reached and this store does not know the account."));
        warn(tr("the server could not be reached; logged in on this store only"));
    }
    setCurrentAccountName(name);
    print(tr("logged in as %1").arg(name));
    return Done;
}

int CCliRunner::logOut()
{
    const QString name = currentAccountName();
    if (name.isEmpty())
        return fail(tr("No account is logged in here."));
    // Read before the removal, because the server call below needs the token.
    const CKeptSession::Session kept = m_kept->read();
    // The local copy goes first: even if the server can't be reached, no later command picks the
    // session up again.
    m_kept->remove();
    if (kept.isValid() && !endServerSession(kept))
        warn(tr("the server could not be reached; the session ends there when it expires"));
    setCurrentAccountName(QString());
    print(tr("logged out %1").arg(name));
    return Done;
}

// Opens the current account as far as the command needs it. LocalOnly checks the password against
// the store without a call, TryServer goes on without an answer if the store is logged in, and
// NeedServer fails then. A login refused by the server fails in both server modes. The exit code
// is written only when the result is false.
bool CCliRunner::openAccount(Reach reach, int *exitCode)
{
    const QString account = currentAccountName();
    if (account.isEmpty()) {
        *exitCode = fail(tr("No account: log in or register first."));
        return false;
    }
    const QString password = passwordFor(account);
    // Tried before the password is required: with a kept session that still holds, a command runs
    // without one.
    if (reach != Reach::LocalOnly && resumeKeptSession(account, password))
        return true;
    if (password.isEmpty()) {
        *exitCode = fail(tr("No password for %1: set MIRELO_PASSWORD.").arg(account));
        return false;
    }
    if (reach == Reach::LocalOnly) {
        if (!m_store.checkLogin(account, password)) {
            *exitCode = fail(tr("Wrong password for %1.").arg(account));
            return false;
        }
        return true;
    }
    const int outcome = serverLogin(account, password);
    if (outcome == 0) {
        *exitCode = fail(m_lastFailure.isEmpty() ? tr("The server refused the login.") : m_lastFailure);
        return false;
    }
    // For TryServer an unanswered login falls through to the check of the store below.
    if (outcome < 0 && reach == Reach::NeedServer) {
        *exitCode = fail(tr("The server could not be reached."));
        return false;
    }
    if (!m_store.isLoggedIn()) {
        *exitCode = fail(tr("Wrong password for %1.").arg(account));
        return false;
    }
    return true;
}

// --- Synchronisation

int CCliRunner::sync()
{
    int exitCode = Done;
    if (!openAccount(Reach::NeedServer, &exitCode))
        return exitCode;
    // Progress rewrites one line with a carriage return, which makes sense on a terminal but would
    // clutter a log file.
    const bool showProgress = ::isatty(STDERR_FILENO) != 0;
    if (showProgress) {
        connect(&m_engine, &CSyncEngine::passProgress, this, [](int done, int total) {
            std::fprintf(stderr, "\rsync: %d/%d", done, total);
            std::fflush(stderr);
        });
    }
    bool finished = false;
    bool passOk = false;
    // Connected before the pass is requested, so that its end can't be missed.
    connect(&m_engine, &CSyncEngine::passFinished, this, [&](bool ok) {
        finished = true;
        passOk = ok;
    });
    m_lastFailure.clear();
    // Counts start at zero for this pass, and the unsent notes are queued before the pass is
    // requested, so that local changes go out first.
    m_engine.resetCounts();
    m_engine.queueUnsent();
    m_engine.requestPass();
    // The pass runs behind the queued changes; a failure may end the queue before the pass.
    waitFor(
        [&] {
        // An end of the pass, an empty queue or a failure is not enough alone: the engine must be
        // settled as well, so that no running work is cut off. With the queue empty but the pass
        // unfinished, the command fails below.
        return (finished || m_engine.queuedOperations().isEmpty() || !m_lastFailure.isEmpty()) && m_engine.isSettled();
        },
        kCallTimeoutMs * 5);
    // Ends the progress line, so that the next message doesn't start in the middle of it.
    if (showProgress)
        std::fputc('\n', stderr);
    // Printed before the checks: a pass that failed halfway still shows what it did.
    const SyncCounts &counts = m_engine.counts();
    print(tr("sync: %1 received, %2 sent, %3 removed, %4 conflicts")
              .arg(counts.received)
              .arg(counts.sent)
              .arg(counts.removed)
              .arg(counts.conflicts));
    const int unsent = m_engine.unsentNotes();
    if (!finished || !passOk)
        return fail(m_lastFailure.isEmpty() ? tr("The synchronisation did not finish.") : m_lastFailure);
    // A pass may end well and leave notes behind; the command fails then, so a script can notice.
    if (unsent > 0)
        return fail(tr("%n note(s) left unsent.", nullptr, unsent));
    return Done;
}

// --- Notes

void CCliRunner::settleChange(int localId)
{
    // Without a server login nothing will be sent, so there is nothing to wait for.
    if (m_serverLoggedIn)
        waitFor([this] { return m_engine.isSettled() && (m_engine.pendingOperation() == OpNone); }, kCallTimeoutMs);
    // Looked up again by its id, because the wait may have changed what the store holds. A note no
    // longer found counts as sent, as after a completed deletion.
    const CNoteItem *note = m_store.findNoteByLocalId(localId);
    const bool unsent = note
                        && (note->state() == StateNew || note->state() == StateModified
                            || note->state() == StateDeleted);
    // Only a warning: the change is in the store, and reportChange() still returns success.
    if (unsent) {
        const QString why = !m_serverLoggedIn ? tr("the server could not be reached")
                                              : (m_lastFailure.isEmpty() ? tr("no answer") : m_lastFailure);
        warn(tr("note %1 is saved but not sent (%2); a later sync sends it").arg(localId).arg(why));
    }
}

int CCliRunner::reportChange(int localId)
{
    // The id comes before the wait for the server and before any warning about it.
    print(QString::number(localId));
    settleChange(localId);
    return Done;
}

// Takes over the copy: it is deleted here if the save fails and left to the engine if it succeeds.
// The id is read first, because the copy must not be used after the save.
int CCliRunner::saveCopyAndReport(CNoteItem *copy)
{
    const int localId = copy->localId();
    const QString error = m_engine.saveEdit(copy);
    if (!error.isEmpty()) {
        delete copy;
        return fail(error);
    }
    return reportChange(localId);
}

// --content wins over --content-file, whose bytes are taken as they are. With neither option the
// content stays untouched and the result is true, so edit() asks has() to tell "not given" from
// "empty".
bool CCliRunner::readContent(QByteArray *content, int *exitCode) const
{
    if (m_options.has(QStringLiteral("--content"))) {
        *content = m_options.value(QStringLiteral("--content")).toUtf8();
        return true;
    }
    if (m_options.has(QStringLiteral("--content-file"))) {
        // Relative to the directory the command started in, not to DIR; an absolute path stays as
        // it is.
        QFile file(QDir(m_startDir).absoluteFilePath(m_options.value(QStringLiteral("--content-file"))));
        if (!file.open(QIODevice::ReadOnly)) {
            *exitCode = fail(tr("Cannot read %1.").arg(file.fileName()));
            return false;
        }
        *content = file.readAll();
    }
    return true;
}

namespace {

// The target is overwritten even on failure, with an invalid date: the 30th of February fails this
// way, not only a wrong format.
bool readDate(const QString &text, QDate *date)
{
    *date = QDate::fromString(text, QStringLiteral("yyyy-MM-dd"));
    return date->isValid();
}

bool readTime(const QString &text, QTime *time)
{
    *time = QTime::fromString(text, QStringLiteral("HH:mm"));
    return time->isValid();
}

bool readDateTime(const QString &text, QDateTime *at)
{
    *at = QDateTime::fromString(text, QStringLiteral("yyyy-MM-dd HH:mm"));
    return at->isValid();
}

} // namespace

// Collects the --alarm values in minutes before the start. Without the option the list comes back
// empty, which add() and edit() read together with has().
bool CCliRunner::readAlarms(QList<int> *minutes, int *exitCode) const
{
    for (const QString &text : m_options.values(QStringLiteral("--alarm"))) {
        QString error;
        const int lead = CNoteAlarms::parseOffset(text, &error);
        if (lead < 0) {
            *exitCode = usage(error);
            return false;
        }
        // Each value passes through addMinutesBefore(), so the list obeys the rules that
        // CNoteAlarms applies to its own.
        CNoteAlarms sorted;
        sorted.minutesBefore = *minutes;
        sorted.addMinutesBefore(lead);
        *minutes = sorted.minutesBefore;
    }
    return true;
}

// Checks date, time, alarms and content before the account is opened, so a typing error costs no
// login and changes nothing.
int CCliRunner::add()
{
    QDate date;
    if (!readDate(m_options.value(QStringLiteral("--date")), &date))
        return usage(tr("The date must read YYYY-MM-DD."));
    // Midnight stands for "no time given"; the option itself, not this value, decides between note
    // and schedule, so --time 00:00 makes a schedule.
    QTime time(0, 0);
    const bool schedule = m_options.has(QStringLiteral("--time"));
    if (schedule && !readTime(m_options.value(QStringLiteral("--time")), &time))
        return usage(tr("The time must read HH:MM."));
    int exitCode = Done;
    QList<int> alarms;
    if (!readAlarms(&alarms, &exitCode))
        return exitCode;
    QByteArray content;
    if (!readContent(&content, &exitCode))
        return exitCode;
    if (!openAccount(Reach::TryServer, &exitCode))
        return exitCode;
    // A new schedule rings as the window would have it ring.
    const CSettings *settings = globalSettings();
    // The default applies only when the user said nothing about alarms: --no-alarms keeps the list
    // empty, and a plain note without a time gets none.
    if (schedule && !m_options.has(QStringLiteral("--alarm")) && !m_options.has(QStringLiteral("--no-alarms"))
        && settings && settings->defaultAlarmMinutes() != CSettings::kNoDefaultAlarm)
        alarms = {settings->defaultAlarmMinutes()};

    auto *note = new CNoteItem;
    note->setState(StateNew);
    note->setType(schedule ? TypeSchedule : TypeNote);
    note->setTitle(m_options.value(QStringLiteral("--title")).trimmed());
    note->setSetAt(QDateTime(date, time));
    note->setContent(content);
    CNoteAlarms noteAlarms;
    noteAlarms.minutesBefore = alarms;
    note->setAlarms(noteAlarms);
    // The null says that there is no earlier note to compare with. Until addNote() succeeds the
    // note belongs to this method, so both error paths delete it.
    if (!applyTiming(*note, nullptr, &exitCode)) {
        delete note;
        return exitCode;
    }
    const QString error = m_engine.addNote(note);
    if (!error.isEmpty()) {
        delete note;
        return fail(error);
    }
    const int localId = note->localId();
    return reportChange(localId);
}

// Returns the note named by the first argument, or null with the exit code set. The id is checked
// before the account is opened. Callers don't delete the note; they change a copy of it or hand it
// to the engine.
CNoteItem *CCliRunner::openNote(Reach reach, int *exitCode)
{
    bool ok = false;
    const int localId = m_options.positional().at(0).toInt(&ok);
    if (!ok || localId < 1) {
        *exitCode = usage(tr("LOCAL_ID must be a positive number."));
        return nullptr;
    }
    if (!openAccount(reach, exitCode))
        return nullptr;
    m_store.loadAllNotes();
    CNoteItem *note = m_store.findNoteByLocalId(localId);
    // A deleted note can stay in the store until its deletion is sent; for the user it no longer
    // exists.
    if (!note || note->state() == StateDeleted) {
        *exitCode = fail(tr("The account has no note %1.").arg(localId));
        return nullptr;
    }
    return note;
}

// Applies only the options given and leaves everything else as it was. The arguments are checked
// before the account is opened, and the changes are made on a copy, so an error on the way leaves
// the note untouched.
int CCliRunner::edit()
{
    QDate date;
    if (m_options.has(QStringLiteral("--date")) && !readDate(m_options.value(QStringLiteral("--date")), &date))
        return usage(tr("The date must read YYYY-MM-DD."));
    QTime time;
    if (m_options.has(QStringLiteral("--time")) && !readTime(m_options.value(QStringLiteral("--time")), &time))
        return usage(tr("The time must read HH:MM."));
    // Leaving --title out keeps the old title, but a title of nothing but spaces is refused.
    if (m_options.has(QStringLiteral("--title")) && m_options.value(QStringLiteral("--title")).trimmed().isEmpty())
        return usage(tr("The title is empty."));
    int exitCode = Done;
    QList<int> alarms;
    if (!readAlarms(&alarms, &exitCode))
        return exitCode;
    QByteArray content;
    if (!readContent(&content, &exitCode))
        return exitCode;
    CNoteItem *note = openNote(Reach::TryServer, &exitCode);
    if (!note)
        return exitCode;

    CNoteItem *copy = CSyncEngine::copyForEdit(*note);
    if (m_options.has(QStringLiteral("--title")))
        copy->setTitle(m_options.value(QStringLiteral("--title")).trimmed());
    // Date and time are replaced separately: a note on the 3rd at 09:00 becomes the 3rd at 14:30
    // with --time 14:30, and the 10th at 09:00 with a new date alone.
    QDateTime setAt = copy->setAt();
    if (date.isValid())
        setAt.setDate(date);
    // A time turns a plain note into a schedule; a new date alone leaves the type as it is.
    if (time.isValid()) {
        setAt.setTime(time);
        copy->setType(TypeSchedule);
    }
    copy->setSetAt(setAt);
    // Decided by the option and not by the bytes, so that an empty --content clears the note.
    if (m_options.has(QStringLiteral("--content")) || m_options.has(QStringLiteral("--content-file")))
        copy->setContent(content);
    // --alarm replaces the whole list instead of adding to it, and --no-alarms leaves it empty. A
    // running snooze belongs to the old alarms and ends with them.
    if (m_options.has(QStringLiteral("--alarm")) || m_options.has(QStringLiteral("--no-alarms"))) {
        CNoteAlarms changed = copy->alarms();
        changed.minutesBefore = alarms;
        changed.snoozedUntil = QDateTime();
        copy->setAlarms(changed);
    }
    if (!applyTiming(*copy, note, &exitCode)) {
        delete copy;
        return exitCode;
    }
    const int localId = copy->localId();
    // A series moves with its exceptions and overrides.
    // The series' plan is made of copies of its own: this one is not needed after (the note may
    // be a series no more by then, so the answer is taken first).
    const bool series = note->isSeries();
    const QString error = series ? saveSeriesEdit(*note, *copy) : m_engine.saveEdit(copy);
    // A saved single note leaves the copy with the engine; in the other cases it is still ours to
    // delete.
    if (series || !error.isEmpty())
        delete copy;
    if (!error.isEmpty())
        return fail(error);
    return reportChange(localId);
}

int CCliRunner::remove()
{
    int exitCode = Done;
    CNoteItem *note = openNote(Reach::TryServer, &exitCode);
    if (!note)
        return exitCode;
    // Taken before the deletion, after which the note must not be touched.
    const int localId = note->localId();
    const QString error = m_engine.deleteNote(note);
    if (!error.isEmpty())
        return fail(error);
    return reportChange(localId);
}

// --- Reading

int CCliRunner::list()
{
    QDate month = QDate::currentDate();
    if (m_options.has(QStringLiteral("--month"))) {
        // The first day is added to get a full date: a month of 13 gives an invalid date and a
        // usage error.
        month = QDate::fromString(m_options.value(QStringLiteral("--month")) + QStringLiteral("-01"),
                                  QStringLiteral("yyyy-MM-dd"));
        if (!month.isValid())
            return usage(tr("The month must read YYYY-MM."));
    }
    int exitCode = Done;
    if (!openAccount(Reach::LocalOnly, &exitCode))
        return exitCode;

    const bool all = m_options.has(QStringLiteral("--all"));
    QList<CNoteItem *> notes;
    if (m_options.has(QStringLiteral("--search"))) {
        // A command is too short for the store's indexer thread: what earlier commands (a pass)
        // left for it is indexed here, once, instead of read at every search.
        m_store.buildTextIndex({});
        notes = m_store.searchNotes(m_options.value(QStringLiteral("--search")), !all);
    } else if (all) {
        m_store.loadAllNotes();
        notes = m_store.loadedNotes();
    } else {
        const QDate first(month.year(), month.month(), 1);
        // The range ends one second before the next month begins, so for a month of 31 days on the
        // 31st at 23:59:59.
        m_store.notesInRange(QDateTime(first, QTime(0, 0)), QDateTime(first.addMonths(1), QTime(0, 0)).addSecs(-1),
                             notes, true);
    }
    // The id decides between notes with the same time, so the order is the same on each run.
    std::sort(notes.begin(), notes.end(), [](const CNoteItem *a, const CNoteItem *b) {
        return a->setAt() != b->setAt() ? a->setAt() < b->setAt() : a->localId() < b->localId();
    });

    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    if (m_options.has(QStringLiteral("--json"))) {
        QJsonArray array;
        for (const CNoteItem *note : std::as_const(notes)) {
            array.append(QJsonObject{
                {QStringLiteral("local_id"), note->localId()},
                {QStringLiteral("server_id"), note->serverId()},
                {QStringLiteral("title"), note->title()},
                {QStringLiteral("set_at"), note->setAt().toString(format)},
                {QStringLiteral("type"), note->type()},
                {QStringLiteral("state"), note->state()},
                {QStringLiteral("md5"), note->md5()},
                {QStringLiteral("rrule"), note->recurrence().rule},
                {QStringLiteral("end"), note->endAt().isValid() ? note->endAt().toString(format) : QString()},
            });
        }
        print(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
        return Done;
    }
    // Time and title go in with one arg() call, so a title containing %1 is printed as written and
    // not filled in.
    for (const CNoteItem *note : std::as_const(notes))
        print(QStringLiteral("%1\t%2\t%3").arg(note->localId()).arg(note->setAt().toString(format), note->title()));
    return Done;
}

int CCliRunner::show()
{
    int exitCode = Done;
    CNoteItem *note = openNote(Reach::LocalOnly, &exitCode);
    if (!note)
        return exitCode;
    // Written as raw bytes and not through print(), which would stop at a zero byte. A missing
    // line end is added, so empty content gives one empty line.
    const QByteArray content = note->content();
    std::fwrite(content.constData(), 1, size_t(content.size()), stdout);
    if (!content.endsWith('\n'))
        std::fputc('\n', stdout);
    return Done;
}

// --- Calendar files

int CCliRunner::importCalendar()
{
    // Works on the store alone, without a call to the server. Entries that were skipped are listed
    // but don't make the command fail; only an import that fails as a whole does.
    int exitCode = Done;
    if (!openAccount(Reach::LocalOnly, &exitCode))
        return exitCode;
    CIcalImporter importer(m_store);
    const bool showProgress = ::isatty(STDERR_FILENO) != 0;
    if (showProgress) {
        importer.setProgress([](int done, int total) {
            std::fprintf(stderr, "\rimport: %d/%d", done, total);
            std::fflush(stderr);
            return true;
        });
    }
    // A relative path starts from the directory of the shell, not from DIR.
    const bool imported = importer.importFile(QDir(m_startDir).absoluteFilePath(m_options.positional().at(0)));
    if (showProgress)
        std::fputc('\n', stderr);
    if (!imported)
        return fail(importer.error());
    for (const CIcalImporter::Skip &skip : importer.skips())
        std::fprintf(stderr, "skipped: %s\n", qUtf8Printable(skip.text()));
    for (const CIcalImporter::Skip &remark : importer.remarks())
        warn(remark.text());
    print(tr("import: %1 added, %2 updated, %3 skipped")
              .arg(importer.added())
              .arg(importer.updated())
              .arg(importer.skipped()));
    return Done;
}

int CCliRunner::exportCalendar()
{
    // Stays invalid without --month, which here means the whole calendar, while list() takes the
    // current month then.
    QDate month;
    if (m_options.has(QStringLiteral("--month"))) {
        month = QDate::fromString(m_options.value(QStringLiteral("--month")) + QStringLiteral("-01"),
                                  QStringLiteral("yyyy-MM-dd"));
        if (!month.isValid())
            return usage(tr("The month must read YYYY-MM."));
    }
    int exitCode = Done;
    if (!openAccount(Reach::LocalOnly, &exitCode))
        return exitCode;
    QList<CNoteItem *> notes;
    if (month.isValid()) {
        m_store.notesInRange(QDateTime(month, QTime(0, 0)), QDateTime(month.addMonths(1), QTime(0, 0)).addSecs(-1),
                             notes, true);
        // A series begun earlier that repeats into the month goes out too.
        for (const COccurrence &occurrence : COccurrenceQuery(m_store).between(month, month.addMonths(1).addDays(-1))) {
            // A series can occur several times in the month and may be in the range already: a
            // weekly one with four occurrences is exported once.
            if (!notes.contains(occurrence.note))
                notes.append(occurrence.note);
        }
    } else {
        m_store.loadAllNotes();
        for (CNoteItem *note : m_store.loadedNotes()) {
            if (note->isVisible())
                notes.append(note);
        }
    }
    std::sort(notes.begin(), notes.end(), [](const CNoteItem *a, const CNoteItem *b) {
        return a->setAt() != b->setAt() ? a->setAt() < b->setAt() : a->localId() < b->localId();
    });
    CIcalExporter exporter(m_store);
    const QByteArray calendar = exporter.exportNotes(notes);
    // A calendar with notes missing must not pass for the whole one (nor replace an earlier file).
    if (m_store.hasFailedSinceOpen())
        return fail(tr("The calendar is not written: the store failed."));
    if (!exporter.error().isEmpty())
        warn(tr("the calendar identities could not be kept (%1); the next export gives other UIDs")
                 .arg(exporter.error()));
    if (!m_options.has(QStringLiteral("--out"))) {
        std::fwrite(calendar.constData(), 1, size_t(calendar.size()), stdout);
        // Output is buffered, so a full disk may show only at the flush; without this check a cut
        // calendar would count as success.
        return std::fflush(stdout) == 0 ? Done : fail(tr("Cannot write the calendar."));
    }
    // QSaveFile writes to a temporary file and replaces the target at commit(), so a failed write
    // leaves an earlier export intact.
    QSaveFile file(QDir(m_startDir).absoluteFilePath(m_options.value(QStringLiteral("--out"))));
    if (!file.open(QIODevice::WriteOnly) || file.write(calendar) != calendar.size() || !file.commit())
        return fail(tr("Cannot write %1: %2").arg(file.fileName(), file.errorString()));
    return Done;
}

// Lists what would ring in a span of time, from the notes of the store alone. The span is checked
// before the account is opened.
int CCliRunner::reminders()
{
    const CSystemClock clock;
    QDateTime from = clock.now();
    if (m_options.has(QStringLiteral("--from")) && !readDateTime(m_options.value(QStringLiteral("--from")), &from))
        return usage(tr("The time must read \"YYYY-MM-DD HH:MM\"."));
    // Counted from the start as given, not from now: with --from on the 1st at 08:00 the list ends
    // on the 8th at 08:00.
    QDateTime to = from.addDays(7);
    if (m_options.has(QStringLiteral("--to")) && !readDateTime(m_options.value(QStringLiteral("--to")), &to))
        return usage(tr("The time must read \"YYYY-MM-DD HH:MM\"."));
    if (to < from)
        return usage(tr("--to is before --from."));
    int exitCode = Done;
    if (!openAccount(Reach::LocalOnly, &exitCode))
        return exitCode;

    CReminderScheduler scheduler(clock);
    if (const CSettings *settings = globalSettings())
        scheduler.setReminderTime(settings->reminderTime());
    scheduler.setNotes(m_store.alarmedNotes());
    const QList<CReminder> found = scheduler.instants(from, to);

    const QString format = QStringLiteral("yyyy-MM-dd hh:mm:ss");
    if (m_options.has(QStringLiteral("--json"))) {
        QJsonArray array;
        for (const CReminder &reminder : found) {
            array.append(QJsonObject{
                {QStringLiteral("local_id"), reminder.localId},
                {QStringLiteral("title"), reminder.title},
                {QStringLiteral("at"), reminder.at.toString(format)},
                {QStringLiteral("start"), reminder.start.toString(format)},
                {QStringLiteral("state"), QLatin1String(CReminder::stateName(reminder.state))},
            });
        }
        print(QString::fromUtf8(QJsonDocument(array).toJson(QJsonDocument::Compact)));
        return Done;
    }
    // The title is filled in last, so a percent sign with a number in it isn't taken for a place
    // to fill.
    for (const CReminder &reminder : found) {
        print(QStringLiteral("%1\t%2\t%3\t%4\t%5")
                  .arg(reminder.at.toString(format), reminder.start.toString(format),
                       QLatin1String(CReminder::stateName(reminder.state)))
                  .arg(reminder.localId)
                  .arg(reminder.title));
    }
    return Done;
}

// Serves both dismiss and snooze, which differ only in how the new alarms are worked out. The
// result is an ordinary change of the note, saved and sent like an edit.
int CCliRunner::answerReminder()
{
    const bool snooze = m_options.command() == QLatin1String("snooze");
    // Ten minutes unless --minutes says otherwise; 0 and numbers above the limit for alarms are
    // refused.
    int minutes = 10;
    if (m_options.has(QStringLiteral("--minutes"))) {
        bool ok = false;
        minutes = m_options.value(QStringLiteral("--minutes")).toInt(&ok);
        if (!ok || minutes < 1 || minutes > CNoteAlarms::kMaxMinutesBefore)
            return usage(tr("--minutes must be a number of minutes from 1 to %1.").arg(CNoteAlarms::kMaxMinutesBefore));
    }
    int exitCode = Done;
    CNoteItem *note = openNote(Reach::TryServer, &exitCode);
    if (!note)
        return exitCode;
    const QDateTime now = CSystemClock().now();
    // The new alarms are worked out from the note but set on a copy, so a failed save leaves the
    // note as it was. saveCopyAndReport() takes the copy over.
    CNoteItem *copy = CSyncEngine::copyForEdit(*note);
    copy->setAlarms(snooze ? CReminderScheduler::snoozed(note->alarms(), now, minutes)
                           : CReminderScheduler::dismissed(note->alarms(), now));
    return saveCopyAndReport(copy);
}
