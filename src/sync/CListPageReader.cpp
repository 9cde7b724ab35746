/*
 * Turns a list answer into notes with their attachments, by two routes that meet in noteOf() and
 * attachmentOf(). read() walks the bytes once with a CPageBytes cursor, from readRoot() through
 * readNote() to readAttachment(), and keeps the fields as slices into the body until an item is
 * made. Any form it does not take makes it return false with an empty page; the body can then be
 * parsed into a tree and given to readTree(). Both routes must read a field alike, or the same
 * answer gives different notes.
 */
#include "CListPageReader.h"

#include "CAttachmentItem.h"
#include "CJsonItem.h"
#include "CNoteItem.h"
#include "NetworkManagerFields.h"
#include "NoteAlarmFields.h"
#include "RemoteProtocol.h"

#include <array>
#include <cstring>

using namespace NetworkManagerFields;

namespace {

// The fields read of a listed note or attachment.
enum class Key : int {
    Id,
    Type,
    SetAt,
    Title,
    Md5,
    Version,
    Alarms,
    AcknowledgedUpTo,
    SnoozedUntil,
    Rrule,
    Exdates,
    SeriesUid,
    RecurrenceId,
    EndAt,
    // Has to stay behind EndAt: readNote() reads the keys from Id to EndAt, so in a note this one
    // counts as unknown and its value is passed over.
    FileName,
    Count
};
constexpr int kKeyCount = int(Key::Count);

// Indexed by Key, so the order must be that of the enum. A name left out would still compile and
// leave a null pointer at the end.
const char *const kKeyNames[kKeyCount] = {
    RemoteField::id,           RemoteField::type,    RemoteField::setAt,    RemoteField::title,
    RemoteField::md5,          RemoteField::version, RemoteField::alarms,   RemoteField::acknowledgedUpTo,
    RemoteField::snoozedUntil, RemoteField::rrule,   RemoteField::exdates,  RemoteField::seriesUid,
    RemoteField::recurrenceId, RemoteField::endAt,   RemoteField::fileName,
};

const QString &keyName(Key key)
{
    // Looked up for every listed note of the general reader's tree: made once.
    static const std::array<QString, kKeyCount> names = [] {
        std::array<QString, kKeyCount> made;
        for (int i = 0; i < kKeyCount; ++i)
            made[size_t(i)] = QLatin1String(kKeyNames[i]);
        return made;
    }();
    return names[size_t(key)];
}

bool isNamed(QByteArrayView name, const char *wanted)
{
    return name == QByteArrayView(wanted);
}

// A value's text in the body: a string's content or a bare word or number.
struct Slice
{
    // Points into the body, which must outlive the slice; text() makes the first copy. found tells
    // an empty string from a key that did not come.
    const char *data = nullptr;
    int size = 0;
    bool quoted = false;
    bool found = false;

    QByteArrayView bytes() const { return QByteArrayView(data, size); }
    QString text() const { return found ? QString::fromUtf8(data, size) : QString(); }
    int number() const
    {
        if (!found)
            return 0;
        // Nine digits reach at most 999999999, which fits an int, so the loop cannot overflow.
        // Longer text, signs and quoted numbers go through toInt(): "-5" gives -5, while
        // 3000000000 is out of range and gives 0.
        if (!quoted && size <= 9) {
            int value = 0;
            for (int i = 0; i < size; ++i) {
                const char c = data[i];
                if (c < '0' || c > '9')
                    return text().toInt();
                value = value * 10 + (c - '0');
            }
            return value;
        }
        return text().toInt(); // 0 when not a number, as the general reader's text gives
    }
};

using Fields = std::array<Slice, kKeyCount>;

// The fields of a note of the fast reader.
class CSliceFields
{
public:
    explicit CSliceFields(const Fields &fields)
        : m_fields(fields)
    {
    }
    QString text(Key key) const { return m_fields[size_t(key)].text(); }
    int number(Key key) const { return m_fields[size_t(key)].number(); }
    bool find(Key key, QString *out) const
    {
        const Slice &slice = m_fields[size_t(key)];
        // A missing key leaves *out as it was; a key with an empty string is found and gives empty
        // text.
        if (!slice.found)
            return false;
        *out = slice.text();
        return true;
    }

private:
    const Fields &m_fields;
};

// The fields of a note of the general reader's tree.
class CTreeFields
{
public:
    explicit CTreeFields(const CJsonItem &element)
        : m_element(element)
    {
    }
    // These three members have the same signatures as those of CSliceFields, which lets noteOf()
    // and attachmentOf() be written once as templates.
    QString text(Key key) const { return fieldOf(m_element, keyName(key)); }
    int number(Key key) const { return numberOf(m_element, keyName(key)); }
    bool find(Key key, QString *out) const { return m_element.findValue(keyName(key), *out, false); }

private:
    const CJsonItem &m_element;
};

// One conversion of a listed note's fields for both readers.
template<typename NoteFields> CNoteItem *noteOf(const NoteFields &fields, bool *hasAlarms)
{
    // The caller owns the note.
    auto *note = new CNoteItem;
    note->setServerId(fields.number(Key::Id));
    note->setType(fields.number(Key::Type));
    note->setSetAt(dateTimeOf(fields.text(Key::SetAt)));
    note->setTitle(fields.text(Key::Title));
    note->setMd5(fields.text(Key::Md5));
    note->setServerVersion(fields.number(Key::Version));
    CNoteRecurrence recurrence;
    recurrence.rule = fields.text(Key::Rrule);
    recurrence.exceptions = CNoteRecurrence::exceptionsFromText(fields.text(Key::Exdates));
    recurrence.seriesUid = fields.text(Key::SeriesUid);
    const QString originalStart = fields.text(Key::RecurrenceId);
    if (!originalStart.isEmpty())
        recurrence.recurrenceId = dateTimeOf(originalStart);
    note->setRecurrence(recurrence);
    const QString end = fields.text(Key::EndAt);
    note->setEndAt(end.isEmpty() ? QDateTime() : dateTimeOf(end));
    QString leads;
    // Asks whether the key is there, not whether it has text: an empty alarms value is still read.
    // The flag is only ever set here, so one note with the key marks the whole page.
    if (fields.find(Key::Alarms, &leads)) {
        NoteAlarmFields::read(leads, fields.text(Key::AcknowledgedUpTo), fields.text(Key::SnoozedUntil), note);
        *hasAlarms = true;
    }
    return note;
}

template<typename AttachmentFields> CAttachmentItem *attachmentOf(const AttachmentFields &fields)
{
    auto *attachment = new CAttachmentItem;
    attachment->setServerId(fields.number(Key::Id));
    attachment->setFileName(fields.text(Key::FileName));
    attachment->setMd5(fields.text(Key::Md5));
    return attachment;
}

void setAttachments(CNoteItem *note, const QList<CAttachmentItem *> &read)
{
    note->setAttachments(read);
    // The items are deleted at once, so the note must not hold on to these pointers.
    qDeleteAll(read);
}

// Names that the answer's other lookups look for anywhere in the tree (result, error, ...) or
// deeper than the note (attachments): a key of that name where the fast reader does not expect
// one is left to the general reader.
bool isReservedName(QByteArrayView name)
{
    return isNamed(name, RemoteField::action) || isNamed(name, RemoteField::result) || isNamed(name, RemoteField::error)
           || isNamed(name, RemoteField::notes) || isNamed(name, RemoteField::repeats)
           || isNamed(name, RemoteField::attachments);
}

// A cursor over the page's bytes. The body holds no escape and no zero byte (checked first), so a
// string runs to the next double quote.
class CPageBytes
{
public:
    explicit CPageBytes(QByteArrayView body)
        : m_p(body.data())
        , m_end(body.data() + body.size())
    {
    }

    bool atEnd() const { return m_p == m_end; }

    bool take(char c)
    {
        // The space stays skipped even when c does not follow; the other readers skip it as well,
        // so a failed take() loses nothing.
        skipSpace();
        if (m_p < m_end && *m_p == c) {
            ++m_p;
            return true;
        }
        return false;
    }

    // A string, or a bare word or number (the general reader keeps either as its text).
    bool scalar(Slice *out)
    {
        skipSpace();
        if (m_p < m_end && *m_p == '"')
            return string(out);
        // The word is not checked further: true, null and -1.5 are all kept as text. In "12 34" it
        // ends after 12, and the caller then fails because neither a comma nor a closing bracket
        // follows.
        const char *begin = m_p;
        while (m_p < m_end && isWordByte(*m_p))
            ++m_p;
        if (m_p == begin)
            return false;
        *out = {begin, int(m_p - begin), false, true};
        return true;
    }

    bool string(Slice *out)
    {
        skipSpace();
        if (m_p == m_end || *m_p != '"')
            return false;
        const char *begin = m_p + 1;
        // If the opening quote is the body's last byte, the search covers zero bytes and finds
        // nothing.
        const auto *close = static_cast<const char *>(std::memchr(begin, '"', size_t(m_end - begin)));
        if (!close)
            return false;
        m_p = close + 1;
        *out = {begin, int(close - begin), true, true};
        // The general reader trims a string's content: text with space at an end is left to it.
        if (out->size == 0)
            return true;
        const auto first = static_cast<unsigned char>(begin[0]);
        const auto last = static_cast<unsigned char>(close[-1]);
        if (isSpaceByte(first) || isSpaceByte(last))
            return false;
        // A byte from 0x80 up belongs to a longer character, which may be a space too: C2 A0 is
        // the no-break space, which the general reader trims. Only decoding the text tells.
        if (first >= 0x80 || last >= 0x80) {
            const QString text = out->text();
            return !text.isEmpty() && !text.front().isSpace() && !text.back().isSpace();
        }
        return true;
    }

    // '{' name ':' value, ... '}' with member(name) reading each value. An empty object is left to
    // the general reader.
    template<typename Member> bool object(Member member)
    {
        if (!take('{') || take('}'))
            return false;
        // A comma must be followed by another member, so {"a":1,} fails at the missing name.
        // member() has to consume the value, or the next take() meets it instead of a comma or
        // brace.
        do {
            Slice name;
            if (!string(&name) || !take(':') || !member(name.bytes()))
                return false;
        } while (take(','));
        return take('}');
    }

    template<typename Element> bool array(Element element)
    {
        if (!take('['))
            return false;
        // Taken before the loop, since element() would fail on the closing bracket of an empty
        // array.
        if (take(']'))
            return true;
        do {
            if (!element())
                return false;
        } while (take(','));
        return take(']');
    }

private:
    // Wider than skipSpace(): vertical tab and form feed count as space at a string's ends, but
    // between tokens they make the fast read fail.
    static bool isSpaceByte(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
    static bool isWordByte(char c)
    {
        return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-' || c == '+'
               || c == '.';
    }
    void skipSpace()
    {
        while (m_p < m_end && (*m_p == ' ' || *m_p == '\n' || *m_p == '\r' || *m_p == '\t'))
            ++m_p;
    }

    // Moves only forward and never past m_end. After a failure it may stand anywhere, as the whole
    // page is then given up.
    const char *m_p;
    const char *m_end;
};

// A known key's value, once; an unknown key's plain value is passed over.
bool readField(CPageBytes &bytes, QByteArrayView name, Fields *fields, int firstKey, int lastKey)
{
    for (int i = firstKey; i <= lastKey; ++i) {
        if (!isNamed(name, kKeyNames[i]))
            continue;
        Slice &slice = (*fields)[size_t(i)];
        // A key that comes a second time fails the read and leaves the page to the general reader.
        return !slice.found && bytes.scalar(&slice);
    }
    Slice ignored;
    // Only a string or bare word can be passed over: "x":5 is skipped, while "x":[5] fails, since
    // a bracket starts no scalar.
    return !isReservedName(name) && bytes.scalar(&ignored);
}

bool readAttachment(CPageBytes &bytes, QList<CAttachmentItem *> *read)
{
    Fields fields;
    // The three keys are not neighbours in the enum, so each gets a range of its own; one range
    // from Id to FileName would also take in title, type and the rest.
    const bool ok = bytes.object([&](QByteArrayView name) {
        // An attachment's fields: its id, file name and digest.
        if (isNamed(name, RemoteField::id))
            return readField(bytes, name, &fields, int(Key::Id), int(Key::Id));
        if (isNamed(name, RemoteField::md5))
            return readField(bytes, name, &fields, int(Key::Md5), int(Key::Md5));
        // Serves the file name and all other keys alike: a name outside this range of one is
        // handled as unknown.
        return readField(bytes, name, &fields, int(Key::FileName), int(Key::FileName));
    });
    if (ok)
        read->append(attachmentOf(CSliceFields(fields)));
    return ok;
}

bool readNote(CPageBytes &bytes, CListPageReader::Page *page)
{
    Fields fields;
    QList<CAttachmentItem *> attachments;
    bool hasAttachments = false;
    const bool ok = bytes.object([&](QByteArrayView name) {
        if (isNamed(name, RemoteField::attachments)) {
            if (hasAttachments)
                return false;
            hasAttachments = true;
            return bytes.array([&] { return readAttachment(bytes, &attachments); });
        }
        return readField(bytes, name, &fields, 0, int(Key::EndAt));
    });
    if (!ok) {
        // Attachments read before the failure belong to no note yet. The note itself is made only
        // once its whole object has been read.
        qDeleteAll(attachments);
        return false;
    }
    CNoteItem *note = noteOf(CSliceFields(fields), &page->hasAlarms);
    // An empty array still sets an empty list; without the key the note is left as made.
    if (hasAttachments)
        setAttachments(note, attachments);
    // From here the page holds the note, and read() deletes it if a later part of the body fails.
    page->notes.append(note);
    return true;
}

bool readRoot(CPageBytes &bytes, CListPageReader::Page *page)
{
    Slice action, result, error, repeats;
    bool hasNotes = false;
    const auto once = [&bytes](Slice *slice) { return !slice->found && bytes.scalar(slice); };
    const bool ok = bytes.object([&](QByteArrayView name) {
        if (isNamed(name, RemoteField::action))
            return once(&action);
        if (isNamed(name, RemoteField::result))
            return once(&result);
        if (isNamed(name, RemoteField::error))
            return once(&error);
        if (isNamed(name, RemoteField::repeats))
            return once(&repeats);
        if (isNamed(name, RemoteField::notes)) {
            if (hasNotes)
                return false;
            hasNotes = true;
            return bytes.array([&] { return readNote(bytes, page); });
        }
        Slice ignored;
        return !isReservedName(name) && bytes.scalar(&ignored);
    });
    // Nothing may follow the root's closing brace: atEnd() skips no space, so even a final newline
    // leaves the page to the general reader.
    if (!ok || !hasNotes || !bytes.atEnd())
        return false;
    page->action = action.text();
    page->result = result.text();
    page->hasResult = result.found;
    page->error = error.text();
    page->hasError = error.found;
    // Compares the text alone, so 1 and "1" both count, while 01 or true do not.
    page->carriesRepetition = repeats.found && repeats.bytes() == QByteArrayView("1");
    return true;
}

} // namespace

// False means that the page must go through the tree, not that the answer is bad. Notes still in
// *page from an earlier call are dropped without being deleted, so the caller takes them out
// first.
bool CListPageReader::read(QByteArrayView body, Page *page)
{
    *page = Page();
    // Escapes and zero bytes are the general reader's.
    if (body.isEmpty() || std::memchr(body.data(), '\\', size_t(body.size()))
        || std::memchr(body.data(), '\0', size_t(body.size())))
        return false;
    CPageBytes bytes(body);
    if (readRoot(bytes, page))
        return true;
    // If the 30th note fails, the 29 before it are already in the page. They are deleted here, and
    // the reset then clears their pointers and a hasAlarms they may have set.
    qDeleteAll(page->notes);
    *page = Page();
    return false;
}

void CListPageReader::readTree(const CJsonItem &root, Page *page)
{
    QString repeats;
    // Of the page, only carriesRepetition, hasAlarms and the notes are filled here; action, result
    // and error stay as the caller has them.
    page->carriesRepetition = root.findValue(QLatin1String(RemoteField::repeats), repeats, false) && repeats == u"1";
    static const QString notesKey = QLatin1String(RemoteField::notes);
    static const QString attachmentsKey = QLatin1String(RemoteField::attachments);
    const CJsonItem *notes = root.findItem(notesKey, false);
    if (!notes)
        return;
    for (const CJsonItem *element : notes->children) {
        CNoteItem *note = noteOf(CTreeFields(*element), &page->hasAlarms);
        // Looked for at any depth below the note, unlike the list itself, which is why the fast
        // reader refuses a key of this name in an unexpected place.
        if (const CJsonItem *attachments = element->findItem(attachmentsKey, true)) {
            QList<CAttachmentItem *> read;
            for (const CJsonItem *entry : attachments->children)
                read.append(attachmentOf(CTreeFields(*entry)));
            setAttachments(note, read);
        }
        page->notes.append(note);
    }
}
