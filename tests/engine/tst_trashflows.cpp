// The trash and history across devices, against a real mirelo-server: a deletion reaches the
// server and its restore comes back on another device; a note another device deleted lands in
// the trash here with its pictures; a conflict's losing text stays in the history.
#include "CDatabaseManager.h"
#include "CNoteItem.h"
#include "EngineTestSupport.h"
#include "ServerProcess.h"

#include <QTest>

#include <memory>

using namespace SyncTest;

namespace {

const QString kAccount = QStringLiteral("trash_flows");
const QString kPassword = QStringLiteral("secret1");
// The picture is embedded as a data URI, so comparing a note's content byte for byte with kPicture
// also proves that the picture survived the trip.
const QByteArray kPicture =
    "<p>card <img src=\"data:image/png;base64,iVBORw0KGgoAAAANSUhEUgAAAAEAAAABCAYAAAAfFcSJAAAADUlEQVR42mNk"
    "YPhfDwAChwGA60e6kgAAAABJRU5ErkJggg==\"></p>";

} // namespace

// Each test gets its own server and one client, here. A second device is either another
// EngineClient, which has a store and trash of its own, or the fixture's device, which looks at
// and changes the server's notes behind the back of here.
class TestTrashFlows : public QObject, private ServerFixture
{
    Q_OBJECT

    std::unique_ptr<EngineClient> here;

private slots:
    void initTestCase() { initEngineTestCase(); }
    void init()
    {
        // The server comes first because the client is built from its URL; if it doesn't start,
        // QVERIFY2 leaves init() before server is used.
        QVERIFY2(startServer(kAccount, kPassword), qPrintable(serverError()));
        here = std::make_unique<EngineClient>(server->remoteUrl());
    }
    void cleanup()
    {
        // The client goes before the server, so it is never left running against a server that has
        // stopped.
        here.reset();
        stopServer();
    }

    void deletedRestoredComesBackEverywhere()
    {
        QVERIFY(here->logIn(kAccount, kPassword));
        CNoteItem *note = here->add(QStringLiteral("dentist"), QString::fromUtf8(kPicture), today().date());
        QVERIFY(note);
        QVERIFY(here->waitIdle());
        // Checked through device, so the note is known to be on the server and not just in the
        // local store.
        QCOMPARE(remoteTitles(*device), QStringList{QStringLiteral("dentist")});
        EngineClient other(server->remoteUrl());
        QVERIFY(other.logIn(kAccount, kPassword));
        // No waitIdle() stands between logIn() and this check: the test relies on logIn()
        // returning with the account's notes already stored.
        QVERIFY(other.storedNote(QStringLiteral("dentist")));

        // The trash is addressed by local id, so the id is read before deleteNote(); the old note
        // pointer isn't used after that call.
        const int id = note->localId();
        // deleteNote() returns an error text, and an empty one means success.
        QCOMPARE(here->engine.deleteNote(note), QString());
        QVERIFY(here->waitIdle());
        QCOMPARE(remoteTitles(*device), QStringList());
        QVERIFY(!here->store.findNoteByLocalId(id));
        QCOMPARE(here->store.trashedNotes().size(), 1);
        QCOMPARE(here->store.trashedNotes().first().origin, CDatabaseManager::TrashOrigin::Here);

        QString error;
        CNoteItem *back = here->store.restoreFromTrash(id, &error);
        QVERIFY2(back, qPrintable(error));
        // Restoring and uploading are separate steps: restoreFromTrash() hands back the local
        // note, and the caller queues its upload.
        here->engine.queueUpload(back);
        QVERIFY(here->waitIdle());
        QCOMPARE(here->failures, QStringList());
        QCOMPARE(back->state(), int(StateSynced));
        QVERIFY(back->serverId() > 0);
        QCOMPARE(remoteTitles(*device), QStringList{QStringLiteral("dentist")});
        QCOMPARE(device->content(back->serverId()), kPicture);

        // No pass was requested on other since its login, so this one meets the deletion and the
        // restored note together. The old copy goes to the trash, and the restored one is stored
        // under the server id that here received.
        other.engine.requestPass();
        QVERIFY(other.waitIdle());
        CNoteItem *there = other.storedNote(QStringLiteral("dentist"));
        QVERIFY(there);
        QCOMPARE(there->serverId(), back->serverId());
        QCOMPARE(there->content(), kPicture);
        QCOMPARE(other.store.trashedNotes().size(), 1); // its earlier copy, deleted on this device
        QCOMPARE(other.store.trashedNotes().first().origin, CDatabaseManager::TrashOrigin::OtherDevice);
    }

    void deletedElsewhereLandsInTheTrashWithItsPictures()
    {
        const int serverId = device->insert(QStringLiteral("card"), kPicture, today());
        QVERIFY(serverId > 0);
        // An account the server reports empty keeps its local notes: this one keeps a note.
        QVERIFY(device->insert(QStringLiteral("stays"), "<p>s</p>", today(1)) > 0);
        QVERIFY(here->logIn(kAccount, kPassword));
        CNoteItem *note = here->storedNote(QStringLiteral("card"));
        QVERIFY(note);
        const int id = note->localId();
        // Removed through device, so here can learn of it only from the server, in the pass
        // requested next.
        QVERIFY(device->remove(serverId));
        here->engine.requestPass();
        QVERIFY(here->waitIdle());
        QCOMPARE(here->engine.counts().removed, 1);
        QVERIFY(!here->storedNote(QStringLiteral("card")));
        const QList<CDatabaseManager::TrashedNote> trash = here->store.trashedNotes();
        QCOMPARE(trash.size(), 1);
        QCOMPARE(trash.first().localId, id);
        QCOMPARE(trash.first().origin, CDatabaseManager::TrashOrigin::OtherDevice);
        // The trash can also be searched by text; the title alone finds the entry.
        QCOMPARE(here->store.trashedNotes(QStringLiteral("card")).size(), 1);

        QString error;
        CNoteItem *back = here->store.restoreFromTrash(id, &error);
        QVERIFY2(back, qPrintable(error));
        // Compared before the upload, so the picture must have come out of the local trash.
        QCOMPARE(back->content(), kPicture);
        here->engine.queueUpload(back);
        QVERIFY(here->waitIdle());
        QCOMPARE(remoteTitles(*device), (QStringList{QStringLiteral("card"), QStringLiteral("stays")}));
    }

    // Both devices changed the note: the server keeps the other one's text, this device's
    // becomes a conflict copy and a revision of the note, marked as a conflict.
    void conflictsLosingTextStaysInTheHistory()
    {
        const int serverId = device->insert(QStringLiteral("plan"), "<p>plan A</p>", today());
        QVERIFY(here->logIn(kAccount, kPassword));
        CNoteItem *note = here->storedNote(QStringLiteral("plan"));
        QVERIFY(note);
        // The order makes the conflict: the server moves on to plan B while here still holds plan
        // A, so the edit to plan C starts from a text the server no longer has.
        QVERIFY(device->update(serverId, QStringLiteral("plan"), "<p>plan B</p>", today()));
        here->edit(note, QStringLiteral("plan"), QStringLiteral("<p>plan C</p>"));
        QVERIFY(here->waitIdle());
        QCOMPARE(here->engine.counts().conflicts, 1);
        // The server's text is checked only after one more full pass.
        here->engine.requestPass();
        QVERIFY(here->waitIdle());
        QCOMPARE(note->content(), QByteArray("<p>plan B</p>"));

        const QList<CDatabaseManager::Revision> revisions = here->store.revisionsOf(note->localId());
        QVERIFY(!revisions.isEmpty());
        // The history also holds the revision of plan A, so the conflict is looked up by its
        // origin and not by its position.
        const auto conflict = std::find_if(revisions.cbegin(), revisions.cend(), [](const auto &r) {
            return r.origin == CDatabaseManager::RevisionOrigin::Conflict;
        });
        QVERIFY(conflict != revisions.cend());
        QByteArray content;
        // The null argument skips an output this test doesn't need; only the content is read.
        QVERIFY(here->store.readRevision(note->localId(), conflict->revision, nullptr, &content));
        QCOMPARE(content, QByteArray("<p>plan C</p>"));
        // The text the edit replaced is there too.
        QVERIFY(std::any_of(revisions.cbegin(), revisions.cend(),
                            [&](const auto &r) { return r.md5 == CEntityItem::md5Of("<p>plan A</p>"); }));
    }
};

QTEST_GUILESS_MAIN(TestTrashFlows)
#include "tst_trashflows.moc"
