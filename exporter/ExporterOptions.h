#pragma once

#include <cstdint>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "StationShard.h"

namespace kolt {

// One station the collector watches.
struct StationEntry {
    std::string name;  // the station label: letters, digits, '_', '.', '-'
    std::string host;
    int port = 0;
    std::string passwordFile;  // empty: the default station password
    // From a secured profile: the access manager hands out host, port and
    // password for the cached digest of this operator.
    bool secured = false;
    std::string operatorName;  // CP1251
    bool profile = false;      // of the profile store: host in CP1251
    bool operator==(const StationEntry&) const = default;
};

struct ExporterOptions {
    static constexpr char kDefaultListen[] = "127.0.0.1:9731";
    std::string listen = kDefaultListen;
    // The collector's address in /sd, as Prometheus reaches it; empty: the
    // listen address with its port as bound.
    std::string sdAddress;
    // The HTTP server's worker threads: clients served at once, idle ones too.
    static constexpr int kDefaultMaxConnections = 16;
    static constexpr int kMaxConnectionsLimit = 1024;
    int maxConnections = kDefaultMaxConnections;
    // The connections one client address may hold at once (0: any number);
    // unset, all but a quarter of the workers, which stay for the others
    // (with fewer than 4 workers no quarter is kept).
    static constexpr int kClientShareUnset = -1;
    int maxConnectionsPerClient = kClientShareUnset;
    int ClientShare() const {
        if (maxConnectionsPerClient != kClientShareUnset)
            return maxConnectionsPerClient;
        const int kept = maxConnections / 4;
        return kept == 0 ? 0 : maxConnections - kept;
    }
    // How long a client may take to send its request (and to take each part
    // of the answer) before the server drops it.
    static constexpr int kRequestTimeoutMs = 5000;
    // A whole answer takes at most this long, and after its first
    // kRequestTimeoutMs goes at least kMinimumRate bytes a second on average:
    // a slow reader gives its worker back.
    static constexpr int kResponseDeadlineMs = 30000;
    static constexpr uint64_t kMinimumRate = 64 * 1024;
    std::vector<StationEntry> stations;
    bool profiles = false;      // also every profile of the store
    std::string webConfigFile;  // TLS and basic authentication; empty: plain HTTP
    // Station families left out of every scrape, by name (--no-family).
    std::set<std::string, std::less<>> disabledFamilies;
    // /metrics without the stations: each is scraped through /probe alone.
    bool probeOnly = false;
    // Of the stations named, the ones this collector watches (--shard K/N).
    StationShard shard;
    bool help = false;
};

// Reads a file's whole text; false when it cannot.
using FileReader = std::function<bool(const std::string& path, std::string& text)>;

// The command line (without the program name). "--config FILE" reads the
// same options from a file, one "name value" per line, '#' starting a
// comment. Returns the error, empty on success.
std::string ParseExporterOptions(const std::vector<std::string>& args, ExporterOptions& out,
                                 const FileReader& readFile);

// HOST:PORT with a port of 0..65535 (1.. when nonZero); false otherwise.
bool ParseHostPort(const std::string& text, std::string& host, int& port, bool nonZero);

// A station password file's first line, without its line end; the error,
// empty on success.
std::string StationPasswordFromText(const std::string& text, std::string& password);

}  // namespace kolt
