#pragma once

#include <QByteArray>
#include <QString>

// Writes iCalendar content lines as RFC 5545 wants them: CRLF line ends, lines folded at 75
// octets (never inside a UTF-8 sequence), TEXT values escaped.
class CIcalWriter
{
public:
    void begin(const char *component);
    void end(const char *component);
    // NAME[;PARAM=...] and a TEXT value, escaped here.
    void text(const QByteArray &nameAndParameters, const QString &value);
    // A value already in its type's form (dates, durations, rules).
    void raw(const QByteArray &nameAndParameters, const QByteArray &value);
    // Content lines as another program or an earlier import wrote them (folded or not, any line
    // ends): unfolded and written again.
    void lines(const QString &contentLines);

    const QByteArray &bytes() const { return m_bytes; }

    static QByteArray escapeText(const QString &value);
    // A parameter value, quoted when it holds ':', ';' or ','.
    static QByteArray parameter(const QString &value);
    static QByteArray fold(const QByteArray &line);

private:
    void line(const QByteArray &content);

    QByteArray m_bytes;
};
