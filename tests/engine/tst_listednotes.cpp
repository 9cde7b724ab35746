/*
 * Checks two ways of deciding that a listed note needs no work: the quick comparison with a stored
 * row in CListedNotes, and the comparison with the loaded object in CNoteReconciler::listed. Each
 * data row changes one base note for both sides, then the listed copy alone, and gives the answer
 * expected from each way. The test writes the note through one database manager, opens the file
 * with a second, asks the rows, and only then loads the object and asks the reconciler. The quick
 * way may miss an unchanged note, but must not call one unchanged that the reconciler would act
 * on.
 */
#include "CAttachmentItem.h"
#include "CDatabaseManager.h"
#include "CListedNotes.h"
#include "CNoteItem.h"
#include "CNoteReconciler.h"
#include "CPasswordHasher.h"

#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <functional>
#include <memory>

using Change = std::function<void(CNoteItem &)>;
// Lets the function type be a QTest data column. The macro has to stand at global scope, hence its
// place before the unnamed namespace.
Q_DECLARE_METATYPE(Change)

namespace {

const QString kAccount = QStringLiteral("ann");
const QString kPassword = QStringLiteral("pw");

// The data rows lean on these values: version 3 lies between the listed 0 and 4, and the
// lower-case title differs from "Dentist" in one letter's case only.
void fillBase(CNoteItem &note)
{
    note.setServerId(40);
    note.setType(2);
    note.setTitle(QStringLiteral("dentist"));
    note.setSetAt(QDateTime(QDate(2026, 3, 14), QTime(9, 30)));
    note.setContent("<p>bring the card</p>");
    note.setServerVersion(3);
}

// The listed note as a list page brings it: no content, only its digest.
std::unique_ptr<CNoteItem> listedCopy(const CNoteItem &stored)
{
    // Attachments are not carried over, so a change meant for both sides cannot use them without
    // extending this copy.
    auto remote = std::make_unique<CNoteItem>();
    remote->setServerId(stored.serverId());
    remote->setType(stored.type());
    remote->setTitle(stored.title());
    remote->setSetAt(stored.setAt());
    remote->setEndAt(stored.endAt());
    remote->setMd5(stored.md5());
    remote->setServerVersion(stored.serverVersion());
    remote->setRecurrence(stored.recurrence());
    remote->setAlarms(stored.alarms());
    return remote;
}

} // namespace

// A listed note against the stored row of a note not in memory: CListedNotes finds it unchanged
// only where the comparison with the row's object would do nothing (CNoteReconciler::listed).
class TestListedNotes : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void unchangedOnlyWhereTheObjectSaysSo_data();
    void unchangedOnlyWhereTheObjectSaysSo();
};

void TestListedNotes::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    CPasswordHasher::useFastLimitsForTesting();
}

void TestListedNotes::unchangedOnlyWhereTheObjectSaysSo_data()
{
    QTest::addColumn<Change>("both"); // the stored note and the listed one
    QTest::addColumn<Change>("listed"); // the listed one only
    QTest::addColumn<bool>("unchanged");
    QTest::addColumn<bool>("nothingToDo"); // CNoteReconciler::listed with the row's object

    const Change none = [](CNoteItem &) {};
    // Has to equal the time in fillBase: "a second later" is then 09:30:01 against 09:30:00, and
    // nothing else differs.
    const QDateTime at(QDate(2026, 3, 14), QTime(9, 30));
    const auto alarms = [at](QList<int> leads, const QDateTime &acknowledged, const QDateTime &snoozed) {
        // Captured by value because the change runs in the test function, after this one has
        // returned.
        return Change([=](CNoteItem &note) {
            CNoteAlarms set;
            set.minutesBefore = leads;
            set.acknowledgedUpTo = acknowledged;
            set.snoozedUntil = snoozed;
            note.setAlarms(set);
        });
    };
    const auto rule = [at](const QString &text, const QList<QDateTime> &exceptions) {
        return Change([=](CNoteItem &note) {
            CNoteRecurrence recurrence;
            recurrence.rule = text;
            recurrence.exceptions = exceptions;
            // The same uid on both sides, so that two rules differ only in the text or exceptions
            // given.
            recurrence.seriesUid = QStringLiteral("u1");
            note.setRecurrence(recurrence);
        });
    };

    QTest::newRow("same") << none << none << true << true;
    // Version 0 against the stored 3 is no difference in itself; the other fields decide.
    QTest::newRow("no version listed (older server)")
        << none << Change([](CNoteItem &n) { n.setServerVersion(0); }) << true << true;
    // Version 4 against 3 is enough to need work, although every other field matches.
    QTest::newRow("newer version, same fields")
        << none << Change([](CNoteItem &n) { n.setServerVersion(4); }) << false << false;
    QTest::newRow("title") << none << Change([](CNoteItem &n) { n.setTitle(QStringLiteral("Dentist")); }) << false
                           << false;
    QTest::newRow("digest") << none << Change([](CNoteItem &n) { n.setMd5(QStringLiteral("0123")); }) << false << false;
    QTest::newRow("type") << none << Change([](CNoteItem &n) { n.setType(1); }) << false << false;
    QTest::newRow("a second later") << none << Change([at](CNoteItem &n) { n.setSetAt(at.addSecs(1)); }) << false
                                    << false;
    QTest::newRow("end given") << none << Change([at](CNoteItem &n) { n.setEndAt(at.addSecs(1800)); }) << false
                               << false;
    QTest::newRow("end on both") << Change([at](CNoteItem &n) { n.setEndAt(at.addSecs(1800)); }) << none << true
                                 << true;
    QTest::newRow("alarms on both") << alarms({15, 1440}, at.addDays(-1), QDateTime()) << none << true << true;
    // The listed change replaces the whole alarm set that came with the copy, so it repeats the
    // lead of 15 and adds 60.
    QTest::newRow("alarm lead added") << alarms({15}, QDateTime(), QDateTime())
                                      << alarms({15, 60}, QDateTime(), QDateTime()) << false << false;
    // 900 seconds before 09:30 is 09:15, the moment the 15-minute lead falls due.
    QTest::newRow("alarm acknowledged") << alarms({15}, QDateTime(), QDateTime())
                                        << alarms({15}, at.addSecs(-900), QDateTime()) << false << false;
    QTest::newRow("alarm snoozed") << alarms({15}, QDateTime(), QDateTime())
                                   << alarms({15}, QDateTime(), at.addSecs(300)) << false << false;
    // Compared as objects: the key leaves them to the usual way.
    QTest::newRow("rule on both") << rule(QStringLiteral("FREQ=WEEKLY"), {}) << none << false << true;
    QTest::newRow("rule's exception added") << rule(QStringLiteral("FREQ=WEEKLY"), {})
                                            << rule(QStringLiteral("FREQ=WEEKLY"), {at.addDays(7)}) << false << false;
    QTest::newRow("attachment listed") << none << Change([](CNoteItem &n) {
        auto *attachment = new CAttachmentItem;
        attachment->setServerId(5);
        attachment->setFileName(QStringLiteral("card.png"));
        n.setAttachments({attachment});
        delete attachment;
    }) << false << false;
}

void TestListedNotes::unchangedOnlyWhereTheObjectSaysSo()
{
    QFETCH(Change, both);
    QFETCH(Change, listed);
    QFETCH(bool, unchanged);
    QFETCH(bool, nothingToDo);

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString file = dir.filePath(QStringLiteral("notes.mirelo"));
    CNoteItem stored;
    fillBase(stored);
    // Applied before the note is saved and before listedCopy reads it, so the change reaches both
    // sides.
    both(stored);
    {
        // The block destroys this manager before the second one opens the file, so the note can
        // reach that one only through the file.
        CDatabaseManager writer;
        QVERIFY(writer.openDatabase(file));
        QCOMPARE(writer.saveUser(kAccount, kPassword, 11), QString());
        auto *note = new CNoteItem;
        note->copyFrom(stored, true);
        note->setServerVersion(stored.serverVersion());
        QCOMPARE(writer.insertServerNote(note), QString());
    }
    // A store that has not loaded the note: the row alone.
    CDatabaseManager store;
    QVERIFY(store.openDatabase(file));
    QVERIFY(store.checkLogin(kAccount, kPassword));
    CListedNotes rows;
    store.loadUnsyncedNotes([&rows](const CNoteItem &row) { rows.add(row); });
    // Most rows expect "not unchanged"; without this check a note missing from the rows could pass
    // for a correct answer there.
    QVERIFY(rows.holds(40));

    std::unique_ptr<CNoteItem> remote = listedCopy(stored);
    listed(*remote);
    QCOMPARE(rows.isUnchanged(*remote), unchanged);

    // Loaded only after the rows have answered, so that their answer cannot come from an object in
    // memory.
    store.loadNotesWithServerId(40);
    const CNoteItem *local = store.findNoteByServerId(40);
    QVERIFY(local);
    const auto step = CNoteReconciler::listed(local, *remote, nullptr, CNoteReconciler::Local());
    // Only Nothing is told apart from the rest; which other instruction came back is not checked.
    QCOMPARE(step == CNoteReconciler::Instruction::Nothing, nothingToDo);
}

QTEST_GUILESS_MAIN(TestListedNotes)
#include "tst_listednotes.moc"
