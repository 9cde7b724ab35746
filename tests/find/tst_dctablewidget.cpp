/*
 * Checks the note table by itself, on a small plain model and a fake host: which context menu
 * entries it offers, which signals they send, where the menu opens and which mouse button counts
 * as a double-click. Each test gets a new model and table, while the host object stays and only
 * has its contents replaced. The table reads the editor state from the host when it builds the
 * menu, so a test sets selection and editorOpen first. Signals are counted with spies, and no note
 * is involved.
 */
#include "CDCTableWidget.h"
#include "CFakeFindHost.h"

#include <QAction>
#include <QApplication>
#include <QCursor>
#include <QMenu>
#include <QSignalSpy>
#include <QStandardItemModel>
#include <QStandardPaths>
#include <QTest>
#include <QTimer>

#include <memory>

class TestDCTableWidget : public QObject
{
    Q_OBJECT

private:
    CFakeFindHost host;
    std::unique_ptr<QStandardItemModel> model;
    std::unique_ptr<CDCTableWidget> table;

    // Texts come in menu order and the tests compare whole lists, so an extra, missing or
    // reordered entry fails.
    static QStringList entries(const QMenu &menu, bool enabled)
    {
        QStringList texts;
        for (const QAction *action : menu.actions()) {
            if (action->isEnabled() == enabled)
                texts << action->text();
        }
        return texts;
    }

    // visualRect() works in viewport coordinates, so the clicks must be sent to the viewport and
    // not to the table.
    QPoint cellCenter(int row) const { return table->visualRect(model->index(row, 0)).center(); }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void init()
    {
        host = CFakeFindHost();
        model = std::make_unique<QStandardItemModel>(2, 2);
        for (int row = 0; row < 2; ++row) {
            for (int column = 0; column < 2; ++column)
                model->setItem(row, column, new QStandardItem(QStringLiteral("r%1c%2").arg(row).arg(column)));
        }
        table = std::make_unique<CDCTableWidget>();
        table->setHost(&host);
        table->setModel(model.get());
        table->setSelectionMode(QAbstractItemView::SingleSelection);
        table->setSelectionBehavior(QAbstractItemView::SelectRows);
        table->setEditTriggers(QAbstractItemView::NoEditTriggers);
        table->resize(300, 200);
        table->show();
        // Cell positions and popups are only dependable once the window is really on screen.
        QVERIFY(QTest::qWaitForWindowExposed(table.get()));
    }

    void cleanup()
    {
        // The table goes first because it still points at the model.
        table.reset();
        model.reset();
    }

    void contextMenuOffersEntriesBySelectionAndEditor_data()
    {
        QTest::addColumn<bool>("selected");
        QTest::addColumn<bool>("editorOpen");
        QTest::addColumn<QStringList>("enabled");
        QTest::addColumn<QStringList>("disabled");

        const QStringList all{"New...", "Edit...", "Delete"};
        // The empty second list matters: without a row, Edit and Delete are left out of the menu,
        // not shown disabled.
        QTest::newRow("no row selected") << false << false << QStringList{"New..."} << QStringList{};
        QTest::newRow("row selected") << true << false << all << QStringList{};
        // An open editor removes nothing. It disables the entries that the selection would offer.
        QTest::newRow("row selected, editor open") << true << true << QStringList{} << all;
        QTest::newRow("no row selected, editor open") << false << true << QStringList{} << QStringList{"New..."};
    }

    void contextMenuOffersEntriesBySelectionAndEditor()
    {
        QFETCH(bool, selected);
        QFETCH(bool, editorOpen);
        QFETCH(QStringList, enabled);
        QFETCH(QStringList, disabled);

        if (selected)
            table->selectRow(1);
        host.editorOpen = editorOpen;

        std::unique_ptr<QMenu> menu(table->createContextMenu());
        QCOMPARE(entries(*menu, true), enabled);
        QCOMPARE(entries(*menu, false), disabled);
        for (const QAction *action : menu->actions())
            QVERIFY(action->shortcut().isEmpty());
    }

    void contextMenuEntriesEmitTheirSignals_data()
    {
        QTest::addColumn<QString>("entry");
        QTest::addColumn<QList<int>>("counts"); // newNote, editNote, deleteNote
        QTest::newRow("New...") << "New..." << QList<int>{1, 0, 0};
        QTest::newRow("Edit...") << "Edit..." << QList<int>{0, 1, 0};
        QTest::newRow("Delete") << "Delete" << QList<int>{0, 0, 1};
    }

    void contextMenuEntriesEmitTheirSignals()
    {
        QFETCH(QString, entry);
        QFETCH(QList<int>, counts);

        QSignalSpy newSpy(table.get(), &CDCTableWidget::newNote);
        QSignalSpy editSpy(table.get(), &CDCTableWidget::editNote);
        QSignalSpy deleteSpy(table.get(), &CDCTableWidget::deleteNote);
        // Edit and Delete are only in the menu when a row is selected. Without this, the loop
        // below would find nothing to trigger.
        table->selectRow(0);

        std::unique_ptr<QMenu> menu(table->createContextMenu());
        for (QAction *action : menu->actions()) {
            if (action->text() == entry)
                action->trigger();
        }
        // All three counts are compared at once, so an entry that also sends a second signal
        // fails. The extra parentheses keep the macro from splitting the list at its commas.
        QCOMPARE((QList<int>{int(newSpy.count()), int(editSpy.count()), int(deleteSpy.count())}), counts);
    }

    void contextMenuPopsUpAtMouseCursor()
    {
        QSignalSpy newSpy(table.get(), &CDCTableWidget::newNote);
        const QPoint cursor = table->mapToGlobal(QPoint(40, 40));
        QCursor::setPos(cursor);

        QPoint shownAt;
        // Set up before the request, because the menu runs its own event loop while open and only
        // a timer can act on it from there.
        QTimer::singleShot(0, this, [&] {
            auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
            if (!menu)
                return;
            // The position is read while the menu is still open. Triggering an action from code
            // does not close the menu, so close() must follow or the test would hang.
            shownAt = menu->pos();
            menu->actions().first()->trigger();
            menu->close();
        });
        // The requested point is ignored: the menu opens where the mouse is.
        emit table->customContextMenuRequested(QPoint(200, 150));

        QCOMPARE(newSpy.count(), 1);
        // Compared with the real pointer position, not with the cursor variable, as a platform may
        // refuse to move the pointer. The count above already proves that the timer found a menu.
        QCOMPARE(shownAt, QCursor::pos());
    }

    void doubleClickReportedForLeftButtonOnly_data()
    {
        QTest::addColumn<Qt::MouseButton>("button");
        QTest::addColumn<int>("reports");
        QTest::newRow("left") << Qt::LeftButton << 1;
        QTest::newRow("right") << Qt::RightButton << 0;
        QTest::newRow("middle") << Qt::MiddleButton << 0;
    }

    void doubleClickReportedForLeftButtonOnly()
    {
        QFETCH(Qt::MouseButton, button);
        QFETCH(int, reports);

        QSignalSpy spy(table.get(), &QAbstractItemView::doubleClicked);
        // The first click, then the second one reported as a double-click.
        QTest::mouseClick(table->viewport(), button, {}, cellCenter(1));
        QTest::mouseDClick(table->viewport(), button, {}, cellCenter(1));
        // The first click must not be reported, so a left double-click gives one report and not
        // two.
        QCOMPARE(spy.count(), reports);
    }
};

QTEST_MAIN(TestDCTableWidget)
#include "tst_dctablewidget.moc"
