/*
 * Feeds list-page answers to CListPageReader and checks that it yields what the general reader,
 * CJsonParser, yields for the same bytes. The first table marks each body as read by the page
 * reader itself or declined; accepted bodies are also parsed into a tree, turned into notes by
 * readTree() and compared. The second table sends bodies through CNetworkManager and a local stub
 * server, where a declined page must still come out with the general reader's notes or error. The
 * helpers at the top build the bodies and turn notes into comparable text.
 */
#include "CAttachmentItem.h"
#include "CJsonParser.h"
#include "CListPageReader.h"
#include "CNetworkManager.h"
#include "CNoteItem.h"
#include "StubHttpServer.h"

#include <QSignalSpy>
#include <QStandardPaths>
#include <QTest>

#include <memory>

namespace {

// kHead stops just inside the opened notes array and kTail closes it, so joining them around
// nothing gives an empty page, and around comma-separated objects a full one.
const QByteArray kHead = R"({"action":"get_note_list_by_offset","result":0,"error":"","offset":0,"notes":[)";
const QByteArray kTail = R"(],"repeats":1})";
const QByteArray kNote = R"({"id":1,"type":2,"set_at":"2027-01-02 08:00:00","title":"note 0",)"
                         R"("md5":"591fda2e2c341229f7e6ae6e47b39607","content_size":2055,"attachments":[],)"
                         R"("version":1,"alarms":""})";

// Puts notes between head and tail with no separator added: a row with two notes supplies the
// comma itself, and a row like "1,2" can place anything in the array.
QByteArray page(const QByteArray &notes)
{
    return kHead + notes + kTail;
}

// Every field the pass reads of a listed note, as text, so that a difference shows in the message.
QString describe(const QList<CNoteItem *> &notes)
{
    QStringList lines;
    for (const CNoteItem *note : notes) {
        QStringList attachments;
        for (const CAttachmentItem *attachment : note->attachments())
            attachments << QStringLiteral("%1/%2/%3")
                               .arg(attachment->serverId())
                               .arg(attachment->fileName(), attachment->md5());
        const CNoteRecurrence &recurrence = note->recurrence();
        // The three numbers are filled in first, then the twelve texts in one arg() call, which
        // replaces %4 to %15 in a single pass. With chained calls a title holding "%5" would
        // itself be taken for a place marker.
        lines << QStringLiteral("%1 v%2 t%3 [%4] [%5] %6 | %7 %8 %9 %10 end %11 | alarms %12 %13 %14 | %15")
                     .arg(note->serverId())
                     .arg(note->serverVersion())
                     .arg(note->type())
                     .arg(note->title(), note->setAt().toString(Qt::ISODate), note->md5(), recurrence.rule,
                          recurrence.exceptionsText(), recurrence.seriesUid,
                          recurrence.recurrenceId.toString(Qt::ISODate), note->endAt().toString(Qt::ISODate),
                          note->alarms().offsetsText(), note->alarms().acknowledgedUpTo.toString(Qt::ISODate),
                          note->alarms().snoozedUntil.toString(Qt::ISODate), attachments.join(u','));
    }
    return lines.join(u'\n');
}

} // namespace

// The list page's own reader against the general one: the same notes and values for the pages
// it takes, and the general reader (with its errors) for every other answer.
class TestListPageReader : public QObject
{
    Q_OBJECT

private slots:
    // QTest runs this once before the tests, and runs each test once per row added by the slot of
    // the same name ending in _data.
    void initTestCase();
    void readsAsTheGeneralReader_data();
    void readsAsTheGeneralReader();
    void managerAnswersAsTheGeneralReader_data();
    void managerAnswersAsTheGeneralReader();
};

void TestListPageReader::initTestCase()
{
    // In test mode QStandardPaths hands out separate locations, so code that asks it for a path
    // does not reach the user's own files.
    QStandardPaths::setTestModeEnabled(true);
}

void TestListPageReader::readsAsTheGeneralReader_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<bool>("fast"); // read by the page reader itself

    // Pages as the server writes them.
    QTest::newRow("usual page") << page(kNote + "," + QByteArray(kNote).replace("\"id\":1", "\"id\":2")) << true;
    QTest::newRow("empty page") << page("") << true;
    QTest::newRow("attachments") << page(
        R"({"id":5,"type":1,"set_at":"2026-03-02 09:30:00","title":"with files","md5":"m",)"
        R"("content_size":10,"attachments":[{"id":8,"filename":"a.png","content_size":3,"md5":"a8"},)"
        R"({"id":9,"filename":"b c.txt","content_size":4,"md5":"b9"}],"version":3})")
                                 << true;
    QTest::newRow("repetition and alarms")
        << page(R"({"id":31,"type":2,"set_at":"2026-03-02 09:30:00","title":"s","md5":"m","attachments":[],)"
                R"("version":2,"alarms":"15,1440","acknowledged_up_to":"2026-03-01 09:15:00",)"
                R"("snoozed_until":"2026-03-02 09:20:00","rrule":"FREQ=WEEKLY;BYDAY=MO",)"
                R"("exdates":"2026-03-16 09:30:00,2026-03-09 09:30:00","series_uid":"u1","recurrence_id":"",)"
                R"("end_at":"2026-03-02 10:00:00"},)"
                R"({"id":32,"type":1,"set_at":"2026-03-09 09:30:00","title":"o","md5":"m","attachments":[],)"
                R"("version":1,"series_uid":"u1","recurrence_id":"2026-03-09 09:30:00"})")
        << true;
    // Neither "soon" nor "late" is usable alarm data, yet the page reader must take the page and
    // end with the same alarms as the tree gives.
    QTest::newRow("unreadable alarm leads")
        << page(R"({"id":3,"title":"x","alarms":"soon","acknowledged_up_to":"late","snoozed_until":""})") << true;
    QTest::newRow("separators and brackets in strings")
        << page(R"({"id":4,"title":"a, b: {c} [d]","md5":"m","set_at":"2026-03-02 09:30:00"})") << true;
    QTest::newRow("non-ASCII texts") << page(QByteArray(R"({"id":6,"title":")")
                                             + "\xe4\xb8\xad\xe7\xa7\x8b R\xc3\xa9union"
                                             + R"(","md5":"m","set_at":"2026-09-25 00:00:00"})")
                                     << true;
    QTest::newRow("numbers as strings, words, unknown keys")
        << QByteArray(R"({"action":"get_note_list_by_offset","result":"0","extra":true,"notes":[)"
                      R"({"id":"31","type":"x","set_at":"2012-10-10 18:42","title":"t","version":null,)"
                      R"("new_field":"v","attachments":[{"id":"7","filename":"f","md5":"m","more":1}]},)"
                      R"({"id":-4,"type":+2,"version":1.5,"title":""}]})")
        << true;
    // 2147483648 is one more than a 32-bit int holds and 12345678901 far more, while 0000000042
    // has leading zeros. The row asks for the same outcome as through the tree, not for a
    // particular value.
    QTest::newRow("long and odd numbers")
        << page(R"({"id":0000000042,"type":12345678901,"version":2147483648,"title":"n"})") << true;
    QTest::newRow("white space between tokens")
        << QByteArray("{ \"action\" : \"get_note_list_by_offset\" ,\r\n \"result\" : 0 , \"notes\" : [\n"
                      "\t{ \"id\" : 7 , \"title\" : \"w\" , \"attachments\" : [ ] } ] , \"repeats\" : 1 }")
        << true;
    QTest::newRow("no repeats key") << QByteArray(R"({"action":"get_note_list_by_offset","result":0,"notes":[)" + kNote
                                                  + "]}")
                                    << true;
    QTest::newRow("space before the object") << " \n" + page(kNote) << true;
    // "01" equals 1 as a number but not as text, so both readers have to judge the mark in the
    // same way.
    QTest::newRow("repeats other than 1") << QByteArray(R"({"action":"get_note_list_by_offset","result":0,"notes":[],)"
                                                        R"("repeats":"01"})")
                                          << true;

    // Left to the general reader.
    QTest::newRow("escape in a title") << page(R"({"id":1,"title":"a \"b\""})") << false;
    QTest::newRow("unicode escape") << page(R"({"id":1,"title":"\u00e9"})") << false;
    QTest::newRow("space at a title's end") << page(R"({"id":1,"title":"padded "})") << false;
    QTest::newRow("space at a title's start") << page(R"({"id":1,"title":" padded"})") << false;
    // The three bytes are U+3000 in UTF-8: white space outside ASCII at a text's end has to be
    // noticed too, not just the plain blank.
    QTest::newRow("wide space at a title's end")
        << page(QByteArray(R"({"id":1,"title":"x)") + "\xe3\x80\x80" + R"("})") << false;
    QTest::newRow("padded key") << page(R"({" id":1,"title":"x"})") << false;
    QTest::newRow("duplicate field") << page(R"({"id":1,"id":2,"title":"x"})") << false;
    QTest::newRow("duplicate notes") << QByteArray(R"({"action":"get_note_list_by_offset","result":0,"notes":[],)"
                                                   R"("notes":[]})")
                                     << false;
    QTest::newRow("object as a field") << page(R"({"id":1,"extra":{"attachments":[{"id":8}]}})") << false;
    QTest::newRow("array as a field") << page(R"({"id":1,"title":["x"]})") << false;
    QTest::newRow("result inside a note") << page(R"({"id":1,"result":3})") << false;
    QTest::newRow("attachments inside an attachment")
        << page(R"({"id":1,"attachments":[{"id":2,"attachments":[]}]})") << false;
    QTest::newRow("empty note") << page("{}") << false;
    QTest::newRow("number in the notes") << page("1,2") << false;
    QTest::newRow("notes not an array") << QByteArray(
        R"({"action":"get_note_list_by_offset","result":0,"notes":"none"})")
                                        << false;
    QTest::newRow("no notes") << QByteArray(R"({"action":"get_note_list_by_offset","result":0})") << false;
    // Dropping three bytes takes ":1}" away, so the body ends in "repeats" with no value and no
    // closing brace. The note before it is complete, and the reader must still give it up.
    QTest::newRow("cut short") << page(kNote).chopped(3) << false;
    // One line feed after the closing brace is enough to be declined, whereas white space before
    // the opening brace is accepted above.
    QTest::newRow("text after the object") << page(kNote) + "\n" << false;
    QTest::newRow("word before the object") << "x" + page(kNote) << false;
    // The zero comes from a one-byte array because a plain string literal would end at it.
    QTest::newRow("zero byte") << page(R"({"id":1,"title":"a)" + QByteArray(1, '\0') + R"(b"})") << false;
    QTest::newRow("missing comma") << page(R"({"id":1 "title":"x"})") << false;
    QTest::newRow("empty") << QByteArray() << false;
}

// Calls read() first and stops at a declined body; for an accepted one it builds the reference
// from the same bytes. A row thus fails both when the reader takes too much and when it takes too
// little.
void TestListPageReader::readsAsTheGeneralReader()
{
    QFETCH(QByteArray, body);
    QFETCH(bool, fast);

    CListPageReader::Page page;
    QCOMPARE(CListPageReader::read(body, &page), fast);
    if (!fast) {
        // A declined page must hold no notes, or a caller falling back to the general reader would
        // have half-read ones to free.
        QVERIFY(page.notes.isEmpty());
        return;
    }
    // The list holds bare pointers and a failing QCOMPARE leaves the function, so this guard
    // deletes the notes on either way out. It is declared after page and therefore runs while the
    // list still exists.
    const auto owned = std::unique_ptr<QList<CNoteItem *>, void (*)(QList<CNoteItem *> *)>(
        &page.notes, [](QList<CNoteItem *> *notes) { qDeleteAll(*notes); });

    CJsonParser parser;
    QVERIFY(parser.parse(body));
    CListPageReader::Page reference;
    CListPageReader::readTree(parser.root(), &reference);
    const auto ownedReference = std::unique_ptr<QList<CNoteItem *>, void (*)(QList<CNoteItem *> *)>(
        &reference.notes, [](QList<CNoteItem *> *notes) { qDeleteAll(*notes); });

    // The three texts are compared with the parser's own values; readTree() serves as reference
    // for the two flags and the notes.
    QCOMPARE(page.action, parser.value(QStringLiteral("action")));
    QCOMPARE(page.result, parser.value(QStringLiteral("result")));
    QCOMPARE(page.error, parser.value(QStringLiteral("error")));
    QCOMPARE(page.carriesRepetition, reference.carriesRepetition);
    QCOMPARE(page.hasAlarms, reference.hasAlarms);
    // Compared as text before the sizes and the operator, so that a failing row shows which values
    // differ.
    QCOMPARE(describe(page.notes), describe(reference.notes));
    QCOMPARE(page.notes.size(), reference.notes.size());
    // The size check above must have passed by now, as reference.notes is read with the other
    // list's index.
    for (qsizetype i = 0; i < page.notes.size(); ++i) {
        QVERIFY(*page.notes.at(i) == *reference.notes.at(i));
        QCOMPARE(page.notes.at(i)->serverVersion(), reference.notes.at(i)->serverVersion());
    }
}

void TestListPageReader::managerAnswersAsTheGeneralReader_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<int>("result");
    QTest::addColumn<QString>("error");
    QTest::addColumn<int>("notes");

    QTest::newRow("usual page") << page(kNote) << 0 << "" << 1;
    // The page reader declines this escape (see the first table), so getting the one note here
    // shows that the manager falls back to the general reader.
    QTest::newRow("escaped title") << page(R"({"id":1,"title":"a \"b\""})") << 0 << "" << 1;
    QTest::newRow("refused page") << QByteArray(R"({"action":"get_note_list_by_offset","result":2,"error":"No",)"
                                                R"("notes":[])"
                                                + kNote + "]}")
                                  << 2 << "No" << 0;
    // The message is compared letter by letter, so the expected value repeats the parser's
    // spelling.
    QTest::newRow("cut short") << page(kNote).chopped(3) << 1 << "Unmatched seperator" << 0;
    // The answer says result 0, but its action is not the one requested, so the manager reports 1
    // and a message of its own.
    QTest::newRow("another call's answer") << QByteArray(R"({"action":"login","result":0,"notes":[]})") << 1
                                           << "The server's answer does not fit the request." << 0;
    QTest::newRow("no action") << QByteArray(R"({"result":0,"notes":[])" + kNote + "]}") << 0 << "Unknown action \"\""
                               << 0;
}

void TestListPageReader::managerAnswersAsTheGeneralReader()
{
    QFETCH(QByteArray, body);
    QFETCH(int, result);
    QFETCH(QString, error);
    QFETCH(int, notes);

    // Declared before the manager so that it is destroyed after it and the server outlasts its
    // client.
    StubHttpServer stub;
    QVERIFY(stub.listen());
    CNetworkManager manager;
    manager.setRemoteUrl(stub.remoteUrl());
    stub.enqueue(body);
    QSignalSpy handled(&manager, &CNetworkManager::readyReadyfinished);
    QVERIFY(manager.getNoteListByOffset(0, 10));
    QVERIFY(handled.wait(5000));
    QCOMPARE(manager.result(), result);
    QCOMPARE(manager.error(), error);
    // An empty good page also sets noteListReceived(), so a row with one would not fit this
    // formula: in this table, no notes means that the page was not taken.
    QCOMPARE(manager.noteListReceived(), result == 0 && notes > 0);
    QCOMPARE(manager.noteList().size(), notes);
}

// Runs with an event loop but without a GUI. The Q_OBJECT class is defined in this source file, so
// the moc output has to be included after it.
QTEST_GUILESS_MAIN(TestListPageReader)
#include "tst_listpagereader.moc"
