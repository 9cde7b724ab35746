/*
 * Lets a test operate the main window through its own panels and editor and then read the result
 * back from its store. The panel functions fill the fields by object name and fire the real button
 * or key, so they return while the request is still on its way; waitIdle() has to follow before a
 * result is checked. BoxAnswerer runs beside them on a timer, since a modal box holds up the code
 * that opened it.
 */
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

namespace SyncTest {

BoxAnswerer::BoxAnswerer(const QString &buttonText)
    : m_buttonText(buttonText)
{
    // A modal box runs its own event loop, in which this timer keeps firing, so the box is
    // answered even while the test waits inside the call that opened it.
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
    // Marked before the click, so a box still active at the next tick is neither clicked nor
    // recorded twice.
    box->setProperty("answered", true);
    texts << box->text();
    for (QAbstractButton *button : box->buttons()) {
        // The mnemonic mark is dropped first: a button labelled "&OK" matches "OK".
        if (button->text().remove(QLatin1Char('&')) == m_buttonText) {
            button->click();
            return;
        }
    }
    box->reject();
}

bool waitIdle(CMainFrame *frame, const RequestLog &log, int timeoutMs)
{
    // Both halves are needed: a pass can end, leaving OpNone, while its content downloads are
    // still open.
    return QTest::qWaitFor([&] { return frame->pendingOp() == OpNone && log.open == 0; }, timeoutMs);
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
    // Found by title, so with two notes of one title the first in the store's list is returned.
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
