/*
 * Reads the server's JSON answer with several notes straight from its bytes into the object's
 * fields, without building a document tree first. One cursor, m_at, moves from m_begin to m_end,
 * and every reading step leaves it just behind what it consumed. The object and array readers
 * handle brackets, commas and spaces and call back for each member or element; the callbacks pick
 * the known fields and step over the rest. The first mismatch records its byte position and
 * returns false, which passes up through all callers and ends the read.
 */
#include "CBatchContents.h"

#include "RemoteProtocol.h"

#include <algorithm>
#include <cstring>

namespace {

// Bounds the recursion of skipValue, so a deeply nested answer ends in an error instead of
// exhausting the stack.
constexpr int kMaxDepth = 32;

// Accepts both letter cases; -1 marks a character that is no hex digit.
int hexValue(char c)
{
    if (c >= '0' && c <= '9')
        return c - '0';
    if (c >= 'a' && c <= 'f')
        return c - 'a' + 10;
    if (c >= 'A' && c <= 'F')
        return c - 'A' + 10;
    return -1;
}

// Picks the length by the size of the code: 0xe9 gives the two bytes c3 a9, 0x20ac the three bytes
// e2 82 ac, 0x1f600 the four bytes f0 9f 98 80. Halves of surrogate pairs have no UTF-8 form, so
// readString joins or refuses them before calling this.
void appendUtf8(QByteArray &out, char32_t code)
{
    if (code < 0x80) {
        out += char(code);
    } else if (code < 0x800) {
        out += char(0xc0 | (code >> 6));
        out += char(0x80 | (code & 0x3f));
    } else if (code < 0x10000) {
        out += char(0xe0 | (code >> 12));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    } else {
        out += char(0xf0 | (code >> 18));
        out += char(0x80 | ((code >> 12) & 0x3f));
        out += char(0x80 | ((code >> 6) & 0x3f));
        out += char(0x80 | (code & 0x3f));
    }
}

} // namespace

// Starts from a fresh object, so nothing of an earlier answer or error remains. When it returns
// false, the fields filled before the bad byte keep their values: only a true result means the
// answer is complete.
bool CBatchContents::read(const QByteArray &text)
{
    *this = CBatchContents();
    m_begin = text.constData();
    m_at = m_begin;
    m_end = m_at + text.size();
    skipSpace();
    return readObject("an object", "a comma or the object's end",
                      [this](const QByteArray &key) { return readMember(key); });
}

// Calls member with the cursor on the first byte of the value; member must consume exactly that
// value or return false after recording the error. The two texts only describe what was expected.
bool CBatchContents::readObject(const char *what, const char *separatorOrEnd,
                                const std::function<bool(const QByteArray &key)> &member)
{
    if (!expect('{'))
        return fail(what);
    skipSpace();
    if (m_at < m_end && *m_at == '}') {
        ++m_at;
        return true;
    }
    for (;;) {
        QByteArray key;
        skipSpace();
        if (!readKey(key))
            return false;
        skipSpace();
        if (!expect(':'))
            return fail("a colon");
        skipSpace();
        if (!member(key))
            return false;
        skipSpace();
        // Another key must follow a comma, so {"a":1,} fails at the closing brace.
        if (m_at < m_end && *m_at == ',') {
            ++m_at;
            continue;
        }
        if (!expect('}'))
            return fail(separatorOrEnd);
        return true;
    }
}

bool CBatchContents::readMember(const QByteArray &key)
{
    // Both must be JSON strings: a null here fails the whole answer.
    if (key == RemoteField::action || key == RemoteField::error) {
        QByteArray value;
        if (!readString(value))
            return false;
        (key == RemoteField::action ? action : error) = QString::fromUtf8(value);
        return true;
    }
    if (key == RemoteField::result) {
        // A number, or a number in quotes.
        qint64 value = 0;
        if (m_at < m_end && *m_at == '"') {
            QByteArray quoted;
            if (!readString(quoted))
                return false;
            value = quoted.trimmed().toLongLong();
        } else if (!readInteger(value)) {
            return false;
        }
        result = int(value);
        return true;
    }
    if (key == RemoteField::notes)
        return readNotes();
    if (key == RemoteField::missing)
        return readIds(missing);
    if (key == RemoteField::more)
        return readIds(more);
    // Unknown members are stepped over, so an answer with additional fields stays readable.
    return skipValue(0);
}

bool CBatchContents::readNotes()
{
    return readArray("the notes' array", "a comma or the notes' end", [this] {
        Content note;
        if (!readNote(note))
            return false;
        // Reached only for a complete note; a half-read one is never added.
        notes.append(std::move(note));
        return true;
    });
}

// Members may come in any order. Id and content are required, while a note without a version keeps
// the default of Content.
bool CBatchContents::readNote(Content &note)
{
    bool hasId = false;
    bool hasContent = false;
    const bool read = readObject("a note", "a comma or the note's end", [&](const QByteArray &key) {
        qint64 number = 0;
        if (key == RemoteField::id) {
            if (!readInteger(number))
                return false;
            note.id = int(number);
            hasId = true;
            return true;
        }
        if (key == RemoteField::version) {
            if (!readInteger(number))
                return false;
            note.version = int(number);
            return true;
        }
        if (key == RemoteField::content) {
            hasContent = readString(note.html);
            return hasContent;
        }
        // Starts at 1 because the value already lies inside a note.
        return skipValue(1);
    });
    if (!read)
        return false;
    return hasId && hasContent ? true : fail("a note with its id and content");
}

bool CBatchContents::readIds(QList<int> &ids)
{
    return readArray("an array of ids", "a comma or the ids' end", [this, &ids] {
        qint64 id = 0;
        if (!readInteger(id))
            return false;
        ids.append(int(id));
        return true;
    });
}

// The counterpart of readObject for arrays: element must consume one element, and an empty array
// succeeds without calling it.
bool CBatchContents::readArray(const char *what, const char *separatorOrEnd, const std::function<bool()> &element)
{
    if (!expect('['))
        return fail(what);
    skipSpace();
    if (m_at < m_end && *m_at == ']') {
        ++m_at;
        return true;
    }
    for (;;) {
        skipSpace();
        if (!element())
            return false;
        skipSpace();
        if (m_at < m_end && *m_at == ',') {
            ++m_at;
            continue;
        }
        if (!expect(']'))
            return fail(separatorOrEnd);
        return true;
    }
}

bool CBatchContents::readKey(QByteArray &key)
{
    return m_at < m_end && *m_at == '"' ? readString(key) : fail("a key");
}

// A JSON string into UTF-8: runs without escapes are copied whole.
bool CBatchContents::readString(QByteArray &out)
{
    if (!expect('"'))
        return fail("a string");
    // Room for the text as it stands (escapes only shrink it): a content is kept as long as its
    // note, so it must not carry the spare room that growing by appends leaves.
    const char *end = m_at;
    // A backslash takes the next byte with it, so an escaped quote does not end the scan. If the
    // backslash is the last byte, end passes m_end by one, which the std::min below corrects.
    while (end < m_end && *end != '"')
        end += *end == '\\' ? 2 : 1;
    // A new array drops whatever buffer the caller's one had, so the reserve alone sets the
    // capacity.
    out = QByteArray();
    out.reserve(qsizetype(std::min(end, m_end) - m_at));
    for (;;) {
        const char *run = m_at;
        while (m_at < m_end && *m_at != '"' && *m_at != '\\')
            ++m_at;
        out.append(run, qsizetype(m_at - run));
        if (m_at >= m_end)
            return fail("the string's end");
        if (*m_at == '"') {
            ++m_at;
            return true;
        }
        ++m_at; // the backslash
        if (m_at >= m_end)
            return fail("an escape");
        const char escape = *m_at++;
        switch (escape) {
        case '"':
        case '\\':
        case '/':
            out += escape;
            break;
        case 'b':
            out += '\b';
            break;
        case 'f':
            out += '\f';
            break;
        case 'n':
            out += '\n';
            break;
        case 'r':
            out += '\r';
            break;
        case 't':
            out += '\t';
            break;
        case 'u': {
            const auto hex4 = [this](char32_t &code) {
                // The cursor moves only after four valid digits; otherwise it stays on the first
                // one, and the error names that byte.
                if (m_end - m_at < 4)
                    return false;
                code = 0;
                for (int i = 0; i < 4; ++i) {
                    const int digit = hexValue(m_at[i]);
                    if (digit < 0)
                        return false;
                    code = code * 16 + char32_t(digit);
                }
                m_at += 4;
                return true;
            };
            char32_t code = 0;
            if (!hex4(code))
                return fail("four hex digits");
            // Characters above 0xffff come as two escapes, a high half and then a low half.
            if (code >= 0xd800 && code < 0xdc00) {
                char32_t low = 0;
                if (m_end - m_at < 2 || m_at[0] != '\\' || m_at[1] != 'u')
                    return fail("the second half of a surrogate pair");
                m_at += 2;
                if (!hex4(low) || low < 0xdc00 || low >= 0xe000)
                    return fail("the second half of a surrogate pair");
                code = 0x10000 + ((code - 0xd800) << 10) + (low - 0xdc00);
            } else if (code >= 0xdc00 && code < 0xe000) {
                return fail("a character, not half a surrogate pair");
            }
            appendUtf8(out, code);
            break;
        }
        default:
            return fail("a known escape");
        }
    }
}

// Reads an optional minus and 1 to 18 digits. A fraction is not consumed: of 1.5 it takes the 1,
// and the caller then fails on the point where it expects a separator.
bool CBatchContents::readInteger(qint64 &out)
{
    const char *start = m_at;
    bool negative = false;
    if (m_at < m_end && *m_at == '-') {
        negative = true;
        ++m_at;
    }
    qint64 value = 0;
    int digits = 0;
    // Any 18-digit number fits in a qint64, so the sum cannot overflow; a 19th digit is refused
    // below.
    while (m_at < m_end && *m_at >= '0' && *m_at <= '9' && digits < 18) {
        value = value * 10 + (*m_at - '0');
        ++m_at;
        ++digits;
    }
    if (digits == 0 || (m_at < m_end && *m_at >= '0' && *m_at <= '9')) {
        // Back to the start, so that the error names the number and not the place where reading
        // stopped.
        m_at = start;
        return fail("a whole number");
    }
    out = negative ? -value : value;
    return true;
}

// Steps over one value of any kind. Depth counts the groups around it, and each nested group adds
// one; a value at depth 32 is still read, one at 33 fails.
bool CBatchContents::skipValue(int depth)
{
    if (depth > kMaxDepth)
        return fail("less nesting");
    if (m_at >= m_end)
        return fail("a value");
    const char c = *m_at;
    if (c == '"') {
        // Read as a real string, so that brackets, commas and escaped quotes inside it are not
        // taken for structure.
        QByteArray ignored;
        return readString(ignored);
    }
    if (c == '{' || c == '[') {
        const char close = c == '{' ? '}' : ']';
        ++m_at;
        skipSpace();
        if (m_at < m_end && *m_at == close) {
            ++m_at;
            return true;
        }
        for (;;) {
            skipSpace();
            if (c == '{') {
                QByteArray key;
                if (!readKey(key))
                    return false;
                skipSpace();
                if (!expect(':'))
                    return fail("a colon");
                skipSpace();
            }
            if (!skipValue(depth + 1))
                return false;
            skipSpace();
            if (m_at < m_end && *m_at == ',') {
                ++m_at;
                continue;
            }
            return expect(close) ? true : fail("a comma or the group's end");
        }
    }
    // A number or a word.
    const char *start = m_at;
    // The text is passed over without being interpreted: -1.5e3, true and null each end at the
    // next comma, bracket or space.
    while (m_at < m_end
           && (std::strchr("+-.eE", *m_at) || (*m_at >= '0' && *m_at <= '9') || (*m_at >= 'a' && *m_at <= 'z')))
        ++m_at;
    return m_at > start ? true : fail("a value");
}

// Consumes the character only when it matches and records no error itself, so each caller can name
// what it was waiting for.
bool CBatchContents::expect(char c)
{
    if (m_at < m_end && *m_at == c) {
        ++m_at;
        return true;
    }
    return false;
}

void CBatchContents::skipSpace()
{
    while (m_at < m_end && (*m_at == ' ' || *m_at == '\n' || *m_at == '\r' || *m_at == '\t'))
        ++m_at;
}

// what: the expected part, for whoever reads this code (the text names the place only).
bool CBatchContents::fail(const char *what)
{
    // The position counts from 0 and is where the cursor stands now, so callers set the cursor
    // before calling. A text already recorded is kept.
    Q_UNUSED(what)
    if (errorString.isEmpty())
        errorString = tr("The server's answer with several notes' contents is unreadable at byte %1.")
                          .arg(qint64(m_at - m_begin));
    // The constant false lets callers record the error and leave in one return statement.
    return false;
}
