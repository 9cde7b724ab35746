/*
 * Turns the bytes of a calendar file into a list of calendars and a list of blocks, where a block
 * is a byte range in m_bytes and not a copy. readFile passes the content to readBytes, which
 * brings it to UTF-8 and runs scan over its lines. A damaged component becomes a block with its
 * reason in broken, while damage to the file as a whole goes through fail, which empties both
 * lists. textOf and parse later cut a block out of m_bytes, so a block fits only the reader that
 * made it, and only until its next read.
 */
#include "CIcalReader.h"

#include <QFile>
#include <QFileInfo>
#include <QStringDecoder>

#include <cstring>

namespace {

// Components that only ever stand directly in a calendar: meeting one inside another means the
// other lacks its END line.
bool isTopLevelKind(const QByteArray &name)
{
    // The names compare in upper case, which splitMarker has already made of them. VALARM,
    // STANDARD and DAYLIGHT are not listed, so they nest inside an open component.
    return name == "VEVENT" || name == "VTODO" || name == "VJOURNAL" || name == "VFREEBUSY" || name == "VTIMEZONE"
           || name == "VAVAILABILITY" || name == "VCALENDAR";
}

// "BEGIN:VEVENT" -> true and "VEVENT" in name (case and blanks as producers write them).
bool splitMarker(const QByteArray &line, const char *marker, QByteArray *name)
{
    const qsizetype length = qsizetype(std::strlen(marker));
    if (line.size() <= length || qstrnicmp(line.constData(), marker, length) != 0)
        return false;
    *name = line.mid(length).trimmed().toUpper();
    return !name->isEmpty();
}

QString shortened(const QByteArray &line)
{
    QString text = QString::fromUtf8(line.left(60)).trimmed();
    if (line.size() > 60)
        text += QStringLiteral("…");
    return text;
}

QString megabytes(qint64 bytes)
{
    return QString::number(bytes / (qint64(1024) * 1024));
}

} // namespace

CIcalReader::CIcalReader(const CIcalLimits &limits)
    : m_limits(limits)
{
}

// Ends a read: what was collected so far is dropped, so that no half-filled lists remain, and the
// false result lets a caller return the call directly. A line of 0 leaves out the prefix, for
// errors that concern the whole file.
bool CIcalReader::fail(int line, const QString &text)
{
    m_error = line > 0 ? tr("line %1: %2").arg(line).arg(text) : text;
    m_blocks.clear();
    m_calendars.clear();
    return false;
}

bool CIcalReader::readFile(const QString &fileName)
{
    QFile file(fileName);
    if (!file.open(QIODevice::ReadOnly))
        return fail(0, tr("Cannot read %1: %2").arg(fileName, file.errorString()));
    if (file.size() > m_limits.maxFileBytes)
        return fail(
            0,
            tr("%1 is larger than %2 MiB, the most one import reads.").arg(fileName, megabytes(m_limits.maxFileBytes)));
    // At most one byte over the limit is read: a file that grows meanwhile is refused too.
    QByteArray bytes = file.read(m_limits.maxFileBytes + 1);
    // A failed read can return fewer bytes or none, which alone would look like a short or empty
    // calendar.
    if (file.error() != QFileDevice::NoError)
        return fail(0, tr("Cannot read %1: %2").arg(fileName, file.errorString()));
    return readBytes(bytes);
}

bool CIcalReader::readBytes(const QByteArray &bytes)
{
    m_error.clear();
    m_blocks.clear();
    m_calendars.clear();
    if (bytes.size() > m_limits.maxFileBytes)
        return fail(
            0, tr("The file is larger than %1 MiB, the most one import reads.").arg(megabytes(m_limits.maxFileBytes)));
    // Some mail clients save calendars as UTF-16 with a byte order mark.
    if (bytes.startsWith("\xFF\xFE") || bytes.startsWith("\xFE\xFF")) {
        // Utf16 takes the byte order from the mark itself, so both variants go this way. After it
        // scan needs to know UTF-8 only, and block offsets count bytes of the converted text.
        QStringDecoder decoder(QStringDecoder::Utf16);
        m_bytes = QString(decoder.decode(bytes)).toUtf8();
    } else {
        m_bytes = bytes;
    }
    return scan();
}

bool CIcalReader::scan()
{
    const char *data = m_bytes.constData();
    const qsizetype size = m_bytes.size();
    qsizetype pos = m_bytes.startsWith("\xEF\xBB\xBF") ? 3 : 0;
    // Counts physical lines, folded ones included, so the numbers in messages match what a text
    // editor shows.
    int lineNumber = 0;

    struct Open
    {
        QByteArray name;
        int line;
    };
    QList<Open> open; // the current block's components, outermost first
    Block current;
    bool inCalendar = false;
    int calendarLine = 0;

    // end is the offset just past the block. Clearing open puts the scan back at calendar level;
    // current keeps its old values until the next BEGIN replaces it.
    const auto closeBlock = [&](qsizetype end) {
        current.end = end;
        m_blocks.append(current);
        open.clear();
    };

    while (pos < size) {
        // One content line: a physical line and the continuation lines folded after it.
        const qsizetype start = pos;
        const int line = ++lineNumber;
        const auto lineEndFrom = [&](qsizetype from) {
            const void *newline = std::memchr(data + from, '\n', size_t(size - from));
            return newline ? qsizetype(static_cast<const char *>(newline) - data) : size;
        };
        qsizetype end = lineEndFrom(pos);
        const qsizetype firstEnd = end;
        qsizetype next = end < size ? end + 1 : size;
        while (next < size && (data[next] == ' ' || data[next] == '\t')) {
            ++lineNumber;
            end = lineEndFrom(next);
            next = end < size ? end + 1 : size;
        }
        pos = next;

        // Only short lines can be BEGIN or END lines or a calendar's property we read; long ones
        // (descriptions, pictures) are never unfolded here.
        QByteArray text;
        const bool markerCandidate = (end - start) < 512;
        if (markerCandidate) {
            text = QByteArray(data + start, firstEnd - start);
            // Joins the folds: each pass drops the carriage return before the break and skips the
            // one leading blank. For "BEGIN:VEV", CRLF, " ENT", CRLF, firstEnd is 10 and end is
            // 16; the pass starts at 11 and appends the four bytes from 12 on. With the last
            // carriage return cut off below, the text is BEGIN:VEVENT.
            for (qsizetype at = firstEnd + 1; at < end;) {
                const qsizetype lineEnd = lineEndFrom(at);
                text.chop(text.endsWith('\r') ? 1 : 0);
                text.append(data + at + 1, lineEnd - at - 1);
                at = lineEnd + 1;
            }
            if (text.endsWith('\r'))
                text.chop(1);
        }
        QByteArray name;
        const bool begins = markerCandidate && splitMarker(text, "BEGIN:", &name);
        const bool ends = !begins && markerCandidate && splitMarker(text, "END:", &name);

        if (!inCalendar) {
            if (begins && name == "VCALENDAR") {
                inCalendar = true;
                calendarLine = line;
                m_calendars.append(Calendar{line, QString(), QString()});
                continue;
            }
            if (!m_calendars.isEmpty() || (markerCandidate && text.trimmed().isEmpty()))
                continue; // blank lines before, anything after a calendar's end
            return fail(line,
                        tr("this is not an iCalendar file: it should begin with BEGIN:VCALENDAR, not \"%1\".")
                            .arg(shortened(
                                markerCandidate ? text : QByteArray(data + start, qMin<qsizetype>(60, size - start)))));
        }

        if (!open.isEmpty()) {
            if (begins && isTopLevelKind(name)) {
                current.broken =
                    tr("%1 has no END:%1 before line %2.").arg(QString::fromLatin1(current.name)).arg(line);
                closeBlock(start);
                // The line is read again as the calendar's.
                pos = start;
                lineNumber = line - 1;
                continue;
            }
            if (begins) {
                open.append(Open{name, line});
                // A block that is already broken is still followed to its END, so that the scan
                // finds where the next component starts. The isEmpty tests keep the first reason
                // found.
                if (open.size() > m_limits.maxDepth && current.broken.isEmpty())
                    current.broken = tr("its components are nested more than %1 deep.").arg(m_limits.maxDepth);
            } else if (ends) {
                qsizetype match = open.size() - 1;
                while (match >= 0 && open.at(match).name != name)
                    --match;
                // VCALENDAR is never in open, since its BEGIN closes the block further up. Its END
                // here therefore ends both the unfinished component and the calendar.
                if (match < 0 && name == "VCALENDAR") {
                    current.broken =
                        tr("%1 has no END:%1 before line %2.").arg(QString::fromLatin1(current.name)).arg(line);
                    closeBlock(start);
                    inCalendar = false;
                    continue;
                }
                if (match < 0) {
                    if (current.broken.isEmpty())
                        current.broken =
                            tr("END:%1 on line %2 has no BEGIN:%1.").arg(QString::fromLatin1(name)).arg(line);
                } else {
                    // Components inside the matched one were left open. With VEVENT and VALARM
                    // open, END:VEVENT gives match 0 while the last index is 1, so VALARM is named
                    // as lacking its END; resize(0) then drops both and the block closes.
                    if (match != open.size() - 1 && current.broken.isEmpty()) {
                        current.broken = tr("%1 begun on line %2 has no END:%1.")
                                             .arg(QString::fromLatin1(open.last().name))
                                             .arg(open.last().line);
                    }
                    open.resize(match);
                    if (open.isEmpty()) {
                        // pos is already past the END line, so the block's range includes that
                        // line and its line break.
                        closeBlock(pos);
                        continue;
                    }
                }
            }
            if (end - current.begin > m_limits.maxComponentBytes && current.broken.isEmpty())
                current.broken = tr("it is larger than %1 MiB.").arg(megabytes(m_limits.maxComponentBytes));
            continue;
        }

        if (begins && name == "VCALENDAR") {
            // The previous calendar lacks its END line; its components are complete.
            calendarLine = line;
            m_calendars.append(Calendar{line, QString(), QString()});
            continue;
        }
        if (begins) {
            // The test runs before the new block is added: maxComponents blocks are still allowed,
            // and the next BEGIN fails the whole read.
            if (m_blocks.size() >= m_limits.maxComponents)
                return fail(line, tr("the file holds more than %1 components, the most one import takes.")
                                      .arg(m_limits.maxComponents));
            current = Block{name, line, int(m_calendars.size() - 1), start, start, QString()};
            open.append(Open{name, line});
            continue;
        }
        if (ends && name == "VCALENDAR") {
            inCalendar = false;
            continue;
        }
        if (ends) {
            // A stray END: reported as a component of its own that could not be read.
            m_blocks.append(Block{name, line, int(m_calendars.size() - 1), start, start,
                                  tr("END:%1 has no BEGIN:%1.").arg(QString::fromLatin1(name))});
            continue;
        }
        const qsizetype colon = markerCandidate ? text.indexOf(':') : -1;
        if (colon > 0) {
            // Parameters are cut off the name: "METHOD;X-A=1:cancel" gives the property METHOD
            // and, after toUpper, the value CANCEL.
            const QByteArray property = text.left(colon).split(';').first().trimmed().toUpper();
            const QString value = QString::fromUtf8(text.mid(colon + 1)).trimmed();
            if (property == "X-WR-TIMEZONE")
                m_calendars.last().floatingZone = value;
            else if (property == "METHOD")
                m_calendars.last().method = value.toUpper();
        }
    }

    // A component still open at the end of the data means that lines are missing, so the blocks
    // already complete are given up as well.
    if (!open.isEmpty()) {
        return fail(lineNumber, tr("the file ends inside %1 begun on line %2: it looks cut short.")
                                    .arg(QString::fromLatin1(open.first().name))
                                    .arg(open.first().line));
    }
    if (inCalendar) {
        return fail(lineNumber, tr("the file ends before END:VCALENDAR of the calendar begun on line %1: it looks cut "
                                   "short.")
                                    .arg(calendarLine));
    }
    if (m_calendars.isEmpty())
        return fail(0, tr("The file is empty: it holds no calendar."));
    return true;
}

QByteArray CIcalReader::textOf(const Block &block) const
{
    QByteArray text(m_bytes.constData() + block.begin, block.end - block.begin);
    // libical reads C strings: a stray zero byte would end the component early.
    if (text.contains('\0'))
        text.replace('\0', "");
    return text;
}

CIcalComponentPtr CIcalReader::parse(const Block &block, QString *reason) const
{
    const QByteArray text = textOf(block);
    CIcalComponentPtr component(icalparser_parse_string(text.constData()));
    if (!component) {
        *reason = tr("libical could not read it.");
        return component;
    }
    // Several roots come back wrapped in an XROOT: not the one component the lines hold.
    if (icalcomponent_isa(component.get()) != icalcomponent_string_to_kind(block.name.constData())
        && icalcomponent_isa(component.get()) != ICAL_X_COMPONENT) {
        *reason = tr("libical could not read it as %1.").arg(QString::fromLatin1(block.name));
        component.reset();
    }
    return component;
}
