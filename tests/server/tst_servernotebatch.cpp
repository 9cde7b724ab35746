// get_note_contents: several notes' contents in one answer, within the caller's account, with a
// bounded answer and the usual refusals.
#include "CRemoteCall.h"
#include "CServerFixture.h"

#include <QJsonArray>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using Answer = CRemoteCall::Answer;
using Fields = CRemoteCall::Fields;
using Session = CRemoteCall::Session;

// Sends get_note_contents calls to a running server and compares the ids, contents and the
// "missing" and "more" lists of its answers. One server and two accounts are set up before the
// first test: three notes belong to the first account and one to the second, and the tests use
// them to tell own, foreign and unknown ids apart. The table test writes ids as short symbols and
// turns them into real ids when it runs. The size test registers a third account, so its large
// notes stay out of the shared ones.
class TestServerNoteBatch : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void answersTheNotesAsked_data();
    void answersTheNotesAsked();
    void callsWithoutASessionAreRefused();
    void contentsComeBackExact();
    void largeAnswersLeaveNotesForAnotherCall();

private:
    // The ids travel as one comma-separated field and are not checked here, so tests can send an
    // empty list or a malformed id.
    Answer batch(const Session &session, const QByteArray &ids)
    {
        return m_call->post("get_note_contents", session.credentials() + Fields{{"note_ids", ids}});
    }
    QByteArray addNote(const Session &session, const QByteArray &content);
    static QByteArray idsOf(const QJsonArray &array, const QString &key = {});

    // Declared before m_call and therefore destroyed after it: the client goes away before the
    // server it talks to.
    std::unique_ptr<CServerFixture> m_server;
    std::unique_ptr<CRemoteCall> m_call;
    Session m_session;
    Session m_other;
    QList<QByteArray> m_notes; // the session's three notes, contents "c0".."c2"
    QByteArray m_othersNote;
};

// Gives the new note's id as text. Nothing is verified here, so callers check for an empty id
// themselves.
QByteArray TestServerNoteBatch::addNote(const Session &session, const QByteArray &content)
{
    return m_call->post("update_note_item", CRemoteCall::noteFields(session, "t", content)).text("note_id");
}

// "1,2,3" of a JSON array of numbers, or of one key of each object in it.
QByteArray TestServerNoteBatch::idsOf(const QJsonArray &array, const QString &key)
{
    // With key "id", [{"id":4},{"id":9}] becomes "4,9". A missing key or a value that is not a
    // number counts as 0, so it shows up as a mismatch in the comparison.
    QByteArrayList ids;
    for (const auto &value : array)
        ids.append(QByteArray::number(key.isEmpty() ? value.toInteger() : value.toObject().value(key).toInteger()));
    return ids.join(',');
}

void TestServerNoteBatch::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    m_server = std::make_unique<CServerFixture>();
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    m_call = std::make_unique<CRemoteCall>(m_server->url(QString()));
    m_session = m_call->registerUser("batch1");
    m_other = m_call->registerUser("batch2");
    QVERIFY(!m_session.token.isEmpty() && !m_other.token.isEmpty());
    for (int i = 0; i < 3; ++i)
        m_notes.append(addNote(m_session, "c" + QByteArray::number(i)));
    m_othersNote = addNote(m_other, "theirs");
    // An empty id equals QByteArray(), so this catches any of the three notes failing to be
    // stored.
    QVERIFY(!m_notes.contains(QByteArray()) && !m_othersNote.isEmpty());
}

void TestServerNoteBatch::cleanupTestCase()
{
    // The client's connection is closed first, so that the stop does not wait for it while idle.
    m_call.reset();
    QVERIFY(m_server->stop());
}

void TestServerNoteBatch::answersTheNotesAsked_data()
{
    // Ids are given as indexes into the session's notes: "o" is the other account's note, "u"
    // a note that does not exist.
    QTest::addColumn<QByteArrayList>("asked");
    // 0 is an answer and 1 a refusal. For a refusal the two lists that follow are not compared.
    QTest::addColumn<int>("result");
    QTest::addColumn<QByteArrayList>("found");
    QTest::addColumn<QByteArrayList>("missing");

    // Asked out of creation order, so an answer sorted by id would fail.
    QTest::newRow("all, in the order asked")
        << QByteArrayList{"2", "0", "1"} << 0 << QByteArrayList{"2", "0", "1"} << QByteArrayList{};
    QTest::newRow("one") << QByteArrayList{"1"} << 0 << QByteArrayList{"1"} << QByteArrayList{};
    QTest::newRow("an id twice, answered once")
        << QByteArrayList{"0", "0"} << 0 << QByteArrayList{"0"} << QByteArrayList{};
    QTest::newRow("unknown note") << QByteArrayList{"0", "u"} << 0 << QByteArrayList{"0"} << QByteArrayList{"u"};
    QTest::newRow("another account's note")
        << QByteArrayList{"o", "1"} << 0 << QByteArrayList{"1"} << QByteArrayList{"o"};
    QTest::newRow("none") << QByteArrayList{} << 1 << QByteArrayList{} << QByteArrayList{};
    QTest::newRow("not a number") << QByteArrayList{"0", "x"} << 1 << QByteArrayList{} << QByteArrayList{};
    QTest::newRow("id zero") << QByteArrayList{"z"} << 1 << QByteArrayList{} << QByteArrayList{};
    QByteArrayList tooMany;
    // The 51 entries are one and the same unknown id, so the refusal has to count ids as sent,
    // before repeated ones are folded together.
    for (int i = 0; i < 51; ++i)
        tooMany.append("u");
    QTest::newRow("51 ids") << tooMany << 1 << QByteArrayList{} << QByteArrayList{};
}

void TestServerNoteBatch::answersTheNotesAsked()
{
    QFETCH(QByteArrayList, asked);
    QFETCH(int, result);
    QFETCH(QByteArrayList, found);
    QFETCH(QByteArrayList, missing);
    // Anything but the four letters is read as an index into m_notes: "1" is the second note. An
    // unlisted letter would turn into index 0, so a new symbol needs its own branch.
    const auto idOf = [this](const QByteArray &index) -> QByteArray {
        if (index == "o")
            return m_othersNote;
        if (index == "u")
            return "999999";
        if (index == "z")
            return "0";
        if (index == "x")
            return "x";
        return m_notes.at(index.toInt());
    };
    QByteArrayList ids;
    for (const QByteArray &index : asked)
        ids.append(idOf(index));
    const Answer answer = batch(m_session, ids.join(','));
    QCOMPARE(answer.action(), QStringLiteral("get_note_contents"));
    QCOMPARE(answer.result(), result);
    if (result != 0) {
        QVERIFY(!answer.error().isEmpty());
        return;
    }
    const QJsonArray notes = answer.head.value(QStringLiteral("notes")).toArray();
    QByteArrayList foundIds;
    for (const QByteArray &index : found)
        foundIds.append(idOf(index));
    // Must come before the loop: equal id lists mean equal lengths, which keeps found.at(i) in
    // range.
    QCOMPARE(idsOf(notes, QStringLiteral("id")), foundIds.join(','));
    for (int i = 0; i < notes.size(); ++i) {
        const QJsonObject note = notes.at(i).toObject();
        QCOMPARE(note.value(QStringLiteral("content")).toString(),
                 QStringLiteral("c") + QString::fromLatin1(found.at(i)));
        // The shared notes are written once and not updated, so they are still at their first
        // version.
        QCOMPARE(note.value(QStringLiteral("version")).toInteger(), 1);
    }
    QByteArrayList missingIds;
    for (const QByteArray &index : missing)
        missingIds.append(idOf(index));
    QCOMPARE(idsOf(answer.head.value(QStringLiteral("missing")).toArray()), missingIds.join(','));
    QVERIFY(answer.head.value(QStringLiteral("more")).toArray().isEmpty());
}

void TestServerNoteBatch::callsWithoutASessionAreRefused()
{
    Session forged = m_session;
    // The forged token has the right length and goes with a real user id, so the refusal has to
    // come from the token's value.
    forged.token = QByteArray(forged.token.size(), 'a');
    QCOMPARE(batch(forged, m_notes.first()).result(), 2);
    // Someone else's credentials reach only their own notes.
    const Answer answer = batch(m_other, m_notes.join(','));
    QCOMPARE(answer.result(), 0);
    QVERIFY(answer.head.value(QStringLiteral("notes")).toArray().isEmpty());
    QCOMPARE(idsOf(answer.head.value(QStringLiteral("missing")).toArray()), m_notes.join(','));
}

void TestServerNoteBatch::contentsComeBackExact()
{
    // Quotes, a backslash, a tab, CR LF, a three-byte UTF-8 character and a control character:
    // what JSON must escape or could alter on the way.
    const QByteArray content = "<p class=\"a\">back\\slash\ttab\r\nline \xe4\xb8\xad \x01</p>";
    const QByteArray id = addNote(m_session, content);
    const Answer answer = batch(m_session, id);
    QCOMPARE(answer.result(), 0);
    const QJsonObject note = answer.head.value(QStringLiteral("notes")).toArray().first().toObject();
    QCOMPARE(note.value(QStringLiteral("content")).toString().toUtf8(), content);
    QVERIFY(m_call->post("delete_note_item", m_session.credentials() + Fields{{"note_id", id}}).result() == 0);
}

void TestServerNoteBatch::largeAnswersLeaveNotesForAnotherCall()
{
    // Past 4 MiB of content the answer stops; the first note always goes, however large.
    const Session session = m_call->registerUser("batch3");
    QByteArrayList ids;
    // Each note is 2,621,440 bytes. After the first, 2.5 MiB is still under the limit, so the
    // second goes in whole; at 5 MiB the answer stops and the third is left over.
    for (int i = 0; i < 3; ++i)
        ids.append(addNote(session, QByteArray(int(2.5 * 1024 * 1024), char('a' + i))));
    ids.append("999999");
    QVERIFY(!ids.contains(QByteArray()));
    const Answer answer = batch(session, ids.join(','));
    QCOMPARE(answer.result(), 0);
    const QJsonArray notes = answer.head.value(QStringLiteral("notes")).toArray();
    QCOMPARE(idsOf(notes, QStringLiteral("id")), ids.mid(0, 2).join(','));
    // The content is ASCII, so characters equal bytes and a note cut at the limit would show here.
    QCOMPARE(notes.at(1).toObject().value(QStringLiteral("content")).toString().size(), int(2.5 * 1024 * 1024));
    // What was not read is not known to be missing: it is asked for again.
    QCOMPARE(idsOf(answer.head.value(QStringLiteral("more")).toArray()), ids.mid(2).join(','));
    const Answer rest = batch(session, ids.at(2));
    QCOMPARE(idsOf(rest.head.value(QStringLiteral("notes")).toArray(), QStringLiteral("id")), ids.at(2));
}

QTEST_GUILESS_MAIN(TestServerNoteBatch)
#include "tst_servernotebatch.moc"
