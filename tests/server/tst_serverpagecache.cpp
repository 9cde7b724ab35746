// The server's kept list pages: bounded memory, least recently used out first,
// never an older read over a newer one, and safe from several worker threads.
// Likewise the places where pages of a listing ended.
#include "CListCursorCache.h"
#include "CListPageCache.h"

#include <QTest>

#include <thread>
#include <vector>

namespace {

struct Store
{
    qint64 page; // the key's offset
    qint64 version;
    int bytes;
};

std::string pageOf(int bytes, qint64 version)
{
    return std::string(size_t(bytes), char('a' + version % 26));
}

} // namespace

Q_DECLARE_METATYPE(Store)

using Places = QList<QPair<qint64, qint64>>;

class TestServerPageCache : public QObject
{
    Q_OBJECT

private slots:
    void keptPages_data();
    void keptPages();
    void workerThreadsShareIt();
    void smallPagesCountWhatTheyHold();
    void listingPlaces_data();
    void listingPlaces();
    void listingPlacesAreBounded();
};

void TestServerPageCache::keptPages_data()
{
    QTest::addColumn<QList<Store>>("stores");
    QTest::addColumn<QList<qint64>>("found"); // a page asked for between the stores (its offset), or -1
    QTest::addColumn<QList<qint64>>("versions"); // then, of pages 0..4: kept version, 0 for none

    // A budget of four pages of 25 bytes; pages 0..4.
    const QList<Store> four{{0, 1, 25}, {1, 1, 25}, {2, 1, 25}, {3, 1, 25}};
    QTest::newRow("within the budget") << four << QList<qint64>{} << QList<qint64>{1, 1, 1, 1, 0};
    QTest::newRow("over it: the oldest out")
        << four + QList<Store>{{4, 1, 25}} << QList<qint64>{} << QList<qint64>{0, 1, 1, 1, 1};
    QTest::newRow("over it: a page asked for stays")
        << four + QList<Store>{{4, 1, 25}} << QList<qint64>{0} << QList<qint64>{1, 0, 1, 1, 1};
    QTest::newRow("a newer read replaces the page")
        << QList<Store>{{0, 1, 20}, {0, 5, 20}} << QList<qint64>{} << QList<qint64>{5, 0, 0, 0, 0};
    QTest::newRow("an older read does not")
        << QList<Store>{{0, 5, 20}, {0, 4, 20}} << QList<qint64>{} << QList<qint64>{5, 0, 0, 0, 0};
    QTest::newRow("a newer page too large to keep drops the older")
        << QList<Store>{{0, 1, 20}, {0, 2, 26}} << QList<qint64>{} << QList<qint64>{0, 0, 0, 0, 0};
    QTest::newRow("a page of more than a quarter is not kept")
        << QList<Store>{{0, 1, 20}, {1, 1, 26}} << QList<qint64>{} << QList<qint64>{1, 0, 0, 0, 0};
}

void TestServerPageCache::keptPages()
{
    QFETCH(QList<Store>, stores);
    QFETCH(QList<qint64>, found);
    QFETCH(QList<qint64>, versions);
    CListPageCache cache(4 * CListPageCache::cost(25));
    const qint64 user = 7;
    for (int i = 0; i < stores.size(); ++i) {
        const Store &store = stores.at(i);
        cache.store({user, store.page, 50}, store.version, pageOf(store.bytes, store.version));
        // What is asked for right after the fourth page counts as used last.
        if (i == 3) {
            for (qint64 page : found)
                QVERIFY(cache.find({user, page, 50}).json);
        }
    }
    for (qint64 page = 0; page < versions.size(); ++page) {
        const CListPageCache::Page kept = cache.find({user, page, 50});
        QCOMPARE(kept.json ? kept.version : 0, versions.at(page));
        if (kept.json)
            QCOMPARE(kept.json->front(), char('a' + kept.version % 26));
    }
    // Another account, or another page size, is another page.
    QVERIFY(!cache.find({user + 1, 0, 50}).json);
    QVERIFY(!cache.find({user, 0, 10}).json);
}

void TestServerPageCache::workerThreadsShareIt()
{
    // Room for all 200 pages with what each holds besides its text.
    CListPageCache cache(200 * CListPageCache::cost(140));
    std::vector<std::thread> workers;
    for (int t = 0; t < 8; ++t) {
        workers.emplace_back([&cache, t] {
            for (int i = 0; i < 2000; ++i) {
                const CListPageCache::Key key{i % 5, (i + t) % 40, 50};
                const CListPageCache::Page kept = cache.find(key);
                if (kept.json && kept.json->size() != size_t(100 + key.offset))
                    std::abort();
                cache.store(key, i, std::string(size_t(100 + key.offset), 'x'));
            }
        });
    }
    for (std::thread &worker : workers)
        worker.join();
    QVERIFY(cache.find({0, 0, 50}).json || cache.find({0, 5, 50}).json || cache.find({1, 1, 50}).json);
}

void TestServerPageCache::smallPagesCountWhatTheyHold()
{
    // Many tiny pages (an empty account's, at any offset): the bookkeeping of
    // each costs more than its text, and is counted too.
    const std::size_t budget = 256 * 1024;
    CListPageCache cache(budget);
    for (qint64 offset = 0; offset < 20000; ++offset)
        cache.store({3, offset, 50}, 1, std::string(40, 'p'));
    QVERIFY(cache.bytesHeld() <= budget);
    std::size_t kept = 0;
    for (qint64 offset = 0; offset < 20000; ++offset)
        kept += cache.find({3, offset, 50}).json ? 1 : 0;
    // At the least a page holds its text, its string and two copies of its key.
    const std::size_t least = 40 + sizeof(std::string) + 2 * sizeof(CListPageCache::Key);
    QVERIFY2(kept * least <= budget, qPrintable(QString::number(kept)));
    QVERIFY(kept > 0);
}

void TestServerPageCache::listingPlaces_data()
{
    // Places kept as (version, offset) with last id 1000 + offset, then one asked for.
    QTest::addColumn<Places>("stored");
    QTest::addColumn<qint64>("version");
    QTest::addColumn<qint64>("offset");
    QTest::addColumn<qint64>("found"); // the place's offset, 0 for none

    const Places three{{5, 10}, {5, 20}, {5, 30}};
    QTest::newRow("the place itself") << three << qint64(5) << qint64(20) << qint64(20);
    QTest::newRow("the nearest before") << three << qint64(5) << qint64(27) << qint64(20);
    QTest::newRow("none before") << three << qint64(5) << qint64(9) << qint64(0);
    QTest::newRow("another version") << three << qint64(6) << qint64(20) << qint64(0);
    QTest::newRow("a newer version drops the older places")
        << three + Places{{6, 10}} << qint64(6) << qint64(27) << qint64(10);
    QTest::newRow("an older version is not kept") << three + Places{{4, 25}} << qint64(5) << qint64(27) << qint64(20);
    QTest::newRow("an empty page is no place") << Places{{5, 0}} << qint64(5) << qint64(5) << qint64(0);
}

void TestServerPageCache::listingPlaces()
{
    QFETCH(Places, stored);
    QFETCH(qint64, version);
    QFETCH(qint64, offset);
    QFETCH(qint64, found);
    CListCursorCache cursors;
    for (const auto &[storedVersion, storedOffset] : stored)
        cursors.store(7, storedVersion, {storedOffset, 1000 + storedOffset});
    const CListCursorCache::Cursor cursor = cursors.find(7, version, offset);
    QCOMPARE(cursor.offset, found);
    if (found > 0)
        QCOMPARE(cursor.lastId, 1000 + found);
    QCOMPARE(cursors.find(8, version, offset).offset, qint64(0));
}

void TestServerPageCache::listingPlacesAreBounded()
{
    CListCursorCache cursors;
    // An account keeps its newest places: a listing goes on from the latest pages.
    const auto perAccount = qint64(CListCursorCache::kPerAccount);
    for (qint64 page = 1; page <= 3 * perAccount; ++page)
        cursors.store(1, 5, {page * 10, page});
    QCOMPARE(cursors.find(1, 5, 3 * perAccount * 10).offset, 3 * perAccount * 10);
    QCOMPARE(cursors.find(1, 5, 2 * perAccount * 10).offset, qint64(0));
    // Accounts past the bound: the least recently used go first.
    for (qint64 user = 2; user < qint64(CListCursorCache::kAccounts) + 2; ++user)
        cursors.store(user, 5, {10, 1});
    QCOMPARE(cursors.find(1, 5, 10).offset, qint64(0));
    QCOMPARE(cursors.find(2, 5, 10).offset, qint64(10));
}

QTEST_APPLESS_MAIN(TestServerPageCache)
#include "tst_serverpagecache.moc"
