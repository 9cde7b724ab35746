#include "CJsonWriter.h"

#include <charconv>

namespace {
const char kHexDigits[] = "0123456789abcdef";
}

void CJsonWriter::appendKey(const char *key)
{
    // Keys are this program's own plain names and need no escaping.
    if (!m_members.empty())
        m_members += ',';
    m_members += '"';
    m_members += key;
    m_members += "\":";
}

CJsonWriter &CJsonWriter::addText(const char *key, const QString &text)
{
    return addUtf8(key, text.toUtf8());
}

CJsonWriter &CJsonWriter::addUtf8(const char *key, const QByteArray &utf8)
{
    appendKey(key);
    appendQuoted(&m_members, std::string_view(utf8.constData(), size_t(utf8.size())));
    return *this;
}

CJsonWriter &CJsonWriter::addNumber(const char *key, qint64 number)
{
    appendKey(key);
    appendNumber(&m_members, number);
    return *this;
}

void CJsonWriter::appendNumber(std::string *out, qint64 number)
{
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, number).ptr;
    out->append(digits, size_t(end - digits));
}

CJsonWriter &CJsonWriter::addRaw(const char *key, const QByteArray &json)
{
    appendKey(key);
    m_members.append(json.constData(), size_t(json.size()));
    return *this;
}

std::string &CJsonWriter::rawValue(const char *key)
{
    appendKey(key);
    return m_members;
}

void CJsonWriter::appendQuoted(std::string *out, std::string_view utf8)
{
    *out += '"';
    // Runs that need no escape are copied whole.
    const char *data = utf8.data();
    const size_t size = utf8.size();
    size_t runStart = 0;
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        const auto u = static_cast<unsigned char>(c);
        if (u >= 0x20 && u != 0x7f && c != '"' && c != '\\')
            continue;
        out->append(data + runStart, i - runStart);
        runStart = i + 1;
        switch (c) {
        case '"':
            *out += "\\\"";
            break;
        case '\\':
            *out += "\\\\";
            break;
        case '\n':
            *out += "\\n";
            break;
        case '\t':
            *out += "\\t";
            break;
        default:
            // The client drops a "\r" escape, so carriage returns and the
            // other control characters go as \u escapes.
            *out += "\\u00";
            *out += kHexDigits[u >> 4];
            *out += kHexDigits[u & 0xf];
        }
    }
    out->append(data + runStart, size - runStart);
    *out += '"';
}

void CJsonWriter::appendContentTail(std::string *out, const QByteArray &content)
{
    // The client turns "\\" into "\" and leaves every escape that follows a
    // backslash alone, so doubling each backslash is enough to bring back the
    // exact bytes; quotes, braces and line breaks need nothing.
    out->reserve(out->size() + size_t(content.size() + content.count('\\')));
    qsizetype runStart = 0;
    for (qsizetype at = content.indexOf('\\'); at >= 0; at = content.indexOf('\\', at + 1)) {
        out->append(content.constData() + runStart, size_t(at + 1 - runStart));
        *out += '\\';
        runStart = at + 1;
    }
    out->append(content.constData() + runStart, size_t(content.size() - runStart));
}
