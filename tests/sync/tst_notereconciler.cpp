// The merge rules, case by case, without store or network.
#include "CNoteItem.h"
#include "CNoteReconciler.h"
#include "ItemCodes.h"
#include "RemoteProtocol.h"

#include <QTest>

#include <memory>

using Instruction = CNoteReconciler::Instruction;
using Awaited = CNoteReconciler::Awaited;
using Upload = CNoteReconciler::Upload;
// addColumn() and QFETCH move values by their meta type. These declarations give one to each of
// the three types used as column types below.
Q_DECLARE_METATYPE(Instruction)
Q_DECLARE_METATYPE(Awaited)
Q_DECLARE_METATYPE(Upload)

namespace {

// Turns an instruction into text, so that a failed QCOMPARE prints the two names instead of only
// saying that the values differ.
QByteArray nameOf(Instruction instruction)
{
    // The enum's numeric value is the index, so the names must stand in the order in which
    // Instruction declares its values: value 0 gives "Nothing", value 5 "SendUpdate", value 18
    // "WriteContent". An instruction added to the enum needs its name at the same position here,
    // or the lookup reads past the end. Both sides of a comparison go through this table, so
    // swapped names would only mislead in the message, while a name used twice could hide a
    // failure.
    static const char *const names[] = {
        "Nothing",    "AwaitContent",         "RecordVersion",    "TakeServerFields", "TakeServerFieldsAwaitContent",
        "SendUpdate", "SendInsert",           "SendDeletion",     "ConfirmGone",      "RemoveLocal",
        "SendAsNew",  "RestoreServerVersion", "KeepConflictCopy", "RetryAfterLogin",  "ResendWithoutKey",
        "TakeAnswer", "ReportFailure",        "WriteNewNote",     "WriteContent",
    };
    return names[int(instruction)];
}

// A note as the store or a list page holds it.
std::unique_ptr<CNoteItem> note(int state, int version, const QString &title = QStringLiteral("dentist"),
                                const QString &md5 = QStringLiteral("aaaa"), int serverId = 7)
{
    auto item = std::make_unique<CNoteItem>();
    item->setServerId(serverId);
    item->setState(state);
    item->setServerVersion(version);
    item->setTitle(title);
    item->setMd5(md5);
    item->setType(TypeNote);
    // Every note gets the same type and the same fixed time. A local note and its listed
    // counterpart therefore differ only in what a row sets on purpose.
    item->setSetAt(QDateTime(QDate(2026, 3, 14), QTime(9, 30)));
    return item;
}

} // namespace

// Checks the decisions of CNoteReconciler one table row at a time. Qt Test runs each function
// ending in _data first and then calls the slot of the same name once for each row. The slot
// builds its notes from the row, passes them to one reconciler function and compares the returned
// instruction. Nothing is kept between rows, so they can be added, removed or reordered freely.
class TestNoteReconciler : public QObject
{
    Q_OBJECT
private slots:
    void listed_data();
    void listed();
    void afterListing_data();
    void afterListing();
    void unlisted_data();
    void unlisted();
    void existenceAnswer_data();
    void existenceAnswer();
    void deletionCheck_data();
    void deletionCheck();
    void uploadAnswer_data();
    void uploadAnswer();
    void arrivedContent_data();
    void arrivedContent();
};

// Local: -1 = no note here. Awaited: the fields of a note new here already asked for.
void TestNoteReconciler::listed_data()
{
    // Each row streams its values in exactly this order and with exactly these types. That is why
    // the states are cast to int: a bare enum value would not match an int column.
    QTest::addColumn<int>("localState");
    QTest::addColumn<int>("localVersion");
    QTest::addColumn<QString>("localTitle");
    QTest::addColumn<QString>("localMd5");
    QTest::addColumn<bool>("maySend");
    QTest::addColumn<QString>("awaitedTitle");
    QTest::addColumn<int>("listedVersion");
    QTest::addColumn<QString>("listedMd5");
    QTest::addColumn<Instruction>("expected");

    // The listed note is always titled "dentist", so a title change is put on the local side: a
    // row with "other" holds a local title that differs from the server's.
    const QString same = QStringLiteral("dentist");
    const QString other = QStringLiteral("dentist, moved");
    const QString md5 = QStringLiteral("aaaa");
    const QString newMd5 = QStringLiteral("bbbb");
    // Stands for "nothing asked for yet": listed() builds an awaited note only from a title that
    // is not empty.
    const QString none;
    // clang-format off
    QTest::newRow("new here") << -1 << 0 << same << md5 << true << none << 3 << md5 << Instruction::AwaitContent;
    // The content request already under way was made for the same fields, so a second one would be
    // wasted. In the next row the awaited title differs from the listed one, and the content is
    // asked for again.
    QTest::newRow("new here, listed again unchanged") << -1 << 0 << same << md5 << true << same << 3 << md5 << Instruction::Nothing;
    QTest::newRow("new here, listed again changed") << -1 << 0 << same << md5 << true << other << 3 << md5 << Instruction::AwaitContent;
    QTest::newRow("synced, unchanged") << int(StateSynced) << 3 << same << md5 << true << none << 3 << md5 << Instruction::Nothing;
    // Local version 2 meets listed version 3, but title and md5 agree. Only the number is stored
    // and no content is fetched.
    QTest::newRow("synced, only the version is new") << int(StateSynced) << 2 << same << md5 << true << none << 3 << md5 << Instruction::RecordVersion;
    QTest::newRow("synced, version learnt") << int(StateSynced) << 0 << same << md5 << true << none << 3 << md5 << Instruction::RecordVersion;
    // A listed version of 0 means that the server gives none. It must not count as a change from
    // 3, nor replace the number known here.
    QTest::newRow("synced, older server without versions") << int(StateSynced) << 3 << same << md5 << true << none << 0 << md5 << Instruction::Nothing;
    // The title differs while the md5 is the same, so the fields are taken over without fetching
    // the content. With md5 "aaaa" here and "bbbb" there, as in the next row, the content has to
    // follow too.
    QTest::newRow("synced, title changed there") << int(StateSynced) << 3 << other << md5 << true << none << 4 << md5 << Instruction::TakeServerFields;
    QTest::newRow("synced, content changed there") << int(StateSynced) << 3 << same << md5 << true << none << 4 << newMd5 << Instruction::TakeServerFieldsAwaitContent;
    // maySend only holds back what goes out. A change from the server is still taken into a synced
    // note.
    QTest::newRow("synced, changed there while queued") << int(StateSynced) << 3 << same << md5 << false << none << 4 << newMd5 << Instruction::TakeServerFieldsAwaitContent;
    // The state outweighs the matching md5: the note still lacks its content, so that is asked for
    // although no field differs.
    QTest::newRow("content never arrived") << int(StateServerNew) << 0 << same << md5 << true << none << 3 << md5 << Instruction::TakeServerFieldsAwaitContent;
    QTest::newRow("changed content never arrived") << int(StateServerModified) << 0 << same << md5 << true << none << 3 << md5 << Instruction::TakeServerFieldsAwaitContent;
    QTest::newRow("edited here") << int(StateModified) << 3 << other << md5 << true << none << 3 << md5 << Instruction::SendUpdate;
    QTest::newRow("edited here, already on its way") << int(StateModified) << 3 << other << md5 << false << none << 3 << md5 << Instruction::Nothing;
    // The edit is sent even though the server moved from version 3 to 4. The clash is settled
    // later, when the server refuses the update with ResultConflict and uploadAnswer() chooses
    // KeepConflictCopy.
    QTest::newRow("edited on both") << int(StateModified) << 3 << other << md5 << true << none << 4 << newMd5 << Instruction::SendUpdate;
    // The deletion is not sent from here; afterListing() answers SendDeletion for a note in this
    // state.
    QTest::newRow("deleted here") << int(StateDeleted) << 3 << same << md5 << true << none << 3 << md5 << Instruction::Nothing;
    // A newer version on the server, 4 against 3, beats the local deletion and the note comes
    // back. Once the deletion is queued, as in the next row, it is left alone.
    QTest::newRow("deleted here, changed there") << int(StateDeleted) << 3 << same << md5 << true << none << 4 << newMd5 << Instruction::TakeServerFieldsAwaitContent;
    QTest::newRow("deleted here, changed there, queued") << int(StateDeleted) << 3 << same << md5 << false << none << 4 << newMd5 << Instruction::Nothing;
    // With version 0 on either side there is nothing to compare, so the differing md5 alone does
    // not undo the deletion. The next row has the 0 on the server's side.
    QTest::newRow("deleted here, version unknown") << int(StateDeleted) << 0 << same << md5 << true << none << 4 << newMd5 << Instruction::Nothing;
    QTest::newRow("deleted here, older server") << int(StateDeleted) << 3 << same << md5 << true << none << 0 << newMd5 << Instruction::Nothing;
    // clang-format on
}

void TestNoteReconciler::listed()
{
    QFETCH(int, localState);
    QFETCH(int, localVersion);
    QFETCH(QString, localTitle);
    QFETCH(QString, localMd5);
    QFETCH(bool, maySend);
    QFETCH(QString, awaitedTitle);
    QFETCH(int, listedVersion);
    QFETCH(QString, listedMd5);
    QFETCH(Instruction, expected);

    // A localState of -1 leaves the pointer empty, and the reconciler gets null for "no note
    // here".
    const auto local = localState < 0 ? nullptr : note(localState, localVersion, localTitle, localMd5);
    // The awaited note copies the listed version and md5, so the title alone decides whether it
    // matches the listed note.
    const auto awaited = awaitedTitle.isEmpty() ? nullptr : note(StateSynced, listedVersion, awaitedTitle, listedMd5);
    const auto remote = note(StateSynced, listedVersion, QStringLiteral("dentist"), listedMd5);
    CNoteReconciler::Local facts;
    facts.maySend = maySend;
    QCOMPARE(nameOf(CNoteReconciler::listed(local.get(), *remote, awaited.get(), facts)), nameOf(expected));
}

void TestNoteReconciler::afterListing_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<bool>("maySend");
    QTest::addColumn<Instruction>("expected");
    QTest::newRow("deleted here") << int(StateDeleted) << true << Instruction::SendDeletion;
    QTest::newRow("deletion queued") << int(StateDeleted) << false << Instruction::Nothing;
    // Only deletions are left for this step. An edited note has already had its SendUpdate from
    // listed().
    QTest::newRow("edited") << int(StateModified) << true << Instruction::Nothing;
    QTest::newRow("synced") << int(StateSynced) << true << Instruction::Nothing;
}

void TestNoteReconciler::afterListing()
{
    QFETCH(int, state);
    QFETCH(bool, maySend);
    QFETCH(Instruction, expected);
    CNoteReconciler::Local facts;
    facts.maySend = maySend;
    // The temporary note lives until the whole expression has ended, so the reference stays valid
    // during the call.
    QCOMPARE(nameOf(CNoteReconciler::afterListing(*note(state, 3), facts)), nameOf(expected));
}

void TestNoteReconciler::unlisted_data()
{
    QTest::addColumn<int>("state");
    QTest::addColumn<int>("serverId");
    QTest::addColumn<bool>("maySend");
    QTest::addColumn<Instruction>("expected");
    // A note made here has server id 0 and cannot be in the list yet, so its absence means that it
    // must be inserted, unless that insert is already on its way.
    QTest::newRow("new") << int(StateNew) << 0 << true << Instruction::SendInsert;
    QTest::newRow("new, insert on its way") << int(StateNew) << 0 << false << Instruction::Nothing;
    // Absence from the list does not prove that the note is gone, so nothing is removed yet. The
    // server is asked about this one note, and existenceAnswer() decides by the result. This holds
    // for edited and deleted notes as well.
    QTest::newRow("synced") << int(StateSynced) << 7 << true << Instruction::ConfirmGone;
    QTest::newRow("edited") << int(StateModified) << 7 << true << Instruction::ConfirmGone;
    QTest::newRow("deleted") << int(StateDeleted) << 7 << true << Instruction::ConfirmGone;
    QTest::newRow("content never arrived") << int(StateServerNew) << 7 << true << Instruction::ConfirmGone;
    // Without a server id there is nothing to ask the server about.
    QTest::newRow("no server id") << int(StateModified) << 0 << true << Instruction::Nothing;
}

void TestNoteReconciler::unlisted()
{
    QFETCH(int, state);
    QFETCH(int, serverId);
    QFETCH(bool, maySend);
    QFETCH(Instruction, expected);
    CNoteReconciler::Local facts;
    facts.maySend = maySend;
    const auto local = note(state, 3, QStringLiteral("dentist"), QStringLiteral("aaaa"), serverId);
    QCOMPARE(nameOf(CNoteReconciler::unlisted(*local, facts)), nameOf(expected));
}

// An existence check never removes a note on anything but a clear "not found".
void TestNoteReconciler::existenceAnswer_data()
{
    QTest::addColumn<int>("state"); // -1: the note went meanwhile
    QTest::addColumn<int>("serverId");
    QTest::addColumn<bool>("seen");
    QTest::addColumn<int>("result");
    QTest::addColumn<Instruction>("expected");
    QTest::newRow("gone") << int(StateSynced) << 7 << false << int(ResultNotFound) << Instruction::RemoveLocal;
    QTest::newRow("gone, deleted here") << int(StateDeleted) << 7 << false << int(ResultNotFound)
                                        << Instruction::RemoveLocal;
    QTest::newRow("gone, content never arrived")
        << int(StateServerModified) << 7 << false << int(ResultNotFound) << Instruction::RemoveLocal;
    // The edit exists only here, so the note is sent as a new one instead of being removed with
    // the server's copy.
    QTest::newRow("gone, edited here") << int(StateModified) << 7 << false << int(ResultNotFound)
                                       << Instruction::SendAsNew;
    QTest::newRow("gone, made new again") << int(StateNew) << 7 << false << int(ResultNotFound) << Instruction::Nothing;
    QTest::newRow("still there") << int(StateSynced) << 7 << false << int(ResultOk) << Instruction::Nothing;
    QTest::newRow("token refused") << int(StateSynced) << 7 << false << int(ResultNotAuthorised)
                                   << Instruction::Nothing;
    QTest::newRow("server error") << int(StateSynced) << 7 << false << int(ResultServerError) << Instruction::Nothing;
    QTest::newRow("unreadable answer") << int(StateSynced) << 7 << false << int(ResultBadInput) << Instruction::Nothing;
    // The note turned up in a list after the question was sent, so the "not found" is out of date
    // and must not remove it.
    QTest::newRow("listed meanwhile") << int(StateSynced) << 7 << true << int(ResultNotFound) << Instruction::Nothing;
    QTest::newRow("server id dropped meanwhile")
        << int(StateSynced) << 0 << false << int(ResultNotFound) << Instruction::Nothing;
    QTest::newRow("note went meanwhile") << -1 << 7 << false << int(ResultNotFound) << Instruction::Nothing;
}

void TestNoteReconciler::existenceAnswer()
{
    QFETCH(int, state);
    QFETCH(int, serverId);
    QFETCH(bool, seen);
    QFETCH(int, result);
    QFETCH(Instruction, expected);
    const auto local = state < 0 ? nullptr
                                 : note(state, 3, QStringLiteral("dentist"), QStringLiteral("aaaa"), serverId);
    // Rows with state -1 have no note to mark.
    if (local)
        local->setSeenOnServer(seen);
    QCOMPARE(nameOf(CNoteReconciler::existenceAnswer(local.get(), result)), nameOf(expected));
}

void TestNoteReconciler::deletionCheck_data()
{
    QTest::addColumn<int>("state"); // -1: the note went meanwhile
    QTest::addColumn<int>("result");
    QTest::addColumn<int>("serverVersion");
    QTest::addColumn<Instruction>("expected");
    // The local note has version 3 in every row that has one. A server still at 3 holds what was
    // deleted here, so the deletion may go out; at 4 the note was changed there and is restored
    // instead.
    QTest::newRow("unchanged there") << int(StateDeleted) << int(ResultOk) << 3 << Instruction::SendDeletion;
    QTest::newRow("changed there") << int(StateDeleted) << int(ResultOk) << 4 << Instruction::RestoreServerVersion;
    // Version 0 gives no sign of a change, so the deletion goes ahead.
    QTest::newRow("older server") << int(StateDeleted) << int(ResultOk) << 0 << Instruction::SendDeletion;
    QTest::newRow("gone already") << int(StateDeleted) << int(ResultNotFound) << 0 << Instruction::RemoveLocal;
    // Unlike the existence check, which lets a refused token pass, the deletion is still wanted
    // and is tried again after a login.
    QTest::newRow("token refused") << int(StateDeleted) << int(ResultNotAuthorised) << 0
                                   << Instruction::RetryAfterLogin;
    QTest::newRow("server error") << int(StateDeleted) << int(ResultServerError) << 0 << Instruction::ReportFailure;
    // The note is no longer marked as deleted, so an answer meant for the deletion must not touch
    // it.
    QTest::newRow("taken over meanwhile") << int(StateServerModified) << int(ResultOk) << 4 << Instruction::Nothing;
    QTest::newRow("note went meanwhile") << -1 << int(ResultOk) << 3 << Instruction::Nothing;
}

void TestNoteReconciler::deletionCheck()
{
    QFETCH(int, state);
    QFETCH(int, result);
    QFETCH(int, serverVersion);
    QFETCH(Instruction, expected);
    const auto local = state < 0 ? nullptr : note(state, 3);
    QCOMPARE(nameOf(CNoteReconciler::deletionCheck(local.get(), result, serverVersion)), nameOf(expected));
}

void TestNoteReconciler::uploadAnswer_data()
{
    QTest::addColumn<Upload>("upload");
    QTest::addColumn<int>("result");
    QTest::addColumn<Instruction>("expected");
    const struct
    {
        const char *name;
        Upload upload;
    } uploads[] = {{"insert", Upload::Insert}, {"update", Upload::Update}, {"deletion", Upload::Deletion}};
    // Runs the same seven results for each of the three uploads, which gives 21 rows. addRow()
    // formats the upload's name into the row name, so a failure shows which one broke.
    for (const auto &u : uploads) {
        const bool insert = u.upload == Upload::Insert;
        QTest::addRow("%s taken", u.name) << u.upload << int(ResultOk) << Instruction::TakeAnswer;
        QTest::addRow("%s, token refused", u.name)
            << u.upload << int(ResultNotAuthorised) << Instruction::RetryAfterLogin;
        // Only an insert can be repeated after "not found", this time without its key. For an
        // update or a deletion it is a failure to report.
        QTest::addRow("%s, not found", u.name)
            << u.upload << int(ResultNotFound) << (insert ? Instruction::ResendWithoutKey : Instruction::ReportFailure);
        // A conflict depends on the upload: an update keeps both texts through a conflict copy, a
        // deletion gives way to the server's version, and for an insert it is just a failure.
        QTest::addRow("%s, changed elsewhere", u.name)
            << u.upload << int(ResultConflict)
            << (insert                       ? Instruction::ReportFailure
                : u.upload == Upload::Update ? Instruction::KeepConflictCopy
                                             : Instruction::RestoreServerVersion);
        QTest::addRow("%s, over the quota", u.name) << u.upload << int(ResultTooLarge) << Instruction::ReportFailure;
        QTest::addRow("%s, bad input", u.name) << u.upload << int(ResultBadInput) << Instruction::ReportFailure;
        QTest::addRow("%s, server error", u.name) << u.upload << int(ResultServerError) << Instruction::ReportFailure;
    }
}

void TestNoteReconciler::uploadAnswer()
{
    QFETCH(Upload, upload);
    QFETCH(int, result);
    QFETCH(Instruction, expected);
    QCOMPARE(nameOf(CNoteReconciler::uploadAnswer(upload, result)), nameOf(expected));
}

void TestNoteReconciler::arrivedContent_data()
{
    QTest::addColumn<Awaited>("awaited");
    QTest::addColumn<int>("storedState"); // -1: no note here with that server id
    QTest::addColumn<Instruction>("expected");
    QTest::newRow("the awaited new note") << Awaited::ByThisRequest << -1 << Instruction::WriteNewNote;
    // A later request has replaced this one, so its answer may be out of date and is dropped; the
    // later answer writes the note.
    QTest::newRow("listed again since") << Awaited::ByLaterRequest << -1 << Instruction::Nothing;
    QTest::newRow("not wanted any more") << Awaited::No << -1 << Instruction::Nothing;
    QTest::newRow("taken over, content awaited")
        << Awaited::No << int(StateServerModified) << Instruction::WriteContent;
    // The stored state decides here: only ServerNew and ServerModified still wait for content.
    // Writing it in the other states would overwrite an edit or bring back a deleted note.
    QTest::newRow("content never arrived") << Awaited::No << int(StateServerNew) << Instruction::WriteContent;
    QTest::newRow("had it already") << Awaited::No << int(StateSynced) << Instruction::Nothing;
    QTest::newRow("edited here since") << Awaited::No << int(StateModified) << Instruction::Nothing;
    QTest::newRow("deleted here since") << Awaited::No << int(StateDeleted) << Instruction::Nothing;
}

void TestNoteReconciler::arrivedContent()
{
    QFETCH(Awaited, awaited);
    QFETCH(int, storedState);
    QFETCH(Instruction, expected);
    const auto stored = storedState < 0 ? nullptr : note(storedState, 3);
    QCOMPARE(nameOf(CNoteReconciler::arrivedContent(awaited, stored.get())), nameOf(expected));
}

// The rules need neither window nor display, so the program runs on a QCoreApplication.
QTEST_GUILESS_MAIN(TestNoteReconciler)
#include "tst_notereconciler.moc"
