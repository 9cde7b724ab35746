/*
 * Builds iCalendar text in m_bytes, one content line after another. Each adding method ends in
 * line, which folds the content and appends it, so the order of calls is the order in the output.
 * Nothing checks that begin and end pair up; that is left to the caller.
 */
#include "CIcalWriter.h"

#include <QStringList>

namespace {
const qsizetype kMaxOctets = 75;
}

void CIcalWriter::begin(const char *component)
{
    line(QByteArray("BEGIN:") + component);
}

void CIcalWriter::end(const char *component)
{
    line(QByteArray("END:") + component);
}

void CIcalWriter::text(const QByteArray &nameAndParameters, const QString &value)
{
    line(nameAndParameters + ':' + escapeText(value));
}

void CIcalWriter::raw(const QByteArray &nameAndParameters, const QByteArray &value)
{
    line(nameAndParameters + ':' + value);
}

void CIcalWriter::lines(const QString &contentLines)
{
    QString unfolded = contentLines;
    // CRLF has to become LF first, because the two fold patterns below look for a bare LF before
    // the blank.
    unfolded.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    unfolded.replace(QLatin1String("\n "), QString());
    unfolded.replace(QLatin1String("\n\t"), QString());
    const QStringList all = unfolded.split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString &one : all)
        line(one.toUtf8());
}

void CIcalWriter::line(const QByteArray &content)
{
    m_bytes += fold(content);
}

QByteArray CIcalWriter::escapeText(const QString &value)
{
    QByteArray out;
    const QByteArray utf8 = value.toUtf8();
    out.reserve(utf8.size() + 16);
    for (qsizetype i = 0; i < utf8.size(); ++i) {
        const char c = utf8.at(i);
        switch (c) {
        case '\\':
            out += "\\\\";
            break;
        case ';':
            out += "\\;";
            break;
        case ',':
            out += "\\,";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            // In a CRLF pair the carriage return is dropped and the line feed writes the escape,
            // so the pair gives one \n and not two.
            if (i + 1 >= utf8.size() || utf8.at(i + 1) != '\n')
                out += "\\n";
            break;
        default:
            // Other control characters are not allowed in a TEXT value.
            if (static_cast<unsigned char>(c) >= 0x20 || c == '\t')
                out += c;
            break;
        }
    }
    return out;
}

QByteArray CIcalWriter::parameter(const QString &value)
{
    QByteArray utf8 = value.toUtf8();
    // A parameter value has no escape for a double quote, and one left inside would end the quoted
    // form early.
    utf8.replace('"', "'");
    if (utf8.contains(':') || utf8.contains(';') || utf8.contains(','))
        return '"' + utf8 + '"';
    return utf8;
}

QByteArray CIcalWriter::fold(const QByteArray &line)
{
    QByteArray out;
    out.reserve(line.size() + line.size() / 70 * 3 + 2);
    qsizetype at = 0;
    qsizetype room = kMaxOctets;
    while (line.size() - at > room) {
        // 200 ASCII bytes become pieces of 75, 74 and 51, and the blank brings the second line to
        // 75 octets again. The lower bound at + 1 in the loop below keeps at least one byte per
        // piece, so even malformed UTF-8 cannot stall the folding.
        qsizetype cut = at + room;
        // Never between the bytes of one character.
        while (cut > at + 1 && (static_cast<unsigned char>(line.at(cut)) & 0xC0) == 0x80)
            --cut;
        out.append(line.constData() + at, cut - at);
        out += "\r\n ";
        at = cut;
        room = kMaxOctets - 1; // the leading blank counts
    }
    out.append(line.constData() + at, line.size() - at);
    out += "\r\n";
    return out;
}
