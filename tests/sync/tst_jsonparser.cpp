/*
 * Checks CJsonParser against hand-written expectations and, for the text after an object, also
 * against the literal reference through checkJsonParser and checkUnescape. Table tests pair a
 * _data method that fills rows with a method of the same name that fetches one row per run, and
 * dump turns the resulting tree into a line that can be compared. The other tests look at lookups,
 * error texts, reset, nesting depth and CSeparatorStack on its own. Parsers are created inside the
 * tests, so no state passes from one to the next.
 */
#include "CJsonParser.h"
#include "JsonParserCheck.h"

#include <QTest>

namespace {

// Compact picture of a tree: name=value for leaves, name[children] for groups, ';' between siblings.
QString dump(const CJsonItem &item)
{
    QStringList parts;
    for (const CJsonItem *child : item.children) {
        QString part = child->name;
        // Empty parts leave no mark: an unnamed array element shows as its brackets alone, and an
        // empty value looks the same as none.
        if (!child->value.isEmpty())
            part += u'=' + child->value;
        if (!child->children.isEmpty())
            part += u'[' + dump(*child) + u']';
        parts << part;
    }
    return parts.join(u';');
}

} // namespace

class TestJsonParser : public QObject
{
    Q_OBJECT
private slots:
    void parsesIntoTree_data();
    void parsesIntoTree();
    void unescapesValues_data();
    void unescapesValues();
    void lookupFollowsTextOrder();
    void fallbackEntriesOnlyCountWhenReplyLacksThem();
    void resetEmptiesTreeAndError();
    void parseErrorQuotesTheFailingText();
    void deepNestingIsRefused();
    void groupsNestedInStringsAreIgnored();
    void contentAfterObjectComesBackWhole();
    void remainderAsTheReferenceReadsIt_data();
    void remainderAsTheReferenceReadsIt();
    void separatorStackPairsKinds();
};

// The outcome and the error text are separate columns because a parse can succeed and still carry
// the error of a nested group. The tree of a failed parse is stated too, since nodes made before
// the failure stay.
void TestJsonParser::parsesIntoTree_data()
{
    QTest::addColumn<QByteArray>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("tree");
    QTest::addColumn<QByteArray>("remainder");
    QTest::addColumn<QString>("error");

    QTest::newRow("empty") << QByteArray() << true << "" << QByteArray() << "";
    // The group has no separator, so it becomes a node with an empty name, which dump prints as
    // nothing.
    QTest::newRow("empty object is a name") << QByteArray("{}") << true << "" << QByteArray() << "";
    // The empty-named node already exists here, so the rest is read as a second name instead of a
    // remainder; the semicolon stands between the two.
    QTest::newRow("empty object keeps following text out of remainder")
        << QByteArray("{}tail") << true << ";tail" << QByteArray() << "";
    QTest::newRow("string member") << QByteArray("{\"a\":\"x\"}") << true << "a=x" << QByteArray() << "";
    QTest::newRow("text after object is remainder")
        << QByteArray("{\"a\":\"x\"}tail") << true << "a=x" << QByteArray("tail") << "";
    QTest::newRow("leading white space skipped")
        << QByteArray(" \r\n\t{\"a\" : 1 }") << true << "a=1" << QByteArray() << "";
    QTest::newRow("several members, numbers and words")
        << QByteArray("{\"result\":0,\"ok\":true,\"none\":null,\"x\":-1.5}") << true
        << "result=0;ok=true;none=null;x=-1.5" << QByteArray() << "";
    QTest::newRow("white space around plain values")
        << QByteArray("{\n  \"a\": 1 ,\n  \"b\":\t2\n}") << true << "a=1;b=2" << QByteArray() << "";
    QTest::newRow("array of scalars") << QByteArray("{\"n\":[1,2,3]}") << true << "n[1;2;3]" << QByteArray() << "";
    // Without a comma or colon inside, the brackets only enclose a value, so [5] and 5 give the
    // same tree.
    QTest::newRow("single element array is a value")
        << QByteArray("{\"n\":[5]}") << true << "n=5" << QByteArray() << "";
    QTest::newRow("empty array") << QByteArray("{\"n\":[]}") << true << "n" << QByteArray() << "";
    QTest::newRow("empty nested object") << QByteArray("{\"n\":{}}") << true << "n" << QByteArray() << "";
    QTest::newRow("array of objects") << QByteArray("{\"n\":[{\"id\":1},{\"id\":2}]}") << true << "n[[id=1];[id=2]]"
                                      << QByteArray() << "";
    QTest::newRow("nested object") << QByteArray("{\"a\":{\"b\":\"1\",\"c\":{\"d\":\"2\"}},\"e\":\"3\"}") << true
                                   << "a[b=1;c[d=2]];e=3" << QByteArray() << "";
    QTest::newRow("quoted strings in array are element names")
        << QByteArray("{\"n\":[\"x\",\"y\"]}") << true << "n[x;y]" << QByteArray() << "";
    QTest::newRow("separators inside a string stay whole")
        << QByteArray("{\"a\":\"x, y: [z {\"}") << true << "a=x, y: [z {" << QByteArray() << "";
    QTest::newRow("escaped quote does not end string")
        << QByteArray("{\"a\":\"say \\\"hi\\\", ok\"}") << true << "a=say \"hi\", ok" << QByteArray() << "";
    QTest::newRow("single-quoted string") << QByteArray("{'a':'x'}") << true << "a=x" << QByteArray() << "";
    // Inside single quotes the bracket opens a group of its own, and the next quote opens another
    // inside it, so nothing closes up to the end.
    QTest::newRow("brackets counted inside single quotes")
        << QByteArray("{\"a\":'(x'}") << false << "" << QByteArray() << "Unmatched seperator";
    QTest::newRow("unclosed object") << QByteArray("{\"a\":1") << false << "" << QByteArray() << "Unmatched seperator";
    QTest::newRow("unclosed string") << QByteArray("{\"a\":\"x}") << false << "" << QByteArray()
                                     << "Unmatched seperator";
    // The second colon arrives while the value of a is still open, and b is lost.
    QTest::newRow("colon where value expected")
        << QByteArray("a:b:c") << false << "a" << QByteArray() << "Unmatched seperator";
    // The inner call stops at its second colon after making b, while the outer one goes on to e
    // and returns true with the inner error kept.
    QTest::newRow("nested colon failure is not passed on")
        << QByteArray("{\"a\":{b:c:d},\"e\":\"f\"}") << true << "a[b];e=f" << QByteArray() << "Unmatched seperator";
    // The stray bracket is ignored while the group is open, then read as a plain value of its own.
    QTest::newRow("stray closing bracket inside group")
        << QByteArray("{\"a\":\"x\"]}") << true << "a=]" << QByteArray() << "";
    // The length is given because a plain literal would end at its zero byte: 9 bytes of object,
    // ab, the zero byte and cd make 14.
    QTest::newRow("bytes after zero byte ignored")
        << QByteArray("{\"a\":\"x\"}ab\0cd", 14) << true << "a=x" << QByteArray("ab") << "";
    QTest::newRow("plain top-level members") << QByteArray("a:1,b:2") << true << "a=1;b=2" << QByteArray() << "";
    // Names are stored as written, so the backslash stays; only values and the remainder are
    // unescaped.
    QTest::newRow("escaped separator is plain text")
        << QByteArray("a\\:b:1") << true << "a\\:b=1" << QByteArray() << "";
    QTest::newRow("remainder unescaped") << QByteArray("{\"a\":1}x\\\\y\\\"z") << true << "a=1" << QByteArray("x\\y\"z")
                                         << "";
    QTest::newRow("remainder keeps raw UTF-8")
        << QByteArray("{\"a\":1}\xc3\xa9\xe2\x82\xac") << true << "a=1" << QByteArray("\xc3\xa9\xe2\x82\xac") << "";
    QTest::newRow("invalid UTF-8 in remainder reads as replacement characters")
        << QByteArray("{\"a\":1}x\xffy") << true << "a=1" << QByteArray("x\xef\xbf\xbdy") << "";
    // Escaped quotes open no group, and a backslash before a single quote is none of the known
    // escapes, so both stay in the value.
    QTest::newRow("plain token keeps its enclosing pair")
        << QByteArray("{\"a\":\\'x\\'}") << true << "a=\\'x\\'" << QByteArray() << "";
}

void TestJsonParser::parsesIntoTree()
{
    QFETCH(QByteArray, text);
    QFETCH(bool, ok);
    QFETCH(QString, tree);
    QFETCH(QByteArray, remainder);
    QFETCH(QString, error);

    CJsonParser parser;
    parser.reset();
    QCOMPARE(parser.parse(text), ok);
    QCOMPARE(dump(parser.root()), tree);
    QCOMPARE(parser.remainder(), remainder);
    QCOMPARE(parser.errorString(), error);
}

void TestJsonParser::unescapesValues_data()
{
    QTest::addColumn<QString>("escaped");
    QTest::addColumn<QString>("plain");

    QTest::newRow("unicode escape") << "caf\\u00e9" << QString::fromUtf8("caf\xc3\xa9");
    QTest::newRow("unicode escape upper-case hex") << "\\u00C9" << QString::fromUtf8("\xc3\x89");
    // Each escape gives one UTF-16 unit, and the two units side by side form one character.
    QTest::newRow("surrogate pair") << "\\ud83d\\ude00" << QString::fromUtf8("\xf0\x9f\x98\x80");
    QTest::newRow("non-hex unicode escape gives code 0") << "a\\uzzzzb" << QString("a") + QChar(0) + QString("b");
    QTest::newRow("newline, slash, tab") << "a\\nb\\/c\\td"
                                         << "a\nb/c\td";
    QTest::newRow("carriage return removed") << "a\\r\\nb"
                                             << "a\nb";
    QTest::newRow("escaped quote") << "\\\"q\\\""
                                   << "\"q\"";
    QTest::newRow("double backslash") << "C:\\\\new"
                                      << "C:\\new";
    QTest::newRow("escaped backslash before n") << "\\\\n"
                                                << "\\n";
    QTest::newRow("escaped backslash before u") << "\\\\u0041"
                                                << "\\u0041";
    QTest::newRow("four backslashes") << "\\\\\\\\"
                                      << "\\\\";
    QTest::newRow("other escapes stay") << "\\b\\f"
                                        << "\\b\\f";
    QTest::newRow("short unicode escape stays") << "x\\u12"
                                                << "x\\u12";
    QTest::newRow("lone trailing backslash") << "x\\"
                                             << "x\\";
}

void TestJsonParser::unescapesValues()
{
    QFETCH(QString, escaped);
    QFETCH(QString, plain);

    QCOMPARE(CJsonParser::unescape(escaped), plain);
    if (escaped.endsWith(u'\\'))
        return; // would escape the closing quote
    // The same text read as a quoted member value.
    CJsonParser parser;
    QVERIFY(parser.parse("{\"v\":\"" + escaped.toUtf8() + "\"}"));
    QCOMPARE(parser.value("v"), plain);
}

// value() has to take the first match in text order at any depth, so the 7 nested in notes wins
// over the later 3, while item() with false looks at the top level alone.
void TestJsonParser::lookupFollowsTextOrder()
{
    CJsonParser parser;
    QVERIFY(parser.parse("{\"notes\":[{\"id\":\"7\"}],\"id\":\"3\",\"Id\":\"9\"}"));
    QCOMPARE(parser.value("id"), QString("7"));
    QCOMPARE(parser.value("Id"), QString("9"));
    QCOMPARE(parser.value("missing"), QString());
    QCOMPARE(parser.item("id", false)->value, QString("3"));
    QVERIFY(!parser.item("missing", true));

    const CJsonItem *notes = parser.item("notes", false);
    QVERIFY(notes);
    QString out = "untouched";
    QVERIFY(!notes->findValue("missing", out, true));
    QCOMPARE(out, QString("untouched"));
    QVERIFY(notes->findValue("id", out, true));
    QCOMPARE(out, QString("7"));
    // The id sits below an unnamed element node, two levels under notes, so the search of direct
    // children misses it.
    QVERIFY(!notes->findValue("id", out, false));
}

void TestJsonParser::fallbackEntriesOnlyCountWhenReplyLacksThem()
{
    CJsonParser parser;
    QVERIFY(parser.parse("{\"result\":\"0\"}"));
    // These entries come after the parsed ones, so a lookup in order meets the reply's result
    // first and still finds the added error.
    parser.addItem("result", "1");
    parser.addItem("error", "fallback");
    QCOMPARE(parser.value("result"), QString("0"));
    QCOMPARE(parser.value("error"), QString("fallback"));
}

void TestJsonParser::resetEmptiesTreeAndError()
{
    CJsonParser parser;
    QVERIFY(!parser.parse("{\"a\":1"));
    QVERIFY(!parser.errorString().isEmpty());
    // This parse fills the tree and the remainder, so that reset has something to empty in both.
    QVERIFY(parser.parse("{\"a\":1}rest"));
    parser.reset();
    QVERIFY(parser.root().children.isEmpty());
    QVERIFY(parser.errorString().isEmpty());
    QVERIFY(parser.remainder().isEmpty());
}

void TestJsonParser::parseErrorQuotesTheFailingText()
{
    CJsonParser parser;
    // The colon follows an empty name, so x is a value with no node to hold it.
    QVERIFY(!parser.parse(":x"));
    QCOMPARE(parser.errorString(), QString("Parse error: \":x\""));

    // A failing nested call quotes only its own text, and the outer call still succeeds.
    parser.reset();
    QVERIFY(parser.parse("{\"a\":[:x, y],\"b\":\"2\"}"));
    QCOMPARE(parser.errorString(), QString("Parse error: \":x, y\""));
    QCOMPARE(parser.value("b"), QString("2"));
}

void TestJsonParser::deepNestingIsRefused()
{
    const int depth = 100000;
    QByteArray text = "{\"a\":";
    // Recursing once per bracket at this depth could exhaust the call stack; the parser has to
    // answer with an error.
    text += QByteArray(depth, '[') + "1,2" + QByteArray(depth, ']') + "}";
    CJsonParser parser;
    QVERIFY(!parser.parse(text));
    QCOMPARE(parser.errorString(), QString("Nesting too deep"));

    // Nesting within the limit is read in full.
    QByteArray ok = "{\"a\":" + QByteArray(50, '[') + "1,2" + QByteArray(50, ']') + "}";
    parser.reset();
    QVERIFY(parser.parse(ok));
    const CJsonItem *node = parser.item("a", false);
    // The outermost bracket encloses the value of a itself, so 50 brackets make 49 unnamed nodes
    // below it, and the last one holds 1 and 2.
    for (int level = 1; level < 50; ++level) {
        QCOMPARE(node->children.size(), 1);
        node = node->children.first();
    }
    QCOMPARE(dump(*node), QString("1;2"));
}

void TestJsonParser::groupsNestedInStringsAreIgnored()
{
    CJsonParser parser;
    // Brackets inside double quotes are plain text; counted as separators they would unbalance the
    // groups around them.
    QVERIFY(parser.parse("{\"a\":[\"x(\", \"y\"],\"b\":{\"c\":\"}]\"}}"));
    QCOMPARE(dump(parser.root()), QString("a[x(;y];b[c=}]]"));
}

void TestJsonParser::contentAfterObjectComesBackWhole()
{
    QByteArray content;
    for (int i = 0; i < 20000; ++i)
        content += "<p style=\"a:b\">{[(" + QByteArray::number(i) + ")]}</p>";
    CJsonParser parser;
    QVERIFY(parser.parse("{\"action\":\"get_note_content\",\"note_id\":\"4\"}" + content));
    QCOMPARE(parser.value("note_id"), QString("4"));
    QCOMPARE(parser.remainder(), content);
    // The content is full of separators; two children show that none of it entered the tree.
    QCOMPARE(parser.root().children.size(), 2);
}

// The content after the object is read from the bytes, apart from the object; these are the
// places where bytes and the decoded text part ways.
void TestJsonParser::remainderAsTheReferenceReadsIt_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QByteArray>("remainder");

    QTest::newRow("plain") << QByteArray("<p>x</p>") << QByteArray("<p>x</p>");
    QTest::newRow("zero byte ends it") << QByteArray("ab\0cd", 5) << QByteArray("ab");
    // The zero byte ends the content even right after a backslash, which then stays alone.
    QTest::newRow("zero byte after a backslash") << QByteArray("a\\\0\\n", 6) << QByteArray("a\\");
    QTest::newRow("byte order mark kept") << QByteArray("\xef\xbb\xbfx") << QByteArray("\xef\xbb\xbfx");
    QTest::newRow("two byte order marks, escape")
        << QByteArray("\xef\xbb\xbf\xef\xbb\xbf\\n") << QByteArray("\xef\xbb\xbf\xef\xbb\xbf\n");
    QTest::newRow("UTF-8 and escapes") << QByteArray("caf\xc3\xa9 \\t\\u00e9") << QByteArray("caf\xc3\xa9 \t\xc3\xa9");
    QTest::newRow("surrogate pair") << QByteArray("\\ud83d\\ude00") << QByteArray("\xf0\x9f\x98\x80");
    // Removing \r brings the two halves together, so they must be encoded as one character of four
    // bytes and not one by one.
    QTest::newRow("pair joined across a removed \\r")
        << QByteArray("\\ud83d\\r\\ude00") << QByteArray("\xf0\x9f\x98\x80");
    QTest::newRow("lone surrogate") << QByteArray("a\\ud83db") << QByteArray("a?b");
    // The hex escape yields a backslash, which the following n then completes to a newline.
    QTest::newRow("escaped backslash from a hex escape") << QByteArray("\\u005cn") << QByteArray("\n");
    // Four characters are consumed, not four bytes: 0, the two-byte character, 1 and 2 are not all
    // hex, so code 0 results and z is left.
    QTest::newRow("hex escape over a two-byte character")
        << QByteArray("\\u0\xc3\xa9\x31\x32z") << QByteArray("\0z", 2);
    QTest::newRow("short hex escape before a character") << QByteArray("\\u\xc3\xa9") << QByteArray("\\u\xc3\xa9");
    QTest::newRow("not UTF-8") << QByteArray("a\xff\\nb") << QByteArray("a\xef\xbf\xbd\nb");
    QTest::newRow("not UTF-8, no escape") << QByteArray("a\xc3") << QByteArray("a\xef\xbf\xbd");
    // Two and three backslashes before a quote both end as one backslash and the quote.
    QTest::newRow("runs of backslashes before a quote")
        << QByteArray("\\\"|\\\\\"|\\\\\\\"|\\\\") << QByteArray("\"|\\\"|\\\"|\\");
    QTest::newRow("trailing lone backslash") << QByteArray("x\\") << QByteArray("x\\");
}

void TestJsonParser::remainderAsTheReferenceReadsIt()
{
    QFETCH(QByteArray, content);
    QFETCH(QByteArray, remainder);
    // The second head starts with a byte order mark and white space, so the object begins at a
    // different place in the bytes than in the decoded text.
    for (const QByteArray &head :
         {QByteArray("{\"action\":\"get_note_content\",\"result\":0}"), QByteArray("\xef\xbb\xbf {'a':1}")}) {
        CJsonParser parser;
        QVERIFY(parser.parse(head + content));
        QCOMPARE(parser.remainder(), remainder);
        QCOMPARE(checkJsonParser(head + content), QString());
    }
    QCOMPARE(checkUnescape(content), QString());
}

void TestJsonParser::separatorStackPairsKinds()
{
    CSeparatorStack stack;
    QVERIFY(!stack.pop());
    // x is not a separator, so pushing it has no effect.
    stack.push(u'x', 0);
    QVERIFY(stack.isEmpty());
    stack.push(u'[', 1);
    stack.push(u'\'', 2);
    QVERIFY(!stack.topIsDoubleQuote());
    QVERIFY(stack.closesTop(u'\''));
    stack.push(u'"', 3);
    QVERIFY(stack.topIsDoubleQuote());
    QCOMPARE(stack.top().position, 3);
    QCOMPARE(stack.top().kind, 0);
    // Two pops remove the double and the single quote and bring the bracket back to the top.
    QVERIFY(stack.pop());
    QVERIFY(stack.pop());
    QVERIFY(stack.closesTop(u']'));
    QVERIFY(!stack.closesTop(u'}'));
    QCOMPARE(CSeparatorStack::closingOf(CSeparatorStack::kindOf(u'(')), QChar(u')'));
}

QTEST_GUILESS_MAIN(TestJsonParser)
#include "tst_jsonparser.moc"
