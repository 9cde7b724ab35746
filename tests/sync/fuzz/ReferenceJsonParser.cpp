/*
 * Reads text into a tree of CJsonItem nodes by scanning for separators and groups and handing the
 * inside of a group that holds a comma or colon to a further call. The top call works on root, a
 * nested one on the node it is given, and they share m_stack, which is empty again whenever a
 * group's text is passed down. A nested call's result is dropped, so its failure shows in error
 * while the outer call goes on. Text after a top-level group becomes the remainder if no node was
 * made before it.
 */
#include "ReferenceJsonParser.h"

#include "ReferenceUnescape.h"

namespace {

// An opener and its closer stand at the same index, so the two strings must change together.
const QString openers = QStringLiteral("\"'[{(");
const QString closers = QStringLiteral("\"']})");

} // namespace

bool ReferenceJsonParser::parse(const QByteArray &text)
{
    return call(QString::fromUtf8(text.constData(), qstrnlen(text.constData(), text.size())), nullptr);
}

bool ReferenceJsonParser::call(const QString &text, CJsonItem *parent)
{
    const bool topLevel = parent == nullptr;
    CJsonItem *node = topLevel ? &root : parent;
    if (topLevel) {
        remainder.clear();
        m_stack.clear();
    }
    bool expectName = true;
    CJsonItem *current = nullptr;
    bool complex = false;
    int lastSeparator = -1;
    const int last = int(text.size()) - 1;

    for (int p = 0; p <= last; ++p) {
        QChar c = text.at(p);
        bool plain = false;
        // An escaped character loses its role as separator or quote but stays in the text: a\:b:1
        // gives the name a\:b.
        if (c == u'\\' && p != last) {
            ++p;
            c = text.at(p);
            plain = true;
        }
        if (!m_stack.isEmpty()) {
            const Open top = m_stack.constLast();
            // Closing is tested before opening because a quote is its own closer.
            if (!plain && c == closers.at(openers.indexOf(top.character))) {
                m_stack.removeLast();
                if (!m_stack.isEmpty())
                    continue;
                const QString token = text.mid(top.position + 1, p - top.position - 1).trimmed();
                if (expectName && complex) {
                    if (!topLevel)
                        current = node->addChild(QString());
                    call(token, current);
                } else if (expectName) {
                    current = node->addChild(token);
                } else if (complex) {
                    call(token, current);
                } else {
                    if (!current) {
                        error = QStringLiteral("Parse error: \"%1\"").arg(text);
                        return false;
                    }
                    current->value = referenceUnescape(token);
                }
                if (topLevel && !current) {
                    remainder = referenceUnescape(text.mid(p + 1)).toUtf8();
                    return true;
                }
                // What follows starts after the group, so the next comma finds an empty token and
                // leaves the stored value alone.
                lastSeparator = p;
                complex = false;
            } else if (top.character != u'"' && !plain) {
                if (c == u',' || c == u':')
                    complex = true;
                else if (openers.contains(c))
                    m_stack.append(Open{c, p});
            }
            continue;
        }

        if (!plain && openers.contains(c)) {
            m_stack.append(Open{c, p});
            continue;
        }
        const bool separator = !plain && (c == u':' || c == u',');
        if (!separator && p != last)
            continue;
        const int end = separator ? p : p + 1;
        const QString token = text.mid(lastSeparator + 1, end - lastSeparator - 1).trimmed();
        if (!expectName) {
            // A second colon fails before the token is stored: a:b:c leaves a without a value.
            if (separator && c == u':') {
                error = QStringLiteral("Unmatched seperator");
                return false;
            }
            if (token.isEmpty()) {
                lastSeparator = p;
                expectName = true;
            } else if (!current) {
                error = QStringLiteral("Parse error: \"%1\"").arg(text);
                return false;
            } else {
                current->value = referenceUnescape(token.trimmed());
                lastSeparator = p;
                expectName = true;
            }
        } else {
            if (!token.isEmpty())
                current = node->addChild(token.trimmed());
            if (separator && c == u':')
                expectName = false;
            lastSeparator = p;
        }
    }
    if (!m_stack.isEmpty()) {
        error = QStringLiteral("Unmatched seperator");
        return false;
    }
    return true;
}
