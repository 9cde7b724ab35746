/*
 * Builds a repeatable mix of recurring notes and inserts it into an open store. Rule and start
 * both follow from a series' index (the start also from the seed), so a caller can work out either
 * again without reading the store. Insertion is all or nothing.
 */
#include "BenchSeries.h"

#include "CDatabaseManager.h"
#include "CNoteItem.h"
#include "ItemCodes.h"

#include <QRandomGenerator>

namespace BenchSupport {

QStringList seriesRules(int count)
{
    QStringList rules;
    for (int i = 0; i < count; ++i) {
        QString rule;
        switch (i % 4) {
        case 0:
            rule = QStringLiteral("FREQ=DAILY");
            break;
        case 1:
            rule = QStringLiteral("FREQ=WEEKLY;BYDAY=MO,TH");
            break;
        case 2:
            // The day stays within 1 to 28, so every month has it: i = 26 gives day 27, i = 34
            // gives day 7.
            rule = i % 8 == 2 ? QStringLiteral("FREQ=MONTHLY;BYMONTHDAY=%1").arg(1 + i % 28)
                              : QStringLiteral("FREQ=MONTHLY;BYDAY=2TU");
            break;
        default:
            rule = i % 8 == 3 ? QStringLiteral("RSCALE=CHINESE;FREQ=YEARLY")
                              : QStringLiteral("RSCALE=CHINESE;FREQ=MONTHLY;BYMONTHDAY=1,15");
            break;
        }
        // 5 shares no factor with 4, so counted series occur in each of the four kinds.
        if (i % 5 == 0)
            rule += QStringLiteral(";COUNT=2000");
        rules.append(rule);
    }
    return rules;
}

// Seeding with seed + i makes each start independent of the others. Only the date of `first`
// counts; the hour runs from 8 to 17, so i = 13 starts at 11:00.
QDateTime seriesStart(int i, const QDateTime &first, quint32 seed)
{
    QRandomGenerator random(seed + quint32(i));
    return QDateTime(first.date().addDays(random.bounded(5 * 365)), QTime(8 + i % 10, 0));
}

bool addSeries(CDatabaseManager &store, int count, const QDateTime &first, quint32 seed)
{
    const QStringList rules = seriesRules(count);
    if (!store.beginTransaction())
        return false;
    for (int i = 0; i < count; ++i) {
        auto *note = new CNoteItem;
        note->setType(TypeSchedule);
        note->setState(StateSynced);
        note->setTitle(QStringLiteral("series %1").arg(i));
        note->setSetAt(seriesStart(i, first, seed));
        note->setEndAt(note->setAt().addSecs(1800));
        CNoteRecurrence recurrence;
        recurrence.rule = rules.at(i);
        recurrence.seriesUid = CNoteRecurrence::newUid();
        note->setRecurrence(recurrence);
        // A note that was refused is still owned here, hence the delete before the rollback.
        if (!store.insertNote(note).isEmpty()) {
            delete note;
            store.endTransaction(CDatabaseManager::TransactionEnd::Rollback);
            return false;
        }
    }
    return store.endTransaction(CDatabaseManager::TransactionEnd::Commit);
}

} // namespace BenchSupport
