#pragma once

#include <QTableView>

class CFindHost;
class QMenu;

// The find pane's note table, a view over the pane's model: a context menu with New, Edit and
// Delete, and double-clicks reported for the left button only.
class CDCTableWidget : public QTableView
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CDCTableWidget)

public:
    explicit CDCTableWidget(QWidget *parent = nullptr);

    void setHost(CFindHost *host) { m_host = host; }
    int rowCount() const;
    // The context menu as it would pop up now; the caller owns it.
    QMenu *createContextMenu();
    // Rows are brought into view up and down only: a click never scrolls the table sideways.
    void scrollTo(const QModelIndex &index, ScrollHint hint = EnsureVisible) override;

signals:
    void newNote();
    void editNote();
    void deleteNote();

public slots:
    void onContextMenu(QPoint pt);

protected:
    void mouseDoubleClickEvent(QMouseEvent *event) override;

private:
    CFindHost *m_host = nullptr;
};
