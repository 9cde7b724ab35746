#include "SyncTestSupport.h"

#include "CDatabaseManager.h"
#include "CDlgLogin.h"
#include "CDlgRegister.h"
#include "CDlgEditNote.h"
#include "CImageTextEdit.h"
#include "CMainFrame.h"
#include "CNoteItem.h"
#include "ServerProcess.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>

#include <csignal>
#include <sys/types.h>

namespace SyncTest {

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
        const QList<QByteArray> args = file.readAll().split('\0');
        if (args.isEmpty() || !args.first().endsWith("mirelo-server"))
            continue;
        const qsizetype portAt = args.indexOf("--port");
        if (portAt >= 0 && args.value(portAt + 1) == port)
            return ::kill(pid, signal) == 0;
    }
    return false;
}

BoxAnswerer::BoxAnswerer(const QString &buttonText)
    : m_buttonText(buttonText)
{
    auto *timer = new QTimer(this);
    timer->setInterval(5);
    connect(timer, &QTimer::timeout, this, &BoxAnswerer::answer);
    timer->start();
}

void BoxAnswerer::answer()
{
    auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
    if (!box || box->property("answered").toBool())
        return;
    box->setProperty("answered", true);
    texts << box->text();
    for (QAbstractButton *button : box->buttons()) {
        if (button->text().remove(QLatin1Char('&')) == m_buttonText) {
            button->click();
            return;
        }
    }
    box->reject();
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
        if (onSent)
            onSent(action);
    });
}

bool waitIdle(CMainFrame *frame, const RequestLog &log, int timeoutMs)
{
    return QTest::qWaitFor(
        [&] { return frame->pendingOp() == OpNone && log.open == 0; },
        timeoutMs);
}

Device::Device(const QUrl &remoteUrl)
{
    manager.setRemoteUrl(remoteUrl);
}

bool Device::call(const std::function<bool(CNetworkManager &)> &send)
{
    QSignalSpy handled(&manager, &CNetworkManager::readyReadyfinished);
    return send(manager) && handled.wait(30000) && manager.result() == 0;
}

bool Device::signUp(const QString &name, const QString &password)
{
    return call([&](CNetworkManager &m) { return m.registerUser(name, password, name + QStringLiteral("@example.org")); });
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
    if (!call([&](CNetworkManager &m) { return m.getNoteContent(serverId); }))
        return QByteArray("<no content>");
    return manager.remainder();
}

QAction *actionNamed(CMainFrame *frame, const QString &text)
{
    for (QAction *action : frame->findChildren<QAction *>()) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

void registerThroughPanel(CMainFrame *frame, const QString &name, const QString &email, const QString &password)
{
    frame->onRegister();
    QWidget *panel = frame->registerForm();
    panel->findChild<QLineEdit *>(QStringLiteral("nameEdit"))->setText(name);
    panel->findChild<QLineEdit *>(QStringLiteral("emailEdit"))->setText(email);
    panel->findChild<QLineEdit *>(QStringLiteral("passwordEdit"))->setText(password);
    panel->findChild<QLineEdit *>(QStringLiteral("confirmEdit"))->setText(password);
    panel->findChild<QPushButton *>(QStringLiteral("registerButton"))->click();
}

void loginThroughPanel(CMainFrame *frame, const QString &name, const QString &password, bool always)
{
    frame->onLogin();
    QWidget *panel = frame->loginForm();
    panel->findChild<QLineEdit *>(QStringLiteral("nameEdit"))->setText(name);
    panel->findChild<QLineEdit *>(QStringLiteral("passwordEdit"))->setText(password);
    panel->findChild<QCheckBox *>(QStringLiteral("alwaysCheck"))->setChecked(always);
    // Return in the password field acts as the Login button.
    QTest::keyClick(panel->findChild<QLineEdit *>(QStringLiteral("passwordEdit")), Qt::Key_Return);
}

CNoteItem *createThroughEditor(CMainFrame *frame, const QString &title, const QString &text, const QDate &date)
{
    frame->onNew(date);
    CDlgEditNote *editor = frame->editor();
    if (!editor || !frame->isEditorOpen())
        return nullptr;
    editor->titleField()->setText(title);
    editor->contentEditor()->setPlainText(text);
    editor->saveButton()->click();
    return storedNote(frame, title);
}

void editThroughEditor(CMainFrame *frame, CNoteItem *note, const QString &title, const QString &text)
{
    frame->onEdit(note);
    CDlgEditNote *editor = frame->editor();
    editor->titleField()->setText(title);
    editor->contentEditor()->setPlainText(text);
    editor->saveButton()->click();
}

QList<CNoteItem *> storedNotes(CMainFrame *frame)
{
    frame->database().loadAllNotes();
    return frame->database().loadedNotes();
}

CNoteItem *storedNote(CMainFrame *frame, const QString &title)
{
    for (CNoteItem *note : storedNotes(frame)) {
        if (note->title() == title)
            return note;
    }
    return nullptr;
}

} // namespace SyncTest
