#include "CJsonParser.h"

namespace {

constexpr QChar backslash = u'\\';

bool isPrecededByBackslash(const QString &s, qsizetype i)
{
    return i > 0 && s.at(i - 1) == backslash;
}

int hexDigit(QChar c)
{
    const char16_t u = c.unicode();
    if (u >= u'0' && u <= u'9')
        return u - u'0';
    if (u >= u'a' && u <= u'f')
        return u - u'a' + 10;
    if (u >= u'A' && u <= u'F')
        return u - u'A' + 10;
    return -1;
}

// One unescaping rule over the whole text. `match` looks at the backslash at i and returns how
// many characters it replaces (0 = none) and their replacement. The text between matches is
// copied in bulk, so megabytes of content cost a few block copies.
template<typename Match>
QString replaceEscapes(const QString &s, Match match)
{
    // Nothing is allocated until the first escape that the rule replaces.
    QString replacement;
    qsizetype used = 0;
    qsizetype i = s.indexOf(backslash);
    while (i >= 0 && (used = match(i, replacement)) == 0)
        i = s.indexOf(backslash, i + 1);
    if (i < 0)
        return s;

    QString out;
    out.reserve(s.size());
    const QStringView view(s);
    qsizetype copied = 0;
    while (i >= 0) {
        if (used > 0) {
            out.append(view.mid(copied, i - copied));
            out.append(replacement);
            copied = i + used;
            i = s.indexOf(backslash, copied);
        } else {
            i = s.indexOf(backslash, i + 1);
        }
        if (i >= 0) {
            replacement.clear();
            used = match(i, replacement);
        }
    }
    out.append(view.mid(copied));
    return out;
}

// Backslash + "u" + four characters -> the character of that hex code (0 when not hex).
QString unescapeUnicode(const QString &s)
{
    const qsizetype n = s.size();
    return replaceEscapes(s, [&s, n](qsizetype i, QString &out) -> qsizetype {
        if (i + 5 >= n || s.at(i + 1) != u'u' || isPrecededByBackslash(s, i))
            return 0;
        int code = 0;
        for (int k = 2; k < 6; ++k) {
            const int digit = hexDigit(s.at(i + k));
            if (digit < 0) {
                code = 0;
                break;
            }
            code = code * 16 + digit;
        }
        out.append(QChar(char16_t(code)));
        return 6;
    });
}

// Backslash + letter -> replacement (possibly empty), unless the backslash is itself escaped.
QString unescapeSimple(const QString &s, QChar letter, QStringView replacement)
{
    const qsizetype n = s.size();
    return replaceEscapes(s, [&s, n, letter, replacement](qsizetype i, QString &out) -> qsizetype {
        if (i + 1 >= n || s.at(i + 1) != letter || isPrecededByBackslash(s, i))
            return 0;
        out.append(replacement);
        return 2;
    });
}

// Every backslash + double quote becomes a double quote, escaped backslash or not.
QString unescapeQuotes(const QString &s)
{
    const qsizetype n = s.size();
    return replaceEscapes(s, [&s, n](qsizetype i, QString &out) -> qsizetype {
        if (i + 1 >= n || s.at(i + 1) != u'"')
            return 0;
        out.append(u'"');
        return 2;
    });
}

// Each pair of backslashes becomes one; scanning resumes after the pair.
QString unescapeBackslashes(const QString &s)
{
    const qsizetype n = s.size();
    return replaceEscapes(s, [&s, n](qsizetype i, QString &out) -> qsizetype {
        if (i + 1 >= n || s.at(i + 1) != backslash)
            return 0;
        out.append(backslash);
        return 2;
    });
}

} // namespace

QString CJsonParser::unescape(const QString &text)
{
    if (!text.contains(backslash))
        return text;
    QString s = unescapeUnicode(text);
    s = unescapeSimple(s, u'n', u"\n");
    s = unescapeSimple(s, u'/', u"/");
    s = unescapeSimple(s, u't', u"\t");
    s = unescapeSimple(s, u'r', u"");
    s = unescapeQuotes(s);
    return unescapeBackslashes(s);
}

void CJsonParser::reset()
{
    m_root.clear();
    m_error.clear();
    m_remainder.clear();
}

CJsonItem *CJsonParser::item(const QString &name, bool recursive) const
{
    return m_root.findItem(name, recursive);
}

QString CJsonParser::value(const QString &name) const
{
    QString out;
    m_root.findValue(name, out, true);
    return out;
}

void CJsonParser::addItem(const QString &name, const QString &value)
{
    m_root.addChild(name, value);
}

bool CJsonParser::parse(const QByteArray &text, CJsonItem *parent)
{
    m_input = QByteArrayView(text.constData(), qstrnlen(text.constData(), text.size()));
    m_text = QString::fromUtf8(m_input);
    m_groups.clear();
    m_failure = Failure::None;
    m_aborted = false;

    const bool ok = parseRange(0, int(m_text.size()), parent, 0);

    // The message quotes the failing call's whole text, so it is built once, for the last failure.
    switch (m_failure) {
    case Failure::None:
        break;
    case Failure::UnmatchedSeparator:
        m_error = tr("Unmatched seperator");
        break;
    case Failure::ParseError:
        m_error = tr("Parse error: \"%1\"").arg(m_text.mid(m_failureBegin, m_failureEnd - m_failureBegin));
        break;
    case Failure::TooDeep:
        m_error = tr("Nesting too deep");
        break;
    }
    m_text.clear();
    m_input = QByteArrayView();
    m_groups.clear();
    m_separators.clear();
    m_complexStack.clear();
    return ok;
}

void CJsonParser::takeRemainder(int begin, int end)
{
    const QStringView rest = QStringView(m_text).mid(begin, end - begin);
    // Megabytes of content usually need no unescaping: then the input bytes are the answer,
    // without a round trip through UTF-16, as long as decoding them lost nothing.
    if (end == m_text.size() && !rest.contains(backslash) && m_input.isValidUtf8()) {
        const qsizetype offset = QStringView(m_text).left(begin).toUtf8().size();
        m_remainder = m_input.sliced(offset).toByteArray();
        return;
    }
    m_remainder = unescape(rest.toString()).toUtf8();
}

bool CJsonParser::fail(Failure failure, int begin, int end)
{
    m_failure = failure;
    m_failureBegin = begin;
    m_failureEnd = end;
    return false;
}

void CJsonParser::trimRange(int &begin, int &end) const
{
    while (begin < end && m_text.at(begin).isSpace())
        ++begin;
    while (end > begin && m_text.at(end - 1).isSpace())
        --end;
}

QString CJsonParser::trimmedText(int begin, int end) const
{
    trimRange(begin, end);
    return m_text.mid(begin, end - begin);
}

// Finds where the group opened at `open` closes, recording every group nested in it on the way.
// Inside a group only the separators count: quotes and brackets open and close, commas and colons
// make the group complex, and nothing but the closing quote counts inside a double-quoted string.
const CJsonParser::Group *CJsonParser::groupAt(int open, int end)
{
    auto known = m_groups.constFind(open);
    if (known != m_groups.constEnd())
        return &known.value();

    m_separators.clear();
    m_complexStack.clear();
    m_separators.push(m_text.at(open), open);
    m_complexStack.append(false);
    const QChar *text = m_text.constData();
    const int last = end - 1;
    for (int p = open + 1; p < end; ++p) {
        if (m_separators.topIsDoubleQuote()) {
            // Inside a string only the closing quote and escapes matter: skip to the next one.
            while (p < end && text[p] != u'"' && text[p] != backslash)
                ++p;
            if (p == end)
                break;
        }
        const QChar c = text[p];
        if (c == backslash && p != last) {
            ++p;
            continue;
        }
        if (m_separators.closesTop(c)) {
            const int opened = m_separators.top().position;
            const bool complex = m_complexStack.takeLast();
            m_separators.pop();
            auto inserted = m_groups.insert(opened, Group{p, complex});
            if (m_separators.isEmpty())
                return &inserted.value();
            if (complex)
                m_complexStack.last() = true;
            continue;
        }
        if (m_separators.topIsDoubleQuote())
            continue;
        if (c == u',' || c == u':') {
            m_complexStack.last() = true;
        } else if (CSeparatorStack::isOpening(c)) {
            m_separators.push(c, p);
            m_complexStack.append(false);
        }
    }
    m_separators.clear();
    m_complexStack.clear();
    return nullptr;
}

bool CJsonParser::parseRange(int begin, int end, CJsonItem *parent, int depth)
{
    if (depth > maxDepth) {
        m_aborted = true;
        return fail(Failure::TooDeep);
    }
    // A call without a node to fill is a top-level one, also when nested.
    const bool topLevel = parent == nullptr;
    CJsonItem *node = topLevel ? &m_root : parent;
    if (topLevel)
        m_remainder.clear();

    bool expectName = true;
    CJsonItem *current = nullptr;
    int lastSeparator = begin - 1;
    const int last = end - 1;

    for (int p = begin; p < end; ++p) {
        QChar c = m_text.at(p);
        bool escaped = false;
        if (c == backslash && p != last) {
            ++p;
            c = m_text.at(p);
            escaped = true;
        }

        if (!escaped && CSeparatorStack::isOpening(c)) {
            const Group *group = groupAt(p, end);
            if (!group)
                return fail(Failure::UnmatchedSeparator);
            const int close = group->close;
            const bool complex = group->complex;
            int tokenBegin = p + 1;
            int tokenEnd = close;
            trimRange(tokenBegin, tokenEnd);

            if (expectName && complex) {
                if (!topLevel)
                    current = node->addChild(QString());
                parseRange(tokenBegin, tokenEnd, current, depth + 1);
            } else if (expectName) {
                current = node->addChild(m_text.mid(tokenBegin, tokenEnd - tokenBegin));
            } else if (complex) {
                parseRange(tokenBegin, tokenEnd, current, depth + 1);
            } else {
                if (!current)
                    return fail(Failure::ParseError, begin, end);
                current->value = unescape(m_text.mid(tokenBegin, tokenEnd - tokenBegin));
            }
            if (m_aborted)
                return false;

            if (topLevel && !current) {
                takeRemainder(close + 1, end);
                return true;
            }
            lastSeparator = close;
            p = close;
            continue;
        }

        const bool separator = !escaped && (c == u':' || c == u',');
        if (!separator && p != last)
            continue;

        const QString token = trimmedText(lastSeparator + 1, separator ? p : p + 1);
        if (!expectName) {
            if (separator && c == u':')
                return fail(Failure::UnmatchedSeparator);
            if (!token.isEmpty()) {
                if (!current)
                    return fail(Failure::ParseError, begin, end);
                current->value = unescape(token);
            }
            expectName = true;
        } else {
            if (!token.isEmpty())
                current = node->addChild(token);
            if (separator && c == u':')
                expectName = false;
        }
        lastSeparator = p;
    }
    return true;
}
