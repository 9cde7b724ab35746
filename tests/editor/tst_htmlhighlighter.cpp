/*
 * Checks an HTML syntax highlighter by turning the format ranges it leaves in a block's layout
 * into a string of letters, so that a whole line can be compared at once. The table-driven test
 * also compares the block user state, which is what carries an unfinished comment or tag into the
 * next line. Further tests cover recolouring after an edit, keeping colours out of the document's
 * own formats, and replacing a format. They read results straight after the call, without an event
 * loop, so highlighting has to be finished when the call returns.
 */
#include "CHtmlHighlighter.h"

#include <QAbstractTextDocumentLayout>
#include <QTest>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextLayout>

// Colours per line as one letter per character: '.' uncoloured, 'e' entity,
// 't' tag, 'c' comment, 'v' quoted value.
class tst_HtmlHighlighter : public QObject
{
    Q_OBJECT

private:
    // A comment is recognised by colour and italics together, so its colour without italics gives
    // '?'. No expected string contains '?', which makes an unknown format fail the comparison.
    static QChar codeOf(const QTextCharFormat &format)
    {
        const QColor colour = format.foreground().color();
        if (colour == QColor(0, 128, 0))
            return QLatin1Char('e');
        if (colour == QColor(136, 18, 128))
            return QLatin1Char('t');
        if (colour == QColor(128, 10, 74) && format.fontItalic())
            return QLatin1Char('c');
        if (colour == QColor(26, 26, 166))
            return QLatin1Char('v');
        return QLatin1Char('?');
    }

    static QString codesOf(const QTextBlock &block)
    {
        // A block's length counts its paragraph separator, hence the minus one. An empty line has
        // length 1 and gives an empty string.
        QString codes(block.length() - 1, QLatin1Char('.'));
        const auto ranges = block.layout()->formats();
        for (const QTextLayout::FormatRange &range : ranges) {
            for (int i = range.start; i < range.start + range.length; ++i) {
                if (codes.at(i) != QLatin1Char('.'))
                    codes[i] = QLatin1Char('!'); // overlapping ranges are a fault
                else
                    codes[i] = codeOf(range.format);
            }
        }
        return codes;
    }

private slots:
    void linesGetTheirColoursAndStates_data()
    {
        QTest::addColumn<QStringList>("lines");
        QTest::addColumn<QStringList>("codes");
        QTest::addColumn<QList<int>>("states");

        // The quotes belong to the tag: the ten characters up to and including the opening quote
        // are 't', x is 'v', then the closing quote and '>' are 't' again.
        QTest::newRow("tag, value, entity")
            << QStringList{QStringLiteral("<p class=\"x\">a &amp; b</p>")}
            << QStringList{QStringLiteral("tttttttttt") + "v" + "tt" + ".." + "eeeee" + ".." + "tttt"} << QList<int>{0};
        QTest::newRow("comment over two lines")
            << QStringList{QStringLiteral("<!-- start"), QStringLiteral("end --> x")}
            << QStringList{QStringLiteral("cccccccccc"), QStringLiteral("ccccccc..")} << QList<int>{1, 0};
        // State 2 says the line ended inside a tag, not inside a value. The next line therefore
        // starts as tag text, and its own first quote opens a value; a carried quote would have
        // made x= a value.
        QTest::newRow("open quote is not carried")
            << QStringList{QStringLiteral("<img src=\"abc"), QStringLiteral("x=\"y\">z")}
            << QStringList{QStringLiteral("ttttttttttvvv"), QStringLiteral("tttvtt.")} << QList<int>{2, 0};
        // The '&' is at index 2 of ten characters, so eight are entity. The state stays at -1,
        // Qt's value for a block whose state was not set.
        QTest::newRow("entity without semicolon runs to the end")
            << QStringList{QStringLiteral("AT&T rocks")} << QStringList{QStringLiteral("..eeeeeeee")} << QList<int>{-1};
        // The middle line has no characters to colour but must still pass state 1 on, otherwise "b
        // -->" would lose its comment colour.
        QTest::newRow("empty line keeps the state")
            << QStringList{QStringLiteral("<!-- a"), QString(), QStringLiteral("b -->")}
            << QStringList{QStringLiteral("cccccc"), QString(), QStringLiteral("ccccc")} << QList<int>{1, 1, 0};
        QTest::newRow("tag over two lines, then text")
            << QStringList{QStringLiteral("a <b"), QStringLiteral("class=\"k\">c")}
            << QStringList{QStringLiteral("..tt"), QStringLiteral("tttttttvtt.")} << QList<int>{2, 0};
        QTest::newRow("comment and tag on one line")
            << QStringList{QStringLiteral("<!--x--><i>&lt;</i>")}
            << QStringList{QStringLiteral("cccccccc") + "ttt" + "eeee" + "tttt"} << QList<int>{0};
    }

    void linesGetTheirColoursAndStates()
    {
        QFETCH(QStringList, lines);
        QFETCH(QStringList, codes);
        QFETCH(QList<int>, states);

        QTextDocument document;
        document.setPlainText(lines.join(QLatin1Char('\n')));
        CHtmlHighlighter highlighter(&document);

        QCOMPARE(document.blockCount(), int(lines.size()));
        QTextBlock block = document.begin();
        for (int i = 0; i < lines.size(); ++i, block = block.next()) {
            QCOMPARE(codesOf(block), codes.at(i));
            QCOMPARE(block.userState(), states.at(i));
        }
    }

    void editsRecolourFollowingLines()
    {
        QTextDocument document;
        document.documentLayout(); // change notifications need a layout, as in an editor
        document.setPlainText(QStringLiteral("x\ny</b>"));
        CHtmlHighlighter highlighter(&document);
        QCOMPARE(codesOf(document.lastBlock()), QStringLiteral(".tttt"));

        // Opening a comment on the first line carries into the second.
        QTextCursor cursor(&document);
        // A new cursor stands at position 0, so the first line becomes "<!--x". Its changed state
        // is what makes the untouched second line recolour.
        cursor.insertText(QStringLiteral("<!--"));
        QCOMPARE(document.firstBlock().userState(), 1);
        QCOMPARE(codesOf(document.lastBlock()), QStringLiteral("ccccc"));
    }

    void coloursStayOutOfTheDocument()
    {
        QTextDocument document;
        document.setPlainText(QStringLiteral("<b>&amp;</b>"));
        CHtmlHighlighter highlighter(&document);
        // First make sure the text is coloured; without that the checks below would pass for a
        // highlighter that did nothing.
        QVERIFY(!codesOf(document.firstBlock()).contains(QLatin1Char('.')));

        QTextCursor cursor(&document);
        cursor.setPosition(2);
        QVERIFY(!cursor.charFormat().hasProperty(QTextFormat::ForegroundBrush));
        QVERIFY(!document.toHtml().contains(QStringLiteral("color:")));
    }

    void replacedFormatRecolours()
    {
        QTextDocument document;
        document.setPlainText(QStringLiteral("<b>"));
        CHtmlHighlighter highlighter(&document);
        QTextCharFormat bold;
        bold.setFontWeight(QFont::Bold);
        highlighter.setFormatFor(CHtmlHighlighter::Tag, bold);
        const auto ranges = document.firstBlock().layout()->formats();
        QCOMPARE(ranges.size(), 1);
        QCOMPARE(ranges.first().format.fontWeight(), int(QFont::Bold));
    }
};

// The class with Q_OBJECT is defined in this source file, so the moc output has to be included
// after it.
QTEST_MAIN(tst_HtmlHighlighter)
#include "tst_htmlhighlighter.moc"
