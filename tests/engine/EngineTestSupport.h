#pragma once

#include "CNetworkManager.h"
#include "ServerProcess.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>
#include <memory>

class CNoteItem;

namespace SyncTest {

// What every engine suite sets up once: test paths, fast password hashes, the store's boxes as
// warnings.
void initEngineTestCase();

// Sends a signal to a running mirelo-server (pause, resume, kill), found by its port: the
// fixture keeps its process object to itself.
bool signalServer(const ServerProcess &server, int signal);

// Counts a client's remote calls: which actions went out, and how many are still open.
class RequestLog : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RequestLog)
public:
    explicit RequestLog(CNetworkManager &manager);
    QStringList actions; // every remote call sent, in order
    int open = 0; // calls (remote or release check) without their finished notification yet
    int count(const QString &action) const { return int(actions.count(action)); }
    // Called with the action name as each remote call goes out.
    std::function<void(const QString &)> onSent;

private:
    CNetworkManager &m_manager;
};

// A note as the server lists it.
struct RemoteNote
{
    int id = 0;
    QString title;
    QString md5;
    QDateTime setAt;
    int type = 0;
    int attachments = 0;
};

// A second client of the same account: another device, driven call by call.
class Device
{
public:
    explicit Device(const QUrl &remoteUrl);

    bool signUp(const QString &name, const QString &password);
    bool logIn(const QString &name, const QString &password);
    // Server id of the new note, or -1.
    int insert(const QString &title, const QByteArray &content, const QDateTime &setAt, int localId = 1);
    bool update(int serverId, const QString &title, const QByteArray &content, const QDateTime &setAt);
    bool remove(int serverId);
    QList<RemoteNote> listAll();
    QByteArray content(int serverId);

    CNetworkManager manager;

private:
    bool call(const std::function<bool(CNetworkManager &)> &send);
};

// The two-device suites' fixture: a real mirelo-server and, signed up on the account, the other
// device. A suite inherits it, so that its tests keep the names server and device.
class ServerFixture
{
protected:
    // Starts the server and, given an account, signs it up from a new device.
    bool startServer(const QString &account = QString(), const QString &password = QString());
    QString serverError() const { return m_error; }
    // After each test: the device gone, the server's log shown when the test failed, the server stopped.
    void stopServer();

    std::unique_ptr<ServerProcess> server;
    std::unique_ptr<Device> device;

private:
    QString m_error;
};

// The titles of the notes the server holds, as the device lists them, sorted.
QStringList remoteTitles(Device &device);

// Today at 08:mm.
QDateTime today(int minute = 0);
QStringList sorted(QStringList list);
// The notes' titles, sorted, when every note is synced and in step with its server copy and
// none is there twice; otherwise empty, with a warning saying which differs.
QStringList checkedTitles(const QList<CNoteItem *> &notes, Device &device);
// Notes made on the server by the other device, titled "<prefix> 00", "<prefix> 01"...
void seedServer(Device &device, int count, const QString &prefix);

} // namespace SyncTest

#include "CNotebookClient.h"

#include <QTemporaryDir>

namespace SyncTest {

// A client with no window: store, network manager, engine and account session on a working
// directory of its own, with what the engine reported kept for the test to look at.
class EngineClient
{
public:
    explicit EngineClient(const QUrl &remoteUrl);
    ~EngineClient();
    Q_DISABLE_COPY_MOVE(EngineClient)

private:
    QTemporaryDir m_dir;
    QString m_oldCwd;

public:
    // Built as every front end builds it; nothing is remembered between runs.
    CNotebookClient client{nullptr};
    CDatabaseManager &store = client.store();
    CNetworkManager &network = client.network();
    CSyncEngine &engine = client.engine();
    CAccountSession &session = client.session();
    RequestLog log{network};

    QStringList failures; // every failure text of the engine and the session, in order
    bool passRunning = false; // between passStarted and passFinished
    int progressDone = -1;
    int progressTotal = -1;
    int passesFinished = 0;

    // Nothing runs and no call is on its way (entries left after a failure wait).
    bool waitIdle(int timeoutMs = 30000);
    // Logs in on the server; the pulse answer then runs the first pass. True when idle and
    // nothing failed.
    bool logIn(const QString &name, const QString &password);
    // A local account, logged in without any server.
    void loginLocally(const QString &account, const QString &password);

    QList<CNoteItem *> storedNotes();
    CNoteItem *storedNote(const QString &title);
    // The note commands as the window's editor uses them.
    CNoteItem *add(const QString &title, const QString &text, const QDate &date);
    void edit(CNoteItem *note, const QString &title, const QString &text);
    // A note written straight into the store as an earlier session would have left it.
    CNoteItem *addStored(const QString &title, int state, const QDateTime &setAt);
};

// The client under test of the suites that drive one without a window, with short names for its
// parts and the steps their tests repeat. A suite inherits it beside its server, and ends it in
// cleanup() before the server goes.
class ClientFixture
{
protected:
    // The client of the address, to log in as the account.
    void startClient(const QUrl &remoteUrl, const QString &account, const QString &password);
    void stopClient();
    // Logs the client in on the account; the pulse answer then runs the first pass.
    void logIn();
    void runPass();

    std::unique_ptr<EngineClient> c;
    CSyncEngine *engine = nullptr;
    CDatabaseManager *store = nullptr;
    RequestLog *log = nullptr;

private:
    QString m_account;
    QString m_password;
};

} // namespace SyncTest
