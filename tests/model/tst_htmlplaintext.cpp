/*
 * Checks the conversion of HTML to plain text, both from a decoded string and from raw bytes. The
 * data table pairs markup with the expected text, mostly one rule per row, and a single comparison
 * serves all rows. The byte entry point is tested apart because it also has to decode the bytes
 * and find where they end.
 */
#include "CHtmlPlainText.h"

#include <QTest>

class TestHtmlPlainText : public QObject
{
    Q_OBJECT
private slots:
    void extractsWhatAReaderSees_data();
    void extractsWhatAReaderSees();
    void contentEndsAtZeroByte();
};

void TestHtmlPlainText::extractsWhatAReaderSees_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("text");
    // A < followed by a blank opens no tag, so "< b >" stays in the text.
    QTest::newRow("plain text unchanged") << "just words, a < b > c"
                                          << "just words, a < b > c";
    QTest::newRow("tags and attributes dropped")
        << R"(<p style="margin-top:0px"><span style="font-weight:600">Bold</span> words</p>)"
        << "Bold words";
    // These elements lose their contents too, not just their tags.
    QTest::newRow("head, style and script dropped")
        << "<html><head><meta charset=\"utf-8\" /><style type=\"text/css\">p { margin: 0 }</style></head>"
           "<body><script>var span = 1;</script><p>body</p></body></html>"
        << "body";
    QTest::newRow("comment dropped") << "a<!-- secret <p>x</p> -->b"
                                     << "ab";
    QTest::newRow("data-URI picture dropped")
        << R"(<p>cat<img src="data:image/png;base64,iVBORw0KGgo=" alt="x" /> photo</p>)"
        << "cat photo";
    // Ending the tag at the first > would leak the rest of the attribute into the text.
    QTest::newRow("quoted > inside an attribute") << R"(<a title="1 > 0">link</a>)"
                                                  << "link";
    // The pair </p><p> gives one break, not two.
    QTest::newRow("blocks become lines") << "<p>one</p><p>two</p>two<br />three"
                                         << "one\ntwo\ntwo\nthree";
    QTest::newRow("named entities") << "Tom &amp; Jerry &lt;3 &quot;q&quot; caf&eacute;&nbsp;x"
                                    << QString::fromUtf8("Tom & Jerry <3 \"q\" café x");
    QTest::newRow("numeric entities") << "&#38;&#x4E2D;&#X6587;" << QString::fromUtf8("&中文");
    // Without its closing semicolon even &amp stays as written.
    QTest::newRow("unknown or broken entities kept") << "&bogus; &amp &#xZZ; & x"
                                                     << "&bogus; &amp &#xZZ; & x";
    QTest::newRow("Chinese text") << QString::fromUtf8("<p>今天吃<b>饺子</b></p>") << QString::fromUtf8("今天吃饺子");
    QTest::newRow("unclosed tag ends the text") << "words <span style=\"x"
                                                << "words ";
}

void TestHtmlPlainText::extractsWhatAReaderSees()
{
    QFETCH(QString, html);
    QFETCH(QString, text);
    QCOMPARE(CHtmlPlainText::fromHtml(html), text);
}

void TestHtmlPlainText::contentEndsAtZeroByte()
{
    // The explicit size (12 bytes of markup, the zero, 6 bytes behind it) carries the zero into
    // the array; without it the constructor would stop there.
    QCOMPARE(CHtmlPlainText::fromContent(QByteArray("<p>shown</p>\0hidden", 19)), QStringLiteral("shown"));
    QCOMPARE(CHtmlPlainText::fromContent(QString::fromUtf8("<p>Äpfel</p>").toUtf8()), QString::fromUtf8("Äpfel"));
}

QTEST_GUILESS_MAIN(TestHtmlPlainText)
#include "tst_htmlplaintext.moc"
