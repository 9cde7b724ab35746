/*
 * Drives a CDlgFind pane with mouse and key events against CFakeFindHost, and checks both what the
 * table shows and which calls reach the host. init() builds four notes, fills the host's lists
 * with them and shows a pane linked to the host in both directions; cleanup() takes this down with
 * the pane first. A typical test lists notes by month or by search, calls host.take() to drop the
 * log of the setup, acts, and compares the rows and the new log. Changes to the notes themselves
 * go through copyFrom(), setState() or delete, without a new listing, to see that the rows follow.
 */
#include "CDCTableWidget.h"
#include "CDlgFind.h"
#include "CFindListModel.h"
#include "CFakeFindHost.h"
#include "CNoteItem.h"

#include <QAction>
#include <QDir>
#include <QFile>
#include <QHeaderView>
#include <QScrollBar>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <memory>

class TestDlgFind : public QObject
{
    Q_OBJECT

private:
    // The notes belong to this "store", as real ones belong to the database manager.
    std::unique_ptr<QObject> store;
    // The current directory during a test, so files written under relative paths end up here and
    // go with it.
    std::unique_ptr<QTemporaryDir> workDir;
    // Declared before pane, so it is destroyed after the pane that holds a pointer to it.
    CFakeFindHost host;
    std::unique_ptr<CDlgFind> pane;
    // These four are owned by store. A test that deletes one sets the pointer to null, so that
    // nothing later in the test uses it.
    CNoteItem *alpha = nullptr; // note, shown month, content matches "agenda"
    CNoteItem *budget = nullptr; // schedule, shown month
    CNoteItem *call = nullptr; // note, next month: only found by search
    CNoteItem *odd = nullptr; // unknown type code, shown month

    // Not reset by init(), so the ids keep rising from test to test and no two notes from
    // makeNote() share one.
    int lastLocalId = 0;

    // The new note is in none of the host's lists: the caller has to add it to monthNotes or
    // allNotes before a listing or a search can meet it.
    CNoteItem *makeNote(const QString &title, int type, const QDateTime &at, const QByteArray &content = {})
    {
        auto *note = new CNoteItem(store.get());
        // As the store numbers them: the host finds searched notes by local id.
        note->setLocalId(++lastLocalId);
        note->setTitle(title);
        note->setType(type);
        note->setSetAt(at);
        note->setContent(content);
        return note;
    }

    CDCTableWidget *table() const { return pane->noteTable(); }

    // Reads through the model as the view does, so the tests see what would be painted, including
    // text worked out on demand.
    QVariant cell(int row, int column, int role = Qt::DisplayRole) const
    {
        return table()->model()->index(row, column).data(role);
    }

    QIcon typeIcon(int row) const { return cell(row, 0, Qt::DecorationRole).value<QIcon>(); }

    // The rectangle is in viewport coordinates, which is why the clicks below go to
    // table()->viewport() and not to the table.
    QRect cellRect(int row, int column) const { return table()->visualRect(table()->model()->index(row, column)); }

    // Titles come in display order, so comparing the list checks the sorting as well as the
    // contents.
    QStringList rowTitles() const
    {
        QStringList titles;
        for (int row = 0; row < table()->rowCount(); ++row)
            titles << cell(row, 2).toString();
        return titles;
    }

    // Gives -1 when no row has exactly this title; the tests use that to tell that a row has gone.
    int rowOfTitle(const QString &title) const { return rowTitles().indexOf(title); }

    void search(const QString &text)
    {
        // keyClicks() adds to what the edit already holds, so an earlier search text has to go
        // first.
        pane->searchEdit()->clear();
        QTest::keyClicks(pane->searchEdit(), text);
        // Return starts the search. searchListsMatchesAsTyped() expects just one search in the
        // log, so the typing before it must not start any.
        QTest::keyClick(pane->searchEdit(), Qt::Key_Return);
    }

    void clickRow(int row, Qt::MouseButton button = Qt::LeftButton)
    {
        // Column 2 is the title; the row must be listed, since its rectangle decides where the
        // click lands.
        const QRect rect = cellRect(row, 2);
        QTest::mouseClick(table()->viewport(), button, {}, rect.center());
    }

    void doubleClickRow(int row, Qt::MouseButton button)
    {
        // A real double-click: the first click, then the second one reported as a double-click.
        const QRect rect = cellRect(row, 2);
        // This first click also selects the row, so the log gets a show entry before any edit
        // entry; editCalls() filters that out.
        QTest::mouseClick(table()->viewport(), button, {}, rect.center());
        QTest::mouseDClick(table()->viewport(), button, {}, rect.center());
    }

    // The table keeps one row selected when the selected row goes: the neighbour takes over and
    // the host hears only of it.
    void verifySelectionMovedOn(const QStringList &log, const CNoteItem *removed) const
    {
        // A failed check in here leaves only this helper; the calling test goes on with its next
        // line.
        CNoteItem *now = pane->selectedNote();
        QVERIFY(now);
        QVERIFY(now != removed);
        QVERIFY(!log.isEmpty());
        // Several entries are accepted as long as all name the new selection. If Odd type takes
        // over from Budget review, each one reads show(Odd type,1,0).
        for (const QString &call : log)
            QCOMPARE(call, QStringLiteral("show(%1,1,0)").arg(now->title()));
    }

    // Matches any entry containing the text, so both edit and edit(Budget review) pass while
    // show(Budget review,1,0) is dropped. A note title containing the word would let its show
    // entry through as well.
    static QStringList editCalls(const QStringList &log) { return log.filter(QStringLiteral("edit")); }

private slots:
    // Makes QStandardPaths point to separate test locations, so the run doesn't touch the user's
    // own settings and data.
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        workDir = std::make_unique<QTemporaryDir>();
        QVERIFY(workDir->isValid());
        // The directory is entered before the pane exists, so this also covers what the pane does
        // while it is being built.
        QVERIFY(QDir::setCurrent(workDir->path()));

        store = std::make_unique<QObject>();
        // The titles are chosen for the searches: all four contain a small e, only Alpha meeting
        // and Call Alice contain a small a, and agenda stands only in the content of alpha.
        alpha = makeNote(QStringLiteral("Alpha meeting"), TypeNote, QDateTime(QDate(2024, 3, 5), QTime(9, 15)),
                         "<p>agenda</p>");
        budget = makeNote(QStringLiteral("Budget review"), TypeSchedule, QDateTime(QDate(2024, 3, 12), QTime(14, 30)));
        call = makeNote(QStringLiteral("Call Alice"), TypeNote, QDateTime(QDate(2024, 4, 1), QTime(0, 0)));
        // Type 7 stands for a code the pane doesn't know, and the five seconds show that the
        // seconds are displayed too.
        odd = makeNote(QStringLiteral("Odd type"), 7, QDateTime(QDate(2024, 3, 20), QTime(8, 0, 5)));

        // A new host drops the lists, the log, the pane pointer and the editorOpen flag of the
        // last test, so it must come before any of them is set.
        host = CFakeFindHost();
        host.monthNotes = {alpha, budget, odd};
        host.allNotes = {alpha, budget, call, odd};

        pane = std::make_unique<CDlgFind>();
        pane->setHost(&host);
        // The way back: without it, showNote() with selectInFind set would be logged but never
        // reach the pane.
        host.pane = pane.get();
        // The main window sends these two to its onEdit() and onDelete().
        connect(pane.get(), &CDlgFind::editNote, this, [this] { host.onEdit(); });
        // The log entry of onDelete() carries no note, so a test that sees delete knows only that
        // the request arrived.
        connect(pane.get(), &CDlgFind::deleteNote, this, [this] { host.onDelete(); });
        pane->resize(400, 300);
        pane->show();
        // Clicks need a window that is laid out and on screen, since their positions come from the
        // visible row rectangles.
        QVERIFY(QTest::qWaitForWindowExposed(pane.get()));
    }

    // Month listings come in date order unless a header was clicked; a click sorts that column.
    void rowsSortByDateThenByTheClickedHeader()
    {
        // Handed over in reverse, so the date order of 5, 12 and 20 March can only come from the
        // pane's sorting.
        host.monthNotes = {odd, budget, alpha};
        pane->onCurrent();
        QCOMPARE(rowTitles(), QStringList({"Alpha meeting", "Budget review", "Odd type"}));
        QHeaderView *header = table()->horizontalHeader();
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
        const QStringList byTitle = rowTitles();
        // By title these notes stand in the same order as by date, so an ascending sort looks like
        // no change at all. Either direction is accepted here, and the second click gives the
        // proof.
        QVERIFY(byTitle == QStringList({"Alpha meeting", "Budget review", "Odd type"})
                || byTitle == QStringList({"Odd type", "Budget review", "Alpha meeting"}));
        QTest::mouseClick(header->viewport(), Qt::LeftButton, {},
                          QPoint(header->sectionViewportPosition(2) + 5, header->height() / 2));
        // The second click turns the order around: the title that was last has to be first now.
        QCOMPARE(rowTitles().first(), byTitle.last());
        // The chosen order holds for the next listing and for a search.
        search(QStringLiteral("a"));
        // The search finds Alpha meeting and Call Alice. With a descending indicator Call Alice
        // has to come first, although the host returns it second.
        QStringList found = rowTitles();
        QStringList expected = found;
        std::sort(expected.begin(), expected.end());
        if (header->sortIndicatorOrder() == Qt::DescendingOrder)
            std::reverse(expected.begin(), expected.end());
        QCOMPARE(found, expected);
    }

    // A click on a row of a narrow pane never scrolls the table sideways.
    void clickedRowDoesNotScrollSideways()
    {
        QList<CNoteItem *> many;
        // The remainder keeps the day between 1 and 28: number 27 falls on 28 March and number 28
        // on 1 March again, so every date is valid.
        for (int i = 0; i < 30; ++i)
            many << makeNote(QStringLiteral("A long title that is wider than the pane, number %1").arg(i), TypeNote,
                             QDateTime(QDate(2024, 3, 1 + i % 28), QTime(9, 0)));
        host.monthNotes = many;
        pane->resize(220, 300);
        // A title column of 600 in a pane 220 wide leaves room to scroll sideways.
        table()->setColumnWidth(2, 600);
        pane->onCurrent();
        QScrollBar *bar = table()->horizontalScrollBar();
        // Without a range to scroll, the bar would stay at 0 in any case and the test would prove
        // nothing.
        QVERIFY(bar->maximum() > 0);
        bar->setValue(0);
        for (int row : {3, 12, 25}) {
            // Aims at column 0, the leftmost one, so bringing the row into view vertically gives
            // no cause to move sideways.
            table()->scrollTo(table()->model()->index(row, 0));
            QTest::mouseClick(table()->viewport(), Qt::LeftButton, {}, cellRect(row, 2).center());
            QCOMPARE(bar->value(), 0);
            // Shows that the click really hit the row. The title is read from the row itself,
            // because two pairs of notes share a date and the row number doesn't give the note's
            // number.
            QCOMPARE(pane->selectedNote()->title(), cell(row, 2).toString());
        }
    }

    void cleanup()
    {
        // The pane goes first, while its notes and the host are still there; otherwise it would
        // have to follow the end of every note it lists.
        pane.reset();
        store.reset();
        // Leaves the temporary directory before it is removed, since some platforms refuse to
        // delete the current directory.
        QDir::setCurrent(QDir::tempPath());
        workDir.reset();
    }

    void searchListsMatchesAsTyped_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("titles");

        QTest::newRow("title") << "meeting" << QStringList{"Alpha meeting"};
        QTest::newRow("content") << "agenda" << QStringList{"Alpha meeting"};
        // Matching is case-sensitive: the small a is found in Alpha and in Call, but in neither of
        // the other two titles.
        QTest::newRow("keeps store order") << "a" << QStringList{"Alpha meeting", "Call Alice"};
        // The word without its blank would find the same note, so the rows alone don't show that
        // the blank was kept; the logged search text does.
        QTest::newRow("leading blank kept") << " review" << QStringList{"Budget review"};
        QTest::newRow("trailing blank kept") << "Budget " << QStringList{"Budget review"};
        // Blanks count as a search text and not as an empty edit: the host is asked for three
        // blanks in a row, which no note contains, and the month isn't listed.
        QTest::newRow("blanks only") << "   " << QStringList{};
        QTest::newRow("nothing found") << "zzz" << QStringList{};
    }

    void searchListsMatchesAsTyped()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, titles);

        search(text);

        QCOMPARE(pane->searchText(), text);
        QCOMPARE(rowTitles(), titles);
        QCOMPARE(pane->listedNotes().size(), titles.size());
        // After a listing the pane reports its selection. With nothing selected the log shows a
        // dash for the note, and the two flags, both true, print as 1.
        QCOMPARE(host.take(), (QStringList{QStringLiteral("search[%1]").arg(text), "show(-,1,1)"}));
    }

    void emptySearchListsShownMonth_data()
    {
        QTest::addColumn<QString>("trigger");
        QTest::newRow("Return in an empty edit") << "return";
        QTest::newRow("Find button with an empty edit") << "find";
        QTest::newRow("current-month button") << "current";
    }

    void emptySearchListsShownMonth()
    {
        QFETCH(QString, trigger);
        // Starts from a search with a single row, so that the return to the month's three rows can
        // be seen.
        search(QStringLiteral("meeting"));
        QCOMPARE(rowTitles(), QStringList{"Alpha meeting"});
        host.take();

        if (trigger == QLatin1String("current")) {
            QTest::mouseClick(pane->findChild<QPushButton *>(QStringLiteral("currentButton")), Qt::LeftButton);
        } else {
            // Only the current-month button is pressed with the old text still in the edit; in
            // that case the pane itself has to clear it for the checks below to hold.
            pane->searchEdit()->clear();
            if (trigger == QLatin1String("return"))
                QTest::keyClick(pane->searchEdit(), Qt::Key_Return);
            else
                QTest::mouseClick(pane->findChild<QPushButton *>(QStringLiteral("findButton")), Qt::LeftButton);
        }

        QVERIFY(pane->searchText().isEmpty());
        QVERIFY(pane->searchEdit()->text().isEmpty());
        QCOMPARE(rowTitles(), (QStringList{"Alpha meeting", "Budget review", "Odd type"}));
        // The month is asked for and no search is logged, so an empty text never reaches
        // searchNoteIds().
        QCOMPARE(host.take(), (QStringList{"month", "show(-,1,1)"}));
    }

    void tableShowsFixedHeaders()
    {
        // The other tests address the columns by number, 0 for the type, 1 for the date and 2 for
        // the title, so they depend on this order.
        QStringList headers;
        for (int column = 0; column < table()->model()->columnCount(); ++column)
            headers << table()->model()->headerData(column, Qt::Horizontal).toString();
        QCOMPARE(headers, (QStringList{"Type", "Date/Time", "Title"}));
    }

    void rowShowsTypeDateAndTitle_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("dateText");
        QTest::addColumn<QString>("typeTip");
        QTest::addColumn<QString>("icon");

        // The note is set to 09:15, but for this type the time is left out of the text.
        QTest::newRow("note: date only") << "Alpha meeting"
                                         << "2024-03-05"
                                         << "Note"
                                         << ":/res/itemnote.png";
        QTest::newRow("schedule: date and time") << "Budget review"
                                                 << "2024-03-12 14:30:00"
                                                 << "Schedule"
                                                 << ":/res/itemschedule.png";
        QTest::newRow("unknown type shown as schedule") << "Odd type"
                                                        << "2024-03-20 08:00:05"
                                                        << "Schedule"
                                                        << ":/res/itemschedule.png";
    }

    void rowShowsTypeDateAndTitle()
    {
        QFETCH(QString, title);
        QFETCH(QString, dateText);
        QFETCH(QString, typeTip);
        QFETCH(QString, icon);

        pane->onCurrent();
        const int row = rowOfTitle(title);
        QVERIFY(row >= 0);
        // The type is shown by an icon alone, so its name has to be available as the tool tip.
        QVERIFY(cell(row, 0).toString().isEmpty());
        QCOMPARE(cell(row, 0, Qt::ToolTipRole).toString(), typeTip);
        QCOMPARE(cell(row, 0, Qt::TextAlignmentRole).toInt(), int(Qt::AlignHCenter | Qt::AlignVCenter));
        // The picture is compared only if the resource is built into the test program; otherwise
        // the other checks still run.
        if (QFile::exists(icon)) {
            // QIcon has no comparison of its own, so both icons are drawn at the same size and the
            // images are compared.
            QCOMPARE(typeIcon(row).pixmap(16).toImage(), QIcon(icon).pixmap(16).toImage());
        }
        QCOMPARE(cell(row, 1).toString(), dateText);
        QCOMPARE(cell(row, 1, Qt::ToolTipRole).toString(), dateText);
        QCOMPARE(cell(row, 2, Qt::ToolTipRole).toString(), title);
    }

    void rowFollowsNoteChangeInPlace_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("dateText");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("icon");

        QTest::newRow("title") << "title"
                               << "2024-03-12 14:30:00"
                               << "Budget approved"
                               << ":/res/itemschedule.png";
        QTest::newRow("date") << "date"
                              << "2024-03-28 07:45:00"
                              << "Budget review"
                              << ":/res/itemschedule.png";
        // Turning the schedule into a note changes two cells: the icon, and the date, which loses
        // its 14:30:00.
        QTest::newRow("type") << "type"
                              << "2024-03-12"
                              << "Budget review"
                              << ":/res/itemnote.png";
    }

    void rowFollowsNoteChangeInPlace()
    {
        QFETCH(QString, change);
        QFETCH(QString, dateText);
        QFETCH(QString, title);
        QFETCH(QString, icon);

        search(QStringLiteral("e"));
        const int row = rowOfTitle(QStringLiteral("Budget review"));
        QVERIFY(row >= 0);
        const int rows = table()->rowCount();
        host.take();

        // The store changes its shared object by copying the saved values into it.
        CNoteItem edited;
        // Starting from a full copy leaves exactly one field different when the values are copied
        // back.
        edited.copyFrom(*budget, true);
        if (change == QLatin1String("title"))
            edited.setTitle(QStringLiteral("Budget approved"));
        else if (change == QLatin1String("date"))
            edited.setSetAt(QDateTime(QDate(2024, 3, 28), QTime(7, 45)));
        else
            edited.setType(TypeNote);
        QVERIFY(budget->copyFrom(edited, true));

        // The row number found before the change is used again below, so the row must neither
        // disappear nor move, even when its date or title changes.
        QCOMPARE(table()->rowCount(), rows);
        QCOMPARE(cell(row, 1).toString(), dateText);
        QCOMPARE(cell(row, 2).toString(), title);
        if (QFile::exists(icon))
            QCOMPARE(typeIcon(row).pixmap(16).toImage(), QIcon(icon).pixmap(16).toImage());
        // Tool tips keep the values of the last listing.
        QCOMPARE(cell(row, 0, Qt::ToolTipRole).toString(), QStringLiteral("Schedule"));
        QCOMPARE(cell(row, 1, Qt::ToolTipRole).toString(), QStringLiteral("2024-03-12 14:30:00"));
        QCOMPARE(cell(row, 2, Qt::ToolTipRole).toString(), QStringLiteral("Budget review"));
        // An updated row is no change of selection, so the host must not be called.
        QVERIFY(host.take().isEmpty());
    }

    void stateChangeRemovesRowOnlyWhenDeleted_data()
    {
        QTest::addColumn<QString>("searchText");
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("removed");

        // Each state is tried in a month listing and in a search for e, because both list Budget
        // review.
        for (const QString &mode : {QString(), QStringLiteral("e")}) {
            const char *modeName = mode.isEmpty() ? "month" : "search";
            QTest::addRow("%s, deleted", modeName) << mode << int(StateDeleted) << true;
            QTest::addRow("%s, modified", modeName) << mode << int(StateModified) << false;
            QTest::addRow("%s, server modified", modeName) << mode << int(StateServerModified) << false;
        }
    }

    void stateChangeRemovesRowOnlyWhenDeleted()
    {
        QFETCH(QString, searchText);
        QFETCH(int, state);
        QFETCH(bool, removed);

        if (searchText.isEmpty())
            pane->onCurrent();
        else
            search(searchText);
        // The row is selected first, so a removal also has to settle which note is selected next.
        clickRow(rowOfTitle(QStringLiteral("Budget review")));
        QCOMPARE(pane->selectedNote(), budget);
        host.take();

        budget->setState(state);

        QCOMPARE(rowOfTitle(QStringLiteral("Budget review")) < 0, removed);
        QCOMPARE(pane->listedNotes().contains(budget), !removed);
        // The table and the pane's own list have to shrink together; otherwise a row number would
        // lead to the wrong note.
        QCOMPARE(table()->rowCount(), pane->listedNotes().size());
        const QStringList log = host.take();
        if (removed)
            verifySelectionMovedOn(log, budget);
        else
            QVERIFY(log.isEmpty());
    }

    void destroyedNoteLeavesNoRow_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("removedBefore");
        QTest::newRow("listed") << false << false;
        QTest::newRow("listed and selected") << true << false;
        QTest::newRow("row already removed") << false << true;
    }

    void destroyedNoteLeavesNoRow()
    {
        QFETCH(bool, selected);
        QFETCH(bool, removedBefore);

        pane->onCurrent();
        if (selected)
            clickRow(rowOfTitle(QStringLiteral("Budget review")));
        // Here the row goes before the note does, so the later destruction must cope with a note
        // that is no longer listed.
        if (removedBefore)
            pane->removeNoteRow(budget);
        host.take();

        // The host would read the deleted note through these lists at the next listing or lookup,
        // so both have to give it up before the delete.
        host.monthNotes.removeOne(budget);
        host.allNotes.removeOne(budget);
        // Deleting a child takes it out of its parent, so store won't delete it a second time in
        // cleanup().
        delete budget;
        budget = nullptr;

        QCOMPARE(rowTitles(), (QStringList{"Alpha meeting", "Odd type"}));
        QCOMPARE(pane->listedNotes(), (QList<CNoteItem *>{alpha, odd}));
        // The host may be going down with the store: it hears nothing, and no other row takes
        // over the selection.
        QVERIFY(host.take().isEmpty());
        QCOMPARE(pane->selectedNote(), nullptr);
        // Every later use of the list only meets live notes.
        pane->refreshIfListingMonth();
        QCOMPARE(rowTitles(), (QStringList{"Alpha meeting", "Odd type"}));
    }

    // Panes hear of every note through one shared place: each still follows its own rows.
    void twoPanesFollowTheSameNote()
    {
        CDlgFind second;
        // The panes share the host, but host.pane stays the first one, so selections from
        // showNote() are handed back only to that one.
        second.setHost(&host);
        pane->onCurrent();
        // Budget review is row 0 here and row 1 in the first pane, so each pane has to find its
        // own row for the same note.
        second.listNotes({budget, call});
        host.take();

        CNoteItem changed;
        changed.copyFrom(*budget, true);
        changed.setTitle(QStringLiteral("Budget, final"));
        budget->copyFrom(changed, true);
        QCOMPARE(rowTitles(), (QStringList{"Alpha meeting", "Budget, final", "Odd type"}));
        QCOMPARE(second.noteTable()->model()->index(0, CFindListModel::ColumnTitle).data().toString(),
                 QStringLiteral("Budget, final"));

        host.monthNotes.removeOne(budget);
        host.allNotes.removeOne(budget);
        delete budget;
        budget = nullptr;
        QCOMPARE(pane->listedNotes(), (QList<CNoteItem *>{alpha, odd}));
        // Only the deleted note leaves; the other row of the second pane stays.
        QCOMPARE(second.listedNotes(), QList<CNoteItem *>{call});
        QVERIFY(host.take().isEmpty());
    }

    void noteDestroyedAfterClearListIsIgnored()
    {
        pane->onCurrent();
        // From here on the pane lists nothing, so the end of alpha has no row to remove and
        // nothing to report.
        pane->clearList();
        host.take();
        delete alpha;
        alpha = nullptr;
        QCOMPARE(table()->rowCount(), 0);
        QVERIFY(host.take().isEmpty());
    }

    void selectingRowShowsNoteWithoutBounce()
    {
        pane->onCurrent();
        host.take();

        clickRow(rowOfTitle(QStringLiteral("Budget review")));
        // The last flag is 0: the pane already shows this selection, and a 1 would make the host
        // send it straight back.
        QCOMPARE(host.take(), QStringList{"show(Budget review,1,0)"});

        // A selection handed in by the main window is not passed back to it.
        pane->selectNote(alpha);
        QCOMPARE(pane->selectedNote(), alpha);
        // One selected row gives three indexes, one for each column.
        QCOMPARE(table()->selectionModel()->selectedIndexes().size(), 3);
        QVERIFY(host.take().isEmpty());

        pane->selectNote(call); // not listed
        // A note that isn't listed clears the selection; alpha doesn't stay selected from before.
        QCOMPARE(pane->selectedNote(), nullptr);
        // Selects a row first, so that the null note has something to clear.
        pane->selectNote(odd);
        pane->selectNote(nullptr);
        QCOMPARE(pane->selectedNote(), nullptr);
        QVERIFY(host.take().isEmpty());
    }

    void researchKeepsSelectedNote_data()
    {
        QTest::addColumn<bool>("select");
        QTest::addColumn<QString>("newText");
        QTest::addColumn<QString>("lastShow");
        QTest::addColumn<bool>("stillSelected");

        QTest::newRow("found again") << true << "review"
                                     << "show(Budget review,1,1)" << true;
        // The pane still names the old note to the host, and the host hands it back through
        // selectNote(). It finds no row among the results for meeting, so nothing is selected in
        // the end.
        QTest::newRow("no longer found") << true << "meeting"
                                         << "show(Budget review,1,1)" << false;
        QTest::newRow("nothing selected") << false << "review"
                                          << "show(-,1,1)" << false;
    }

    void researchKeepsSelectedNote()
    {
        QFETCH(bool, select);
        QFETCH(QString, newText);
        QFETCH(QString, lastShow);
        QFETCH(bool, stillSelected);

        search(QStringLiteral("e"));
        if (select)
            clickRow(rowOfTitle(QStringLiteral("Budget review")));
        host.take();

        search(newText);

        const QStringList log = host.take();
        // Only the last call counts here, because the new listing may report changes of the
        // selection before it.
        QCOMPARE(log.last(), lastShow);
        QCOMPARE(pane->selectedNote(), stillSelected ? budget : nullptr);
    }

    void refreshIfListingMonthOnlyWithoutSearchText_data()
    {
        QTest::addColumn<QString>("searchText");
        QTest::addColumn<bool>("relisted");
        QTest::newRow("month mode") << QString() << true;
        QTest::newRow("search mode") << "e" << false;
    }

    void refreshIfListingMonthOnlyWithoutSearchText()
    {
        QFETCH(QString, searchText);
        QFETCH(bool, relisted);

        if (searchText.isEmpty())
            pane->onCurrent();
        else
            search(searchText);
        const QStringList before = rowTitles();
        host.take();

        // The date, 1 March, is before those of the three other notes in the month, so the date
        // order puts it in the first row.
        CNoteItem *added = makeNote(QStringLiteral("Added"), TypeNote, QDateTime(QDate(2024, 3, 1), QTime(0, 0)));
        host.monthNotes.prepend(added);
        pane->refreshIfListingMonth();

        if (relisted) {
            QCOMPARE(rowTitles(), QStringList{"Added"} + before);
            QCOMPARE(host.take(), (QStringList{"month", "show(-,1,1)"}));
        } else {
            // Search results stay as they are, and the host isn't even asked for the month.
            QCOMPARE(rowTitles(), before);
            QVERIFY(host.take().isEmpty());
        }
    }

    void removeNoteRowDropsRowAndEntry()
    {
        pane->onCurrent();
        pane->removeNoteRow(budget);
        QCOMPARE(rowTitles(), (QStringList{"Alpha meeting", "Odd type"}));
        QCOMPARE(pane->listedNotes(), (QList<CNoteItem *>{alpha, odd}));

        pane->removeNoteRow(call); // not listed: nothing happens
        QCOMPARE(pane->listedNotes(), (QList<CNoteItem *>{alpha, odd}));

        // The dropped note's later changes find no row.
        budget->setTitle(QStringLiteral("Renamed"));
        // Sent by hand, so the signal goes out whatever setTitle() itself does.
        emit budget->dataChanged();
        budget->setState(StateDeleted);
        QCOMPARE(rowTitles(), (QStringList{"Alpha meeting", "Odd type"}));
    }

    void clearListEmptiesTableAndLetsNotesGo()
    {
        pane->onCurrent();
        // Selects a row, so that clearing the list has a selection to give up; the host then hears
        // of it once, with a dash for the note.
        clickRow(0);
        host.take();

        pane->clearList();

        QCOMPARE(table()->rowCount(), 0);
        QVERIFY(pane->listedNotes().isEmpty());
        QCOMPARE(host.take(), QStringList{"show(-,1,0)"});

        CNoteItem edited;
        edited.copyFrom(*alpha, true);
        edited.setTitle(QStringLiteral("Changed"));
        alpha->copyFrom(edited, true);
        // The changed values and the deleted state are both tried, since each would otherwise
        // update or remove a row.
        alpha->setState(StateDeleted);
        QCOMPARE(table()->rowCount(), 0);
        QVERIFY(host.take().isEmpty());
    }

    void doubleClickEditsSelectedNoteUnlessEditorOpen_data()
    {
        QTest::addColumn<bool>("editorOpen");
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<QStringList>("edits");

        QTest::newRow("left") << false << Qt::LeftButton << QStringList{"edit(Budget review)"};
        // With an editor open the double-click must not ask for a second edit; selecting the row
        // is still allowed.
        QTest::newRow("left, editor open") << true << Qt::LeftButton << QStringList{};
        QTest::newRow("right") << false << Qt::RightButton << QStringList{};
        QTest::newRow("middle") << false << Qt::MiddleButton << QStringList{};
    }

    void doubleClickEditsSelectedNoteUnlessEditorOpen()
    {
        QFETCH(bool, editorOpen);
        QFETCH(Qt::MouseButton, button);
        QFETCH(QStringList, edits);

        pane->onCurrent();
        // The flag lives in the host, and the pane has to ask for it through isEditorOpen() at the
        // time of the double-click.
        host.editorOpen = editorOpen;
        host.take();

        doubleClickRow(rowOfTitle(QStringLiteral("Budget review")), button);

        // The entry names the note, so the host received the clicked note itself and not the plain
        // edit request that the context menu sends.
        QCOMPARE(editCalls(host.take()), edits);
    }

    void contextMenuEntriesReachHost_data()
    {
        QTest::addColumn<QString>("select");
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QString>("call");

        QTest::newRow("New without selection") << QString() << "New..."
                                               << "new";
        // A new note takes its date from the selected one, 12 March for Budget review; without a
        // selection no date is passed.
        QTest::newRow("New on a selected note") << "Budget review"
                                                << "New..."
                                                << "new(2024-03-12)";
        QTest::newRow("Edit") << "Budget review"
                              << "Edit..."
                              << "edit";
        QTest::newRow("Delete") << "Budget review"
                                << "Delete"
                                << "delete";
    }

    void contextMenuEntriesReachHost()
    {
        QFETCH(QString, select);
        QFETCH(QString, entry);
        QFETCH(QString, call);

        pane->onCurrent();
        // The right button has to select the row as well, because the menu entries act on the
        // selected note.
        if (!select.isEmpty())
            clickRow(rowOfTitle(select), Qt::RightButton);
        host.take();

        // The menu is only built and never opened, as an open one would wait for the user. The
        // test owns it and keeps it alive until the entry has been triggered.
        std::unique_ptr<QMenu> menu(table()->createContextMenu());
        QAction *action = nullptr;
        for (QAction *candidate : menu->actions()) {
            // Entries are found by their visible text, so a changed or translated label ends at
            // the check below.
            if (candidate->text() == entry)
                action = candidate;
        }
        QVERIFY(action);
        action->trigger();

        QCOMPARE(host.take(), QStringList{call});
    }

    // Listed again after other listings, a note still updates and drops its row; its icon is
    // the one picture shared by every row of its type.
    void relistedNoteFollowsItsChanges()
    {
        // Lists the same notes three times with a clearing in between, so links left from an
        // earlier listing would show up in the checks that follow.
        search(QStringLiteral("e"));
        pane->onCurrent();
        pane->clearList();
        search(QStringLiteral("e"));
        const int row = rowOfTitle(QStringLiteral("Budget review"));
        QVERIFY(row >= 0);
        const int schedules = int(std::count_if(host.allNotes.cbegin(), host.allNotes.cend(),
                                                [](const CNoteItem *n) { return n->type() != TypeNote; }));
        // Budget review and Odd type make two. With fewer, the icon comparison below would only
        // compare a row with itself.
        QVERIFY(schedules >= 2);
        for (int other = 0; other < table()->rowCount(); ++other) {
            // Copies of one QIcon share a cache key, while icons loaded separately have different
            // ones, so equal keys mean one shared picture.
            if (pane->listedNotes().at(other)->type() != TypeNote)
                QCOMPARE(typeIcon(other).cacheKey(), typeIcon(row).cacheKey());
        }

        CNoteItem edited;
        edited.copyFrom(*budget, true);
        edited.setTitle(QStringLiteral("Budget approved"));
        QVERIFY(budget->copyFrom(edited, true));
        QCOMPARE(cell(row, 2).toString(), QStringLiteral("Budget approved"));
        const int rows = table()->rowCount();
        budget->setState(StateDeleted);
        // One state change takes away exactly one row: the search for e lists all four notes, and
        // three are left.
        QCOMPARE(table()->rowCount(), rows - 1);
        QVERIFY(!pane->listedNotes().contains(budget));
    }

    void worksWithoutHost()
    {
        // setHost() is never called, so each of the calls below has to manage without a host.
        CDlgFind lonely;
        QTest::keyClicks(lonely.searchEdit(), QStringLiteral("x"));
        lonely.onFind();
        lonely.onCurrent();
        lonely.refreshIfListingMonth();
        lonely.onNewNote();
        // An invalid index stands for a double-click that hit no row.
        lonely.onItemDoubleClicked(QModelIndex());
        QCOMPARE(lonely.noteTable()->rowCount(), 0);
    }
};

// The pane is a widget and needs a full QApplication, which this macro creates.
QTEST_MAIN(TestDlgFind)
#include "tst_dlgfind.moc"
