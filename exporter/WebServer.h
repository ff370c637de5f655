#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "BasicAuth.h"
#include "MetricsSource.h"
#include "WebConfig.h"

struct mg_connection;
struct mg_context;

namespace kolt {

// The collector's HTTP server: /metrics and /probe?station=NAME written
// from the source as they are sent (gzip when the client takes it), the
// stations as Prometheus' HTTP service discovery at /sd, a landing page at
// /, TLS and basic authentication as the web configuration asks. One per
// process.
class WebServer {
public:
    // Serves on listen (ADDRESS:PORT) with that many workers; null, with the
    // error, when it cannot. landingPage: the HTML of /. The source outlives
    // the server.
    // perClient: the connections one client address may hold (0: any).
    // sdAddress: the collector's address in /sd; empty: listen's, its port
    // as bound.
    static std::unique_ptr<WebServer> Start(const std::string& listen, const std::string& sdAddress,
                                            int workers, int perClient, WebConfig web,
                                            std::string landingPage, const MetricsSource& source,
                                            std::string& error);
    ~WebServer();
    WebServer(const WebServer&) = delete;
    WebServer& operator=(const WebServer&) = delete;

    int Port() const;

    // Connections accepted and waiting for a worker, beyond the workers.
    static constexpr int kConnectionQueue = 20;
    // Beside the connections: the listening sockets, the accept filter's
    // spare, the joined TLS file while it starts.
    static constexpr int kOwnFiles = 4;
    // The descriptors a server of that many workers may hold at once.
    static uint64_t Files(int workers);

    // The JSON of /sd: a target group per station, each the collector at
    // address with the station's name as its station label.
    static std::string DiscoveryJson(const std::vector<std::string>& stations,
                                     const std::string& address);
    static constexpr char kDiscoveryType[] = "application/json";

private:
    WebServer(WebConfig web, std::string landingPage, const MetricsSource& source)
        : web(std::move(web)), landingPage(std::move(landingPage)), source(source) {}
    static int BeginRequest(mg_connection* connection);
    static int LogMessage(const mg_connection* connection, const char* message);
    // A request that the server drops without a word (OPTIONS *, an
    // absolute-form target of another server) gets its answer at the close.
    static int InitConnection(const mg_connection* connection, void** data);
    static int HttpError(mg_connection* connection, int status, const char* message);
    static void ConnectionClose(const mg_connection* connection);
    // 0 when the request may go on; else the status of the refusal sent.
    int Authorised(mg_connection* connection, bool head) const;
    // An exposition's answer: the headers, and unless head the body that
    // write writes.
    int Expose(mg_connection* connection, bool head, const MetricsSource::Writer& write);
    int Probe(mg_connection* connection, bool head);
    int Discovery(mg_connection* connection, bool head);
    // The server's own series at the head of /metrics.
    void WriteOwn(MetricsText& out) const;
    // The connections the accept filter refused, by why.
    void WriteRefused(MetricsText& out) const;

    WebConfig web;
    std::string landingPage;
    std::string sdAddress;  // as given; empty: sdHost with the bound port
    std::string sdHost;     // listen's host
    const MetricsSource& source;
    std::unique_ptr<BasicAuth> auth;
    mg_context* context = nullptr;
    std::atomic<uint64_t> scrapes{0};
    std::atomic<uint64_t> transferred{0};
};

}  // namespace kolt
