/*
 * Makes the HTML of a note, either from plain text or by filtering existing markup. The filter
 * walks its input once from left to right: text is copied, comments and declarations are skipped,
 * and a tag is either dropped or written anew from its name and the attributes that pass the
 * checks. Attribute values are judged in decoded form but written from their source text.
 * Malformed input is not an error: an unreadable tag start becomes text, and an unclosed comment
 * or an unclosed element dropped with its content takes the rest with it.
 */
#include "CIcalHtml.h"

#include <QList>

namespace {

// Left out together with everything inside them.
bool dropsContent(QStringView tag)
{
    static const char *const names[] = {"script",   "style",    "iframe",  "object",   "applet", "svg",  "math",
                                        "noscript", "template", "noembed", "noframes", "xml",    "title"};
    for (const char *name : names) {
        if (tag.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// Left out, their content kept.
bool dropsTag(QStringView tag)
{
    static const char *const names[] = {"embed",  "link",   "meta",     "base",   "form",   "frame", "frameset",
                                        "input",  "button", "textarea", "select", "option", "audio", "video",
                                        "source", "track",  "portal",   "param",  "head"};
    for (const char *name : names) {
        if (tag.compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return true;
    }
    return false;
}

// What a reference's value really starts with: browsers skip blanks and control characters.
QString schemeOf(const QString &value)
{
    // Stops at 21 characters, enough for the longest prefix tested, "data:image/svg" with 14. "
    // Java Script:x" becomes "javascript:x".
    QString compact;
    for (const QChar c : value) {
        if (c.unicode() > 0x20)
            compact.append(c.toLower());
        if (compact.size() > 20)
            break;
    }
    return compact;
}

// SVG is refused although it is an image, since it is a document that can hold scripts:
// data:image/png passes, data:image/svg+xml does not.
bool isDataImage(const QString &value)
{
    const QString start = schemeOf(value);
    return start.startsWith(QLatin1String("data:image/")) && !start.startsWith(QLatin1String("data:image/svg"));
}

// Expects a lower-case name and a value whose numeric character references are already decoded.
// The first rule that applies decides: names refused outright, then href, the loading attributes,
// style, and last the value of anything else.
bool keepsAttribute(const QString &name, const QString &value)
{
    if (name.startsWith(QLatin1String("on")) || name == QLatin1String("formaction") || name == QLatin1String("action")
        || name.contains(QLatin1Char(':')) || name == QLatin1String("srcdoc"))
        return false;
    // Only the listed starts pass, so a relative path such as "notes.html" is dropped, while
    // "#part" stays.
    if (name == QLatin1String("href")) {
        const QString start = schemeOf(value);
        return start.startsWith(QLatin1String("http:")) || start.startsWith(QLatin1String("https:"))
               || start.startsWith(QLatin1String("mailto:")) || start.startsWith(QLatin1Char('#'));
    }
    static const char *const loaded[] = {"src",      "background", "srcset", "lowsrc", "dynsrc",   "poster",
                                         "longdesc", "usemap",     "cite",   "data",   "codebase", "ping"};
    for (const char *attribute : loaded) {
        if (name == QLatin1String(attribute))
            return name == QLatin1String("src") && isDataImage(value);
    }
    if (name == QLatin1String("style")) {
        // A style is kept or dropped whole. A backslash is enough to drop it, since a CSS escape
        // can spell a word the search would miss: \75rl( means url(.
        const QString lower = value.toLower();
        return !lower.contains(QLatin1String("url(")) && !lower.contains(QLatin1String("expression("))
               && !lower.contains(QLatin1String("@import")) && !lower.contains(QLatin1String("behavior"))
               && !lower.contains(QLatin1String("\\"));
    }
    // Anything else holding a script-like value.
    const QString start = schemeOf(value);
    return !start.startsWith(QLatin1String("javascript:")) && !start.startsWith(QLatin1String("vbscript:"));
}

// Leaves '&' alone, because the value still has its entities in place and "a&amp;b" would become
// "a&amp;amp;b". Double quotes must go, as a value read from single quotes may hold them and is
// written back between double ones.
QString escapedAttribute(const QString &value)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        if (c == QLatin1Char('"'))
            out += QLatin1String("&quot;");
        else if (c == QLatin1Char('<'))
            out += QLatin1String("&lt;");
        else if (c == QLatin1Char('>'))
            out += QLatin1String("&gt;");
        else
            out += c;
    }
    return out;
}

bool isNameChar(QChar c)
{
    return c.isLetterOrNumber() || c == QLatin1Char('-') || c == QLatin1Char('_') || c == QLatin1Char(':');
}

// One tag as read, with attribute values in their source form and order. It has to be new for each
// readTag call, which adds to the list without clearing it, and is not to be used when that call
// returns false.
struct Tag
{
    QString name; // lower case
    bool closing = false;
    bool selfClosing = false;
    QList<QPair<QString, QString>> attributes;
    qsizetype end = 0; // just after '>'
};

// Reads the tag at html[at] == '<'; false when it is not one (a lone '<' is text).
bool readTag(QStringView html, qsizetype at, Tag *tag)
{
    qsizetype i = at + 1;
    const qsizetype n = html.size();
    if (i < n && html[i] == QLatin1Char('/')) {
        tag->closing = true;
        ++i;
    }
    const qsizetype nameStart = i;
    while (i < n && isNameChar(html[i]))
        ++i;
    // A name has to begin with a letter, so "<3" and "< b" stay text.
    if (i == nameStart || !html[nameStart].isLetter())
        return false;
    tag->name = html.mid(nameStart, i - nameStart).toString().toLower();
    while (i < n) {
        // A slash makes the tag self-closing only when no attribute follows it; a later attribute
        // takes the mark back below.
        while (i < n && (html[i].isSpace() || html[i] == QLatin1Char('/'))) {
            if (html[i] == QLatin1Char('/'))
                tag->selfClosing = true;
            ++i;
        }
        if (i >= n)
            return false;
        if (html[i] == QLatin1Char('>')) {
            tag->end = i + 1;
            return true;
        }
        tag->selfClosing = false;
        const qsizetype attributeStart = i;
        while (i < n && !html[i].isSpace() && html[i] != QLatin1Char('=') && html[i] != QLatin1Char('>')
               && html[i] != QLatin1Char('/'))
            ++i;
        QString name = html.mid(attributeStart, i - attributeStart).toString().toLower();
        while (i < n && html[i].isSpace())
            ++i;
        QString value;
        if (i < n && html[i] == QLatin1Char('=')) {
            ++i;
            while (i < n && html[i].isSpace())
                ++i;
            if (i < n && (html[i] == QLatin1Char('"') || html[i] == QLatin1Char('\''))) {
                const QChar quote = html[i++];
                const qsizetype valueStart = i;
                // Blanks and '>' belong to a quoted value, so title="a > b" does not end the tag.
                // Without the closing quote the whole tag counts as unreadable.
                while (i < n && html[i] != quote)
                    ++i;
                if (i >= n)
                    return false;
                value = html.mid(valueStart, i - valueStart).toString();
                ++i;
            } else {
                const qsizetype valueStart = i;
                // A slash does not end an unquoted value: href=x/ has the value "x/" and leaves
                // the tag not self-closing.
                while (i < n && !html[i].isSpace() && html[i] != QLatin1Char('>'))
                    ++i;
                value = html.mid(valueStart, i - valueStart).toString();
            }
        }
        if (!name.isEmpty())
            tag->attributes.append({name, value});
    }
    return false;
}

// Entities a value may hide a scheme behind ("&#106;avascript:"), decoded for the check only.
QString decodedForCheck(const QString &value)
{
    if (!value.contains(QLatin1Char('&')))
        return value;
    QString out;
    for (qsizetype i = 0; i < value.size(); ++i) {
        // Replaces a numeric reference, decimal or hexadecimal, by its character: "&#106;" and
        // "&#x6a;" both give "j".
        if (value[i] == QLatin1Char('&') && i + 2 < value.size() && value[i + 1] == QLatin1Char('#')) {
            qsizetype j = i + 2;
            const bool hex = j < value.size() && (value[j] == QLatin1Char('x') || value[j] == QLatin1Char('X'));
            if (hex)
                ++j;
            const qsizetype digits = j;
            while (j < value.size() && (hex ? isxdigit(value[j].toLatin1()) : value[j].isDigit()))
                ++j;
            bool ok = false;
            const uint code = value.mid(digits, j - digits).toUInt(&ok, hex ? 16 : 10);
            // Zero, missing digits and codes beyond the Unicode range leave the text as it stands,
            // '&' included.
            if (ok && code > 0 && code < 0x110000) {
                out += QString::fromUcs4(reinterpret_cast<const char32_t *>(&code), 1);
                // The semicolon may be missing. i is left on the last character used, as the loop
                // then steps past it.
                i = (j < value.size() && value[j] == QLatin1Char(';')) ? j : j - 1;
                continue;
            }
        }
        out += value[i];
    }
    return out;
}

} // namespace

QString CIcalHtml::paragraphs(const QString &text)
{
    QString normal = text;
    // The pairs must go first: replacing single carriage returns before them would turn each pair
    // into two breaks, and so into a paragraph end.
    if (normal.contains(QLatin1Char('\r'))) {
        normal.replace(QLatin1String("\r\n"), QLatin1String("\n"));
        normal.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    }
    // Escaped and broken in one pass, straight into the result: imports do this per note.
    QString html;
    html.reserve(normal.size() + normal.size() / 8 + 16);
    // The parts are views into normal, which must stay unchanged while they are used. Three breaks
    // in a row leave a part that begins with a break, which trimming takes away.
    const QList<QStringView> blocks = QStringView(normal).split(u"\n\n", Qt::SkipEmptyParts);
    for (const QStringView block : blocks) {
        const QStringView trimmed = block.trimmed();
        if (trimmed.isEmpty())
            continue;
        html += QLatin1String("<p>");
        // Start of the text not copied yet. Plain characters only move i on; a special one copies
        // the run before it, then its replacement. "a<b" gives "a", "&lt;" and, after the loop,
        // "b".
        qsizetype run = 0;
        for (qsizetype i = 0; i < trimmed.size(); ++i) {
            const char16_t c = trimmed[i].unicode();
            const char *replacement = nullptr;
            switch (c) {
            case u'<':
                replacement = "&lt;";
                break;
            case u'>':
                replacement = "&gt;";
                break;
            case u'&':
                replacement = "&amp;";
                break;
            case u'"':
                replacement = "&quot;";
                break;
            case u'\n':
                replacement = "<br />";
                break;
            default:
                continue;
            }
            html += trimmed.mid(run, i - run);
            html += QLatin1String(replacement);
            run = i + 1;
        }
        html += trimmed.mid(run);
        html += QLatin1String("</p>");
    }
    return html;
}

QString CIcalHtml::sanitise(QStringView html)
{
    QString out;
    out.reserve(html.size());
    const qsizetype n = html.size();
    qsizetype i = 0;
    while (i < n) {
        if (html[i] != QLatin1Char('<')) {
            qsizetype next = html.indexOf(QLatin1Char('<'), i);
            if (next < 0)
                next = n;
            out += html.mid(i, next - i);
            i = next;
            continue;
        }
        // Comments are tested before the other "<!" forms because they may contain '>' and end
        // only at "-->".
        if (html.mid(i, 4) == QLatin1String("<!--")) {
            const qsizetype close = html.indexOf(QLatin1String("-->"), i + 4);
            i = close < 0 ? n : close + 3;
            continue;
        }
        if (i + 1 < n && (html[i + 1] == QLatin1Char('!') || html[i + 1] == QLatin1Char('?'))) {
            // Doctype, processing instructions, CDATA: nothing a note needs.
            const qsizetype close = html.indexOf(QLatin1Char('>'), i);
            i = close < 0 ? n : close + 1;
            continue;
        }
        Tag tag;
        // Only the '<' is used up, and reading goes on at the next character: "a < b" becomes "a
        // &lt; b".
        if (!readTag(html, i, &tag)) {
            out += QLatin1String("&lt;");
            ++i;
            continue;
        }
        i = tag.end;
        if (dropsContent(tag.name)) {
            if (!tag.closing && !tag.selfClosing) {
                // Up to the matching end tag, or everything when it has none.
                const QString close = QLatin1String("</") + tag.name;
                qsizetype at = i;
                qsizetype found = -1;
                while ((at = html.indexOf(close, at, Qt::CaseInsensitive)) >= 0) {
                    const qsizetype after = at + close.size();
                    // The name has to end here, so "</scripts" does not close a script.
                    if (after >= n || !isNameChar(html[after])) {
                        found = at;
                        break;
                    }
                    at = after;
                }
                if (found < 0) {
                    i = n;
                } else {
                    const qsizetype gt = html.indexOf(QLatin1Char('>'), found);
                    i = gt < 0 ? n : gt + 1;
                }
            }
            continue;
        }
        if (dropsTag(tag.name))
            continue;
        if (tag.closing) {
            out += QLatin1String("</") + tag.name + QLatin1Char('>');
            continue;
        }
        QString kept;
        bool hasSource = false;
        for (const auto &[name, value] : std::as_const(tag.attributes)) {
            // Decoding serves the check alone; the line written below takes the value as the
            // source had it.
            if (!keepsAttribute(name, decodedForCheck(value)))
                continue;
            // Set only by a src that passed the check, so an img with an https source is left out
            // below and one with a PNG data URI stays.
            hasSource = hasSource || name == QLatin1String("src");
            kept += QLatin1Char(' ') + name + QLatin1String("=\"") + escapedAttribute(value) + QLatin1Char('"');
        }
        // A picture whose remote source was taken out would only show as a broken frame.
        if (tag.name == QLatin1String("img") && !hasSource)
            continue;
        out += QLatin1Char('<') + tag.name + kept + (tag.selfClosing ? QLatin1String(" />") : QLatin1String(">"));
    }
    return out;
}
