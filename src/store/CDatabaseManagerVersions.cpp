// The server version each note's text is based on: sent with updates, so that the server can
// refuse one whose note was changed on another device meanwhile.
#include "CDatabaseManager.h"

#include "CNoteItem.h"
#include "CStoreQuery.h"

#include <QLoggingCategory>
#include <QSqlError>
#include <QSqlRecord>
#include <QVariant>

Q_DECLARE_LOGGING_CATEGORY(lcStore)

// The column goes last, so that programs reading the rows by position still find theirs; older
// programs leave it alone. A note without a version (0 or NULL) is updated as before.
void CDatabaseManager::addNoteVersionColumn()
{
    m_notesHaveVersion = false;
    CStoreQuery probe(m_db);
    probe.setForwardOnly(true);
    if (!probe.exec(QStringLiteral("SELECT * FROM notes LIMIT 0")))
        return;
    if (probe.record().indexOf(QStringLiteral("server_version")) >= 0) {
        m_notesHaveVersion = true;
        return;
    }
    probe.finish();
    CStoreQuery query(m_db);
    if (query.exec(QStringLiteral("ALTER TABLE notes ADD COLUMN server_version INTEGER")))
        m_notesHaveVersion = true;
    else
        qCWarning(lcStore) << "cannot add the note version column:" << query.lastError().text();
}

QString CDatabaseManager::saveServerVersion(const CNoteItem *note)
{
    if (!m_db.isOpen())
        return notOpenError();
    if (!m_notesHaveVersion)
        return QString(); // a read-only older file: updates go without a base, as before
    CStoreQuery query(m_db);
    query.prepare(QStringLiteral("UPDATE notes SET server_version = :version WHERE id = :id AND user_id = :owner"));
    query.bindValue(QStringLiteral(":version"), note->serverVersion());
    query.bindValue(QStringLiteral(":id"), note->localId());
    query.bindValue(QStringLiteral(":owner"), m_currentUserId);
    if (!query.exec()) {
        const QString text = query.lastError().text();
        return text.isEmpty() ? QStringLiteral(" ") : text;
    }
    return QString();
}
