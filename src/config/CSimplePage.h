#pragma once

#include <QWidget>

class CSettings;

// One page of the configuration dialog: edits some settings and writes them back on apply().
class CSimplePage : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CSimplePage)
public:
    CSimplePage(QWidget *parent, CSettings *settings);

    // Writes the page's values into the settings store when the page is modified.
    virtual void apply() = 0;
    // Why the page's values cannot be taken as they are; empty when they can. The page shows
    // the reason itself.
    virtual QString check() { return QString(); }

    bool isModified() const { return m_modified; }
    CSettings *settings() const { return m_settings; }

protected:
    void setModified(bool modified) { m_modified = modified; }

private:
    CSettings *m_settings = nullptr; // not owned
    bool m_modified = false;
};
