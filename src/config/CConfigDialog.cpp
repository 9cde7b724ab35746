/*
 * Builds the preferences window and moves values between its pages and the settings. The icon list
 * and the page stack are tied by row number alone: selecting row n shows page n. On OK the pages
 * are first checked, and only when none objects are the modified ones applied and the settings
 * saved.
 */
#include "CConfigDialog.h"

#include "CConfigurationPage.h"
#include "CRemindersPage.h"
#include "CSettings.h"

#include <QHBoxLayout>
#include <QIcon>
#include <QListWidget>
#include <QPushButton>
#include <QStackedWidget>
#include <QVBoxLayout>

CConfigDialog::CConfigDialog(QWidget *parent, CSettings *settings)
    : QDialog(parent)
    , m_settings(settings)
{
    setWindowTitle(tr("Configuration"));

    m_pageList = new QListWidget(this);
    m_pageList->setObjectName(QStringLiteral("pageList"));
    m_pageList->setViewMode(QListView::IconMode);
    m_pageList->setIconSize(QSize(48, 48));
    m_pageList->setMovement(QListView::Static);
    m_pageList->setMaximumWidth(110);
    m_pageList->setSpacing(12);
    connect(m_pageList, &QListWidget::currentItemChanged, this, &CConfigDialog::onChangePage);

    m_pageStack = new QStackedWidget(this);
    m_pageStack->setObjectName(QStringLiteral("pageStack"));
    // The order of pages here must match the order of the list items added below; a new page needs
    // its place in both.
    m_pageStack->addWidget(new CConfigurationPage(m_pageStack, m_settings));
    m_pageStack->addWidget(new CRemindersPage(m_pageStack, m_settings));

    auto *okButton = new QPushButton(tr("Ok"), this);
    okButton->setObjectName(QStringLiteral("okButton"));
    okButton->setDefault(true);
    connect(okButton, &QPushButton::clicked, this, &CConfigDialog::onOk);
    auto *cancelButton = new QPushButton(tr("Cancel"), this);
    cancelButton->setObjectName(QStringLiteral("cancelButton"));
    connect(cancelButton, &QPushButton::clicked, this, &CConfigDialog::reject);

    auto *pagesLayout = new QHBoxLayout;
    pagesLayout->addWidget(m_pageList, 0);
    pagesLayout->addWidget(m_pageStack, 1);

    auto *buttonsLayout = new QHBoxLayout;
    buttonsLayout->addStretch();
    buttonsLayout->addWidget(okButton);
    buttonsLayout->addWidget(cancelButton);

    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->addLayout(pagesLayout);
    mainLayout->addStretch();
    mainLayout->addSpacing(12);
    mainLayout->addLayout(buttonsLayout);

    auto *configItem = new QListWidgetItem(QIcon(QStringLiteral(":/res/config.png")), tr("Configuration"), m_pageList);
    configItem->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    configItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);

    auto *remindersItem = new QListWidgetItem(QIcon(QStringLiteral(":/res/reminder.png")), tr("Reminders"), m_pageList);
    remindersItem->setTextAlignment(Qt::AlignHCenter | Qt::AlignVCenter);
    remindersItem->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);

    // Comes last because it calls onChangePage, which needs the filled stack and the list items to
    // show the first page.
    m_pageList->setCurrentRow(0);
}

// Without a current item the previous one decides the page, and without either the page stays. A
// row that has no page in the stack is ignored.
void CConfigDialog::onChangePage(QListWidgetItem *pCurrent, QListWidgetItem *pPrevious)
{
    QListWidgetItem *item = pCurrent ? pCurrent : pPrevious;
    if (!item)
        return;
    const int row = m_pageList->row(item);
    if (row >= 0 && row < m_pageStack->count())
        m_pageStack->setCurrentIndex(row);
}

void CConfigDialog::onOk()
{
    // A page with a wrong value keeps the dialog open, on that page.
    for (int i = 0; i < m_pageStack->count(); ++i) {
        // The cast gives null for a widget that is no CSimplePage, and such a page is skipped. The
        // page shows its own message; here only an empty or non-empty result matters.
        auto *page = qobject_cast<CSimplePage *>(m_pageStack->widget(i));
        if (page && !page->check().isEmpty()) {
            m_pageList->setCurrentRow(i);
            return;
        }
    }
    if (m_settings) {
        m_modified = false;
        for (int i = m_pageStack->count() - 1; i >= 0; --i) {
            auto *page = qobject_cast<CSimplePage *>(m_pageStack->widget(i));
            // The flag has to be read before apply(), because a page may clear it there, as
            // CConfigurationPage does.
            if (page && page->isModified()) {
                page->apply();
                m_modified = true;
            }
        }
        // Writes the settings once more after all pages are applied, and not at all when no page
        // was modified.
        if (m_modified)
            m_settings->save();
    }
    accept();
}
