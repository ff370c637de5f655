#include "WebServer.h"

#include <atomic>
#include <cstring>

#include "ExporterOptions.h"
#include "platform/TextCodec.h"
#include "resources/ExporterTexts.h"

namespace kolt {

namespace {

namespace tx = texts::exporter;

// The server's callbacks are plain functions: they find the server here.
std::atomic<const WebServer*> current{nullptr};

}  // namespace

std::unique_ptr<WebServer> WebServer::Start(const std::string& listen, int workers, WebConfig web,
                                            std::string landingPage, std::string& error) {
    std::unique_ptr<WebServer> server(new WebServer(std::move(web), std::move(landingPage)));
    std::vector<std::string> options = {
        "listening_ports",    listen,
        "num_threads",        std::to_string(workers),
        "request_timeout_ms", std::to_string(ExporterOptions::kRequestTimeoutMs)};
    server->callbacks.begin_request = &WebServer::BeginRequest;
    current = server.get();
    try {
        server->exposer = std::make_unique<prometheus::Exposer>(options, &server->callbacks);
    } catch (const std::exception& e) {
        current = nullptr;
        error = e.what();
        return nullptr;
    }
    return server;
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
    if (request != nullptr && request->local_uri != nullptr &&
        std::strcmp(request->local_uri, "/") == 0) {
        const std::string& page = server->landingPage;
        mg_printf(connection,
                  "HTTP/1.1 200 OK\r\nContent-Type: text/html; charset=utf-8\r\n"
                  "Content-Length: %zu\r\nConnection: close\r\n\r\n%s",
                  page.size(), page.c_str());
        return 200;
    }
    return 0;
}

}  // namespace kolt
