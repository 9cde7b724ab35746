#pragma once

#include "CGuardedHttpServer.h"
#include "CPasswordHasher.h"
#include "CRemoteDispatcher.h"
#include "CServerDatabase.h"
#include "CServerOptions.h"

#include <QString>

#include <memory>
#include <string>

namespace httplib {
struct Request;
struct Response;
} // namespace httplib

// The HTTP side: remote calls POSTed to /remote/<action>, the version
// description at /pad_mirelo.xml, JSON answers for every failure.
class CMireloServer
{
public:
    explicit CMireloServer(CServerOptions options);
    ~CMireloServer();
    Q_DISABLE_COPY_MOVE(CMireloServer)

    // Opens the database and binds the socket.
    bool start(QString *error);
    int port() const { return m_port; }
    QString baseUrl() const;

    // Serves until stop(); returns false when serving failed.
    bool run();
    // Both safe to call from another thread.
    bool isRunning() const;
    void stop();

    static constexpr const char *kPadLocation = "/pad_mirelo.xml";
    // A small fixed page for load balancer checks.
    static constexpr const char *kHealthLocation = "/health";

private:
    void handleRemote(const httplib::Request &request, httplib::Response &response) const;
    void handlePad(httplib::Response &response) const;
    QString clientAddress(const httplib::Request &request) const;
    static void handleForgotPassword(httplib::Response &response);
    static void handleHealth(httplib::Response &response);
    static void handleError(const httplib::Request &request, httplib::Response &response);
    static std::string refusalBody(int status, CGuardedHttpServer::Refusal why, const std::string &method,
                                   const std::string &target);
    static CRemoteAnswer errorAnswer(int status, const QByteArray &action);

    CServerOptions m_options;
    CPasswordHasher m_hasher;
    CServerDatabase m_database;
    CRemoteDispatcher m_dispatcher;
    std::unique_ptr<CGuardedHttpServer> m_http;
    int m_port = -1;
};
