#include "CJsonWriter.h"

namespace {
const char kHexDigits[] = "0123456789abcdef";
}

void CJsonWriter::appendKey(const char *key)
{
    if (!m_members.isEmpty())
        m_members += ',';
    m_members += quoted(QByteArray(key));
    m_members += ':';
}

CJsonWriter &CJsonWriter::addText(const char *key, const QString &text)
{
    return addUtf8(key, text.toUtf8());
}

CJsonWriter &CJsonWriter::addUtf8(const char *key, const QByteArray &utf8)
{
    appendKey(key);
    m_members += quoted(utf8);
    return *this;
}

CJsonWriter &CJsonWriter::addNumber(const char *key, qint64 number)
{
    appendKey(key);
    m_members += QByteArray::number(number);
    return *this;
}

CJsonWriter &CJsonWriter::addRaw(const char *key, const QByteArray &json)
{
    appendKey(key);
    m_members += json;
    return *this;
}

QByteArray CJsonWriter::object() const
{
    return '{' + m_members + '}';
}

QByteArray CJsonWriter::quoted(const QByteArray &utf8)
{
    QByteArray out;
    out.reserve(utf8.size() + 2);
    out += '"';
    for (const char c : utf8) {
        const auto u = static_cast<unsigned char>(c);
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\t': out += "\\t"; break;
        default:
            // The client drops a "\r" escape, so carriage returns and the
            // other control characters go as \u escapes.
            if (u < 0x20 || u == 0x7f) {
                out += "\\u00";
                out += kHexDigits[u >> 4];
                out += kHexDigits[u & 0xf];
            } else {
                out += c;
            }
        }
    }
    out += '"';
    return out;
}

QByteArray CJsonWriter::contentTail(const QByteArray &content)
{
    // The client turns "\\" into "\" and leaves every escape that follows a
    // backslash alone, so doubling each backslash is enough to bring back the
    // exact bytes; quotes, braces and line breaks need nothing.
    QByteArray out;
    out.reserve(content.size() + content.count('\\'));
    for (const char c : content) {
        out += c;
        if (c == '\\')
            out += '\\';
    }
    return out;
}
