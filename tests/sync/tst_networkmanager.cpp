/*
 * Drives CNetworkManager against a local stub server and checks the bytes it sends, the state it
 * keeps from answers, its signals and its failures. For every test and data row, init() makes a
 * new server and manager, and cleanup() destroys them. The usual path is loginAs() for
 * credentials, then answer(), which queues a reply, makes the call and waits until it is handled;
 * tests of failed transfers set up their own signal spies instead, because those calls are not
 * reported as handled. Expected bodies are put together by framed() and noteFields() with a fixed
 * boundary, so whole requests can be compared byte for byte.
 */
#include "CAttachmentItem.h"
#include "CNetworkManager.h"
#include "CNoteItem.h"
#include "NetworkManagerFields.h"
#include "StubHttpServer.h"

#include <QNetworkInterface>
#include <QPointer>
#include <QProcess>
#include <QSslKey>
#include <QSslServer>
#include <QSslSocket>
#include <QTemporaryDir>
#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <functional>
#include <memory>

using Call = std::function<bool(CNetworkManager &)>;
using Fields = QList<QPair<QByteArray, QByteArray>>;
// Lets QTest store these types as table columns. The aliases are needed here: the commas inside
// QList<QPair<...>> would split the macro's argument in two.
Q_DECLARE_METATYPE(Call)
Q_DECLARE_METATYPE(Fields)

namespace {

// The dashes belong to the boundary value itself. A delimiter line puts two more in front, which
// is why the bodies below show "----1234".
const QByteArray fixedBoundary = "--1234";

// The framing written out by hand, independently of the code under test.
QByteArray framed(const Fields &fields)
{
    // Each part, the first included, starts with its own line break, so a body opens with an empty
    // line. Values are inserted unchanged; one empty value leaves the header's blank line directly
    // followed by the next delimiter.
    QByteArray body;
    for (const auto &field : fields)
        body += "\r\n----1234\r\nContent-Disposition: form-data; name=\"" + field.first + "\"\r\n\r\n" + field.second;
    return body + "\r\n----1234--\r\n";
}

// The result is sent as a quoted string, and userId and token go in without escaping, so they must
// not hold quotes or backslashes. The user name is the one loginAs() logs in with; an answer
// naming another account would not be taken.
QByteArray loginAnswer(const QByteArray &userId, const QByteArray &token, int result = 0)
{
    return "{\"action\":\"login\",\"result\":\"" + QByteArray::number(result) + "\",\"user_id\":\"" + userId
           + "\",\"user_name\":\"user1\",\"login_token\":\"" + token + "\"}";
}

// Builds the note whose values noteFields() repeats as literals: ids 42 and 7, the type and the
// time. Change them in both places. With attachments the note also gets alarms, so a single
// argument yields either the full or the bare form.
std::unique_ptr<CNoteItem> sampleNote(int attachments)
{
    auto note = std::make_unique<CNoteItem>();
    note->setServerId(42);
    note->setLocalId(7);
    // Accented and Chinese letters, so that the title's UTF-8 encoding shows in the compared
    // bytes.
    note->setTitle(QString::fromUtf8("R\xc3\xa9union \xe4\xbc\x9a\xe8\xae\xae"));
    note->setType(TypeSchedule);
    note->setSetAt(QDateTime(QDate(2012, 10, 9), QTime(8, 5, 0)));
    note->setContent(QByteArray("<p>a\\b \"q\"</p>\r\n"));
    QList<CAttachmentItem *> list;
    for (int i = 1; i <= attachments; ++i) {
        auto *attachment = new CAttachmentItem;
        attachment->setServerId(100 + i);
        attachment->setLocalId(10 + i);
        attachment->setFileName(QStringLiteral("file%1.txt").arg(i));
        // Three bytes for the first attachment and six for the second: sizes and checksums differ,
        // so swapped attachments would show.
        attachment->setContent(QByteArray(qsizetype(i) * 3, 'x'));
        list << attachment;
    }
    note->setAttachments(list);
    // The note is used long after this line, so the test relies on setAttachments() having made
    // copies; the originals are deleted here.
    qDeleteAll(list);
    if (attachments > 0) {
        CNoteAlarms alarms;
        alarms.minutesBefore = {15, 1440};
        alarms.acknowledgedUpTo = QDateTime(QDate(2012, 10, 8), QTime(8, 5, 0));
        alarms.snoozedUntil = QDateTime(QDate(2012, 10, 9), QTime(7, 55, 0));
        note->setAlarms(alarms);
    }
    return note;
}

// Lists the fields of an update request in the order they must be sent, since the bodies are
// compared as a whole. It fits notes from sampleNote(), with or without the repetition that
// bodiesAreByteExact_data() adds; texts, sizes and checksums are taken from the note, the rest are
// literals.
Fields noteFields(const CNoteItem &note)
{
    Fields fields{{"note_local_id", "7"},
                  {"title", note.title().toUtf8()},
                  {"public_type", "0"},
                  {"set_at", "2012-10-09 08:05:00"},
                  {"type", "2"},
                  {"content", note.content()},
                  {"content_size", QByteArray::number(note.contentSize())},
                  {"md5", note.md5().toLatin1()}};
    // The five array fields are repeated attachment by attachment, not grouped by name. For two
    // attachments the ids run 101, its local id 11, name, size and checksum, and then 102, 12 and
    // so on.
    for (const CAttachmentItem *attachment : note.attachments()) {
        fields << QPair<QByteArray, QByteArray>{"attachment_ids[]", QByteArray::number(attachment->serverId())}
               << QPair<QByteArray, QByteArray>{"attachment_local_ids[]", QByteArray::number(attachment->localId())}
               << QPair<QByteArray, QByteArray>{"attachment_file_names[]", attachment->fileName().toUtf8()}
               << QPair<QByteArray, QByteArray>{"attachment_content_sizes[]",
                                                QByteArray::number(attachment->contentSize())}
               << QPair<QByteArray, QByteArray>{"attachment_md5s[]", attachment->md5().toLatin1()};
    }
    // Repetition after every usual field, sent also when empty (a rule taken away goes too).
    const bool series = note.isSeries();
    // These literals must match the recurrence and end time set in bodiesAreByteExact_data(). The
    // note is the series itself and not a changed occurrence, so recurrence_id is empty in both
    // forms.
    fields << QPair<QByteArray, QByteArray>{"rrule", series ? "FREQ=WEEKLY;BYDAY=TU" : ""}
           << QPair<QByteArray, QByteArray>{"exdates", series ? "2012-10-16 08:05:00" : ""}
           << QPair<QByteArray, QByteArray>{"series_uid", series ? "uid-7" : ""}
           << QPair<QByteArray, QByteArray>{"recurrence_id", ""}
           << QPair<QByteArray, QByteArray>{"end_at", series ? "2012-10-09 09:00:00" : ""};
    // The optional alarm fields, after all the usual ones.
    const bool withAlarms = !note.attachments().isEmpty();
    // sampleNote() sets alarms exactly when it adds attachments, so the presence of attachments
    // decides here which form to expect.
    fields << QPair<QByteArray, QByteArray>{"alarms", withAlarms ? "15,1440" : ""}
           << QPair<QByteArray, QByteArray>{"acknowledged_up_to", withAlarms ? "2012-10-08 08:05:00" : ""}
           << QPair<QByteArray, QByteArray>{"snoozed_until", withAlarms ? "2012-10-09 07:55:00" : ""};
    return fields;
}

} // namespace

// Fixture and tests in one QTest class. QTest calls init() and cleanup() around each test function
// and each of its data rows, so no row sees the credentials, results or queued answers of another.
class TestNetworkManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();

    void bodiesAreByteExact_data();
    void bodiesAreByteExact();
    void amountBodyMatchesReferenceBytes();
    void headersNameHostWithoutPortAndBoundary();
    void pulseNeedsBothCredentials_data();
    void pulseNeedsBothCredentials();
    void boundaryNeverOccursInValues();
    void randomBoundariesAreFreshDashedNumbers();
    void baseUrlGetsTrailingSlash();
    void ipTextPairsHardwareAndIpv4Addresses();

    void credentialsComeFromRegisterAndLoginAnswers();
    void resultAndErrorReading_data();
    void resultAndErrorReading();
    void unparseableAnswerIsNotTakenForPreviousAction();
    void amountIsAskedOnceThenKnown();
    void noteListPageBuildsOwnedNotes();
    void noteListPageReadsRepetition();
    void noteListIsReplacedAndClearedWithoutLeaks();
    void contentAnswerKeepsRemainder();
    void contentsAnswerReading_data();
    void contentsAnswerReading();
    void logoutForgetsCredentialsAndResults();

    void signalsFollowEachCall();
    void refusedConnectionReportsErrorOnly();
    void hangingCallTimesOut();
    void cutShortAnswerIsNotHandled();
    void errorPageBodyIsStillHandled();
    void destroyingWithCallsInFlightIsQuiet();
    void boundedAnswersFail_data();
    void boundedAnswersFail();
    void redirectIsNotFollowed();
    void manyCallsAtOnceAllFinish();
    void dateTimesReadAsQtsParserReadsThem_data();
    void dateTimesReadAsQtsParserReadsThem();
    void proxyFromTheEnvironmentIsUsed();
    void tlsCertificateIsChecked_data();
    void tlsCertificateIsChecked();

private:
    // Posts through call, answers with answer and waits until the answer is handled.
    bool answer(const Call &call, const QByteArray &answer);
    // Leaves the manager holding these credentials and the stub without recorded requests. Either
    // value may be empty, which the pulse test uses.
    bool loginAs(const QByteArray &userId, const QByteArray &token);

    // Declared before the manager, so the server would also outlast it if the members were
    // destroyed without cleanup().
    std::unique_ptr<StubHttpServer> m_stub;
    std::unique_ptr<CNetworkManager> m_manager;
};

void TestNetworkManager::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
}

void TestNetworkManager::init()
{
    m_stub = std::make_unique<StubHttpServer>();
    // If this fails, QTest skips the test function, so no test runs against a server that is not
    // listening.
    QVERIFY(m_stub->listen());
    m_manager = std::make_unique<CNetworkManager>();
    m_manager->setRemoteUrl(m_stub->remoteUrl());
    // Without this, the manager picks a new random boundary per request and no body could be
    // compared as a whole.
    m_manager->setBoundaryGenerator([] { return fixedBoundary; });
}

void TestNetworkManager::cleanup()
{
    // The manager goes first, so calls still open end on its side while the server is there. Some
    // tests have already reset one of the two; resetting an empty pointer does nothing.
    m_manager.reset();
    m_stub.reset();
}

// Returns false when the call refuses to start or when no answer is handled within five seconds.
// It waits for readyReadyfinished, so it suits only calls whose answer is expected to be handled,
// error results included.
bool TestNetworkManager::answer(const Call &call, const QByteArray &body)
{
    m_stub->enqueue(body);
    // The spy must exist before the call is made, or an early signal would be missed.
    QSignalSpy handled(m_manager.get(), &CNetworkManager::readyReadyfinished);
    if (!call(*m_manager))
        return false;
    return handled.wait(5000);
}

bool TestNetworkManager::loginAs(const QByteArray &userId, const QByteArray &token)
{
    const bool ok = answer([](CNetworkManager &m) { return m.login("user1", "pw"); }, loginAnswer(userId, token));
    // Forgets the login request, so that constFirst() and size() in the tests refer to the call
    // under test.
    m_stub->clearRequests();
    return ok;
}

void TestNetworkManager::bodiesAreByteExact_data()
{
    QTest::addColumn<Call>("call");
    QTest::addColumn<QByteArray>("path");
    QTest::addColumn<Fields>("fields");

    // Register and login send this text too. It is taken when the table is built, so the machine's
    // addresses must stay the same until the rows have run.
    const QByteArray ip = CNetworkManager::localIpText().toUtf8();
    // The same id and token that bodiesAreByteExact() logs in with.
    const Fields credentials{{"user_id", "5"}, {"login_token", "t0k"}};
    // Shared ownership, because the table keeps the lambdas after this function has returned; each
    // captured copy keeps the note alive for its row.
    auto note = std::shared_ptr<CNoteItem>(sampleNote(2));
    CNoteRecurrence recurrence;
    recurrence.rule = QStringLiteral("FREQ=WEEKLY;BYDAY=TU");
    recurrence.exceptions = {QDateTime(QDate(2012, 10, 16), QTime(8, 5))};
    recurrence.seriesUid = QStringLiteral("uid-7");
    note->setRecurrence(recurrence);
    note->setEndAt(QDateTime(QDate(2012, 10, 9), QTime(9, 0)));
    // No attachments, alarms or repetition: this note shows that the optional fields are sent
    // empty instead of being left out.
    auto plainNote = std::shared_ptr<CNoteItem>(sampleNote(0));

    // The arguments come as name, password, address, but the address is sent before the password.
    // The empty password still gets its part. A login has gone before, yet neither user_id nor
    // login_token belongs to this request.
    QTest::newRow("register") << Call([](CNetworkManager &m) { return m.registerUser("neo", "", "n@x.org"); })
                              << QByteArray("/remote/register")
                              << Fields{{"name", "neo"}, {"email", "n@x.org"},
                                        {"pwd", ""},     {"login_from", "WIN_APP_1_6"},
                                        {"ip", ip},      {"lang", "cn"}};
    // The trailing blank of the name and the leading one of the password must arrive untrimmed,
    // and the chosen language replaces the default "cn" of the next row.
    QTest::newRow("login with language")
        << Call([](CNetworkManager &m) {
               m.setLanguage("en");
               return m.login(QString::fromUtf8("n\xc3\xa9o "), " p w");
           })
        << QByteArray("/remote/login")
        << Fields{{"name", "n\xc3\xa9o "}, {"pwd", " p w"}, {"login_from", "WIN_APP_1_6"}, {"ip", ip}, {"lang", "en"}};
    QTest::newRow("login default language")
        << Call([](CNetworkManager &m) { return m.login("neo", "pw"); }) << QByteArray("/remote/login")
        << Fields{{"name", "neo"}, {"pwd", "pw"}, {"login_from", "WIN_APP_1_6"}, {"ip", ip}, {"lang", "cn"}};
    QTest::newRow("user_pulse") << Call([](CNetworkManager &m) { return m.userPulse(); })
                                << QByteArray("/remote/user_pulse") << credentials;
    QTest::newRow("get_note_list_by_offset")
        << Call([](CNetworkManager &m) { return m.getNoteListByOffset(20, 10); })
        << QByteArray("/remote/get_note_list_by_offset") << (credentials + Fields{{"offset", "20"}, {"number", "10"}});
    // A negative id is passed on as it is; the manager does not filter it.
    QTest::newRow("get_note_content") << Call([](CNetworkManager &m) { return m.getNoteContent(-3); })
                                      << QByteArray("/remote/get_note_content")
                                      << (credentials + Fields{{"note_id", "-3"}});
    // With false as second argument the note counts as new and no note_id is sent, although the
    // note has server id 42.
    QTest::newRow("new note with two attachments")
        << Call([note](CNetworkManager &m) { return m.updateNoteItem(note.get(), false); })
        << QByteArray("/remote/update_note_item") << (credentials + noteFields(*note));
    // With true, note_id comes between the credentials and the note's own fields.
    QTest::newRow("changed note without attachments")
        << Call([plainNote](CNetworkManager &m) { return m.updateNoteItem(plainNote.get(), true); })
        << QByteArray("/remote/update_note_item") << (credentials + Fields{{"note_id", "42"}} + noteFields(*plainNote));
    QTest::newRow("delete_note_item") << Call([note](CNetworkManager &m) { return m.deleteNoteItem(note.get()); })
                                      << QByteArray("/remote/delete_note_item")
                                      << (credentials + Fields{{"note_id", "42"}, {"note_local_id", "7"}});
    // The second attachment has server id 100 + 2 = 102. Only that id is sent, without the
    // attachment's local id or its note.
    QTest::newRow("delete_attachment_item")
        << Call([note](CNetworkManager &m) { return m.deleteAttachmentItem(note->attachments().at(1)); })
        << QByteArray("/remote/delete_attachment_item") << (credentials + Fields{{"attachment_id", "102"}});
}

void TestNetworkManager::bodiesAreByteExact()
{
    QFETCH(Call, call);
    QFETCH(QByteArray, path);
    QFETCH(Fields, fields);

    QVERIFY(loginAs("5", "t0k"));
    // The answer names no action; that is enough here, as it only has to be handled so that the
    // wait ends.
    QVERIFY(answer(call, "{\"result\":0}"));
    // Exactly one request: the login was cleared, and the call must not cause a second one.
    QCOMPARE(m_stub->requests().size(), 1);
    const auto &request = m_stub->requests().constFirst();
    QCOMPARE(request.method, QByteArray("POST"));
    QCOMPARE(request.path, path);
    QCOMPARE(request.body, framed(fields));
}

// Writes the expected body out as one literal, without framed(), so an error in that helper cannot
// hide one in the manager. The empty token also shows that, unlike userPulse(), this call goes out
// with incomplete credentials and sends the empty field.
void TestNetworkManager::amountBodyMatchesReferenceBytes()
{
    QVERIFY(loginAs("5", ""));
    QVERIFY(answer([](CNetworkManager &m) { return m.getAmountOfNotes(); }, "{\"result\":0}"));
    QCOMPARE(m_stub->requests().constFirst().body,
             QByteArray("\r\n----1234\r\nContent-Disposition: form-data; name=\"user_id\"\r\n\r\n5"
                        "\r\n----1234\r\nContent-Disposition: form-data; name=\"login_token\"\r\n\r\n"
                        "\r\n----1234--\r\n"));
}

// The stub listens on a port of its own, yet the Host header must carry the bare address.
// Content-Length has to equal the number of body bytes received.
void TestNetworkManager::headersNameHostWithoutPortAndBoundary()
{
    QVERIFY(answer([](CNetworkManager &m) { return m.getAmountOfNotes(); }, "{\"result\":0}"));
    const auto &request = m_stub->requests().constFirst();
    QCOMPARE(request.header("Host"), QByteArray("127.0.0.1"));
    QCOMPARE(request.header("Content-Type"), QByteArray("multipart/form-data; boundary=--1234"));
    QCOMPARE(request.header("Content-Length").toInt(), request.body.size());
}

void TestNetworkManager::pulseNeedsBothCredentials_data()
{
    QTest::addColumn<QByteArray>("userId");
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<bool>("sent");
    QTest::newRow("neither") << QByteArray() << QByteArray() << false;
    QTest::newRow("id only") << QByteArray("5") << QByteArray() << false;
    QTest::newRow("token only") << QByteArray() << QByteArray("t") << false;
    QTest::newRow("both") << QByteArray("5") << QByteArray("t") << true;
}

// Logging in with empty values sets up each incomplete case. A refused pulse returns false and
// emits nothing, while an accepted one has emitted started() by the time it returns. That call is
// not waited for; cleanup() ends it.
void TestNetworkManager::pulseNeedsBothCredentials()
{
    QFETCH(QByteArray, userId);
    QFETCH(QByteArray, token);
    QFETCH(bool, sent);

    QVERIFY(loginAs(userId, token));
    QSignalSpy started(m_manager.get(), &CNetworkManager::started);
    QCOMPARE(m_manager->userPulse(), sent);
    QCOMPARE(started.size(), sent ? 1 : 0);
}

void TestNetworkManager::boundaryNeverOccursInValues()
{
    // Exactly two values, as takeFirst() must not be called on an empty list: the first collides
    // with the content below, the second does not.
    QList<QByteArray> boundaries{"--1234", "--77"};
    m_manager->setBoundaryGenerator([&boundaries] { return boundaries.takeFirst(); });
    CNoteItem note;
    // Holds the full delimiter of boundary "--1234" and even a part header, so with that boundary
    // the receiver would see the content end after "before".
    note.setContent("before\r\n----1234\r\nContent-Disposition: form-data; name=\"x\"\r\n\r\nafter");
    QVERIFY(answer([&note](CNetworkManager &m) { return m.updateNoteItem(&note, false); }, "{\"result\":0}"));
    const auto &request = m_stub->requests().constFirst();
    QCOMPARE(request.header("Content-Type"), QByteArray("multipart/form-data; boundary=--77"));
    // The content has to arrive unchanged between the new delimiters; the collision is solved by
    // another boundary, not by altering the value.
    QVERIFY(request.body.contains("\r\n----77\r\nContent-Disposition: form-data; name=\"content\"\r\n\r\n"
                                  + note.content() + "\r\n----77\r\n"));

    // A generator that never gives a usable boundary still ends with one that does not collide.
    m_manager->setBoundaryGenerator([] { return fixedBoundary; });
    m_stub->clearRequests();
    QVERIFY(answer([&note](CNetworkManager &m) { return m.updateNoteItem(&note, false); }, "{\"result\":0}"));
    const QByteArray contentType = m_stub->requests().constFirst().header("Content-Type");
    // Takes what follows the equals sign, so "multipart/form-data; boundary=--77" gives "--77".
    const QByteArray boundary = contentType.mid(contentType.indexOf('=') + 1);
    QVERIFY(boundary != fixedBoundary);
    // Looks for the delimiter form, two dashes and the boundary, since that is what would split
    // the body.
    QVERIFY(!note.content().contains("--" + boundary));
}

void TestNetworkManager::randomBoundariesAreFreshDashedNumbers()
{
    // An empty function takes the fixed boundary of init() away, which brings the manager's own
    // random one back.
    m_manager->setBoundaryGenerator({});
    QVERIFY(answer([](CNetworkManager &m) { return m.getAmountOfNotes(); }, "{\"result\":0}"));
    QVERIFY(answer([](CNetworkManager &m) { return m.getAmountOfNotes(); }, "{\"result\":0}"));
    QList<QByteArray> seen;
    for (const auto &request : m_stub->requests()) {
        const QByteArray contentType = request.header("Content-Type");
        QVERIFY(contentType.startsWith("multipart/form-data; boundary=--"));
        // Skips the equals sign and the two dashes: "boundary=--8123" leaves "8123".
        const QByteArray number = contentType.mid(contentType.indexOf('=') + 3);
        bool ok = false;
        // The conversion stands on the left because it sets ok, which is then read on the right. A
        // boundary with other characters than a number's fails here.
        QVERIFY(number.toLongLong(&ok) >= 0 && ok);
        QVERIFY(request.body.startsWith("\r\n--" + contentType.mid(contentType.indexOf('=') + 1) + "\r\n"));
        seen << number;
    }
    // Compares the numbers of two successive requests from the same manager, so one drawn once and
    // kept would fail.
    QVERIFY(seen.at(0) != seen.at(1));
}

// Sets the base without its final slash. Resolving an action name against such a URL replaces the
// last segment, so "remote" would be lost and the path would be /get_amount_of_notes.
void TestNetworkManager::baseUrlGetsTrailingSlash()
{
    m_manager->setRemoteUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/remote").arg(m_stub->port())));
    QVERIFY(answer([](CNetworkManager &m) { return m.getAmountOfNotes(); }, "{\"result\":0}"));
    QCOMPARE(m_stub->requests().constFirst().path, QByteArray("/remote/get_amount_of_notes"));
}

void TestNetworkManager::ipTextPairsHardwareAndIpv4Addresses()
{
    const QString text = CNetworkManager::localIpText();
    // A blank at either end or two in a row would mean that a missing address left a gap. It would
    // also add empty items to the split() below.
    QVERIFY(!text.startsWith(u' ') && !text.endsWith(u' ') && !text.contains(QStringLiteral("  ")));
    QVERIFY(!text.contains(QStringLiteral("127.0.0.1")));
    // Every IPv4 address of an active non-loopback netInterface is listed.
    for (const QNetworkInterface &netInterface : QNetworkInterface::allInterfaces()) {
        // Interfaces that are down or loopback are passed over. On a machine with no others, the
        // loop checks nothing.
        if (!netInterface.flags().testFlag(QNetworkInterface::IsUp)
            || netInterface.flags().testFlag(QNetworkInterface::IsLoopBack))
            continue;
        for (const QNetworkAddressEntry &entry : netInterface.addressEntries()) {
            if (entry.ip().protocol() == QAbstractSocket::IPv4Protocol)
                QVERIFY(text.split(u' ').contains(entry.ip().toString()));
        }
    }
}

// Runs four answers through one manager, so each step starts from the credentials the one before
// left. userIdNumber() is -1 while there is no id and 0 when the id is not a number.
void TestNetworkManager::credentialsComeFromRegisterAndLoginAnswers()
{
    QCOMPARE(m_manager->userIdNumber(), -1);
    QVERIFY(answer([](CNetworkManager &m) { return m.registerUser("neo", "b", "c"); },
                   "{\"action\":\"register\",\"result\":0,\"user_id\":\"12\",\"user_name\":\"neo\","
                   "\"login_token\":\"abc\"}"));
    QCOMPARE(m_manager->action(), QString("register"));
    QCOMPARE(m_manager->userIdNumber(), 12);
    QCOMPARE(m_manager->userName(), QString("neo"));
    QCOMPARE(m_manager->loginToken(), QString("abc"));

    // A refused login empties what the answer lacks.
    QVERIFY(answer([](CNetworkManager &m) { return m.login("neo", "b"); },
                   "{\"action\":\"login\",\"result\":1,\"error\":\"Wrong password\",\"user_name\":\"neo\"}"));
    QCOMPARE(m_manager->result(), 1);
    QCOMPARE(m_manager->error(), QString("Wrong password"));
    // The id "12" and token "abc" from the registration must be gone: keys absent from a refused
    // login count as empty instead of keeping their old value.
    QCOMPARE(m_manager->userId(), QString());
    QCOMPARE(m_manager->userIdNumber(), -1);
    QCOMPARE(m_manager->loginToken(), QString());
    QCOMPARE(m_manager->userName(), QString("neo"));

    QVERIFY(answer([](CNetworkManager &m) { return m.login("a", "b"); },
                   "{\"action\":\"login\",\"result\":0,\"user_id\":\"x1\",\"login_token\":\"t\"}"));
    // "x1" is an id, though not a numeric one, hence 0 and not -1. This answer has no user_name
    // and is still taken; only a differing name is refused.
    QCOMPARE(m_manager->userIdNumber(), 0);

    // An answer naming another account than the one logging in is not taken.
    QVERIFY(answer([](CNetworkManager &m) { return m.login("a", "b"); },
                   "{\"action\":\"login\",\"result\":0,\"user_id\":\"7\",\"user_name\":\"trinity\","
                   "\"login_token\":\"u\"}"));
    QVERIFY(m_manager->isStaleLoginAnswer());
    // The token "t" of the login before remains, so the refused answer has changed no credentials.
    QCOMPARE(m_manager->loginToken(), QString("t"));
}

void TestNetworkManager::resultAndErrorReading_data()
{
    QTest::addColumn<QByteArray>("reply");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("error");

    QTest::newRow("padded zero") << QByteArray("{\"action\":\"user_pulse\",\"result\":\" 0 \"}") << 0 << "";
    // Text that is no number reads as 0, and so does a missing result in the next row: both count
    // as success.
    QTest::newRow("not a number") << QByteArray("{\"action\":\"user_pulse\",\"result\":\"abc\"}") << 0 << "";
    QTest::newRow("missing result") << QByteArray("{\"action\":\"update_note_item\",\"note_id\":\"3\"}") << 0 << "";
    QTest::newRow("failure with text") << QByteArray("{\"action\":\"delete_note_item\",\"result\":2,\"error\":\"No\"}")
                                       << 2 << "No";
    // Here the answer gives neither result nor error, so the manager supplies both: 1 and a
    // message quoting the action.
    QTest::newRow("unknown action") << QByteArray("{\"action\":\"fly\"}") << 1 << "Unknown action \"fly\"";
    // Values present in the answer win, even an empty error text, so neither the 1 nor the message
    // of the row above appears.
    QTest::newRow("unknown action with own result")
        << QByteArray("{\"action\":\"fly\",\"result\":0,\"error\":\"\"}") << 0 << "";
    QTest::newRow("no action") << QByteArray("{\"result\":5,\"error\":\"bad input\"}") << 5 << "bad input";
}

void TestNetworkManager::resultAndErrorReading()
{
    QFETCH(QByteArray, reply);
    QFETCH(int, result);
    QFETCH(QString, error);

    // Each answer goes to a request of its own action (others are not taken as answers).
    QVERIFY(loginAs("7", "t"));
    CNoteItem note;
    // The update answer in the table names note_id 3, the server id given here.
    note.setServerId(3);
    note.setLocalId(4);
    // Picks the request by looking for the action name in the reply. Replies with an unknown
    // action or none fall through to the pulse.
    QVERIFY(answer(
        [&reply, &note](CNetworkManager &m) {
        if (reply.contains("update_note_item"))
            return m.updateNote(&note);
        if (reply.contains("delete_note_item"))
            return m.deleteNoteItem(&note);
        return m.userPulse();
        },
        reply));
    QCOMPARE(m_manager->result(), result);
    QCOMPARE(m_manager->error(), error);
}

// The broken answer names "login", the action of the previous call, but lacks its closing brace.
// Neither that name nor the previous action may remain in action(); requestAction() tells what was
// asked.
void TestNetworkManager::unparseableAnswerIsNotTakenForPreviousAction()
{
    QVERIFY(loginAs("5", "t"));
    QCOMPARE(m_manager->action(), QString("login"));
    QVERIFY(answer([](CNetworkManager &m) { return m.getNoteListByOffset(0, 10); }, "{\"action\":\"login\""));
    QCOMPARE(m_manager->action(), QString());
    QCOMPARE(m_manager->requestAction(), QString("get_note_list_by_offset"));
    QCOMPARE(m_manager->result(), 1);
    QCOMPARE(m_manager->error(), QString("Unmatched seperator"));
    // The credentials of the earlier login stay.
    QCOMPARE(m_manager->userIdNumber(), 5);
    // The list request did not succeed, so the caller must not take the list for a received page.
    QVERIFY(!m_manager->noteListReceived());
}

// amount() either returns true and fills its argument from the stored value, or returns false and
// sends a request. The argument starts at 99 to show that it is left alone until a value is known.
void TestNetworkManager::amountIsAskedOnceThenKnown()
{
    int amount = 99;
    QSignalSpy handled(m_manager.get(), &CNetworkManager::readyReadyfinished);
    m_stub->enqueue("{\"action\":\"get_amount_of_notes\",\"result\":\"1\",\"error\":\"busy\"}");
    // This answer carries result 1, so nothing is stored and the next call has to ask again.
    QVERIFY(!m_manager->amount(amount));
    QVERIFY(handled.wait(5000));
    QCOMPARE(m_stub->requests().constLast().path, QByteArray("/remote/get_amount_of_notes"));
    QVERIFY(!m_manager->amountReceived());

    m_stub->enqueue("{\"action\":\"get_amount_of_notes\",\"result\":0,\"amount\":\"23\"}");
    QVERIFY(!m_manager->amount(amount));
    QVERIFY(handled.wait(5000));
    // The answer has arrived, but the reference passed to the earlier call is not written
    // afterwards; only the next call fills it.
    QCOMPARE(amount, 99);
    QVERIFY(m_manager->amount(amount));
    QCOMPARE(amount, 23);
    // One request for the busy answer and one for the good one: the call that returned 23 sent
    // none.
    QCOMPARE(m_stub->requests().size(), 2);

    m_manager->clearResults();
    QVERIFY(!m_manager->amountReceived());
}

// Sends one page with a series, a changed occurrence of it and a plain note, followed by a page
// without the "repeats" mark. The mark decides noteListCarriesRepetition() anew for each page.
void TestNetworkManager::noteListPageReadsRepetition()
{
    // A server that keeps repetition marks its pages; a note without any sends none of its keys.
    const QByteArray page =
        "{\"action\":\"get_note_list_by_offset\",\"result\":0,\"notes\":["
        "{\"id\":\"31\",\"type\":\"2\",\"set_at\":\"2026-03-02 09:30:00\",\"title\":\"s\",\"md5\":\"m\","
        "\"attachments\":[],\"version\":\"2\",\"rrule\":\"FREQ=WEEKLY;BYDAY=MO\","
        "\"exdates\":\"2026-03-16 09:30:00,2026-03-09 09:30:00\",\"series_uid\":\"u1\","
        "\"end_at\":\"2026-03-02 10:00:00\"},"
        "{\"id\":\"32\",\"type\":\"1\",\"set_at\":\"2026-03-09 09:30:00\",\"title\":\"o\",\"md5\":\"m\","
        "\"attachments\":[],\"version\":\"1\",\"series_uid\":\"u1\",\"recurrence_id\":\"2026-03-09 09:30:00\"},"
        "{\"id\":\"33\",\"type\":\"1\",\"set_at\":\"2026-03-10 00:00:00\",\"title\":\"p\",\"md5\":\"m\","
        "\"attachments\":[],\"version\":\"1\"}],\"repeats\":1}";
    QVERIFY(answer([](CNetworkManager &m) { return m.getNoteListByOffset(0, 10); }, page));
    QVERIFY(m_manager->noteListCarriesRepetition());
    const QList<CNoteItem *> &notes = m_manager->noteList();
    QCOMPARE(notes.size(), 3);
    QCOMPARE(notes.at(0)->recurrence().rule, QStringLiteral("FREQ=WEEKLY;BYDAY=MO"));
    // The page lists 16 March before 9 March, and the note holds them in ascending order.
    QCOMPARE(notes.at(0)->recurrence().exceptions, QList<QDateTime>({QDateTime(QDate(2026, 3, 9), QTime(9, 30)),
                                                                     QDateTime(QDate(2026, 3, 16), QTime(9, 30))}));
    QCOMPARE(notes.at(0)->endAt(), QDateTime(QDate(2026, 3, 2), QTime(10, 0)));
    // This note has a series_uid and a recurrence_id but no rule, which makes it an override of
    // one occurrence and not a series.
    QVERIFY(notes.at(1)->isOverride());
    QCOMPARE(notes.at(1)->recurrence().recurrenceId, QDateTime(QDate(2026, 3, 9), QTime(9, 30)));
    QVERIFY(notes.at(2)->recurrence().isEmpty());
    QVERIFY(!notes.at(2)->endAt().isValid());

    // An older server's page: nothing to say about rules (the engine keeps the local ones).
    QVERIFY(answer([](CNetworkManager &m) { return m.getNoteListByOffset(0, 10); },
                   "{\"action\":\"get_note_list_by_offset\",\"result\":0,\"notes\":[]}"));
    QVERIFY(!m_manager->noteListCarriesRepetition());
}

// The first note is well formed; the second combines an id that is no number, a time without
// seconds, a Unicode escape, and attachments two objects deep under unknown keys. Unreadable
// values become 0 or an invalid time without costing the note its place in the list.
void TestNetworkManager::noteListPageBuildsOwnedNotes()
{
    const QByteArray page =
        "{\"action\":\"get_note_list_by_offset\",\"result\":0,\"notes\":["
        "{\"id\":\"31\",\"type\":\"2\",\"set_at\":\"2012-10-10 18:42:05\",\"title\":\"A, \\\"b\\\"\","
        "\"md5\":\"0123abcd\",\"attachments\":[{\"id\":\"5\",\"filename\":\"x.txt\",\"md5\":\"m5\"},"
        "{\"id\":\"6\",\"filename\":\"y.txt\",\"md5\":\"m6\"}]},"
        "{\"id\":\"bad\",\"set_at\":\"2012-10-10 18:42\",\"title\":\"\\u00e9\","
        "\"extra\":{\"deeper\":{\"attachments\":[{\"id\":\"8\",\"filename\":\"z\",\"md5\":\"m8\"}]}}}"
        "]}";
    QVERIFY(answer([](CNetworkManager &m) { return m.getNoteListByOffset(0, 10); }, page));
    QVERIFY(m_manager->noteListReceived());
    const QList<CNoteItem *> &notes = m_manager->noteList();
    QCOMPARE(notes.size(), 2);

    const CNoteItem *first = notes.at(0);
    // The notes have no QObject parent, so the manager's list is what owns them.
    QCOMPARE(first->parent(), nullptr);
    QCOMPARE(first->serverId(), 31);
    QCOMPARE(first->type(), 2);
    QCOMPARE(first->setAt(), QDateTime(QDate(2012, 10, 10), QTime(18, 42, 5)));
    QCOMPARE(first->title(), QString("A, \"b\""));
    QCOMPARE(first->md5(), QString("0123abcd"));
    QCOMPARE(first->state(), int(StateSynced));
    QCOMPARE(first->localId(), 0);
    // A list page brings no content, so content and size stay empty until the note itself is
    // fetched.
    QVERIFY(first->content().isEmpty());
    QCOMPARE(first->contentSize(), 0);
    QCOMPARE(first->attachments().size(), 2);
    QCOMPARE(first->attachments().at(1)->serverId(), 6);
    QCOMPARE(first->attachments().at(1)->fileName(), QString("y.txt"));
    QCOMPARE(first->attachments().at(1)->md5(), QString("m6"));

    const CNoteItem *second = notes.at(1);
    QCOMPARE(second->serverId(), 0);
    QCOMPARE(second->type(), 0);
    QVERIFY(!second->setAt().isValid());
    QCOMPARE(second->title(), QString::fromUtf8("\xc3\xa9"));
    // The attachment sits under "extra" and "deeper", and is still found and given to the note.
    QCOMPARE(second->attachments().size(), 1);
    QCOMPARE(second->attachments().at(0)->serverId(), 8);

    // The next page replaces the list and frees its notes, so first and second must not be used
    // from here on. An empty page counts as received, which sets it apart from a failed one.
    QVERIFY(answer([](CNetworkManager &m) { return m.getNoteListByOffset(20, 10); },
                   "{\"action\":\"get_note_list_by_offset\",\"result\":0,\"notes\":[]}"));
    QVERIFY(m_manager->noteListReceived());
    QVERIFY(m_manager->noteList().isEmpty());
}

// Follows the notes through QPointer, which becomes null when its object is deleted. That shows
// both leaks and notes freed too early across a replaced page, clearResults() and the manager's
// destruction.
void TestNetworkManager::noteListIsReplacedAndClearedWithoutLeaks()
{
    const QByteArray page = "{\"action\":\"get_note_list_by_offset\",\"result\":0,\"notes\":["
                            "{\"id\":\"1\",\"md5\":\"a\"},{\"id\":\"2\",\"md5\":\"b\"},{\"id\":\"3\",\"md5\":\"c\"}]}";
    const Call listCall = [](CNetworkManager &m) { return m.getNoteListByOffset(0, 10); };
    QVERIFY(answer(listCall, page));
    QList<QPointer<CNoteItem>> firstPage;
    for (CNoteItem *note : m_manager->noteList())
        firstPage << note;

    // The engine adopts one note; the list no longer owns it.
    std::unique_ptr<CNoteItem> adopted(m_manager->noteList().takeAt(1));
    // Taking a note out does not reset the received flag; the caller does it here, as after using
    // up a page.
    m_manager->setNoteListReceived(false);

    // A failed page keeps the list; a good one replaces it and frees the old notes.
    QVERIFY(answer(listCall, "{\"action\":\"get_note_list_by_offset\",\"result\":1,\"error\":\"x\"}"));
    // Three notes less the adopted one; the failed page neither cleared the list nor added to it.
    QCOMPARE(m_manager->noteList().size(), 2);
    QVERIFY(answer(listCall, page));
    // The two notes left in the list are freed, while the adopted one now belongs to the
    // unique_ptr and must survive.
    QVERIFY(!firstPage.at(0) && !firstPage.at(2));
    QVERIFY(firstPage.at(1));
    QCOMPARE(m_manager->noteList().size(), 3);

    QList<QPointer<CNoteItem>> secondPage;
    for (CNoteItem *note : m_manager->noteList())
        secondPage << note;
    m_manager->clearResults();
    QVERIFY(m_manager->noteList().isEmpty());
    QVERIFY(!m_manager->noteListReceived());
    for (const auto &note : secondPage)
        QVERIFY(!note);

    // Destruction frees what is still listed.
    QVERIFY(answer(listCall, page));
    QPointer<CNoteItem> listed = m_manager->noteList().constFirst();
    m_manager.reset();
    QVERIFY(!listed);
}

// A content answer is a JSON object with the note's HTML straight after it. The braces, brackets
// and colons in the HTML must not be read as structure, and its escapes are resolved: two
// backslashes become one, and a backslash before a quote disappears.
void TestNetworkManager::contentAnswerKeepsRemainder()
{
    const QByteArray content = "<html><p style=\"color:red\">{a:[b]}</p>\\\\path \\\"q\\\"</html>";
    QVERIFY(answer([](CNetworkManager &m) { return m.getNoteContent(4); },
                   "{\"action\":\"get_note_content\",\"result\":0,\"note_id\":\"4\"}" + content));
    QCOMPARE(m_manager->action(), QString("get_note_content"));
    QCOMPARE(m_manager->value("note_id"), QString("4"));
    QCOMPARE(m_manager->remainder(), QByteArray("<html><p style=\"color:red\">{a:[b]}</p>\\path \"q\"</html>"));
}

void TestNetworkManager::contentsAnswerReading_data()
{
    QTest::addColumn<QByteArray>("answer");
    QTest::addColumn<int>("result"); // -1: unreadable
    QTest::addColumn<QByteArray>("contents"); // the notes' ids and contents, "id=content;..."
    QTest::addColumn<bool>("fits");

    QTest::newRow("two notes, escapes") << QByteArray(
        R"({"action":"get_note_contents","result":0,"notes":[{"id":3,"version":2,"content":"<p>\"a\"\\\n\t\u00e9\ud83d\ude00\/</p>"},)"
        R"({"id":4,"version":1,"content":""}],"missing":[],"more":[]})")
                                        << 0 << QByteArray("3=<p>\"a\"\\\n\t\xc3\xa9\xf0\x9f\x98\x80/</p>;4=") << true;
    // Both requested notes are accounted for without any content, and the answer still fits the
    // request.
    QTest::newRow("missing and left out")
        << QByteArray(R"({"action":"get_note_contents","result":0,"notes":[],"missing":[3],"more":[4]})") << 0
        << QByteArray() << true;
    // An error result with no notes fits too, so the caller sees result 7 and not a mismatch.
    QTest::newRow("refused by an older server")
        << QByteArray(R"({"action":"get_note_contents","result":7,"error":"Unknown action"})") << 7 << QByteArray()
        << true;
    // The test asks for 3 and 4. The answer is readable and its note is kept in the contents, but
    // id 5 makes it unfit for the request.
    QTest::newRow("a note not asked for")
        << QByteArray(R"({"action":"get_note_contents","result":0,"notes":[{"id":5,"version":1,"content":"x"}]})") << 0
        << QByteArray("5=x") << false;
    QTest::newRow("cut in a string") << QByteArray(
        R"({"action":"get_note_contents","result":0,"notes":[{"id":3,"content":"<p)")
                                     << -1 << QByteArray() << false;
    QTest::newRow("unknown escape") << QByteArray(
        R"({"action":"get_note_contents","result":0,"notes":[{"id":3,"content":"\q"}]})")
                                    << -1 << QByteArray() << false;
    // A high surrogate without its low half has no valid UTF-8 form, so the whole answer counts as
    // unreadable.
    QTest::newRow("half a surrogate pair")
        << QByteArray(R"({"action":"get_note_contents","result":0,"notes":[{"id":3,"content":"\ud83d"}]})") << -1
        << QByteArray() << false;
    QTest::newRow("note without its content")
        << QByteArray(R"({"action":"get_note_contents","result":0,"notes":[{"id":3}]})") << -1 << QByteArray() << false;
}

// Looks at the call object instead of the manager, because contents() and answerFitsRequest()
// belong to it. The call is fetched right after the request is made and its answered signal is
// awaited.
void TestNetworkManager::contentsAnswerReading()
{
    QFETCH(QByteArray, answer);
    QFETCH(int, result);
    QFETCH(QByteArray, contents);
    QFETCH(bool, fits);
    QVERIFY(loginAs("5", "t"));
    m_stub->enqueue(answer);
    QVERIFY(m_manager->getNoteContents({3, 4}));
    QPointer<CRemoteCall> call = m_manager->currentCall();
    QVERIFY(call);
    QSignalSpy answered(call.data(), &CRemoteCall::answered);
    QVERIFY(answered.wait(5000));
    // Both ids travel in one request, joined by a comma.
    QCOMPARE(m_stub->requests().constFirst().body.contains("3,4"), true);
    // An unreadable answer leaves the action empty and gives result 1 with some error text, which
    // is not compared. The expected contents and fit of these rows are not used.
    if (result < 0) {
        QVERIFY(call->action().isEmpty());
        QCOMPARE(call->result(), 1);
        QVERIFY(!call->error().isEmpty());
        return;
    }
    QCOMPARE(call->action(), QString("get_note_contents"));
    QCOMPARE(call->result(), result);
    QByteArray read;
    // Joins the notes in the order received, with a semicolon before each but the first, to match
    // the table's form "3=...;4=...".
    for (const CBatchContents::Content &note : call->contents().notes)
        read += (read.isEmpty() ? "" : ";") + QByteArray::number(note.id) + '=' + note.html;
    QCOMPARE(read, contents);
    QCOMPARE(call->answerFitsRequest(), fits);
}

// Fills the credentials, amount and note list first, so that each has something to lose. The
// listed note must be deleted, not merely dropped, and the pulse must refuse afterwards as it
// would before any login.
void TestNetworkManager::logoutForgetsCredentialsAndResults()
{
    QVERIFY(loginAs("5", "t"));
    QVERIFY(answer([](CNetworkManager &m) { return m.getAmountOfNotes(); },
                   "{\"action\":\"get_amount_of_notes\",\"result\":0,\"amount\":\"3\"}"));
    QVERIFY(answer([](CNetworkManager &m) { return m.getNoteListByOffset(0, 10); },
                   "{\"action\":\"get_note_list_by_offset\",\"result\":0,\"notes\":[{\"id\":\"1\"}]}"));
    QPointer<CNoteItem> listed = m_manager->noteList().constFirst();
    m_manager->logout();
    QCOMPARE(m_manager->userId(), QString());
    QCOMPARE(m_manager->userName(), QString());
    QCOMPARE(m_manager->loginToken(), QString());
    QVERIFY(!m_manager->amountReceived());
    QVERIFY(!listed);
    QVERIFY(!m_manager->userPulse());
}

void TestNetworkManager::signalsFollowEachCall()
{
    QStringList order;
    connect(m_manager.get(), &CNetworkManager::started, this, [&order] { order << "started"; });
    // Reads action() at the moment of the signal, which shows that the answer has been read in
    // before receivers are told of it.
    connect(m_manager.get(), &CNetworkManager::readyReadyfinished, this,
            [&order, this] { order << "readyReadyfinished:" + m_manager->action(); });
    connect(m_manager.get(), &CNetworkManager::finished, this, [&order] { order << "finished"; });
    QSignalSpy upload(m_manager.get(), &CNetworkManager::uploadProgress);
    QSignalSpy finished(m_manager.get(), &CNetworkManager::finished);

    QVERIFY(loginAs("5", "t"));
    m_stub->enqueue("{\"action\":\"user_pulse\",\"result\":0}");
    // The login has already added its own entries; cleared now, the list covers the pulse alone.
    order.clear();
    QVERIFY(m_manager->userPulse());
    QVERIFY(finished.wait(5000));
    QCOMPARE(order, QStringList({"started", "readyReadyfinished:user_pulse", "finished"}));
    QVERIFY(!upload.isEmpty());
}

void TestNetworkManager::refusedConnectionReportsErrorOnly()
{
    // The port is read before the server is destroyed. Nothing listens there afterwards, so the
    // connection is refused at once instead of timing out.
    const quint16 port = m_stub->port();
    m_stub.reset();
    m_manager->setRemoteUrl(QUrl(QStringLiteral("http://127.0.0.1:%1/remote/").arg(port)));
    QSignalSpy errors(m_manager.get(), &CNetworkManager::replyError);
    QSignalSpy handled(m_manager.get(), &CNetworkManager::readyReadyfinished);
    QSignalSpy finished(m_manager.get(), &CNetworkManager::finished);
    QVERIFY(m_manager->getAmountOfNotes());
    QVERIFY(finished.wait(5000));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).value<QNetworkReply::NetworkError>(), QNetworkReply::ConnectionRefusedError);
    QCOMPARE(m_manager->requestAction(), QString("get_amount_of_notes"));
    // With no answer there is nothing to handle: the failure arrives as one replyError and then
    // finished, and requestAction() still tells which call it was.
    QCOMPARE(handled.size(), 0);
}

// The stub accepts the call and does not answer. The 300 ms limit has to end it, well within the
// ten seconds waited, with a timeout error and no handled signal.
void TestNetworkManager::hangingCallTimesOut()
{
    m_manager->setTransferTimeout(300);
    m_stub->enqueue(QByteArray(), 200, StubHttpServer::Mode::Hang);
    QSignalSpy errors(m_manager.get(), &CNetworkManager::replyError);
    QSignalSpy handled(m_manager.get(), &CNetworkManager::readyReadyfinished);
    QSignalSpy finished(m_manager.get(), &CNetworkManager::finished);
    QVERIFY(m_manager->getNoteContent(3));
    QVERIFY(finished.wait(10000));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).value<QNetworkReply::NetworkError>(), QNetworkReply::TimeoutError);
    QCOMPARE(handled.size(), 0);
}

void TestNetworkManager::cutShortAnswerIsNotHandled()
{
    // The JSON object at the start could be read by itself, but the content after it is
    // incomplete.
    m_stub->enqueue("{\"action\":\"get_note_content\",\"result\":0,\"note_id\":\"3\"}" + QByteArray(4000, 'c'), 200,
                    StubHttpServer::Mode::CutShort);
    QSignalSpy errors(m_manager.get(), &CNetworkManager::replyError);
    QSignalSpy handled(m_manager.get(), &CNetworkManager::readyReadyfinished);
    QSignalSpy finished(m_manager.get(), &CNetworkManager::finished);
    QVERIFY(m_manager->getNoteContent(3));
    QVERIFY(finished.wait(5000));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(handled.size(), 0);
    // The partial content must not be available as remainder, or it could be stored as the whole
    // note.
    QVERIFY(m_manager->remainder().isEmpty());
}

// HTTP status 500 is an error for the transport, yet the body is a proper answer. The call
// therefore gives both signals, and the server's own result and message can be read.
void TestNetworkManager::errorPageBodyIsStillHandled()
{
    m_stub->enqueue("{\"action\":\"delete_note_item\",\"result\":3,\"error\":\"Server trouble\"}", 500);
    QSignalSpy errors(m_manager.get(), &CNetworkManager::replyError);
    QSignalSpy handled(m_manager.get(), &CNetworkManager::readyReadyfinished);
    CNoteItem note;
    QVERIFY(m_manager->deleteNoteItem(&note));
    QVERIFY(handled.wait(5000));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(m_manager->action(), QString("delete_note_item"));
    QCOMPARE(m_manager->result(), 3);
    QCOMPARE(m_manager->error(), QString("Server trouble"));
}

// Counts signals from a manager destroyed with two calls open; receivers must not hear of calls
// that end this way.
void TestNetworkManager::destroyingWithCallsInFlightIsQuiet()
{
    m_stub->enqueue(QByteArray(), 200, StubHttpServer::Mode::Hang);
    m_stub->enqueue(QByteArray(), 200, StubHttpServer::Mode::Hang);
    int signalsSeen = 0;
    connect(m_manager.get(), &CNetworkManager::replyError, this, [&signalsSeen] { ++signalsSeen; });
    connect(m_manager.get(), &CNetworkManager::finished, this, [&signalsSeen] { ++signalsSeen; });
    QVERIFY(m_manager->getAmountOfNotes());
    QVERIFY(m_manager->getNoteContent(1));
    QSignalSpy received(m_stub.get(), &StubHttpServer::requestReceived);
    // Waits until both requests have reached the stub, so the calls are truly under way when the
    // manager goes.
    QTRY_COMPARE_WITH_TIMEOUT(m_stub->requests().size(), 2, 5000);
    m_manager.reset();
    // Gives signals that might still be queued a chance to arrive before they are counted.
    QTest::qWait(50);
    QCOMPARE(signalsSeen, 0);
}

void TestNetworkManager::boundedAnswersFail_data()
{
    // The stub's mode and the expected network error are kept as plain ints and turned back into
    // their enums in the test.
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("deadline");
    QTest::addColumn<int>("expected");
    // Never silent for the transfer timeout, yet never done. The endless answer has no deadline,
    // so only its size can end it, however slowly a loaded machine delivers it.
    QTest::newRow("endless chunked answer")
        << int(StubHttpServer::Mode::Endless) << 0 << int(QNetworkReply::UnknownContentError);
    QTest::newRow("one byte at a time") << int(StubHttpServer::Mode::Trickle) << 800
                                        << int(QNetworkReply::TimeoutError);
}

// Each row leaves one limit to end the call. The trickled answer is only 254 bytes long, far below
// the limit of 1 MiB, so the 800 ms deadline ends it; the endless one runs until it passes the
// size limit.
void TestNetworkManager::boundedAnswersFail()
{
    QFETCH(int, mode);
    QFETCH(int, deadline);
    QFETCH(int, expected);
    // Data keeps arriving in both modes, so this limit on silence does not strike.
    m_manager->setTransferTimeout(5000);
    m_manager->setCallDeadline(deadline);
    m_manager->setMaxAnswerBytes(1024 * 1024);
    m_stub->enqueue(StubHttpServer::Response("{\"action\":\"get_note_content\",\"result\":0,\"note_id\":\"3\"}"
                                                 + QByteArray(200, 'c'),
                                             200, StubHttpServer::Mode(mode)));
    QSignalSpy errors(m_manager.get(), &CNetworkManager::replyError);
    QSignalSpy handled(m_manager.get(), &CNetworkManager::readyReadyfinished);
    QSignalSpy finished(m_manager.get(), &CNetworkManager::finished);
    QVERIFY(m_manager->getNoteContent(3));
    QVERIFY(finished.wait(30000));
    QCOMPARE(errors.size(), 1);
    QCOMPARE(errors.at(0).at(0).value<QNetworkReply::NetworkError>(), QNetworkReply::NetworkError(expected));
    QCOMPARE(handled.size(), 0);
    // The counter rises for an answer cut off by its size, not for one that ran out of time.
    QCOMPARE(m_manager->oversizedAnswers(), expected == QNetworkReply::UnknownContentError ? 1 : 0);
}

// A 307 asks the client to repeat the same POST with its body, so following it would hand the
// login fields to another server. A second stub stands at the target and must receive nothing.
void TestNetworkManager::redirectIsNotFollowed()
{
    StubHttpServer elsewhere;
    QVERIFY(elsewhere.listen());
    StubHttpServer::Response redirect("", 307);
    redirect.headers = "Location: " + elsewhere.remoteUrl().resolved(QUrl("login")).toEncoded() + "\r\n";
    m_stub->enqueue(redirect);
    QSignalSpy errors(m_manager.get(), &CNetworkManager::replyError);
    QSignalSpy handled(m_manager.get(), &CNetworkManager::readyReadyfinished);
    QSignalSpy finished(m_manager.get(), &CNetworkManager::finished);
    QVERIFY(m_manager->login("user1", "secret-password"));
    QVERIFY(finished.wait(5000));
    // A followed redirect would need a moment to reach the second stub, so the count is taken
    // after a short wait.
    QTest::qWait(100);
    QCOMPARE(elsewhere.requests().size(), 0);
    QCOMPARE(errors.size(), 1);
    QCOMPARE(handled.size(), 0);
    QVERIFY(m_manager->loginToken().isEmpty());
}

// The table holds inputs without expected values: the test asks Qt for those, so the rows hold in
// whatever time zone it runs.
void TestNetworkManager::dateTimesReadAsQtsParserReadsThem_data()
{
    QTest::addColumn<QString>("text");
    QTest::newRow("a usual time") << "2024-02-29 23:59:59";
    QTest::newRow("no 29 February") << "2023-02-29 10:00:00";
    QTest::newRow("month 13") << "2023-13-01 10:00:00";
    QTest::newRow("hour 24") << "2023-01-01 24:00:00";
    QTest::newRow("minute 60") << "2023-01-01 10:60:00";
    QTest::newRow("year 0") << "0000-01-01 00:00:00";
    QTest::newRow("one-digit month") << "2023-1-01 10:00:00";
    QTest::newRow("ISO form") << "2023-01-01T10:00:00";
    QTest::newRow("empty") << "";
    QTest::newRow("trailing text") << "2023-01-01 10:00:00x";
    // Both as local time: whatever the zone, the same answer.
    QTest::newRow("a spring-forward gap in Europe") << "2021-03-28 02:30:00";
    // 02:30 occurs twice that night, so the reader must also settle on the same one of the two as
    // Qt does.
    QTest::newRow("a repeated autumn hour in Europe") << "2021-10-31 02:30:00";
}

// The list's times are read digit by digit; the result is QDateTime's own for that format.
void TestNetworkManager::dateTimesReadAsQtsParserReadsThem()
{
    QFETCH(QString, text);
    const QDateTime expected = QDateTime::fromString(text, NetworkManagerFields::dateTimeFormat());
    const QDateTime read = NetworkManagerFields::dateTimeOf(text);
    QCOMPARE(read.isValid(), expected.isValid());
    QCOMPARE(read, expected);
    // Equality of QDateTime compares points in time, so 12:00 at +02:00 equals 10:00 UTC. The
    // offset shows whether the value is also expressed in the same zone.
    if (expected.isValid())
        QCOMPARE(read.offsetFromUtc(), expected.offsetFromUtc());
}

// More calls than go to curl at once: the others wait their turn, none is lost or timed out.
void TestNetworkManager::manyCallsAtOnceAllFinish()
{
    QVERIFY(loginAs("5", "t"));
    // Shorter than the whole batch may take. A call waiting its turn must not use up this time, or
    // the late ones would fail.
    m_manager->setTransferTimeout(2000);
    const int calls = 60;
    // The answers are queued before the first call, one for each, so none of the calls finds the
    // stub without one.
    for (int i = 0; i < calls; ++i)
        m_stub->enqueue("{\"action\":\"user_pulse\",\"result\":0}");
    QSignalSpy errors(m_manager.get(), &CNetworkManager::replyError);
    QSignalSpy handled(m_manager.get(), &CNetworkManager::readyReadyfinished);
    for (int i = 0; i < calls; ++i)
        QVERIFY(m_manager->userPulse());
    QTRY_COMPARE_WITH_TIMEOUT(handled.size(), calls, 20000);
    QCOMPARE(errors.size(), 0);
    QCOMPARE(m_stub->requests().size(), calls);
}

// As Qt's stack with its system settings: http_proxy carries the calls.
void TestNetworkManager::proxyFromTheEnvironmentIsUsed()
{
    m_stub->enqueue("{\"action\":\"get_amount_of_notes\",\"result\":0,\"amount\":\"2\"}");
    // The stub plays the proxy here; it is not the server named in the URL.
    const QByteArray proxy = "http://127.0.0.1:" + QByteArray::number(m_stub->port());
    qputenv("http_proxy", proxy);
    // A no_proxy value from the surrounding environment could exempt the host and bypass the stub.
    qunsetenv("no_proxy");
    // Names under .invalid do not resolve, so an answer can come only through the proxy. The
    // manager was built before the variable was set, which means the setting is looked up later
    // than that.
    m_manager->setRemoteUrl(QUrl("http://notes.example.invalid/remote/"));
    QSignalSpy handled(m_manager.get(), &CNetworkManager::readyReadyfinished);
    QVERIFY(m_manager->getAmountOfNotes());
    const bool answered = handled.wait(5000);
    // Removed before the checks: a failing QVERIFY returns at once and would leave the proxy set
    // for the tests that follow.
    qunsetenv("http_proxy");
    QVERIFY(answered);
    QCOMPARE(m_manager->value("amount"), QString("2"));
    // A plain HTTP proxy gets the full URL in the request line instead of only the path, which
    // proves the route taken.
    QCOMPARE(m_stub->requests().constFirst().path,
             QByteArray("http://notes.example.invalid/remote/get_amount_of_notes"));
}

void TestNetworkManager::tlsCertificateIsChecked_data()
{
    QTest::addColumn<bool>("trusted");
    QTest::newRow("a certificate nobody vouches for is refused") << false;
    QTest::newRow("trusted through SSL_CERT_FILE") << true;
}

// An https server with a certificate of its own: the call goes only when the trust store holds it.
void TestNetworkManager::tlsCertificateIsChecked()
{
    QFETCH(bool, trusted);
    if (!QSslSocket::supportsSsl())
        QSKIP("no TLS backend");
    QTemporaryDir dir;
    const QString cert = dir.filePath("tls.crt");
    const QString key = dir.filePath("tls.key");
    QProcess openssl;
    // Makes a self-signed certificate for one day. The address is named as subjectAltName so that
    // the host check can succeed, and -nodes leaves the key without a passphrase so that Qt can
    // load it.
    openssl.start("openssl", {"req", "-x509", "-newkey", "rsa:2048", "-nodes", "-days", "1", "-subj", "/CN=127.0.0.1",
                              "-addext", "subjectAltName=IP:127.0.0.1", "-keyout", key, "-out", cert});
    // Also reached when the openssl program is missing, as waitForFinished() then returns false.
    // The test is skipped, not failed.
    if (!openssl.waitForFinished(30000) || openssl.exitCode() != 0)
        QSKIP("openssl cannot make a certificate");
    QFile certFile(cert);
    QFile keyFile(key);
    QVERIFY(certFile.open(QIODevice::ReadOnly) && keyFile.open(QIODevice::ReadOnly));
    QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
    configuration.setLocalCertificate(QSslCertificate(&certFile, QSsl::Pem));
    configuration.setPrivateKey(QSslKey(&keyFile, QSsl::Rsa, QSsl::Pem));
    QSslServer server;
    server.setSslConfiguration(configuration);
    QVERIFY(server.listen(QHostAddress::LocalHost));
    // Declared before the lambda that fills it and after the server's configuration is complete;
    // it collects the decrypted request, and stays empty if none arrives.
    QByteArray received;
    connect(&server, &QTcpServer::pendingConnectionAvailable, this, [&] {
        auto *socket = qobject_cast<QSslSocket *>(server.nextPendingConnection());
        // The request may come in several pieces, so each is appended and the answer waits until
        // headers and body are complete.
        connect(socket, &QSslSocket::readyRead, socket, [&received, socket] {
            received += socket->readAll();
            const qsizetype head = received.indexOf("\r\n\r\n");
            const qsizetype lengthAt = received.indexOf("Content-Length: ");
            if (head < 0 || lengthAt < 0)
                return;
            // 16 is the length of "Content-Length: ". With the header at 40 and a value of 128,
            // the line ends at 59 and mid(56, 3) gives "128".
            const int length = received.mid(lengthAt + 16, received.indexOf("\r\n", lengthAt) - lengthAt - 16).toInt();
            // The 4 stands for the line breaks that end the headers: with head at 200 and a length
            // of 128, 332 bytes are needed.
            if (received.size() < head + 4 + length)
                return;
            const QByteArray body = R"({"action":"get_amount_of_notes","result":0,"amount":"4"})";
            socket->write("HTTP/1.1 200 OK\r\nContent-Length: " + QByteArray::number(body.size())
                          + "\r\nConnection: close\r\n\r\n" + body);
            // Closes only after the pending data has been written, so the answer is not cut off.
            socket->disconnectFromHost();
        });
    });
    // Set for the trusted row alone; in the other row the same certificate is unknown to the
    // client. The manager exists already, so the variable has to be honoured when the call is
    // made.
    if (trusted)
        qputenv("SSL_CERT_FILE", QFile::encodeName(cert));
    m_manager->setRemoteUrl(QUrl(QStringLiteral("https://127.0.0.1:%1/remote/").arg(server.serverPort())));
    QSignalSpy errors(m_manager.get(), &CNetworkManager::replyError);
    QSignalSpy handled(m_manager.get(), &CNetworkManager::readyReadyfinished);
    QSignalSpy finished(m_manager.get(), &CNetworkManager::finished);
    QVERIFY(m_manager->getAmountOfNotes());
    const bool ended = finished.wait(15000);
    // Unset before the result is checked, as with the proxy, so a failure here does not change the
    // trust store of later tests.
    qunsetenv("SSL_CERT_FILE");
    QVERIFY(ended);
    if (trusted) {
        QCOMPARE(errors.size(), 0);
        QCOMPARE(handled.size(), 1);
        QCOMPARE(m_manager->value("amount"), QString("4"));
        // Without a proxy the request line carries just the path.
        QVERIFY(received.startsWith("POST /remote/get_amount_of_notes"));
    } else {
        QCOMPARE(errors.size(), 1);
        QCOMPARE(errors.at(0).at(0).value<QNetworkReply::NetworkError>(), QNetworkReply::SslHandshakeFailedError);
        QCOMPARE(handled.size(), 0);
        // The handshake fails before the request goes out, so not a byte of it reaches a server
        // whose certificate is refused.
        QVERIFY(received.isEmpty());
    }
}

// Runs with an event loop, which the spies and servers need, but without a GUI. The moc output
// follows because the Q_OBJECT class is defined in this source file.
QTEST_GUILESS_MAIN(TestNetworkManager)
#include "tst_networkmanager.moc"
