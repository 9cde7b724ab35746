/*
 * Gives the engine tests both ends of a synchronisation. Device plays another client, sending one
 * call and waiting for its answer, while EngineClient assembles the client under test and records
 * failures and progress from its signals. RequestLog counts the calls still open, and waitIdle()
 * joins that count with the engine's pending operation; logIn() and runPass() return once it is
 * satisfied. checkedTitles() brings the two ends together by comparing stored notes with the list
 * Device reads from the server.
 */
#include "EngineTestSupport.h"

#include "CDatabaseManager.h"
#include "CNoteItem.h"
#include "CPasswordHasher.h"
#include "ServerProcess.h"

#include <QDir>
#include <QFile>
#include <QSet>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <algorithm>

#include <csignal>
#include <sys/types.h>

namespace SyncTest {

void initEngineTestCase()
{
    // Has to come before anything asks QStandardPaths for a location, or that path would still be
    // the real user's.
    QStandardPaths::setTestModeEnabled(true);
    CPasswordHasher::useFastLimitsForTesting();
    CDatabaseManager::setErrorBoxHandler([](const QString &, const QString &text) { qWarning() << text; });
}

// False leaves the reason in m_error. Without an account it stops after the server and device
// stays null. When only the sign-up fails the server keeps running, so stopServer() is needed
// either way.
bool ServerFixture::startServer(const QString &account, const QString &password)
{
    server = std::make_unique<ServerProcess>();
    if (!server->start()) {
        m_error = server->errorString();
        return false;
    }
    if (account.isEmpty())
        return true;
    device = std::make_unique<Device>(server->remoteUrl());
    if (!device->signUp(account, password)) {
        m_error = QStringLiteral("the device could not sign %1 up").arg(account);
        return false;
    }
    return true;
}

// Belongs in cleanup(), where currentTestFailed() still speaks of the test that just ran. The
// device goes before the server it talks to.
void ServerFixture::stopServer()
{
    device.reset();
    if (server && QTest::currentTestFailed())
        qWarning().noquote() << "server log:\n" << QString::fromUtf8(server->log().right(3000));
    server.reset();
}

QStringList remoteTitles(Device &device)
{
    QStringList titles;
    for (const RemoteNote &note : device.listAll())
        titles << note.title;
    return sorted(titles);
}

// Walks /proc, so it works on Linux only. True means the signal was delivered; false means that no
// process matched or that kill() failed.
bool signalServer(const ServerProcess &server, int signal)
{
    const QByteArray port = QByteArray::number(server.port());
    const QStringList entries = QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot);
    for (const QString &entry : entries) {
        bool isPid = false;
        const pid_t pid = entry.toInt(&isPid);
        if (!isPid)
            continue;
        QFile file(QStringLiteral("/proc/%1/cmdline").arg(entry));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        // The kernel ends each argument with a NUL, so the split leaves an empty last element. The
        // port is compared as a whole argument: 80 does not match 8080.
        const QList<QByteArray> args = file.readAll().split('\0');
        if (args.isEmpty() || !args.first().endsWith("mirelo-server"))
            continue;
        const qsizetype portAt = args.indexOf("--port");
        if (portAt >= 0 && args.value(portAt + 1) == port)
            return ::kill(pid, signal) == 0;
    }
    return false;
}

RequestLog::RequestLog(CNetworkManager &manager)
    : m_manager(manager)
{
    connect(&manager, &CNetworkManager::started, this, [this] {
        QNetworkReply *reply = m_manager.currentReply();
        if (reply) {
            ++open;
            // Connected after the manager's own slots: the answer has been handled by then.
            connect(reply, &QNetworkReply::finished, this, [this] { --open; });
        }
        const QString path = reply ? reply->url().path() : QString();
        if (!path.contains(QLatin1String("/remote/")))
            return;
        const QString action = path.section(QLatin1Char('/'), -1);
        actions << action;
        // Runs inside the manager's started signal, after the call was counted and listed, so a
        // callback can still take currentReply() as the reply of this very action.
        if (onSent)
            onSent(action);
    });
}

Device::Device(const QUrl &remoteUrl)
{
    manager.setRemoteUrl(remoteUrl);
}

// Stops at the first step that fails: the manager refuses the call, no answer is handled within 30
// seconds, or the result is not 0. The spy hears any call of this manager, so calls must go one at
// a time.
bool Device::call(const std::function<bool(CNetworkManager &)> &send)
{
    QSignalSpy handled(&manager, &CNetworkManager::readyReadyfinished);
    return send(manager) && handled.wait(30000) && manager.result() == 0;
}

bool Device::signUp(const QString &name, const QString &password)
{
    return call(
        [&](CNetworkManager &m) { return m.registerUser(name, password, name + QStringLiteral("@example.org")); });
}

bool Device::logIn(const QString &name, const QString &password)
{
    return call([&](CNetworkManager &m) { return m.login(name, password); });
}

int Device::insert(const QString &title, const QByteArray &content, const QDateTime &setAt, int localId)
{
    CNoteItem note;
    note.setLocalId(localId);
    note.setTitle(title);
    note.setSetAt(setAt);
    note.setContent(content);
    if (!call([&](CNetworkManager &m) { return m.updateNoteItem(&note, false); }))
        return -1;
    return manager.value(QStringLiteral("note_id")).toInt();
}

bool Device::update(int serverId, const QString &title, const QByteArray &content, const QDateTime &setAt)
{
    CNoteItem note;
    note.setServerId(serverId);
    note.setLocalId(1);
    note.setTitle(title);
    note.setSetAt(setAt);
    note.setContent(content);
    return call([&](CNetworkManager &m) { return m.updateNoteItem(&note, true); });
}

bool Device::remove(int serverId)
{
    CNoteItem note;
    note.setServerId(serverId);
    return call([&](CNetworkManager &m) { return m.deleteNoteItem(&note); });
}

// Reads pages of 10 until one comes back short. With 25 notes the pages hold 10, 10 and 5; with 20
// a third, empty page ends the loop. A failed call returns what was read so far.
QList<RemoteNote> Device::listAll()
{
    QList<RemoteNote> all;
    for (int offset = 0;; offset += 10) {
        if (!call([&](CNetworkManager &m) { return m.getNoteListByOffset(offset, 10); }))
            return all;
        const QList<CNoteItem *> page = manager.noteList();
        for (const CNoteItem *note : page)
            all.append({note->serverId(), note->title(), note->md5(), note->setAt(), note->type(),
                        int(note->attachments().size())});
        if (page.size() < 10)
            return all;
    }
}

QByteArray Device::content(int serverId)
{
    // A marker instead of an empty array, so that a failed call cannot pass for a note with empty
    // content.
    if (!call([&](CNetworkManager &m) { return m.getNoteContent(serverId); }))
        return QByteArray("<no content>");
    return manager.remainder();
}

QDateTime today(int minute)
{
    return QDateTime(QDate::currentDate(), QTime(8, minute));
}

QStringList sorted(QStringList list)
{
    list.sort();
    return list;
}

QStringList checkedTitles(const QList<CNoteItem *> &notes, Device &device)
{
    QStringList titles;
    const QList<RemoteNote> remote = device.listAll();
    QSet<int> serverIds;
    for (const CNoteItem *note : notes) {
        titles << note->title();
        if (note->state() != StateSynced) {
            qWarning() << note->title() << "is in state" << note->state();
            return {};
        }
        serverIds.insert(note->serverId());
        const auto match = std::find_if(remote.begin(), remote.end(),
                                        [note](const RemoteNote &r) { return r.id == note->serverId(); });
        // Title and checksum must equal the server's, and the checksum must also fit the content
        // held here, so a note listed without its text does not pass.
        if (match == remote.end() || match->title != note->title() || match->md5 != note->md5()
            || CNoteItem::md5Of(note->content()) != note->md5() || note->content().isEmpty()) {
            qWarning() << note->title() << "differs from the server or lacks its content";
            return {};
        }
    }
    // Two local notes sharing a server id leave the set smaller than the list, for example 2 ids
    // for 3 titles.
    if (serverIds.size() != titles.size())
        return {};
    return sorted(titles);
}

// A failing QVERIFY leaves only this function, and the caller runs on in a test already marked as
// failed. Minutes wrap at 60 to keep the time valid, so notes 0 and 60 share 08:00. Numbers from
// 100 up keep three digits and sort before 11.
void seedServer(Device &device, int count, const QString &prefix)
{
    for (int i = 0; i < count; ++i) {
        const QString title = QStringLiteral("%1 %2").arg(prefix).arg(i, 2, 10, QLatin1Char('0'));
        QVERIFY(device.insert(title, "<p>" + title.toUtf8() + "</p>", today(i % 60), 100 + i) > 0);
    }
}

} // namespace SyncTest

#include "CNoteItem.h"
#include "ItemCodes.h"

#include <QTest>

namespace SyncTest {

EngineClient::EngineClient(const QUrl &remoteUrl)
    : m_oldCwd(QDir::currentPath())
{
    // Comes before openDatabase(), so that files opened relative to the working directory land in
    // this client's own.
    QDir::setCurrent(m_dir.path());
    store.openDatabase(QString());
    network.setRemoteUrl(remoteUrl);
    // The tests compare the server's English error texts.
    network.setLanguage(QStringLiteral("en"));
    QObject::connect(&engine, &CSyncEngine::failure, &engine, [this](const QString &text) { failures << text; });
    QObject::connect(&session, &CAccountSession::failure, &engine, [this](const QString &text) { failures << text; });
    QObject::connect(&engine, &CSyncEngine::passStarted, &engine, [this](int total) {
        passRunning = true;
        progressTotal = total;
    });
    QObject::connect(&engine, &CSyncEngine::passProgress, &engine, [this](int done, int total) {
        progressDone = done;
        progressTotal = total;
    });
    QObject::connect(&engine, &CSyncEngine::passFinished, &engine, [this] {
        passRunning = false;
        ++passesFinished;
    });
}

// Runs before the members are destroyed, so the process has left the temporary directory when
// m_dir removes it. The client, declared after m_dir, is gone by then too.
EngineClient::~EngineClient()
{
    QDir::setCurrent(m_oldCwd);
}

// Both conditions are needed: a pass can send inserts beside its operation, and these may still be
// open when no operation is pending.
bool EngineClient::waitIdle(int timeoutMs)
{
    return QTest::qWaitFor([&] { return engine.pendingOperation() == OpNone && log.open == 0; }, timeoutMs);
}

bool EngineClient::logIn(const QString &name, const QString &password)
{
    session.logIn(name, password, CAccountSession::Remember::No);
    // Failures are not cleared first, so one recorded earlier also makes this false.
    return waitIdle() && failures.isEmpty() && session.hasServerLogin();
}

void EngineClient::loginLocally(const QString &account, const QString &password)
{
    if (store.findUserIdByAccount(account) < 1)
        store.saveUser(account, password, 0);
    store.checkLogin(account, password);
}

// Loads first because notes may have left memory after a pass wrote them to disk.
QList<CNoteItem *> EngineClient::storedNotes()
{
    store.loadAllNotes();
    return store.loadedNotes();
}

CNoteItem *EngineClient::storedNote(const QString &title)
{
    for (CNoteItem *note : storedNotes()) {
        if (note->title() == title)
            return note;
    }
    return nullptr;
}

CNoteItem *EngineClient::add(const QString &title, const QString &text, const QDate &date)
{
    auto *note = new CNoteItem;
    note->setState(StateNew);
    note->setTitle(title);
    note->setSetAt(QDateTime(date, QTime(0, 0)));
    note->setContent(text.toUtf8());
    // An empty text means success. After an error the note still belongs to this function, which
    // deletes it.
    if (!engine.addNote(note).isEmpty()) {
        delete note;
        return nullptr;
    }
    return storedNote(title);
}

// Changes go into a copy, and the note passed in is not touched here. The copy is deleted only
// when the engine turns it down.
void EngineClient::edit(CNoteItem *note, const QString &title, const QString &text)
{
    CNoteItem *copy = CSyncEngine::copyForEdit(*note);
    copy->setTitle(title);
    copy->setContent(text.toUtf8());
    if (!engine.saveEdit(copy).isEmpty())
        delete copy;
}

// Goes round the engine, so nothing is sent until a test asks for a pass or queues the unsent
// notes.
CNoteItem *EngineClient::addStored(const QString &title, int state, const QDateTime &setAt)
{
    auto *note = new CNoteItem;
    note->setTitle(title);
    note->setSetAt(setAt);
    note->setContent(title.toUtf8() + " body");
    note->setState(state);
    if (!store.insertNote(note).isEmpty())
        return nullptr;
    return note;
}

// A previous client must be stopped first: the new one is built before the old one goes, and the
// old destructor would then switch the working directory away from it.
void ClientFixture::startClient(const QUrl &remoteUrl, const QString &account, const QString &password)
{
    m_account = account;
    m_password = password;
    c = std::make_unique<EngineClient>(remoteUrl);
    engine = &c->engine;
    store = &c->store;
    log = &c->log;
}

void ClientFixture::stopClient()
{
    // These point into the client, so they are cleared before it is destroyed.
    engine = nullptr;
    store = nullptr;
    log = nullptr;
    c.reset();
}

void ClientFixture::logIn()
{
    QVERIFY(c->logIn(m_account, m_password));
    QCOMPARE(c->failures, QStringList());
}

// Checks only that the client became idle; failures stay in the list for tests that expect them.
void ClientFixture::runPass()
{
    engine->requestPass();
    QVERIFY(c->waitIdle());
}

} // namespace SyncTest
