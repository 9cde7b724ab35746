#pragma once

#include "EngineTestSupport.h"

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

// Waits until no operation runs and no call is on its way (codes left queued after a
// failure wait for the next command).
bool waitIdle(CMainFrame *frame, const RequestLog &log, int timeoutMs = 30000);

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
