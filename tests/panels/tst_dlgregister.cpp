/*
 * Tests the registration panel: the checks behind OK, the values it hands over, and its handling
 * of Return, Cancel, reset and focus. A subclass catches the error messages, so a failed check can
 * be compared as text and does not block the run. The large data table fixes both the rule of each
 * check and their order: name length, e-mail present, password length, confirmation length,
 * equality, e-mail format, name format. A row either names the one message expected or leaves it
 * empty, in which case accepted must be emitted once.
 */
#include "CDlgRegister.h"

#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest>

namespace {

// Records the failed checks instead of opening a modal box.
class RecordingRegister : public CDlgRegister
{
public:
    // Messages in the order they were shown; more than one entry means that the checks went on
    // after a failure.
    QStringList errors;

protected:
    // Overrides the panel's virtual hook and returns at once, so onOk() runs to its end without
    // anybody closing a box.
    void showError(const QString &message) override { errors << message; }
};

// Returns null if no edit has that object name; the callers use the result directly.
QLineEdit *edit(const QWidget &panel, const char *name)
{
    return panel.findChild<QLineEdit *>(QString::fromLatin1(name));
}

// Uses setText(), so blanks and unusual characters arrive in the edits unchanged.
void fill(const QWidget &panel, const QString &name, const QString &email, const QString &password,
          const QString &confirm)
{
    edit(panel, "nameEdit")->setText(name);
    edit(panel, "emailEdit")->setText(email);
    edit(panel, "passwordEdit")->setText(password);
    edit(panel, "confirmEdit")->setText(confirm);
}

// These three pass every check. Rows below replace one or a few of them, so a failure can be
// traced to the replaced value.
const QString kName = QStringLiteral("user01");
const QString kEmail = QStringLiteral("user01@example.com");
const QString kPassword = QStringLiteral("secret");

// Compared letter by letter with what the panel shows, so a change of wording there has to be
// repeated here. "Larger than 5 and less than 33" means 6 to 32 characters.
const char *const kNameLength = "the length of User Name is larger than 5 and less than 33.";
const char *const kEmailEmpty = "Email cannot be empty.";
const char *const kPasswordLength = "the length of Password is larger than 5 and less than 33.";
const char *const kConfirmLength = "the length of Confirm Password is larger than 5 and less than 33.";
const char *const kMismatch = "Password isn't same with Confirm Password.";
const char *const kEmailFormat = "The format of Email is wrong.";
const char *const kNameFormat = "The format of User Name should be '^[a-zA-Z][0-9a-zA-Z_-.]+'.";

} // namespace

class TestDlgRegister : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { QStandardPaths::setTestModeEnabled(true); }

    void checksRunInOrderAndStopAtFirstFailure_data();
    void checksRunInOrderAndStopAtFirstFailure();
    void acceptedInputIsHandedOverTrimmed();
    void returnInEveryEditActsAsOk_data();
    void returnInEveryEditActsAsOk();
    void cancelSkipsTheChecks();
    void resetEmptiesAllFourEdits();
    void showingPutsCursorIntoNameEdit();
    void labelsPointAtTheirEditsAndPasswordsAreHidden();
};

void TestDlgRegister::checksRunInOrderAndStopAtFirstFailure_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("email");
    QTest::addColumn<QString>("password");
    QTest::addColumn<QString>("confirm");
    QTest::addColumn<QString>("message"); // empty: every check passes

    // The longest password that passes and the shortest that is too long.
    const QString p32(32, QLatin1Char('p'));
    const QString p33(33, QLatin1Char('p'));
    auto row = [&](const char *tag, const QString &name, const QString &email, const QString &password,
                   const QString &confirm, const char *message) {
        QTest::newRow(tag) << name << email << password << confirm << QString::fromLatin1(message);
    };

    row("valid", kName, kEmail, kPassword, kPassword, "");

    // 1: name length, counted after trimming
    row("name empty", "", kEmail, kPassword, kPassword, kNameLength);
    // The next four rows step over both limits: 5 fails, 6 passes, 32 passes, 33 fails.
    row("name 5", "abcde", kEmail, kPassword, kPassword, kNameLength);
    row("name 6", "abcdef", kEmail, kPassword, kPassword, "");
    row("name 32", QLatin1Char('a') + QString(31, QLatin1Char('b')), kEmail, kPassword, kPassword, "");
    row("name 33", QLatin1Char('a') + QString(32, QLatin1Char('b')), kEmail, kPassword, kPassword, kNameLength);
    // Ten characters as typed but five after trimming, so it is too short.
    row("name 5 in blanks", "  abcde   ", kEmail, kPassword, kPassword, kNameLength);
    row("name 6 in blanks", "\tabcdef  ", kEmail, kPassword, kPassword, "");
    // Wrong in several fields at once; only the name message may appear, as that check comes
    // first.
    row("name fails first of all", "ab", "", "", "x", kNameLength);

    // 2: e-mail present
    row("email empty", kName, "", kPassword, kPassword, kEmailEmpty);
    row("email blanks only", kName, "   ", kPassword, kPassword, kEmailEmpty);
    // Both the e-mail and the password are wrong here; the e-mail must be reported.
    row("email empty and password short", kName, "", "abc", "abc", kEmailEmpty);

    // 3 and 4: password and confirmation lengths
    row("password 5", kName, kEmail, "abcde", "abcde", kPasswordLength);
    row("password 6", kName, kEmail, "abcdef", "abcdef", "");
    row("password 32", kName, kEmail, p32, p32, "");
    row("password 33", kName, kEmail, p33, p33, kPasswordLength);
    // Seven characters with the blanks, five without them. The confirmation is long enough on its
    // own, so only the password length can fail.
    row("password 5 in blanks", kName, kEmail, " abcde ", "abcdef", kPasswordLength);
    // Length counts UTF-16 units, not visible characters: each emoji is a surrogate pair, so three
    // of them make 3 x 2 = 6 and just pass.
    row("password in UTF-16 units", kName, kEmail, QString::fromUtf8("😀😀😀"), QString::fromUtf8("😀😀😀"), "");
    row("confirm 5", kName, kEmail, kPassword, "abcde", kConfirmLength);
    row("confirm 33", kName, kEmail, kPassword, p33, kConfirmLength);
    // The address "bad" would fail the format check, but the confirmation length is tested
    // earlier.
    row("confirm short before email format", kName, "bad", kPassword, "x", kConfirmLength);

    // 5: exact equality of the trimmed texts
    row("confirm differs", kName, kEmail, "secret1", "secret2", kMismatch);
    row("confirm differs in case", kName, kEmail, "Secret", "secret", kMismatch);
    // " secret" and "secret  " differ as typed and are equal once trimmed, so this passes.
    row("confirm equal after trimming", kName, kEmail, " secret", "secret  ", "");
    row("mismatch before email format", kName, "bad", "secret1", "secret2", kMismatch);

    // 6: e-mail format
    row("email hyphen before @", kName, "jo-hn@example.com", kPassword, kPassword, kEmailFormat);
    row("email hyphen after @", kName, "john@exa-mple.com", kPassword, kPassword, "");
    // The rows after the @ fit this shape: a run of letters, digits, _ or -, then one character of
    // any kind, then another such run. In "example.co.uk" the first dot is the free character and
    // the second one fits nowhere.
    row("email two dots after @", kName, "john@example.co.uk", kPassword, kPassword, kEmailFormat);
    // The free character need not be a dot: "abc" splits into a, b and c. "ab" in the next row is
    // one character short, while "a!c" passes with ! in the middle.
    row("email no dot, 3 chars after @", kName, "john@abc", kPassword, kPassword, "");
    row("email no dot, 2 chars after @", kName, "john@ab", kPassword, kPassword, kEmailFormat);
    row("email any char between runs", kName, "john@a!c", kPassword, kPassword, "");
    row("email without @", kName, "john.example.com", kPassword, kPassword, kEmailFormat);
    row("email @ in local part", kName, "a@b@cde", kPassword, kPassword, "");
    row("email symbols of the set", kName, "A./:;<=>?[\\]^_z@x_-y.z", kPassword, kPassword, "");
    row("email plus sign", kName, "a+b@example.com", kPassword, kPassword, kEmailFormat);
    row("email nothing before @", kName, "@example.com", kPassword, kPassword, kEmailFormat);
    // The dot cannot belong to the first run, which must hold at least one character, so ".com"
    // fails.
    row("email dot after @ only", kName, "john@.com", kPassword, kPassword, kEmailFormat);
    row("email trimmed", kName, "  john@example.com ", kPassword, kPassword, "");
    row("email inner blank", kName, "jo hn@example.com", kPassword, kPassword, kEmailFormat);
    row("email non-ascii", kName, QString::fromUtf8("jöhn@example.com"), kPassword, kPassword, kEmailFormat);
    // The name starts with a digit and would fail as well, but the name format is checked last.
    row("email fails before name format", "1abcdef", "bad", kPassword, kPassword, kEmailFormat);

    // 7: name format
    row("name with hyphen", "user-01", kEmail, kPassword, kPassword, kNameFormat);
    // The first character has to be a letter; digits and the underscore are accepted only after
    // it.
    row("name starts with digit", "1user01", kEmail, kPassword, kPassword, kNameFormat);
    row("name starts with underscore", "_user01", kEmail, kPassword, kPassword, kNameFormat);
    row("name upper case", "USER01", kEmail, kPassword, kPassword, "");
    // Besides lower-case letters, the characters from the dot (0x2E) to the underscore (0x5F) are
    // accepted, which takes in digits, capitals and all these symbols.
    row("name symbols of the set", "u./:;<=>?@[\\]^_", kEmail, kPassword, kPassword, "");
    row("name inner blank", "user 01", kEmail, kPassword, kPassword, kNameFormat);
    row("name non-ascii", QString::fromUtf8("userö01"), kEmail, kPassword, kPassword, kNameFormat);
    // The backquote (0x60) is the first character above the underscore, and the brace (0x7B) in
    // the next row the first one above z. Both guard the upper ends of the accepted ranges.
    row("name backquote", "user`01", kEmail, kPassword, kPassword, kNameFormat);
    row("name brace", "user{01", kEmail, kPassword, kPassword, kNameFormat);
}

void TestDlgRegister::checksRunInOrderAndStopAtFirstFailure()
{
    QFETCH(QString, name);
    QFETCH(QString, email);
    QFETCH(QString, password);
    QFETCH(QString, confirm);
    QFETCH(QString, message);

    RecordingRegister panel;
    fill(panel, name, email, password, confirm);
    QSignalSpy accepted(&panel, &CDlgRegister::accepted);
    // Called directly, so the checks are tested apart from the buttons and keys that lead to them.
    panel.onOk();

    if (message.isEmpty()) {
        QCOMPARE(panel.errors, QStringList());
        QCOMPARE(accepted.count(), 1);
    } else {
        // Comparing the whole list demands exactly one message, which proves that the checks stop
        // at the first failure.
        QCOMPARE(panel.errors, QStringList{message});
        QCOMPARE(accepted.count(), 0);
    }
    // A failed check leaves the fields exactly as typed.
    QCOMPARE(edit(panel, "nameEdit")->text(), name);
    QCOMPARE(edit(panel, "emailEdit")->text(), email);
    QCOMPARE(edit(panel, "passwordEdit")->text(), password);
    QCOMPARE(edit(panel, "confirmEdit")->text(), confirm);
}

void TestDlgRegister::acceptedInputIsHandedOverTrimmed()
{
    RecordingRegister panel;
    fill(panel, QStringLiteral("  user01 "), QStringLiteral(" a@b.c "), QStringLiteral(" secret "),
         QStringLiteral("secret"));
    QString seenName, seenEmail, seenPassword;
    // The getters are read inside the handler because a receiver of accepted fetches the values at
    // that moment; they have to be trimmed by then.
    connect(&panel, &CDlgRegister::accepted, this, [&] {
        seenName = panel.name();
        seenEmail = panel.email();
        seenPassword = panel.password();
    });
    panel.onOk();
    QCOMPARE(panel.errors, QStringList());
    QCOMPARE(seenName, QStringLiteral("user01"));
    QCOMPARE(seenEmail, QStringLiteral("a@b.c"));
    QCOMPARE(seenPassword, QStringLiteral("secret"));
}

void TestDlgRegister::returnInEveryEditActsAsOk_data()
{
    QTest::addColumn<QString>("trigger");
    QTest::addColumn<bool>("valid");
    // Five triggers with two cases each make ten rows; the formatted tag keeps their names
    // distinct.
    for (const char *name : {"nameEdit", "emailEdit", "passwordEdit", "confirmEdit", "registerButton"}) {
        QTest::addRow("%s, valid", name) << QString::fromLatin1(name) << true;
        QTest::addRow("%s, invalid", name) << QString::fromLatin1(name) << false;
    }
}

void TestDlgRegister::returnInEveryEditActsAsOk()
{
    QFETCH(QString, trigger);
    QFETCH(bool, valid);
    RecordingRegister panel;
    // The invalid case lacks only the e-mail, so the expected message is known in advance.
    fill(panel, kName, valid ? kEmail : QString(), kPassword, kPassword);
    QSignalSpy accepted(&panel, &CDlgRegister::accepted);
    QSignalSpy cancelled(&panel, &CDlgRegister::cancelled);
    QWidget *target = panel.findChild<QWidget *>(trigger);
    QVERIFY(target);
    if (auto *button = qobject_cast<QPushButton *>(target))
        QTest::mouseClick(button, Qt::LeftButton);
    else
        QTest::keyClick(target, Qt::Key_Return);
    QCOMPARE(accepted.count(), valid ? 1 : 0);
    // One message at most: if a single Return ran the checks twice, the list would hold two.
    QCOMPARE(panel.errors, valid ? QStringList() : QStringList{QString::fromLatin1(kEmailEmpty)});
    QCOMPARE(cancelled.count(), 0);
}

void TestDlgRegister::cancelSkipsTheChecks()
{
    RecordingRegister panel;
    // Would fail the very first check, so an empty error list below shows that Cancel does not run
    // them.
    fill(panel, QStringLiteral("x"), QString(), QString(), QString());
    QSignalSpy accepted(&panel, &CDlgRegister::accepted);
    QSignalSpy cancelled(&panel, &CDlgRegister::cancelled);
    QTest::mouseClick(panel.findChild<QPushButton *>(QStringLiteral("cancelButton")), Qt::LeftButton);
    QCOMPARE(cancelled.count(), 1);
    QCOMPARE(accepted.count(), 0);
    QCOMPARE(panel.errors, QStringList());
}

void TestDlgRegister::resetEmptiesAllFourEdits()
{
    RecordingRegister panel;
    fill(panel, kName, kEmail, kPassword, kPassword);
    panel.reset();
    // The object name doubles as the failure text, telling which edit was not emptied.
    for (const char *name : {"nameEdit", "emailEdit", "passwordEdit", "confirmEdit"})
        QVERIFY2(edit(panel, name)->text().isEmpty(), name);
    QCOMPARE(panel.name(), QString());
    QCOMPARE(panel.email(), QString());
    QCOMPARE(panel.password(), QString());
}

// The main window hides and shows the panel in its central area; every showing starts at the name.
void TestDlgRegister::showingPutsCursorIntoNameEdit()
{
    QWidget host;
    auto *layout = new QVBoxLayout(&host);
    auto *other = new QLineEdit(&host);
    // The plain panel is enough here, since no check runs and no error can be shown.
    auto *panel = new CDlgRegister(&host);
    layout->addWidget(other);
    layout->addWidget(panel);
    // Without this the panel would appear together with the host, and the first show() in the loop
    // would have no effect.
    panel->hide();
    host.show();
    // Focus can only be read through QApplication once the window is active.
    QVERIFY(QTest::qWaitForWindowActive(&host));

    for (int round = 0; round < 2; ++round) {
        other->setFocus();
        QCOMPARE(QApplication::focusWidget(), other);
        panel->show();
        QCOMPARE(QApplication::focusWidget(), edit(*panel, "nameEdit"));
        // Moves the focus to the last field before hiding, so the second round proves that showing
        // sets the cursor anew and does not restore the old place.
        edit(*panel, "confirmEdit")->setFocus();
        panel->hide();
    }
}

void TestDlgRegister::labelsPointAtTheirEditsAndPasswordsAreHidden()
{
    RecordingRegister panel;
    // Maps the full label text to the edit it points at, which keeps "Password:" and "Confirm
    // Password:" apart. A label that is not found gives null and fails.
    QHash<QString, QWidget *> buddies;
    for (QLabel *label : panel.findChildren<QLabel *>())
        buddies.insert(label->text(), label->buddy());
    QCOMPARE(buddies.value(QStringLiteral("User Name:")), edit(panel, "nameEdit"));
    QCOMPARE(buddies.value(QStringLiteral("Email:")), edit(panel, "emailEdit"));
    QCOMPARE(buddies.value(QStringLiteral("Password:")), edit(panel, "passwordEdit"));
    QCOMPARE(buddies.value(QStringLiteral("Confirm Password:")), edit(panel, "confirmEdit"));
    QCOMPARE(edit(panel, "passwordEdit")->echoMode(), QLineEdit::Password);
    QCOMPARE(edit(panel, "confirmEdit")->echoMode(), QLineEdit::Password);
    QCOMPARE(edit(panel, "emailEdit")->echoMode(), QLineEdit::Normal);
    QCOMPARE(edit(panel, "emailEdit")->toolTip(), QStringLiteral("Get forgot password by the e-mail."));
}

QTEST_MAIN(TestDlgRegister)
#include "tst_dlgregister.moc"
