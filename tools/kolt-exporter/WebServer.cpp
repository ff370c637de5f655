#include "WebServer.h"

#include <atomic>
#include <cstring>
#include <mutex>

#include "ExporterOptions.h"
#include "TlsCertificate.h"
#include "TlsLibraries.h"
#include "platform/TextCodec.h"
#include "resources/ExporterTexts.h"

namespace kolt {

namespace {

namespace tx = texts::exporter;

// The server's callbacks are plain functions: they find the server here.
std::atomic<const WebServer*> current{nullptr};

// What the server logs while it starts: why it did not.
std::mutex startLock;
bool starting = false;
std::string startMessages;

// The exposition's type as the metrics' handler sends it with a GET; a HEAD
// names the same.
constexpr char kMetricsContentType[] = "text/plain; charset=utf-8";

// The server's ssl_protocol_version: the oldest protocol it offers.
constexpr char kTls12AndLater[] = "4";
constexpr char kTls13Only[] = "5";

}  // namespace

std::unique_ptr<WebServer> WebServer::Start(const std::string& listen, int workers, WebConfig web,
                                            std::string landingPage, std::string& error) {
    // Debian's server is built without IPv6: a bracketed address would fail
    // with the server's own words about a port.
    if (!listen.empty() && listen.front() == '[' && mg_check_feature(MG_FEATURES_IPV6) == 0) {
        error = tx::kNoIpv6;
        return nullptr;
    }
    std::unique_ptr<WebServer> server(new WebServer(std::move(web), std::move(landingPage)));
    std::vector<std::string> options = {"num_threads", std::to_string(workers),
                                        "request_timeout_ms",
                                        std::to_string(ExporterOptions::kRequestTimeoutMs)};
    TlsCertificate certificate;  // read by the server's start, closed after it
    if (server->web.Tls()) {
        error = TlsLibraries::Load();
        if (error.empty())
            error = certificate.Join(server->web.certFile, server->web.keyFile);
        if (!error.empty())
            return nullptr;
        options.insert(options.end(), {"listening_ports", listen + "s", "ssl_certificate",
                                       certificate.Path(), "ssl_protocol_version",
                                       server->web.tls13Only ? kTls13Only : kTls12AndLater});
    } else {
        options.insert(options.end(), {"listening_ports", listen});
    }
    server->callbacks.begin_request = &WebServer::BeginRequest;
    server->callbacks.log_message = &WebServer::LogMessage;
    current = server.get();
    {
        std::lock_guard<std::mutex> hold(startLock);
        starting = true;
        startMessages.clear();
    }
    try {
        server->exposer = std::make_unique<prometheus::Exposer>(options, &server->callbacks);
    } catch (const std::exception& e) {
        current = nullptr;
        error = e.what();
    }
    std::lock_guard<std::mutex> hold(startLock);
    starting = false;
    if (!server->exposer) {
        // The server's own words say more than the exception's; they name
        // the joined file, the files it came from mean more.
        if (!startMessages.empty())
            error = startMessages;
        const std::string joined = certificate.Path();
        const std::string files = server->web.certFile + " + " + server->web.keyFile;
        for (size_t at = 0; !joined.empty() && (at = error.find(joined, at)) != std::string::npos;
             at += files.size())
            error.replace(at, joined.size(), files);
        return nullptr;
    }
    return server;
}

int WebServer::LogMessage(const mg_connection*, const char* message) {
    std::lock_guard<std::mutex> hold(startLock);
    if (starting && message != nullptr) {
        if (!startMessages.empty())
            startMessages += "; ";
        startMessages += message;
    }
    return 1;  // nothing goes to the server's own log
}

WebServer::~WebServer() {
    exposer.reset();
    current = nullptr;
}

void WebServer::Register(const std::weak_ptr<prometheus::Collectable>& collectable) {
    exposer->RegisterCollectable(collectable);
}

int WebServer::Port() const {
    const std::vector<int> ports = exposer->GetListeningPorts();
    return ports.empty() ? 0 : ports.front();
}

bool WebServer::Authorised(mg_connection* connection) const {
    if (web.users.empty())
        return true;
    const char* header = mg_get_header(connection, "Authorization");
    static constexpr char kBasic[] = "Basic ";
    if (header == nullptr || std::strncmp(header, kBasic, sizeof kBasic - 1) != 0)
        return false;
    std::string pair;
    if (!TextCodec::FromBase64(header + sizeof kBasic - 1, pair))
        return false;
    const size_t colon = pair.find(':');
    if (colon == std::string::npos)
        return false;
    const auto user = web.users.find(pair.substr(0, colon));
    return user != web.users.end() &&
           WebConfig::CheckPassword(user->second, pair.substr(colon + 1));
}

int WebServer::BeginRequest(mg_connection* connection) {
    const WebServer* server = current;
    if (server == nullptr)
        return 0;
    if (!server->Authorised(connection)) {
        mg_printf(connection,
                  "HTTP/1.1 401 Unauthorized\r\n"
                  "WWW-Authenticate: Basic realm=\"kolt-exporter\"\r\n"
                  "Content-Type: text/plain; charset=utf-8\r\n"
                  "Content-Length: %zu\r\nConnection: close\r\n\r\n%s",
                  std::strlen(tx::kUnauthorised), tx::kUnauthorised);
        return 401;
    }
    const mg_request_info* request = mg_get_request_info(connection);
    if (request == nullptr || request->local_uri == nullptr)
        return 0;
    const bool head =
        request->request_method != nullptr && std::strcmp(request->request_method, "HEAD") == 0;
    if (std::strcmp(request->local_uri, "/") == 0) {
        const std::string& page = server->landingPage;
        mg_printf(connection,
                  "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                  "Content-Length: %zu\r\nConnection: close\r\n\r\n%s",
                  page.size(), head ? "" : page.c_str());
        return 200;
    }
    // The metrics' handler answers GET only; a HEAD gets the headers alone,
    // without a collection.
    if (head && std::strcmp(request->local_uri, "/metrics") == 0) {
        mg_printf(connection, "HTTP/1.1 200 OK\r\nContent-Type: %s\r\nConnection: close\r\n\r\n",
                  kMetricsContentType);
        return 200;
    }
    return 0;
}

}  // namespace kolt
