/*
 * Checks how an image-aware rich text editor takes in pasted pictures, HTML with image elements,
 * file lists and plain text, and how a read-only view shows embedded pictures. Most cases build
 * mime data, hand it straight to the editor's insertion method, and then read back the image names
 * stored in the document. A name is either a base64 PNG data URI, a numbered placeholder for a
 * running download, or the source text from the HTML. Downloads run against an in-process HTTP
 * server that can hold a reply back, which lets a test choose the order in which they end.
 * Placeholder numbers come from one counter shared by all editors, so the tests compare
 * differences, not absolute values.
 */
#include "CContentText.h"
#include "CImageTextEdit.h"
#include "TestHttpServer.h"

#include <QBuffer>
#include <QClipboard>
#include <QGuiApplication>
#include <QMimeData>
#include <QNetworkProxy>
#include <QPixmap>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextImageFormat>

#include <memory>

namespace {

// Makes the two mime-data hooks public, so that a test can pass in its own data without going
// through the clipboard.
class TestImageEdit : public CImageTextEdit
{
public:
    using CImageTextEdit::canInsertFromMimeData;
    using CImageTextEdit::insertFromMimeData;
};

const QString DataPrefix = QStringLiteral("data:image/png;base64,");

// Walks blocks and their fragments in document order, so an index in the result is the position of
// the picture in the text. Placeholders, data URIs and empty names are all returned as they stand.
QStringList imageNames(const QTextDocument *document)
{
    QStringList names;
    for (QTextBlock block = document->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isImageFormat()) {
                // Neighbouring characters with the same format share one fragment. Two equal
                // pictures side by side give one fragment of length 2, and this loop still reports
                // two names.
                for (int i = 0; i < it.fragment().length(); ++i)
                    names.append(format.toImageFormat().name());
            }
        }
    }
    return names;
}

// Gives a null image, whose size is 0x0, for a name without the prefix or for bytes that are not a
// PNG. A leftover placeholder therefore fails the callers' size comparisons.
QImage decodeDataUri(const QString &name)
{
    if (!name.startsWith(DataPrefix))
        return {};
    return QImage::fromData(QByteArray::fromBase64(name.mid(DataPrefix.size()).toLatin1()), "PNG");
}

QImage solid(int width, int height, const QColor &colour)
{
    QImage image(width, height, QImage::Format_ARGB32);
    // A new QImage has uninitialised pixels, so without the fill the colour comparisons would be
    // random.
    image.fill(colour);
    return image;
}

QByteArray pngOf(const QImage &image)
{
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return bytes;
}

// The caller keeps ownership. The editor is only lent the raw pointer for the duration of the
// insertion call.
std::unique_ptr<QMimeData> htmlData(const QString &html)
{
    auto data = std::make_unique<QMimeData>();
    data->setHtml(html);
    return data;
}

// Placeholder names carry the paste time and the run-wide number.
int placeholderNumber(const QString &name)
{
    // The pattern is anchored at both ends, so a data URI or a URL never matches and gives -1. For
    // example, img_1700_12 gives 12.
    static const QRegularExpression pattern(QStringLiteral("^img_\\d+_(\\d+)$"));
    const QRegularExpressionMatch match = pattern.match(name);
    return match.hasMatch() ? match.captured(1).toInt() : -1;
}

} // namespace

class tst_ImageTextEdit : public QObject
{
    Q_OBJECT

private slots:
    // Requests to the local test server must go out directly, whatever proxy the machine has
    // configured.
    void initTestCase() { QNetworkProxy::setApplicationProxy(QNetworkProxy::NoProxy); }

    void pastedPictureIsEmbeddedAsPng_data()
    {
        QTest::addColumn<QVariant>("picture");
        QTest::addColumn<QSize>("expectedSize");

        QTest::newRow("image") << QVariant(solid(4, 3, Qt::red)) << QSize(4, 3);
        QTest::newRow("pixmap is converted") << QVariant(QPixmap::fromImage(solid(2, 5, Qt::red))) << QSize(2, 5);
        // A default QSize is -1 by -1 and so invalid. The test reads that as "expect no picture".
        QTest::newRow("null image inserts nothing") << QVariant(QImage()) << QSize();
    }

    void pastedPictureIsEmbeddedAsPng()
    {
        QFETCH(QVariant, picture);
        QFETCH(QSize, expectedSize);

        TestImageEdit edit;
        edit.setPlainText(QStringLiteral("ab"));
        QTextCursor cursor = edit.textCursor();
        // Placing the cursor between the two letters shows that the picture goes in at the cursor.
        // At either end, an insertion that ignored the cursor could pass unnoticed.
        cursor.setPosition(1);
        edit.setTextCursor(cursor);

        QMimeData data;
        data.setImageData(picture);
        // This holds for the null image too: the data is accepted because it has an image entry,
        // and only the insertion then turns out to do nothing.
        QVERIFY(edit.canInsertFromMimeData(&data));
        edit.insertFromMimeData(&data);

        const QStringList names = imageNames(edit.document());
        if (!expectedSize.isValid()) {
            QVERIFY(names.isEmpty());
            QCOMPARE(edit.toPlainText(), QStringLiteral("ab"));
            return;
        }
        QCOMPARE(names.size(), 1);
        QVERIFY(names.first().startsWith(DataPrefix));
        const QImage image = decodeDataUri(names.first());
        QCOMPARE(image.size(), expectedSize);
        QCOMPARE(QColor(image.pixel(0, 0)), QColor(Qt::red));
        // A picture occupies exactly one character in the document, U+FFFC, so the expected text
        // is three characters long.
        QCOMPARE(edit.toPlainText(), QStringLiteral("a") + QChar::ObjectReplacementCharacter + QStringLiteral("b"));
        // Stored content carries the picture itself.
        QVERIFY(edit.toHtml().contains(QStringLiteral("src=\"") + DataPrefix));
    }

    // Text typed after a pasted picture keeps the size and emphasis typed before it.
    void typingAfterAPastedPictureKeepsTheFont()
    {
        TestImageEdit edit;
        // The base size of 12 differs from the typed size of 15, so falling back to the base size
        // after the picture would be noticed in the final check.
        edit.setBasePointSize(12);
        edit.setFontPointSize(15);
        edit.setFontItalic(true);
        QTest::keyClicks(&edit, QStringLiteral("ab"));
        QImage red(4, 4, QImage::Format_RGB32);
        red.fill(Qt::red);
        QMimeData data;
        data.setImageData(red);
        edit.insertFromMimeData(&data);
        QTest::keyClicks(&edit, QStringLiteral("cd"));
        QCOMPARE(edit.toPlainText(), QStringLiteral("ab") + QChar::ObjectReplacementCharacter + QStringLiteral("cd"));
        QTextCursor last(edit.document());
        // A cursor without a selection reports the format of the character before it, which at the
        // end of the document is the typed "d".
        last.movePosition(QTextCursor::End);
        QCOMPARE(last.charFormat().fontPointSize(), 15.0);
        QVERIFY(last.charFormat().fontItalic());
        // The character before "c" is the picture, so its image format must not carry over to the
        // typed text.
        QVERIFY(!last.charFormat().isImageFormat());
    }

    // Image elements that are not remote pictures: nothing is fetched and the
    // document gets exactly what the pasted HTML says.
    void pastedHtmlKeepsLocalPictures_data()
    {
        QTest::addColumn<QString>("html");
        // The number of placeholder numbers the paste is expected to consume. Each complete image
        // element with a source attribute takes one, even if the source is empty or local; an
        // element that lacks a source or its closing bracket takes none.
        QTest::addColumn<int>("numbersUsed");

        const QString dataUri = DataPrefix + QString::fromLatin1(pngOf(solid(3, 3, Qt::green)).toBase64());
        QTest::newRow("empty source") << QStringLiteral("<p>a<img src=\"\">b</p>") << 1;
        QTest::newRow("blank source") << QStringLiteral("<p>a<img src=\"  \" />b</p>") << 1;
        QTest::newRow("element without >") << QStringLiteral("<p>a</p><img src=\"http://127.0.0.1:9/a.png\"") << 0;
        QTest::newRow("element without source") << QStringLiteral("<p>a<img alt=\"x\">b</p>") << 0;
        QTest::newRow("embedded picture") << QStringLiteral("<p>a<img src=\"%1\" />b</p>").arg(dataUri) << 1;
        QTest::newRow("local file") << QStringLiteral("<img src=\"file:///tmp/mirelo-none.png\">") << 1;
        QTest::newRow("relative path") << QStringLiteral("<img src=\"pics/a.png\"><img src=\"b.png\">") << 2;
        // Only the real source counts. If data-src were taken instead, a download would be pending
        // and the check for zero would fail.
        QTest::newRow("lazy-load attribute is not the source")
            << QStringLiteral("<img data-src=\"http://127.0.0.1:9/x.png\" src=\"pics/a.png\">") << 1;
        QTest::newRow("fragment markers") << QStringLiteral("<!--StartFragment--><b>x</b><!--EndFragment-->") << 0;
    }

    void pastedHtmlKeepsLocalPictures()
    {
        QFETCH(QString, html);
        QFETCH(int, numbersUsed);

        // A plain QTextEdit fed the same HTML provides the expected document, so no HTML output
        // has to be spelled out by hand.
        QTextEdit reference;
        reference.insertHtml(html);
        // Pasted text takes the size typed text has (here the document's default).
        QTextCursor all(reference.document());
        all.select(QTextCursor::Document);
        QTextCharFormat sized;
        sized.setFontPointSize(reference.document()->defaultFont().pointSizeF());
        sized.setProperty(QTextFormat::FontSizeAdjustment, 0);
        // Merging overwrites only the two size properties. Image names and other formatting, such
        // as the bold text in the last row, stay in the reference.
        all.mergeCharFormat(sized);

        TestImageEdit edit;
        // Reading the counter does not advance it: rows that expect 0 need two reads in a row to
        // return the same value.
        const int before = CImageTextEdit::nextPlaceholderNumber();
        auto data = htmlData(html);
        edit.insertFromMimeData(data.get());

        QCOMPARE(CImageTextEdit::nextPlaceholderNumber() - before, numbersUsed);
        QCOMPARE(edit.pendingDownloadCount(), 0);
        QCOMPARE(edit.toHtml(), reference.toHtml());
        QVERIFY(!edit.toHtml().contains(QStringLiteral("StartFragment")));
    }

    void embeddedPictureSurvivesPaste()
    {
        // Copying a picture from one note into another keeps the picture.
        TestImageEdit source;
        // Inserted directly and then exported, the picture travels inside the HTML as a data URI,
        // so the second editor needs neither the first one nor a download.
        source.insertImage(solid(6, 2, Qt::blue));
        TestImageEdit edit;
        auto data = htmlData(source.toHtml());
        edit.insertFromMimeData(data.get());

        const QStringList names = imageNames(edit.document());
        QCOMPARE(names.size(), 1);
        QCOMPARE(decodeDataUri(names.first()).size(), QSize(6, 2));
    }

    void remotePicturesReplaceTheirOwnPlaceholders()
    {
        TestHttpServer server;
        QVERIFY(server.isListening());
        server.setReply(QStringLiteral("/a.png"), {200, "image/png", pngOf(solid(3, 2, Qt::red))});
        server.setReply(QStringLiteral("/b.png?v=1&w=2"), {200, "image/png", pngOf(solid(5, 4, Qt::blue))});
        // Holding the first picture before the paste forces the second to finish first, so a
        // result matched by arrival order would land in the wrong place.
        server.hold(QStringLiteral("/a.png"));

        TestImageEdit edit;
        QSignalSpy finished(&edit, &CImageTextEdit::downloadFinished);
        // The markup varies on purpose: an extra attribute, a double space before src, blanks
        // around the second URL, and an ampersand written as an entity.
        const QString html = QStringLiteral("<p>x<img src=\"%1\" width=\"20\"> y <img  src=\" %2 \"></p>")
                                 .arg(server.url(QStringLiteral("/a.png")),
                                      server.url(QStringLiteral("/b.png?v=1&amp;w=2")));
        auto data = htmlData(html);
        edit.insertFromMimeData(data.get());

        // No event loop has run since the paste, so both pictures must still be placeholders here.
        QStringList names = imageNames(edit.document());
        QCOMPARE(names.size(), 2);
        const int first = placeholderNumber(names.at(0));
        QVERIFY2(first >= 0, qPrintable(names.at(0)));
        QCOMPARE(placeholderNumber(names.at(1)), first + 1);
        QCOMPARE(edit.pendingDownloadCount(), 2);
        QCOMPARE(edit.toPlainText(), QStringLiteral("x\uFFFC y \uFFFC"));

        // The second download ends first and fills only its own place.
        QTRY_COMPARE(finished.size(), 1);
        names = imageNames(edit.document());
        // The first picture must still have its original number after the second has been filled
        // in.
        QCOMPARE(placeholderNumber(names.at(0)), first);
        QCOMPARE(decodeDataUri(names.at(1)).size(), QSize(5, 4));

        server.release(QStringLiteral("/a.png"));
        QTRY_COMPARE(finished.size(), 2);
        names = imageNames(edit.document());
        const QImage a = decodeDataUri(names.at(0));
        QCOMPARE(a.size(), QSize(3, 2));
        QCOMPARE(QColor(a.pixel(0, 0)), QColor(Qt::red));
        QCOMPARE(QColor(decodeDataUri(names.at(1)).pixel(0, 0)), QColor(Qt::blue));
        // The signal's second argument tells whether the download succeeded.
        QCOMPARE(finished.at(0).at(1).toBool(), true);
        QCOMPARE(finished.at(1).at(1).toBool(), true);
        QCOMPARE(edit.pendingDownloadCount(), 0);
        QCOMPARE(edit.toPlainText(), QStringLiteral("x\uFFFC y \uFFFC"));
        // The query was sent as the page wrote it, entity decoded.
        QVERIFY(server.requests().contains(QStringLiteral("/b.png?v=1&w=2")));

        // The numbering continues over later pastes.
        server.hold(QStringLiteral("/a.png"));
        auto again = htmlData(QStringLiteral("<img src=\"%1\">").arg(server.url(QStringLiteral("/a.png"))));
        edit.insertFromMimeData(again.get());
        // The first paste used the numbers first and first + 1. The cursor is still behind that
        // content, so the new picture is the last name in the list.
        QCOMPARE(placeholderNumber(imageNames(edit.document()).last()), first + 2);
    }

    void pictureWithoutSourceKeepsItsPlace()
    {
        TestHttpServer server;
        server.setReply(QStringLiteral("/c.png"), {200, "image/png", pngOf(solid(1, 1, Qt::red))});

        TestImageEdit edit;
        QSignalSpy finished(&edit, &CImageTextEdit::downloadFinished);
        const int before = CImageTextEdit::nextPlaceholderNumber();
        // The element without a source takes no number but still becomes a picture in the
        // document. Pairing downloads with pictures by plain counting would fill the wrong one.
        auto data = htmlData(
            QStringLiteral("<img alt=\"a\"><img src=\"%1\">").arg(server.url(QStringLiteral("/c.png"))));
        edit.insertFromMimeData(data.get());
        QCOMPARE(CImageTextEdit::nextPlaceholderNumber(), before + 1);

        QTRY_COMPARE(finished.size(), 1);
        const QStringList names = imageNames(edit.document());
        QCOMPARE(names.size(), 2);
        QCOMPARE(names.at(0), QString());
        QCOMPARE(decodeDataUri(names.at(1)).size(), QSize(1, 1));
        QCOMPARE(server.requests(), QStringList{QStringLiteral("/c.png")});
    }

    void failedDownloadPutsTheSourceBack_data()
    {
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("serverGone");

        QTest::newRow("http error") << 404 << QByteArray("missing") << false;
        QTest::newRow("not a picture") << 200 << QByteArray("<html>hello</html>") << false;
        QTest::newRow("empty body") << 200 << QByteArray() << false;
        // The status of 0 is never sent, since the server is destroyed before the paste.
        QTest::newRow("nobody listening") << 0 << QByteArray() << true;
    }

    void failedDownloadPutsTheSourceBack()
    {
        QFETCH(int, status);
        QFETCH(QByteArray, body);
        QFETCH(bool, serverGone);

        auto server = std::make_unique<TestHttpServer>();
        server->setReply(QStringLiteral("/p.png"), {status, "text/html", body});
        // The URL has to be taken while the server still exists, because the last row destroys it
        // next.
        const QString url = server->url(QStringLiteral("/p.png"));
        if (serverGone)
            server.reset();

        TestImageEdit edit;
        QSignalSpy finished(&edit, &CImageTextEdit::downloadFinished);
        auto data = htmlData(QStringLiteral("<p>a<img src=\"%1\">b</p>").arg(url));
        edit.insertFromMimeData(data.get());
        // With no picture in the document, value(0) gives an empty string and the number -1, so
        // the check fails cleanly instead of indexing an empty list.
        QVERIFY(placeholderNumber(imageNames(edit.document()).value(0)) >= 0);

        QTRY_COMPARE(finished.size(), 1);
        QCOMPARE(finished.first().at(1).toBool(), false);
        // After a failure the picture stays in the document under its original URL, and the
        // placeholder name is gone.
        QCOMPARE(imageNames(edit.document()), QStringList{url});
        QCOMPARE(edit.pendingDownloadCount(), 0);
    }

    // There is no final comparison: the test passes if the late reply causes no crash.
    void destroyedEditorDropsItsDownloads()
    {
        TestHttpServer server;
        server.setReply(QStringLiteral("/d.png"), {200, "image/png", pngOf(solid(1, 1, Qt::red))});
        server.hold(QStringLiteral("/d.png"));

        auto edit = std::make_unique<TestImageEdit>();
        auto data = htmlData(QStringLiteral("<img src=\"%1\">").arg(server.url(QStringLiteral("/d.png"))));
        edit->insertFromMimeData(data.get());
        // Waiting until the server has seen the request ensures that the download is really under
        // way when the editor is destroyed.
        QTRY_COMPARE(server.requests().size(), 1);
        edit.reset();
        server.release(QStringLiteral("/d.png"));
        QTest::qWait(50); // let the reply reach the (gone) editor if it still could
    }

    void otherDataUsesTheDefaultInsertion_data()
    {
        QTest::addColumn<QList<QUrl>>("urls");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("expected");

        // The file list is expected to be accepted and yet to leave the document empty, including
        // for the file with a picture extension.
        QTest::newRow("file list alone") << QList<QUrl>{QUrl(QStringLiteral("file:///tmp/a.png")),
                                                        QUrl(QStringLiteral("file:///tmp/b.txt"))}
                                         << QString() << QString();
        // The tag in plain text must stay literal and not be read as markup.
        QTest::newRow("plain text") << QList<QUrl>{} << QStringLiteral("hello <b>") << QStringLiteral("hello <b>");
    }

    void otherDataUsesTheDefaultInsertion()
    {
        QFETCH(QList<QUrl>, urls);
        QFETCH(QString, text);
        QFETCH(QString, expected);

        QMimeData data;
        // Only the row's own kind of data is set, because setting an empty text would still add a
        // text entry to the mime data.
        if (!urls.isEmpty())
            data.setUrls(urls);
        if (!text.isEmpty())
            data.setText(text);
        TestImageEdit edit;
        QVERIFY(edit.canInsertFromMimeData(&data));
        edit.insertFromMimeData(&data);
        QCOMPARE(edit.toPlainText(), expected);
        QVERIFY(imageNames(edit.document()).isEmpty());
    }

    void dataUriPicturesAreShown()
    {
        // The newline goes in after the eighth Base64 character; insert() applies to the encoded
        // text before the prefix is joined on, so the prefix stays whole.
        const QByteArray png = pngOf(solid(7, 3, Qt::red));
        // Both the single-line form and a Base64 text with line breaks.
        const QStringList uris{DataPrefix + QString::fromLatin1(png.toBase64()),
                               DataPrefix + QString::fromLatin1(png.toBase64()).insert(8, QLatin1Char('\n'))};
        for (const QString &uri : uris) {
            CContentText view;
            view.setHtml(QStringLiteral("<p><img src=\"%1\" /></p>").arg(uri));
            // The lookup uses the name the document holds, not the URI passed in, so the test does
            // not depend on the two being identical. If nothing can be loaded, the image is null
            // and the size check fails.
            const QString name = imageNames(view.document()).value(0);
            const QImage shown = view.document()->resource(QTextDocument::ImageResource, QUrl(name)).value<QImage>();
            QCOMPARE(shown.size(), QSize(7, 3));
        }
    }

    void contentViewRefusesTypingAndPaste()
    {
        CContentText view;
        view.setHtml(QStringLiteral("<p>x</p>"));
        view.show();
        QVERIFY(view.isReadOnly());
        // The clipboard needs content first; with an empty one, unchanged text would prove nothing
        // about pasting.
        QGuiApplication::clipboard()->setText(QStringLiteral("pasted"));
        QTest::keyClicks(&view, QStringLiteral("typed"));
        QTest::keyClick(&view, Qt::Key_V, Qt::ControlModifier);
        // Calling the slot directly covers pasting that does not come from the keyboard.
        view.paste();
        QCOMPARE(view.toPlainText(), QStringLiteral("x"));
    }
};

// Creates the application object that widgets, pixmaps and the clipboard need. The moc include
// that follows is required because the Q_OBJECT class is defined in a .cpp file.
QTEST_MAIN(tst_ImageTextEdit)
#include "tst_imagetextedit.moc"
