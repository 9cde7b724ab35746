// The text forms of calendar files: folding and escaping on the way out, HTML made safe on the
// way in.
#include "CIcalHtml.h"
#include "CIcalWriter.h"

#include <QTest>

#include <libical/ical.h>

// Checks the text side of calendar files by feeding fixed inputs to CIcalWriter and CIcalHtml and
// comparing the results exactly, so even a change in spelling such as "<br />" to "<br>" fails. Qt
// Test calls the slot with the _data suffix first, then runs the slot of the same name once per
// row. The two are tied only by strings: the name and type in each QFETCH must match an addColumn
// in the data slot. Folding is tested by properties of the output and a round trip through libical
// rather than by expected text.
class TestIcalText : public QObject
{
    Q_OBJECT
private slots:
    void foldsAtSeventyFiveOctets_data();
    void foldsAtSeventyFiveOctets();
    void escapesText_data();
    void escapesText();
    void sanitisesHtml_data();
    void sanitisesHtml();
    void paragraphs_data();
    void paragraphs();
};

void TestIcalText::foldsAtSeventyFiveOctets_data()
{
    QTest::addColumn<QString>("value");
    QTest::newRow("short") << QStringLiteral("Lunch");
    // "SUMMARY:" takes 8 octets, so 67 letters fill the line to exactly 75 and the next row, with
    // 68, makes 76 and has to fold.
    QTest::newRow("exactly one line") << QString(75 - 8, QLatin1Char('a'));
    QTest::newRow("one over") << QString(75 - 7, QLatin1Char('a'));
    QTest::newRow("long ASCII") << QString(1000, QLatin1Char('b'));
    // Each character is three octets, so 75 rarely falls on a boundary: after the 8-octet prefix
    // 22 characters reach 74, and a 23rd would make 77. The fold has to come early instead of
    // splitting a character.
    QTest::newRow("three-byte characters") << QString(200, QChar(0x519c));
    // These lie outside the BMP, so each is two QChars as well as four octets; a fold counted in
    // QChars could part a surrogate pair.
    QTest::newRow("four-byte characters") << QString::fromUtf8("\xf0\x9f\x93\x85").repeated(60);
    QTest::newRow("mixed") << QStringLiteral("a") + QString::fromUtf8("\xc3\xa9\xe6\x97\xa5").repeated(50);
}

void TestIcalText::foldsAtSeventyFiveOctets()
{
    QFETCH(QString, value);
    CIcalWriter writer;
    writer.text("SUMMARY", value);
    const QByteArray out = writer.bytes();
    QVERIFY(out.endsWith("\r\n"));
    // The final CRLF is cut off first so that split() yields no empty last entry. Splitting on LF
    // alone leaves a CR on every line but the last, which the loop checks and removes before
    // measuring.
    const QList<QByteArray> lines = out.left(out.size() - 2).split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        QByteArray line = lines.at(i);
        if (i + 1 < lines.size()) {
            QVERIFY(line.endsWith('\r'));
            line.chop(1);
        }
        // The limit counts the leading space of a continuation line but not the line break.
        QVERIFY2(line.size() <= 75, line.constData());
        if (i > 0)
            QVERIFY(line.startsWith(' '));
        // Each physical line is whole UTF-8 on its own.
        QVERIFY(!QString::fromUtf8(i > 0 ? line.mid(1) : line).contains(QChar::ReplacementCharacter));
    }
    // libical unfolds it to the value again.
    const QByteArray event = "BEGIN:VEVENT\r\n" + out + "END:VEVENT\r\n";
    icalcomponent *component = icalparser_parse_string(event.constData());
    QVERIFY(component);
    // The summary text belongs to the component, so it is copied into a QString before the
    // component is freed.
    QCOMPARE(QString::fromUtf8(icalcomponent_get_summary(component)), value);
    icalcomponent_free(component);
}

void TestIcalText::escapesText_data()
{
    QTest::addColumn<QString>("value");
    QTest::addColumn<QByteArray>("escaped");
    QTest::newRow("plain") << QStringLiteral("Lunch") << QByteArray("Lunch");
    QTest::newRow("specials") << QStringLiteral("a,b;c\\d") << QByteArray("a\\,b\\;c\\\\d");
    // CRLF has to count as one break: "two\r\nthree" gives a single backslash-n, not two.
    QTest::newRow("line breaks") << QStringLiteral("one\ntwo\r\nthree\rfour") << QByteArray("one\\ntwo\\nthree\\nfour");
    QTest::newRow("colon stays") << QStringLiteral("at 10:30") << QByteArray("at 10:30");
    // Tab is the control character that survives. The space after \x1f also ends the hex escape,
    // which would otherwise take in the b.
    QTest::newRow("control characters go") << QStringLiteral("a\x01\x1f b\tc") << QByteArray("a b\tc");
}

void TestIcalText::escapesText()
{
    QFETCH(QString, value);
    QFETCH(QByteArray, escaped);
    QCOMPARE(CIcalWriter::escapeText(value), escaped);
}

void TestIcalText::sanitisesHtml_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("safe");
    QTest::newRow("plain markup stays") << QStringLiteral("<p>a <b>b</b><br/>c</p>")
                                        << QStringLiteral("<p>a <b>b</b><br />c</p>");
    QTest::newRow("script and its text") << QStringLiteral(
        "<p>x<script type=\"text/javascript\">alert(1)</script>y</p>")
                                         << QStringLiteral("<p>xy</p>");
    QTest::newRow("unclosed script swallows the rest")
        << QStringLiteral("<p>x<SCRIPT>alert(1)") << QStringLiteral("<p>x");
    // "</scripty>" must not close the script, so everything up to the real end tag is dropped and
    // only "c" is left.
    QTest::newRow("script end tag look-alike")
        << QStringLiteral("<script>a</scripty>b</script>c") << QStringLiteral("c");
    QTest::newRow("event handlers") << QStringLiteral("<p onclick=\"x()\" ONLOAD='y()' class=\"k\">t</p>")
                                    << QStringLiteral("<p class=\"k\">t</p>");
    // The whole element goes, not just its src, whereas a background or style attribute is removed
    // and its element kept.
    QTest::newRow("remote picture") << QStringLiteral("<img src=\"https://t.example/p.gif\" width=1>") << QString();
    QTest::newRow("protocol-relative picture") << QStringLiteral("<img src=//t.example/p.gif>") << QString();
    QTest::newRow("data picture stays") << QStringLiteral("<img src=\"data:image/png;base64,AAAA\">")
                                        << QStringLiteral("<img src=\"data:image/png;base64,AAAA\">");
    QTest::newRow("SVG data picture") << QStringLiteral("<img src=\"data:image/svg+xml;base64,AAAA\">") << QString();
    QTest::newRow("background") << QStringLiteral("<td background=\"http://t.example/b.png\">x</td>")
                                << QStringLiteral("<td>x</td>");
    QTest::newRow("style with url") << QStringLiteral("<div style=\"background:url(http://t.example/b)\">x</div>")
                                    << QStringLiteral("<div>x</div>");
    QTest::newRow("harmless style") << QStringLiteral("<span style=\"color:red\">x</span>")
                                    << QStringLiteral("<span style=\"color:red\">x</span>");
    // Browsers ignore leading blanks and embedded tabs in a URL, so the scheme has to be
    // recognised despite them. The link text stays, in an anchor without href.
    QTest::newRow("javascript link") << QStringLiteral("<a href=\" java\tscript:alert(1)\">x</a>")
                                     << QStringLiteral("<a>x</a>");
    // &#106; is the letter j, so entities must be decoded before the scheme is judged.
    QTest::newRow("entity-hidden javascript link")
        << QStringLiteral("<a href=\"&#106;avascript:alert(1)\">x</a>") << QStringLiteral("<a>x</a>");
    // The &amp; must come out as it went in, not escaped a second time to &amp;amp;.
    QTest::newRow("web and mail links stay")
        << QStringLiteral("<a href=\"https://example.org/?a=1&amp;b=2\">w</a><a href='mailto:a@example.org'>m</a>")
        << QStringLiteral("<a href=\"https://example.org/?a=1&amp;b=2\">w</a><a href=\"mailto:a@example.org\">m</a>");
    // Frames and objects lose their content too, while a form loses only its tags, so "t" alone
    // remains.
    QTest::newRow("frames, objects, forms")
        << QStringLiteral("<iframe src=\"https://e.example\">f</iframe><object data=x>o</object><form "
                          "action=\"https://e.example\"><input name=q>t</form>")
        << QStringLiteral("t");
    QTest::newRow("head, meta, style, comments")
        << QStringLiteral("<!DOCTYPE html><html><head><meta http-equiv=refresh content=\"0;url=http://e.example\">"
                          "<title>T</title><style>p{}</style><link rel=stylesheet href=http://e.example/s.css></head>"
                          "<body><!-- <img src=http://e.example> -->b</body></html>")
        << QStringLiteral("<html><body>b</body></html>");
    // A "<" followed by a space or a digit opens no tag and is kept as escaped text.
    QTest::newRow("lone angle bracket") << QStringLiteral("1 < 2 and <3") << QStringLiteral("1 &lt; 2 and &lt;3");
    QTest::newRow("quotes in values") << QStringLiteral("<p title='say \"hi\"'>x</p>")
                                      << QStringLiteral("<p title=\"say &quot;hi&quot;\">x</p>");
}

void TestIcalText::sanitisesHtml()
{
    QFETCH(QString, html);
    QFETCH(QString, safe);
    QCOMPARE(CIcalHtml::sanitise(html), safe);
}

void TestIcalText::paragraphs_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("html");
    QTest::newRow("empty") << QString() << QString();
    QTest::newRow("one line") << QStringLiteral("Bring <the> card & pen")
                              << QStringLiteral("<p>Bring &lt;the&gt; card &amp; pen</p>");
    // One line break becomes <br />, while two or more end the paragraph; the three after "b"
    // still give one boundary and no empty paragraph.
    QTest::newRow("breaks and paragraphs")
        << QStringLiteral("a\nb\n\n\nc\r\n\r\nd") << QStringLiteral("<p>a<br />b</p><p>c</p><p>d</p>");
    QTest::newRow("quotes, lone carriage return, blanks around")
        << QStringLiteral("  say \"hi\"\rthere & <b>\n\n \t\n\n")
        << QStringLiteral("<p>say &quot;hi&quot;<br />there &amp; &lt;b&gt;</p>");
}

void TestIcalText::paragraphs()
{
    QFETCH(QString, text);
    QFETCH(QString, html);
    QCOMPARE(CIcalHtml::paragraphs(text), html);
}

// The guiless main creates a QCoreApplication, so the tests run without a display. The moc include
// below is needed because the Q_OBJECT class is defined in this source file rather than in a
// header.
QTEST_GUILESS_MAIN(TestIcalText)
#include "tst_icaltext.moc"
