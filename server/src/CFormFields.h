#pragma once

#include <QByteArray>
#include <QList>
#include <QPair>
#include <QString>

// The form fields of one request, in the order they were sent. Field names
// may repeat (the attachment groups do).
class CFormFields
{
public:
    void append(const QByteArray &name, const QByteArray &value);

    bool has(const char *name) const;
    QByteArray value(const char *name) const; // first occurrence, empty when missing
    QList<QByteArray> values(const char *name) const;

    // Required fields; on failure *error holds the text for the answer.
    bool readInteger(const char *name, qint64 *out, QString *error) const;
    bool readText(const char *name, QString *out, QString *error) const;
    bool require(const char *name, QString *error) const;

    static QString missingText(const char *name);
    static QString notIntegerText(const char *name);
    // True when the bytes are well-formed UTF-8; *out receives the text.
    static bool toText(const QByteArray &utf8, QString *out);

    // Strict decimal: an optional minus sign and 1 to 18 digits, nothing else.
    static bool toInteger(const QByteArray &text, qint64 *out);

private:
    QList<QPair<QByteArray, QByteArray>> m_fields;
};
