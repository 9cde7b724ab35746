#pragma once

#include <QByteArray>
#include <QString>

#include <string>
#include <string_view>

// Builds the compact JSON objects of the answers. Strings are escaped so that
// both ordinary JSON readers and the client's own tolerant reader give back
// the original text. The text is kept in a std::string, the HTTP library's
// body type, so an answer reaches the socket without another copy.
class CJsonWriter
{
public:
    CJsonWriter &addText(const char *key, const QString &text);
    CJsonWriter &addUtf8(const char *key, const QByteArray &utf8);
    CJsonWriter &addNumber(const char *key, qint64 number);
    // `json` must already be a JSON value (an array or object built elsewhere).
    CJsonWriter &addRaw(const char *key, const QByteArray &json);
    // Adds the key and hands out the text to write its JSON value into.
    std::string &rawValue(const char *key);

    bool isEmpty() const { return m_members.empty(); }
    const std::string &members() const { return m_members; }

    static void appendQuoted(std::string *out, std::string_view utf8);
    // False for the few texts appendQuoted() cannot bring to the client's
    // reader unchanged: two or more backslashes right before a control
    // character or a blank at the end.
    static bool isClientSafeText(const QString &text);
    static void appendNumber(std::string *out, qint64 number);
    // Raw bytes that follow an answer's object, escaped for the client's
    // unescaping of that tail (which only acts on backslash sequences).
    static void appendContentTail(std::string *out, const QByteArray &content);

private:
    void appendKey(const char *key);
    static size_t codePointLength(std::string_view utf8, size_t at);
    static char32_t codePointAt(std::string_view utf8, size_t at, size_t length);
    static size_t leadingSpaceBytes(std::string_view utf8);
    static size_t trailingSpaceBytes(std::string_view utf8);
    static void appendUnicodeEscape(std::string *out, char32_t code);

    std::string m_members;
};
