#pragma once

#include <CivetServer.h>
#include <prometheus/collectable.h>
#include <prometheus/exposer.h>

#include <memory>
#include <string>

#include "WebConfig.h"

namespace kolt {

// The collector's HTTP server: /metrics from the collectables, a landing
// page at /, TLS and basic authentication as the web configuration asks.
// One per process.
class WebServer {
public:
    // Serves on listen (ADDRESS:PORT) with that many workers; null, with the
    // error, when it cannot.
    // landingPage: the HTML of /.
    static std::unique_ptr<WebServer> Start(const std::string& listen, int workers, WebConfig web,
                                            std::string landingPage, std::string& error);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    void Register(const std::weak_ptr<prometheus::Collectable>& collectable);
    int Port() const;

private:
    WebServer(WebConfig web, std::string landingPage)
        : web(std::move(web)), landingPage(std::move(landingPage)) {}
    static int BeginRequest(mg_connection* connection);
    static int LogMessage(const mg_connection* connection, const char* message);
    bool Authorised(mg_connection* connection) const;

    WebConfig web;
    std::string landingPage;
    CivetCallbacks callbacks;
    std::unique_ptr<prometheus::Exposer> exposer;
};

}  // namespace kolt
