/*
 * Checks the find list's model on its own, with three hand-made notes in place of a store. Some
 * tests hand it finished note objects and look at order, sorting, tool tips and the count of
 * listed rows. The last one gives it bare ids with a loader function and records each call, to
 * show when notes are loaded and when rows of vanished notes leave. Notes are created afresh
 * before every test and data row, since several tests change them.
 */
#include "CFindListModel.h"
#include "CNoteItem.h"

#include <QAbstractItemModelTester>
#include <QSignalSpy>
#include <QTest>

#include <memory>

class TestFindListModel : public QObject
{
    Q_OBJECT

private:
    // Parent of every note made here. Resetting it deletes them through Qt's parent ownership, so
    // the tests never delete a note themselves.
    std::unique_ptr<QObject> store;
    QList<CNoteItem *> notes; // b, c, a by title; schedule, note, note by type

    CNoteItem *makeNote(const QString &title, int type, const QDateTime &at)
    {
        auto *note = new CNoteItem(store.get());
        note->setTitle(title);
        note->setType(type);
        note->setSetAt(at);
        return note;
    }

    // Reads the cells through data() as a view would, so on a list of ids this loads the rows as
    // well.
    static QStringList titles(const CFindListModel &model)
    {
        QStringList out;
        for (int row = 0; row < model.rowCount(); ++row)
            out << model.index(row, CFindListModel::ColumnTitle).data().toString();
        return out;
    }

private slots:
    void init()
    {
        store = std::make_unique<QObject>();
        // Title, type and date each give a different ascending order, and none matches the order
        // of the list, so a sort by the wrong column or no sort at all shows up.
        notes = {makeNote(QStringLiteral("b"), TypeSchedule, QDateTime(QDate(2024, 3, 2), QTime(8, 0))),
                 makeNote(QStringLiteral("c"), TypeNote, QDateTime(QDate(2024, 3, 1), QTime(0, 0))),
                 makeNote(QStringLiteral("a"), TypeNote, QDateTime(QDate(2024, 3, 3), QTime(0, 0)))};
    }

    void cleanup()
    {
        // Empties the list before its notes are deleted, so it never holds dangling pointers.
        notes.clear();
        store.reset();
    }

    void fillSkipsNullsAndKeepsOrder()
    {
        CFindListModel model;
        // Watches the model's signals and structure during the whole test and reports any
        // inconsistency as a failure of the running test.
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        QSignalSpy resets(&model, &QAbstractItemModel::modelReset);
        // Four entries give three rows: the null takes no row, so the second note moves up to row
        // 1.
        model.setNotes({notes.at(0), nullptr, notes.at(1), notes.at(2)});
        QCOMPARE(titles(model), (QStringList{"b", "c", "a"}));
        // One reset for the whole fill; clear() below adds exactly one more.
        QCOMPARE(resets.count(), 1);
        QCOMPARE(model.index(1, 0).data(CFindListModel::NoteRole).value<CNoteItem *>(), notes.at(1));
        model.clear();
        QCOMPARE(model.rowCount(), 0);
        QCOMPARE(resets.count(), 2);
    }

    void sortsByColumnStably_data()
    {
        QTest::addColumn<int>("column");
        QTest::addColumn<int>("order");
        QTest::addColumn<QStringList>("titles");
        QTest::newRow("title up") << int(CFindListModel::ColumnTitle) << int(Qt::AscendingOrder)
                                  << QStringList{"a", "b", "c"};
        QTest::newRow("title down") << int(CFindListModel::ColumnTitle) << int(Qt::DescendingOrder)
                                    << QStringList{"c", "b", "a"};
        QTest::newRow("date up") << int(CFindListModel::ColumnDateTime) << int(Qt::AscendingOrder)
                                 << QStringList{"c", "b", "a"};
        // Notes before schedules; the two notes keep the listing's order.
        QTest::newRow("type up, stable") << int(CFindListModel::ColumnType) << int(Qt::AscendingOrder)
                                         << QStringList{"c", "a", "b"};
        QTest::newRow("no column: as listed") << -1 << int(Qt::AscendingOrder) << QStringList{"b", "c", "a"};
    }

    void sortsByColumnStably()
    {
        QFETCH(int, column);
        QFETCH(int, order);
        QFETCH(QStringList, titles);
        CFindListModel model;
        QAbstractItemModelTester tester(&model, QAbstractItemModelTester::FailureReportingMode::QtTest);
        model.setNotes(notes);
        // Taken before the sort, while "a" is still in row 2. Sorting by title upwards moves it to
        // row 0, and the index has to follow.
        const QPersistentModelIndex rowOfA = model.index(2, CFindListModel::ColumnTitle);
        model.sort(column, Qt::SortOrder(order));
        // Needs the class name because the fetched local variable "titles" hides the function.
        QCOMPARE(TestFindListModel::titles(model), titles);
        // Tool tips and persistent indexes move with their rows.
        QCOMPARE(rowOfA.data().toString(), QStringLiteral("a"));
        QCOMPARE(rowOfA.data(Qt::ToolTipRole).toString(), QStringLiteral("a"));
        QCOMPARE(model.notes().at(rowOfA.row()), notes.at(2));
    }

    // Tool tips show the values of the listing: a note about to change has them kept first;
    // a new listing shows the values of its own time.
    void toolTipsKeepTheListedValues()
    {
        CFindListModel model;
        model.setNotes(notes);
        CNoteItem *b = notes.at(0);
        // Has to come before the setters: cells read the note live, so after the change the old
        // title could no longer be had from it.
        model.keepListedValues(b);
        b->setTitle(QStringLiteral("b2"));
        b->setType(TypeNote);
        model.keepListedValues(b); // kept already: the first values stay
        QCOMPARE(model.index(0, CFindListModel::ColumnTitle).data().toString(), QStringLiteral("b2"));
        QCOMPARE(model.index(0, CFindListModel::ColumnTitle).data(Qt::ToolTipRole).toString(), QStringLiteral("b"));
        // The tool tip has the full date and time, while the cell shows the date alone.
        QCOMPARE(model.index(0, CFindListModel::ColumnDateTime).data(Qt::ToolTipRole).toString(),
                 QStringLiteral("2024-03-02 08:00:00"));
        QCOMPARE(model.index(0, CFindListModel::ColumnDateTime).data().toString(), QStringLiteral("2024-03-02"));

        // A note not listed keeps nothing.
        model.setNotes({notes.at(1)});
        model.keepListedValues(notes.at(2));
        notes.at(2)->setTitle(QStringLiteral("a2"));
        // A new listing drops the values kept for "b", so its tool tip now gives "b2". The call
        // for the unlisted "a" left nothing behind, so "a2" shows.
        model.setNotes(notes);
        QCOMPARE(model.index(0, CFindListModel::ColumnTitle).data(Qt::ToolTipRole).toString(), QStringLiteral("b2"));
        QCOMPARE(model.index(2, CFindListModel::ColumnTitle).data(Qt::ToolTipRole).toString(), QStringLiteral("a2"));
    }

    // A note listed twice stays listed until its last row goes.
    void removingRowsKeepsTheListedCount()
    {
        CFindListModel model;
        model.setNotes({notes.at(0), notes.at(1), notes.at(0)});
        QVERIFY(model.isListed(notes.at(0)));
        // With the note in rows 0 and 2, the later row is the answer. Once row 2 is gone, row 0 is
        // found.
        QCOMPARE(model.rowOf(notes.at(0)), 2);
        model.removeNoteAt(2);
        QVERIFY(model.isListed(notes.at(0)));
        QCOMPARE(model.rowOf(notes.at(0)), 0);
        model.removeNoteAt(0);
        QVERIFY(!model.isListed(notes.at(0)));
        QCOMPARE(model.rowOf(notes.at(0)), -1);
        model.removeNoteAt(5); // out of range: nothing
        QCOMPARE(titles(model), QStringList{"c"});
        // A new listing forgets the old counts.
        model.setNotes({notes.at(2)});
        QVERIFY(!model.isListed(notes.at(1)));
        QVERIFY(model.isListed(notes.at(2)));
    }

    // Id rows load their notes only when asked, a screenful per call for the view; a note the
    // loader finds gone leaves its row once the asking is over.
    void idRowsLoadWhenAsked_data()
    {
        QTest::addColumn<QString>("ask");
        QTest::addColumn<QList<int>>("firstLoad");
        // The view's read of row 0 fetches its surroundings too, here all three rows. Asking for
        // one note or its row loads that id alone, while the full list and a sort need every note.
        QTest::newRow("view reads a cell") << QStringLiteral("cell") << QList<int>{1, 2, 3};
        QTest::newRow("note of a row") << QStringLiteral("noteAt") << QList<int>{3};
        QTest::newRow("row of a note") << QStringLiteral("rowOf") << QList<int>{3};
        QTest::newRow("every note") << QStringLiteral("notes") << QList<int>{1, 2, 3};
        QTest::newRow("sort") << QStringLiteral("sort") << QList<int>{1, 2, 3};
    }

    void idRowsLoadWhenAsked()
    {
        QFETCH(QString, ask);
        QFETCH(QList<int>, firstLoad);
        CFindListModel model;
        QList<QList<int>> loads;
        // The row of an unloaded note can be found only by comparing ids, so this note needs the
        // id that stands in row 2.
        notes.at(2)->setLocalId(3);
        model.setNoteIds({1, 2, 3}, [&](const QList<int> &ids) {
            loads << ids;
            QList<CNoteItem *> out;
            // The answer has one entry per id in the order asked, with null for id 2, the note
            // that is gone.
            for (const int id : ids)
                out << (id == 2 ? nullptr : notes.at(id - 1));
            return out;
        });
        QCOMPARE(model.rowCount(), 3);
        // The rows exist at once from the ids alone; setting them loads nothing.
        QVERIFY(loads.isEmpty());

        if (ask == QLatin1String("cell"))
            QCOMPARE(model.index(0, CFindListModel::ColumnTitle).data().toString(), QStringLiteral("b"));
        else if (ask == QLatin1String("noteAt"))
            QCOMPARE(model.noteAt(2), notes.at(2));
        else if (ask == QLatin1String("rowOf"))
            QCOMPARE(model.rowOf(notes.at(2)), 2);
        else if (ask == QLatin1String("notes"))
            QCOMPARE(model.notes(), (QList<CNoteItem *>{notes.at(0), notes.at(2)}));
        else
            model.sort(CFindListModel::ColumnTitle);
        // value(0) gives an empty list if the loader was never called, so that case fails the
        // comparison instead of reading out of range.
        QCOMPARE(loads.value(0), firstLoad);
        // Not while the caller may still be reading rows.
        QCOMPARE(model.rowCount(), 3);

        // Has the remaining ids loaded. After "noteAt" and "rowOf" only id 3 was fetched, so the
        // model doesn't yet know that note 2 is gone.
        model.notes();
        // The row is taken out from the event loop, which QTRY_COMPARE runs while it waits.
        QTRY_COMPARE(model.rowCount(), 2);
        QCOMPARE(titles(model), ask == QLatin1String("sort") ? (QStringList{"a", "b"}) : (QStringList{"b", "a"}));
        QVERIFY(!model.isListed(notes.at(1)));
        // With "c" gone, "a" comes first in the sorted list and second in the listed order.
        QCOMPARE(model.rowOf(notes.at(2)), ask == QLatin1String("sort") ? 0 : 1);
    }
};

QTEST_MAIN(TestFindListModel)
#include "tst_findlistmodel.moc"
