#pragma once

#include <QList>
#include <QString>
#include <QWidget>

class CDCTableWidget;
class CFindHost;
class CFindListModel;
class CNoteItem;
class QLineEdit;
class QModelIndex;

// The find pane: lists either the notes that contain a search text or, with no search text kept,
// the notes of the month the calendar shows. Rows follow their notes' signals; the notes belong
// to the store, the pane only points at them.
class CDlgFind : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CDlgFind)

public:
    explicit CDlgFind(QWidget *parent = nullptr);
    ~CDlgFind() override;

    void setHost(CFindHost *host);
    CFindHost *host() const { return m_host; }

    // Empty means the pane follows the shown month.
    QString searchText() const { return m_searchText; }
    // Every listed note (loads the rows not shown yet).
    QList<CNoteItem *> listedNotes() const;
    QLineEdit *searchEdit() const { return m_searchEdit; }
    CDCTableWidget *noteTable() const { return m_noteTable; }
    CFindListModel *noteModel() const { return m_noteModel; }

    CNoteItem *selectedNote() const;
    void refreshIfListingMonth();
    void selectNote(CNoteItem *note);
    void removeNoteRow(CNoteItem *note);
    void clearList();
    // Lists the given notes (a day's, say) instead of the month until the next search or refresh.
    void listNotes(const QList<CNoteItem *> &notes);

signals:
    void editNote();
    void deleteNote();
    // The user asked to look for the search text among the deleted notes.
    void searchTrash(const QString &text);

public slots:
    void onFind();
    void onCurrent();
    void onNoteItemDataChanged(CNoteItem *note);
    void onNoteItemStateChanged(CNoteItem *note);
    void onItemSelectionChanged();
    void onItemDoubleClicked(const QModelIndex &index);
    void onNewNote();

private slots:
    void onNoteItemAboutToChange(CNoteItem *note);
    void onNoteItemDeleting(CNoteItem *note);

private:
    int rowOf(const CNoteItem *note) const;
    void showNotes(const QList<CNoteItem *> &notes);
    void refreshList();
    void applySort();
    // The user chose an order: searches follow it too.
    bool m_headerClicked = false;

    bool m_updatingSelection = false;
    QString m_searchText;
    QLineEdit *m_searchEdit = nullptr;
    CDCTableWidget *m_noteTable = nullptr;
    CFindListModel *m_noteModel = nullptr;
    CFindHost *m_host = nullptr;
};
