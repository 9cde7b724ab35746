/*
 * Checks the form fields of a note to be saved and copies them into a CServerNote, stopping at the
 * first field that is refused. read() takes the basic fields and the content first, then hands
 * over to the readers for attachments, save conditions, recurrence and alarms, in that order. The
 * refusal's text is left in m_error. The note is filled along the way, so it is complete only when
 * read() returned true.
 */
#include "CNoteFormReader.h"

#include "CJsonWriter.h"
#include "RemoteProtocol.h"

#include <QByteArrayView>
#include <QCryptographicHash>
#include <QDate>
#include <QRegularExpression>
#include <QTime>

#include <utility>

namespace {

// The pattern fixes the width, so that the cuts at 10 and 11 fall around the blank; the parsing
// then rejects impossible values. "2012-02-30 10:00:00" matches the pattern but fails as a date.
bool isDateTime(const QString &text)
{
    // Checked as separate date and time: a local time that a clock change skips
    // is still a valid note time.
    static const QRegularExpression pattern(QStringLiteral("^\\d{4}-\\d{2}-\\d{2} \\d{2}:\\d{2}:\\d{2}$"));
    if (!pattern.match(text).hasMatch())
        return false;
    return QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd")).isValid()
           && QTime::fromString(text.mid(11), QStringLiteral("hh:mm:ss")).isValid();
}

// The client could not read such a text back as it was sent.
const QString kUnsafeText = QStringLiteral(
    "Field \"%1\" must not have two or more backslashes right before a control character or a blank at its end.");

// The order matters: readAttachments() picks these names by index, for its values and for its
// error texts.
const char *const kAttachmentFields[] = {
    RemoteField::attachmentIds,          RemoteField::attachmentLocalIds, RemoteField::attachmentFileNames,
    RemoteField::attachmentContentSizes, RemoteField::attachmentMd5s,
};

} // namespace

const QString CNoteFormReader::kTooManyAttachments =
    QStringLiteral("A note can have at most %1 attachments.").arg(CNoteFormReader::kMaxAttachments);

CNoteFormReader::CNoteFormReader(const CFormFields &fields)
    : m_fields(fields)
{
}

// Always returns false, so a check can record its text and leave in one statement. Calls on
// m_fields that are given m_error return plain false instead, to keep the text set there.
bool CNoteFormReader::fail(const QString &error)
{
    m_error = error;
    return false;
}

// withServerId marks an update: it makes "note_id" required and decides which save condition is
// read.
bool CNoteFormReader::read(bool withServerId, CServerNote *note)
{
    if (withServerId) {
        if (!m_fields.readInteger(RemoteField::noteId, &note->id, &m_error))
            return false;
        if (note->id < 1)
            return fail(QStringLiteral("Field \"note_id\" must be a note id."));
    }
    // The chain stops at the first failure, so the error belongs to the earliest bad field in this
    // order.
    if (!m_fields.readInteger(RemoteField::noteLocalId, &note->localId, &m_error)
        || !m_fields.readText(RemoteField::title, &note->title, &m_error)
        || !m_fields.readText(RemoteField::setAt, &note->setAt, &m_error)
        || !m_fields.readInteger(RemoteField::type, &note->type, &m_error)
        || !m_fields.require(RemoteField::content, &m_error))
        return false;
    if (!CJsonWriter::isClientSafeText(note->title))
        return fail(kUnsafeText.arg(QLatin1String(RemoteField::title)));
    if (!isDateTime(note->setAt))
        return fail(QStringLiteral("Field \"set_at\" must be a date and time like 2012-10-10 18:42:00."));
    if (m_fields.has(RemoteField::publicType)
        && !m_fields.readInteger(RemoteField::publicType, &note->publicType, &m_error))
        return false;

    note->content = m_fields.value(RemoteField::content);
    // A note's content is its HTML text; the client reads neither zero bytes nor broken UTF-8 back as sent.
    if (note->content.contains('\0') || !QByteArrayView(note->content).isValidUtf8())
        return fail(QStringLiteral("Field \"content\" must be UTF-8 text without zero bytes."));
    // Size and digest are computed from the bytes received, not taken from the client. The size is
    // in bytes: a single "é" counts 2.
    note->contentSize = note->content.size();
    note->md5 = QCryptographicHash::hash(note->content, QCryptographicHash::Md5).toHex();

    // Size and digest are optional, but when sent they must describe the
    // content: a mismatch means a truncated or mangled upload, which must not
    // replace the stored note.
    if (m_fields.has(RemoteField::contentSize)) {
        qint64 size = 0;
        if (!m_fields.readInteger(RemoteField::contentSize, &size, &m_error))
            return false;
        // For example, a sent size of 1200 with 1000 bytes received is refused.
        if (size != note->contentSize)
            return fail(QStringLiteral("The content does not match \"content_size\"."));
    }
    // toHex() gives lower-case digits, so the sent digest is lowered first and may come in either
    // case.
    if (m_fields.has(RemoteField::md5) && m_fields.value(RemoteField::md5).toLower() != note->md5)
        return fail(QStringLiteral("The content does not match \"md5\"."));

    return readAttachments(&note->attachments) && readConditions(withServerId, note) && readRecurrence(note)
           && readAlarms(note);
}

// Reads the recurrence fields as one unit. If none was sent, the note's recurrence stays unset; if
// at least one was, even an empty one, the whole set is stored.
bool CNoteFormReader::readRecurrence(CServerNote *note)
{
    static const char *const names[] = {RemoteField::rrule, RemoteField::exdates, RemoteField::seriesUid,
                                        RemoteField::recurrenceId, RemoteField::endAt};
    bool any = false;
    for (const char *name : names)
        any = any || m_fields.has(name);
    if (!any)
        return true;
    // Filled apart and assigned at the end, so a refused field leaves no half-read recurrence in
    // the note.
    CServerRecurrence recurrence;
    // Must keep the order of the names above, as the loop pairs them by index.
    QString *const targets[] = {&recurrence.rule, &recurrence.exceptions, &recurrence.seriesUid,
                                &recurrence.recurrenceId, &recurrence.endAt};
    for (size_t i = 0; i < std::size(names); ++i) {
        const QByteArray value = m_fields.value(names[i]);
        // The limit is in bytes and is tested before decoding, so an oversized value is not
        // converted at all.
        if (value.size() > kMaxRecurrenceFieldBytes || !CFormFields::toText(value, targets[i]))
            return fail(QStringLiteral("Field \"%1\" must be UTF-8 text of at most %2 bytes.")
                            .arg(QLatin1String(names[i]))
                            .arg(kMaxRecurrenceFieldBytes));
    }
    // A rule is ASCII (RFC 5545 names, numbers, dates); the service keeps it without expanding it.
    static const QRegularExpression ruleText(QStringLiteral("^[A-Za-z0-9=;,:+\\-]*$"));
    // Only the characters are checked, and an empty rule passes, as when just "end_at" was sent.
    if (!ruleText.match(recurrence.rule).hasMatch())
        return fail(QStringLiteral("Field \"rrule\" must be a recurrence rule like FREQ=WEEKLY;BYDAY=MO."));
    // Empty parts are skipped, so an empty list or a trailing comma is accepted. A blank after a
    // comma is not: it becomes part of the next entry, which then fails the date pattern.
    for (const QString &at : recurrence.exceptions.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        if (!isDateTime(at))
            return fail(QStringLiteral("Field \"exdates\" must list dates and times like 2012-10-10 18:42:00."));
    }
    for (const QString *at : {&recurrence.recurrenceId, &recurrence.endAt}) {
        if (!at->isEmpty() && !isDateTime(*at))
            return fail(QStringLiteral("Fields \"recurrence_id\" and \"end_at\" must be empty or a date and time "
                                       "like 2012-10-10 18:42:00."));
    }
    note->recurrence = recurrence;
    return true;
}

// An update can depend on the version it was based on, an insert on a client key. The field that
// belongs to the other kind of save is ignored, whatever it holds.
bool CNoteFormReader::readConditions(bool withServerId, CServerNote *note)
{
    if (withServerId && m_fields.has(RemoteField::baseVersion)) {
        qint64 base = 0;
        if (!m_fields.readInteger(RemoteField::baseVersion, &base, &m_error))
            return false;
        // Set only when the field was sent and readable, so the note tells a sent base of 0 from
        // none.
        note->baseVersion = base;
    }
    if (!withServerId && m_fields.has(RemoteField::clientKey)) {
        const QByteArray key = m_fields.value(RemoteField::clientKey);
        // A key that is sent but empty is refused, not treated as absent.
        if (key.isEmpty() || key.size() > kMaxClientKeyBytes || !CFormFields::toText(key, &note->clientKey))
            return fail(
                QStringLiteral("Field \"client_key\" must be UTF-8 text of 1 to %1 bytes.").arg(kMaxClientKeyBytes));
    }
    return true;
}

// Reads the alarm list and the two times that go with it. Without "alarms" the method ends at
// once, so "acknowledged_up_to" and "snoozed_until" are not looked at then.
bool CNoteFormReader::readAlarms(CServerNote *note)
{
    if (!m_fields.has(RemoteField::alarms))
        return true;
    QString leads;
    if (!m_fields.readText(RemoteField::alarms, &leads, &m_error))
        return false;
    // An empty value is a valid list without alarms; splitting it would give one empty part and
    // fail the number check.
    if (!leads.isEmpty()) {
        const QStringList parts = leads.split(QLatin1Char(','));
        if (parts.size() > kMaxAlarms)
            return fail(QStringLiteral("Field \"alarms\" holds more than %1 alarms.").arg(kMaxAlarms));
        // Each part must be a number in range: "0,15,60" passes, while "10,,30" fails at its empty
        // part.
        for (const QString &part : parts) {
            bool ok = false;
            const int minutes = part.toInt(&ok);
            if (!ok || minutes < 0 || minutes > kMaxAlarmMinutes)
                return fail(QStringLiteral("Field \"alarms\" must list minutes from 0 to %1, comma-separated.")
                                .arg(kMaxAlarmMinutes));
        }
    }
    // The text is kept as it was sent; the parsed numbers serve only to check it.
    note->alarms = leads;
    for (const auto &[name, out] :
         {std::pair{"acknowledged_up_to", &note->acknowledgedUpTo}, std::pair{"snoozed_until", &note->snoozedUntil}}) {
        if (!m_fields.has(name))
            continue;
        if (!m_fields.readText(name, out, &m_error))
            return false;
        // Empty is allowed here, unlike for "set_at", which must hold a date and time.
        if (!out->isEmpty() && !isDateTime(*out))
            return fail(QStringLiteral("Field \"%1\" must be empty or a date and time like 2012-10-10 18:42:00.")
                            .arg(QLatin1String(name)));
    }
    return true;
}

// Each attachment is spread over repeated fields, and the values at the same position in each list
// belong together.
bool CNoteFormReader::readAttachments(QList<CServerAttachment> *attachments)
{
    const QList<QByteArray> ids = m_fields.values(kAttachmentFields[0]);
    const QList<QByteArray> localIds = m_fields.values(kAttachmentFields[1]);
    const QList<QByteArray> names = m_fields.values(kAttachmentFields[2]);
    const QList<QByteArray> sizes = m_fields.values(kAttachmentFields[3]);
    const QList<QByteArray> md5s = m_fields.values(kAttachmentFields[4]);
    const qsizetype count = ids.size();
    // With two ids but one name there is no telling which attachment the name belongs to, so the
    // whole note is refused. Equal counts of zero pass: a note without attachments.
    if (localIds.size() != count || names.size() != count || sizes.size() != count || md5s.size() != count)
        return fail(QStringLiteral("The attachment fields must come in complete groups."));
    if (count > kMaxAttachments) {
        // Marks this refusal apart from malformed input, which the error text alone would not do.
        // The count is tested before any group is parsed.
        m_tooMany = true;
        return fail(kTooManyAttachments);
    }

    // Groups are appended one by one: if the third is refused, the first two are already in the
    // list.
    for (qsizetype i = 0; i < count; ++i) {
        CServerAttachment attachment;
        if (!CFormFields::toInteger(ids.at(i), &attachment.id))
            return fail(CFormFields::notIntegerText(kAttachmentFields[0]));
        if (!CFormFields::toInteger(localIds.at(i), &attachment.localId))
            return fail(CFormFields::notIntegerText(kAttachmentFields[1]));
        if (!CFormFields::toInteger(sizes.at(i), &attachment.contentSize))
            return fail(CFormFields::notIntegerText(kAttachmentFields[3]));
        QString md5;
        if (!CFormFields::toText(names.at(i), &attachment.fileName) || !CFormFields::toText(md5s.at(i), &md5))
            return fail(QStringLiteral("Attachment names and md5 values must be UTF-8 text."));
        if (!CJsonWriter::isClientSafeText(attachment.fileName))
            return fail(kUnsafeText.arg(QString::fromLatin1(kAttachmentFields[2])));
        // Kept as the client sent it, case included. Here it is checked only for being UTF-8,
        // unlike the digest of the note's content, which is compared.
        attachment.md5 = md5.toUtf8();
        attachments->append(attachment);
    }
    return true;
}
