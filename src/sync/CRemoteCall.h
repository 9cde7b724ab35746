#pragma once

#include "CBatchContents.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>

class CNetworkManager;
class CNoteItem;
class QNetworkReply;

// One remote call, from its request to its answer: made by CNetworkManager for every request it
// posts (currentCall() right after posting), it keeps the answer's own values, so whoever sent
// the call reacts to answered() without reading the manager's last answer. It goes with its
// reply, once that has finished.
class CRemoteCall : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CRemoteCall)
public:
    CRemoteCall(CNetworkManager &manager, const QString &requestAction, QNetworkReply *reply);
    ~CRemoteCall() override;

    QString requestAction() const { return m_requestAction; }
    // The note a call about one note was sent for: its answer counts for that note only.
    struct Subject
    {
        int localId = 0;
        int serverId = 0;
        bool sentLocalId = false;
        bool sentServerId = false;
    };
    bool hasSubject() const { return m_hasSubject; }
    const Subject &subject() const { return m_subject; }
    // Whether the answer's action is the one its request gets, and the note ids it names (if
    // any) are the ones the request was sent with: anything else is not this call's answer.
    bool answerFitsRequest() const;
    // The answer action the request gets ("update_note_item" without a note id is an insert).
    QString expectedAction() const;
    QNetworkReply *reply() const { return m_reply; }
    bool isAnswered() const { return m_answered; }

    // --- The answer (from answered() on). An answer that did not parse has no action, result 1
    // and the reader's error.
    QString action() const { return m_action; }
    int result() const { return m_result; }
    QString error() const { return m_error; }
    // A value of the answer that the client reads of that action (see takeAnswer), or empty text.
    QString value(const char *name) const { return m_values.value(QLatin1String(name)); }
    // What followed the answer's object: a downloaded content.
    QByteArray remainder() const { return m_remainder; }
    // A login or registration answer not for the latest login: its credentials were not taken.
    bool isStaleLogin() const { return m_staleLogin; }
    // The notes of a list page this call brought. They stay the network manager's list (see
    // CNetworkManager::noteList) until its next page or clearResults(); whoever takes one out
    // owns it. Empty once that list holds another answer's notes.
    QList<CNoteItem *> &notes();
    // A get_note_contents call: the ids it asked for, and its answer's contents, missing and
    // left-out ids (empty for any other call).
    const QList<int> &askedIds() const { return m_askedIds; }
    CBatchContents &contents() { return m_contents; }
    // The page came from a server that keeps repetition (see CNetworkManager::noteListCarriesRepetition).
    bool carriesRepetition() const { return m_carriesRepetition; }

signals:
    // The answer arrived and was read; sent right before the manager's readyReadyfinished.
    void answered();

private:
    friend class CNetworkManager;
    // Copies the answer the manager has just read.
    void takeAnswer(const CNetworkManager &manager);
    void setSubject(const Subject &subject)
    {
        m_subject = subject;
        m_hasSubject = true;
    }
    bool hasNotes() const { return m_hasNotes; }

    QPointer<CNetworkManager> m_manager;
    QString m_requestAction;
    QPointer<QNetworkReply> m_reply;
    bool m_answered = false;
    Subject m_subject;
    bool m_hasSubject = false;
    QString m_action;
    int m_result = 0;
    QString m_error;
    QHash<QString, QString> m_values;
    QByteArray m_remainder;
    bool m_staleLogin = false;
    bool m_hasNotes = false;
    bool m_carriesRepetition = false;
    QList<CNoteItem *> m_noNotes;
    QList<int> m_askedIds;
    CBatchContents m_contents;
};
