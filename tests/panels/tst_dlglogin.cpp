/*
 * Drives the login panel as a user would, by keys and clicks, and checks what it hands back
 * through its getters and signals. The panel passes name and password on exactly as typed: nothing
 * is trimmed or checked before accepted is emitted. Child widgets are looked up by object name, so
 * those names are part of what the tests depend on. One test places the panel in a shown host
 * window, because keyboard focus can only be observed there.
 */
#include "CDlgLogin.h"

#include <QApplication>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

class TestDlgLogin : public QObject
{
    Q_OBJECT

    template<typename T> static T *child(const QWidget &panel, const char *name)
    {
        // Both the object name and the type must match; otherwise the result is null, and most
        // callers use it without a test.
        return panel.findChild<T *>(QString::fromLatin1(name));
    }

    // keyClicks() only takes Latin-1; send every character as the text of its own key press.
    static void type(QWidget *widget, const QString &text)
    {
        // QLineEdit inserts the text carried by the event, so the key code does not matter. Each
        // step sends one UTF-16 unit.
        for (QChar c : text)
            QTest::sendKeyEvent(QTest::Click, widget, Qt::Key_unknown, QString(c), Qt::NoModifier);
    }

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void fieldsComeBackExactlyAsTyped_data();
    void fieldsComeBackExactlyAsTyped();
    void okHandsOverWithoutChecks_data();
    void okHandsOverWithoutChecks();
    void cancelHandsBack();
    void resetEmptiesFieldsAndUnticks();
    void settersFillTheFields();
    void showingPutsCursorIntoNameEdit();
    void labelsPointAtTheirEditsAndPasswordIsHidden();
};

void TestDlgLogin::fieldsComeBackExactlyAsTyped_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("password");
    QTest::newRow("plain") << "user01"
                           << "secret";
    // Trimming on either side would make this row fail; blanks may be a real part of a password.
    QTest::newRow("blanks kept") << "  user01 "
                                 << " secret  ";
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("non-ascii") << QString::fromUtf8("用户名") << QString::fromUtf8("pässwörd");
}

void TestDlgLogin::fieldsComeBackExactlyAsTyped()
{
    QFETCH(QString, name);
    QFETCH(QString, password);
    CDlgLogin panel;
    type(child<QLineEdit>(panel, "nameEdit"), name);
    type(child<QLineEdit>(panel, "passwordEdit"), password);
    QCOMPARE(panel.name(), name);
    QCOMPARE(panel.password(), password);
}

void TestDlgLogin::okHandsOverWithoutChecks_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<QString>("name");
    // An empty name is accepted as well, which shows that OK does no checks of its own.
    QTest::newRow("Return in name edit") << "nameEdit"
                                         << "";
    QTest::newRow("Return in password edit") << "passwordEdit"
                                             << "x";
    QTest::newRow("Login button") << "loginButton"
                                  << " a b ";
}

void TestDlgLogin::okHandsOverWithoutChecks()
{
    QFETCH(QString, trigger);
    QFETCH(QString, name);
    CDlgLogin panel;
    panel.setName(name);
    QSignalSpy accepted(&panel, &CDlgLogin::accepted);
    QSignalSpy cancelled(&panel, &CDlgLogin::cancelled);
    // Looked up as a plain QWidget because a trigger can be an edit or a button.
    QWidget *target = panel.findChild<QWidget *>(trigger);
    QVERIFY(target);
    if (auto *button = qobject_cast<QPushButton *>(target))
        QTest::mouseClick(button, Qt::LeftButton);
    else
        QTest::keyClick(target, Qt::Key_Return);
    // Exactly one: a Return that reached both the edit and a default button would hand over twice.
    QCOMPARE(accepted.count(), 1);
    QCOMPARE(cancelled.count(), 0);
    QCOMPARE(panel.name(), name);
}

void TestDlgLogin::cancelHandsBack()
{
    CDlgLogin panel;
    QSignalSpy accepted(&panel, &CDlgLogin::accepted);
    QSignalSpy cancelled(&panel, &CDlgLogin::cancelled);
    QTest::mouseClick(child<QPushButton>(panel, "cancelButton"), Qt::LeftButton);
    QCOMPARE(cancelled.count(), 1);
    QCOMPARE(accepted.count(), 0);
}

void TestDlgLogin::resetEmptiesFieldsAndUnticks()
{
    CDlgLogin panel;
    // Everything is filled first so that reset() has something to clear; a new panel could pass
    // without it.
    panel.setName(QStringLiteral("user01"));
    panel.setPassword(QStringLiteral("secret"));
    panel.setAlways(true);
    panel.reset();
    QCOMPARE(panel.name(), QString());
    QCOMPARE(panel.password(), QString());
    QCOMPARE(panel.always(), false);
    QCOMPARE(child<QCheckBox>(panel, "alwaysCheck")->isChecked(), false);
}

void TestDlgLogin::settersFillTheFields()
{
    CDlgLogin panel;
    panel.setAlways(true);
    panel.setName(QStringLiteral("user01"));
    panel.setPassword(QStringLiteral(" secret "));
    QCOMPARE(child<QCheckBox>(panel, "alwaysCheck")->isChecked(), true);
    QCOMPARE(child<QLineEdit>(panel, "nameEdit")->text(), QStringLiteral("user01"));
    QCOMPARE(panel.password(), QStringLiteral(" secret "));
    QTest::mouseClick(child<QCheckBox>(panel, "alwaysCheck"), Qt::LeftButton);
    // The click unticks the box set above, so always() has to follow the user and not just the
    // last setAlways() call.
    QCOMPARE(panel.always(), false);
}

// The main window hides and shows the panel in its central area; every showing starts at the name.
void TestDlgLogin::showingPutsCursorIntoNameEdit()
{
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *other = new QLineEdit(&host);
    auto *panel = new CDlgLogin(&host);
    layout->addWidget(other);
    layout->addWidget(panel);
    // Hidden before the host is shown; otherwise the panel would appear along with it and the
    // first show() below would do nothing.
    panel->hide();
    host.show();
    // QApplication::focusWidget() returns null while no window of the application is active, so
    // the focus checks have to wait for this.
    QVERIFY(QTest::qWaitForWindowActive(&host));
    auto *nameEdit = child<QLineEdit>(*panel, "nameEdit");

    // The second round shows the panel again after it was hidden, which a cursor placed only at
    // construction would not survive.
    for (int round = 0; round < 2; ++round) {
        other->setFocus();
        QCOMPARE(QApplication::focusWidget(), other);
        panel->show();
        QCOMPARE(QApplication::focusWidget(), nameEdit);
        // Leaves the focus away from the name edit before hiding, so that merely restoring the
        // last focused field would fail in the next round.
        child<QLineEdit>(*panel, "passwordEdit")->setFocus();
        panel->hide();
    }
}

void TestDlgLogin::labelsPointAtTheirEditsAndPasswordIsHidden()
{
    CDlgLogin panel;
    // Keyed by the label's full text. A missing or renamed label yields a null buddy from value()
    // and fails the comparison.
    QHash<QString, QWidget *> buddies;
    for (QLabel *label : panel.findChildren<QLabel *>())
        buddies.insert(label->text(), label->buddy());
    QCOMPARE(buddies.value(QStringLiteral("User Name:")), child<QLineEdit>(panel, "nameEdit"));
    QCOMPARE(buddies.value(QStringLiteral("Password:")), child<QLineEdit>(panel, "passwordEdit"));
    QCOMPARE(child<QLineEdit>(panel, "passwordEdit")->echoMode(), QLineEdit::Password);
    QCOMPARE(child<QLineEdit>(panel, "nameEdit")->echoMode(), QLineEdit::Normal);
}

QTEST_MAIN(TestDlgLogin)
#include "tst_dlglogin.moc"
