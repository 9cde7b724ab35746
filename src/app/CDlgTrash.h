#pragma once

#include <QDialog>

class QLineEdit;
class QPushButton;
class QTableWidget;
class CDatabaseManager;
class CNoteItem;

// The trash: the account's deleted notes with title, date, when and where they were deleted;
// Restore, Delete forever and Empty trash. A search field looks through the trashed texts.
class CDlgTrash : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CDlgTrash)
public:
    explicit CDlgTrash(CDatabaseManager &store, QWidget *parent = nullptr);

    void reload();
    // Lists only the trashed notes whose title or text holds it.
    void setSearchText(const QString &text);
    QTableWidget *table() const { return m_table; }
    QLineEdit *searchField() const { return m_search; }

signals:
    // The note is live again (not yet sent): the window queues its upload and shows it.
    void restored(CNoteItem *note);

private:
    int selectedId() const;
    void restoreSelected();
    void purgeSelected();
    void emptyAll();

    CDatabaseManager &m_store;
    QLineEdit *m_search = nullptr;
    QTableWidget *m_table = nullptr;
    QPushButton *m_restore = nullptr;
    QPushButton *m_purge = nullptr;
    QPushButton *m_empty = nullptr;
};
