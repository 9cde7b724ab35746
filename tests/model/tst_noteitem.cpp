/*
 * Pins down how a note stores its fields, compares itself with another note, copies from it and
 * announces changes. Most tests build notes with fill() and addAttachment(), then act on them and
 * read the result from the getters, a SignalLog or a signal spy. Equality and copying are tied
 * together: copyFrom() reports false and stays silent when both notes are already equal. The later
 * tests cover timing and ownership: when old values can still be read, and who owns attachments.
 */
#include "CAttachmentItem.h"
#include "CNoteItem.h"

#include <QCryptographicHash>
#include <QPointer>
#include <QSignalSpy>
#include <QTest>

namespace {

// Records every signal of a note in emission order.
class SignalLog : public QObject
{
public:
    explicit SignalLog(CNoteItem *note)
    {
        // Makes one slot per signal. Capturing the bare pointer is fine because the names passed
        // below are string literals, which outlive the connections. The signals aboutToChange and
        // isDeleting are not connected, so they do not show up in names.
        const auto rec = [this](const char *name) { return [this, name] { names << QString::fromLatin1(name); }; };
        connect(note, &CEntityItem::itemStateChanged, this, rec("state"));
        connect(note, &CNoteItem::typeChanged, this, rec("type"));
        connect(note, &CNoteItem::titleChanged, this, rec("title"));
        connect(note, &CNoteItem::setAtChanged, this, rec("setAt"));
        connect(note, &CNoteItem::attachmentListChanged, this, rec("attachments"));
        connect(note, &CNoteItem::dataChanged, this, rec("data"));
    }
    QStringList names;
};

// Appends one attachment to those the note already has. The new item lives on the stack and dies
// on return, so this relies on setAttachments() storing copies. The list passed in also holds the
// note's current items, which the call replaces.
void addAttachment(CNoteItem &note, int serverId, const QString &fileName)
{
    CAttachmentItem a;
    a.setServerId(serverId);
    a.setFileName(fileName);
    QList<CAttachmentItem *> list = note.attachments();
    list.append(&a);
    note.setAttachments(list);
}

// Sets a fixed date, so two notes filled with the same arguments compare equal. The type is left
// alone, and the MD5 follows from setContent().
void fill(CNoteItem &n, int serverId, int state, const QString &title, const QByteArray &content)
{
    n.setServerId(serverId);
    n.setState(state);
    n.setTitle(title);
    n.setSetAt(QDateTime(QDate(2012, 9, 5), QTime(8, 30)));
    n.setContent(content);
}

} // namespace

class TestNoteItem : public QObject
{
    Q_OBJECT
private slots:
    void freshNoteHasDefaults()
    {
        CNoteItem n;
        QCOMPARE(n.serverId(), 0);
        QCOMPARE(n.localId(), 0);
        QCOMPARE(n.state(), 0);
        QCOMPARE(n.type(), 1);
        QCOMPARE(n.contentSize(), 0);
        // No hash exists until content is set. Setting empty content is different: it stores the
        // 32-digit MD5 of zero bytes, as the "empty" row below shows.
        QVERIFY(n.md5().isEmpty());
        QVERIFY(!n.setAt().isValid());
        QVERIFY(n.attachments().isEmpty());
        QVERIFY(!n.selected());
        QVERIFY(!n.seenOnServer());
        QVERIFY(n.isNote() && !n.isSchedule());
    }

    void setContentHashesExactBytes_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::newRow("empty") << QByteArray();
        QTest::newRow("three bytes") << QByteArray("abc");
        // The size of 3 is needed; without it the array would end at the zero and hold only "a".
        QTest::newRow("embedded zero") << QByteArray("a\0b", 3);
    }
    void setContentHashesExactBytes()
    {
        QFETCH(QByteArray, bytes);
        CNoteItem n;
        n.setContent(bytes);
        QCOMPARE(n.contentSize(), bytes.size());
        QCOMPARE(n.md5(), QString::fromLatin1(QCryptographicHash::hash(bytes, QCryptographicHash::Md5).toHex()));
        QCOMPARE(n.md5().size(), 32);
    }

    void stateSignalOnlyOnChangeButSettersAlwaysSignal()
    {
        CNoteItem n;
        SignalLog log(&n);
        n.setState(2);
        n.setState(2);
        n.setTitle(QStringLiteral("t"));
        n.setTitle(QStringLiteral("t"));
        n.setType(1);
        // The second setState(2) changes nothing and stays silent, while the repeated title and a
        // type equal to the default 1 are still announced.
        QCOMPARE(log.names, QStringList({"state", "title", "title", "type"}));
    }

    void visibilityHidesDeletedAndServerNew_data()
    {
        QTest::addColumn<int>("state");
        QTest::addColumn<bool>("visible");
        // Covers states 0 to 5; only 3 and 4 are expected to be hidden.
        for (int s = 0; s <= 5; ++s)
            QTest::addRow("state %d", s) << s << (s != 3 && s != 4);
    }
    void visibilityHidesDeletedAndServerNew()
    {
        QFETCH(int, state);
        CNoteItem n;
        n.setState(state);
        QFETCH(bool, visible);
        QCOMPARE(n.isVisible(), visible);
    }

    void equalityIgnoresLocalIdContentAndAttachmentOrder()
    {
        CNoteItem a, b;
        fill(a, 7, 0, QStringLiteral("x"), "same");
        fill(b, 7, 0, QStringLiteral("x"), "same");
        b.setLocalId(99);
        b.setContent("other");
        // Must come after setContent(), which has just stored the hash of "other". With equal
        // hashes the notes count as equal although their bytes and sizes differ.
        b.setMd5(a.md5());
        addAttachment(a, 1, QStringLiteral("one"));
        addAttachment(a, 2, QStringLiteral("two"));
        addAttachment(b, 2, QStringLiteral("two"));
        addAttachment(b, 1, QStringLiteral("one"));
        QVERIFY(a == b);

        SignalLog log(&a);
        // Being equal, the notes skip the copy even though content was asked for, so a keeps
        // "same" and does not take "other".
        QVERIFY(!a.copyFrom(b, true));
        QVERIFY(log.names.isEmpty());
        QCOMPARE(a.content(), QByteArray("same"));
    }

    void unmatchedAttachmentMakesNotesUnequal()
    {
        CNoteItem a, b;
        fill(a, 7, 0, QStringLiteral("x"), "c");
        fill(b, 7, 0, QStringLiteral("x"), "c");
        addAttachment(a, 1, QStringLiteral("f"));
        // Same file name and same number of attachments; only the server id differs, 3 against 1,
        // and that is enough.
        addAttachment(b, 3, QStringLiteral("f"));
        QVERIFY(a != b);
    }

    void copyFromEmitsInOrder()
    {
        CNoteItem target, source;
        fill(source, 5, 2, QStringLiteral("new"), "body");
        SignalLog log(&target);
        QVERIFY(target.copyFrom(source, true));
        // The type and the attachment list are announced although both notes have type 1 and no
        // attachments. Code listening to a copy can rely on this order, with data last.
        QCOMPARE(log.names, QStringList({"state", "type", "title", "setAt", "attachments", "data"}));
        QCOMPARE(target.content(), QByteArray("body"));
        QCOMPARE(target.serverId(), 5);
        QCOMPARE(target, source);
    }

    // Views that keep earlier values (the find pane's tool tips) read them on aboutToChange.
    void aboutToChangeComesWhileOldValuesStand_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("title") << "title";
        QTest::newRow("type") << "type";
        QTest::newRow("date") << "date";
        QTest::newRow("copy") << "copy";
    }

    void aboutToChangeComesWhileOldValuesStand()
    {
        QFETCH(QString, change);
        CNoteItem note;
        fill(note, 5, 0, QStringLiteral("old"), "body");
        note.setType(TypeSchedule);
        QStringList seen;
        // Connected after the note is filled, so the setup leaves no entries in seen. Each entry
        // is a snapshot of the values readable at the moment of the signal.
        connect(&note, &CNoteItem::aboutToChange, this, [&] {
            seen << QStringLiteral("%1 %2 %3")
                        .arg(note.title())
                        .arg(note.type())
                        .arg(note.setAt().toString(Qt::ISODate));
        });
        const QString before = QStringLiteral("old %1 2012-09-05T08:30:00").arg(int(TypeSchedule));
        if (change == QLatin1String("title")) {
            note.setTitle(QStringLiteral("new"));
        } else if (change == QLatin1String("type")) {
            note.setType(TypeNote);
        } else if (change == QLatin1String("date")) {
            note.setSetAt(QDateTime(QDate(2020, 1, 1), QTime(0, 0)));
        } else {
            CNoteItem source;
            fill(source, 5, 0, QStringLiteral("new"), "other");
            QVERIFY(note.copyFrom(source, true));
            // An equal copy changes nothing and announces nothing.
            const qsizetype calls = seen.size();
            // The first copy made the notes equal, so this one must return false and add no
            // snapshot.
            QVERIFY(!note.copyFrom(source, true));
            QCOMPARE(seen.size(), calls);
        }
        QVERIFY(!seen.isEmpty());
        // Only the first snapshot has to show the old values; how many follow during a copy is
        // left open.
        QCOMPARE(seen.first(), before);
    }

    void copyWithoutContentKeepsBytesTakesMd5()
    {
        CNoteItem target, source;
        target.setContent("old");
        fill(source, 1, 0, QStringLiteral("t"), "new content");
        QVERIFY(target.copyFrom(source, false));
        QCOMPARE(target.content(), QByteArray("old"));
        QCOMPARE(target.contentSize(), 3);
        // The MD5 now describes the source's 11 bytes, not the 3 bytes still held here. A copy
        // without content therefore leaves hash and bytes out of step on purpose.
        QCOMPARE(target.md5(), source.md5());
    }

    void setAttachmentsMakesOwnedCopiesAndDeletesOld()
    {
        CNoteItem n;
        addAttachment(n, 1, QStringLiteral("a"));
        // QPointer turns null when its object is destroyed. No event loop runs before the check
        // below, so the old item has to be deleted at once, not through deleteLater().
        QPointer<CAttachmentItem> old = n.attachments().first();

        CAttachmentItem src;
        src.setServerId(4);
        src.setFileName(QStringLiteral("pic.png"));
        src.setContent("bytes");
        QSignalSpy spy(&n, &CNoteItem::attachmentListChanged);
        n.setAttachments({&src});
        QCOMPARE(spy.count(), 1);
        QVERIFY(old.isNull());
        QCOMPARE(n.attachments().size(), 1);
        CAttachmentItem *copy = n.attachments().first();
        QVERIFY(copy != &src);
        QCOMPARE(copy->parent(), &n);
        QCOMPARE(copy->fileName(), QStringLiteral("pic.png"));
        // The copy takes over the description of the attachment but not its bytes.
        QVERIFY(copy->content().isEmpty());
        QCOMPARE(n.findAttachmentByServerId(4), copy);
        QCOMPARE(n.findAttachmentByServerId(5), nullptr);

        // Re-assigning the note's own list must not read freed objects.
        n.setAttachments(n.attachments());
        QCOMPARE(n.attachments().size(), 1);
        QCOMPARE(n.attachments().first()->fileName(), QStringLiteral("pic.png"));
    }

    void destructionSignalsWhileFieldsIntact()
    {
        auto *n = new CNoteItem;
        n->setTitle(QStringLiteral("bye"));
        addAttachment(*n, 1, QStringLiteral("f"));
        QString seenTitle;
        // Starting at -1 tells a signal that was not received apart from one that saw an empty
        // list.
        qsizetype seenAttachments = -1;
        // The signal has to come from the note's own destructor. By the time QObject emits
        // destroyed(), the title and the attachment list are already gone.
        connect(n, &CNoteItem::isDeleting, this, [&] {
            seenTitle = n->title();
            seenAttachments = n->attachments().size();
        });
        delete n;
        QCOMPARE(seenTitle, QStringLiteral("bye"));
        QCOMPARE(seenAttachments, 1);
    }
};

QTEST_GUILESS_MAIN(TestNoteItem)
#include "tst_noteitem.moc"
