/*
 * Holds the fields of one request as raw bytes and converts them on demand. append() fills the
 * list, and the lookups scan it from the front, so the first of several equal names wins except in
 * values(). The read methods first test that the field is present and then convert it, leaving an
 * error text for the answer when either step fails.
 */
#include "CFormFields.h"

#include <QStringDecoder>

void CFormFields::append(const QByteArray &name, const QByteArray &value)
{
    m_fields.append({name, value});
}

bool CFormFields::has(const char *name) const
{
    for (const auto &field : m_fields) {
        if (field.first == name)
            return true;
    }
    return false;
}

QByteArray CFormFields::value(const char *name) const
{
    for (const auto &field : m_fields) {
        if (field.first == name)
            return field.second;
    }
    return {};
}

QList<QByteArray> CFormFields::values(const char *name) const
{
    QList<QByteArray> out;
    for (const auto &field : m_fields) {
        if (field.first == name)
            out.append(field.second);
    }
    return out;
}

bool CFormFields::toInteger(const QByteArray &text, qint64 *out)
{
    const bool negative = text.startsWith('-');
    const qsizetype start = negative ? 1 : 0;
    const qsizetype digits = text.size() - start;
    // At most 18 digits keeps the sum below 10^18, well inside qint64, so the loop cannot
    // overflow. A lone "-" has no digits and is refused.
    if (digits < 1 || digits > 18)
        return false;
    qint64 value = 0;
    for (qsizetype i = start; i < text.size(); ++i) {
        const char c = text.at(i);
        if (c < '0' || c > '9')
            return false;
        value = value * 10 + (c - '0');
    }
    *out = negative ? -value : value;
    return true;
}

bool CFormFields::toText(const QByteArray &utf8, QString *out)
{
    QStringDecoder decoder(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    // Decoding happens in this conversion to QString, so hasError() means something only
    // afterwards. The stateless mode also reports a character cut off at the end instead of
    // waiting for more bytes.
    QString text = decoder(utf8);
    if (decoder.hasError())
        return false;
    *out = text;
    return true;
}

QString CFormFields::missingText(const char *name)
{
    return QStringLiteral("Missing field \"%1\".").arg(QLatin1String(name));
}

QString CFormFields::notIntegerText(const char *name)
{
    return QStringLiteral("Field \"%1\" must be a decimal integer.").arg(QLatin1String(name));
}

// Tests presence, not content: a field sent empty passes. value() alone could not tell that from a
// missing one.
bool CFormFields::require(const char *name, QString *error) const
{
    if (has(name))
        return true;
    *error = missingText(name);
    return false;
}

// Reads the first field of that name. A missing field and a malformed number give different texts,
// and *out is set only on success.
bool CFormFields::readInteger(const char *name, qint64 *out, QString *error) const
{
    if (!require(name, error))
        return false;
    if (toInteger(value(name), out))
        return true;
    *error = notIntegerText(name);
    return false;
}

bool CFormFields::readText(const char *name, QString *out, QString *error) const
{
    if (!require(name, error))
        return false;
    if (toText(value(name), out))
        return true;
    *error = QStringLiteral("Field \"%1\" must be UTF-8 text.").arg(QLatin1String(name));
    return false;
}
