#pragma once

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QNetworkAccessManager>
#include <QPair>
#include <QUrl>

// Posts remote calls to a mirelo-server and waits for the answers, in the
// desktop client's own multipart framing or in standard framing.
class CRemoteCall
{
public:
    enum class Framing { Client, Standard };
    using Fields = QList<QPair<QByteArray, QByteArray>>;

    struct Answer
    {
        int status = 0;
        QByteArray raw;
        bool headIsJson = false;
        QJsonObject head; // the JSON object the answer starts with
        QByteArray tail; // the bytes after that object

        int result() const { return head.value(QStringLiteral("result")).toInt(-1); }
        QString error() const { return head.value(QStringLiteral("error")).toString(); }
        QString action() const { return head.value(QStringLiteral("action")).toString(); }
        QByteArray text(const char *key) const;
    };

    struct Session
    {
        QByteArray userId;
        QByteArray token;
        Fields credentials() const { return {{"user_id", userId}, {"login_token", token}}; }
    };

    explicit CRemoteCall(const QUrl &server);

    Answer post(const QByteArray &action, const Fields &fields, Framing framing = Framing::Client);
    Answer postRaw(const QByteArray &action, const QByteArray &body, const QByteArray &contentType);
    Answer get(const QString &path);
    // All calls in flight at once; the answers in the order of the calls.
    QList<Answer> postAll(const QByteArray &action, const QList<Fields> &calls);
    // A call sent now and answered later, for mixing calls to several servers.
    QNetworkReply *begin(const QByteArray &action, const Fields &fields)
    {
        return send(action, fields, Framing::Client);
    }
    Answer finish(QNetworkReply *reply) { return wait(reply); }

    // Registers an account (password "secret1") and returns its credentials; empty on failure.
    Session registerUser(const QByteArray &name, const QByteArray &password = "secret1");

    // The fields of update_note_item as the client sends them; with a note id
    // it changes that note, without one it adds a note.
    static Fields noteFields(const Session &session, const QByteArray &title, const QByteArray &content,
                             const QByteArray &noteId = {}, const QByteArray &localId = "7");
    static QByteArray md5(const QByteArray &content);

    static QByteArray clientBody(const Fields &fields, const QByteArray &boundary);
    // Undoes the server's escaping of the bytes that follow an answer's object.
    static QByteArray unescapeTail(const QByteArray &tail);
    static Answer split(int status, const QByteArray &raw);

private:
    QNetworkReply *send(const QByteArray &action, const Fields &fields, Framing framing);
    Answer wait(QNetworkReply *reply);

    QNetworkAccessManager m_manager;
    QUrl m_server;
};
