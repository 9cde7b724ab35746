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
    // The client's reader trims white space inside the quotes before it reads
    // escapes, so blanks at either end go as \u escapes. It also reads a
    // backslash escape right after an escaped backslash as one run of
    // backslashes ("\\\t" as two backslashes and a "t"): a lone backslash
    // before a character that goes escaped is therefore written \u005c, and
    // that character as a \u escape (two or more are refused on input).
    const char *data = utf8.data();
    const size_t size = utf8.size();
    const size_t lead = leadingSpaceBytes(utf8);
    const size_t trail = lead == size ? 0 : trailingSpaceBytes(utf8);
    const auto atEdge = [&](size_t i) { return i < lead || i >= size - trail; };
    const auto needsUnicodeEscape = [&](size_t i) {
        const auto u = static_cast<unsigned char>(data[i]);
        return u < 0x20 || u == 0x7f || atEdge(i);
    };
    *out += '"';
    // Runs that need no escape are copied whole.
    size_t runStart = 0;
    for (size_t i = 0; i < size; ++i) {
        const char c = data[i];
        const auto u = static_cast<unsigned char>(c);
        const bool edge = atEdge(i);
        if (!edge && u >= 0x20 && u != 0x7f && c != '"' && c != '\\')
            continue;
        out->append(data + runStart, i - runStart);
        runStart = i + 1;
        if (edge && c != '"' && c != '\\') {
            // A blank at an end: one code point, written as its \u escape.
            const size_t length = codePointLength(utf8, i);
            appendUnicodeEscape(out, codePointAt(utf8, i, length));
            i += length - 1;
            runStart = i + 1;
            continue;
        }
        const bool afterBackslash = i > 0 && data[i - 1] == '\\';
        switch (c) {
        case '"':
            *out += "\\\"";
            break;
        case '\\':
            if (i + 1 < size && needsUnicodeEscape(i + 1) && !afterBackslash)
                *out += "\\u005c";
            else
                *out += "\\\\";
            break;
        case '\n':
            *out += afterBackslash ? "\\u000a" : "\\n";
            break;
        case '\t':
            *out += afterBackslash ? "\\u0009" : "\\t";
            break;
        default:
            // The client drops a "\r" escape, so carriage returns and the
            // other control characters go as \u escapes.
            appendUnicodeEscape(out, u);
        }
    }
    out->append(data + runStart, size - runStart);
    *out += '"';
}

bool CJsonWriter::isClientSafeText(const QString &text)
{
    // Two or more backslashes right before a character written as a \u escape
    // (a control character, or a blank at the end) cannot reach the client's
    // reader as they are; see appendQuoted().
    for (qsizetype i = 1; i + 1 < text.size(); ++i) {
        if (text.at(i) != QLatin1Char('\\') || text.at(i - 1) != QLatin1Char('\\'))
            continue;
        const QChar next = text.at(i + 1);
        if (next == QLatin1Char('\\'))
            continue;
        const bool trailingBlank = next.isSpace() && text.mid(i + 1).trimmed().isEmpty();
        if (next.unicode() < 0x20 || next.unicode() == 0x7f || trailingBlank)
            return false;
    }
    return true;
}

size_t CJsonWriter::codePointLength(std::string_view utf8, size_t at)
{
    const auto u = static_cast<unsigned char>(utf8[at]);
    const size_t length = u < 0x80 ? 1 : u < 0xe0 ? 2 : u < 0xf0 ? 3 : 4;
    return at + length <= utf8.size() ? length : 1;
}

char32_t CJsonWriter::codePointAt(std::string_view utf8, size_t at, size_t length)
{
    const auto byte = [&](size_t i) { return char32_t(static_cast<unsigned char>(utf8[at + i])); };
    switch (length) {
    case 2:
        return ((byte(0) & 0x1f) << 6) | (byte(1) & 0x3f);
    case 3:
        return ((byte(0) & 0x0f) << 12) | ((byte(1) & 0x3f) << 6) | (byte(2) & 0x3f);
    case 4:
        return ((byte(0) & 0x07) << 18) | ((byte(1) & 0x3f) << 12) | ((byte(2) & 0x3f) << 6) | (byte(3) & 0x3f);
    default:
        return byte(0);
    }
}

size_t CJsonWriter::leadingSpaceBytes(std::string_view utf8)
{
    size_t at = 0;
    while (at < utf8.size()) {
        const size_t length = codePointLength(utf8, at);
        if (!QChar::isSpace(codePointAt(utf8, at, length)))
            break;
        at += length;
    }
    return at;
}

size_t CJsonWriter::trailingSpaceBytes(std::string_view utf8)
{
    size_t end = utf8.size();
    while (end > 0) {
        size_t start = end - 1;
        while (start > 0 && (static_cast<unsigned char>(utf8[start]) & 0xc0) == 0x80 && end - start < 4)
            --start;
        const size_t length = codePointLength(utf8, start);
        if (start + length != end || !QChar::isSpace(codePointAt(utf8, start, length)))
            break;
        end = start;
    }
    return utf8.size() - end;
}

void CJsonWriter::appendUnicodeEscape(std::string *out, char32_t code)
{
    // Blanks and control characters are all in the basic plane.
    *out += "\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
        *out += kHexDigits[(code >> shift) & 0xf];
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
