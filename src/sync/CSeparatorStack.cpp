/*
 * Remembers the separators still open during a scan, each with position and kind, so that the
 * scanner knows which character ends the innermost one.
 */
#include "CSeparatorStack.h"

namespace {
// The index links both sets: '[' is kind 2 and closes with ']'. Quotes close with themselves.
constexpr char16_t openingSet[] = u"\"'[{(";
constexpr char16_t closingSet[] = u"\"']})";
constexpr int kindCount = 5;
} // namespace

int CSeparatorStack::kindOf(QChar c)
{
    for (int k = 0; k < kindCount; ++k) {
        if (c.unicode() == openingSet[k])
            return k;
    }
    return -1;
}

QChar CSeparatorStack::closingOf(int kind)
{
    return (kind >= 0 && kind < kindCount) ? QChar(closingSet[kind]) : QChar();
}

// Characters that open nothing are ignored.
void CSeparatorStack::push(QChar c, int position)
{
    const int kind = kindOf(c);
    if (kind >= 0)
        m_entries.append(Entry{c, position, kind});
}

bool CSeparatorStack::pop()
{
    if (m_entries.isEmpty())
        return false;
    m_entries.removeLast();
    return true;
}

bool CSeparatorStack::topIsDoubleQuote() const
{
    return !m_entries.isEmpty() && m_entries.constLast().character == u'"';
}

bool CSeparatorStack::closesTop(QChar c) const
{
    return !m_entries.isEmpty() && c == closingOf(m_entries.constLast().kind);
}
