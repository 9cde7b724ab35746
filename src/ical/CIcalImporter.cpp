#include "CIcalImporter.h"

#include "CDatabaseManager.h"
#include "CIcalNoteMapping.h"
#include "CIcalReader.h"
#include "CIcalTimeZones.h"
#include "CNoteItem.h"
#include "CStoreTransaction.h"
#include "ItemCodes.h"

#include <QHash>

#include <algorithm>

#include <memory>
#include <vector>

namespace {

QString linkKey(const QString &uid, const QString &recurrenceId)
{
    return uid + QLatin1Char('\n') + recurrenceId;
}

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

    // The notes the file names again, loaded in one go rather than one query each.
    QList<int> linkedIds;
    for (const Read &one : read) {
        const auto found = links.constFind(linkKey(one.entry.uid, one.entry.recurrenceId));
        if (found != links.constEnd())
            linkedIds.append(found->localId);
        // An override's series may be in the store only.
        const auto series = links.constFind(linkKey(one.entry.uid, QString()));
        if (!one.entry.recurrenceId.isEmpty() && series != links.constEnd() && !linkedIds.contains(series->localId))
            linkedIds.append(series->localId);
    }
    QHash<int, CNoteItem *> linkedNotes;
    const QList<CNoteItem *> loaded = m_store.visibleNotesOf(linkedIds);
    for (qsizetype i = 0; i < loaded.size(); ++i) {
        if (loaded.at(i))
            linkedNotes.insert(linkedIds.at(i), loaded.at(i));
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
    for (const Read &one : read) {
        const CIcalEntry &entry = one.entry;
        CNoteRecurrence recurrence;
        if (!entry.rule.isEmpty()) {
            recurrence.rule = entry.rule;
            recurrence.exceptions = entry.exceptions;
        } else if (entry.originalStart.isValid()) {
            const auto seriesLink = links.constFind(linkKey(entry.uid, QString()));
            const CNoteItem *series = seriesLink != links.constEnd() ? current.value(seriesLink->localId) : nullptr;
            // Without a series it can stand in for, an override stays a note of its own.
            if (series && series->isSeries() && !series->recurrence().seriesUid.isEmpty()) {
                recurrence.seriesUid = series->recurrence().seriesUid;
                recurrence.recurrenceId = entry.originalStart;
            }
        }
        const QString key = linkKey(entry.uid, entry.recurrenceId);
        const auto found = links.constFind(key);
        CNoteItem *existing = nullptr;
        if (found != links.constEnd())
            existing = linkedNotes.value(found->localId);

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
            if (recurrence.isSeries())
                recurrence.seriesUid = existing->recurrence().seriesUid.isEmpty() ? CNoteRecurrence::newUid()
                                                                                  : existing->recurrence().seriesUid;
            copy->setRecurrence(recurrence);
            link.localId = existing->localId();
            const bool same = *copy == *existing && found->kept == entry.kept;
            if (!same) {
                // A note the server has not seen yet stays new; any other now has a change to send.
                if (existing->state() != StateNew)
                    copy->setState(StateModified);
                auto before = std::make_unique<CNoteItem>();
                before->copyFrom(*existing, true);
                undo.changed.emplace_back(existing, std::move(before));
                error = m_store.saveNote(copy.get());
                if (error.isEmpty())
                    error = m_store.saveCalendarLink(link);
            }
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
            if (recurrence.isSeries())
                recurrence.seriesUid = CNoteRecurrence::newUid();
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
