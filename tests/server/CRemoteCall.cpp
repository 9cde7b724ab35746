/*
 * Posts form fields to paths under /remote/ of one server and turns the replies into Answer
 * values. A call runs through send, which frames the fields and starts the request, and then wait,
 * which blocks in a local event loop and passes status and bytes to split. split parts the leading
 * JSON object from the bytes behind it. Sending and waiting are separate steps, so several
 * requests can be in flight at once. The replies belong to the object's network manager, so the
 * object has to outlive them.
 */
#include "CRemoteCall.h"

#include <QCryptographicHash>
#include <QEventLoop>
#include <QHttpMultiPart>
#include <QJsonDocument>
#include <QNetworkReply>
#include <QRandomGenerator>
#include <QSslCertificate>
#include <QSslConfiguration>

// Makes numbers and strings comparable as bytes: an id given as 42 or as "42" comes out as "42"
// either way. A missing key gives an empty array.
QByteArray CRemoteCall::Answer::text(const char *key) const
{
    const QJsonValue value = head.value(QLatin1String(key));
    return value.isDouble() ? QByteArray::number(value.toInteger()) : value.toString().toUtf8();
}

CRemoteCall::CRemoteCall(const QUrl &server)
    : m_server(server)
{
    // A test stack's self-signed certificate is trusted, and nothing else is added.
    static const bool trusted = [] {
        // The static initialiser runs once per process, so the variable has to be set before the
        // first CRemoteCall is made; a later change has no effect.
        const QString caFile = qEnvironmentVariable("MIRELO_TEST_CA_FILE");
        if (caFile.isEmpty())
            return false;
        QSslConfiguration configuration = QSslConfiguration::defaultConfiguration();
        configuration.addCaCertificates(QSslCertificate::fromPath(caFile));
        QSslConfiguration::setDefaultConfiguration(configuration);
        return true;
    }();
    Q_UNUSED(trusted)
}

// Joins the parts by hand. One field a=1 with boundary B gives CRLF, --B, CRLF, the
// Content-Disposition line, an empty line and 1, then CRLF, --B-- and CRLF. Values go in byte for
// byte, so the boundary must not occur in them as a delimiter.
QByteArray CRemoteCall::clientBody(const Fields &fields, const QByteArray &boundary)
{
    const QByteArray delimiter = "\r\n--" + boundary + "\r\n";
    QByteArray body;
    for (const auto &field : fields)
        body += delimiter + "Content-Disposition: form-data; name=\"" + field.first + "\"\r\n\r\n" + field.second;
    body += "\r\n--" + boundary + "--\r\n";
    return body;
}

QByteArray CRemoteCall::unescapeTail(const QByteArray &tail)
{
    QByteArray out;
    out.reserve(tail.size());
    for (qsizetype i = 0; i < tail.size(); ++i) {
        out += tail.at(i);
        // Of two adjacent backslashes the second is skipped: four become two, while a single one
        // before another character or at the end stays.
        if (tail.at(i) == '\\' && i + 1 < tail.size() && tail.at(i + 1) == '\\')
            ++i;
    }
    return out;
}

// Finds the end of the object by hand because QJsonDocument rejects bytes after the JSON text. For
// {"a":"}"}xyz the brace inside the string is ignored, end becomes 9 and the tail is xyz.
CRemoteCall::Answer CRemoteCall::split(int status, const QByteArray &raw)
{
    Answer answer;
    answer.status = status;
    answer.raw = raw;
    // End of the first top-level object, with strings and their escapes skipped.
    int depth = 0;
    bool inString = false;
    qsizetype end = -1;
    for (qsizetype i = 0; i < raw.size() && end < 0; ++i) {
        const char c = raw.at(i);
        if (inString) {
            // The character after a backslash is skipped, so an escaped quote does not end the
            // string.
            if (c == '\\')
                ++i;
            else if (c == '"')
                inString = false;
        } else if (c == '"') {
            inString = true;
        } else if (c == '{') {
            ++depth;
        } else if (c == '}' && --depth == 0) {
            end = i + 1;
        }
    }
    // Without a complete object only status and raw are filled; headIsJson stays false and
    // result() gives -1.
    if (end < 0)
        return answer;
    QJsonParseError error;
    const QJsonDocument document = QJsonDocument::fromJson(raw.left(end), &error);
    answer.headIsJson = error.error == QJsonParseError::NoError && document.isObject();
    answer.head = document.object();
    answer.tail = raw.mid(end);
    return answer;
}

QNetworkReply *CRemoteCall::send(const QByteArray &action, const Fields &fields, Framing framing)
{
    // The path is absolute, so it replaces any path in the server address and keeps its scheme,
    // host and port.
    QNetworkRequest request(m_server.resolved(QUrl(QStringLiteral("/remote/") + QString::fromUtf8(action))));
    if (framing == Framing::Client) {
        // As the desktop client does it: "--" and a number as boundary, a body
        // that starts with CRLF, parts without Content-Type, Host without port.
        const QByteArray boundary = "--" + QByteArray::number(QRandomGenerator::global()->bounded(1 << 30));
        request.setRawHeader("Host", m_server.host(QUrl::FullyEncoded).toLatin1());
        request.setRawHeader("Content-Type", "multipart/form-data; boundary=" + boundary);
        return m_manager.post(request, clientBody(fields, boundary));
    }
    auto *multiPart = new QHttpMultiPart(QHttpMultiPart::FormDataType);
    for (const auto &field : fields) {
        QHttpPart part;
        part.setHeader(QNetworkRequest::ContentDispositionHeader,
                       QByteArray("form-data; name=\"" + field.first + "\""));
        part.setBody(field.second);
        multiPart->append(part);
    }
    QNetworkReply *reply = m_manager.post(request, multiPart);
    // The manager reads the parts while it uploads, so they have to live as long as the reply and
    // are deleted with it.
    multiPart->setParent(reply);
    return reply;
}

CRemoteCall::Answer CRemoteCall::wait(QNetworkReply *reply)
{
    // A reply can finish while an earlier one is being waited for. Its signal has then already
    // gone, and a loop started now would not end.
    if (!reply->isFinished()) {
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
    }
    // Without an HTTP response the attribute is missing and the status becomes 0.
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    Answer answer = split(status, reply->readAll());
    // The reply is gone once control is back in an event loop, so callers must not touch it after
    // this call.
    reply->deleteLater();
    return answer;
}

CRemoteCall::Answer CRemoteCall::post(const QByteArray &action, const Fields &fields, Framing framing)
{
    return wait(send(action, fields, framing));
}

CRemoteCall::Answer CRemoteCall::postRaw(const QByteArray &action, const QByteArray &body,
                                         const QByteArray &contentType)
{
    QNetworkRequest request(m_server.resolved(QUrl(QStringLiteral("/remote/") + QString::fromUtf8(action))));
    if (!contentType.isEmpty())
        request.setRawHeader("Content-Type", contentType);
    return wait(m_manager.post(request, body));
}

CRemoteCall::Answer CRemoteCall::get(const QString &path)
{
    return wait(m_manager.get(QNetworkRequest(m_server.resolved(QUrl(path)))));
}

QList<CRemoteCall::Answer> CRemoteCall::postAll(const QByteArray &action, const QList<Fields> &calls)
{
    QList<QNetworkReply *> replies;
    // Every request is started before the first wait, which is what lets them overlap.
    for (const Fields &fields : calls)
        replies.append(send(action, fields, Framing::Client));
    QList<Answer> answers;
    for (QNetworkReply *reply : replies)
        answers.append(wait(reply));
    return answers;
}

CRemoteCall::Session CRemoteCall::registerUser(const QByteArray &name, const QByteArray &password)
{
    const Answer answer = post("register", {{"name", name},
                                            {"email", name + "@example.org"},
                                            {"pwd", password},
                                            {"login_from", "WIN_APP_1_6"},
                                            {"ip", ""}});
    // An answer without a JSON object has result -1 and so also ends here; callers can tell by the
    // empty token.
    if (answer.result() != 0)
        return {};
    return {answer.text("user_id"), answer.text("login_token")};
}

QByteArray CRemoteCall::md5(const QByteArray &content)
{
    return QCryptographicHash::hash(content, QCryptographicHash::Md5).toHex();
}

// Builds the list in a fixed order, with size and checksum taken from the content itself so that
// they agree with it. Callers append further fields, such as attachments or a base version, to the
// result.
CRemoteCall::Fields CRemoteCall::noteFields(const Session &session, const QByteArray &title, const QByteArray &content,
                                            const QByteArray &noteId, const QByteArray &localId)
{
    Fields fields = session.credentials();
    if (!noteId.isEmpty())
        fields.append({"note_id", noteId});
    fields.append({{"note_local_id", localId},
                   {"title", title},
                   {"public_type", "0"},
                   {"set_at", "2012-10-10 18:42:00"},
                   {"type", "1"},
                   {"content", content},
                   {"content_size", QByteArray::number(content.size())},
                   {"md5", md5(content)}});
    return fields;
}
