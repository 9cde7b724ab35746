#include "CIcalImporter.h"

#include "CDatabaseManager.h"
#include "CIcalNoteMapping.h"
#include "CIcalReader.h"
#include "CIcalTimeZones.h"
#include "CNoteItem.h"
#include "CStoreTransaction.h"
#include "ItemCodes.h"

#include <QHash>
#include <QSet>

#include <algorithm>

#include <memory>
#include <vector>

namespace {

QString linkKey(const QString &uid, const QString &recurrenceId)
{
    return uid + QLatin1Char('\n') + recurrenceId;
}

// The identity a note carries to every device: its series uid, and for an override the start it
// replaces.
QString carriedKey(const QString &uid, const QDateTime &originalStart)
{
    return uid + QLatin1Char('\n') + (originalStart.isValid() ? originalStart.toString(Qt::ISODate) : QString());
}

// The most a note's series uid may hold on the way to the server (as each repetition field).
const int kMaxCarriedUidBytes = 65536;

// How often the progress is told, in components.
const int kProgressStep = 200;

} // namespace

QString CIcalImporter::Skip::text() const
{
    return line > 0 ? tr("line %1: %2: %3").arg(line).arg(component, reason) : tr("%1: %2").arg(component, reason);
}

CIcalImporter::CIcalImporter(CDatabaseManager &store, const CIcalLimits &limits)
    : m_store(store)
    , m_limits(limits)
{
}

void CIcalImporter::reset()
{
    m_error.clear();
    m_added = 0;
    m_updated = 0;
    m_skips.clear();
    m_remarks.clear();
    m_noteIds.clear();
}

bool CIcalImporter::failWith(const QString &text)
{
    QString error = text; // may be one of ours, which reset() clears
    reset();
    m_error = std::move(error);
    return false;
}

bool CIcalImporter::importFile(const QString &fileName)
{
    reset();
    CIcalReader reader(m_limits);
    if (!reader.readFile(fileName))
        return failWith(reader.error());
    return run(reader);
}

bool CIcalImporter::importBytes(const QByteArray &bytes)
{
    reset();
    CIcalReader reader(m_limits);
    if (!reader.readBytes(bytes))
        return failWith(reader.error());
    return run(reader);
}

bool CIcalImporter::run(CIcalReader &reader)
{
    if (!m_store.isOpen())
        return failWith(tr("The database is not open."));
    if (!m_store.isLoggedIn())
        return failWith(tr("Nobody is logged in."));

    CIcalTimeZones zones;
    const QList<CIcalReader::Block> &blocks = reader.blocks();
    // Zones first: events may come before the VTIMEZONE they name.
    for (const CIcalReader::Block &block : blocks) {
        if (block.name != "VTIMEZONE" || !block.broken.isEmpty())
            continue;
        QString reason;
        CIcalComponentPtr zone = reader.parse(block, &reason);
        if (zone)
            zones.addDefinition(zone.release());
    }

    // Read first, with the progress told, then written in one go: while the transaction is open
    // nothing else runs (a window handling events meanwhile could write into it).
    struct Read
    {
        int line;
        QString kind;
        CIcalEntry entry;
    };
    std::vector<Read> read;
    CIcalNoteMapping mapping(zones);
    const int total = int(blocks.size());
    for (int index = 0; index < total; ++index) {
        if (m_progress && index % kProgressStep == 0 && !m_progress(index, total))
            return failWith(tr("The import was stopped; nothing was imported."));
        const CIcalReader::Block &block = blocks.at(index);
        if (block.name == "VTIMEZONE" && block.broken.isEmpty())
            continue;
        const QString kind = QString::fromLatin1(block.name);
        if (!block.broken.isEmpty()) {
            m_skips.append(Skip{block.line, kind, block.broken});
            continue;
        }
        QString reason;
        const CIcalComponentPtr component = reader.parse(block, &reason);
        CIcalEntry entry;
        if (!component || !mapping.read(component.get(), reader.calendars().at(block.calendar), &entry, &reason)) {
            m_skips.append(Skip{block.line, kind, reason});
            continue;
        }
        if (!entry.remark.isEmpty())
            m_remarks.append(Skip{block.line, kind, entry.remark});
        read.push_back(Read{block.line, kind, std::move(entry)});
    }
    if (m_progress && !m_progress(total, total))
        return failWith(tr("The import was stopped; nothing was imported."));

    QHash<QString, CDatabaseManager::CalendarLink> links;
    for (const CDatabaseManager::CalendarLink &link : m_store.calendarLinks())
        links.insert(linkKey(link.uid, link.recurrenceId), link);

    // The UID also travels with the note as its series uid (a series and its overrides share it,
    // as in the file), so a file imported on another device of the account finds its notes too.
    QSet<QString> uids;
    for (const Read &one : read)
        uids.insert(one.entry.uid);
    const QMultiHash<QString, int> carrying = m_store.notesWithSeriesUids(uids);

    // The notes the file names again, loaded in one go rather than one query each.
    QList<int> linkedIds = carrying.values();
    for (const Read &one : read) {
        const auto found = links.constFind(linkKey(one.entry.uid, one.entry.recurrenceId));
        if (found != links.constEnd())
            linkedIds.append(found->localId);
        // An override's series may be in the store only.
        const auto series = links.constFind(linkKey(one.entry.uid, QString()));
        if (!one.entry.recurrenceId.isEmpty() && series != links.constEnd())
            linkedIds.append(series->localId);
    }
    std::sort(linkedIds.begin(), linkedIds.end());
    linkedIds.erase(std::unique(linkedIds.begin(), linkedIds.end()), linkedIds.end());
    QHash<int, CNoteItem *> linkedNotes;
    const QList<CNoteItem *> loaded = m_store.visibleNotesOf(linkedIds);
    for (qsizetype i = 0; i < loaded.size(); ++i) {
        if (loaded.at(i))
            linkedNotes.insert(linkedIds.at(i), loaded.at(i));
    }
    QHash<QString, CNoteItem *> carried;
    // A uid that hidden notes (deleted, trashed, another account's) still carry along with
    // overrides is not given again: those overrides would take occurrences of the new series.
    QSet<QString> hiddenUids;
    const QMultiHash<QString, QDateTime> overridden = carrying.isEmpty() ? QMultiHash<QString, QDateTime>()
                                                                         : m_store.overriddenStarts();
    for (auto it = carrying.constBegin(); it != carrying.constEnd(); ++it) {
        CNoteItem *note = linkedNotes.value(it.value());
        if (!note) {
            if (overridden.contains(it.key()))
                hiddenUids.insert(it.key());
            continue;
        }
        const CNoteRecurrence &recurrence = note->recurrence();
        const QString key = carriedKey(recurrence.seriesUid,
                                       recurrence.isOverride() ? recurrence.recurrenceId : QDateTime());
        CNoteItem *&slot = carried[key];
        if (!slot || slot->localId() > note->localId())
            slot = note;
    }

    CStoreTransaction transaction(m_store);
    if (!transaction.isActive())
        return failWith(tr("The store cannot begin a transaction: %1").arg(m_store.lastError().text()));

    // A rollback undoes rows only: the objects the store handed out are put back by hand.
    struct Undo
    {
        CDatabaseManager &store;
        QList<CNoteItem *> added;
        std::vector<std::pair<CNoteItem *, std::unique_ptr<CNoteItem>>> changed;
        bool done = false;
        ~Undo()
        {
            if (done)
                return;
            for (CNoteItem *note : std::as_const(added)) {
                store.forgetNote(note);
                delete note;
            }
            for (auto &[note, before] : changed)
                note->copyFrom(*before, true);
        }
    } undo{m_store, {}, {}};

    // Series before their overrides, which name them by the series uid.
    std::stable_partition(read.begin(), read.end(), [](const Read &one) { return one.entry.recurrenceId.isEmpty(); });
    // The notes of this import and of the store by local id, as they are now.
    QHash<int, CNoteItem *> current = linkedNotes;
    // A link of this device first, then the identity the note carries.
    const auto noteFor = [&](const QString &uid, const QString &recurrenceId,
                             const QDateTime &originalStart) -> CNoteItem * {
        const auto found = links.constFind(linkKey(uid, recurrenceId));
        if (found != links.constEnd()) {
            if (CNoteItem *note = current.value(found->localId))
                return note;
        }
        return carried.value(carriedKey(uid, originalStart));
    };
    for (const Read &one : read) {
        const CIcalEntry &entry = one.entry;
        const bool carries = entry.uid.toUtf8().size() <= kMaxCarriedUidBytes && !hiddenUids.contains(entry.uid);
        CNoteRecurrence recurrence;
        if (!entry.rule.isEmpty()) {
            recurrence.rule = entry.rule;
            recurrence.exceptions = entry.exceptions;
        } else if (entry.originalStart.isValid()) {
            const CNoteItem *series = noteFor(entry.uid, QString(), QDateTime());
            // Without a series it can stand in for, an override stays a note of its own.
            if (series && series->isSeries() && !series->recurrence().seriesUid.isEmpty()) {
                recurrence.seriesUid = series->recurrence().seriesUid;
                recurrence.recurrenceId = entry.originalStart;
            }
        }
        const QString key = linkKey(entry.uid, entry.recurrenceId);
        const auto found = links.constFind(key);
        CNoteItem *existing = noteFor(entry.uid, entry.recurrenceId, entry.originalStart);
        // A series or single note keeps the uid it has; one without takes the file's.
        if (!recurrence.isOverride() && !entry.originalStart.isValid()) {
            const QString own = existing && !existing->isOverride() ? existing->recurrence().seriesUid : QString();
            if (!own.isEmpty())
                recurrence.seriesUid = own;
            else if (carries)
                recurrence.seriesUid = entry.uid;
            else if (recurrence.isSeries())
                recurrence.seriesUid = CNoteRecurrence::newUid();
        }

        CDatabaseManager::CalendarLink link;
        link.uid = entry.uid;
        link.recurrenceId = entry.recurrenceId;
        link.kept = entry.kept;
        QString error;
        if (existing) {
            std::unique_ptr<CNoteItem> copy(new CNoteItem);
            copy->copyFrom(*existing, true);
            copy->setType(entry.type);
            copy->setTitle(entry.title);
            copy->setSetAt(entry.setAt);
            copy->setContent(entry.content);
            copy->setEndAt(entry.endAt);
            // The file's leads replace the note's; how far they were answered stays.
            CNoteAlarms alarms = existing->alarms();
            alarms.minutesBefore = entry.alarmMinutes;
            copy->setAlarms(alarms);
            copy->setRecurrence(recurrence);
            link.localId = existing->localId();
            if (*copy != *existing) {
                // A note the server has not seen yet stays new; any other now has a change to send.
                if (existing->state() != StateNew)
                    copy->setState(StateModified);
                auto before = std::make_unique<CNoteItem>();
                before->copyFrom(*existing, true);
                undo.changed.emplace_back(existing, std::move(before));
                error = m_store.saveNote(copy.get());
            }
            // Found by what it carries, the note gets this device's link (and the lines kept).
            const bool linked = found != links.constEnd() && found->localId == link.localId
                                && found->kept == entry.kept;
            if (error.isEmpty() && !linked)
                error = m_store.saveCalendarLink(link);
            ++m_updated;
        } else {
            auto *note = new CNoteItem;
            note->setState(StateNew);
            note->setType(entry.type);
            note->setTitle(entry.title);
            note->setSetAt(entry.setAt);
            note->setContent(entry.content);
            note->setEndAt(entry.endAt);
            CNoteAlarms alarms;
            alarms.minutesBefore = entry.alarmMinutes;
            note->setAlarms(alarms);
            note->setRecurrence(recurrence);
            error = m_store.insertNote(note);
            if (!error.isEmpty()) {
                delete note;
            } else {
                undo.added.append(note);
                link.localId = note->localId();
                error = m_store.saveCalendarLink(link);
            }
            ++m_added;
        }
        if (!error.isEmpty())
            return failWith(
                tr("line %1: %2: the store refused the note: %3").arg(one.line).arg(one.kind, error.trimmed()));
        m_noteIds.append(link.localId);
        if (existing)
            current.insert(link.localId, existing);
        else if (!undo.added.isEmpty() && undo.added.constLast()->localId() == link.localId)
            current.insert(link.localId, undo.added.constLast());
        // A second component with the same identity (a file listing one twice) updates it.
        links.insert(key, link);
    }
    if (!transaction.commit())
        return failWith(tr("The store could not keep the import: %1").arg(m_store.lastError().text()));
    undo.done = true;
    return true;
}
