#pragma once

#include <QDialog>

class CSettings;
class QListWidget;
class QListWidgetItem;
class QStackedWidget;

// Modal preferences dialog: a list of page icons on the left, the chosen page on the right.
// OK applies every modified page and saves the settings store; Cancel changes nothing.
class CConfigDialog : public QDialog
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CConfigDialog)
public:
    CConfigDialog(QWidget *parent, CSettings *settings);

private slots:
    void onChangePage(QListWidgetItem *pCurrent, QListWidgetItem *pPrevious);
    void onOk();
    bool isModified() const { return m_modified; }

private:
    QListWidget *m_pageList = nullptr;
    QStackedWidget *m_pageStack = nullptr;
    CSettings *m_settings = nullptr; // not owned
    bool m_modified = false;
};
