// Random-input run of the JSON reader against its literal reference:
//   fuzz_jsonparser [--iterations N] [--seed S]
// Prints the first disagreeing input (hex) and exits 1; a crash or hang shows as such.
#include "JsonParserCheck.h"

#include <QByteArray>
#include <QCoreApplication>
#include <QRandomGenerator>
#include <QStringList>

#include <cstdio>

namespace {

// Well-formed answers and one loosely written text for mutated() to damage, so that inputs reach
// nested groups and remainders that random characters rarely form.
const QList<QByteArray> seeds{
    "{\"action\":\"login\",\"result\":0,\"error\":\"\",\"user_id\":5,\"user_name\":\"a\",\"login_token\":\"ab12\"}",
    "{\"action\":\"get_note_list_by_offset\",\"result\":0,\"notes\":[{\"id\":1,\"type\":2,\"set_at\":"
    "\"2012-10-10 18:42:05\",\"title\":\"t \\\"q\\\" \\\\ \\u00e9\",\"md5\":\"abc\",\"attachments\":"
    "[{\"id\":3,\"filename\":\"f\",\"md5\":\"m\"}]},{\"id\":2,\"attachments\":[]}]}",
    "{\"action\":\"get_note_content\",\"result\":0,\"note_id\":4}<p style=\"a:b\">x\\\\y {[(\"z\")]}</p>",
    "{'a':['x',(1,2),{b:c}],\"d\":[5],\"e\":[]}tail",
};

// Repeated characters weigh the draw: the backslash fills 3 of the 32 places, the quotes, colon
// and comma 2 each.
const QByteArray alphabet = "{}[]()\"\"''::,,\\\\\\unrt/ aZ09-.\t\r\n";

// Draws up to 199 pieces: 90 in 100 from the alphabet, 5 a two-byte character, 2 a byte of any
// value and 3 a zero byte, which ends the text the reference reads.
QByteArray randomText(QRandomGenerator &random)
{
    QByteArray text;
    const int length = random.bounded(200);
    for (int i = 0; i < length; ++i) {
        const int pick = random.bounded(100);
        if (pick < 90)
            text += alphabet.at(random.bounded(int(alphabet.size())));
        else if (pick < 95)
            text += "\xc3\xa9";
        else if (pick < 97)
            text += char(random.bounded(256));
        else
            text += '\0';
    }
    return text;
}

// Makes one to six edits on a copy of a seed: replace a byte, insert one before an existing byte,
// or remove up to four.
QByteArray mutated(QRandomGenerator &random)
{
    QByteArray text = seeds.at(random.bounded(int(seeds.size())));
    const int edits = 1 + random.bounded(6);
    // An emptied text stops the edits, since there is no position left to draw.
    for (int i = 0; i < edits && !text.isEmpty(); ++i) {
        const int at = random.bounded(int(text.size()));
        switch (random.bounded(3)) {
        case 0:
            text[at] = alphabet.at(random.bounded(int(alphabet.size())));
            break;
        case 1:
            text.insert(at, alphabet.at(random.bounded(int(alphabet.size()))));
            break;
        default:
            text.remove(at, 1 + random.bounded(4));
        }
    }
    return text;
}

// Text dense in escapes: hex digits that make surrogates, the letters of the other escapes,
// characters of two to four bytes, a byte order mark and bytes that are no UTF-8.
QByteArray escapeText(QRandomGenerator &random)
{
    // Pieces join into escapes across draws: a backslash, u, d8 and 3d spell half of a surrogate
    // pair, and 00 with 5c a backslash written in hex. Repeated entries make the start of an
    // escape more likely.
    static const QList<QByteArray> pieces{"\\",
                                          "\\",
                                          "\\",
                                          "u",
                                          "u",
                                          "d8",
                                          "3d",
                                          "dc",
                                          "de",
                                          "00",
                                          "5c",
                                          "6e",
                                          "0",
                                          "a",
                                          "F",
                                          "n",
                                          "t",
                                          "r",
                                          "/",
                                          "\"",
                                          "x",
                                          " ",
                                          "\xc3\xa9",
                                          "\xe2\x82\xac",
                                          "\xf0\x9f\x98\x80",
                                          "\xef\xbb\xbf",
                                          "\xff",
                                          "\xc3",
                                          "\xed\xa0\x80"};
    QByteArray text;
    const int length = random.bounded(40);
    for (int i = 0; i < length; ++i)
        text += pieces.at(random.bounded(int(pieces.size())));
    return text;
}

// Deep or long inputs that only the reader itself (not the reference) is run on.
QByteArray stress(QRandomGenerator &random)
{
    const int depth = 1 + random.bounded(3000);
    QByteArray open;
    QByteArray close;
    for (int i = 0; i < depth; ++i) {
        const int kind = random.bounded(4);
        // Opener and closer share the index kind, and prepending the closer mirrors the order, so
        // [ then { closes with } then ]. A single quote directly inside another closes it, so the
        // depth reached can be less than the count drawn.
        open += "[{('"[kind];
        close.prepend("]})'"[kind]);
        if (random.bounded(4) == 0)
            open += ",";
    }
    return "{\"a\":" + open + "1:2" + close + "}" + randomText(random);
}

} // namespace

int main(int argc, char **argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    qint64 iterations = 20000;
    quint32 seed = 1;
    // Options are read in pairs; a last option without a value is passed over and its default
    // stays.
    for (qsizetype i = 1; i + 1 < args.size(); i += 2) {
        if (args.at(i) == u"--iterations")
            iterations = args.at(i + 1).toLongLong();
        else if (args.at(i) == u"--seed")
            seed = args.at(i + 1).toUInt();
    }

    // One generator feeds all draws, so a seed repeats the whole run, and an added or removed draw
    // changes the inputs after it.
    QRandomGenerator random(seed);
    for (qint64 n = 0; n < iterations; ++n) {
        const int kind = random.bounded(20);
        // Of the 20 kinds, 0 to 9 are random text, 10 to 18 mutated seeds and 19 stress.
        QByteArray input = kind < 10 ? randomText(random) : kind < 19 ? mutated(random) : stress(random);
        QString why = checkJsonParser(input);
        if (why.isEmpty())
            why = checkUnescape(input);
        if (why.isEmpty()) {
            input = escapeText(random);
            why = checkUnescape(input);
        }
        // Kinds 0, 4, 8, 12 and 16 get here, about a quarter of the runs; input is the escape text
        // checked just above.
        if (why.isEmpty() && kind % 4 == 0) { // the escapes also as the content after an answer's object
            input = "{\"action\":\"get_note_content\",\"result\":0}" + input;
            why = checkJsonParser(input);
        }
        // input is the text that failed, as it is replaced only after the earlier check agreed.
        if (!why.isEmpty()) {
            std::printf("iteration %lld disagrees: %s\ninput (hex): %s\n", static_cast<long long>(n), qPrintable(why),
                        input.toHex().constData());
            return 1;
        }
    }
    std::printf("%lld inputs, seed %u: reader and reference agree\n", static_cast<long long>(iterations), seed);
    return 0;
}
