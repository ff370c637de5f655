#include "WebServer.h"

#include <civetweb.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <vector>

#include "AcceptFilter.h"
#include "ExporterOptions.h"
#include "ResponseStream.h"
#include "TlsCertificate.h"
#include "TlsLibraries.h"
#include "platform/TextCodec.h"
#include "resources/ExporterTexts.h"

namespace kolt {

namespace {

namespace tx = texts::exporter;

// What the server logs while it starts: why it did not.
std::mutex startLock;
bool starting = false;
std::string startMessages;

// The server's ssl_protocol_version: the oldest protocol it offers.
constexpr char kTls12AndLater[] = "4";
constexpr char kTls13Only[] = "5";
// The TLS 1.2 suites offered: forward secret (ECDHE) and AEAD (AES-GCM,
// ChaCha20-Poly1305) alone. TLS 1.3's own suites are OpenSSL's defaults.
constexpr char kTls12Suites[] =
    "ECDHE-ECDSA-AES128-GCM-SHA256:ECDHE-RSA-AES128-GCM-SHA256:"
    "ECDHE-ECDSA-AES256-GCM-SHA384:ECDHE-RSA-AES256-GCM-SHA384:"
    "ECDHE-ECDSA-CHACHA20-POLY1305:ECDHE-RSA-CHACHA20-POLY1305";

constexpr char kMetricsPath[] = "/metrics";
constexpr char kProbePath[] = "/probe";
constexpr char kDiscoveryPath[] = "/sd";
constexpr char kStationParameter[] = "station";
constexpr char kPlainText[] = "text/plain; charset=utf-8";

// The server's own series, as prometheus-cpp's server named them.
constexpr char kTransferred[] = "exposer_transferred_bytes_total";
constexpr char kScrapes[] = "exposer_scrapes_total";
constexpr char kRefusedConnections[] = "kolt_exporter_http_connections_refused_total";

// An answer leaves in pieces of at most this, its deadline and rate checked
// before each.
constexpr size_t kAnswerPiece = 16 * 1024;

bool Is(const char* a, const char* b) {
    return a != nullptr && std::strcmp(a, b) == 0;
}

// A short answer of its own, closing the connection; without its body to a HEAD.
int Answer(mg_connection* connection, int status, const char* reason, const char* type,
           const std::string& body, bool head, const char* extraHeaders = "") {
    mg_printf(connection,
              "HTTP/1.1 %d %s\r\n%sContent-Type: %s\r\nContent-Length: %zu\r\n"
              "Connection: close\r\n\r\n",
              status, reason, extraHeaders, type, body.size());
    if (!head)
        mg_write(connection, body.data(), body.size());
    return status;
}

// What a client may hold of the server: connections queued beyond the
// workers; keep-alive stays off, so no idle connection keeps a worker
// between requests. An absolute-form target naming this server's port is
// served whatever its host.
void AddClientLimits(std::vector<std::string>& options) {
    options.insert(options.end(), {"connection_queue", std::to_string(WebServer::kConnectionQueue),
                                   "enable_keep_alive", "no", "enable_auth_domain_check", "no"});
}

// Whether the answer being sent is still in time: within the whole answer's
// deadline, and past the first request time-out at the minimum rate.
bool AnswerInTime(std::chrono::steady_clock::time_point started, uint64_t sent) {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::steady_clock::now() - started)
                        .count();
    if (ms > ExporterOptions::kResponseDeadlineMs)
        return false;
    return ms <= ExporterOptions::kRequestTimeoutMs ||
           sent * 1000 >= ExporterOptions::kMinimumRate * static_cast<uint64_t>(ms);
}

// Whether this worker's connection has had an answer (or an error the
// server sends itself); each connection stays on one worker to its close.
thread_local bool answered = false;

}  // namespace

std::unique_ptr<WebServer> WebServer::Start(const std::string& listen, const std::string& sdAddress,
                                            int workers, int perClient, WebConfig web,
                                            std::string landingPage, const MetricsSource& source,
                                            std::string& error) {
    // A server built without IPv6 would fail on a bracketed address with its
    // own words about a port.
    if (!listen.empty() && listen.front() == '[' && mg_check_feature(MG_FEATURES_IPV6) == 0) {
        error = tx::kNoIpv6;
        return nullptr;
    }
    std::unique_ptr<WebServer> server(
        new WebServer(std::move(web), std::move(landingPage), source));
    server->auth = std::make_unique<BasicAuth>(server->web.users);
    server->sdAddress = sdAddress;
    server->sdHost = listen.substr(0, listen.rfind(':'));
    std::vector<std::string> options = {"num_threads", std::to_string(workers),
                                        "request_timeout_ms",
                                        std::to_string(ExporterOptions::kRequestTimeoutMs)};
    AddClientLimits(options);
    TlsCertificate certificate;  // read by the server's start, closed after it
    if (server->web.Tls()) {
        error = TlsLibraries::Load();
        if (error.empty())
            error = certificate.Join(server->web.certFile, server->web.keyFile);
        if (!error.empty())
            return nullptr;
        options.insert(options.end(),
                       {"listening_ports", listen + "s", "ssl_certificate", certificate.Path(),
                        "ssl_protocol_version", server->web.tls13Only ? kTls13Only : kTls12AndLater,
                        "ssl_cipher_list", kTls12Suites});
    } else {
        options.insert(options.end(), {"listening_ports", listen});
    }
    std::vector<const char*> pointers;
    for (const std::string& o : options)
        pointers.push_back(o.c_str());
    pointers.push_back(nullptr);
    mg_callbacks callbacks{};
    callbacks.begin_request = &WebServer::BeginRequest;
    callbacks.log_message = &WebServer::LogMessage;
    callbacks.init_connection = &WebServer::InitConnection;
    callbacks.http_error = &WebServer::HttpError;
    callbacks.connection_close = &WebServer::ConnectionClose;
    {
        std::lock_guard<std::mutex> hold(startLock);
        starting = true;
        startMessages.clear();
    }
    server->context = mg_start(&callbacks, server.get(), pointers.data());
    std::lock_guard<std::mutex> hold(startLock);
    starting = false;
    if (server->context == nullptr) {
        // The server's own words name the joined file; the files it came
        // from mean more.
        error = startMessages.empty() ? std::string(tx::kHttpStartFailed) : startMessages;
        const std::string joined = certificate.Path();
        const std::string files = server->web.certFile + " + " + server->web.keyFile;
        for (size_t at = 0; !joined.empty() && (at = error.find(joined, at)) != std::string::npos;
             at += files.size())
            error.replace(at, joined.size(), files);
        return nullptr;
    }
    AcceptFilter::Watch(server->Port(), perClient, server->web.Tls());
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
    if (context != nullptr) {
        AcceptFilter::Unwatch();
        mg_stop(context);
    }
}

uint64_t WebServer::Files(int workers) {
    return static_cast<uint64_t>(workers) + kConnectionQueue + kOwnFiles;
}

int WebServer::Port() const {
    mg_server_port ports[4] = {};
    const int n = mg_get_server_ports(context, 4, ports);
    return n > 0 ? ports[0].port : 0;
}

int WebServer::Authorised(mg_connection* connection, bool head) const {
    switch (auth->Verify(mg_get_header(connection, "Authorization"))) {
        case BasicAuth::Verdict::Allowed:
            return 0;
        case BasicAuth::Verdict::Busy:
            return Answer(connection, 503, "Service Unavailable", kPlainText,
                          tx::kPasswordChecksBusy, head, "Retry-After: 1\r\n");
        case BasicAuth::Verdict::Refused:
            break;
    }
    return Answer(connection, 401, "Unauthorized", kPlainText, tx::kUnauthorised, head,
                  "WWW-Authenticate: Basic realm=\"kolt-exporter\"\r\n");
}

int WebServer::BeginRequest(mg_connection* connection) {
    const mg_request_info* request = mg_get_request_info(connection);
    if (request == nullptr || request->user_data == nullptr)
        return 0;
    WebServer* server = static_cast<WebServer*>(request->user_data);
    answered = true;
    // Every answer closes: a body nobody reads is not read to its end first.
    mg_disable_connection_keep_alive(connection);
    const bool head = Is(request->request_method, "HEAD");
    if (const int refused = server->Authorised(connection, head))
        return refused;
    if (request->local_uri == nullptr)
        return 0;
    const bool get = Is(request->request_method, "GET");
    const char* uri = request->local_uri;
    if (Is(uri, "/")) {
        return Answer(connection, 200, "OK", "text/html; charset=utf-8", server->landingPage, head);
    }
    if (!Is(uri, kMetricsPath) && !Is(uri, kProbePath) && !Is(uri, kDiscoveryPath))
        return Answer(connection, 404, "Not Found", kPlainText, tx::kNotFound, head);
    if (!head && !get) {
        return Answer(connection, 405, "Method Not Allowed", kPlainText, tx::kMethodNotAllowed,
                      false, "Allow: GET, HEAD\r\n");
    }
    if (Is(uri, kProbePath))
        return server->Probe(connection, head);
    if (Is(uri, kDiscoveryPath))
        return server->Discovery(connection, head);
    // A HEAD gets the headers alone, without a collection.
    return server->Expose(connection, head, [server](MetricsText& out) {
        server->WriteOwn(out);
        server->source.WriteMetrics(out);
    });
}

int WebServer::Probe(mg_connection* connection, bool head) {
    const char* query = mg_get_request_info(connection)->query_string;
    // A decoded value is never longer than the query: any name fits.
    const size_t length = query == nullptr ? 0 : std::strlen(query);
    std::string station(length + 1, '\0');
    const int n = query == nullptr ? -1
                                   : mg_get_var(query, length, kStationParameter, station.data(),
                                                station.size());
    if (n <= 0)  // none, or empty
        return Answer(connection, 400, "Bad Request", kPlainText, tx::kProbeNoStation, head);
    // Its decoded length: a %00 ends no name early.
    const std::string_view name(station.data(), static_cast<size_t>(n));
    MetricsSource::Writer write;
    if (!head)
        write = source.Probe(name);
    else if (source.HasStation(name))
        write = [](MetricsText&) {};
    if (!write)
        return Answer(connection, 404, "Not Found", kPlainText, tx::kProbeUnknownStation, head);
    return Expose(connection, head, write);
}

std::string WebServer::DiscoveryJson(const std::vector<std::string>& stations,
                                     const std::string& address) {
    const std::string target = TextCodec::JsonString(address);
    std::string out = "[";
    for (const std::string& station : stations) {
        if (out.size() > 1)
            out += ',';
        out += "{\"targets\":[" + target +
               "],\"labels\":{\"station\":" + TextCodec::JsonString(station) + "}}";
    }
    out += "]";
    return out;
}

int WebServer::Discovery(mg_connection* connection, bool head) {
    const std::string address =
        sdAddress.empty()
            ? sdHost + ":" + std::to_string(mg_get_request_info(connection)->server_port)
            : sdAddress;
    return Answer(connection, 200, "OK", kDiscoveryType,
                  DiscoveryJson(source.StationNames(), address), head);
}

int WebServer::Expose(mg_connection* connection, bool head, const MetricsSource::Writer& write) {
    const mg_request_info* request = mg_get_request_info(connection);
    const bool gzip = ResponseStream::AcceptsGzip(mg_get_header(connection, "Accept-Encoding"));
    // HTTP/1.0 knows no chunks: its body ends with the connection.
    const bool chunked = Is(request->http_version, "1.1");
    if (mg_printf(connection,
                  "HTTP/1.1 200 OK\r\nContent-Type: %s\r\n%s%sConnection: close\r\n\r\n",
                  MetricsText::kContentType, gzip ? "Content-Encoding: gzip\r\n" : "",
                  chunked ? "Transfer-Encoding: chunked\r\n" : "") <= 0 ||
        head)
        return 200;
    const auto started = std::chrono::steady_clock::now();
    uint64_t sent = 0;
    ResponseStream body(
        [connection, started, &sent](const char* data, size_t size) {
            while (size > 0) {
                const size_t piece = std::min(size, kAnswerPiece);
                if (!AnswerInTime(started, sent) ||
                    mg_write(connection, data, piece) != static_cast<int>(piece))
                    return false;
                sent += piece;
                data += piece;
                size -= piece;
            }
            return true;
        },
        gzip, chunked);
    MetricsText text([&body](std::string_view part) { return body.Write(part); });
    write(text);
    if (text.Finish())
        body.Finish();
    scrapes += 1;
    transferred += body.BodyBytes();
    return 200;
}

int WebServer::InitConnection(const mg_connection*, void**) {
    answered = false;
    return 0;
}

int WebServer::HttpError(mg_connection*, int, const char*) {
    answered = true;
    return 1;  // the server's own answer
}

void WebServer::ConnectionClose(const mg_connection* closing) {
    const mg_request_info* request = mg_get_request_info(closing);
    if (answered || request == nullptr || request->local_uri != nullptr ||
        request->request_method == nullptr || request->request_uri == nullptr ||
        !(Is(request->http_version, "1.0") || Is(request->http_version, "1.1")))
        return;
    answered = true;
    // Still open: the close comes after this.
    mg_connection* connection = const_cast<mg_connection*>(closing);
    const bool head = Is(request->request_method, "HEAD");
    if (Is(request->request_uri, "*")) {
        if (Is(request->request_method, "OPTIONS")) {
            Answer(connection, 200, "OK", kPlainText, {}, false, "Allow: GET, HEAD\r\n");
            return;
        }
        Answer(connection, 400, "Bad Request", kPlainText, tx::kAsteriskNotOptions, head);
        return;
    }
    if (std::strstr(request->request_uri, "://") != nullptr)
        Answer(connection, 421, "Misdirected Request", kPlainText, tx::kOtherServer, head);
}

void WebServer::WriteOwn(MetricsText& out) const {
    out.Family(kTransferred, tx::kHelpTransferredBytes, "counter");
    out.Sample(kTransferred, {}, static_cast<double>(transferred.load()));
    out.Family(kScrapes, tx::kHelpScrapes, "counter");
    out.Sample(kScrapes, {}, static_cast<double>(scrapes.load()));
    WriteRefused(out);
}

void WebServer::WriteRefused(MetricsText& out) const {
    out.Family(kRefusedConnections, tx::kHelpRefusedConnections, "counter");
    for (const auto reason :
         {AcceptFilter::Reason::ClientLimit, AcceptFilter::Reason::Descriptors}) {
        out.Sample(kRefusedConnections, {{"reason", AcceptFilter::ReasonName(reason)}},
                   static_cast<double>(AcceptFilter::Refused(reason)));
    }
}

}  // namespace kolt
