/*
 * Collects named values in order and joins them into one multipart body; nothing is escaped, so
 * the caller tests its boundary with valuesContain() before calling build().
 */
#include "CFormBody.h"

void CFormBody::add(const QByteArray &name, const QByteArray &value)
{
    m_fields.append({name, value});
}

bool CFormBody::valuesContain(const QByteArray &bytes) const
{
    for (const auto &field : m_fields) {
        if (field.second.contains(bytes))
            return true;
    }
    return false;
}

QByteArray CFormBody::build(const QByteArray &boundary) const
{
    const QByteArray delimiter = "\r\n--" + boundary + "\r\n";
    qsizetype size = delimiter.size() + 4;
    // The fixed header text takes 43 bytes per field, so 48 covers it and the appends never
    // outgrow the reservation.
    for (const auto &field : m_fields)
        size += delimiter.size() + field.first.size() + field.second.size() + 48;

    QByteArray body;
    body.reserve(size);
    for (const auto &field : m_fields) {
        body += delimiter;
        body += "Content-Disposition: form-data; name=\"" + field.first + "\"\r\n\r\n";
        body += field.second;
    }
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}
