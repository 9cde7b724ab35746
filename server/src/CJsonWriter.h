#pragma once

#include <QByteArray>
#include <QString>

// Builds the compact JSON objects of the answers. Strings are escaped so that
// both ordinary JSON readers and the client's own tolerant reader give back
// the original text.
class CJsonWriter
{
public:
    CJsonWriter &addText(const char *key, const QString &text);
    CJsonWriter &addUtf8(const char *key, const QByteArray &utf8);
    CJsonWriter &addNumber(const char *key, qint64 number);
    // `json` must already be a JSON value (an array or object built elsewhere).
    CJsonWriter &addRaw(const char *key, const QByteArray &json);

    bool isEmpty() const { return m_members.isEmpty(); }
    QByteArray members() const { return m_members; }
    QByteArray object() const;

    static QByteArray quoted(const QByteArray &utf8);
    static void appendQuoted(QByteArray *out, const QByteArray &utf8);
    static void appendNumber(QByteArray *out, qint64 number);
    // Raw bytes that follow an answer's object, escaped for the client's
    // unescaping of that tail (which only acts on backslash sequences).
    static void appendContentTail(QByteArray *out, const QByteArray &content);

private:
    void appendKey(const char *key);

    QByteArray m_members;
};
