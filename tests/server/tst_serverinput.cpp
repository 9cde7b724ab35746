// Bad input of every kind gets a JSON answer with a non-zero "result" and an
// "error" text, and the server goes on serving.
#include "CRemoteCall.h"
#include "CServerFixture.h"

#include <QStandardPaths>
#include <QTcpSocket>
#include <QTest>

#include <memory>

using Answer = CRemoteCall::Answer;
using Fields = CRemoteCall::Fields;
using Session = CRemoteCall::Session;

namespace {
constexpr int kMaxBody = 200000;
}

// Qt Test runs the private slots in the order they are declared, and each `_data` slot fills the
// table for the slot that shares its name. initTestCase makes the server, account and note that
// the rows then use, and verifyStillServing ends the rows by reading that note back. A row
// therefore has to leave m_session logged in and m_noteId unchanged, or the rows after it fail
// too.
class TestServerInput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();

    void callsWithoutAValidLoginAreRefused_data();
    void callsWithoutAValidLoginAreRefused();
    void badFieldsAreRefused_data();
    void badFieldsAreRefused();
    void registrationChecksItsInput_data();
    void registrationChecksItsInput();
    void newNamesAreCheckedForLookAlikes_data();
    void newNamesAreCheckedForLookAlikes();
    void malformedRequestsGetJsonErrors_data();
    void malformedRequestsGetJsonErrors();
    void garbageOnTheSocketDoesNotStopTheServer();
    void clientWaitingForContinueGetsItBeforeSendingItsBody();

private:
    // A failed check in here returns from this helper but not from its caller. The failure is
    // still recorded against the running row.
    void verifyStillServing();

    // Declared before m_call, so that by default the client is destroyed first and the server it
    // talks to last.
    std::unique_ptr<CServerFixture> m_server;
    std::unique_ptr<CRemoteCall> m_call;
    Session m_session;
    // Id of a note whose content is "c". verifyStillServing compares against exactly that content,
    // so no call that succeeds may edit or delete the note.
    QByteArray m_noteId;
};

void TestServerInput::initTestCase()
{
    // Has to come before the server is started: from here on QStandardPaths answers with its test
    // locations instead of the user's own.
    QStandardPaths::setTestModeEnabled(true);
    // One server for the whole table; every row checks that it still serves.
    m_server = std::make_unique<CServerFixture>();
    // The small body limit lets the "oversized" row exceed it with a modest request. If this check
    // fails, Qt Test runs none of the test functions.
    QVERIFY2(m_server->start({QStringLiteral("--max-body"), QString::number(kMaxBody)}),
             qPrintable(m_server->errorString()));
    m_call = std::make_unique<CRemoteCall>(m_server->url(QString()));
    // The registration rows rely on the name "inputs1" being taken from here on.
    m_session = m_call->registerUser("inputs1");
    QVERIFY(!m_call->registerUser("alice").token.isEmpty());
    QVERIFY(!m_session.token.isEmpty());
    // Without a note id, update_note_item inserts a note, and the answer carries the new id.
    m_noteId = m_call->post("update_note_item", CRemoteCall::noteFields(m_session, "t", "c")).text("note_id");
    QVERIFY(!m_noteId.isEmpty());
}

void TestServerInput::cleanupTestCase()
{
    // Drops the client before the server is told to stop. This also works when initTestCase failed
    // early, as resetting an empty pointer does nothing.
    m_call.reset();
    QVERIFY(m_server->stop());
}

void TestServerInput::init()
{
    // Runs before each data row. toLongLong() gives 0 for empty or non-numeric text, so one
    // comparison rules out a missing id as well as a malformed one.
    QVERIFY(m_session.userId.toLongLong() > 0);
}

void TestServerInput::verifyStillServing()
{
    // The pulse shows that the login survived the bad request. Reading the note then shows that
    // its stored content did too, which catches a call that was refused but wrote anyway.
    const Answer pulse = m_call->post("user_pulse", m_session.credentials());
    QCOMPARE(pulse.result(), 0);
    const Answer content = m_call->post("get_note_content", m_session.credentials() + Fields{{"note_id", m_noteId}});
    // Note content comes in the tail behind the JSON head and is escaped there, so it is unescaped
    // before comparing.
    QCOMPARE(CRemoteCall::unescapeTail(content.tail), QByteArray("c"));
}

// Makes 72 rows, nine kinds of bad login for eight calls. It can use m_session because Qt Test
// calls data slots after initTestCase.
void TestServerInput::callsWithoutAValidLoginAreRefused_data()
{
    QTest::addColumn<QByteArray>("action");
    // The name the answer must carry. It differs from the posted action in one case:
    // update_note_item without a note id is answered as insert_note_item.
    QTest::addColumn<QByteArray>("answerAction");
    QTest::addColumn<QByteArray>("userId");
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<int>("result");

    const QByteArray validId = m_session.userId;
    const QByteArray validToken = m_session.token;
    const QByteArray otherToken = QByteArray(32, 'a');
    const struct
    {
        const char *action;
        const char *answerAction;
    } actions[] = {
        {"user_pulse", "user_pulse"},
        {"get_amount_of_notes", "get_amount_of_notes"},
        {"get_note_list_by_offset", "get_note_list_by_offset"},
        {"get_note_content", "get_note_content"},
        {"update_note_item", "update_note_item"},
        {"update_note_item", "insert_note_item"},
        {"delete_note_item", "delete_note_item"},
        {"delete_attachment_item", "delete_attachment_item"},
    };
    for (const auto &a : actions) {
        const QByteArray action(a.action);
        const QByteArray answerAction(a.answerAction);
        // Row names use the answer's action, because update_note_item is posted for two entries
        // and would give duplicate names.
        const char *const tag = a.answerAction;
        // Result 2 means the fields are well formed but do not match a login; result 1 means a
        // field is missing or not a number. An empty token counts as a wrong login, whereas an
        // empty user id below counts as malformed.
        QTest::addRow("%s: empty token", tag) << action << answerAction << validId << QByteArray() << 2;
        QTest::addRow("%s: unknown token", tag) << action << answerAction << validId << otherToken << 2;
        // Pins down that tokens are compared with regard to case.
        QTest::addRow("%s: token upper-cased", tag) << action << answerAction << validId << validToken.toUpper() << 2;
        // The token is genuine but is sent with the id after its owner's, so finding the token
        // alone must not be enough.
        QTest::addRow("%s: other user id", tag)
            << action << answerAction << QByteArray::number(validId.toLongLong() + 1) << validToken << 2;
        QTest::addRow("%s: user id 0", tag) << action << answerAction << QByteArray("0") << validToken << 2;
        QTest::addRow("%s: non-numeric user id", tag) << action << answerAction << QByteArray("1x") << validToken << 1;
        QTest::addRow("%s: empty user id", tag) << action << answerAction << QByteArray() << validToken << 1;
        QTest::addRow("%s: no user id", tag) << action << answerAction << QByteArray("<none>") << validToken << 1;
        QTest::addRow("%s: no token", tag) << action << answerAction << validId << QByteArray("<none>") << 1;
    }
}

void TestServerInput::callsWithoutAValidLoginAreRefused()
{
    QFETCH(QByteArray, action);
    QFETCH(QByteArray, answerAction);
    QFETCH(QByteArray, userId);
    QFETCH(QByteArray, token);
    QFETCH(int, result);

    // The fields after the login depend on the expected answer: with m_noteId the call is an
    // update, without it an insert. mid(2) cuts off the two leading login fields of noteFields(),
    // since this test supplies its own. The remaining actions share one set that covers what they
    // need.
    Fields fields;
    if (userId != "<none>")
        fields.append({"user_id", userId});
    if (token != "<none>")
        fields.append({"login_token", token});
    // The rest of a valid call, so the credentials are all that is wrong.
    if (answerAction == "update_note_item")
        fields += CRemoteCall::noteFields({}, "t", "c", m_noteId).mid(2);
    else if (answerAction == "insert_note_item")
        fields += CRemoteCall::noteFields({}, "t", "c").mid(2);
    else
        fields += Fields{{"offset", "0"}, {"number", "10"}, {"note_id", m_noteId}, {"attachment_id", "1"}};

    const Answer answer = m_call->post(action, fields);
    QVERIFY(answer.headIsJson);
    QCOMPARE(answer.action().toLatin1(), answerAction);
    QCOMPARE(answer.result(), result);
    QVERIFY(!answer.error().isEmpty());
    // A refused call must not give anything away: no content in the tail, and neither a change
    // time nor a note id in the head.
    QVERIFY(answer.tail.isEmpty());
    QVERIFY(!answer.head.contains(QStringLiteral("data_updated_at")));
    QVERIFY(!answer.head.contains(QStringLiteral("note_id")));
    verifyStillServing();
}

void TestServerInput::badFieldsAreRefused_data()
{
    QTest::addColumn<QByteArray>("action");
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<int>("result");

    // A valid note without its two login fields, which badFieldsAreRefused puts in front. The
    // insert and update rows each spoil one thing in it.
    const Fields note = CRemoteCall::noteFields({}, "t", "c").mid(2);
    // Takes the fields by value, so the shared `note` and `group` stay intact for later rows. All
    // fields of the given name are removed.
    auto without = [](Fields fields, const QByteArray &name) {
        fields.removeIf([&](const auto &field) { return field.first == name; });
        return fields;
    };
    // Removes the old value before appending the new one, so the name occurs once in the request
    // and the server cannot pick up the valid value. The changed field moves to the end.
    auto with = [&](Fields fields, const QByteArray &name, const QByteArray &value) {
        fields = without(fields, name);
        fields.append({name, value});
        return fields;
    };
    // One attachment, described by five parallel lists that need an entry each.
    const Fields group{{"attachment_ids[]", "0"},
                       {"attachment_local_ids[]", "1"},
                       {"attachment_file_names[]", "a"},
                       {"attachment_content_sizes[]", "1"},
                       {"attachment_md5s[]", "m"}};

    // Three results occur in this table: 7 for an action that does not exist, 1 for a missing or
    // malformed field, and 5 for a well-formed id that matches no note.
    QTest::newRow("unknown action") << QByteArray("drop_all_notes") << Fields{} << 7;
    QTest::newRow("action with odd characters") << QByteArray("get%20amount") << Fields{} << 7;
    QTest::newRow("list: no offset") << QByteArray("get_note_list_by_offset") << Fields{{"number", "10"}} << 1;
    QTest::newRow("list: offset not a number")
        << QByteArray("get_note_list_by_offset") << Fields{{"offset", "ten"}, {"number", "10"}} << 1;
    QTest::newRow("list: negative number")
        << QByteArray("get_note_list_by_offset") << Fields{{"offset", "0"}, {"number", "-1"}} << 1;
    // Twenty digits exceed the largest 64-bit integer, so this must be refused instead of wrapping
    // round or being cut off.
    QTest::newRow("list: number too long")
        << QByteArray("get_note_list_by_offset") << Fields{{"offset", "0"}, {"number", "99999999999999999999"}} << 1;
    QTest::newRow("content: no note id") << QByteArray("get_note_content") << Fields{} << 1;
    QTest::newRow("content: note id in hex") << QByteArray("get_note_content") << Fields{{"note_id", "0x1"}} << 1;
    QTest::newRow("content: unknown note") << QByteArray("get_note_content") << Fields{{"note_id", "999999"}} << 5;
    // Zero is a proper number, so it passes the format check and fails as an unknown note: 5, not
    // 1.
    QTest::newRow("content: note id 0") << QByteArray("get_note_content") << Fields{{"note_id", "0"}} << 5;
    QTest::newRow("insert: no title") << QByteArray("update_note_item") << without(note, "title") << 1;
    QTest::newRow("insert: no content") << QByteArray("update_note_item") << without(note, "content") << 1;
    QTest::newRow("insert: no local id") << QByteArray("update_note_item") << without(note, "note_local_id") << 1;
    QTest::newRow("insert: no date") << QByteArray("update_note_item") << without(note, "set_at") << 1;
    QTest::newRow("insert: date without seconds")
        << QByteArray("update_note_item") << with(note, "set_at", "2012-10-10 18:42") << 1;
    // Correct in form, but February 2012 had 29 days, so checking the pattern alone would let it
    // through.
    QTest::newRow("insert: impossible date")
        << QByteArray("update_note_item") << with(note, "set_at", "2012-02-30 18:42:00") << 1;
    QTest::newRow("insert: type not a number") << QByteArray("update_note_item") << with(note, "type", "note") << 1;
    // The content "c" is one byte long, not two.
    QTest::newRow("insert: size does not match")
        << QByteArray("update_note_item") << with(note, "content_size", "2") << 1;
    QTest::newRow("insert: md5 does not match")
        << QByteArray("update_note_item") << with(note, "md5", "00000000000000000000000000000000") << 1;
    // Neither 0xff nor 0xfe can occur in UTF-8.
    QTest::newRow("insert: title not UTF-8")
        << QByteArray("update_note_item") << with(note, "title", QByteArray("\xff\xfe", 2)) << 1;
    // mid(0, 4) leaves out attachment_md5s[], so the fifth list is missing.
    QTest::newRow("insert: attachment group incomplete")
        << QByteArray("update_note_item") << note + group.mid(0, 4) << 1;
    QTest::newRow("insert: attachment id not a number")
        << QByteArray("update_note_item") << note + with(group, "attachment_ids[]", "one") << 1;
    // Adding a note_id turns the insert into an update, so this row and the next test how the id
    // is checked while the rest is valid.
    QTest::newRow("update: note id not a number")
        << QByteArray("update_note_item") << Fields{{"note_id", "abc"}} + note << 1;
    QTest::newRow("update: unknown note")
        << QByteArray("update_note_item") << Fields{{"note_id", "999999"}} + note << 5;
    QTest::newRow("delete: no note id") << QByteArray("delete_note_item") << Fields{{"note_local_id", "7"}} << 1;
    QTest::newRow("delete: unknown note")
        << QByteArray("delete_note_item") << Fields{{"note_id", "999999"}, {"note_local_id", "7"}} << 5;
    QTest::newRow("delete attachment: id not a number")
        << QByteArray("delete_attachment_item") << Fields{{"attachment_id", "-"}} << 1;
}

void TestServerInput::badFieldsAreRefused()
{
    QFETCH(QByteArray, action);
    QFETCH(Fields, fields);
    QFETCH(int, result);

    // The login is genuine, so a refusal can only come from the action or its fields.
    const Answer answer = m_call->post(action, m_session.credentials() + fields);
    QVERIFY2(answer.headIsJson, answer.raw.constData());
    // Errors of this kind are reported in the JSON "result"; the HTTP status stays 200.
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.result(), result);
    QVERIFY(!answer.error().isEmpty());
    QVERIFY(!answer.head.contains(QStringLiteral("note_id")));
    verifyStillServing();
}

void TestServerInput::registrationChecksItsInput_data()
{
    QTest::addColumn<Fields>("fields");
    QTest::addColumn<int>("result");

    QTest::newRow("name taken") << Fields{{"name", "inputs1"}, {"email", "a@b.c"}, {"pwd", "secret1"}} << 4;
    // Expecting 4 and not 1 shows that surrounding blanks are removed before the name is looked
    // up.
    QTest::newRow("name taken, with blanks")
        << Fields{{"name", " inputs1 "}, {"email", "a@b.c"}, {"pwd", "secret1"}} << 4;
    QTest::newRow("no name") << Fields{{"email", "a@b.c"}, {"pwd", "secret1"}} << 1;
    // With its blanks removed nothing is left of this name, so it counts as missing.
    QTest::newRow("blank name") << Fields{{"name", "   "}, {"email", "a@b.c"}, {"pwd", "secret1"}} << 1;
    QTest::newRow("name too long") << Fields{{"name", QByteArray(65, 'n')}, {"email", "a@b.c"}, {"pwd", "secret1"}}
                                   << 1;
    // The rows from here on share the name "fresh01". It stays free as long as they are refused,
    // so the expected 1 cannot be confused with 4 for a taken name.
    QTest::newRow("no e-mail") << Fields{{"name", "fresh01"}, {"pwd", "secret1"}} << 1;
    QTest::newRow("e-mail without @") << Fields{{"name", "fresh01"}, {"email", "nowhere"}, {"pwd", "secret1"}} << 1;
    QTest::newRow("no password") << Fields{{"name", "fresh01"}, {"email", "a@b.c"}} << 1;
    QTest::newRow("short password") << Fields{{"name", "fresh01"}, {"email", "a@b.c"}, {"pwd", "12345"}} << 1;
    // 0xc3 opens a two-byte UTF-8 sequence, but 0x28 is a plain "(" and cannot continue it. At
    // eight bytes the password is longer than the accepted "secret1", so its length is not the
    // reason.
    QTest::newRow("password not UTF-8") << Fields{{"name", "fresh01"},
                                                  {"email", "a@b.c"},
                                                  {"pwd", QByteArray("\xc3\x28secret", 8)}}
                                        << 1;
}

void TestServerInput::registrationChecksItsInput()
{
    QFETCH(Fields, fields);
    QFETCH(int, result);
    const Answer answer = m_call->post("register", fields + Fields{{"login_from", "WIN_APP_1_6"}, {"ip", ""}});
    QCOMPARE(answer.action(), QStringLiteral("register"));
    QCOMPARE(answer.result(), result);
    QVERIFY(!answer.error().isEmpty());
    // A refused registration must not hand out a login.
    QVERIFY(answer.text("login_token").isEmpty());
    verifyStillServing();
}

void TestServerInput::newNamesAreCheckedForLookAlikes_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("error"); // %1: the name as stored

    // The first two texts go with result 1, for names not allowed at all. The last two go with 4,
    // for names that clash with an existing one.
    const QString invisible = QStringLiteral("The user name must not contain invisible or unassigned characters.");
    const QString mixed = QStringLiteral("The user name must not mix letters of different scripts.");
    const QString alike = QStringLiteral("The user name \"%1\" looks too much like one that is already taken.");
    const QString taken = QStringLiteral("The user name \"%1\" is already taken.");
    // "alice" exists (made in initTestCase).
    QTest::newRow("zero-width space") << QStringLiteral("alice\u200b") << 1 << invisible;
    QTest::newRow("right-to-left override") << QStringLiteral("\u202ealice") << 1 << invisible;
    QTest::newRow("private use") << QStringLiteral("alice\ue000") << 1 << invisible;
    // U+0441 looks like a Latin "c" but is Cyrillic, so the name mixes two scripts.
    QTest::newRow("one Cyrillic letter") << QStringLiteral("ali\u0441e") << 1 << mixed;
    // All five letters are Cyrillic, so the rule on mixing does not apply and the comparison with
    // existing names has to catch it.
    QTest::newRow("all Cyrillic look-alikes") << QStringLiteral("\u0430\u04cf\u0456\u0441\u0435") << 4 << alike;
    QTest::newRow("capital") << QStringLiteral("Alice") << 4 << alike;
    QTest::newRow("digit for a letter") << QStringLiteral("a1ice") << 4 << alike;
    QTest::newRow("accent") << QStringLiteral("al\u00efce") << 4 << alike;
    // Compatibility normalization turns these letters into plain "alice", so the name is equal to
    // the existing one and not merely similar: "taken" instead of "alike".
    QTest::newRow("full-width letters: the same name")
        << QStringLiteral("\uff41\uff4c\uff49\uff43\uff45") << 4 << taken;
    // The names from here on must be accepted, so that the checks do not grow too strict. Han with
    // Latin, and Han with Hiragana, are mixtures that the script rule has to allow.
    QTest::newRow("another name") << QStringLiteral("alicia") << 0 << QString();
    QTest::newRow("Han with Latin") << QStringLiteral("ann\u738b") << 0 << QString();
    QTest::newRow("Japanese") << QStringLiteral("\u5c71\u7530\u305f\u308d\u3046") << 0 << QString();
    QTest::newRow("Cyrillic alone") << QStringLiteral("\u0438\u0432\u0430\u043d") << 0 << QString();
}

void TestServerInput::newNamesAreCheckedForLookAlikes()
{
    QFETCH(QString, name);
    QFETCH(int, result);
    QFETCH(QString, error);
    const Answer answer = m_call->post("register", {{"name", name.toUtf8()}, {"email", "a@b.c"}, {"pwd", "secret1"}});
    QCOMPARE(answer.result(), result);
    // Normalizes as the stored name is, so the full-width row expects "alice" in the message.
    // arg() leaves a text without %1 unchanged, and the empty text of the accepted rows matches an
    // answer without an error.
    QCOMPARE(answer.error(), error.arg(name.normalized(QString::NormalizationForm_KC)));
    if (result == 0) {
        QCOMPARE(answer.text("user_name"), name.toUtf8());
        // Logging in shows that the account is really usable under the name just registered.
        QCOMPARE(m_call->post("login", {{"name", name.toUtf8()}, {"pwd", "secret1"}}).result(), 0);
    }
}

void TestServerInput::malformedRequestsGetJsonErrors_data()
{
    QTest::addColumn<QByteArray>("method");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("result");

    // Multipart puts two dashes before the boundary, so the boundary "--77" appears in the body as
    // "----77".
    const QByteArray valid = CRemoteCall::clientBody(m_session.credentials(), "--77");
    const QByteArray multipart = "multipart/form-data; boundary=--77";
    // The login is correct but in the wrong encoding, so the content type is what has to be
    // refused.
    QTest::newRow("not multipart") << QByteArray("POST") << QByteArray("/remote/get_amount_of_notes")
                                   << QByteArray("application/x-www-form-urlencoded")
                                   << QByteArray("user_id=" + m_session.userId + "&login_token=" + m_session.token)
                                   << 1;
    QTest::newRow("no boundary") << QByteArray("POST") << QByteArray("/remote/get_amount_of_notes")
                                 << QByteArray("multipart/form-data") << valid << 1;
    // The body is still divided by "----77", so the announced boundary never occurs in it.
    QTest::newRow("other boundary") << QByteArray("POST") << QByteArray("/remote/get_amount_of_notes")
                                    << QByteArray("multipart/form-data; boundary=--78") << valid << 1;
    // Ten bytes is the length of "----77--" with its line end.
    QTest::newRow("no close delimiter") << QByteArray("POST") << QByteArray("/remote/get_amount_of_notes") << multipart
                                        << valid.left(valid.size() - 10) << 1;
    QTest::newRow("part without header") << QByteArray("POST") << QByteArray("/remote/get_amount_of_notes") << multipart
                                         << QByteArray("\r\n----77\r\nnonsense\r\n----77--\r\n") << 1;
    QTest::newRow("garbage") << QByteArray("POST") << QByteArray("/remote/login") << multipart
                             << QByteArray("\x01\x02garbage\xff", 11) << 1;
    QTest::newRow("empty body") << QByteArray("POST") << QByteArray("/remote/login") << multipart << QByteArray() << 1;
    // The content alone is 200001 bytes, one over the limit, so the body is too large whatever the
    // other fields and delimiters add.
    QByteArray oversized = CRemoteCall::clientBody(
        CRemoteCall::noteFields(m_session, "big", QByteArray(kMaxBody + 1, 'b')), "--77");
    QTest::newRow("oversized") << QByteArray("POST") << QByteArray("/remote/update_note_item") << multipart << oversized
                               << 6;
    QTest::newRow("GET of a remote call")
        << QByteArray("GET") << QByteArray("/remote/login") << QByteArray() << QByteArray() << 7;
    QTest::newRow("unknown path") << QByteArray("POST") << QByteArray("/elsewhere") << multipart << valid << 7;
    QTest::newRow("no version description configured")
        << QByteArray("GET") << QByteArray("/pad_mirelo.xml") << QByteArray() << QByteArray() << 7;
}

void TestServerInput::malformedRequestsGetJsonErrors()
{
    QFETCH(QByteArray, method);
    QFETCH(QByteArray, path);
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(int, result);

    Answer answer;
    // The method column merely tells GET from the rest; the other branch writes POST itself.
    if (method == "GET") {
        answer = m_call->get(QString::fromLatin1(path));
    } else {
        // Raw socket, so the request goes out exactly as written.
        QTcpSocket socket;
        socket.connectToHost(m_server->url(QString()).host(), quint16(m_server->url(QString()).port()));
        QVERIFY(socket.waitForConnected(10000));
        // "Connection: close" makes the server hang up after its answer, which is what ends the
        // read loop below.
        QByteArray request = "POST " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n";
        if (!contentType.isEmpty())
            request += "Content-Type: " + contentType + "\r\n";
        // The length is the body's true size, so the fault under test stays the one the row
        // describes.
        request += "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
        socket.write(request);
        QByteArray response;
        // Collects the answer until the server closes the connection or sends nothing for ten
        // seconds. The read after the loop picks up bytes that arrived together with the close.
        while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
            response += socket.readAll();
        response += socket.readAll();
        const qsizetype headerEnd = response.indexOf("\r\n\r\n");
        QVERIFY2(headerEnd > 0, response.constData());
        // "HTTP/1.1 " is nine characters long, so the three from position 9 are the status, such
        // as 200. The body starts four bytes after headerEnd, behind the blank line.
        answer = CRemoteCall::split(response.mid(9, 3).toInt(), response.mid(headerEnd + 4));
    }
    QVERIFY2(answer.headIsJson, answer.raw.constData());
    QCOMPARE(answer.result(), result);
    QVERIFY(!answer.error().isEmpty());
    // "/remote/" has eight characters, so "/remote/login" must be answered as "login". Other paths
    // name no action to compare.
    if (path.startsWith("/remote/"))
        QCOMPARE(answer.action().toLatin1(), path.mid(8));
    verifyStillServing();
}

// Whether and how the server answers these bytes is left open. What counts is that other clients
// are still served afterwards.
void TestServerInput::garbageOnTheSocketDoesNotStopTheServer()
{
    // In order: control bytes, with an explicit length because the first is zero; a Content-Length
    // beyond 64 bits; a chunk announced as 268435455 bytes with three sent; a body of 100 bytes
    // that stops after five; and 70000 bytes without a line end.
    const QList<QByteArray> garbage{
        QByteArray("\x00\x01\x02\r\n\r\n", 7),
        QByteArray("POST /remote/login HTTP/1.1\r\nContent-Length: 99999999999999999999\r\n\r\n"),
        QByteArray("POST /remote/login HTTP/1.1\r\nTransfer-Encoding: chunked\r\n"
                   "Content-Type: multipart/form-data; boundary=x\r\n\r\nfffffff\r\nabc"),
        QByteArray("POST /remote/login HTTP/1.1\r\nContent-Length: 100\r\n\r\nshort"),
        QByteArray(70000, 'G'),
    };
    for (const QByteArray &bytes : garbage) {
        QTcpSocket socket;
        socket.connectToHost(m_server->url(QString()).host(), quint16(m_server->url(QString()).port()));
        QVERIFY(socket.waitForConnected(10000));
        socket.write(bytes);
        socket.waitForBytesWritten(10000);
        // Gives the server half a second to react. The outcome is ignored, as a server still
        // waiting for the rest of a request may stay silent.
        socket.waitForReadyRead(500);
        // Drops the connection at once, so the server also has to cope with a client that vanishes
        // in the middle of a request.
        socket.abort();
        verifyStillServing();
    }
}

void TestServerInput::clientWaitingForContinueGetsItBeforeSendingItsBody()
{
    // The server holds an answer's start back to send it with the body; the
    // interim "100 Continue" must still go out while the client waits for it.
    QByteArray body;
    // Builds the body up front because the request's header must state its length, although the
    // body itself is held back.
    for (const auto &[name, value] : m_session.credentials())
        body += "--b0undary\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\n\r\n" + value + "\r\n";
    body += "--b0undary--\r\n";
    QTcpSocket socket;
    socket.connectToHost(m_server->url(QString()).host(), quint16(m_server->url(QString()).port()));
    QVERIFY(socket.waitForConnected(10000));
    // Sends the header alone. A server that waited for the body here would leave both sides
    // waiting until the timeout.
    socket.write("POST /remote/user_pulse HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\nExpect: 100-continue\r\n"
                 "Content-Type: multipart/form-data; boundary=b0undary\r\nContent-Length: "
                 + QByteArray::number(body.size()) + "\r\n\r\n");
    QByteArray response;
    // Stops at the first blank line, which ends the interim answer; the final one cannot come
    // before the body is sent.
    while (!response.contains("\r\n\r\n") && socket.waitForReadyRead(10000))
        response += socket.readAll();
    QVERIFY2(response.startsWith("HTTP/1.1 100 Continue\r\n\r\n"), response.constData());
    // Without this the status would be read from the interim line, giving 100 instead of 200.
    response.clear();
    socket.write(body);
    while (socket.state() == QAbstractSocket::ConnectedState && socket.waitForReadyRead(10000))
        response += socket.readAll();
    response += socket.readAll();
    const qsizetype headerEnd = response.indexOf("\r\n\r\n");
    QVERIFY2(headerEnd > 0, response.constData());
    const Answer answer = CRemoteCall::split(response.mid(9, 3).toInt(), response.mid(headerEnd + 4));
    QCOMPARE(answer.status, 200);
    QCOMPARE(answer.result(), 0);
}

// Runs the tests under a QCoreApplication, so they need no display.
QTEST_GUILESS_MAIN(TestServerInput)
#include "tst_serverinput.moc"
