#include "CJsonParser.h"

#include "JsonUnescape.h"

#include <QVarLengthArray>

#include <algorithm>

namespace {

constexpr QChar backslash = u'\\';

// Byte length of the answer's JSON head: the first group at the top level, when nothing before it
// is a separator or an escape and the group is complex, so that whatever follows it is the
// remainder. -1 when the answer is not of that form. The scan is the one groupAt() does, over
// bytes: every separator is ASCII, and UTF-8 makes no ASCII byte part of another character.
qsizetype headLength(QByteArrayView in)
{
    const qsizetype n = in.size();
    const char *s = in.data();
    qsizetype open = 0;
    while (open < n && !CSeparatorStack::isOpening(QChar::fromLatin1(s[open]))) {
        if (s[open] == ':' || s[open] == ',' || s[open] == '\\' || s[open] == '\0')
            return -1;
        ++open;
    }
    if (open == n)
        return -1;

    QVarLengthArray<char, 64> closers; // closing character of each open group
    closers.append(CSeparatorStack::closingOf(CSeparatorStack::kindOf(QChar::fromLatin1(s[open]))).toLatin1());
    bool complex = false;
    // The text ends at a zero byte: a backslash right before one is the last character.
    for (qsizetype p = open + 1; p < n; ++p) {
        const bool inString = closers.last() == '"';
        if (inString) {
            while (p < n && s[p] != '"' && s[p] != '\\' && s[p] != '\0')
                ++p;
            if (p == n)
                break;
        }
        const char c = s[p];
        if (c == '\0')
            break;
        if (c == '\\' && p + 1 < n && s[p + 1] != '\0') {
            ++p;
            continue;
        }
        if (c == closers.last()) {
            closers.removeLast();
            if (closers.isEmpty())
                return complex ? p + 1 : -1;
            continue;
        }
        if (inString)
            continue;
        if (c == ',' || c == ':')
            complex = true;
        else if (CSeparatorStack::isOpening(QChar::fromLatin1(c)))
            closers.append(CSeparatorStack::closingOf(CSeparatorStack::kindOf(QChar::fromLatin1(c))).toLatin1());
    }
    return -1;
}

} // namespace

QString CJsonParser::unescape(const QString &text)
{
    // Most values hold no escape: hand the text itself back instead of a copy.
    return text.contains(backslash) ? JsonUnescape::toString(text) : text;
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
    // The text ends at its first zero byte. Only the head goes through UTF-16; the megabytes of
    // content after it stay bytes and are scanned once, for the zero byte and escapes together.
    const QByteArrayView input(text);
    const qsizetype head = headLength(input);
    m_hasTail = head > 0;
    m_tailIsPlain = false;
    if (m_hasTail) {
        m_tail = input.sliced(head);
        const qsizetype plain = JsonUnescape::plainPrefix(m_tail);
        m_tailIsPlain = plain == m_tail.size() || m_tail.at(plain) == '\0';
        m_tail.truncate(m_tailIsPlain ? plain : plain + qstrnlen(m_tail.data() + plain, m_tail.size() - plain));
        m_text = QString::fromUtf8(input.first(head));
    } else {
        m_tail = QByteArrayView();
        m_text = QString::fromUtf8(input.first(qstrnlen(input.data(), input.size())));
    }
    m_groups.clear();
    // Answers of one kind come in series (list pages): room for as many groups as the last one
    // had saves growing the table on every answer.
    m_groups.reserve(m_lastGroupCount);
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
    m_tail = QByteArrayView();
    m_hasTail = false;
    m_lastGroupCount = std::min(m_groups.size(), maxReservedGroups);
    m_groups.clear();
    m_separators.clear();
    m_complexStack.clear();
    return ok;
}

void CJsonParser::takeRemainder(int begin, int end)
{
    if (m_hasTail && begin == m_text.size()) {
        m_remainder = m_tailIsPlain ? m_tail.toByteArray() : JsonUnescape::utf8(m_tail);
        return;
    }
    m_remainder = JsonUnescape::toString(QStringView(m_text).mid(begin, end - begin)).toUtf8();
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
