// Calendar links: which note a calendar file's component (UID, RECURRENCE-ID) became, so that
// importing the file again updates the note instead of adding it twice.
#include "CDatabaseManager.h"

#include "CStoreQuery.h"
#include "ItemCodes.h"

#include <QSqlError>
#include <QVariant>

// Reads and writes the links of the current account in calendar_links. Listing joins each link to
// its note and passes over those whose note is gone, has another owner or is in the deleted state,
// so such a link can stay in the table unseen. Saving answers with an empty string on success and
// a text otherwise. Without an open database or a current user neither touches the table.
QList<CDatabaseManager::CalendarLink> CDatabaseManager::calendarLinks()
{
    QList<CalendarLink> links;
    if (!m_db.isOpen() || m_currentUserId <= 0)
        return links;
    CStoreQuery query(m_db);
    query.setForwardOnly(true);
    query.prepare(QStringLiteral("SELECT l.note_id, l.uid, l.recurrence_id, l.kept FROM calendar_links l JOIN notes n "
                                 "ON n.id = l.note_id AND n.user_id = l.user_id WHERE l.user_id = :owner AND "
                                 "n.state <> :deleted"));
    query.bindValue(QStringLiteral(":owner"), m_currentUserId);
    query.bindValue(QStringLiteral(":deleted"), int(StateDeleted));
    // A failed query gives the same empty list as an account without links.
    if (!query.exec())
        return links;
    while (query.next()) {
        CalendarLink link;
        link.localId = query.value(0).toInt();
        link.uid = query.value(1).toString();
        link.recurrenceId = query.value(2).toString();
        link.kept = query.value(3).toString();
        links.append(link);
    }
    return links;
}

// Needs a note that already has its local id, so a new note must be inserted first. An empty
// recurrenceId is accepted, an empty uid is not.
QString CDatabaseManager::saveCalendarLink(const CalendarLink &link)
{
    if (!m_db.isOpen())
        return notOpenError();
    if (m_currentUserId <= 0 || link.localId <= 0 || link.uid.isEmpty())
        return tr("No item with id %1.").arg(link.localId);
    // REPLACE also drops a link that a note deleted since left holding the same identity.
    CStoreQuery &save = statement("INSERT OR REPLACE INTO calendar_links(note_id, user_id, uid, recurrence_id, kept) "
                                  "VALUES(:id, :owner, :uid, :recurrence, :kept)");
    save.bindValue(QStringLiteral(":id"), link.localId);
    save.bindValue(QStringLiteral(":owner"), m_currentUserId);
    save.bindValue(QStringLiteral(":uid"), link.uid);
    save.bindValue(QStringLiteral(":recurrence"), link.recurrenceId);
    save.bindValue(QStringLiteral(":kept"), link.kept);
    if (!save.exec()) {
        const QString text = save.lastError().text();
        // An empty string means success here, so a driver error without text becomes a blank.
        return text.isEmpty() ? QStringLiteral(" ") : text;
    }
    return QString();
}
