/*
 * Drives the note editing panel the way a user would and checks what it shows, saves, imports and
 * exports. The tests build a TestEditNote, whose overridden questions are answered from plain
 * fields, load it with setNote(), act on its widgets or slots, and then read the widgets or the
 * copy handed over by the accepted signal. That copy has to be taken while the signal is being
 * handled, which the save() helper does. The tests share one settings object, installed globally
 * by initTestCase(), and init() puts two of its editor values back before every run. Tables in the
 * _data slots supply the rows.
 */
#include "CAlarmListEdit.h"
#include "CAttachmentListWidget.h"
#include "CDlgEditNote.h"
#include "CImageTextEdit.h"
#include "CNoteItem.h"
#include "CSettings.h"

#include <QAction>
#include <QClipboard>
#include <QComboBox>
#include <QListWidget>
#include <QGuiApplication>
#include <QMimeData>
#include <QTextList>
#include <QDateEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPointer>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QFileInfo>
#include <QTest>
#include <QTextBlock>
#include <QTimeEdit>
#include <QToolBar>
#include <QWidgetAction>

#include <memory>

namespace {

// The panel with its dialogs answered by the test instead of a user.
class TestEditNote : public CDlgEditNote
{
public:
    using CDlgEditNote::CDlgEditNote;

    // Path given back by askImportFileName(). Left null, it stands for a dialog the user
    // cancelled.
    QString importName;
    // Path given back by askExportFileName(), null for a cancelled dialog as with the import name.
    QString exportName;
    // Counts import and export questions together, so a test can tell a cancelled dialog from one
    // that was not opened at all.
    int fileDialogs = 0;
    // The proposal the panel passed in, noted before the answer is returned, so it can be checked
    // even when the export is then refused.
    QString suggestedName;
    // A default QColor is invalid, which askColor() reports as a cancelled dialog.
    QColor colour;
    QFont font;
    // Empty means that the address dialog was cancelled.
    QString linkUrl;
    QStringList messages; // "kind|title|text"
    // Discard lets a test edit something and then call onCancel() without first setting up an
    // answer.
    CloseAnswer closeAnswer = CloseAnswer::Discard;
    // Tells whether the question came up at all, which the signals alone cannot show.
    int closeQuestions = 0;

protected:
    // Replaces the file dialog, which would otherwise wait for a user and stall the run.
    QString askImportFileName() override
    {
        ++fileDialogs;
        return importName;
    }
    QString askExportFileName(const QString &suggested) override
    {
        ++fileDialogs;
        suggestedName = suggested;
        return exportName;
    }
    // The chosen colour is written in either case; the return value is what tells the panel
    // whether to use it.
    bool askColor(const QColor &, QColor *chosen) override
    {
        *chosen = colour;
        return colour.isValid();
    }
    // Counts as accepted when the font names a family, so the tests that need an answer set a
    // complete font first.
    bool askFont(const QFont &, QFont *chosen) override
    {
        *chosen = font;
        return !font.family().isEmpty();
    }
    bool askLinkUrl(const QString &, QString *chosen) override
    {
        *chosen = linkUrl;
        return !linkUrl.isEmpty();
    }
    // Kind, title and text are joined in one string, so a single comparison covers all three, for
    // example "critical|Error|Title is empty.".
    void showCritical(const QString &title, const QString &text) override
    {
        messages.append(QStringLiteral("critical|") + title + QLatin1Char('|') + text);
    }
    void showWarning(const QString &title, const QString &text) override
    {
        messages.append(QStringLiteral("warning|") + title + QLatin1Char('|') + text);
    }
    // The count goes up before the answer is returned, so it includes the questions answered with
    // Keep.
    CloseAnswer askCloseWithChanges() override
    {
        ++closeQuestions;
        return closeAnswer;
    }
};

// Builds a source note with ids that are easy to recognise: 7 locally and 41 on the server. Tests
// compare them with the saved copy to see that the identity of the note was carried over.
std::unique_ptr<CNoteItem> makeNote(int type, const QString &title, const QDateTime &setAt, const QByteArray &content,
                                    int state = StateSynced)
{
    auto note = std::make_unique<CNoteItem>();
    note->setType(type);
    note->setTitle(title);
    note->setSetAt(setAt);
    note->setContent(content);
    // A note in StateNew has not been uploaded, so it gets 0 here; in any other state it gets 41.
    note->setServerId(state == StateNew ? 0 : 41);
    note->setLocalId(7);
    note->setState(state);
    return note;
}

// Looks an action up by its exact text, as the panel has no accessor for single actions. The
// callers use the result without a null check, so the name passed in must match an action of the
// toolbar. Hidden actions are found too, because they still belong to the toolbar.
QAction *actionNamed(const CDlgEditNote &panel, const QString &text)
{
    const auto actions = panel.toolBar()->actions();
    for (QAction *action : actions) {
        if (action->text() == text)
            return action;
    }
    return nullptr;
}

// Runs Save and keeps what the panel hands over.
std::unique_ptr<CNoteItem> save(TestEditNote &panel)
{
    // Stays null when onOk() refuses to save, for example on a blank title; callers check the
    // result before they read it.
    std::unique_ptr<CNoteItem> taken;
    // The copy is claimed inside the handler because the panel gives up its working copy once the
    // signal has been handled. After onOk() returns, takeEditedCopy() would come too late.
    const auto connection = QObject::connect(&panel, &CDlgEditNote::accepted, &panel,
                                             [&](CNoteItem *) { taken.reset(panel.takeEditedCopy()); });
    panel.onOk();
    // The handler refers to the local variable above, so it must not stay connected after this
    // function returns; a second save on the same panel would write through a dead reference.
    QObject::disconnect(connection);
    return taken;
}

// A cursor reports the format of the character before it, so the character at an index is read
// from the position after it: index 0 is read at position 1.
QTextCharFormat formatAt(const QTextDocument *document, int index)
{
    // QTextCursor takes a non-const document even for reading. Nothing is changed through this
    // cursor.
    QTextCursor cursor(const_cast<QTextDocument *>(document));
    cursor.setPosition(index + 1);
    return cursor.charFormat();
}

} // namespace

// Qt Test calls the private slots by name. A slot ending in _data fills a table, and the slot
// without the suffix runs once per row, with init() before each of those runs.
class tst_DlgEditNote : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<QTemporaryDir> m_home;
    // Owned here through a raw pointer: created in initTestCase() and deleted in
    // cleanupTestCase(). The panels reach the same object through the global setting.
    CSettings *m_settings = nullptr;

private slots:
    // The order matters. The environment has to point into the temporary directory before the
    // settings object is made, or anything that looks up its paths at construction would find the
    // real home directory of whoever runs the tests.
    void initTestCase()
    {
        QStandardPaths::setTestModeEnabled(true);
        m_home = std::make_unique<QTemporaryDir>();
        QVERIFY(m_home->isValid());
        qputenv("HOME", QFile::encodeName(m_home->path()));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(m_home->filePath(QStringLiteral("config"))));
        qputenv("XDG_DATA_HOME", QFile::encodeName(m_home->filePath(QStringLiteral("data"))));
        // A file created with a relative name then lands in the temporary directory and not in the
        // build tree.
        QDir::setCurrent(m_home->path());
        m_settings = new CSettings(QStringLiteral("Vantrel Software"), QStringLiteral("Mirelo"));
        setGlobalSettings(m_settings);
    }

    void cleanupTestCase()
    {
        // The global pointer is cleared before the object goes, so it does not point at deleted
        // memory in between.
        setGlobalSettings(nullptr);
        delete m_settings;
    }

    // Tests change these values directly, and toggling the mode action writes the mode back to the
    // settings, so without this the outcome would depend on the order of the tests. Other settings
    // are not put back here: a test that needs one sets it itself, as alarmsAreEdited() does with
    // the default alarm.
    void init()
    {
        m_settings->setEditNoteHtml(true);
        m_settings->setEditNoteFontSize(12);
    }

    // A new note's alarms follow its type until they are edited; a saved note keeps the list.
    void alarmsAreEdited_data()
    {
        // Minutes before the appointment that a new schedule is given without being asked.
        QTest::addColumn<int>("defaultLead");
        QTest::addColumn<bool>("existing");
        QTest::addColumn<QString>("steps"); // s: schedule, n: note, a: add 2 hours, r: remove the first
        QTest::addColumn<QList<int>>("saved");
        QTest::newRow("new schedule gets the default") << 15 << false << "s" << QList<int>{15};
        QTest::newRow("default of none") << CSettings::kNoDefaultAlarm << false << "s" << QList<int>{};
        // The default comes with the switch to schedule and leaves again with the switch back to
        // note, as nobody edited the list in between.
        QTest::newRow("new note gets none") << 15 << false << "sn" << QList<int>{};
        // The schedule starts with 15, two hours add 120, and from then on the list counts as
        // edited, so going back to note keeps both.
        QTest::newRow("added alarm stays with the type") << 15 << false << "san" << QList<int>{15, 120};
        // Emptying the list is an edit as well. Switching to note and back to schedule must not
        // bring the default of 15 back.
        QTest::newRow("removed default stays removed") << 15 << false << "srns" << QList<int>{};
        // The source is a plain note with its own alarms; turning it into a schedule must not add
        // the default of 30.
        QTest::newRow("existing note keeps its own") << 30 << true << "s" << QList<int>{0, 1440};
        // The added 120 is expected between 0 and 1440, so the saved list is in ascending order
        // and not in the order of entry.
        QTest::newRow("existing note, one added") << 30 << true << "a" << QList<int>{0, 120, 1440};
    }
    void alarmsAreEdited()
    {
        QFETCH(int, defaultLead);
        QFETCH(bool, existing);
        QFETCH(QString, steps);
        QFETCH(QList<int>, saved);
        // Set before the panel is built and loaded, so that the default is in place when the type
        // button is clicked.
        m_settings->setDefaultAlarmMinutes(defaultLead);
        CNoteItem source;
        source.setTitle(QStringLiteral("dentist"));
        source.setType(TypeNote);
        source.setSetAt(QDateTime(QDate(2027, 3, 10), QTime(0, 0)));
        CNoteAlarms alarms;
        alarms.minutesBefore = {0, 1440};
        // A value that the editor does not show, used below to see that saving keeps it for an
        // existing note.
        alarms.acknowledgedUpTo = QDateTime(QDate(2027, 3, 9), QTime(9, 0));
        source.setAlarms(alarms);
        TestEditNote panel;
        panel.setNote(existing ? &source : nullptr);
        // Needed in every row, since a blank title would block the save and a new note starts with
        // one.
        panel.titleField()->setText(QStringLiteral("dentist"));
        CAlarmListEdit *edit = panel.alarmsField();
        for (const QChar step : steps) {
            if (step == QLatin1Char('s'))
                panel.scheduleButton()->click();
            else if (step == QLatin1Char('n'))
                panel.noteButton()->click();
            else if (step == QLatin1Char('a')) {
                // Index 1 is hours, so the amount of 2 becomes 120 minutes in the saved list. The
                // unit is chosen first because the highest amount allowed goes by the unit.
                edit->unitField()->setCurrentIndex(1);
                edit->amountField()->setValue(2);
                edit->addButton()->click();
            } else if (step == QLatin1Char('r')) {
                // Removal works on the current row, so a row has to be chosen before the button is
                // clicked.
                edit->list()->setCurrentRow(0);
                edit->removeButton()->click();
            }
        }
        // Four weeks at most in any unit.
        edit->unitField()->setCurrentIndex(2);
        // Index 2 is days, so four weeks come to 28.
        QCOMPARE(edit->amountField()->maximum(), 28);
        // The copy is gone once the signal is handled.
        CNoteAlarms handedOver;
        int accepted = 0;
        connect(&panel, &CDlgEditNote::accepted, this, [&](CNoteItem *copy) {
            handedOver = copy->alarms();
            ++accepted;
        });
        panel.saveButton()->click();
        // Checked before the list, because a row that expects no alarms would also pass if the
        // signal had not been sent.
        QCOMPARE(accepted, 1);
        QCOMPARE(handedOver.minutesBefore, saved);
        // The answers to its reminders are the note's, not the editor's.
        QCOMPARE(handedOver.acknowledgedUpTo, existing ? alarms.acknowledgedUpTo : QDateTime());
    }

    void panelIsBuiltWithItsControls_data()
    {
        QTest::addColumn<bool>("htmlMode");
        QTest::newRow("rich mode") << true;
        QTest::newRow("source mode") << false;
    }

    // Looks at the panel as constructed, before a note is loaded, and only then loads a new one to
    // check what is visible. Both editor modes are covered because the mode decides which
    // formatting controls are enabled.
    void panelIsBuiltWithItsControls()
    {
        QFETCH(bool, htmlMode);
        m_settings->setEditNoteHtml(htmlMode);
        TestEditNote panel;

        // The toolbar is flattened to a list of strings, with "|" for a separator and "[size]" for
        // the embedded size box, so that one comparison covers contents, order and grouping.
        QStringList items;
        const auto actions = panel.toolBar()->actions();
        for (QAction *action : actions) {
            if (action->isSeparator())
                items << QStringLiteral("|");
            else if (qobject_cast<QWidgetAction *>(action))
                items << QStringLiteral("[size]");
            else
                items << action->text();
        }
        QCOMPARE(items, (QStringList{"Undo",
                                     "Redo",
                                     "|",
                                     "Cut",
                                     "Copy",
                                     "Paste",
                                     "Add Attachment",
                                     "Delete Attachment",
                                     "|",
                                     "Text color",
                                     "Text font",
                                     "[size]",
                                     "|",
                                     "Plain or HTML text",
                                     "|",
                                     "Import note content",
                                     "Export note content",
                                     "|",
                                     "Bold",
                                     "Italic",
                                     "Underline",
                                     "Strike through",
                                     "Bulleted list",
                                     "Numbered list",
                                     "Link"}));
        // Separators and the size box are left out, as they carry no text or icon of their own to
        // check.
        for (QAction *action : actions) {
            if (!action->isSeparator() && !qobject_cast<QWidgetAction *>(action)) {
                QCOMPARE(action->toolTip(), action->text());
                QVERIFY2(!action->icon().isNull(), qPrintable(action->text()));
            }
        }
        QVERIFY(!panel.saveButton()->icon().isNull());
        QVERIFY(!panel.cancelButton()->icon().isNull());

        // No note has been loaded yet, so there is nothing to undo or redo.
        QVERIFY(!actionNamed(panel, "Undo")->isEnabled());
        QVERIFY(!actionNamed(panel, "Redo")->isEnabled());
        QVERIFY(!actionNamed(panel, "Add Attachment")->isVisible());
        QVERIFY(!actionNamed(panel, "Delete Attachment")->isVisible());
        QVERIFY(!actionNamed(panel, "Delete Attachment")->isEnabled());
        // A checked action means source mode, so its state is the opposite of the htmlMode
        // setting.
        QAction *html = actionNamed(panel, "Plain or HTML text");
        QVERIFY(html->isCheckable());
        QCOMPARE(html->isChecked(), !htmlMode);
        QCOMPARE(actionNamed(panel, "Text color")->isEnabled(), htmlMode);
        QCOMPARE(actionNamed(panel, "Text font")->isEnabled(), htmlMode);
        QCOMPARE(panel.sizeBox()->isEnabled(), htmlMode);
        // Character formats, lists and links make sense in rich mode; in source mode the text is
        // markup, so these actions must be disabled.
        for (const char *format :
             {"Bold", "Italic", "Underline", "Strike through", "Bulleted list", "Numbered list", "Link"}) {
            QAction *action = actionNamed(panel, QString::fromLatin1(format));
            QVERIFY(action->isCheckable());
            QVERIFY(!action->isChecked());
            QCOMPARE(action->isEnabled(), htmlMode);
        }
        // Only the editor's own shortcuts, and only while the focus is inside the panel.
        QCOMPARE(actionNamed(panel, "Bold")->shortcut(), QKeySequence(QKeySequence::Bold));
        QCOMPARE(actionNamed(panel, "Italic")->shortcut(), QKeySequence(QKeySequence::Italic));
        QCOMPARE(actionNamed(panel, "Underline")->shortcut(), QKeySequence(QKeySequence::Underline));
        QCOMPARE(actionNamed(panel, "Bold")->shortcutContext(), Qt::WidgetWithChildrenShortcut);
        // Strike through has no standard key sequence in Qt, and the panel is expected not to make
        // one up.
        QVERIFY(actionNamed(panel, "Strike through")->shortcut().isEmpty());
        QCOMPARE(panel.sizeBox()->minimum(), 5);
        QCOMPARE(panel.sizeBox()->maximum(), 120);

        QVERIFY(panel.noteButton()->isChecked());
        // Month and day are written without a leading zero, whereas the time keeps two digits: 6
        // May 2024 reads 2024-5-6 and five past nine reads 09:05.
        QCOMPARE(panel.dateField()->displayFormat(), QStringLiteral("yyyy-M-d"));
        QCOMPARE(panel.timeField()->displayFormat(), QStringLiteral("HH:mm"));
        QCOMPARE(panel.saveButton()->toolTip(), QStringLiteral("Save"));
        QCOMPARE(panel.cancelButton()->toolTip(), QStringLiteral("Cancel"));
        // The button shows just its icon, so the tooltip is the place where its name can be read.
        QVERIFY(panel.saveButton()->text().isEmpty());

        // The panel has to be shown before visibility is checked: isVisible() is false for every
        // child of a hidden window, so the negative checks below would pass without proving
        // anything.
        panel.setNote(nullptr);
        panel.show();
        QVERIFY(!panel.attachmentPane()->isVisible());
        QVERIFY(!panel.timeField()->isVisible());
        QVERIFY(panel.contentEditor()->isVisible());
        QCOMPARE(panel.windowTitle(), QStringLiteral("New Note"));
    }

    void saveSetsTypeAndTime_data()
    {
        QTest::addColumn<bool>("schedule");
        QTest::addColumn<int>("type");
        QTest::addColumn<QTime>("time");
        // The test enters 14:35 in both rows. A plain note must drop it and be stored at midnight
        // of its day.
        QTest::newRow("note ignores the time field") << false << int(TypeNote) << QTime(0, 0);
        QTest::newRow("schedule takes the time field") << true << int(TypeSchedule) << QTime(14, 35);
    }

    void saveSetsTypeAndTime()
    {
        QFETCH(bool, schedule);
        QFETCH(int, type);
        QFETCH(QTime, time);

        TestEditNote panel;
        panel.setNote(nullptr);
        // The day is given between setNote() and loadFields(), so that the fields are filled with
        // it.
        panel.setDate(QDate(2024, 5, 6));
        panel.loadFields();
        panel.show();
        // Spaces and tabs at both ends are trimmed on saving: "  Lunch \t" is stored as "Lunch".
        panel.titleField()->setText(QStringLiteral("  Lunch \t"));
        (schedule ? panel.scheduleButton() : panel.noteButton())->click();
        QCOMPARE(panel.timeField()->isVisible(), schedule);
        // Set in the plain note case too, where the field is hidden, to show that its value is not
        // used.
        panel.timeField()->setTime(QTime(14, 35));

        const auto copy = save(panel);
        QVERIFY(copy);
        QCOMPARE(copy->title(), QStringLiteral("Lunch"));
        QCOMPARE(copy->type(), type);
        QCOMPARE(copy->setAt(), QDateTime(QDate(2024, 5, 6), time));
        QCOMPARE(copy->state(), int(StateNew));
        QVERIFY(copy->attachments().isEmpty());
        // The handler took the working copy, so the panel must no longer hold one.
        QVERIFY(!panel.editedCopy());
    }

    void savedStateFollowsTheSource_data()
    {
        QTest::addColumn<bool>("hasSource");
        QTest::addColumn<int>("sourceState");
        QTest::addColumn<int>("expected");
        // The source state in this row is a filler, since no source note is passed to the panel.
        QTest::newRow("new note") << false << 0 << int(StateNew);
        // A note that the server does not know yet must stay new after an edit; as modified it
        // would look like a note that had been uploaded.
        QTest::newRow("never uploaded stays new") << true << int(StateNew) << int(StateNew);
        QTest::newRow("synced becomes modified") << true << int(StateSynced) << int(StateModified);
        QTest::newRow("modified stays modified") << true << int(StateModified) << int(StateModified);
        // Saving a local edit replaces the mark for a change on the server with the mark for a
        // local change.
        QTest::newRow("server modified becomes modified") << true << int(StateServerModified) << int(StateModified);
    }

    void savedStateFollowsTheSource()
    {
        QFETCH(bool, hasSource);
        QFETCH(int, sourceState);
        QFETCH(int, expected);

        auto source = makeNote(TypeNote, "T", QDateTime(QDate(2024, 1, 2), QTime(0, 0)), "<p>c</p>", sourceState);
        TestEditNote panel;
        panel.setNote(hasSource ? source.get() : nullptr);
        // Makes the copy differ from the source, so the check further down can tell whether the
        // edit leaked into the source.
        panel.titleField()->setText(QStringLiteral("T2"));
        QCOMPARE(panel.windowTitle(), hasSource ? QStringLiteral("Edit Note") : QStringLiteral("New Note"));
        QCOMPARE(panel.sourceNote(), hasSource ? source.get() : nullptr);

        const auto copy = save(panel);
        QVERIFY(copy);
        QCOMPARE(copy->state(), expected);
        if (hasSource) {
            // Editing must not change the identity of the note. For the row in StateNew the server
            // id compared here is 0, otherwise it is 41.
            QCOMPARE(copy->localId(), source->localId());
            QCOMPARE(copy->serverId(), source->serverId());
            // The source itself is left for the store to update.
            QCOMPARE(source->title(), QStringLiteral("T"));
            QCOMPARE(source->state(), sourceState);
        }
    }

    // A title of nothing but spaces and tabs counts as empty. The save is refused with a message,
    // no signal is sent, and the working copy and the typed text stay so that the user can go on
    // editing.
    void blankTitleBlocksSave()
    {
        TestEditNote panel;
        panel.setNote(nullptr);
        panel.titleField()->setText(QStringLiteral(" \t "));
        QSignalSpy accepted(&panel, &CDlgEditNote::accepted);
        panel.onOk();
        QCOMPARE(accepted.size(), 0);
        QCOMPARE(panel.messages, QStringList{QStringLiteral("critical|Error|Title is empty.")});
        QVERIFY(panel.editedCopy());
        QCOMPARE(panel.titleField()->text(), QStringLiteral(" \t "));
    }

    void contentFollowsTheDocument_data()
    {
        QTest::addColumn<QString>("edit");
        QTest::newRow("text") << QStringLiteral("text");
        QTest::newRow("picture only") << QStringLiteral("picture");
        QTest::newRow("emptied") << QStringLiteral("empty");
    }

    // The three rows separate real text, a document whose only content is a picture, and one with
    // nothing left. A picture has no letters but still counts as content and must not be stored as
    // an empty note.
    void contentFollowsTheDocument()
    {
        QFETCH(QString, edit);

        auto source = makeNote(TypeNote, "T", QDateTime(QDate(2024, 1, 2), QTime(0, 0)), "<p>old</p>");
        TestEditNote panel;
        panel.setNote(source.get());
        CImageTextEdit *editor = panel.contentEditor();
        // The old content is removed through the cursor, as a user would delete it, rather than by
        // loading another document.
        editor->selectAll();
        editor->textCursor().removeSelectedText();
        if (edit == QLatin1String("text"))
            editor->insertPlainText(QStringLiteral("new"));
        else if (edit == QLatin1String("picture")) {
            QImage image(2, 2, QImage::Format_ARGB32);
            image.fill(Qt::red);
            editor->insertImage(image);
        }
        // Read before saving, as the expected content is exactly what the editor held at that
        // moment, encoded as UTF-8.
        const QByteArray html = editor->toHtml().toUtf8();

        const auto copy = save(panel);
        QVERIFY(copy);
        if (edit == QLatin1String("empty")) {
            // An empty document still yields a full HTML skeleton from toHtml(). The note must
            // store no bytes instead, with size and checksum to match.
            QVERIFY(copy->content().isEmpty());
            QCOMPARE(copy->contentSize(), 0);
            QCOMPARE(copy->md5(), QStringLiteral("d41d8cd98f00b204e9800998ecf8427e"));
        } else {
            QCOMPARE(copy->content(), html);
            QCOMPARE(copy->contentSize(), html.size());
            // Size and checksum have to be worked out from the new bytes; values left over from
            // the source content would fail here.
            QCOMPARE(copy->md5(), CEntityItem::md5Of(html));
        }
        // The picture is embedded in the markup as base64 PNG data, so the note needs no separate
        // image file.
        if (edit == QLatin1String("picture"))
            QVERIFY(copy->content().contains("data:image/png;base64,"));
    }

    // In source mode the text is the content itself. It is stored as typed, without escaping, so
    // "&" must not turn into "&amp;", and without the HTML document frame around it.
    void sourceModeStoresTypedBytes()
    {
        m_settings->setEditNoteHtml(false);
        TestEditNote panel;
        panel.setNote(nullptr);
        panel.show();
        // A new note shows an empty editor in source mode too, not the markup of an empty
        // document.
        QCOMPARE(panel.contentEditor()->toPlainText(), QString());
        panel.titleField()->setText(QStringLiteral("Bold"));
        QTest::keyClicks(panel.contentEditor(), QStringLiteral("<b>x</b> & y"));

        const auto copy = save(panel);
        QVERIFY(copy);
        QCOMPARE(copy->content(), QStringLiteral("<b>x</b> & y").toUtf8());
    }

    // Goes from source to rich mode and back on one panel, checking the content, the enabled
    // controls and the stored setting at each stop.
    void switchingModesConvertsTheContent()
    {
        m_settings->setEditNoteHtml(false);
        TestEditNote panel;
        panel.setNote(nullptr);
        panel.show();
        QTest::keyClicks(panel.contentEditor(), QStringLiteral("<b>x</b>y"));
        QAction *html = actionNamed(panel, "Plain or HTML text");

        html->trigger(); // to rich mode
        QVERIFY(!html->isChecked());
        // The toggle also writes the mode to the settings.
        QVERIFY(m_settings->editNoteHtml());
        QVERIFY(actionNamed(panel, "Text color")->isEnabled());
        QVERIFY(panel.sizeBox()->isEnabled());
        // The typed tags have been parsed: "<b>x</b>y" now reads "xy", with index 0 bold and index
        // 1 not.
        QCOMPARE(panel.contentEditor()->toPlainText(), QStringLiteral("xy"));
        QCOMPARE(formatAt(panel.contentEditor()->document(), 0).fontWeight(), int(QFont::Bold));
        QVERIFY(formatAt(panel.contentEditor()->document(), 1).fontWeight() != int(QFont::Bold));

        html->trigger(); // back to source mode
        QVERIFY(html->isChecked());
        QVERIFY(!m_settings->editNoteHtml());
        QVERIFY(!actionNamed(panel, "Text font")->isEnabled());
        QVERIFY(!panel.sizeBox()->isEnabled());
        // The way back does not restore what was typed. The source is now the complete document as
        // Qt writes it, where the bold tag has become a font-weight style.
        const QString sourceText = panel.contentEditor()->toPlainText();
        QVERIFY(sourceText.startsWith(QStringLiteral("<!DOCTYPE HTML")));
        QVERIFY(sourceText.contains(QStringLiteral("font-weight")));
    }

    void loadFieldsShowsTheNote_data()
    {
        QTest::addColumn<bool>("htmlMode");
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<QString>("shown");

        QTest::newRow("rich") << true << QByteArray("<p><b>bold</b> text</p>") << QStringLiteral("bold text");
        // The length of 19 is passed because the literal holds a zero byte: 9 bytes before it, the
        // zero itself and 9 after it. Without the length the array would end at the zero and the
        // second paragraph would not be in the test at all.
        QTest::newRow("rich, stops at a zero byte")
            << true << QByteArray("<p>ab</p>\0<p>cd</p>", 19) << QStringLiteral("ab");
        // The expected text is left empty here because the test looks for fragments of the
        // generated source instead.
        QTest::newRow("source") << false << QByteArray("<p><b>bold</b></p>") << QString();
    }

    void loadFieldsShowsTheNote()
    {
        QFETCH(bool, htmlMode);
        QFETCH(QByteArray, content);
        QFETCH(QString, shown);
        m_settings->setEditNoteHtml(htmlMode);

        auto note = makeNote(TypeSchedule, "Meet", QDateTime(QDate(2023, 11, 30), QTime(9, 5)), content);
        TestEditNote panel;
        panel.setNote(note.get());
        panel.show();
        QCOMPARE(panel.titleField()->text(), QStringLiteral("Meet"));
        QCOMPARE(panel.dateField()->date(), QDate(2023, 11, 30));
        QVERIFY(panel.scheduleButton()->isChecked());
        QCOMPARE(panel.timeField()->time(), QTime(9, 5));
        QVERIFY(panel.timeField()->isVisible());
        const QString text = panel.contentEditor()->toPlainText();
        if (htmlMode) {
            QCOMPARE(text, shown);
        } else {
            // Source mode does not show the stored bytes as they are. The content has passed
            // through a document, so the bold tag comes out as a styled span.
            QVERIFY(text.startsWith(QStringLiteral("<!DOCTYPE HTML")));
            QVERIFY(text.contains(QStringLiteral(">bold</span>")));
        }
    }

    // Uses the same panel for a schedule at 14:30 first and then for a new note, to catch values
    // that the first one leaves behind in the title, type, time or content.
    void newNoteStartsEmpty()
    {
        auto schedule = makeNote(TypeSchedule, "Dentist appointment", QDateTime(QDate(2024, 3, 4), QTime(14, 30)),
                                 "<p>a</p>");
        TestEditNote panel;
        panel.setNote(schedule.get());
        panel.show();
        // Ends the first editing session before the panel is hidden and loaded again.
        panel.onCancel();
        panel.hide();

        panel.setNote(nullptr);
        panel.setDate(QDate(2024, 6, 7));
        panel.loadFields();
        panel.show();
        QCOMPARE(panel.titleField()->text(), QString());
        QVERIFY(panel.noteButton()->isChecked());
        QVERIFY(!panel.timeField()->isVisible());
        // The field is hidden for a plain note, but its old value would come back as soon as the
        // type is switched, so it has to be reset as well.
        QCOMPARE(panel.timeField()->time(), QTime(0, 0));
        QCOMPARE(panel.dateField()->date(), QDate(2024, 6, 7));
        QCOMPARE(panel.contentEditor()->toPlainText(), QString());
        QCOMPARE(panel.editedCopy()->state(), int(StateNew));
        // Filling the fields from code must not count as an edit, or closing an untouched new note
        // would raise the question about changes.
        QVERIFY(!panel.isChanged());

        // Saved as a schedule, it gets the time typed now, not the old 14:30.
        panel.titleField()->setText(QStringLiteral("Shopping list"));
        panel.scheduleButton()->click();
        const auto copy = save(panel);
        QCOMPARE(copy->setAt(), QDateTime(QDate(2024, 6, 7), QTime(0, 0)));
    }

    void typedTimesAreTaken_data()
    {
        QTest::addColumn<QString>("typed");
        // Position of the text cursor in the field before typing starts.
        QTest::addColumn<int>("cursor"); // -1: everything selected
        QTest::addColumn<QTime>("time");
        QTest::newRow("14:30 from the start") << "14:30" << 0 << QTime(14, 30);
        QTest::newRow("9:05 from the start") << "9:05" << 0 << QTime(9, 5);
        // Typing begins behind the first digit of the hour, where a user may have clicked; the
        // result must be the same as from the start.
        QTest::newRow("14:30 inside the hour") << "14:30" << 1 << QTime(14, 30);
        QTest::newRow("9:05 over a selection") << "9:05" << -1 << QTime(9, 5);
        QTest::newRow("23:59 over a selection") << "23:59" << -1 << QTime(23, 59);
        QTest::newRow("0:00") << "0:00" << 0 << QTime(0, 0);
        // Without a colon the first two digits fill the hour and the next two the minutes, so 1430
        // gives 14:30.
        QTest::newRow("digits only") << "1430" << 0 << QTime(14, 30);
    }

    void typedTimesAreTaken()
    {
        QFETCH(QString, typed);
        QFETCH(int, cursor);
        QFETCH(QTime, time);
        TestEditNote panel;
        panel.setNote(nullptr);
        // Makes it a schedule first, because the time field is hidden for a plain note and a
        // hidden field cannot be typed into.
        panel.scheduleButton()->click();
        panel.show();
        QTimeEdit *field = panel.timeField();
        // A starting time that differs from the result of every row, so a field that ignored the
        // keys would fail.
        field->setTime(QTime(10, 20));
        field->setFocus();
        // The cursor position belongs to the line edit inside the QTimeEdit, which has no setter
        // of its own for it.
        auto *line = field->findChild<QLineEdit *>();
        QVERIFY(line);
        if (cursor < 0)
            field->selectAll();
        else
            line->setCursorPosition(cursor);
        QTest::keyClicks(field, typed);
        // Return makes the field take over what was typed before the value is read.
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field->time(), time);
    }

    // The field reads 09:00, and Right steps from the hour to the minutes, Left back.
    void arrowKeysStepBetweenHourAndMinutes()
    {
        TestEditNote panel;
        panel.setNote(nullptr);
        panel.scheduleButton()->click();
        panel.show();
        QTimeEdit *field = panel.timeField();
        field->setTime(QTime(9, 0));
        // The display pads the hour to two digits, which fixes where the sections start for the
        // key presses that follow.
        QCOMPARE(field->findChild<QLineEdit *>()->text(), QStringLiteral("09:00"));
        field->setFocus();
        field->findChild<QLineEdit *>()->setCursorPosition(0);
        // From in front of the first digit, one press has to reach the minutes instead of moving
        // by a single character.
        QTest::keyClick(field, Qt::Key_Right);
        QCOMPARE(field->currentSection(), QDateTimeEdit::MinuteSection);
        // The digits replace the section that the arrow key moved to. Minutes are typed first and
        // the hour second, so 09:00 ends up as 11:45.
        QTest::keyClicks(field, QStringLiteral("45"));
        QTest::keyClick(field, Qt::Key_Left);
        QCOMPARE(field->currentSection(), QDateTimeEdit::HourSection);
        QTest::keyClicks(field, QStringLiteral("11"));
        QTest::keyClick(field, Qt::Key_Return);
        QCOMPARE(field->time(), QTime(11, 45));
    }

    void undoHistoryStartsEmptyOnShow()
    {
        auto first = makeNote(TypeNote, "1", QDateTime(QDate(2024, 1, 1), QTime(0, 0)), "<p>one</p>");
        auto second = makeNote(TypeNote, "2", QDateTime(QDate(2024, 1, 2), QTime(0, 0)), "<p>two</p>");
        TestEditNote panel;
        // Looked up once and used for both notes, since the panel and its actions live through the
        // whole test.
        QAction *undo = actionNamed(panel, "Undo");
        QAction *redo = actionNamed(panel, "Redo");

        panel.setNote(first.get());
        panel.show();
        QVERIFY(!undo->isEnabled());
        QVERIFY(!redo->isEnabled());
        // One typed letter makes undo available, and undoing it makes redo available, so there is
        // a history on both sides that the next note could wrongly inherit.
        QTest::keyClicks(panel.contentEditor(), QStringLiteral("z"));
        QVERIFY(undo->isEnabled());
        undo->trigger();
        QVERIFY(redo->isEnabled());
        panel.onCancel();
        panel.hide();

        panel.setNote(second.get());
        panel.loadFields();
        panel.show();
        // An undo carried over from the first note could put its text into the second one.
        QVERIFY(!undo->isEnabled());
        QVERIFY(!redo->isEnabled());
        // The document is asked as well, because a disabled action alone would not show that the
        // history was cleared.
        QVERIFY(!panel.contentEditor()->document()->isUndoAvailable());
        QCOMPARE(panel.contentEditor()->toPlainText(), QStringLiteral("two"));
    }

    // Walks the changed flag through loading, a click without effect, a real change, a reload and
    // a cancel.
    void changedFlagFollowsEdits()
    {
        auto note = makeNote(TypeNote, "N", QDateTime(QDate(2024, 1, 1), QTime(0, 0)), "<p>n</p>");
        TestEditNote panel;
        panel.setNote(note.get());
        panel.show();
        QVERIFY(!panel.isChanged());
        panel.noteButton()->click(); // same type as the copy
        QVERIFY(!panel.isChanged());
        panel.scheduleButton()->click();
        QVERIFY(panel.isChanged());
        // Hiding and showing the panel begins a fresh session, so the flag from the type change
        // must be gone.
        panel.hide();
        panel.show();
        QVERIFY(!panel.isChanged());
        QTest::keyClicks(panel.contentEditor(), QStringLiteral("x"));
        QVERIFY(panel.isChanged());
        // The default answer, Discard, lets the cancel go through and clears the flag.
        panel.onCancel();
        QVERIFY(!panel.isChanged());
    }

    void saveHandsTheCopyOver_data()
    {
        QTest::addColumn<bool>("taken");
        QTest::newRow("taken by the handler") << true;
        QTest::newRow("not taken") << false;
    }

    void saveHandsTheCopyOver()
    {
        QFETCH(bool, taken);

        TestEditNote panel;
        panel.setNote(nullptr);
        panel.titleField()->setText(QStringLiteral("T"));
        // A QPointer turns null when its object is deleted, which makes the fate of the copy
        // visible after the panel has let go of it.
        QPointer<CNoteItem> copy = panel.editedCopy();
        std::unique_ptr<CNoteItem> owned;
        int emitted = 0;
        // The signal passes the working copy itself, not a duplicate. Whoever handles it becomes
        // the owner by calling takeEditedCopy().
        connect(&panel, &CDlgEditNote::accepted, this, [&](CNoteItem *edited) {
            ++emitted;
            QCOMPARE(edited, copy.data());
            if (taken)
                owned.reset(panel.takeEditedCopy());
        });
        // The title field's return key saves too.
        QTest::keyClick(panel.titleField(), Qt::Key_Return);
        QCOMPARE(emitted, 1);
        QVERIFY(!panel.editedCopy());
        // If the handler took the copy it must still exist, otherwise the panel must have deleted
        // it by now.
        QCOMPARE(!copy.isNull(), taken);
        QCOMPARE(owned.get(), taken ? copy.data() : nullptr);
    }

    void cancelDropsTheCopy()
    {
        auto note = makeNote(TypeNote, "N", QDateTime(QDate(2024, 1, 1), QTime(0, 0)), "<p>n</p>");
        TestEditNote panel;
        panel.setNote(note.get());
        QPointer<CNoteItem> copy = panel.editedCopy();
        // Without a change the button would close without asking, and the question count below
        // would be 0.
        panel.titleField()->setText(QStringLiteral("changed"));
        QSignalSpy cancelled(&panel, &CDlgEditNote::cancelled);
        QSignalSpy accepted(&panel, &CDlgEditNote::accepted);
        panel.cancelButton()->click();
        QCOMPARE(panel.closeQuestions, 1); // answered Discard
        QCOMPARE(cancelled.size(), 1);
        QCOMPARE(accepted.size(), 0);
        // Cancelling deletes the working copy, while the source note keeps its title.
        QVERIFY(copy.isNull());
        QVERIFY(!panel.editedCopy());
        QCOMPARE(note->title(), QStringLiteral("N"));
    }

    // The ✕ button asks only when something changed, and does what the answer says.
    void closeButtonAsksAboutChanges_data()
    {
        QTest::addColumn<bool>("change");
        QTest::addColumn<int>("answer");
        QTest::addColumn<int>("questions");
        QTest::addColumn<int>("accepted");
        QTest::addColumn<int>("cancelled");
        using A = TestEditNote::CloseAnswer;
        // The answer plays no part here, since the question is not asked; the panel simply
        // cancels.
        QTest::newRow("unchanged") << false << int(A::Keep) << 0 << 0 << 1;
        QTest::newRow("changed, save") << true << int(A::Save) << 1 << 1 << 0;
        QTest::newRow("changed, discard") << true << int(A::Discard) << 1 << 0 << 1;
        // Keep sends neither signal, so the user stays in the panel with the edits in place.
        QTest::newRow("changed, cancel") << true << int(A::Keep) << 1 << 0 << 0;
    }
    void closeButtonAsksAboutChanges()
    {
        QFETCH(bool, change);
        QFETCH(int, answer);
        QFETCH(int, questions);
        QFETCH(int, accepted);
        QFETCH(int, cancelled);
        auto note = makeNote(TypeNote, "N", QDateTime(QDate(2024, 1, 1), QTime(0, 0)), "<p>n</p>");
        TestEditNote panel;
        panel.setNote(note.get());
        // Loads the fields before the edit, so that the text inserted below is the one difference
        // from the copy.
        panel.loadFields();
        if (change)
            panel.contentEditor()->insertPlainText(QStringLiteral("more"));
        panel.closeAnswer = TestEditNote::CloseAnswer(answer);
        QSignalSpy cancelledSpy(&panel, &CDlgEditNote::cancelled);
        QSignalSpy acceptedSpy(&panel, &CDlgEditNote::accepted);
        panel.cancelButton()->click();
        QCOMPARE(panel.closeQuestions, questions);
        QCOMPARE(acceptedSpy.size(), accepted);
        QCOMPARE(cancelledSpy.size(), cancelled);
        // The flag survives in a single case: something was changed and the panel neither saved
        // nor cancelled. With Keep that is true && 0 + 0 == 0.
        QCOMPARE(panel.isChanged(), change && accepted + cancelled == 0);
    }

    void formattingAppliesToTheSelection_data()
    {
        QTest::addColumn<QString>("what");
        QTest::addColumn<bool>("selected");
        // Each way of formatting gets a row with a selection and one without, which makes six
        // rows.
        for (const char *what : {"color", "font", "size"}) {
            QTest::addRow("%s on a selection", what) << QString::fromLatin1(what) << true;
            QTest::addRow("%s without a selection", what) << QString::fromLatin1(what) << false;
        }
    }

    // Colour, font and size must change the selected letters and nothing else; with just a cursor
    // the document has to stay as it was.
    void formattingAppliesToTheSelection()
    {
        QFETCH(QString, what);
        QFETCH(bool, selected);

        TestEditNote panel;
        panel.setNote(nullptr);
        CImageTextEdit *editor = panel.contentEditor();
        editor->setHtml(QStringLiteral("<p>abc def</p>"));
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(0);
        if (selected)
            cursor.setPosition(3, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
        // Taken after the cursor was placed and before the formatting call, for comparison in the
        // rows without a selection.
        const QString before = editor->toHtml();

        // Both answers are set whatever the row, as the panel only asks for the one it needs.
        panel.colour = QColor(200, 10, 20);
        panel.font = QFont(QStringLiteral("DejaVu Serif"), 21, QFont::Bold, true);
        if (what == QLatin1String("color"))
            panel.onTextColor();
        else if (what == QLatin1String("font"))
            panel.onTextFont();
        else
            panel.sizeBox()->setValue(31);

        if (!selected) {
            QCOMPARE(editor->toHtml(), before);
            return;
        }
        // In "abc def" the selection covers indexes 0 to 2, so index 1 lies inside it and index 5,
        // the "e", outside.
        const QTextCharFormat inside = formatAt(editor->document(), 1);
        const QTextCharFormat outside = formatAt(editor->document(), 5);
        if (what == QLatin1String("color")) {
            QCOMPARE(inside.foreground().color(), QColor(200, 10, 20));
            // The property has to be missing altogether. Comparing colours would not reveal a
            // format that was set to the default by mistake.
            QVERIFY(!outside.hasProperty(QTextFormat::ForegroundBrush));
        } else if (what == QLatin1String("font")) {
            QCOMPARE(inside.fontFamilies().toStringList(), QStringList{QStringLiteral("DejaVu Serif")});
            QCOMPARE(inside.fontPointSize(), 21.0);
            QCOMPARE(inside.fontWeight(), int(QFont::Bold));
            QVERIFY(inside.fontItalic());
            // The size box must follow the size chosen in the font dialog.
            QCOMPARE(panel.sizeBox()->value(), 21);
            QVERIFY(!outside.hasProperty(QTextFormat::FontWeight));
            QVERIFY(!outside.hasProperty(QTextFormat::FontItalic));
            QVERIFY(!outside.hasProperty(QTextFormat::FontFamilies));
        } else {
            QCOMPARE(inside.fontPointSize(), 31.0);
            QVERIFY(!outside.hasProperty(QTextFormat::FontPointSize));
        }
    }

    void sizeBoxFollowsTheCursorWithoutChangingText()
    {
        TestEditNote panel;
        panel.setNote(nullptr);
        CImageTextEdit *editor = panel.contentEditor();
        editor->setHtml(QStringLiteral(
            "<p><span style=\"font-size:17pt\">big</span><span style=\"font-size:9pt\">small</span></p>"));
        QTextCursor cursor = editor->textCursor();
        // Position 2 lies behind the "i" of "big", so the box should read 17.
        cursor.setPosition(2);
        editor->setTextCursor(cursor);
        QCOMPARE(panel.sizeBox()->value(), 17);

        // Extending the selection into the small text shows its size but must
        // not apply it to the big letters inside the selection.
        cursor.setPosition(6, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
        QCOMPARE(panel.sizeBox()->value(), 9);
        // Index 2 is the "g", which is selected. If updating the box had fed its value back into
        // the text, this letter would now be 9 points.
        QCOMPARE(formatAt(editor->document(), 2).fontPointSize(), 17.0);
    }

    void importTakesContentAndTitle_data()
    {
        QTest::addColumn<bool>("htmlMode");
        QTest::addColumn<QString>("title");
        QTest::addColumn<QByteArray>("file");
        QTest::addColumn<QString>("expectedTitle");
        QTest::addColumn<QString>("expectedText");

        QTest::newRow("long text names an untitled note")
            << true << QString() << QByteArray("<p>abcdefghijklmnopqrstuvwx</p>") << QStringLiteral("abcdefghijklmno")
            << QStringLiteral("abcdefghijklmnopqrstuvwx");
        // A title of spaces counts as missing and is replaced. Text shorter than 15 characters
        // becomes the title in full.
        QTest::newRow("short text gives the whole title") << true << QStringLiteral("  ") << QByteArray("<p>short</p>")
                                                          << QStringLiteral("short") << QStringLiteral("short");
        // Import replaces the content but leaves a title that the user has already given.
        QTest::newRow("existing title kept") << true << QStringLiteral("Mine") << QByteArray("<p>other</p>")
                                             << QStringLiteral("Mine") << QStringLiteral("other");
        // In HTML a line break is plain white space, so the two lines join with a space. The title
        // is cut after 15 characters, which gives "line one line t".
        QTest::newRow("plain text is read as HTML")
            << true << QString() << QByteArray("line one\nline two") << QStringLiteral("line one line t")
            << QStringLiteral("line one line two");
        // As in the loading test, the explicit length of 19 carries the bytes behind the zero into
        // the file, and the import must not show them.
        QTest::newRow("stops at a zero byte") << true << QString() << QByteArray("<p>ab</p>\0<p>cd</p>", 19)
                                              << QStringLiteral("ab") << QStringLiteral("ab");
        // The file bytes C3 A9 are one letter in UTF-8. Read as Latin-1 they would come out as
        // two.
        QTest::newRow("utf-8") << true << QString() << QByteArray("<p>\xc3\xa9t\xc3\xa9</p>")
                               << QStringLiteral("\u00e9t\u00e9") << QStringLiteral("\u00e9t\u00e9");
        // The title is taken from the text on display, which in source mode is markup: its first
        // 15 characters are "<!DOCTYPE HTML " with the space at the end.
        QTest::newRow("source mode shows and names by the source")
            << false << QString() << QByteArray("<p>x</p>") << QStringLiteral("<!DOCTYPE HTML ") << QString();
    }

    void importTakesContentAndTitle()
    {
        QFETCH(bool, htmlMode);
        QFETCH(QString, title);
        QFETCH(QByteArray, file);
        QFETCH(QString, expectedTitle);
        QFETCH(QString, expectedText);
        m_settings->setEditNoteHtml(htmlMode);

        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("in.html"));
        QFile out(path);
        QVERIFY(out.open(QIODevice::WriteOnly));
        out.write(file);
        // Closed before the import, so that all the bytes are in the file when the panel opens it.
        out.close();

        TestEditNote panel;
        panel.setNote(nullptr);
        panel.titleField()->setText(title);
        panel.importName = path;
        panel.onNoteImport();

        QCOMPARE(panel.messages, QStringList());
        QCOMPARE(panel.titleField()->text(), expectedTitle);
        if (htmlMode)
            QCOMPARE(panel.contentEditor()->toPlainText(), expectedText);
        else
            QVERIFY(panel.contentEditor()->toPlainText().contains(QStringLiteral(">x</p>")));
    }

    void fileThatCannotBeOpenedWarns_data()
    {
        QTest::addColumn<bool>("import");
        QTest::newRow("import") << true;
        QTest::newRow("export") << false;
    }

    void fileThatCannotBeOpenedWarns()
    {
        QFETCH(bool, import);
        QTemporaryDir dir;
        // The directory "missing" is not created, so the path can neither be read nor written and
        // one path serves both rows.
        const QString path = dir.filePath(QStringLiteral("missing/note.html"));

        TestEditNote panel;
        panel.setNote(nullptr);
        panel.contentEditor()->setHtml(QStringLiteral("<p>kept</p>"));
        panel.importName = path;
        panel.exportName = path;
        import ? panel.onNoteImport() : panel.onNoteExport();

        QCOMPARE(panel.messages, QStringList{QStringLiteral("warning|Error|Fail to open file '%1'").arg(path)});
        // A failed import must leave the editor as it was, without clearing it first, and must not
        // derive a title.
        QCOMPARE(panel.contentEditor()->toPlainText(), QStringLiteral("kept"));
        QCOMPARE(panel.titleField()->text(), QString());
    }

    // The export offers "<title>.html" in the Documents folder, and never writes over a store.
    void exportSuggestsTheTitleAndSparesTheStore_data()
    {
        QTest::addColumn<QString>("title");
        QTest::addColumn<QString>("suggested");
        QTest::addColumn<QString>("target"); // file name chosen in the dialog
        QTest::addColumn<QByteArray>("before"); // what the target holds; empty: absent
        QTest::addColumn<bool>("written");
        // The array starts with the 16-byte header of an SQLite 3 file, whose last byte is zero.
        // The length is passed so that the array goes on past that byte; 35 also takes in the
        // closing zero of the literal.
        const QByteArray sqlite("SQLite format 3\0rest of a database", 35);
        QTest::newRow("plain title") << "Dentist"
                                     << "Dentist.html"
                                     << "out.html" << QByteArray() << true;
        // Slashes, backslashes and colons can act as path separators, so each becomes an
        // underscore and the title cannot lead into another folder.
        QTest::newRow("separators") << "a/b\\c:d"
                                    << "a_b_c_d.html"
                                    << "out.html" << QByteArray() << true;
        // Leading dots are dropped, as they would make the exported file hidden on Unix.
        QTest::newRow("hidden name") << "..secret"
                                     << "secret.html"
                                     << "out.html" << QByteArray() << true;
        QTest::newRow("no title") << "  "
                                  << "note.html"
                                  << "out.html" << QByteArray() << true;
        // The content is not that of a database here, so the refusal has to come from the file
        // name.
        QTest::newRow("the store") << "x"
                                   << "x.html"
                                   << "public.mirelo" << QByteArray("notes") << false;
        // The write-ahead log beside the store belongs to the database as well, so its name is
        // refused too.
        QTest::newRow("its log") << "x"
                                 << "x.html"
                                 << "public.mirelo-wal" << QByteArray("log") << false;
        // The name looks like a normal export this time; the file header must give the database
        // away.
        QTest::newRow("a database by another name") << "x"
                                                    << "x.html"
                                                    << "old.html" << sqlite << false;
        // The counterpart to the refusals: an existing ordinary file may be replaced.
        QTest::newRow("an older export") << "x"
                                         << "x.html"
                                         << "old.html" << QByteArray("<p>old</p>") << true;
    }
    void exportSuggestsTheTitleAndSparesTheStore()
    {
        QFETCH(QString, title);
        QFETCH(QString, suggested);
        QFETCH(QString, target);
        QFETCH(QByteArray, before);
        QFETCH(bool, written);
        QTemporaryDir dir;
        const QString path = dir.filePath(target);
        // The target exists beforehand just in the rows that give it content. The file object
        // closes at the end of the block, so the bytes are written before the export looks at
        // them.
        if (!before.isEmpty()) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write(before);
        }
        TestEditNote panel;
        panel.setNote(nullptr);
        panel.titleField()->setText(title);
        panel.contentEditor()->setHtml(QStringLiteral("<p>exported</p>"));
        panel.exportName = path;
        panel.onNoteExport();
        // Name and folder are compared separately, since the folder depends on the machine running
        // the test.
        QCOMPARE(QFileInfo(panel.suggestedName).fileName(), suggested);
        QCOMPARE(QFileInfo(panel.suggestedName).absolutePath(),
                 QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation));
        QFile file(path);
        if (written) {
            QVERIFY(file.open(QIODevice::ReadOnly));
            QVERIFY(file.readAll().contains("exported"));
            QCOMPARE(panel.messages, QStringList());
        } else {
            // After a refusal the target must hold its old bytes unchanged; a warning that came
            // after the file had been truncated would fail here.
            QVERIFY(before.isEmpty() ? !file.exists() : (file.open(QIODevice::ReadOnly) && file.readAll() == before));
            QCOMPARE(panel.messages.size(), 1);
            QVERIFY(panel.messages.first().startsWith(QStringLiteral("warning|")));
        }
    }

    void cancelledFileDialogChangesNothing_data()
    {
        QTest::addColumn<bool>("import");
        QTest::newRow("import") << true;
        QTest::newRow("export") << false;
    }

    void cancelledFileDialogChangesNothing()
    {
        QFETCH(bool, import);
        QTemporaryDir dir;
        // An empty directory becomes the current one, so a file written under a relative name
        // despite the cancel would turn up in the check below.
        QDir::setCurrent(dir.path());

        TestEditNote panel;
        panel.setNote(nullptr);
        panel.contentEditor()->setHtml(QStringLiteral("<p>kept</p>"));
        const QString before = panel.contentEditor()->toHtml();
        import ? panel.onNoteImport() : panel.onNoteExport();

        // Shows that the dialog was opened and cancelled, and that the slot did not simply return
        // early.
        QCOMPARE(panel.fileDialogs, 1);
        QCOMPARE(panel.messages, QStringList());
        QCOMPARE(panel.contentEditor()->toHtml(), before);
        QCOMPARE(panel.titleField()->text(), QString());
        QVERIFY(QDir(dir.path()).isEmpty());
        // The local directory is deleted when this function ends, so the process must not be left
        // inside it.
        QDir::setCurrent(m_home->path());
    }

    void toggleActionsFormatTheSelection_data()
    {
        QTest::addColumn<QString>("action");
        // The QTextFormat property that the action is expected to set, used to test three of the
        // four formats in the same way.
        QTest::addColumn<int>("property");
        QTest::newRow("bold") << "Bold" << int(QTextFormat::FontWeight);
        QTest::newRow("italic") << "Italic" << int(QTextFormat::FontItalic);
        QTest::newRow("underline") << "Underline" << int(QTextFormat::TextUnderlineStyle);
        QTest::newRow("strike through") << "Strike through" << int(QTextFormat::FontStrikeOut);
    }

    void toggleActionsFormatTheSelection()
    {
        QFETCH(QString, action);
        QFETCH(int, property);
        TestEditNote panel;
        panel.setNote(nullptr);
        CImageTextEdit *editor = panel.contentEditor();
        editor->setHtml(QStringLiteral("<p>abc def</p>"));
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(0);
        cursor.setPosition(3, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);

        QAction *toggle = actionNamed(panel, action);
        toggle->trigger();
        QVERIFY(toggle->isChecked());
        // Bold is a threshold on the weight, so it is compared as a number. The other formats
        // count as on when the property is present and not zero, because switching a format off
        // may leave the property behind with a zero value.
        const auto isOn = [&](int index) {
            const QTextCharFormat format = formatAt(editor->document(), index);
            return property == QTextFormat::FontWeight
                       ? format.fontWeight() >= QFont::Bold
                       : format.hasProperty(property) && format.property(property).toInt() != 0;
        };
        QVERIFY(isOn(1));
        // Index 5 is in "def", outside the selection, and must stay untouched.
        QVERIFY(!isOn(5));

        // The check follows the cursor.
        cursor.setPosition(6);
        // Position 6 is behind the unformatted "e", and position 2 further down is behind the
        // formatted "b"; the check has to follow both moves.
        editor->setTextCursor(cursor);
        QVERIFY(!toggle->isChecked());
        cursor.setPosition(2);
        editor->setTextCursor(cursor);
        QVERIFY(toggle->isChecked());

        // Again on the selection: off.
        cursor.setPosition(0);
        cursor.setPosition(3, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
        toggle->trigger();
        QVERIFY(!isOn(1));
    }

    void shortcutsWorkInsideTheEditor_data()
    {
        QTest::addColumn<int>("key");
        QTest::addColumn<QString>("action");
        QTest::newRow("Ctrl+B") << int(Qt::Key_B) << "Bold";
        QTest::newRow("Ctrl+I") << int(Qt::Key_I) << "Italic";
        QTest::newRow("Ctrl+U") << int(Qt::Key_U) << "Underline";
    }

    void shortcutsWorkInsideTheEditor()
    {
        QFETCH(int, key);
        QFETCH(QString, action);
        TestEditNote panel;
        panel.setNote(nullptr);
        panel.show();
        // Qt delivers shortcuts to the active window, so the test waits for activation; otherwise
        // the key press could pass without any effect.
        panel.activateWindow();
        QVERIFY(QTest::qWaitForWindowActive(&panel));
        CImageTextEdit *editor = panel.contentEditor();
        editor->setFocus();
        QTest::keyClicks(editor, QStringLiteral("ab"));
        editor->selectAll();
        QTest::keyClick(editor, Qt::Key(key), Qt::ControlModifier);
        QVERIFY(actionNamed(panel, action)->isChecked());
        // The key must act as a shortcut and not type over the selected text.
        QCOMPARE(editor->toPlainText(), QStringLiteral("ab"));
        QVERIFY(panel.isChanged());
    }

    void listsComeAndGo_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("style");
        QTest::newRow("bulleted") << "Bulleted list" << int(QTextListFormat::ListDisc);
        QTest::newRow("numbered") << "Numbered list" << int(QTextListFormat::ListDecimal);
    }

    void listsComeAndGo()
    {
        QFETCH(QString, action);
        QFETCH(int, style);
        TestEditNote panel;
        panel.setNote(nullptr);
        CImageTextEdit *editor = panel.contentEditor();
        editor->setHtml(QStringLiteral("<p>one</p><p>two</p><p>three</p>"));
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(1);
        // Positions count the paragraph separator: "one" takes 0 to 2, the separator 3 and "two"
        // starts at 4. The selection therefore covers both paragraphs just in part, and both must
        // become list items as a whole.
        cursor.setPosition(5, QTextCursor::KeepAnchor); // "one" and "two"
        editor->setTextCursor(cursor);

        QAction *toggle = actionNamed(panel, action);
        toggle->trigger();
        const QTextDocument *document = editor->document();
        // Checked by itself first, since the next line uses the list without testing it for null.
        QVERIFY(document->findBlockByNumber(0).textList());
        QCOMPARE(int(document->findBlockByNumber(0).textList()->format().style()), style);
        // Both paragraphs must share one list object. Two separate lists would each begin counting
        // at 1 when numbered.
        QCOMPARE(document->findBlockByNumber(1).textList(), document->findBlockByNumber(0).textList());
        QVERIFY(!document->findBlockByNumber(2).textList());
        QVERIFY(toggle->isChecked());

        // The selection is still in place, so the second trigger takes both paragraphs out of the
        // list again.
        toggle->trigger();
        QVERIFY(!toggle->isChecked());
        for (int block = 0; block < 3; ++block)
            QVERIFY(!document->findBlockByNumber(block).textList());
    }

    void linkIsMadeAndRemoved()
    {
        TestEditNote panel;
        panel.setNote(nullptr);
        CImageTextEdit *editor = panel.contentEditor();
        editor->setHtml(QStringLiteral("<p>see <b>docs</b> here</p>"));
        QTextCursor cursor = editor->textCursor();
        // In "see docs here" positions 4 to 8 enclose "docs", the bold word.
        cursor.setPosition(4);
        cursor.setPosition(8, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);

        QAction *link = actionNamed(panel, "Link");
        panel.linkUrl = QString(); // the address dialog cancelled: nothing happens
        link->trigger();
        // Triggering a checkable action flips its check before the panel asks for the address, so
        // after a cancel the panel has to take the check back.
        QVERIFY(!link->isChecked());
        QVERIFY(!formatAt(editor->document(), 5).isAnchor());

        panel.linkUrl = QStringLiteral("https://example.org/docs");
        link->trigger();
        QVERIFY(link->isChecked());
        QCOMPARE(formatAt(editor->document(), 5).anchorHref(), QStringLiteral("https://example.org/docs"));
        QVERIFY(formatAt(editor->document(), 5).fontWeight() >= QFont::Bold); // emphasis stays
        // Index 9 is the "h" of "here", behind the selection; the link must not spread to it.
        QVERIFY(!formatAt(editor->document(), 9).isAnchor());
        QVERIFY(editor->toHtml().contains(QStringLiteral("href=\"https://example.org/docs\"")));

        // Unchecked with the cursor inside: the whole link goes, its bold stays.
        cursor.setPosition(6);
        editor->setTextCursor(cursor);
        QVERIFY(link->isChecked());
        link->trigger();
        // Every letter from 4 to 7 is checked, because removing the link at the cursor alone would
        // leave pieces of it on either side.
        for (int i = 4; i < 8; ++i)
            QVERIFY(!formatAt(editor->document(), i).isAnchor());
        QVERIFY(formatAt(editor->document(), 5).fontWeight() >= QFont::Bold);
        QVERIFY(!editor->toHtml().contains(QStringLiteral("href")));
    }

    // Pasted text keeps its bold and italic but takes the font size of the editor, whatever size
    // or heading level it had at its source.
    void pastedHtmlKeepsEmphasisTakesEditorSize()
    {
        m_settings->setEditNoteFontSize(12);
        TestEditNote panel;
        panel.setNote(nullptr);
        CImageTextEdit *editor = panel.contentEditor();
        // The clipboard takes ownership of the data, so it is not deleted here.
        auto *mime = new QMimeData;
        mime->setHtml(QStringLiteral(
            "<p><b>bold</b> <i>slanted</i> <span style=\"font-size:9pt\">small</span></p><h1>head</h1>"));
        QGuiApplication::clipboard()->setMimeData(mime);
        editor->paste();
        const QString text = editor->toPlainText();
        // Makes sure the words arrived before their positions are used; indexOf() would give -1
        // for a missing word.
        QVERIFY2(text.contains(QStringLiteral("bold")) && text.contains(QStringLiteral("head")), qPrintable(text));
        const QTextDocument *document = editor->document();
        QVERIFY(formatAt(document, int(text.indexOf(QStringLiteral("bold")))).fontWeight() >= QFont::Bold);
        QVERIFY(formatAt(document, int(text.indexOf(QStringLiteral("slanted")))).fontItalic());
        for (const QString &word :
             {QStringLiteral("bold"), QStringLiteral("slanted"), QStringLiteral("small"), QStringLiteral("head")}) {
            const QTextCharFormat format = formatAt(document, int(text.indexOf(word)));
            QCOMPARE(format.fontPointSize(), 12.0);
            // Headings carry a relative size step in addition to the point size. If it stayed,
            // "head" would still be drawn larger than 12 points.
            QCOMPARE(format.intProperty(QTextFormat::FontSizeAdjustment), 0);
        }
    }

    // Formats text through the toolbar, saves it and opens the copy in a second panel, so the
    // formats have to survive being written as HTML and parsed again.
    void formattingSurvivesSaveAndReload()
    {
        TestEditNote panel;
        panel.setNote(nullptr);
        panel.titleField()->setText(QStringLiteral("formatted"));
        CImageTextEdit *editor = panel.contentEditor();
        editor->setHtml(QStringLiteral("<p>bold italic</p><p>item</p>"));
        QTextCursor cursor = editor->textCursor();
        cursor.setPosition(0);
        cursor.setPosition(4, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
        actionNamed(panel, "Bold")->trigger();
        // In "bold italic" the second word covers positions 5 to 11.
        cursor.setPosition(5);
        cursor.setPosition(11, QTextCursor::KeepAnchor);
        editor->setTextCursor(cursor);
        actionNamed(panel, "Italic")->trigger();
        // The second paragraph starts at position 12, so 13 is inside "item". A cursor without a
        // selection is enough to turn its paragraph into a list.
        cursor.setPosition(13);
        editor->setTextCursor(cursor);
        actionNamed(panel, "Bulleted list")->trigger();
        const auto copy = save(panel);
        QVERIFY(copy);

        // A separate panel is used so that nothing can be left over in the editor from the first
        // one; all it gets is the saved note.
        TestEditNote reopened;
        reopened.setNote(copy.get());
        const QTextDocument *document = reopened.contentEditor()->document();
        QVERIFY(formatAt(document, 1).fontWeight() >= QFont::Bold);
        // Index 6 is in "italic", which must not have picked up the bold of the word before it.
        QVERIFY(formatAt(document, 6).fontWeight() < QFont::Bold);
        QVERIFY(formatAt(document, 6).fontItalic());
        QVERIFY(!document->findBlockByNumber(0).textList());
        QVERIFY(document->findBlockByNumber(1).textList());
        QCOMPARE(document->findBlockByNumber(1).textList()->format().style(), QTextListFormat::ListDisc);
        QTextCursor inside(const_cast<QTextDocument *>(document));
        // With the cursor in "bold", the toolbar must reflect formats that came from the loaded
        // content and not from a click.
        inside.setPosition(2);
        reopened.contentEditor()->setTextCursor(inside);
        QVERIFY(actionNamed(reopened, "Bold")->isChecked());
        QVERIFY(!actionNamed(reopened, "Italic")->isChecked());
    }

    // Writes a document with emphasis, colour, a letter outside ASCII and a picture to a file and
    // reads it back, expecting the very same markup.
    void exportThenImportKeepsTheFormattedContent()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("note.html"));

        TestEditNote panel;
        panel.setNote(nullptr);
        CImageTextEdit *editor = panel.contentEditor();
        editor->setHtml(
            QStringLiteral("<p>plain <b>bold</b> <span style=\"color:#c80a14\">red</span> \u00fcml</p><p>second</p>"));
        QImage image(3, 2, QImage::Format_ARGB32);
        image.fill(Qt::blue);
        // Places the picture after the second paragraph; the cursor would otherwise still be at
        // the start.
        editor->moveCursor(QTextCursor::End);
        editor->insertImage(image);
        const QString html = editor->toHtml();

        panel.exportName = path;
        panel.onNoteExport();
        QFile file(path);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The export must be the editor's HTML byte for byte, in UTF-8 and with nothing added,
        // since the import reads the same form.
        QCOMPARE(file.readAll(), html.toUtf8());

        // Emptied first, so that the comparison below can pass only with content that came from
        // the file.
        editor->clear();
        panel.importName = path;
        panel.onNoteImport();
        QCOMPARE(editor->toHtml(), html);
        QCOMPARE(panel.messages, QStringList());
    }
};

// Supplies main() with an application object and runs the slots of the class. The generated moc
// code is included after it because a class with Q_OBJECT declared in a source file has no header
// for moc to work on.
QTEST_MAIN(tst_DlgEditNote)
#include "tst_dlgeditnote.moc"
