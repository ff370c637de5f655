#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "MetricsText.h"

namespace kolt {

// What the HTTP server's /metrics and /probe write, called on its workers,
// several at once.
class MetricsSource {
public:
    using Writer = std::function<void(MetricsText& out)>;
    virtual ~MetricsSource() = default;
    // /metrics: every series but the server's own, written after them
    // (the stations' unless they are left to /probe).
    virtual void WriteMetrics(MetricsText& out) const = 0;
    // /probe: the writer of that station's series from a copy of its
    // records taken now; empty when no station has that name.
    virtual Writer Probe(std::string_view station) const = 0;
    // Whether a station has that name, copying nothing (a HEAD of /probe).
    virtual bool HasStation(std::string_view station) const = 0;
    // /sd: the names of the stations, each once, in the order they are watched.
    virtual std::vector<std::string> StationNames() const = 0;
};

}  // namespace kolt
