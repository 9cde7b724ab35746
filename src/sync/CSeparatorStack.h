#pragma once

#include <QChar>
#include <QList>

// Groups opened while scanning a reply. Kind k is opened by the k-th character of "\"'[{("
// and closed by the k-th character of "\"']})"; quotes close themselves.
class CSeparatorStack
{
public:
    struct Entry
    {
        QChar character;
        int position = -1;
        int kind = -1;
    };

    CSeparatorStack() = default;
    virtual ~CSeparatorStack() = default;

    // Asked for every character of an answer: defined here, so that they inline.
    static bool isOpening(QChar c) { return kindOf(c) >= 0; }
    // Index of c in the opening set, or -1.
    static int kindOf(QChar c)
    {
        for (int k = 0; k < kindCount; ++k) {
            if (c.unicode() == openingSet[k])
                return k;
        }
        return -1;
    }
    static QChar closingOf(int kind) { return (kind >= 0 && kind < kindCount) ? QChar(closingSet[kind]) : QChar(); }

    // Records the entry only when c opens a group.
    void push(QChar c, int position)
    {
        const int kind = kindOf(c);
        if (kind >= 0)
            m_entries.append(Entry{c, position, kind});
    }
    // Reports whether there was an entry to remove.
    bool pop()
    {
        if (m_entries.isEmpty())
            return false;
        m_entries.removeLast();
        return true;
    }
    bool topIsDoubleQuote() const { return !m_entries.isEmpty() && m_entries.constLast().character == u'"'; }
    bool closesTop(QChar c) const { return !m_entries.isEmpty() && c == closingOf(m_entries.constLast().kind); }

    bool isEmpty() const { return m_entries.isEmpty(); }
    int size() const { return int(m_entries.size()); }
    const Entry &top() const { return m_entries.constLast(); }
    void clear() { m_entries.clear(); }

private:
    static constexpr char16_t openingSet[] = u"\"'[{(";
    static constexpr char16_t closingSet[] = u"\"']})";
    static constexpr int kindCount = 5;

    QList<Entry> m_entries;
};
