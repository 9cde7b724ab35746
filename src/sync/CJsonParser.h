#pragma once

#include "CJsonItem.h"
#include "CSeparatorStack.h"

#include <QByteArray>
#include <QByteArrayView>
#include <QCoreApplication>
#include <QHash>
#include <QString>

// Tolerant reader for the service's answers. It cuts the text at separators into a tree of
// text nodes and keeps whatever follows the first complete top-level group (the remainder:
// the note content of a download answer).
//
// Every group's extent is found once, so nested groups are skipped instead of re-scanned and the
// cost stays linear in the size of the answer, also for megabytes of content after the object.
class CJsonParser
{
    Q_DECLARE_TR_FUNCTIONS(CJsonParser)
public:
    // Deeper nesting than this is refused instead of recursing without bound.
    static constexpr int maxDepth = 128;

    CJsonParser() = default;
    virtual ~CJsonParser() = default;
    CJsonParser(const CJsonParser &) = delete;
    CJsonParser &operator=(const CJsonParser &) = delete;

    // Reads text up to its first zero byte. Without a parent the members go to the root and the
    // remainder is taken anew; with one they go to that node.
    bool parse(const QByteArray &text, CJsonItem *parent = nullptr);
    QString errorString() const { return m_error; }
    QByteArray remainder() const { return m_remainder; }
    void reset();

    const CJsonItem &root() const { return m_root; }
    CJsonItem *item(const QString &name, bool recursive) const;
    // First value of that name in text order, or empty text.
    QString value(const QString &name) const;
    // Appends a node to the root; lookups find it only when the answer has no such name.
    void addItem(const QString &name, const QString &value);

    static QString unescape(const QString &text);

private:
    struct Group
    {
        int close = -1;
        bool complex = false; // holds a comma or colon outside double-quoted strings
    };
    enum class Failure { None, UnmatchedSeparator, ParseError, TooDeep };

    bool parseRange(int begin, int end, CJsonItem *parent, int depth);
    const Group *groupAt(int open, int end);
    bool fail(Failure failure, int begin = 0, int end = 0);
    void takeRemainder(int begin, int end);
    QString trimmedText(int begin, int end) const;
    void trimRange(int &begin, int &end) const;

    CJsonItem m_root;
    CSeparatorStack m_separators;
    QString m_error;
    QByteArray m_remainder;

    // Scratch of one parse() call.
    QByteArrayView m_tail; // the bytes after the head, when m_text holds the head only
    bool m_hasTail = false;
    bool m_tailIsPlain = false; // ASCII without escapes: the remainder as it is
    QString m_text;
    QHash<int, Group> m_groups;
    // Groups of the last answer read (up to a bound, so one huge answer reserves no more).
    static constexpr qsizetype maxReservedGroups = 4096;
    qsizetype m_lastGroupCount = 0;
    QList<bool> m_complexStack;
    Failure m_failure = Failure::None;
    int m_failureBegin = 0;
    int m_failureEnd = 0;
    bool m_aborted = false;
};
