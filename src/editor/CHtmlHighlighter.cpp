/*
 * Colours HTML source line by line with a small state machine whose states are plain text, inside
 * a tag and inside a comment. Qt hands over each line with the state the previous one ended in.
 * The loop in highlightBlock() passes the line to the helper for the current state, and each
 * helper colours its stretch, updates the state and returns where the next one starts. The state
 * left at the end is stored, so tags and comments can span lines.
 */
#include "CHtmlHighlighter.h"

#include <QColor>

CHtmlHighlighter::CHtmlHighlighter(QTextDocument *document)
    : QSyntaxHighlighter(document)
{
    QTextCharFormat entity;
    entity.setForeground(QColor(0, 128, 0));
    setFormatFor(Entity, entity);

    QTextCharFormat tag;
    tag.setForeground(QColor(136, 18, 128));
    setFormatFor(Tag, tag);

    QTextCharFormat quote;
    quote.setForeground(QColor(26, 26, 166));
    setFormatFor(Quote, quote);

    QTextCharFormat comment;
    comment.setForeground(QColor(128, 10, 74));
    comment.setFontItalic(true);
    setFormatFor(Comment, comment);
}

void CHtmlHighlighter::setFormatFor(int construct, const QTextCharFormat &format)
{
    if (construct < 0 || construct >= int(m_formats.size()))
        return;
    m_formats[size_t(construct)] = format;
    // Runs over the whole document again, so a changed format shows at once in text already
    // coloured.
    rehighlight();
}

QTextCharFormat CHtmlHighlighter::formatFor(int construct) const
{
    if (construct < 0 || construct >= int(m_formats.size()))
        return {};
    return m_formats[size_t(construct)];
}

void CHtmlHighlighter::highlightBlock(const QString &text)
{
    int state = previousBlockState();
    const int len = int(text.length());
    if (len == 0) {
        // An empty line has to pass the state on, or a comment containing a blank line would end
        // there.
        setCurrentBlockState(state);
        return;
    }

    int start = 0;
    for (;;) {
        int i = 0;
        if (state == InComment)
            i = highlightComment(text, start, state);
        else if (state == InTag)
            i = highlightTag(text, start, state);
        else {
            i = highlightNormal(text, start, state);
            if (i < 0) // plain text up to the end of the line
                break;
        }
        // The helpers read at start without a check, so a line used up exactly must stop here.
        if (i >= len)
            break;
        start = i;
    }
    // When this value differs from the stored one, Qt goes on to the next line, so opening a
    // comment recolours the lines below.
    setCurrentBlockState(state);
}

int CHtmlHighlighter::highlightComment(const QString &text, int start, int &state)
{
    const int len = int(text.length());
    int i = len;
    const int end = int(text.indexOf(QLatin1String("-->"), start));
    if (end >= 0) {
        state = NormalState;
        i = end + 3;
    }
    setFormat(start, i - start, m_formats[Comment]);
    return i;
}

int CHtmlHighlighter::highlightTag(const QString &text, int start, int &state)
{
    const int len = int(text.length());
    int quoteStart = -1;
    // i stays one past the character examined. For <a b="c">, 0 to 5 get the tag format, 6 the
    // quote format, and 7 to 8 the tag format again.
    int i = start + 1;
    for (;;) {
        const QChar ch = text.at(i - 1);
        if (quoteStart < 0) {
            if (ch == QLatin1Char('"')) {
                quoteStart = i;
                setFormat(start, i - start, m_formats[Tag]);
            } else if (ch == QLatin1Char('>')) {
                state = NormalState;
                break;
            }
        } else if (ch == QLatin1Char('"')) {
            setFormat(quoteStart, i - 1 - quoteStart, m_formats[Quote]);
            // the closing quote belongs to the tag again
            start = i - 1;
            quoteStart = -1;
        }
        if (i >= len)
            break;
        ++i;
    }
    if (quoteStart < 0)
        setFormat(start, i - start, m_formats[Tag]);
    else // the line ends inside a quoted value; the quote is not carried on
        setFormat(quoteStart, i - quoteStart, m_formats[Quote]);
    return i;
}

// Returns the position of the next "<" (with the new state set), or -1 when
// the line holds no further markup.
int CHtmlHighlighter::highlightNormal(const QString &text, int start, int &state)
{
    const int len = int(text.length());
    int i = start;
    while (i < len) {
        const QChar ch = text.at(i);
        if (ch == QLatin1Char('<')) {
            // Near the end of the line mid() returns fewer characters, so a cut-off "<!-" counts
            // as a tag.
            state = text.mid(i, 4) == QLatin1String("<!--") ? InComment : InTag;
            return i;
        }
        if (ch == QLatin1Char('&')) {
            int end = int(text.indexOf(QLatin1Char(';'), i));
            end = end < 0 ? len : end + 1;
            setFormat(i, end - i, m_formats[Entity]);
            i = end;
            continue;
        }
        ++i;
    }
    return -1;
}
