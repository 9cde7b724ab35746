/*
 * Turns the body of an answer into the last-answer state that the getters of CNetworkManager
 * expose: the action, the values in m_parser, the credentials, the amount and the note list.
 * handleReply() first offers a list page to the quick reader in takeListPage() and falls back to
 * the general parser; handleBatchReply() does the same job for several contents at once. Both
 * check the answer's action against the call found under m_answeredReply and drop a misfit through
 * takeMismatch(). So m_requestAction and m_answeredReply have to be set before either of them
 * runs.
 */
#include "CNetworkManager.h"

#include "CFormBody.h"
#include "CListPageReader.h"
#include "CNoteItem.h"
#include "NetworkManagerFields.h"
#include "SyncLog.h"

using namespace NetworkManagerFields;

// Reading an answer into the last-answer fields and the note list.

void CNetworkManager::handleReply(const QByteArray &body)
{
    if (m_requestAction == QLatin1String(RemoteAction::noteListByOffset) && takeListPage(body))
        return;
    // Starts afresh even after takeListPage() declined, since that may already have put items of
    // its own into m_parser.
    m_parser.reset();
    if (!m_parser.parse(body)) {
        // Never let an unreadable answer pass for one of the previous call's action.
        m_action.clear();
        // The failure is stored as ordinary answer fields, so error() and value() work for an
        // unreadable answer as for any other.
        m_parser.addItem(QLatin1String(RemoteField::result), QString::number(ResultBadInput));
        m_parser.addItem(QLatin1String(RemoteField::error), m_parser.errorString());
        qCDebug(lcSync) << "answer to" << m_requestAction << "did not parse";
        return;
    }

    m_action = value(QLatin1String(RemoteField::action));
    // Only a known action can be a mismatch. An unknown one goes on to the last branch, which
    // reports it by name.
    if (isKnownAction(m_action) && !answerFitsAction()) {
        takeMismatch();
        return;
    }
    if (m_action == QLatin1String(RemoteAction::registerUser) || m_action == QLatin1String(RemoteAction::login)) {
        // An answer that names no account is the request's.
        const QString asked = m_answeredReply ? m_answeredReply->property(loginAccountProperty).toString() : QString();
        const QString named = value(QLatin1String(RemoteField::userName)).trimmed();
        // Example: a login for "a" is followed by one for "b", so m_loginAccount is "b". The late
        // answer for "a" has asked "a" and is stale. An answer to "b" that names "B" is accepted,
        // because case does not count there, while one that names "c" is stale. Without a reply to
        // compare with, the answer counts as current.
        m_staleLogin = m_answeredReply
                       && (asked != m_loginAccount
                           || (!named.isEmpty() && named.compare(asked.trimmed(), Qt::CaseInsensitive) != 0));
        // A stale answer leaves all three credentials as they were, so it cannot replace the newer
        // session.
        if (!m_staleLogin) {
            m_userId = value(QLatin1String(RemoteField::userId));
            m_userName = value(QLatin1String(RemoteField::userName));
            m_loginToken = value(QLatin1String(RemoteField::loginToken));
        }
    } else if (m_action == QLatin1String(RemoteAction::amountOfNotes)) {
        if (result() == ResultOk)
            m_amountReceived = true;
        const QString amountText = value(QLatin1String(RemoteField::amount));
        // An answer without an amount keeps the earlier number instead of setting it to 0.
        if (!amountText.isEmpty())
            m_amount = amountText.toInt();
    } else if (m_action == QLatin1String(RemoteAction::noteListByOffset)) {
        if (result() == ResultOk) {
            // Clearing comes before reading because readNoteList() appends to m_noteList. A page
            // with any other result leaves the list and its flags untouched.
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
        // Here m_action keeps the unknown name, whereas an unreadable or mismatched answer leaves
        // it empty.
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
    // Emptied only after the warning above has used it.
    m_action.clear();
    // Both handlers end up here, so contents already read from a batch answer are dropped too and
    // no call can take them.
    m_batchAnswer = CBatchContents();
    m_parser.reset();
    m_parser.addItem(QLatin1String(RemoteField::result), QString::number(ResultBadInput));
    m_parser.addItem(QLatin1String(RemoteField::error), tr("The server's answer does not fit the request."));
}

// Several contents come as JSON strings in one object, read by a reader of their own.
void CNetworkManager::handleBatchReply(const QByteArray &body)
{
    m_parser.reset();
    // The reader's errorString is copied into m_parser before m_batchAnswer is replaced; the other
    // way round the message would be lost.
    if (!m_batchAnswer.read(body)) {
        m_action.clear();
        m_parser.addItem(QLatin1String(RemoteField::result), QString::number(ResultBadInput));
        m_parser.addItem(QLatin1String(RemoteField::error), m_batchAnswer.errorString);
        m_batchAnswer = CBatchContents();
        qCDebug(lcSync) << "answer to" << m_requestAction << "did not parse";
        return;
    }
    m_action = m_batchAnswer.action;
    // There is no isKnownAction() test as in handleReply(): with a call to compare against, an
    // unknown or empty action is a mismatch too.
    if (!answerFitsAction()) {
        takeMismatch();
        return;
    }
    // Mirrors the outcome into m_parser, where the getters look. The contents themselves stay in
    // m_batchAnswer.
    m_parser.addItem(QLatin1String(RemoteField::action), m_action);
    m_parser.addItem(QLatin1String(RemoteField::result), QString::number(m_batchAnswer.result));
    m_parser.addItem(QLatin1String(RemoteField::error), m_batchAnswer.error);
    qCDebug(lcSync) << "answer" << m_action << "result" << m_batchAnswer.result << "notes"
                    << m_batchAnswer.notes.size();
}

bool CNetworkManager::isKnownAction(const QString &action)
{
    // An action with a branch in handleReply() has to be listed here as well. If amountOfNotes
    // were missing, such an answer to a different call would skip the mismatch check and overwrite
    // m_amount.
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
    // With no call under the reply there is nothing to compare with, so the answer is accepted.
    if (!call)
        return true;
    // The answer is read before the call copies it: compare against what the call expects.
    return m_action == call->expectedAction();
}

// The general path for a list page: builds the notes from the tree that handleReply() has just
// parsed, and hands their ownership to m_noteList.
void CNetworkManager::readNoteList()
{
    CListPageReader::Page page;
    CListPageReader::readTree(m_parser.root(), &page);
    m_noteListCarriesRepetition = page.carriesRepetition;
    if (page.hasAlarms)
        m_noteListHasAlarms = true;
    m_noteList.append(page.notes);
}

// A list page of the shape the server writes, read without the general reader (see
// CListPageReader). False, with nothing taken, for any other answer: handleReply reads it then.
bool CNetworkManager::takeListPage(const QByteArray &body)
{
    CListPageReader::Page page;
    if (!CListPageReader::read(body, &page))
        return false;
    m_parser.reset();
    m_parser.addItem(QLatin1String(RemoteField::action), page.action);
    // A field the page did not have is left out, not added as empty text.
    if (page.hasResult)
        m_parser.addItem(QLatin1String(RemoteField::result), page.result);
    if (page.hasError)
        m_parser.addItem(QLatin1String(RemoteField::error), page.error);
    m_action = page.action;
    if (m_action != QLatin1String(RemoteAction::noteListByOffset) || !answerFitsAction() || result() != ResultOk) {
        // Until they reach m_noteList the notes belong to this function, so they are freed here.
        // m_action and m_parser have changed already, which does no harm because handleReply()
        // sets both again.
        qDeleteAll(page.notes);
        return false;
    }
    clearResults();
    m_noteListCarriesRepetition = page.carriesRepetition;
    if (page.hasAlarms)
        m_noteListHasAlarms = true;
    // Assigning a list of pointers frees none of the old notes, so clearResults() has to run
    // first.
    m_noteList = page.notes;
    m_noteListReceived = true;
    qCDebug(lcSync) << "answer" << m_action << "result" << result();
    return true;
}
