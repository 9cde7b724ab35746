#pragma once

#include "CBatchContents.h"
#include "CCurlReply.h"
#include "CJsonParser.h"
#include "CRemoteCall.h"
#include "RemoteProtocol.h"

#include <QByteArray>
#include <QList>
#include <QNetworkReply>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QUrl>

#include <functional>

class CAttachmentItem;
class CCurlTransport;
class CFormBody;
class CJsonItem;
class CNoteItem;
class QNetworkAccessManager;

// Client of the web service: posts every remote call as a multipart form and keeps what the
// answers carry (credentials, note count, note list page, remainder) for the main window, which
// reads them while it handles readyReadyfinished().
class CNetworkManager : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CNetworkManager)
public:
    static constexpr const char *defaultRemoteUrl = "http://127.0.0.1:8660/remote/";
    // Fixed client identification of the protocol; it does not follow the program version.
    static constexpr const char *loginFrom = "WIN_APP_1_6";

    explicit CNetworkManager(QObject *parent = nullptr);
    ~CNetworkManager() override;

    // Remote-call base URL; each call posts to it with the action name appended.
    void setRemoteUrl(const QUrl &url);
    QUrl remoteUrl() const { return m_remoteUrl; }
    // Value of the "lang" field of a login or registration: the language of the server's texts.
    void setLanguage(const QString &language) { m_language = language; }
    QString language() const { return m_language; }
    // Milliseconds without any transfer after which a call fails with the timeout error; 0 = never.
    void setTransferTimeout(int msecs) { m_transferTimeout = msecs; }
    int transferTimeout() const { return m_transferTimeout; }
    // Milliseconds a call may take in all, however slowly its answer trickles in; 0 = no limit.
    static constexpr int defaultCallDeadline = 10 * 60 * 1000;
    void setCallDeadline(int msecs) { m_callDeadline = msecs; }
    int callDeadline() const { return m_callDeadline; }
    // The largest answer read: a content at the server's request limit plus room for the JSON
    // around it. A longer one is cut off and fails as AnswerTooLarge.
    static constexpr qint64 defaultMaxAnswerBytes = qint64(48) * 1024 * 1024;
    void setMaxAnswerBytes(qint64 bytes) { m_maxAnswerBytes = bytes; }
    qint64 maxAnswerBytes() const { return m_maxAnswerBytes; }
    // Calls cut off for their size, since construction.
    int oversizedAnswers() const { return m_oversizedAnswers; }
    // Answers of another action than their request's, taken for unreadable ones.
    int mismatchedAnswers() const { return m_mismatchedAnswers; }
    // Test seam: supplies the boundaries instead of the random generator.
    void setBoundaryGenerator(std::function<QByteArray()> generator);
    // Test seam: calls go through this access manager (it must outlive them and this manager)
    // instead of libcurl; null goes back to libcurl.
    void setNetworkAccess(QNetworkAccessManager *access);

    // "ip" field: hardware and IPv4 address pairs of the active non-loopback interfaces.
    static QString localIpText();

    // Calls. Each returns whether a request was posted; none waits for the answer.
    bool registerUser(const QString &name, const QString &password, const QString &email);
    bool login(const QString &name, const QString &password);
    bool userPulse(); // only with both a user id and a token
    bool getAmountOfNotes();
    bool getNoteListByOffset(int offset, int number);
    bool getNoteContent(int noteId);
    // The contents of several notes in one call (get_note_contents, from a server that offers it).
    bool getNoteContents(const QList<int> &noteIds);
    bool updateNoteItem(const CNoteItem *note, bool isUpdate);
    // The update of a note the server has (updateNoteItem(note, true)).
    bool updateNote(const CNoteItem *note) { return updateNoteItem(note, true); }
    // An insert the server makes once per key (empty: sent as updateNoteItem's insert).
    bool insertNoteItem(const CNoteItem *note, const QString &clientKey);
    bool deleteNoteItem(const CNoteItem *note);
    bool deleteAttachmentItem(const CAttachmentItem *attachment);
    // Ends the session's token on the server (only with both a user id and a token). The
    // credentials stay until logout().
    bool logoutSession();
    // Takes up a session a login opened earlier (in another process), as if its answer had
    // just arrived.
    void resumeSession(const QString &account, const QString &userId, const QString &token);

    // Results of the last answer.
    QString action() const { return m_action; }
    // Action of the call that the last answer replied to, also when the answer did not parse.
    QString requestAction() const { return m_requestAction; }
    QString userId() const { return m_userId; }
    QString userName() const { return m_userName; }
    QString loginToken() const { return m_loginToken; }
    int userIdNumber() const;
    int result() const; // ResultOk on success (RemoteResult)
    // The login or registration answer being handled is not for the latest login (an older one,
    // or one sent before a logout): its credentials were not taken.
    bool isStaleLoginAnswer() const { return m_staleLogin; }
    QString error() const { return value(QLatin1String(RemoteField::error)); }
    QString value(const QString &name) const { return m_parser.value(name); }
    QString dataUpdatedAt() const { return value(QLatin1String(RemoteField::dataUpdatedAt)); }
    QByteArray remainder() const { return m_parser.remainder(); }
    const CJsonParser &parser() const { return m_parser; }

    // The notes of the last list page. They belong to the list: whoever takes one out owns it.
    QList<CNoteItem *> &noteList() { return m_noteList; }
    // The last list page carried alarms (a server that keeps none lists none: keep the local ones).
    bool noteListHasAlarms() const { return m_noteListHasAlarms; }
    // The reply of the most recent call, while it is on its way.
    QNetworkReply *currentReply() const { return m_currentReply; }
    // The most recent remote call, right after it was posted (it lives as long as its reply).
    CRemoteCall *currentCall() const { return m_currentCall; }
    // The reply whose answer is being handled (valid while readyReadyfinished is emitted).
    QNetworkReply *answeredReply() const { return m_answeredReply; }
    bool noteListReceived() const { return m_noteListReceived; }
    // The last list page came from a server that sends repetition keys ("repeats": 1); an older
    // one's notes say nothing about their rules, which then stay as they are here.
    bool noteListCarriesRepetition() const { return m_noteListCarriesRepetition; }
    void setNoteListReceived(bool received) { m_noteListReceived = received; }
    bool amountReceived() const { return m_amountReceived; }
    // Gives the known amount, or asks the service for it and returns false.
    bool amount(int &out);

    void clearResults();
    void logout();

    // Release check: fetches the release description and hands it (empty after a failure) to
    // the receiver, which reads and keeps it.
    using PadReceiver = std::function<void(const QByteArray &data)>;
    void setPadUrl(const QUrl &url) { m_padUrl = url; }
    QUrl padUrl() const { return m_padUrl; }
    void setPadReceiver(PadReceiver receiver) { m_padReceiver = std::move(receiver); }
    void startPadDownload();
    QByteArray padData() const { return m_padData; }

signals:
    void started();
    void readyReadyfinished();
    void padReadyReadyfinished();
    void uploadProgress(qint64 bytesSent, qint64 bytesTotal);
    void downloadProgress(qint64 bytesReceived, qint64 bytesTotal);
    void replyError(QNetworkReply::NetworkError code);
    void finished();

public slots:
    void onReadyRead();
    void onPadReadyRead();
    void onFinished();

private:
    friend class CRemoteCall;

    bool post(const QString &action, const CFormBody &body);
    bool postLogin(const QString &action, const CFormBody &body, const QString &account);
    QByteArray chooseBoundary(const CFormBody &body) const;
    void addCredentials(CFormBody &body) const;
    void addNoteFields(CFormBody &body, const CNoteItem &note) const;
    void handleReply(const QByteArray &body);
    void handleBatchReply(const QByteArray &body);
    void takeMismatch();
    void readNoteList();
    bool takeListPage(const QByteArray &body);
    bool answerFitsAction() const;
    static bool isKnownAction(const QString &action);
    void deleteNoteList();
    void answerCall(QNetworkReply *reply);
    void guardReply(QNetworkReply *reply);
    QNetworkReply *send(const QNetworkRequest &request, const QByteArray &body);
    CCurlReply::Limits limits() const;
    void setSubject(const CNoteItem &note, bool sentServerId, bool sentLocalId);

    // Calls go on libcurl (no Qt stack: it reads answer heads a byte per system call).
    CCurlTransport *m_transport = nullptr;
    QNetworkAccessManager *m_network = nullptr;
    QString m_action;
    QString m_requestAction;
    QString m_userId;
    QString m_userName;
    QString m_loginToken;
    QString m_loginAccount; // of the latest login or registration
    bool m_staleLogin = false;
    QPointer<QNetworkReply> m_currentReply;
    QPointer<QNetworkReply> m_answeredReply;
    QPointer<CRemoteCall> m_currentCall;
    // The call whose page m_noteList holds.
    QPointer<CRemoteCall> m_noteListCall;
    CJsonParser m_parser;
    bool m_amountReceived = false;
    int m_amount = -1;
    bool m_noteListReceived = false;
    bool m_noteListHasAlarms = false;
    bool m_noteListCarriesRepetition = false;
    QList<CNoteItem *> m_noteList;
    // The last get_note_contents answer, until its call takes it.
    CBatchContents m_batchAnswer;

    QUrl m_padUrl;
    PadReceiver m_padReceiver;
    QByteArray m_padData;
    QUrl m_remoteUrl{QString::fromLatin1(defaultRemoteUrl)};
    QString m_language = QStringLiteral("cn");
    int m_transferTimeout = 60000;
    int m_callDeadline = defaultCallDeadline;
    qint64 m_maxAnswerBytes = defaultMaxAnswerBytes;
    int m_oversizedAnswers = 0;
    int m_mismatchedAnswers = 0;
    std::function<QByteArray()> m_boundaryGenerator;
};
