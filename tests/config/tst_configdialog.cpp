#include "CConfigDialog.h"
#include "CConfigurationPage.h"
#include "CRemindersPage.h"
#include "CSettings.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QUrl>
#include <QListWidget>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTest>
#include <QTimer>

#include <memory>

class TestConfigDialog : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void dialogShowsConfigurationPage();
    void pageLoadsStoredValues_data();
    void pageLoadsStoredValues();
    void okStoresControlValues_data();
    void okStoresControlValues();
    void okWithoutChangesStillSaves();
    void cancelLeavesAllSettings_data();
    void cancelLeavesAllSettings();
    void applyWritesOnlyWhenModified();
    void termsAndFestivalsBoxFollowsLunarBox();
    void remindersPageStoresItsChoices_data();
    void remindersPageStoresItsChoices();
    void worksWithoutSettingsStore();
    void serverFieldTakesHttpAddresses_data();
    void serverFieldTakesHttpAddresses();
    void keepingSettingsLoadAndStore();

private:
    // A fresh store object reading what reached persistent storage.
    std::unique_ptr<CSettings> reopen() const { return std::make_unique<CSettings>(m_org, m_app); }
    // The store object is destroyed on return, so a test reads these values back through an object
    // of its own and not through the one that wrote them.
    void store(int firstDay, bool lunar, int fontSize) const
    {
        const auto s = reopen();
        s->setFirstDayOfWeek(firstDay);
        s->setShowLunar(lunar);
        s->setEditNoteFontSize(fontSize);
        s->save();
    }
    // Click on the indicator: the middle of a wide check box or radio button may lie beyond its text.
    static void clickIndicator(QAbstractButton *button)
    {
        QTest::mouseClick(button, Qt::LeftButton, {}, QPoint(6, button->height() / 2));
    }
    // Searches the whole widget tree by type and object name. A missing child aborts the test
    // program, so callers can use the result without a null check.
    template<typename T> static T *child(QWidget *parent, const char *name)
    {
        T *w = parent->findChild<T *>(QString::fromLatin1(name));
        if (!w)
            qFatal("no child %s", name);
        return w;
    }

    // Removed together with its contents when the test object is destroyed.
    QTemporaryDir m_home;
    QString m_org = QStringLiteral("Vantrel Software Test");
    QString m_app;
    int m_testNumber = 0;
};

void TestConfigDialog::initTestCase()
{
    QVERIFY(m_home.isValid());
    // The settings file location is fixed at the first QSettings use, so isolate it before that.
    qputenv("HOME", m_home.path().toUtf8());
    qputenv("XDG_CONFIG_HOME", m_home.filePath(QStringLiteral("config")).toUtf8());
    QStandardPaths::setTestModeEnabled(true);
}

void TestConfigDialog::init()
{
    // A store of its own per test.
    m_app = QStringLiteral("Mirelo-config-%1").arg(++m_testNumber);
    // Stops a test whose store would lie outside the temporary home, before it writes there.
    // init() also runs for each data row, so every row gets a new number: the first run uses
    // Mirelo-config-1, the next Mirelo-config-2.
    QVERIFY(reopen()->fileName().startsWith(m_home.path()));
}

void TestConfigDialog::cleanup()
{
    // The stores opened by the test were locals and are gone by now, so a new one is opened on the
    // same name to clear it.
    const auto s = reopen();
    s->clear();
}

void TestConfigDialog::dialogShowsConfigurationPage()
{
    const auto settings = reopen();
    CConfigDialog dialog(nullptr, settings.get());
    QCOMPARE(dialog.windowTitle(), QStringLiteral("Configuration"));

    auto *list = child<QListWidget>(&dialog, "pageList");
    QCOMPARE(list->count(), 2);
    QCOMPARE(list->currentRow(), 0);
    QCOMPARE(list->item(0)->text(), QStringLiteral("Configuration"));
    QCOMPARE(list->item(1)->text(), QStringLiteral("Reminders"));
    for (int row = 0; row < list->count(); ++row) {
        QVERIFY(!list->item(row)->icon().isNull());
        QVERIFY(!(list->item(row)->flags() & Qt::ItemIsEditable));
    }

    auto *stack = child<QStackedWidget>(&dialog, "pageStack");
    QCOMPARE(stack->count(), 2);
    QVERIFY(qobject_cast<CConfigurationPage *>(stack->currentWidget()));
    list->setCurrentRow(1);
    QVERIFY(qobject_cast<CRemindersPage *>(stack->currentWidget()));
}

void TestConfigDialog::pageLoadsStoredValues_data()
{
    // Column names and types must match the QFETCH lines of the test, or the run aborts there.
    QTest::addColumn<int>("firstDay");
    QTest::addColumn<bool>("lunar");
    QTest::addColumn<int>("fontSize");
    QTest::addColumn<QString>("checkedRadio");

    QTest::newRow("defaults: Sunday") << 7 << false << 12 << "sundayRadio";
    QTest::newRow("Saturday") << 6 << true << 9 << "saturdayRadio";
    QTest::newRow("Monday") << 1 << false << 20 << "mondayRadio";
    // Only 6 and 7 select Saturday and Sunday here; the values 2 and 0 both end up on Monday.
    QTest::newRow("Tuesday shows as Monday") << 2 << false << 12 << "mondayRadio";
    QTest::newRow("out of range shows as Monday") << 0 << true << 12 << "mondayRadio";
}

void TestConfigDialog::pageLoadsStoredValues()
{
    QFETCH(int, firstDay);
    QFETCH(bool, lunar);
    QFETCH(int, fontSize);
    QFETCH(QString, checkedRadio);

    store(firstDay, lunar, fontSize);
    const auto settings = reopen();
    CConfigurationPage page(nullptr, settings.get());

    QCOMPARE(child<QCheckBox>(&page, "lunarCheckBox")->isChecked(), lunar);
    QCOMPARE(child<QLineEdit>(&page, "fontSizeEdit")->text(), QString::number(fontSize));
    // With the count fixed at three, the loop proves that the expected radio is checked and that
    // the two others are not.
    const auto radios = page.findChildren<QRadioButton *>();
    QCOMPARE(radios.size(), 3);
    for (QRadioButton *radio : radios)
        QCOMPARE(radio->isChecked(), radio->objectName() == checkedRadio);
    // Loading counts as a change, so OK always applies the page.
    QVERIFY(page.isModified());
}

void TestConfigDialog::okStoresControlValues_data()
{
    QTest::addColumn<int>("storedFirstDay");
    QTest::addColumn<QString>("clickRadio"); // empty: leave the radios alone
    QTest::addColumn<bool>("toggleLunar");
    QTest::addColumn<QString>("fontSizeTyped"); // "-": leave the field alone
    QTest::addColumn<int>("expectedFirstDay");
    QTest::addColumn<bool>("expectedLunar");
    QTest::addColumn<int>("expectedFontSize");

    // The stored size is 15, not the fallback 12, so a row can tell a value that was kept from one
    // that was replaced.
    QTest::newRow("untouched") << 7 << "" << false << "-" << 7 << false << 15;
    // An empty string clears the field and types nothing, which differs from "-", where the field
    // isn't touched at all.
    QTest::newRow("emptied font size stores 12") << 7 << "" << false << "" << 7 << false << 12;
    QTest::newRow("zero font size stores 0") << 7 << "" << false << "0" << 7 << false << 0;
    QTest::newRow("two-digit font size") << 7 << "" << false << "24" << 7 << false << 24;
    // The leading blank makes the test press Right once, so the 8 lands in the second position and
    // the field must still be read as 8.
    QTest::newRow("one digit in the second place") << 7 << "" << false << " 8" << 7 << false << 8;
    // No radio is clicked, yet the stored 2 changes: the page shows it as Monday, and OK writes
    // back what is shown, which is 1.
    QTest::newRow("stored Tuesday stores Monday") << 2 << "" << false << "-" << 1 << false << 15;
    QTest::newRow("choose Sunday") << 1 << "sundayRadio" << false << "-" << 7 << false << 15;
    QTest::newRow("choose Saturday") << 7 << "saturdayRadio" << false << "-" << 6 << false << 15;
    QTest::newRow("choose Monday") << 6 << "mondayRadio" << false << "-" << 1 << false << 15;
    QTest::newRow("lunar on") << 7 << "" << true << "-" << 7 << true << 15;
}

void TestConfigDialog::okStoresControlValues()
{
    QFETCH(int, storedFirstDay);
    QFETCH(QString, clickRadio);
    QFETCH(bool, toggleLunar);
    QFETCH(QString, fontSizeTyped);
    QFETCH(int, expectedFirstDay);
    QFETCH(bool, expectedLunar);
    QFETCH(int, expectedFontSize);

    store(storedFirstDay, false, 15);
    const auto settings = reopen();
    CConfigDialog dialog(nullptr, settings.get());
    dialog.show();
    // The clicks and key presses below go to a window that is really on screen; the test stops
    // here if it doesn't appear in time.
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));

    if (!clickRadio.isEmpty())
        clickIndicator(child<QRadioButton>(&dialog, qPrintable(clickRadio)));
    if (toggleLunar)
        clickIndicator(child<QCheckBox>(&dialog, "lunarCheckBox"));
    if (fontSizeTyped != QLatin1String("-")) {
        auto *edit = child<QLineEdit>(&dialog, "fontSizeEdit");
        // Starts from an empty field with the cursor at position 0 and nothing selected, so the
        // typed digits land at known places.
        edit->clear();
        edit->setFocus();
        edit->home(false);
        if (fontSizeTyped.startsWith(QLatin1Char(' ')))
            QTest::keyClick(edit, Qt::Key_Right); // leave the first digit blank
        // Simulated keys pass through the field's own input handling, which setText() would not do
        // in the same way.
        QTest::keyClicks(edit, fontSizeTyped.trimmed());
    }

    QTest::mouseClick(child<QPushButton>(&dialog, "okButton"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));

    // In memory and in persistent storage alike.
    // Kept in a local: a temporary would be gone before the loop reads it.
    const auto reopened = reopen();
    // Checking the dialog's own object and the newly opened one catches a value that was set but
    // not saved.
    for (const CSettings *s : {settings.get(), reopened.get()}) {
        QCOMPARE(s->firstDayOfWeek(), expectedFirstDay);
        QCOMPARE(s->showLunar(), expectedLunar);
        QCOMPARE(s->editNoteFontSize(), expectedFontSize);
    }
}

void TestConfigDialog::okWithoutChangesStillSaves()
{
    const auto settings = reopen();
    settings->setLanguage(QStringLiteral("en")); // changed elsewhere, not yet saved
    CConfigDialog dialog(nullptr, settings.get());
    // exec() blocks in its own event loop, so the click has to be queued beforehand. The zero
    // timer fires once that loop runs, and OK then ends it.
    QTimer::singleShot(0, &dialog,
                       [&dialog] { QTest::mouseClick(child<QPushButton>(&dialog, "okButton"), Qt::LeftButton); });
    QCOMPARE(dialog.exec(), int(QDialog::Accepted));
    // No control was touched, so the language can get here only if OK saves the whole store and
    // not just the values on the page.
    QCOMPARE(reopen()->language(), QStringLiteral("en"));
}

void TestConfigDialog::cancelLeavesAllSettings_data()
{
    QTest::addColumn<bool>("byEscape");
    QTest::newRow("Cancel button") << false;
    QTest::newRow("Escape key") << true;
}

void TestConfigDialog::cancelLeavesAllSettings()
{
    QFETCH(bool, byEscape);

    // Each value differs from what the test enters below: 6 becomes 1, true becomes false and 14
    // becomes 30. A leak of any one of them would show.
    store(6, true, 14);
    const auto settings = reopen();
    {
        // The inner scope destroys the dialog before the comparison, so anything written during
        // its destruction would be noticed too.
        CConfigDialog dialog(nullptr, settings.get());
        dialog.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog));
        clickIndicator(child<QRadioButton>(&dialog, "mondayRadio"));
        clickIndicator(child<QCheckBox>(&dialog, "lunarCheckBox"));
        auto *edit = child<QLineEdit>(&dialog, "fontSizeEdit");
        edit->clear();
        QTest::keyClicks(edit, QStringLiteral("30"));
        // Makes sure the edits took hold; otherwise the test would pass without there being
        // anything to discard.
        QVERIFY(child<QRadioButton>(&dialog, "mondayRadio")->isChecked());
        QVERIFY(!child<QCheckBox>(&dialog, "lunarCheckBox")->isChecked());
        QCOMPARE(edit->text(), QStringLiteral("30"));

        if (byEscape)
            QTest::keyClick(&dialog, Qt::Key_Escape);
        else
            QTest::mouseClick(child<QPushButton>(&dialog, "cancelButton"), Qt::LeftButton);
        QCOMPARE(dialog.result(), int(QDialog::Rejected));
    }

    // Kept in a local: a temporary would be gone before the loop reads it.
    const auto reopened = reopen();
    for (const CSettings *s : {settings.get(), reopened.get()}) {
        QCOMPARE(s->firstDayOfWeek(), 6);
        QCOMPARE(s->showLunar(), true);
        QCOMPARE(s->editNoteFontSize(), 14);
    }
}

void TestConfigDialog::applyWritesOnlyWhenModified()
{
    const auto settings = reopen();
    CConfigurationPage page(nullptr, settings.get());
    // The page is already marked as modified after loading, so the apply() below writes the 16.
    child<QLineEdit>(&page, "fontSizeEdit")->setText(QStringLiteral("16"));
    page.apply();
    QVERIFY(!page.isModified());
    QCOMPARE(reopen()->editNoteFontSize(), 16);

    // An unmodified page leaves values set elsewhere alone.
    settings->setEditNoteFontSize(22);
    page.apply();
    QCOMPARE(settings->editNoteFontSize(), 22);

    // Sets the modified mark without changing a control. The next apply() writes the field again,
    // so 16 replaces the 22.
    page.onModified();
    page.apply();
    QCOMPARE(settings->editNoteFontSize(), 16);
}

// On by default, usable only while lunar labels are on, and stored by OK.
void TestConfigDialog::termsAndFestivalsBoxFollowsLunarBox()
{
    store(7, false, 12);
    const auto settings = reopen();
    CConfigDialog dialog(nullptr, settings.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *lunar = child<QCheckBox>(&dialog, "lunarCheckBox");
    auto *extras = child<QCheckBox>(&dialog, "lunarExtrasCheckBox");
    // The box keeps its check mark while disabled: with lunar labels off, only its use is blocked,
    // not its value.
    QVERIFY(extras->isChecked());
    QVERIFY(!extras->isEnabled());

    // Has to come first, because a disabled box ignores the click that follows.
    clickIndicator(lunar);
    QVERIFY(extras->isEnabled());
    clickIndicator(extras);
    QVERIFY(!extras->isChecked());
    QTest::mouseClick(child<QPushButton>(&dialog, "okButton"), Qt::LeftButton);

    const auto reopened = reopen();
    for (const CSettings *s : {settings.get(), reopened.get()}) {
        QCOMPARE(s->showLunar(), true);
        // The new test store never set this value, so false can only come from the click above.
        QCOMPARE(s->showLunarTermsAndFestivals(), false);
    }
}

void TestConfigDialog::remindersPageStoresItsChoices_data()
{
    QTest::addColumn<int>("stored"); // the default alarm in the file before
    QTest::addColumn<int>("shownIndex");
    QTest::addColumn<int>("chosenIndex");
    QTest::addColumn<int>("saved");
    QTest::newRow("default: 15 minutes, none chosen") << -2 << 4 << 0 << int(CSettings::kNoDefaultAlarm);
    QTest::newRow("an hour, at start chosen") << 60 << 6 << 1 << 0;
    QTest::newRow("none, a day chosen") << int(CSettings::kNoDefaultAlarm) << 0 << 7 << 24 * 60;
    QTest::newRow("a lead the box lacks shows as 15 minutes") << 45 << 4 << 3 << 10;
}

void TestConfigDialog::remindersPageStoresItsChoices()
{
    QFETCH(int, stored);
    QFETCH(int, shownIndex);
    QFETCH(int, chosenIndex);
    QFETCH(int, saved);
    {
        const auto s = reopen();
        if (stored != -2)
            s->setDefaultAlarmMinutes(stored);
        s->save();
    }
    const auto settings = reopen();
    QCOMPARE(settings->reminderTime(), QTime(9, 0));
    QCOMPARE(settings->keepRunningInTray(), CSettings::TrayChoice::NotAsked);
    CConfigDialog dialog(nullptr, settings.get());
    auto *box = child<QComboBox>(&dialog, "defaultAlarmBox");
    QCOMPARE(box->count(), 8);
    QCOMPARE(box->currentIndex(), shownIndex);
    box->setCurrentIndex(chosenIndex);
    child<QTimeEdit>(&dialog, "reminderTimeEdit")->setTime(QTime(7, 30));
    child<QCheckBox>(&dialog, "keepRunningCheckBox")->setChecked(true);
    QTest::mouseClick(child<QPushButton>(&dialog, "okButton"), Qt::LeftButton);
    const auto reopened = reopen();
    QCOMPARE(reopened->defaultAlarmMinutes(), saved);
    QCOMPARE(reopened->reminderTime(), QTime(7, 30));
    QCOMPARE(reopened->keepRunningInTray(), CSettings::TrayChoice::KeepRunning);
}

void TestConfigDialog::worksWithoutSettingsStore()
{
    // Without a store, building the dialog, applying the page and pressing OK must all work, and
    // the dialog must still report acceptance.
    CConfigDialog dialog(nullptr, nullptr);
    auto *page = qobject_cast<CConfigurationPage *>(child<QStackedWidget>(&dialog, "pageStack")->widget(0));
    QVERIFY(page);
    page->apply();
    QTest::mouseClick(child<QPushButton>(&dialog, "okButton"), Qt::LeftButton);
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

// The Server field takes an http or https address (a bare one gets "/remote/"); anything else
// keeps the dialog open with the reason beside the field, and the stored address unchanged.
void TestConfigDialog::serverFieldTakesHttpAddresses_data()
{
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored"); // empty: refused
    QTest::newRow("full address") << "https://notes.example.org/remote/"
                                  << "https://notes.example.org/remote/";
    QTest::newRow("bare server") << "http://10.0.0.2:9000"
                                 << "http://10.0.0.2:9000/remote/";
    QTest::newRow("blanks around") << "  https://a.example/x  "
                                   << "https://a.example/x/";
    QTest::newRow("no scheme") << "notes.example.org"
                               << "";
    QTest::newRow("other scheme") << "ftp://notes.example.org/"
                                  << "";
    QTest::newRow("no host") << "http:///remote/"
                             << "";
    QTest::newRow("password inside") << "https://ann:secret@notes.example.org/"
                                     << "";
    QTest::newRow("empty") << ""
                           << "";
}

void TestConfigDialog::serverFieldTakesHttpAddresses()
{
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    const auto settings = reopen();
    const QString before = settings->serverRemoteUrl();
    CConfigDialog dialog(nullptr, settings.get());
    dialog.show();
    auto *edit = child<QLineEdit>(&dialog, "serverEdit");
    QCOMPARE(edit->text(), before);
    edit->setText(typed);
    child<QPushButton>(&dialog, "okButton")->click();
    auto *error = child<QLabel>(&dialog, "serverError");
    if (stored.isEmpty()) {
        QVERIFY(dialog.isVisible());
        QVERIFY(error->isVisible());
        QVERIFY(!error->text().isEmpty());
        QCOMPARE(reopen()->serverRemoteUrl(), before);
        dialog.reject();
        return;
    }
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
    QCOMPARE(reopen()->serverRemoteUrl(), stored);
    // The web pages moved with it (they were on the same server).
    QCOMPARE(QUrl(reopen()->serverWebUrl()).host(), QUrl(stored).host());
}

// The trash period, the history's size and the daily backup: shown as stored, stored as set.
void TestConfigDialog::keepingSettingsLoadAndStore()
{
    {
        const auto s = reopen();
        QCOMPARE(s->trashDays(), 30);
        QCOMPARE(s->historyLimitMB(), 100);
        QVERIFY(!s->dailyBackup());
        s->setTrashDays(45);
        s->save();
    }
    const auto settings = reopen();
    CConfigDialog dialog(nullptr, settings.get());
    dialog.show();
    QVERIFY(QTest::qWaitForWindowExposed(&dialog));
    auto *days = child<QSpinBox>(&dialog, "trashDaysSpin");
    auto *history = child<QSpinBox>(&dialog, "historySpin");
    QCOMPARE(days->value(), 45);
    QCOMPARE(history->value(), 100);
    days->setValue(7);
    history->setValue(250);
    child<QCheckBox>(&dialog, "dailyBackupCheckBox")->setChecked(true);
    QTest::mouseClick(child<QPushButton>(&dialog, "okButton"), Qt::LeftButton);
    const auto reopened = reopen();
    QCOMPARE(reopened->trashDays(), 7);
    QCOMPARE(reopened->historyLimitMB(), 250);
    QVERIFY(reopened->dailyBackup());
}

// Generates main() with the application object that widgets need. The moc include after it is
// required because the Q_OBJECT class is defined in this source file and not in a header.
QTEST_MAIN(TestConfigDialog)
#include "tst_configdialog.moc"
