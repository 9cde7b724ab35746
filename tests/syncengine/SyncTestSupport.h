#pragma once

#include "CNetworkManager.h"

#include <QDateTime>
#include <QObject>
#include <QStringList>
#include <QUrl>

#include <functional>

class CMainFrame;
class CNoteItem;
class QAction;
class ServerProcess;

namespace SyncTest {

// Sends a signal to a running mirelo-server (pause, resume, kill), found by its port: the
// fixture keeps its process object to itself.
bool signalServer(const ServerProcess &server, int signal);

// Answers every modal message box while it lives, by clicking the button with the given text
// (or closing the box), and keeps what each box said.
class BoxAnswerer : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(BoxAnswerer)
public:
    explicit BoxAnswerer(const QString &buttonText = QStringLiteral("OK"));
    QStringList texts;

private:
    void answer();
    QString m_buttonText;
};

// Counts the main window's remote calls: which actions went out, and how many are still open.
class RequestLog : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(RequestLog)
public:
    explicit RequestLog(CNetworkManager &manager);
    QStringList actions; // every remote call sent, in order
    int open = 0;        // calls (remote or release check) without their finished notification yet
    int count(const QString &action) const { return int(actions.count(action)); }
    // Called with the action name as each remote call goes out.
    std::function<void(const QString &)> onSent;

private:
    CNetworkManager &m_manager;
};

// Waits until no operation runs and no call is on its way (codes left queued after a
// failure wait for the next command).
bool waitIdle(CMainFrame *frame, const RequestLog &log, int timeoutMs = 30000);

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

QAction *actionNamed(CMainFrame *frame, const QString &text);

// Drives the main window's panels as a user would.
void registerThroughPanel(CMainFrame *frame, const QString &name, const QString &email, const QString &password);
void loginThroughPanel(CMainFrame *frame, const QString &name, const QString &password, bool always = false);
CNoteItem *createThroughEditor(CMainFrame *frame, const QString &title, const QString &text, const QDate &date);
void editThroughEditor(CMainFrame *frame, CNoteItem *note, const QString &title, const QString &text);

// Every note of the current user in the store, by title (the store's own objects).
QList<CNoteItem *> storedNotes(CMainFrame *frame);
CNoteItem *storedNote(CMainFrame *frame, const QString &title);

} // namespace SyncTest
