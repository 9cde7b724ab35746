#pragma once

#include <QByteArray>
#include <QDialog>
#include <QString>

class QListWidget;
class QPushButton;
class QTextBrowser;
class CDatabaseManager;
class CNoteItem;

// The history of one note: its revisions with time and origin, a preview of the selected one,
// "Restore" (that text becomes the current one) and "Restore as copy" (a new note).
class CDlgHistory : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CDlgHistory)
public:
    CDlgHistory(CDatabaseManager &store, const CNoteItem &note, QWidget *parent = nullptr);

    QListWidget *list() const { return m_list; }

signals:
    void restoreWanted(int localId, const QString &title, const QByteArray &content);
    void restoreAsCopyWanted(int localId, const QString &title, const QByteArray &content);

private:
    bool readSelected(QString *title, QByteArray *content) const;
    void showSelected();

    CDatabaseManager &m_store;
    int m_localId = 0;
    QListWidget *m_list = nullptr;
    QTextBrowser *m_preview = nullptr;
    QPushButton *m_restore = nullptr;
    QPushButton *m_copy = nullptr;
};
