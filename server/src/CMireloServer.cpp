#include "CMireloServer.h"

#include "CAccountStore.h"
#include "CGuardedHttpServer.h"
#include "CNoteFormReader.h"
#include "CRequestLog.h"

#include <httplib.h>

#include <QFile>

#include <algorithm>

namespace {

constexpr qint64 kMaxPadBytes = 1024LL * 1024;
const char *const kJsonType = "application/json; charset=utf-8";

// Only plain action names go into answers and the log.
QByteArray actionName(const std::string &text)
{
    const auto plain = [](char c) {
        return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_';
    };
    if (text.empty() || text.size() > 64 || !std::all_of(text.cbegin(), text.cend(), plain))
        return {};
    return QByteArray::fromStdString(text);
}

QByteArray actionFromPath(const std::string &path)
{
    static const std::string prefix = "/remote/";
    if (path.compare(0, prefix.size(), prefix) != 0)
        return {};
    return actionName(path.substr(prefix.size()));
}

void setAnswer(httplib::Response &response, const CRemoteAnswer &answer)
{
    // Moved, not copied: a list page or a content is most of the answer. As
    // set_content() does, the body replaces any earlier one and its type too.
    response.body = answer.body();
    response.headers.erase("Content-Type");
    // A content answer is JSON followed by the note's bytes, no longer plain
    // JSON. A text/* type would also make the HTTP library compress megabytes
    // of content with brotli, which costs far more than sending them.
    response.set_header("Content-Type", answer.hasContent() ? "application/octet-stream" : kJsonType);
    CRequestLog::record(answer.action(), answer.userId(), answer.result());
}

CGuardedHttpServer::Limits httpLimits(const CServerOptions &options)
{
    CGuardedHttpServer::Limits limits;
    limits.headerTimeout = std::chrono::seconds(options.headerTimeoutSec);
    limits.requestTimeout = std::chrono::seconds(options.requestTimeoutSec);
    limits.threads = std::size_t(options.threads);
    limits.maxBodyBytes = static_cast<unsigned long long>(options.maxBodyBytes);
    limits.maxConnections = std::size_t(options.maxConnections);
    limits.maxConnectionsPerAddress = std::size_t(options.maxConnectionsPerAddress);
    limits.maxQueuedRequests = std::size_t(options.threads) * 4;
    limits.bodyBudgetBytes = static_cast<unsigned long long>(options.bodyBudgetMb) * 1024 * 1024;
    for (const QString &proxy : options.trustedProxies)
        limits.trustedProxies.push_back(proxy.toStdString());
    return limits;
}

} // namespace

CMireloServer::CMireloServer(CServerOptions options)
    : m_options(std::move(options))
    , m_hasher(qEnvironmentVariableIntValue("MIRELO_SERVER_FAST_PWHASH") == 1,
               qint64(m_options.hashMemoryMb) * 1024 * 1024)
    , m_database(m_options.databasePath, m_options.databasePassword)
    , m_dispatcher(m_database, m_hasher,
                   CRemoteDispatcher::Limits{m_options.maxSessions, m_options.quotaMb * 1024 * 1024,
                                             m_options.registrationsPerHour})
    , m_http(std::make_unique<CGuardedHttpServer>(httpLimits(m_options)))
{
}

CMireloServer::~CMireloServer() = default;

bool CMireloServer::start(QString *error)
{
    if (!m_database.initialise(error))
        return false;
    if (!CAccountStore(m_database).fillNameSkeletons()) {
        *error = QStringLiteral("Cannot prepare the database: the account names could not be indexed.");
        return false;
    }

    m_http->set_payload_max_length(static_cast<size_t>(m_options.maxBodyBytes));
    // Closed one worker at a time: Qt's registry of connections is shared by all threads.
    m_http->setWorkerEnd([] { CServerDatabase::closeThreadConnections(); });
    m_http->setRefusalWriter([](int status, CGuardedHttpServer::Refusal why, const std::string &method,
                                const std::string &target) { return refusalBody(status, why, method, target); });
    m_http->set_pre_routing_handler([](const httplib::Request &request, httplib::Response &response) {
        CRequestLog::begin();
        // The HTTP library applies the body limit to Content-Length only, so a
        // chunked body could grow without bound: ask for a length instead.
        if (request.has_header("Transfer-Encoding")) {
            response.status = 411;
            response.set_header("Connection", "close");
            return httplib::Server::HandlerResponse::Handled;
        }
        return httplib::Server::HandlerResponse::Unhandled;
    });
    m_http->Post(R"(/remote/([^/]*))", [this](const httplib::Request &request, httplib::Response &response) {
        handleRemote(request, response);
    });
    m_http->Get(R"(/pad_mirelo\.xml)",
                [this](const httplib::Request &, httplib::Response &response) { handlePad(response); });
    m_http->Get(kHealthLocation, [](const httplib::Request &, httplib::Response &response) { handleHealth(response); });
    m_http->Get(R"(/user/forgot_pwd/?)",
                [](const httplib::Request &, httplib::Response &response) { handleForgotPassword(response); });
    m_http->set_exception_handler([](const httplib::Request &, httplib::Response &response,
                                     const std::exception_ptr &) { response.status = 500; });
    m_http->set_error_handler(&CMireloServer::handleError);
    m_http->set_logger([](const httplib::Request &request, const httplib::Response &response) {
        CRequestLog::finish(QByteArray::fromStdString(request.method), response.status);
    });

    m_port = m_http->bind(m_options.host.toStdString(), m_options.port);
    if (m_port <= 0) {
        *error = QStringLiteral("Cannot listen on %1 port %2.").arg(m_options.host).arg(m_options.port);
        return false;
    }
    return true;
}

QString CMireloServer::baseUrl() const
{
    const QString host = m_options.host.contains(QLatin1Char(':'))
                             ? QLatin1Char('[') + m_options.host + QLatin1Char(']')
                             : m_options.host;
    return QStringLiteral("http://%1:%2/").arg(host).arg(m_port);
}

bool CMireloServer::run()
{
    return m_http->serve();
}

bool CMireloServer::isRunning() const
{
    return m_http->running();
}

void CMireloServer::stop()
{
    m_http->halt();
}

void CMireloServer::handleRemote(const httplib::Request &request, httplib::Response &response) const
{
    const QByteArray action = actionName(request.matches[1].str());
    if (!request.is_multipart_form_data()) {
        setAnswer(response,
                  CRemoteAnswer::failure(action, ResultBadInput,
                                         QStringLiteral("Remote calls must be sent as multipart/form-data.")));
        return;
    }
    // The values point into the parsed request, which outlives the call: a
    // content of many megabytes is not copied once more (values that are
    // kept longer are copied where they are kept).
    CFormFields fields;
    for (const auto &[name, part] : request.files)
        fields.append(QByteArray::fromStdString(name),
                      QByteArray::fromRawData(part.content.data(), qsizetype(part.content.size())));
    setAnswer(response, m_dispatcher.handle(action, fields, clientAddress(request)));
}

QString CMireloServer::clientAddress(const httplib::Request &request) const
{
    const QString peer = QString::fromStdString(request.remote_addr);
    // Behind a reverse proxy every call comes from the proxy; it names the client.
    if (m_options.trustedProxies.contains(peer) && request.has_header("X-Real-IP"))
        return QString::fromStdString(request.get_header_value("X-Real-IP")).left(64);
    return peer;
}

void CMireloServer::handlePad(httplib::Response &response) const
{
    // Read at every request, so a new release can be announced without a restart.
    QFile file(m_options.padPath);
    if (m_options.padPath.isEmpty() || file.size() > kMaxPadBytes || !file.open(QIODevice::ReadOnly)) {
        response.status = 404;
        return;
    }
    const QByteArray xml = file.readAll();
    response.set_content(xml.constData(), static_cast<size_t>(xml.size()), "application/xml");
}

void CMireloServer::handleForgotPassword(httplib::Response &response)
{
    // This server sends no mail: say so plainly instead of pretending a reset link went out.
    static const char page[] =
        "<!DOCTYPE html><html><head><meta charset=\"utf-8\"><title>Mirelo: forgotten password</title></head>"
        "<body><h1>Forgotten password</h1>"
        "<p>This Mirelo server does not send reset mail. Ask the person who runs it to set a new password "
        "for your account, or register a new account from the program.</p></body></html>";
    response.set_content(page, sizeof(page) - 1, "text/html; charset=utf-8");
}

void CMireloServer::handleHealth(httplib::Response &response)
{
    response.set_content("ok\n", 3, "text/plain");
}

void CMireloServer::handleError(const httplib::Request &request, httplib::Response &response)
{
    setAnswer(response, errorAnswer(response.status, actionFromPath(request.path)));
}

std::string CMireloServer::refusalBody(int status, CGuardedHttpServer::Refusal why, const std::string &method,
                                       const std::string &target)
{
    // Refused before a worker saw the request: logged here, as the library's logger would.
    CRequestLog::begin();
    const QByteArray action = actionFromPath(target.substr(0, target.find('?')));
    const CRemoteAnswer answer =
        why == CGuardedHttpServer::Refusal::TooManyParts ? CRemoteAnswer::failure(
            action, ResultTooLarge,
            QStringLiteral("The request has too many form fields. %1").arg(CNoteFormReader::kTooManyAttachments))
                                                         : errorAnswer(status, action);
    CRequestLog::record(answer.action(), 0, answer.result());
    CRequestLog::finish(QByteArray::fromStdString(method), status);
    return answer.body();
}

CRemoteAnswer CMireloServer::errorAnswer(int status, const QByteArray &action)
{
    int result = ResultBadInput;
    QString error;
    switch (status) {
    case 400:
        error = QStringLiteral("The request is malformed.");
        break;
    case 411:
        error = QStringLiteral("The request must state its length (no chunked transfer).");
        break;
    case 408:
        error = QStringLiteral("The request came too slowly.");
        break;
    case 413:
        result = ResultTooLarge;
        error = QStringLiteral("The request is too large.");
        break;
    case 431:
        result = ResultTooLarge;
        error = QStringLiteral("The request headers are too large.");
        break;
    case 404:
    case 405:
        result = ResultUnknownAction;
        error = QStringLiteral("Nothing is served at this address with this method.");
        break;
    case 500:
        result = ResultServerError;
        error = QStringLiteral("Internal server error.");
        break;
    case 503:
        result = ResultServerError;
        error = QStringLiteral("The server is busy. Try again in a moment.");
        break;
    default:
        error = QStringLiteral("The request cannot be handled.");
        break;
    }
    return CRemoteAnswer::failure(action, result, error);
}
