/*
 * Turns the form fields of a note call into CNoteStore calls, and the store's outcomes into result
 * codes and answer fields. The reads that take a token digest (a list page, one content, a batch)
 * check the session here and return nothing when it is gone; the other calls take the user id as
 * given. List pages go through a page cache that is trusted only while the account's data version
 * is unchanged, and both caches are shared by the calls on one object. Saving leaves the field
 * checks to CNoteFormReader and reaches the store only after they pass.
 */
#include "CNoteActions.h"

#include "RemoteProtocol.h"
#include "CNoteFormReader.h"
#include "CNoteStore.h"
#include "CServerDatabase.h"

#include <QByteArrayList>

namespace {

const QString kStorageError = QStringLiteral("The server could not read or store the data; try again later.");
const QString kNoteNotFound = QStringLiteral("The note does not exist on the server.");

} // namespace

// The database is kept by reference, so it must outlive this object. The caches sit behind
// pointers, which lets the const call methods fill them.
CNoteActions::CNoteActions(const CServerDatabase &database, qint64 quotaBytes)
    : m_database(database)
    , m_quotaBytes(quotaBytes)
    , m_pageCache(std::make_unique<CListPageCache>(kPageCacheBytes))
    , m_cursors(std::make_unique<CListCursorCache>())
{
}

// Gives the common outcomes their code and text. NoSession and Conflict need answers of their own,
// so callers handle them first; here they would fall into the default and be reported as a storage
// error.
void CNoteActions::failFor(CRemoteAnswer *answer, CNoteStore::Outcome outcome) const
{
    switch (outcome) {
    case CNoteStore::Outcome::NotFound:
        answer->fail(ResultNotFound, kNoteNotFound);
        break;
    case CNoteStore::Outcome::QuotaExceeded:
        // The division drops the remainder: a quota of 1572864 bytes (1.5 MB) is reported as 1 MB.
        answer->fail(ResultTooLarge,
                     QStringLiteral("The account's storage space of %1 MB is full. Delete notes or make them smaller.")
                         .arg(m_quotaBytes / (qint64(1024) * 1024)));
        break;
    default:
        answer->fail(ResultServerError, kStorageError);
        break;
    }
}

// An unset or non-numeric variable reads as 0, so the batch call is offered unless the value is
// exactly 1.
bool CNoteActions::offersBatch()
{
    // Read at every call: the in-process test server switches it per test.
    return qEnvironmentVariableIntValue("MIRELO_SERVER_WITHOUT_BATCH_CALL") != 1;
}

CRemoteAnswer CNoteActions::amount(qint64 userId) const
{
    CRemoteAnswer answer(RemoteAction::amountOfNotes);
    // A negative count is how a failed read shows; 0 is a normal answer for an account without
    // notes.
    const qint64 count = CNoteStore(m_database).count(userId);
    if (count < 0) {
        answer.fail(ResultServerError, kStorageError);
    } else {
        answer.fields().addNumber(RemoteField::amount, count);
        // Told where every pass starts, so a client needs no call of its own to find out.
        if (offersBatch())
            answer.fields().addNumber(RemoteField::contentsBatch, kMaxBatchNotes);
    }
    return answer;
}

// Reads the range, then lets readPage() serve it from the cache or the database. A "number" above
// kMaxPageSize is cut rather than refused: 500 is handled as 100, and since the cut comes before
// the cache key is built, both requests share one kept page.
std::optional<CRemoteAnswer> CNoteActions::listPage(qint64 userId, const QByteArray &tokenDigest,
                                                    const CFormFields &fields, QByteArray *language) const
{
    CRemoteAnswer answer(RemoteAction::noteListByOffset);
    qint64 offset = 0;
    qint64 number = 0;
    QString error;
    if (!fields.readInteger(RemoteField::offset, &offset, &error)
        || !fields.readInteger(RemoteField::number, &number, &error)) {
        answer.fail(ResultBadInput, error);
    } else if (offset < 0 || number < 0) {
        answer.fail(ResultBadInput, QStringLiteral("\"offset\" and \"number\" must not be negative."));
    }
    CNoteStore store(m_database);
    // Lent before any page is read, so the store works with the same cursors that readPage()
    // records for kept pages.
    store.useListCursors(m_cursors.get());
    CNoteStore::Outcome outcome = CNoteStore::Outcome::Failed;
    // Covers unreadable numbers as well as negative ones, since both have already set a failing
    // result.
    if (answer.result() != ResultOk) {
        // A refused page still checks the session first: callers without one learn only that.
        qint64 version = 0;
        outcome = store.sessionVersion(tokenDigest, userId, language, &version);
        if (outcome == CNoteStore::Outcome::NoSession)
            return std::nullopt;
        // Reached also when the session check itself failed in storage: the caller then still gets
        // the bad-input answer.
        return answer;
    }
    // The notes are written straight into the answer; a failure below drops them again.
    std::string *notesJson = &answer.fields().addNumber(RemoteField::offset, offset).rawValue(RemoteField::notes);
    if (!readPage(store, {userId, offset, qMin(number, kMaxPageSize)}, tokenDigest, notesJson, language, &outcome))
        return std::nullopt;
    // readPage() returning true only means that the session was not found missing; whether the
    // page was read is told by the outcome.
    if (outcome != CNoteStore::Outcome::Done)
        answer.fail(ResultServerError, kStorageError);
    else
        answer.fields().addNumber(RemoteField::repeats, 1); // the notes carry their repetition keys
    return answer;
}

// False when there is no live session. A page kept from an earlier call goes
// out again while the account's data version is still the one it was read at.
bool CNoteActions::readPage(CNoteStore &store, const CListPageCache::Key &key, const QByteArray &tokenDigest,
                            std::string *notesJson, QByteArray *language, CNoteStore::Outcome *outcome) const
{
    qint64 version = 0;
    // The key is account, offset and page size, so the same offset with another size is a separate
    // entry.
    const CListPageCache::Page kept = m_pageCache->find(key);
    if (kept.json) {
        *outcome = store.sessionVersion(tokenDigest, key.userId, language, &version);
        if (*outcome == CNoteStore::Outcome::NoSession)
            return false;
        // The kept page is used only if its version equals the current one: a page read at version
        // 7 is passed over once the account is at 8. A changed version or a failed check falls
        // through to the full read below, which checks the session again and sets the outcome
        // anew.
        if (*outcome == CNoteStore::Outcome::Done && version == kept.version) {
            // The listing's next page, if not kept too, starts where this one ended.
            m_cursors->store(key.userId, version, kept.end);
            notesJson->append(*kept.json);
            return true;
        }
    }
    // The string belongs to the answer and may hold text already. With 20 characters in it, the
    // page starts at position 20, and only the part from there on is copied into the cache.
    const std::size_t start = notesJson->size();
    *outcome = store.sessionPage(tokenDigest, key.userId, key.offset, key.number, notesJson, language, &version);
    if (*outcome == CNoteStore::Outcome::NoSession)
        return false;
    // Only a complete page is kept, with the version the same call returned; keeping a failed read
    // would repeat its partial text to later callers.
    if (*outcome == CNoteStore::Outcome::Done)
        m_pageCache->store(key, version, notesJson->substr(start), store.pageEnd());
    // Also true after a storage failure; the caller must look at the outcome before using the
    // text.
    return true;
}

// Reads one note's content and checks the session in one store call. Session loss is tested first,
// then the refused input, then the store's outcome, so an unreadable id is reported as bad input
// and not as the missing note 0.
std::optional<CRemoteAnswer> CNoteActions::content(qint64 userId, const QByteArray &tokenDigest,
                                                   const CFormFields &fields, QByteArray *language) const
{
    // A failed answer carries no "note_id": the client takes the content of
    // any answer that names a note, whatever its "result" says.
    CRemoteAnswer answer(RemoteAction::noteContent);
    qint64 noteId = 0;
    QString error;
    // A refused call still checks the session first (with no note to read):
    // callers without one learn only that.
    const bool refused = !fields.readInteger(RemoteField::noteId, &noteId, &error);
    QByteArray bytes;
    qint64 version = 0;
    const CNoteStore::Outcome outcome =
        CNoteStore(m_database).sessionContent(tokenDigest, userId, refused ? 0 : noteId, &bytes, &version, language);
    if (outcome == CNoteStore::Outcome::NoSession)
        return std::nullopt;
    if (refused) {
        answer.fail(ResultBadInput, error);
        return answer;
    }
    if (outcome != CNoteStore::Outcome::Done) {
        failFor(&answer, outcome);
        return answer;
    }
    // Added only after every failure has returned, which keeps the note's id out of failed
    // answers.
    answer.fields().addNumber(RemoteField::noteId, noteId).addNumber(RemoteField::version, version);
    answer.setContent(bytes);
    return answer;
}

namespace {

// The ids of a "note_ids" field: 1 to max positive numbers, each at most once.
bool readIds(const QByteArray &text, int max, QList<qint64> *ids, QString *error)
{
    // The limit counts the parts as sent, before repeats are dropped: with a limit of 50, 51 parts
    // are refused even if they name one note. An empty text still splits into one part, hence the
    // separate test for it.
    const QByteArrayList parts = text.split(',');
    if (text.isEmpty() || parts.size() > max) {
        *error = QStringLiteral("\"note_ids\" must name 1 to %1 notes.").arg(max);
        return false;
    }
    for (const QByteArray &part : parts) {
        bool ok = false;
        // Blanks around an id are accepted, but an empty part is not a number, so "5,,7" is
        // refused.
        const qint64 id = part.trimmed().toLongLong(&ok);
        if (!ok || id < 1) {
            *error = QStringLiteral("\"note_ids\" must be note ids separated by commas.");
            return false;
        }
        // Keeps the order of first mention: "5,7,5" gives 5 and 7. The linear search stays cheap
        // because the list is bounded by max.
        if (!ids->contains(id))
            ids->append(id);
    }
    return true;
}

// Writes a JSON array of numbers; an empty list becomes [], so the field is there even when it
// names nothing.
void appendIds(std::string *out, const QList<qint64> &ids)
{
    *out += '[';
    for (qsizetype i = 0; i < ids.size(); ++i) {
        if (i > 0)
            *out += ',';
        CJsonWriter::appendNumber(out, ids.at(i));
    }
    *out += ']';
}

} // namespace

// Sorts every requested id into one of three places: "notes" when read, "missing" when the store
// has no such note, "more" when the size bound was reached first. A client repeats the call with
// the ids in "more".
std::optional<CRemoteAnswer> CNoteActions::contents(qint64 userId, const QByteArray &tokenDigest,
                                                    const CFormFields &fields, QByteArray *language) const
{
    CRemoteAnswer answer(RemoteAction::noteContents);
    CNoteStore store(m_database);
    qint64 dataVersion = 0;
    // The session first, also for a refused call: callers without one learn only that.
    const CNoteStore::Outcome session = store.sessionVersion(tokenDigest, userId, language, &dataVersion);
    if (session == CNoteStore::Outcome::NoSession)
        return std::nullopt;
    if (session != CNoteStore::Outcome::Done) {
        failFor(&answer, session);
        return answer;
    }
    QList<qint64> ids;
    QString error;
    // A field that was not sent fails in require() with that call's error; readIds() judges only a
    // value that is present.
    if (!fields.require(RemoteField::noteIds, &error)
        || !readIds(fields.value(RemoteField::noteIds), kMaxBatchNotes, &ids, &error)) {
        answer.fail(ResultBadInput, error);
        return answer;
    }
    // Collected apart and written after the notes array is closed, because that array is built
    // directly in the answer's text.
    QList<qint64> missing;
    QList<qint64> more;
    std::string *notes = &answer.fields().rawValue(RemoteField::notes);
    *notes += '[';
    qsizetype contentBytes = 0;
    bool first = true;
    // With notes of 3, 2 and 1 MB the first two are sent: the total is 3 MB before the second,
    // under the 4 MB bound, and 5 MB before the third, which goes to "more". Ids put there are not
    // looked up, so a missing one among them shows only in a later call.
    for (const qint64 id : ids) {
        // The bound counts what was read already, so one note larger than it still goes alone.
        if (contentBytes >= kBatchAnswerBytes) {
            more.append(id);
            continue;
        }
        QByteArray bytes;
        qint64 version = 0;
        const CNoteStore::Outcome outcome = store.content(userId, id, &bytes, &version);
        // A note deleted meanwhile does not spoil the batch; the others are still sent.
        if (outcome == CNoteStore::Outcome::NotFound) {
            missing.append(id);
            continue;
        }
        // Any other failure fails the whole call, including the notes already written.
        if (outcome != CNoteStore::Outcome::Done) {
            failFor(&answer, outcome);
            return answer;
        }
        // Counts the raw content; quoting can lengthen it, so the answer's text may exceed the
        // bound.
        contentBytes += bytes.size();
        // A flag and not the loop index, since the first ids may have been missing and would leave
        // a leading comma.
        if (!first)
            *notes += ',';
        first = false;
        *notes += "{\"id\":";
        CJsonWriter::appendNumber(notes, id);
        *notes += ",\"version\":";
        CJsonWriter::appendNumber(notes, version);
        *notes += ",\"content\":";
        CJsonWriter::appendQuoted(notes, std::string_view(bytes.constData(), std::size_t(bytes.size())));
        *notes += '}';
    }
    *notes += ']';
    appendIds(&answer.fields().rawValue(RemoteField::missing), missing);
    appendIds(&answer.fields().rawValue(RemoteField::more), more);
    return answer;
}

// Inserts or updates one note. The mere presence of "note_id" decides which, so a malformed id is
// refused as an update and never turns into a new note.
CRemoteAnswer CNoteActions::store(qint64 userId, const CFormFields &fields) const
{
    const bool isUpdate = fields.has(RemoteField::noteId);
    CRemoteAnswer answer(isUpdate ? RemoteAction::updateNote : RemoteAction::insertNote);
    CServerNote note;
    CNoteFormReader reader(fields);
    if (!reader.read(isUpdate, &note)) {
        answer.fail(reader.tooLarge() ? ResultTooLarge : ResultBadInput, reader.error());
        return answer;
    }
    // The quota is passed here because saving is what adds content; the reads and deletions in
    // this class build their store without it.
    CNoteStore notes(m_database, m_quotaBytes);
    // The note goes in by pointer and is answered from afterwards: the form reader sets no
    // version, so the one sent back comes from the store.
    const CNoteStore::Outcome outcome = isUpdate ? notes.update(userId, &note) : notes.insert(userId, &note);
    // Handled before the general failures, because the client also needs the note's ids and
    // version to settle the conflict.
    if (outcome == CNoteStore::Outcome::Conflict) {
        answer.fail(ResultConflict, QStringLiteral("The note was changed on another device."));
        answer.fields()
            .addNumber(RemoteField::noteId, note.id)
            .addNumber(RemoteField::noteLocalId, note.localId)
            .addNumber(RemoteField::version, note.version);
        return answer;
    }
    if (outcome != CNoteStore::Outcome::Done) {
        failFor(&answer, outcome);
        return answer;
    }
    answer.fields()
        .addNumber(RemoteField::noteId, note.id)
        .addNumber(RemoteField::noteLocalId, note.localId)
        .addNumber(RemoteField::version, note.version);
    // The note holds what an earlier attempt sent, which may be older than this request's text.
    if (note.madeBefore)
        answer.fields().addNumber(RemoteField::repeated, 1);
    return answer;
}

// Deletes one note, on condition of its version when "base_version" was sent. The local id plays
// no part in the deletion; it is only returned to the client, as 0 if it was not sent.
CRemoteAnswer CNoteActions::remove(qint64 userId, const CFormFields &fields) const
{
    CRemoteAnswer answer(RemoteAction::deleteNote);
    qint64 noteId = 0;
    qint64 localId = 0;
    QString error;
    qint64 base = 0;
    // The optional fields are parsed only when present, but once sent they must be readable: a
    // broken base version stops the call instead of turning it into an unconditional deletion.
    if (!fields.readInteger(RemoteField::noteId, &noteId, &error)
        || (fields.has(RemoteField::noteLocalId) && !fields.readInteger(RemoteField::noteLocalId, &localId, &error))
        || (fields.has(RemoteField::baseVersion) && !fields.readInteger(RemoteField::baseVersion, &base, &error))) {
        answer.fail(ResultBadInput, error);
        return answer;
    }
    // Without a base the deletion goes whatever the note's version, as older clients expect.
    const std::optional<qint64> baseVersion = fields.has(RemoteField::baseVersion) ? std::optional<qint64>(base)
                                                                                   : std::nullopt;
    // Receives the version that a conflict answer reports.
    qint64 current = 0;
    const CNoteStore::Outcome outcome = CNoteStore(m_database).remove(userId, noteId, baseVersion, &current);
    if (outcome == CNoteStore::Outcome::Conflict) {
        answer.fail(ResultConflict, QStringLiteral("The note was changed on another device."));
        answer.fields()
            .addNumber(RemoteField::noteId, noteId)
            .addNumber(RemoteField::noteLocalId, localId)
            .addNumber(RemoteField::version, current);
        return answer;
    }
    if (outcome != CNoteStore::Outcome::Done) {
        failFor(&answer, outcome);
        return answer;
    }
    answer.fields().addNumber(RemoteField::noteId, noteId).addNumber(RemoteField::noteLocalId, localId);
    return answer;
}

CRemoteAnswer CNoteActions::removeAttachment(qint64 userId, const CFormFields &fields) const
{
    CRemoteAnswer answer(RemoteAction::deleteAttachment);
    qint64 attachmentId = 0;
    QString error;
    if (!fields.readInteger(RemoteField::attachmentId, &attachmentId, &error)) {
        answer.fail(ResultBadInput, error);
        return answer;
    }
    const CNoteStore::Outcome outcome = CNoteStore(m_database).removeAttachment(userId, attachmentId);
    // Does not use failFor(), whose text for NotFound speaks of a note.
    if (outcome == CNoteStore::Outcome::NotFound)
        answer.fail(ResultNotFound, QStringLiteral("The attachment does not exist on the server."));
    else if (outcome == CNoteStore::Outcome::Failed)
        answer.fail(ResultServerError, kStorageError);
    else
        answer.fields().addNumber(RemoteField::attachmentId, attachmentId);
    return answer;
}
