/*
 * Lists the stored revisions of one note and previews the chosen one. Each row carries its
 * revision number, and readSelected() uses it to fetch title and content from the store, both for
 * the preview and again when a restore button is clicked. The dialog changes no note itself: it
 * emits a signal with the text that was read and closes.
 */
#include "CDlgHistory.h"

#include "CDatabaseManager.h"
#include "CNoteItem.h"

#include <QDialogButtonBox>
#include <QListWidget>
#include <QPushButton>
#include <QSplitter>
#include <QTextBrowser>
#include <QVBoxLayout>

CDlgHistory::CDlgHistory(CDatabaseManager &store, const CNoteItem &note, QWidget *parent)
    : QDialog(parent)
    , m_store(store)
    , m_localId(note.localId())
{
    setWindowTitle(tr("History of %1").arg(note.title()));
    auto *layout = new QVBoxLayout(this);
    auto *splitter = new QSplitter(this);
    m_list = new QListWidget(splitter);
    m_preview = new QTextBrowser(splitter);
    // A click on a link in the old text must not replace the previewed revision with the link's
    // target.
    m_preview->setOpenLinks(false);
    splitter->setStretchFactor(1, 2);
    layout->addWidget(splitter);
    auto *buttons = new QDialogButtonBox(this);
    m_restore = buttons->addButton(tr("Restore"), QDialogButtonBox::ActionRole);
    m_copy = buttons->addButton(tr("Restore as copy"), QDialogButtonBox::ActionRole);
    buttons->addButton(QDialogButtonBox::Close);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

    for (const CDatabaseManager::Revision &revision : store.revisionsOf(m_localId)) {
        QString origin = tr("edited here");
        if (revision.origin == CDatabaseManager::RevisionOrigin::OtherDevice)
            origin = tr("replaced by another device");
        else if (revision.origin == CDatabaseManager::RevisionOrigin::Conflict)
            origin = tr("lost in a conflict");
        auto *item = new QListWidgetItem(
            QStringLiteral("%1 — %2\n%3")
                .arg(revision.savedAt.toString(QStringLiteral("yyyy-MM-dd hh:mm")), origin, revision.title),
            m_list);
        item->setData(Qt::UserRole, revision.revision);
    }
    // Connected before row 0 is chosen below, so that this first selection already loads the
    // preview and enables the buttons.
    connect(m_list, &QListWidget::currentRowChanged, this, &CDlgHistory::showSelected);
    // Takes a pointer to either restore signal, as both have the same parameters. If the revision
    // cannot be read, nothing is emitted and the dialog stays open.
    const auto emitWith = [this](auto signal) {
        QString title;
        QByteArray content;
        if (readSelected(&title, &content)) {
            emit(this->*signal)(m_localId, title, content);
            accept();
        }
    };
    connect(m_restore, &QPushButton::clicked, this, [emitWith] { emitWith(&CDlgHistory::restoreWanted); });
    connect(m_copy, &QPushButton::clicked, this, [emitWith] { emitWith(&CDlgHistory::restoreAsCopyWanted); });
    // Off until showSelected() has read a revision; with an empty list they stay off.
    m_restore->setEnabled(false);
    m_copy->setEnabled(false);
    if (m_list->count() > 0)
        m_list->setCurrentRow(0);
    else
        m_preview->setPlainText(tr("No earlier versions."));
    resize(720, 460);
}

bool CDlgHistory::readSelected(QString *title, QByteArray *content) const
{
    const QListWidgetItem *item = m_list->currentItem();
    // Without a current row the test stops here, before the item is dereferenced, and title and
    // content stay as the caller passed them.
    return item && m_store.readRevision(m_localId, item->data(Qt::UserRole).toInt(), title, content);
}

void CDlgHistory::showSelected()
{
    QString title;
    QByteArray content;
    const bool ok = readSelected(&title, &content);
    m_restore->setEnabled(ok);
    m_copy->setEnabled(ok);
    m_preview->setHtml(ok ? QString::fromUtf8(content) : QString());
}
