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

    static bool isOpening(QChar c) { return kindOf(c) >= 0; }
    // Index of c in the opening set, or -1.
    static int kindOf(QChar c);
    static QChar closingOf(int kind);

    // Records the entry only when c opens a group.
    void push(QChar c, int position);
    // Reports whether there was an entry to remove.
    bool pop();
    bool topIsDoubleQuote() const;
    bool closesTop(QChar c) const;

    bool isEmpty() const { return m_entries.isEmpty(); }
    int size() const { return int(m_entries.size()); }
    const Entry &top() const { return m_entries.constLast(); }
    void clear() { m_entries.clear(); }

private:
    QList<Entry> m_entries;
};
