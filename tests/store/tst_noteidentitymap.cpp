/*
 * Checks that CNoteIdentityMap answers id lookups as a walk over its list would, while notes are
 * added, removed and given new ids. The two walk functions are the reference for the random test,
 * which changes the map once per step and then compares. The map points to notes that the tests
 * own, and learns of a changed id through reindex() or a repeated append().
 */
#include "CNoteIdentityMap.h"
#include "CNoteItem.h"

#include <QRandomGenerator>
#include <QTest>

#include <memory>
#include <vector>

namespace {

// What the lookups must answer: the first note of the list, in order, with that id.
CNoteItem *walkByLocalId(const QList<CNoteItem *> &list, int id)
{
    for (CNoteItem *n : list) {
        if (n->localId() == id)
            return n;
    }
    return nullptr;
}

CNoteItem *walkByServerId(const QList<CNoteItem *> &list, int id)
{
    for (CNoteItem *n : list) {
        if (n->serverId() == id)
            return n;
    }
    return nullptr;
}

} // namespace

class TestNoteIdentityMap : public QObject
{
    Q_OBJECT
private slots:
    void lookupsMatchWalkInListOrder_data();
    void lookupsMatchWalkInListOrder();
    void appendingListedNoteDoesNotDuplicate();
};

void TestNoteIdentityMap::lookupsMatchWalkInListOrder_data()
{
    QTest::addColumn<quint32>("seed");
    QTest::addColumn<int>("idRange");
    // A small id range forces many notes to share ids (serverId 0 of unsent notes, duplicates).
    QTest::newRow("shared ids") << 1u << 6;
    QTest::newRow("mostly unique ids") << 2u << 400;
    QTest::newRow("another mix") << 3u << 25;
}

// Random appends, removals and id changes; after each step every lookup answers what a walk
// of the list in order answers.
void TestNoteIdentityMap::lookupsMatchWalkInListOrder()
{
    QFETCH(quint32, seed);
    QFETCH(int, idRange);
    QRandomGenerator random(seed);
    std::vector<std::unique_ptr<CNoteItem>> pool;
    // Declared after the pool, so it is destroyed before the notes it points to.
    CNoteIdentityMap map;

    for (int step = 0; step < 1500; ++step) {
        // About half of the steps append, a fifth remove and the rest change one id, so the list
        // grows. An empty map forces an append, as there is no note to pick.
        const int action = random.bounded(10);
        if (action < 5 || map.size() == 0) {
            auto note = std::make_unique<CNoteItem>();
            note->setLocalId(random.bounded(idRange));
            note->setServerId(random.bounded(idRange));
            map.append(note.get());
            pool.push_back(std::move(note));
        } else if (action < 7) {
            map.remove(map.notes().at(random.bounded(map.size())));
        } else {
            CNoteItem *note = map.notes().at(random.bounded(map.size()));
            if (random.bounded(2))
                note->setLocalId(random.bounded(idRange));
            else
                note->setServerId(random.bounded(idRange));
            map.reindex(note);
        }
        for (int i = 0; i < 30; ++i) {
            // For ranges 6 and 25, i - 1 runs from -1 to 28 and covers each used id and some
            // absent ones. For 400, thirty random ids from -1 to 400 are tried.
            const int id = idRange <= 30 ? i - 1 : random.bounded(-1, idRange + 1);
            QCOMPARE(map.findByLocalId(id), walkByLocalId(map.notes(), id));
            QCOMPARE(map.findByServerId(id), walkByServerId(map.notes(), id));
        }
    }
    map.clear();
    QCOMPARE(map.findByLocalId(0), nullptr);
    QCOMPARE(map.size(), 0);
}

void TestNoteIdentityMap::appendingListedNoteDoesNotDuplicate()
{
    CNoteItem a;
    a.setLocalId(3);
    CNoteIdentityMap map;
    map.append(&a);
    a.setLocalId(4);
    // The id went from 3 to 4 without reindex(), so this append has to drop the entry for 3 and
    // add no second one.
    map.append(&a);
    QCOMPARE(map.size(), 1);
    QCOMPARE(map.findByLocalId(4), &a);
    QCOMPARE(map.findByLocalId(3), nullptr);
    QVERIFY(map.remove(&a));
    QVERIFY(!map.remove(&a));
    QCOMPARE(map.findByLocalId(4), nullptr);
}

QTEST_GUILESS_MAIN(TestNoteIdentityMap)
#include "tst_noteidentitymap.moc"
