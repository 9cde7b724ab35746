// A listing walked page by page answers every page as the offset alone says, while the server
// starts pages from where earlier ones ended: also when notes come or go between pages, when
// pages are asked out of order or at once, and when another account writes meanwhile.
#include "CRemoteCall.h"
#include "CServerFixture.h"

#include <QJsonArray>
#include <QStandardPaths>
#include <QTest>

#include <memory>

using Answer = CRemoteCall::Answer;
using Fields = CRemoteCall::Fields;
using Session = CRemoteCall::Session;

class TestServerListCursor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();

    void pagesAreTheOffsetsAnswer_data();
    void pagesAreTheOffsetsAnswer();
    void pagesAskedAtOnce();

private:
    QJsonArray page(const Session &session, qint64 offset, qint64 number);
    // Every note of the account, in one page from the start (which no earlier page shortens).
    QJsonArray everything(const Session &session) { return page(session, 0, 100); }
    Session seededAccount(int notes);
    QByteArray addNote(const Session &session, const QByteArray &title);

    std::unique_ptr<CServerFixture> m_server;
    std::unique_ptr<CRemoteCall> m_call;
    Session m_other;
    int m_accounts = 0;
};

QJsonArray TestServerListCursor::page(const Session &session, qint64 offset, qint64 number)
{
    const Answer answer = m_call->post(
        "get_note_list_by_offset",
        session.credentials() + Fields{{"offset", QByteArray::number(offset)}, {"number", QByteArray::number(number)}});
    if (answer.result() != 0)
        qWarning() << "list page failed:" << answer.raw;
    return answer.head.value(QStringLiteral("notes")).toArray();
}

QByteArray TestServerListCursor::addNote(const Session &session, const QByteArray &title)
{
    return m_call->post("update_note_item", CRemoteCall::noteFields(session, title, "c")).text("note_id");
}

CRemoteCall::Session TestServerListCursor::seededAccount(int notes)
{
    const Session session = m_call->registerUser("cursor" + QByteArray::number(++m_accounts));
    QList<Fields> calls;
    for (int i = 0; i < notes; ++i)
        calls.append(CRemoteCall::noteFields(session, "n" + QByteArray::number(i), "c", {}, QByteArray::number(i + 1)));
    for (const Answer &answer : m_call->postAll("update_note_item", calls)) {
        if (answer.result() != 0)
            return {};
    }
    return session;
}

void TestServerListCursor::initTestCase()
{
    QStandardPaths::setTestModeEnabled(true);
    m_server = std::make_unique<CServerFixture>();
    QVERIFY2(m_server->start(), qPrintable(m_server->errorString()));
    m_call = std::make_unique<CRemoteCall>(m_server->url(QString()));
    m_other = m_call->registerUser("cursorother");
    QVERIFY(!m_other.token.isEmpty());
    QVERIFY(!addNote(m_other, "theirs").isEmpty());
}

void TestServerListCursor::cleanupTestCase()
{
    m_call.reset();
    QVERIFY(m_server->stop());
}

void TestServerListCursor::pagesAreTheOffsetsAnswer_data()
{
    // Steps, in order: "p<offset>" asks the page there; "+" adds a note (it sorts last); "-<index>"
    // deletes the note at that place of the listing; "u<index>" retitles it; "o" is a write of
    // another account. Every page is compared with the notes at its places in a listing from the
    // start read right after it.
    QTest::addColumn<int>("notes");
    QTest::addColumn<int>("number");
    QTest::addColumn<QStringList>("steps");

    QTest::newRow("unchanged, in order") << 35 << 10 << QStringList{"p0", "p10", "p20", "p30", "p40"};
    QTest::newRow("unchanged, skipping ahead") << 35 << 10 << QStringList{"p0", "p10", "p25", "p33", "p34"};
    QTest::newRow("unchanged, backwards") << 35 << 10 << QStringList{"p0", "p10", "p20", "p15", "p5", "p12"};
    QTest::newRow("page sizes change") << 35 << 7 << QStringList{"p0", "p7", "p14", "p3", "p21", "p28"};
    QTest::newRow("past the end") << 12 << 10 << QStringList{"p0", "p10", "p20", "p12", "p11"};
    QTest::newRow("added after the cursor") << 35 << 10 << QStringList{"p0", "p10", "+", "p20", "p30", "+", "p36"};
    QTest::newRow("deleted before the cursor") << 35 << 10 << QStringList{"p0", "p10", "-3", "p20", "-0", "p30"};
    QTest::newRow("deleted at the cursor") << 35 << 10 << QStringList{"p0", "p10", "-19", "p20", "p30"};
    QTest::newRow("deleted after the cursor") << 35 << 10 << QStringList{"p0", "p10", "-25", "p20", "p30"};
    QTest::newRow("retitled") << 35 << 10 << QStringList{"p0", "p10", "u12", "p20", "p10", "u25", "p20"};
    QTest::newRow("another account writes") << 35 << 10 << QStringList{"p0", "p10", "o", "p20", "o", "p30"};
    QTest::newRow("changes then unchanged again")
        << 45 << 10 << QStringList{"p0", "p10", "-5", "+", "p20", "p30", "p40", "p10", "p20"};
}

void TestServerListCursor::pagesAreTheOffsetsAnswer()
{
    QFETCH(int, notes);
    QFETCH(int, number);
    QFETCH(QStringList, steps);
    const Session session = seededAccount(notes);
    QVERIFY(!session.token.isEmpty());
    for (const QString &step : steps) {
        const QString rest = step.mid(1);
        if (step.startsWith(QLatin1Char('p'))) {
            const int offset = rest.toInt();
            const QJsonArray answered = page(session, offset, number);
            const QJsonArray all = everything(session);
            QJsonArray expected;
            for (int i = offset; i < qMin(offset + number, int(all.size())); ++i)
                expected.append(all.at(i));
            QVERIFY2(answered == expected, qPrintable(step));
        } else if (step == QLatin1String("+")) {
            QVERIFY(!addNote(session, "added").isEmpty());
        } else if (step == QLatin1String("o")) {
            QVERIFY(!addNote(m_other, "theirs").isEmpty());
        } else {
            const QJsonObject note = everything(session).at(rest.toInt()).toObject();
            const QByteArray id = QByteArray::number(note.value(QStringLiteral("id")).toInteger());
            const Answer answer = step.startsWith(QLatin1Char('-'))
                                      ? m_call->post("delete_note_item",
                                                     session.credentials()
                                                         + Fields{{"note_id", id}, {"note_local_id", "7"}})
                                      : m_call->post("update_note_item",
                                                     CRemoteCall::noteFields(session, "retitled", "c", id));
            QCOMPARE(answer.result(), 0);
        }
    }
}

void TestServerListCursor::pagesAskedAtOnce()
{
    // As a client with several calls in flight asks them: all pages at once, twice over.
    const Session session = seededAccount(60);
    QVERIFY(!session.token.isEmpty());
    const QJsonArray all = everything(session);
    QCOMPARE(all.size(), 60);
    QList<Fields> calls;
    for (int round = 0; round < 2; ++round) {
        for (int offset = 0; offset <= 60; offset += 10)
            calls.append(session.credentials() + Fields{{"offset", QByteArray::number(offset)}, {"number", "10"}});
    }
    const QList<Answer> answers = m_call->postAll("get_note_list_by_offset", calls);
    for (int i = 0; i < answers.size(); ++i) {
        const int offset = (i % 7) * 10;
        QJsonArray expected;
        for (int at = offset; at < qMin(offset + 10, 60); ++at)
            expected.append(all.at(at));
        QVERIFY2(answers.at(i).head.value(QStringLiteral("notes")).toArray() == expected,
                 qPrintable(QString::number(offset)));
    }
}

QTEST_GUILESS_MAIN(TestServerListCursor)
#include "tst_serverlistcursor.moc"
