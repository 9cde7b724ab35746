#include "CNetworkManager.h"

#include "CAttachmentItem.h"
#include "NoteAlarmFields.h"
#include "CFormBody.h"
#include "CNoteItem.h"
#include "NetworkManagerFields.h"
#include "SyncLog.h"

using namespace NetworkManagerFields;

// Reading an answer into the last-answer fields and the note list.

void CNetworkManager::handleReply(const QByteArray &body)
{
    m_parser.reset();
    if (!m_parser.parse(body)) {
        // Never let an unreadable answer pass for one of the previous call's action.
        m_action.clear();
        m_parser.addItem(QLatin1String(RemoteField::result), QString::number(ResultBadInput));
        m_parser.addItem(QLatin1String(RemoteField::error), m_parser.errorString());
        qCDebug(lcSync) << "answer to" << m_requestAction << "did not parse";
        return;
    }

    m_action = value(QLatin1String(RemoteField::action));
    if (isKnownAction(m_action) && !answerFitsAction()) {
        takeMismatch();
        return;
    }
    if (m_action == QLatin1String(RemoteAction::registerUser) || m_action == QLatin1String(RemoteAction::login)) {
        // An answer that names no account is the request's.
        const QString asked = m_answeredReply ? m_answeredReply->property(loginAccountProperty).toString() : QString();
        const QString named = value(QLatin1String(RemoteField::userName)).trimmed();
        m_staleLogin = m_answeredReply
                       && (asked != m_loginAccount
                           || (!named.isEmpty() && named.compare(asked.trimmed(), Qt::CaseInsensitive) != 0));
        if (!m_staleLogin) {
            m_userId = value(QLatin1String(RemoteField::userId));
            m_userName = value(QLatin1String(RemoteField::userName));
            m_loginToken = value(QLatin1String(RemoteField::loginToken));
        }
    } else if (m_action == QLatin1String(RemoteAction::amountOfNotes)) {
        if (result() == ResultOk)
            m_amountReceived = true;
        const QString amountText = value(QLatin1String(RemoteField::amount));
        if (!amountText.isEmpty())
            m_amount = amountText.toInt();
    } else if (m_action == QLatin1String(RemoteAction::noteListByOffset)) {
        if (result() == ResultOk) {
            clearResults();
            readNoteList();
            m_noteListReceived = true;
        }
    } else if (m_action == QLatin1String(RemoteAction::userPulse)
               || m_action == QLatin1String(RemoteAction::noteContent)
               || m_action == QLatin1String(RemoteAction::insertNote)
               || m_action == QLatin1String(RemoteAction::updateNote)
               || m_action == QLatin1String(RemoteAction::deleteNote)
               || m_action == QLatin1String(RemoteAction::insertAttachment)
               || m_action == QLatin1String(RemoteAction::updateAttachment)
               || m_action == QLatin1String(RemoteAction::deleteAttachment)
               || m_action == QLatin1String(RemoteAction::logout)) {
        // Read by the main window.
    } else {
        m_parser.addItem(QLatin1String(RemoteField::result), QString::number(ResultBadInput));
        m_parser.addItem(QLatin1String(RemoteField::error), tr("Unknown action \"%1\"").arg(m_action));
    }
    qCDebug(lcSync) << "answer" << m_action << "result" << result();
}

// An answer for another kind of call is not this one's: no credentials, amount or page is taken
// from it, and its sender sees an unreadable answer.
void CNetworkManager::takeMismatch()
{
    ++m_mismatchedAnswers;
    qCWarning(lcSync) << "answer" << m_action << "to a call" << m_requestAction << "was ignored";
    m_action.clear();
    m_batchAnswer = CBatchContents();
    m_parser.reset();
    m_parser.addItem(QLatin1String(RemoteField::result), QString::number(ResultBadInput));
    m_parser.addItem(QLatin1String(RemoteField::error), tr("The server's answer does not fit the request."));
}

// Several contents come as JSON strings in one object, read by a reader of their own.
void CNetworkManager::handleBatchReply(const QByteArray &body)
{
    m_parser.reset();
    if (!m_batchAnswer.read(body)) {
        m_action.clear();
        m_parser.addItem(QLatin1String(RemoteField::result), QString::number(ResultBadInput));
        m_parser.addItem(QLatin1String(RemoteField::error), m_batchAnswer.errorString);
        m_batchAnswer = CBatchContents();
        qCDebug(lcSync) << "answer to" << m_requestAction << "did not parse";
        return;
    }
    m_action = m_batchAnswer.action;
    if (!answerFitsAction()) {
        takeMismatch();
        return;
    }
    m_parser.addItem(QLatin1String(RemoteField::action), m_action);
    m_parser.addItem(QLatin1String(RemoteField::result), QString::number(m_batchAnswer.result));
    m_parser.addItem(QLatin1String(RemoteField::error), m_batchAnswer.error);
    qCDebug(lcSync) << "answer" << m_action << "result" << m_batchAnswer.result << "notes"
                    << m_batchAnswer.notes.size();
}

bool CNetworkManager::isKnownAction(const QString &action)
{
    static const char *const known[] = {
        RemoteAction::registerUser,     RemoteAction::login,           RemoteAction::logout,
        RemoteAction::userPulse,        RemoteAction::amountOfNotes,   RemoteAction::noteListByOffset,
        RemoteAction::noteContent,      RemoteAction::noteContents,    RemoteAction::updateNote,
        RemoteAction::insertNote,       RemoteAction::deleteNote,      RemoteAction::deleteAttachment,
        RemoteAction::insertAttachment, RemoteAction::updateAttachment};
    for (const char *name : known) {
        if (action == QLatin1String(name))
            return true;
    }
    return false;
}

bool CNetworkManager::answerFitsAction() const
{
    auto *call = m_answeredReply ? m_answeredReply->findChild<CRemoteCall *>(QString(), Qt::FindDirectChildrenOnly)
                                 : nullptr;
    if (!call)
        return true;
    // The answer is read before the call copies it: compare against what the call expects.
    return m_action == call->expectedAction();
}

void CNetworkManager::readRepetition(const CJsonItem &element, CNoteItem &note) const
{
    CNoteRecurrence recurrence;
    recurrence.rule = fieldOf(element, QLatin1String(RemoteField::rrule));
    recurrence.exceptions = CNoteRecurrence::exceptionsFromText(fieldOf(element, QLatin1String(RemoteField::exdates)));
    recurrence.seriesUid = fieldOf(element, QLatin1String(RemoteField::seriesUid));
    const QString originalStart = fieldOf(element, QLatin1String(RemoteField::recurrenceId));
    if (!originalStart.isEmpty())
        recurrence.recurrenceId = dateTimeOf(originalStart);
    note.setRecurrence(recurrence);
    const QString end = fieldOf(element, QLatin1String(RemoteField::endAt));
    note.setEndAt(end.isEmpty() ? QDateTime() : dateTimeOf(end));
}

void CNetworkManager::readNoteList()
{
    QString repeats;
    m_noteListCarriesRepetition = m_parser.root().findValue(QLatin1String(RemoteField::repeats), repeats, false)
                                  && repeats == u"1";
    const CJsonItem *notes = m_parser.item(QLatin1String(RemoteField::notes), false);
    if (!notes)
        return;
    // Looked up for every listed note: made once.
    static const QString id = QLatin1String(RemoteField::id);
    static const QString type = QLatin1String(RemoteField::type);
    static const QString setAt = QLatin1String(RemoteField::setAt);
    static const QString title = QLatin1String(RemoteField::title);
    static const QString md5 = QLatin1String(RemoteField::md5);
    static const QString version = QLatin1String(RemoteField::version);
    static const QString attachmentsKey = QLatin1String(RemoteField::attachments);
    static const QString fileName = QLatin1String(RemoteField::fileName);
    for (const CJsonItem *element : notes->children) {
        auto *note = new CNoteItem;
        note->setServerId(numberOf(*element, id));
        note->setType(numberOf(*element, type));
        note->setSetAt(dateTimeOf(fieldOf(*element, setAt)));
        note->setTitle(fieldOf(*element, title));
        note->setMd5(fieldOf(*element, md5));
        note->setServerVersion(numberOf(*element, version));
        readRepetition(*element, *note);
        if (NoteAlarmFields::read(*element, note))
            m_noteListHasAlarms = true;
        if (const CJsonItem *attachments = element->findItem(attachmentsKey, true)) {
            QList<CAttachmentItem *> read;
            for (const CJsonItem *entry : attachments->children) {
                auto *attachment = new CAttachmentItem;
                attachment->setServerId(numberOf(*entry, id));
                attachment->setFileName(fieldOf(*entry, fileName));
                attachment->setMd5(fieldOf(*entry, md5));
                read.append(attachment);
            }
            note->setAttachments(read);
            qDeleteAll(read);
        }
        m_noteList.append(note);
    }
}
