// The server's answers read with the desktop client's own JSON reader: what
// the server stores must be what the client gets back.
#include "CJsonParser.h"
#include "CRemoteCall.h"
#include "CServerFixture.h"

#include <QJsonArray>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using Answer = CRemoteCall::Answer;
using Fields = CRemoteCall::Fields;
using Session = CRemoteCall::Session;

// Stores texts through CRemoteCall and reads the raw answers back with CJsonParser. One server and
// the account in m_session serve the whole run, so the cases must not rely on an empty account; a
// test that counts notes registers its own.
class TestServerClientReader : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void contentReachesTheClientUnchanged_data();
    void contentReachesTheClientUnchanged();
    void listTextsReachTheClientUnchanged_data();
    void listTextsReachTheClientUnchanged();
    void unreadableTextsAreRefused_data();
    void unreadableTextsAreRefused();
    void refusedContentAnswerNamesNoNote();

private:
    std::unique_ptr<CServerFixture> m_server;
    std::unique_ptr<CRemoteCall> m_call;
    Session m_session;
};

void TestServerClientReader::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    m_server = std::make_unique<CServerFixture>();
    // If this or the registration below fails, the test functions are not run, so they can use
    // m_call and m_session unchecked.
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    m_call = std::make_unique<CRemoteCall>(m_server->url(QString()));
    m_session = m_call->registerUser("reader1");
    QVERIFY(!m_session.token.isEmpty());
}

void TestServerClientReader::cleanupTestCase()
{
    // The client goes first, so its network connections are closed before the server is asked to
    // stop. A server that ends badly fails the run here.
    m_call.reset();
    QVERIFY(m_server->stop());
}

void TestServerClientReader::contentReachesTheClientUnchanged_data()
{
    QTest::addColumn<QByteArray>("content");
    // Content follows the answer's JSON object as plain bytes, so the braces, brackets, colons and
    // quotes here must not be taken for JSON structure.
    QTest::newRow("html") << QByteArray("<html><body><p class=\"x\">Hello, {world}: [1]</p></body></html>");
    // The doubled backslashes are C++ spelling: the server receives a backslash, a "u" and four
    // digits, not the letter A. Unescaping once too often would change the text.
    QTest::newRow("escape-like text") << QByteArray("\\u0041 \\n \\t \\r \\/ \\\" \\\\ \\b \\f \\u12");
    // Runs of one, two and three backslashes before a quote, then a bare quote: an escaper that
    // treats pairs wrongly fails on at least one of them.
    QTest::newRow("backslash runs before quotes") << QByteArray("\\\"a\\\\\"b\\\\\\\"c\"");
    // Holds \n, \t and \r as path text and ends in a single backslash, with nothing after it to
    // form an escape.
    QTest::newRow("windows path") << QByteArray("C:\\new\\table\\readme.txt\\");
    QTest::newRow("line breaks and tabs") << QByteArray("line 1\r\nline 2\n\tindented\r");
    QTest::newRow("leading and trailing blanks") << QByteArray("  padded  ");
    QTest::newRow("utf-8") << QByteArray("Grüße 日本語 😀");
    // Looks like the end of the answer's object and the start of another. The test's check of
    // "action" would show if the second object were read.
    QTest::newRow("starts with a brace") << QByteArray("}{\"action\":\"login\"}");
    QTest::newRow("byte order mark") << QByteArray("\xef\xbb\xbf<p>bom</p>");

    // 3,900,000 bytes become 5,200,000 base64 characters. The fixed seed gives the same bytes on
    // each run, so a failure can be repeated.
    QByteArray picture(3900000, Qt::Uninitialized);
    QRandomGenerator generator(7);
    for (char &byte : picture)
        byte = char(generator.bounded(256));
    QTest::newRow("5 MB picture") << "<p>\\x\\</p><img src=\"data:image/png;base64," + picture.toBase64() + "\"/>\\\"";
}

void TestServerClientReader::contentReachesTheClientUnchanged()
{
    QFETCH(QByteArray, content);
    const QByteArray noteId =
        m_call->post("update_note_item", CRemoteCall::noteFields(m_session, "t", content)).text("note_id");
    QVERIFY(!noteId.isEmpty());
    const Answer answer = m_call->post("get_note_content", m_session.credentials() + Fields{{"note_id", noteId}});

    CJsonParser parser;
    // The parser gets the untouched bytes of the answer, not the head and tail that CRemoteCall
    // has already split.
    QVERIFY(parser.parse(answer.raw));
    QCOMPARE(parser.value(QStringLiteral("action")), QStringLiteral("get_note_content"));
    QCOMPARE(parser.value(QStringLiteral("result")), QStringLiteral("0"));
    QCOMPARE(parser.value(QStringLiteral("note_id")).toLatin1(), noteId);
    // Byte for byte, including blanks and line ends. QVERIFY keeps the content, megabytes in one
    // row, out of the failure message.
    QVERIFY(parser.remainder() == content);
}

void TestServerClientReader::listTextsReachTheClientUnchanged_data()
{
    QTest::addColumn<QByteArray>("title");
    QTest::newRow("plain") << QByteArray("Meeting");
    QTest::newRow("quotes") << QByteArray("say \"hi\" and 'bye'");
    QTest::newRow("backslashes") << QByteArray("C:\\new \\u0041 \\\\ end\\");
    QTest::newRow("backslash before quote") << QByteArray("a\\\"b");
    QTest::newRow("separators") << QByteArray("a,b:c{d}[e](f)");
    QTest::newRow("control characters") << QByteArray("tab\there\rcr\nlf\x01");
    // A single backslash before a control character must survive; two or more are refused, as
    // unreadableTextsAreRefused() checks.
    QTest::newRow("backslash before a tab") << QByteArray("a\\\tb");
    QTest::newRow("backslash before a line break") << QByteArray("a\\\nb");
    QTest::newRow("backslash before a carriage return") << QByteArray("a\\\rb");
    // The literal is split because a hex escape takes every hex digit that follows: written in one
    // piece, the "b" would become part of the number.
    QTest::newRow("backslash before a control character") << QByteArray("a\\\x01"
                                                                        "b\\\x1f");
    QTest::newRow("backslash before a blank at the end") << QByteArray("a\\ ");
    // The length is given because the constructor would otherwise stop at the zero byte and send
    // just "a".
    QTest::newRow("zero byte") << QByteArray("a\0b", 3);
    // Blanks outside ASCII, each several bytes long in UTF-8: trimming that knows Unicode blanks
    // would remove them from both ends.
    QTest::newRow("other blanks around") << QByteArray("\xc2\xa0\xe3\x80\x80wide\xe2\x80\x83");
    QTest::newRow("backslash before u") << QByteArray("\\u0041\\\\u0042");
    QTest::newRow("surrounding blanks") << QByteArray("  padded\t ");
    QTest::newRow("surrounding line breaks") << QByteArray("\nmiddle\r\n");
    QTest::newRow("utf-8") << QByteArray("Grüße 日本語 😀");
}

void TestServerClientReader::listTextsReachTheClientUnchanged()
{
    QFETCH(QByteArray, title);
    // A fresh account per row keeps the list at exactly one note. Hashing the row's name gives a
    // distinct account name without blanks, "titles" plus 20 hex digits.
    const Session session = m_call->registerUser("titles" + CRemoteCall::md5(QTest::currentDataTag()).left(20));
    QVERIFY(!session.token.isEmpty());
    const QByteArray content = "<p>x</p>";
    Fields fields = CRemoteCall::noteFields(session, title, content);
    // The title doubles as the attachment's file name, so each row tests both texts of the list.
    fields += Fields{{"attachment_ids[]", "0"},
                     {"attachment_local_ids[]", "1"},
                     {"attachment_file_names[]", title},
                     {"attachment_content_sizes[]", "5"},
                     {"attachment_md5s[]", "abc"}};
    QCOMPARE(m_call->post("update_note_item", fields).result(), 0);
    const Answer answer = m_call->post("get_note_list_by_offset",
                                       session.credentials() + Fields{{"offset", "0"}, {"number", "10"}});

    CJsonParser parser;
    QVERIFY(parser.parse(answer.raw));
    const CJsonItem *notes = parser.item(QStringLiteral("notes"), false);
    QVERIFY(notes);
    QCOMPARE(notes->children.size(), 1);
    const CJsonItem *note = notes->children.first();
    QString value;
    // Each lookup is verified before its comparison, since value is reused and could otherwise
    // still hold the text of the lookup before.
    QVERIFY(note->findValue(QStringLiteral("title"), value, false));
    QCOMPARE(value.toUtf8(), title);
    QVERIFY(note->findValue(QStringLiteral("md5"), value, false));
    QCOMPARE(value.toLatin1(), CRemoteCall::md5(content));
    QVERIFY(note->findValue(QStringLiteral("set_at"), value, false));
    QCOMPARE(value, QStringLiteral("2012-10-10 18:42:00"));
    const CJsonItem *attachments = note->findItem(QStringLiteral("attachments"), true);
    QVERIFY(attachments);
    QCOMPARE(attachments->children.size(), 1);
    QVERIFY(attachments->children.first()->findValue(QStringLiteral("filename"), value, false));
    QCOMPARE(value.toUtf8(), title);
    // An ordinary JSON reader gets the same text.
    const QJsonObject listed = answer.head.value(QStringLiteral("notes")).toArray().first().toObject();
    // Guards against escaping that only the client's parser understands: Qt's JSON reader must
    // find the same title in the same answer.
    QCOMPARE(listed.value(QStringLiteral("title")).toString().toUtf8(), title);
}

void TestServerClientReader::unreadableTextsAreRefused_data()
{
    // Texts the client's reader cannot get back as sent: refused, not changed.
    QTest::addColumn<QByteArray>("title");
    QTest::addColumn<QByteArray>("fileName");
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QString>("error");
    // %1 takes the name of the refused field. The test compares the whole message, so a change of
    // the server's wording has to be repeated here.
    const QString backslashes = QStringLiteral(
        "Field \"%1\" must not have two or more backslashes right before a control character or a blank at its end.");
    const QString content = QStringLiteral("Field \"content\" must be UTF-8 text without zero bytes.");
    const QByteArray html = "<p>x</p>";
    // Each row spoils one field and keeps the others valid, so the error can only come from the
    // field it names.
    QTest::newRow("two backslashes before a tab in a title")
        << QByteArray("a\\\\\tb") << QByteArray("f") << html << backslashes.arg(QStringLiteral("title"));
    QTest::newRow("three before a blank at the end of a title")
        << QByteArray("a\\\\\\ ") << QByteArray("f") << html << backslashes.arg(QStringLiteral("title"));
    QTest::newRow("two before a line break in a file name")
        << QByteArray("t") << QByteArray("x\\\\\n.txt") << html
        << backslashes.arg(QStringLiteral("attachment_file_names[]"));
    // Five bytes with the length given, so that the zero bytes in the middle and at the end are
    // really sent.
    QTest::newRow("zero bytes in the content")
        << QByteArray("t") << QByteArray("f") << QByteArray("a\0b\0\0", 5) << content;
    // Covers different kinds of damage: bytes that never occur in UTF-8, a lead byte without its
    // continuation, an encoded surrogate and an overlong form.
    QTest::newRow("invalid utf-8 in the content")
        << QByteArray("t") << QByteArray("f") << QByteArray("\xff\xfe bad \xc3\x28 \xed\xa0\x80 \xc0\xaf") << content;
}

void TestServerClientReader::unreadableTextsAreRefused()
{
    QFETCH(QByteArray, title);
    QFETCH(QByteArray, fileName);
    QFETCH(QByteArray, content);
    QFETCH(QString, error);
    Fields fields = CRemoteCall::noteFields(m_session, title, content);
    // The attachment is sent in every row, so a bad title or content is refused even when the file
    // name is fine.
    fields += Fields{{"attachment_ids[]", "0"},
                     {"attachment_local_ids[]", "1"},
                     {"attachment_file_names[]", fileName},
                     {"attachment_content_sizes[]", "5"},
                     {"attachment_md5s[]", "abc"}};
    const Answer answer = m_call->post("update_note_item", fields);
    // The result alone would not show which check refused the note; the message does.
    QCOMPARE(answer.result(), 1);
    QCOMPARE(answer.error(), error);
}

void TestServerClientReader::refusedContentAnswerNamesNoNote()
{
    // The client takes the content of any answer that names a note, whatever
    // its result; a refusal must therefore name none.
    const Session other = m_call->registerUser("reader2");
    const QByteArray noteId =
        m_call->post("update_note_item", CRemoteCall::noteFields(other, "theirs", "<p>theirs</p>")).text("note_id");
    // The note belongs to reader2 but is asked for with the credentials of reader1, so the id is
    // real and only the account is wrong.
    const Answer answer = m_call->post("get_note_content", m_session.credentials() + Fields{{"note_id", noteId}});
    CJsonParser parser;
    QVERIFY(parser.parse(answer.raw));
    // The refusal still has to name its action; only the note id and the content must be absent.
    QCOMPARE(parser.value(QStringLiteral("action")), QStringLiteral("get_note_content"));
    QVERIFY(parser.value(QStringLiteral("result")) != QStringLiteral("0"));
    QVERIFY(!parser.value(QStringLiteral("error")).isEmpty());
    QCOMPARE(parser.value(QStringLiteral("note_id")), QString());
    // Nothing may follow the object either, since the client would take those bytes as content.
    QVERIFY(parser.remainder().isEmpty());
}

// Runs the tests under a QCoreApplication, which the network classes need, without requiring a
// display.
QTEST_GUILESS_MAIN(TestServerClientReader)
#include "tst_serverclientreader.moc"
