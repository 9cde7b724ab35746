#pragma once

#include <QByteArray>
#include <QList>
#include <QString>

// Fields of one multipart/form-data call, framed the way the service reads them: CRLF before the
// first delimiter line, a bare Content-Disposition header per part, no CRLF of its own after a value.
class CFormBody
{
public:
    void add(const QByteArray &name, const QByteArray &value);
    void add(const QByteArray &name, const QString &value) { add(name, value.toUtf8()); }
    void add(const QByteArray &name, int value) { add(name, QByteArray::number(value)); }

    // Whether some value holds the bytes, so a boundary that would cut a value can be refused.
    bool valuesContain(const QByteArray &bytes) const;
    QByteArray build(const QByteArray &boundary) const;

    const QList<QPair<QByteArray, QByteArray>> &fields() const { return m_fields; }

private:
    QList<QPair<QByteArray, QByteArray>> m_fields;
};
