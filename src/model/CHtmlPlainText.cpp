/*
 * Turns a note's HTML into plain text in a single pass from left to right. At each position the
 * scanner takes a comment, a tag, an entity or a run of ordinary characters, and moves on past it.
 * Tags yield no text of their own, but block tags leave a line break, and some elements are
 * dropped together with their content. Malformed markup raises no error: what does not look like a
 * tag or a known entity stays in the text as written. The only state is the output and the name of
 * the element being skipped, both local to the call.
 */
#include "CHtmlPlainText.h"

#include <QByteArray>

#include <cstring>

namespace {

bool isAsciiLetter(QChar c)
{
    return (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z'));
}

bool isTagNameChar(QChar c)
{
    // Digits are needed for names such as h1, which would otherwise be read as "h" and not be
    // found among the block elements.
    return isAsciiLetter(c) || (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || c == QLatin1Char('-')
           || c == QLatin1Char(':');
}

// Elements whose whole content is not text to read.
bool isSkippedElement(QStringView name)
{
    // The four names below have 4 to 6 letters, so most other tags are turned away by length
    // alone. A longer name added to the list needs this range widened.
    if (name.size() < 4 || name.size() > 6)
        return false;
    return name.compare(QLatin1String("head"), Qt::CaseInsensitive) == 0
           || name.compare(QLatin1String("style"), Qt::CaseInsensitive) == 0
           || name.compare(QLatin1String("script"), Qt::CaseInsensitive) == 0
           || name.compare(QLatin1String("title"), Qt::CaseInsensitive) == 0;
}

bool isBlockElement(QStringView name)
{
    // Sized views: every tag of every note is looked up here.
    static const QLatin1String blocks[] = {
        QLatin1String("p"),  QLatin1String("br"),    QLatin1String("div"),        QLatin1String("li"),
        QLatin1String("tr"), QLatin1String("td"),    QLatin1String("th"),         QLatin1String("h1"),
        QLatin1String("h2"), QLatin1String("h3"),    QLatin1String("h4"),         QLatin1String("h5"),
        QLatin1String("h6"), QLatin1String("hr"),    QLatin1String("pre"),        QLatin1String("ul"),
        QLatin1String("ol"), QLatin1String("table"), QLatin1String("blockquote"), QLatin1String("dt"),
        QLatin1String("dd"), QLatin1String("body")};
    for (const QLatin1String block : blocks) {
        // Comparing sizes first avoids the slower case-insensitive comparison for names that
        // cannot match.
        if (block.size() == name.size() && name.compare(block, Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

struct NamedEntity
{
    const char *name;
    char16_t value;
};

// The entities editors and mail programs commonly write; others are left as typed.
const NamedEntity kEntities[] = {
    {"amp", u'&'},      {"lt", u'<'},       {"gt", u'>'},       {"quot", u'"'},     {"apos", u'\''},
    {"nbsp", u' '},     {"ensp", u' '},     {"emsp", u' '},     {"thinsp", u' '},   {"copy", 0x00A9},
    {"reg", 0x00AE},    {"trade", 0x2122},  {"deg", 0x00B0},    {"plusmn", 0x00B1}, {"times", 0x00D7},
    {"divide", 0x00F7}, {"middot", 0x00B7}, {"para", 0x00B6},   {"sect", 0x00A7},   {"euro", 0x20AC},
    {"pound", 0x00A3},  {"yen", 0x00A5},    {"cent", 0x00A2},   {"laquo", 0x00AB},  {"raquo", 0x00BB},
    {"lsquo", 0x2018},  {"rsquo", 0x2019},  {"ldquo", 0x201C},  {"rdquo", 0x201D},  {"ndash", 0x2013},
    {"mdash", 0x2014},  {"hellip", 0x2026}, {"bull", 0x2022},   {"shy", 0x00AD},    {"auml", 0x00E4},
    {"ouml", 0x00F6},   {"uuml", 0x00FC},   {"Auml", 0x00C4},   {"Ouml", 0x00D6},   {"Uuml", 0x00DC},
    {"szlig", 0x00DF},  {"eacute", 0x00E9}, {"egrave", 0x00E8}, {"agrave", 0x00E0}, {"ccedil", 0x00E7},
    {"Eacute", 0x00C9}, {"aacute", 0x00E1}, {"iacute", 0x00ED}, {"oacute", 0x00F3}, {"uacute", 0x00FA},
    {"ntilde", 0x00F1}, {"Ntilde", 0x00D1}, {"ecirc", 0x00EA},  {"acirc", 0x00E2},  {"ocirc", 0x00F4},
};

// Decodes the entity starting at html[pos] == '&'. Returns its length, 0 when it is no entity.
int decodeEntity(QStringView html, qsizetype pos, QString &out)
{
    // Allows at most 32 characters between '&' and ';', so a stray '&' in long text does not start
    // a long search.
    const qsizetype limit = std::min<qsizetype>(html.size(), pos + 34);
    qsizetype end = pos + 1;
    while (end < limit && html.at(end) != QLatin1Char(';') && html.at(end) != QLatin1Char('&')
           && !html.at(end).isSpace() && html.at(end) != QLatin1Char('<'))
        ++end;
    // Without a closing ';', or with nothing before it, the '&' is ordinary text. Nothing has been
    // appended to out yet, which the caller relies on when it gets 0.
    if (end >= limit || html.at(end) != QLatin1Char(';') || end == pos + 1)
        return 0;
    const QStringView body = html.mid(pos + 1, end - pos - 1);
    if (body.startsWith(QLatin1Char('#'))) {
        bool ok = false;
        uint code = 0;
        if (body.size() > 1 && (body.at(1) == QLatin1Char('x') || body.at(1) == QLatin1Char('X')))
            code = body.mid(2).toUInt(&ok, 16);
        else
            code = body.mid(1).toUInt(&ok, 10);
        // Zero, surrogate halves and values beyond the Unicode range are not characters, so such a
        // reference stays in the text as typed.
        if (!ok || code == 0 || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return 0;
        // A no-break space written as a number becomes a plain space, just like one that stands
        // directly in the text.
        if (code == 0xA0)
            code = ' ';
        // Going through UCS-4 lets code points above 0xFFFF come out as the surrogate pair QString
        // needs.
        const char32_t c = code;
        out += QString::fromUcs4(&c, 1);
        // Counts the '&' and the ';' too: for "&#65;" end - pos is 4 and the result is 5.
        return int(end - pos + 1);
    }
    const QByteArray name = body.toLatin1();
    for (const NamedEntity &entity : kEntities) {
        // The comparison is case-sensitive on purpose of the table, where "Auml" and "auml" are
        // different letters.
        if (std::strcmp(entity.name, name.constData()) == 0) {
            out += QChar(entity.value);
            return int(end - pos + 1);
        }
    }
    return 0;
}

// From html[pos] == '<' to just after the tag's closing '>', quoted attribute values included.
qsizetype tagEnd(QStringView html, qsizetype pos)
{
    // Null while outside quotes, otherwise the quote character that has to come again to end the
    // value. A '>' inside quotes, as in title="a > b", therefore does not end the tag.
    QChar quote;
    for (qsizetype i = pos + 1; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
        } else if (c == QLatin1Char('"') || c == QLatin1Char('\'')) {
            quote = c;
        } else if (c == QLatin1Char('>')) {
            return i + 1;
        }
    }
    // A tag that is never closed takes the rest of the input with it, so the caller's loop ends
    // there.
    return html.size();
}

} // namespace

QString CHtmlPlainText::fromContent(const QByteArray &content)
{
    // Content is read only up to its first zero byte, or whole when it has none.
    const qsizetype zero = content.indexOf('\0');
    return fromHtml(QString::fromUtf8(zero < 0 ? content : content.left(zero)));
}

QString CHtmlPlainText::fromHtml(QStringView html)
{
    QString out;
    out.reserve(html.size() / 2);
    // Name of the element whose content is skipped, empty while reading text.
    QString skipping;
    qsizetype pos = 0;
    const qsizetype size = html.size();
    while (pos < size) {
        const QChar c = html.at(pos);
        if (c == QLatin1Char('<') && pos + 1 < size) {
            // Tested before tags and also while skipping, so tags inside a comment are never seen.
            // An unclosed comment runs to the end.
            if (html.mid(pos, 4) == QLatin1String("<!--")) {
                const qsizetype close = html.indexOf(QLatin1String("-->"), pos + 4);
                pos = close < 0 ? size : close + 3;
                continue;
            }
            const QChar next = html.at(pos + 1);
            const bool closing = next == QLatin1Char('/');
            // A '<' followed by anything else, as in "a < b", is no tag and falls through to be
            // kept as text.
            if (closing || isAsciiLetter(next) || next == QLatin1Char('!') || next == QLatin1Char('?')) {
                const qsizetype nameStart = pos + (closing ? 2 : 1);
                qsizetype nameEnd = nameStart;
                while (nameEnd < size && isTagNameChar(html.at(nameEnd)))
                    ++nameEnd;
                const QStringView name = html.mid(nameStart, nameEnd - nameStart);
                const qsizetype end = tagEnd(html, pos);
                const bool selfClosing = end >= 2 && html.at(end - 2) == QLatin1Char('/');
                // While skipping, only the closing tag of the same name ends it. Other tags are
                // passed over and add no line break.
                if (!skipping.isEmpty()) {
                    if (closing && name.compare(skipping, Qt::CaseInsensitive) == 0)
                        skipping.clear();
                } else if (!closing && !selfClosing && isSkippedElement(name)) {
                    skipping = name.toString();
                } else if (isBlockElement(name) && !out.isEmpty() && !out.endsWith(QLatin1Char('\n'))) {
                    // Opening and closing tags both come here, and a break is added only after
                    // text that does not already end in one. "<p>a</p><p>b</p>" thus gives "a",
                    // one break, "b", and the final break is trimmed at the end.
                    out += QLatin1Char('\n');
                }
                pos = end;
                continue;
            }
        }
        if (!skipping.isEmpty()) {
            ++pos;
            continue;
        }
        if (c == QLatin1Char('&')) {
            // A length of 0 means nothing was appended; the '&' then reaches the single-character
            // step at the end of the loop.
            const int length = decodeEntity(html, pos, out);
            if (length > 0) {
                pos += length;
                continue;
            }
        }
        // The run of plain characters up to the next markup goes in at once.
        qsizetype run = pos;
        while (run < size) {
            const char16_t u = html.at(run).unicode();
            if (u == '<' || u == '&' || u == 0xA0)
                break;
            ++run;
        }
        // The run is empty when the current character is itself a '<', '&' or no-break space that
        // was not handled above.
        if (run > pos) {
            out += html.mid(pos, run - pos);
            pos = run;
            continue;
        }
        // Takes exactly one such character, which keeps the loop moving forward.
        out += c.unicode() == 0xA0 ? QChar(QLatin1Char(' ')) : c;
        ++pos;
    }
    // Removes the breaks left by closing block tags, and any the text itself ended with.
    while (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}
